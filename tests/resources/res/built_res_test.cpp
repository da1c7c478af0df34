// The resources the build compiles from brisquel.rc and links into the program, read back by id.
#include "resources/res/res.h"
#include "res_bytes.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using res_test::ByteVec;

// Decodes the resources embedded in the program with its own reader and compares them with
// expected values written out here. The fixture parses the embedded bytes afresh for each test,
// and the tests then look up dialogs, strings and the icon group by id. Dialog checks go through
// shared helpers that compare the font, position and each control. The icon test instead reads the
// pixel-art source from disk and compares it with the decoded images pixel by pixel.
constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;
constexpr WORD kComboBox = 0x0085;
constexpr DWORD kNoId = 0xFFFFFFFF;  // IDC_STATIC, -1

class BuiltResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(res::Embedded().size, 0u);
        file = res::ResourceFile::Parse(res::Embedded());
        // A failed ASSERT in SetUp() skips the test body, so the tests may use file without
        // checking it again.
        ASSERT_TRUE(file) << "the embedded .res does not parse";
    }
    // Returns a value, so it cannot use ASSERT. On failure it records the error and hands back an
    // empty template, whose checks then fail in the caller without a crash.
    res::DialogTemplate Dialog(WORD id)
    {
        const std::optional<res::Bytes> data = file->Find(res::kTypeDialog, id);
        if (!data) {
            ADD_FAILURE() << "no dialog " << id;
            return {};
        }
        std::optional<res::DialogTemplate> dlg = res::ParseDialog(*data);
        if (!dlg) {
            ADD_FAILURE() << "dialog " << id << " does not decode";
            return {};
        }
        return *dlg;
    }
    std::optional<res::ResourceFile> file;
};

TEST_F(BuiltResources, EmbeddedBytesAreTheCompiledFile)
{
    // Ties the embedded copy to the file the build produced, so a stale copy in the program is
    // noticed.
    const ByteVec onDisk = res_test::ReadFile(BRISQUEL_RES_FILE);
    ASSERT_FALSE(onDisk.empty()) << BRISQUEL_RES_FILE;
    EXPECT_EQ(res_test::ToVec(res::Embedded()), onDisk);
}

struct ControlCase {
    const char* name;
    WORD windowClass;
    DWORD id;
    std::string text;
    // When this is set, the control's text must be an id and the text member is not compared.
    std::optional<WORD> textId;  // an icon control names its icon by id
    short x, y, cx, cy;
    DWORD style;
};

void ExpectControls(const res::DialogTemplate& dlg, const std::vector<ControlCase>& cases)
{
    // Stops before the loop indexes both lists side by side. The ASSERT leaves only this helper;
    // the calling test goes on. Controls are compared by position, so their order in the template
    // counts too.
    ASSERT_EQ(dlg.items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ControlCase& c = cases[i];
        const res::DialogItem& item = dlg.items[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(res::PredefinedClass(item.windowClass), c.windowClass);
        EXPECT_EQ(item.id, c.id);
        if (c.textId) {
            EXPECT_TRUE(item.text.isId);
            EXPECT_EQ(item.text.id, *c.textId);
        } else {
            EXPECT_FALSE(item.text.isId);
            EXPECT_EQ(item.text.text, c.text);
        }
        EXPECT_EQ(item.x, c.x);
        EXPECT_EQ(item.y, c.y);
        EXPECT_EQ(item.cx, c.cx);
        EXPECT_EQ(item.cy, c.cy);
        EXPECT_EQ(item.style, c.style);
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_TRUE(item.creationData.empty());
    }
}

void ExpectShellFontAt00(const res::DialogTemplate& dlg)
{
    // Weight, italic and character set exist only in the extended template format, so this comes
    // first.
    EXPECT_TRUE(dlg.extended);
    EXPECT_EQ(dlg.x, 0);
    EXPECT_EQ(dlg.y, 0);
    EXPECT_EQ(dlg.typeface, "MS Shell Dlg");
    EXPECT_EQ(dlg.pointSize, 8);
    EXPECT_EQ(dlg.weight, 400);
    EXPECT_FALSE(dlg.italic);
    EXPECT_EQ(dlg.charset, 1);  // DEFAULT_CHARSET
    // Neither an id nor a text means that the template names no menu; the same holds for the
    // window class below.
    EXPECT_TRUE(!dlg.menu.isId && dlg.menu.text.empty()) << "no menu";
    EXPECT_TRUE(!dlg.windowClass.isId && dlg.windowClass.text.empty()) << "the standard class";
}

TEST_F(BuiltResources, MainDialogTemplate)
{
    const res::DialogTemplate dlg = Dialog(IDD_BRISQUEL_DIALOG);
    ExpectShellFontAt00(dlg);
    EXPECT_EQ(dlg.cx, 152);
    EXPECT_EQ(dlg.cy, 134);
    EXPECT_EQ(dlg.caption, "Brisquel");
    EXPECT_EQ(dlg.style, 0x90C800C8u);
    EXPECT_EQ(dlg.exStyle, 0x00040000u);
    ExpectControls(dlg,
                   {
                       {"Port label", kStatic, kNoId, "Port", {}, 7, 7, 14, 8, 0x50020000},
                       {"IDC_PORT", kComboBox, IDC_PORT, "", {}, 7, 17, 119, 186, 0x50210002},
                       {"IDC_NIKON_IR", kButton, IDC_NIKON_IR, "Nikon IR Signaling", {}, 7, 49, 81, 10, 0x50010003},
                       {"IDC_PRESS", kButton, IDC_PRESS, "Press", {}, 7, 113, 50, 14, 0x50010000},
                       {"IDC_RELEASE", kButton, IDC_RELEASE, "Release", {}, 95, 113, 50, 14, 0x50010000},
                       {"IDC_OPEN_PORT", kButton, IDC_OPEN_PORT, "Open Port", {}, 7, 72, 50, 14, 0x50010000},
                       {"IDC_CLOSE_PORT", kButton, IDC_CLOSE_PORT, "Close Port", {}, 95, 73, 50, 14, 0x50010000},
                   });
}

TEST_F(BuiltResources, AboutBoxTemplate)
{
    const res::DialogTemplate dlg = Dialog(IDD_ABOUTBOX);
    ExpectShellFontAt00(dlg);
    EXPECT_EQ(dlg.cx, 235);
    EXPECT_EQ(dlg.cy, 55);
    EXPECT_EQ(dlg.caption, "About Brisquel");
    EXPECT_EQ(dlg.style, 0x80C800C8u);
    EXPECT_EQ(dlg.exStyle, 0u);
    ExpectControls(dlg,
                   {
                       {"icon", kStatic, kNoId, {}, IDR_MAINFRAME, 11, 17, 20, 20, 0x50000003},
                       {"version line", kStatic, kNoId, "Brisquel Version 1.0", {}, 40, 10, 119, 8, 0x50020080},
                       {"second line", kStatic, kNoId, "Camera release cable tester", {}, 40, 25, 119, 8, 0x50020000},
                       {"IDOK", kButton, IDOK, "OK", {}, 178, 7, 50, 16, 0x50030001},
                   });
}

TEST_F(BuiltResources, AboutMenuString)
{
    EXPECT_EQ(res::LoadString(*file, IDS_ABOUTBOX), std::optional<std::string>("&About Brisquel..."));
    // Its neighbours in the same block of sixteen are empty.
    EXPECT_EQ(res::LoadString(*file, IDS_ABOUTBOX - 1), std::nullopt);
    // An empty entry in a block that exists and a block that does not exist both give nullopt. Id
    // 1 would be in block 1 / 16 + 1 = 1.
    EXPECT_EQ(res::LoadString(*file, IDS_ABOUTBOX + 1), std::nullopt);
    EXPECT_EQ(res::LoadString(*file, 1), std::nullopt) << "no block 1";
}

// The icon's pixel art: glyph colours and, per drawn size, its rows top first.
struct PixelArt {
    std::map<char, std::optional<std::uint32_t>> rgb;  // nullopt: transparent
    // Filled only for colour glyphs; a transparent glyph has no entry here, so its rgb value must
    // be checked first.
    std::map<char, int> vgaIndex;
    std::map<int, std::vector<std::string>> rows;
};

PixelArt ReadPixelArt(const std::string& path)
{
    PixelArt art;
    std::ifstream in(path);
    std::string line;
    int size = 0;
    while (std::getline(in, line)) {
        // After an "image 16" line the next 16 lines are taken as they stand, before any keyword
        // is looked for, so a row of glyphs is never read as a command. The line after them is
        // parsed as a keyword again. An unreadable file leaves rows empty, which the test catches
        // by counting the sizes.
        if (size > 0 && static_cast<int>(art.rows[size].size()) < size) {
            art.rows[size].push_back(line);
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "colour") {
            std::string glyph, hex;
            int vga = 0;
            words >> glyph >> hex >> vga;
            art.rgb[glyph[0]] = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
            art.vgaIndex[glyph[0]] = vga;
        } else if (word == "transparent") {
            words >> word;
            art.rgb[word[0]] = std::nullopt;
        } else if (word == "image") {
            words >> size;
        }
    }
    return art;
}

// The 16-colour palette every 4-bpp icon uses.
constexpr std::uint32_t kVga[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

int ChannelDistance(std::uint32_t a, std::uint32_t b)
{
    // The result is the largest difference in any one of the three channels: 0x336699 against
    // 0x306090 differs by 3, 6 and 9, giving 9.
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

TEST_F(BuiltResources, IconGroupMatchesThePixelArt)
{
    const PixelArt art = ReadPixelArt(BRISQUEL_ICON_SOURCE);
    ASSERT_EQ(art.rows.size(), 3u) << BRISQUEL_ICON_SOURCE;
    const std::vector<res::IconImage> images = res::LoadIconGroup(*file, IDR_MAINFRAME);
    struct Expected {
        int size, bitCount;
    };
    const Expected order[] = {{48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8}, {32, 24}, {16, 4}, {16, 8}, {16, 24}};
    // The images must come in the order listed above; equal counts keep the indexing of order in
    // range.
    ASSERT_EQ(images.size(), std::size(order));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const res::IconImage& image = images[i];
        const Expected& want = order[i];
        const std::string name = std::to_string(want.size) + " px at " + std::to_string(want.bitCount) + " bpp";
        SCOPED_TRACE(name);
        ASSERT_EQ(image.width, want.size);
        ASSERT_EQ(image.height, want.size);
        ASSERT_EQ(image.bitCount, want.bitCount);
        ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(want.size * want.size));
        const std::vector<std::string>& rows = art.rows.at(want.size);
        // The map starts empty for each image, and emplace keeps the first colour stored for a
        // glyph, so later pixels of that glyph are compared with the first. The allowed distance
        // of 0x1A, or 26, is half the palette step of 0x33, or 51, rounded up: a nearest entry
        // cannot be further off in any channel.
        std::map<char, std::uint32_t> seen;  // at 8 bpp one glyph must keep one palette colour
        // Both loops stop after five wrong pixels, so a shifted image does not print thousands of
        // failures.
        int wrong = 0;
        for (int y = 0; y < want.size && wrong < 5; ++y) {
            for (int x = 0; x < want.size && wrong < 5; ++x) {
                const char glyph = rows[y][x];
                // Pixels are stored row by row from the top, with alpha in the highest byte.
                const std::uint32_t got = image.argb[y * want.size + x];
                const std::optional<std::uint32_t> rgb = art.rgb.at(glyph);
                bool ok = true;
                if (!rgb) {
                    // Only the alpha counts for a transparent pixel; the colour beneath it is
                    // ignored. Any other glyph must be fully opaque before its colour is compared.
                    ok = got >> 24 == 0;
                } else if (got >> 24 != 0xFF) {
                    ok = false;
                } else if (want.bitCount == 24) {
                    ok = (got & 0xFFFFFF) == *rgb;
                } else if (want.bitCount == 4) {
                    // At 4 bpp the art names the palette index itself, so the colour must match
                    // exactly.
                    ok = (got & 0xFFFFFF) == kVga[art.vgaIndex.at(glyph)];
                } else {
                    // 8 bpp: the nearest entry of a palette whose colour cube steps by 0x33.
                    ok = ChannelDistance(got, *rgb) <= 0x1A && seen.emplace(glyph, got).first->second == got;
                }
                if (!ok) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << " glyph '" << glyph << "' is 0x" << std::hex << got;
                }
            }
        }
    }
}

}  // namespace
