// The display's DPI from what a desktop announces (Xft.dpi) and what the screen reports.
#include "framework/fltk/scale.h"

#include <gtest/gtest.h>

namespace {

// A usable Xft.dpi wins whatever the screen reports. A missing, unreadable or out-of-range one
// falls back to the screen, which counts only if its axes roughly agree and lie within 40 to 600.
// Otherwise the answer is 96.
TEST(DisplayScale, FollowsXftDpiElseTheScreenOnlyWhereItsAxesAgree)
{
    struct Case {
        const char* what;
        // Null stands for a desktop that announces no resources at all, as opposed to a list
        // without Xft.dpi.
        const char* resources;
        // DPI along each axis, from pixels and millimetres: 800 pixels on 222 mm give 800 / 222 *
        // 25.4, about 91.5. Zero means the size is unknown.
        float horizontal, vertical;
        int dpi;
    };
    // Where near axes differ, one value covers both: 140 and 145.6 average 142.8, which rounds to
    // 143.
    const Case cases[] = {
        {"Xft.dpi", "Xft.dpi:\t144\n", 96, 96, 144},
        {"a fractional Xft.dpi, rounded", "Xft.dpi:\t143.6\n", 96, 96, 144},
        {"a fractional Xft.dpi below a half", "Xft.dpi: 120.4\n", 96, 96, 120},
        {"Xft.dpi among other resources", "Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 96, 96, 192},
        {"Xft.dpi before the screen's", "Xft.dpi:\t96\n", 192, 192, 96},
        {"no resources: the screen's", nullptr, 144, 144, 144},
        {"no Xft.dpi: the screen's", "Xft.antialias:\t1\n", 192, 192, 192},
        {"axes within whole millimetres of one DPI", nullptr, 95.9f, 96.0f, 96},
        {"axes 4 % apart", nullptr, 140, 145.6f, 143},
        // An Xwayland output of 800x600 pixels on 222x125 mm.
        {"axes that disagree: 96", nullptr, 91.5f, 121.9f, 96},
        {"axes that disagree the other way", nullptr, 128, 94, 96},
        {"a bad Xft.dpi and disagreeing axes", "Xft.dpi:\tlarge\n", 92, 122, 96},
        {"an Xft.dpi out of range", "Xft.dpi:\t5000\n", 144, 144, 144},
        {"no screen size at all", nullptr, 0, 0, 96},
        // Sizes no real screen has, although their axes agree: 96.
        {"a millimetre a pixel (Weston's headless output)", nullptr, 25.4f, 25.4f, 96},
        {"1 dpi", nullptr, 1, 1, 96},
        {"2,000 dpi", nullptr, 2000, 2000, 96},
        {"just under the lowest", nullptr, 39.5f, 39.5f, 96},
        {"the lowest, a large television", nullptr, 40, 40, 40},
        {"the highest, a phone's panel", nullptr, 600, 600, 600},
        {"just over the highest", nullptr, 601, 601, 96},
        {"an Xft.dpi before an implausible screen", "Xft.dpi:\t120\n", 25.4f, 25.4f, 120},
    };
    // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(fltk_backend::DpiOf(c.resources, c.horizontal, c.vertical), c.dpi) << c.what;
}

}  // namespace
