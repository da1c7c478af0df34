// Where the minimised main dialog draws its icon: centred, halves rounded toward zero.
#include "dialogs/BrisquelDlg.h"

#include <gtest/gtest.h>

namespace {

TEST(MinimisedIcon, IsCentredWithHalvesRoundedTowardZero)
{
    struct Case {
        RECT client;
        int iconWidth, iconHeight;
        long x, y;
    };
    const Case cases[] = {
        {{0, 0, 33, 33}, 32, 32, 1, 1},
        {{0, 0, 32, 32}, 32, 32, 0, 0},
        {{0, 0, 100, 20}, 32, 32, 34, -5},  // (20 - 31) / 2 is -5.5, rounded toward zero
        {{0, 0, 31, 30}, 32, 32, 0, 0},     // 0 / 2 and -1 / 2
        {{0, 0, 29, 0}, 32, 32, -1, -15},
        {{10, 20, 43, 52}, 32, 32, 1, 0},  // only the client's size counts, not its origin
        {{0, 0, 48, 40}, 16, 48, 16, -3},  // width and height use their own icon sizes
    };
    for (const Case& c : cases) {
        const POINT at = CentredIconOrigin(c.client, c.iconWidth, c.iconHeight);
        EXPECT_EQ(at.x, c.x) << "client " << c.client.right - c.client.left << " wide, icon " << c.iconWidth;
        EXPECT_EQ(at.y, c.y) << "client " << c.client.bottom - c.client.top << " high, icon " << c.iconHeight;
    }
}

}  // namespace
