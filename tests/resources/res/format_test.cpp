// Format variants beyond what brisquel.rc compiles to: plain templates, templates without a font,
// creation data, code page 1252 conversion, and icon images of every supported depth.
#include "resources/res/cp1252.h"
#include "resources/res/res.h"
#include "res_bytes.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using res_test::ByteVec;
using res_test::ExactCopy;

// Parses the fixture file once for each test. As in any view-based reader, bytes has to stay
// unchanged while file is in use.
class FixtureDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes = res_test::ReadFile(BRISQUEL_FIXTURE_RES);
        file = res::ResourceFile::Parse({bytes.data(), bytes.size()});
        ASSERT_TRUE(file) << BRISQUEL_FIXTURE_RES;
    }
    // A missing dialog and a refused one both give nullopt. The template is parsed from a copy
    // kept as a member, so those bytes last until the next call replaces them.
    std::optional<res::DialogTemplate> Dialog(WORD id)
    {
        const std::optional<res::Bytes> data = file->Find(res::kTypeDialog, id);
        if (!data)
            return std::nullopt;
        copy.emplace(data->data, data->size);
        return res::ParseDialog(copy->bytes());
    }
    ByteVec bytes;
    std::optional<res::ResourceFile> file;
    std::optional<ExactCopy> copy;
};

TEST_F(FixtureDialogs, PlainTemplate)
{
    const std::optional<res::DialogTemplate> dlg = Dialog(1);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(dlg->extended);
    // The 0x40 bit is DS_SETFONT: it announces that a point size and typeface follow the caption,
    // and both are checked below.
    EXPECT_EQ(dlg->style, 0x80C00040u);
    EXPECT_EQ(dlg->exStyle, 0x00000008u);
    EXPECT_EQ(dlg->x, 3);
    EXPECT_EQ(dlg->y, 4);
    EXPECT_EQ(dlg->cx, 60);
    EXPECT_EQ(dlg->cy, 50);
    EXPECT_TRUE(dlg->menu.isId);
    EXPECT_EQ(dlg->menu.id, 5);
    EXPECT_FALSE(dlg->windowClass.isId);
    // A class given by a name that is not predefined maps to 0, while the name itself must survive
    // in text.
    EXPECT_EQ(res::PredefinedClass(dlg->windowClass), 0);
    EXPECT_FALSE(dlg->windowClass.text.empty());
    // e-acute and the euro sign exist in code page 1252; CJK, an emoji (one surrogate pair) don't.
    EXPECT_EQ(dlg->caption, "caf\xE9 \x80 ? ? \x8C");
    EXPECT_EQ(dlg->pointSize, 9);
    EXPECT_EQ(dlg->typeface, "Tahoma");

    struct Item {
        const char* name;
        WORD windowClass;
        DWORD id;
        bool textIsId;
        WORD textId;
        const char* text;
        short x, y, cx, cy;
        DWORD style;
    };
    // The third item tests the 16-bit limits: its id has to stay 0xFFFF and not widen to
    // 0xFFFFFFFF, while its place is signed and must come out as -1, -2. The icon's text is an
    // ordinal, so its string stays empty.
    const Item items[] = {
        {"button", 0x0080, 7, false, 0, "Hi", 1, 2, 3, 4, 0x50010000},
        {"icon", 0x0082, 8, true, 128, "", 5, 6, 7, 8, 0x50000003},
        {"custom, negative place", 0, 0xFFFF, false, 0, "x", -1, -2, 9, 10, 0x50000000},
    };
    // Fatal, because the loop indexes the parsed items by the position of the expected ones.
    ASSERT_EQ(dlg->items.size(), std::size(items));
    for (std::size_t i = 0; i < std::size(items); ++i) {
        const Item& want = items[i];
        const res::DialogItem& got = dlg->items[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(res::PredefinedClass(got.windowClass), want.windowClass);
        EXPECT_EQ(got.id, want.id) << "a plain template's ids are 16 bits";
        EXPECT_EQ(got.text.isId, want.textIsId);
        EXPECT_EQ(got.text.id, want.textId);
        EXPECT_EQ(got.text.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_TRUE(got.creationData.empty());
    }
}

TEST_F(FixtureDialogs, ExtendedTemplateWithoutFontAndWithCreationData)
{
    const std::optional<res::DialogTemplate> dlg = Dialog(2);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->extended);
    EXPECT_EQ(dlg->caption, "No font");
    // Without a font in the template these keep the values 0 and empty; reading a font that isn't
    // there would take the item's bytes for one.
    EXPECT_EQ(dlg->pointSize, 0);
    EXPECT_EQ(dlg->typeface, "");
    ASSERT_EQ(dlg->items.size(), 1u);
    const res::DialogItem& item = dlg->items[0];
    EXPECT_EQ(item.id, 9u);
    EXPECT_EQ(item.exStyle, 0x20u);
    EXPECT_EQ(item.helpId, 77u);
    EXPECT_EQ(item.text.text, "d");
    // Creation data is kept as raw bytes, without its size word: the 16-bit values 1, 2, 3, low
    // byte first.
    EXPECT_EQ(item.creationData, (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0}));
}

TEST_F(FixtureDialogs, PlainTemplateCutAnywhereIsRefused)
{
    const std::optional<res::Bytes> data = file->Find(res::kTypeDialog, 1);
    ASSERT_TRUE(data);
    // The last item ends with its creation-data size word; anything shorter is cut.
    for (std::size_t length = 0; length < data->size; ++length) {
        const ExactCopy cut(data->data, length);
        EXPECT_FALSE(res::ParseDialog(cut.bytes())) << "cut at " << length;
    }
}

// `text` from one encoding to another by glibc's iconv; nullopt where it has no conversion.
std::optional<std::string> Iconv(const char* to, const char* from, std::string text)
{
    const iconv_t converter = iconv_open(to, from);
    // An unknown encoding name is a fault of the setup and is reported as a failure; text that
    // merely can't be converted returns nullopt without one.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no conversion from " << from << " to " << to;
        return std::nullopt;
    }
    // Four output bytes per input byte is ample: a code page byte becomes 2 bytes of UTF-16, and a
    // 2-byte UTF-16 unit at most 3 of UTF-8. So a failed conversion is never due to lack of room.
    std::string out(text.size() * 4, '\0');
    // iconv advances its input pointer and wants it non-const, which is why text is taken by
    // value.
    char* in = text.data();
    char* at = out.data();
    std::size_t inLeft = text.size(), outLeft = out.size();
    const bool converted = iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1);
    // Closed before the result is looked at, so both ways out release the converter.
    iconv_close(converter);
    if (!converted)
        return std::nullopt;
    // outLeft counts the bytes not written; cutting them off leaves just the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// All 256 bytes through the one table, against glibc's code page 1252, and back. glibc leaves
// the five unassigned bytes without a character; Windows gives the C1 control of the same value.
TEST(Cp1252, EveryByteIsTheCodePagesCharacterAndComesBack)
{
    std::string bytes;
    std::u16string characters;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::optional<std::string> utf16 = Iconv("UTF-16LE", "CP1252", byte);
        // Stands for the five unassigned bytes, where the character has the byte's own value;
        // glibc's answer replaces it for the others.
        char16_t expected = static_cast<char16_t>(b);
        if (utf16) {
            // UTF-16LE output carries no byte order mark, so one character of this code page is
            // exactly 2 bytes.
            ASSERT_EQ(utf16->size(), 2u) << "byte 0x" << std::hex << b;
            // Low byte first: byte 0x80 gives AC 20, which joins to 0x20AC. Without the unsigned
            // casts a signed char such as 0xAC would extend its sign over the high byte.
            expected = static_cast<char16_t>(static_cast<unsigned char>((*utf16)[0]) |
                                             static_cast<unsigned char>((*utf16)[1]) << 8);
        } else {
            // Keeps the fallback honest: if glibc lacked some other byte, the test would fail here
            // and not quietly expect the byte's own value.
            EXPECT_TRUE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                << "glibc has no character for byte 0x" << std::hex << b;
        }
        EXPECT_EQ(static_cast<unsigned>(res::Cp1252ToUnicode(static_cast<unsigned char>(b))),
                  static_cast<unsigned>(expected))
            << "byte 0x" << std::hex << b;
        bytes += byte;
        characters += expected;
    }
    // Converted as one string of 256 characters, which also shows that the zero character at its
    // start does not end the conversion.
    EXPECT_EQ(res::ToCp1252(characters), bytes) << "the characters back to their bytes";
    std::string asUtf16;
    for (const char16_t c : characters) {
        asUtf16 += static_cast<char>(c & 0xFF);
        asUtf16 += static_cast<char>(c >> 8);
    }
    // glibc converts from the UTF-16 characters and not from the code page bytes, because it would
    // reject the string at the first unassigned byte.
    EXPECT_EQ(std::optional<std::string>(res::Cp1252ToUtf8(bytes)), Iconv("UTF-8", "UTF-16LE", asUtf16))
        << "the bytes as UTF-8";
}

TEST(PredefinedClass, NamesAndOrdinals)
{
    struct Case {
        res::NameOrId field;
        WORD want;
    };
    // Ordinals 0x0080 and 0x0085 are the ends of the accepted range, 0x007F and 0x0086 their
    // neighbours outside it. Names match whatever their case but only as a whole, so Buttons gives
    // 0.
    const Case cases[] = {
        {{true, 0x0080, ""}, 0x0080},     {{true, 0x0085, ""}, 0x0085},    {{true, 0x0086, ""}, 0},
        {{true, 0x007F, ""}, 0},          {{false, 0, "Button"}, 0x0080},  {{false, 0, "EDIT"}, 0x0081},
        {{false, 0, "static"}, 0x0082},   {{false, 0, "ListBox"}, 0x0083}, {{false, 0, "ScrollBar"}, 0x0084},
        {{false, 0, "ComboBox"}, 0x0085}, {{false, 0, "Buttons"}, 0},      {{false, 0, ""}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(res::PredefinedClass(c.field), c.want)
            << (c.field.isId ? "ordinal " + std::to_string(c.field.id) : "\"" + c.field.text + "\"");
    }
}

// An icon DIB from its parts: the header (height doubled), palette, colour rows and mask rows,
// both bottom row first and already padded.
ByteVec Dib(int width, int height, int bitCount, const std::vector<std::uint32_t>& palette, const ByteVec& colourRows,
            const ByteVec& maskRows, DWORD colorsUsed = 0)
{
    ByteVec d;
    res_test::Put32(d, 40);
    res_test::Put32(d, static_cast<std::uint32_t>(width));
    // An icon's header counts the colour rows and the mask rows together, so a 2-row image says 4.
    res_test::Put32(d, static_cast<std::uint32_t>(height * 2));
    res_test::Put16(d, 1);
    res_test::Put16(d, static_cast<unsigned>(bitCount));
    for (int i = 0; i < 4; ++i)
        res_test::Put32(d, 0);  // compression, image size, resolution
    // 0 stands for the full palette of the depth, 16 entries at 4 bpp; another value gives the
    // number of entries stored.
    res_test::Put32(d, colorsUsed);
    res_test::Put32(d, 0);
    // Colours are written as 0xRRGGBB and stored blue first: 0x112233 becomes 33 22 11 00.
    for (const std::uint32_t rgb : palette) {
        d.push_back(static_cast<std::uint8_t>(rgb));
        d.push_back(static_cast<std::uint8_t>(rgb >> 8));
        d.push_back(static_cast<std::uint8_t>(rgb >> 16));
        d.push_back(0);
    }
    d.insert(d.end(), colourRows.begin(), colourRows.end());
    d.insert(d.end(), maskRows.begin(), maskRows.end());
    return d;
}

TEST(IconImage, DecodesEachDepth)
{
    // Mask rows for 3 x 2 images: bottom row's middle pixel, top row's first pixel are masked.
    const ByteVec mask3x2 = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
    // 16 entries, as 4 bpp needs with no count given. White sits at index 15, so the nibble F
    // shows that the last entry is reachable.
    const std::vector<std::uint32_t> pal4 = {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0, 0, 0,
                                             0,        0,        0,        0,        0,        0, 0, 0xFFFFFF};
    struct Case {
        const char* name;
        ByteVec dib;
        int width, height;
        std::vector<std::uint32_t> argb;  // top row first
    };
    // In the 4 bpp case the first row stored is the bottom one: 12 30 gives indices 1, 2, 3 and 4F
    // 10 gives 4, 15, 1. The top row therefore comes out as masked, white, 0x112233. Masked pixels
    // become 0 with no colour left. With two colours at 8 bpp the pixels start right after two
    // palette entries. At 32 bpp a single non-zero alpha makes the alpha channel count for the
    // whole image: the mask C0 covers both pixels, yet both keep their values.
    const Case cases[] = {
        {"4 bpp: high nibble first, rows padded to 4 bytes",
         Dib(3, 2, 4, pal4, {0x12, 0x30, 0, 0, 0x4F, 0x10, 0, 0}, mask3x2),
         3,
         2,
         {0x00000000, 0xFFFFFFFF, 0xFF112233, 0xFF112233, 0x00000000, 0xFF778899}},
        {"8 bpp with a two-colour palette",
         Dib(3, 2, 8, {0x0000FF, 0x00FF00}, {1, 0, 1, 0, 0, 1, 0, 0}, mask3x2, 2),
         3,
         2,
         {0x00000000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0x00000000, 0xFF00FF00}},
        {"24 bpp: blue, green, red; 9-byte rows padded to 12",
         Dib(3, 2, 24, {}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0, 0, 0,
                            0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0, 0, 0},
             mask3x2),
         3,
         2,
         {0x00000000, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0x00000000, 0xFF090807}},
        {"1 bpp",
         Dib(3, 2, 1, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, mask3x2),
         3,
         2,
         {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF}},
        {"32 bpp with alpha keeps it and ignores the mask",
         Dib(2, 1, 32, {}, {0x01, 0x02, 0x03, 0x80, 0x04, 0x05, 0x06, 0x00}, {0xC0, 0, 0, 0}),
         2,
         1,
         {0x80030201, 0x00060504}},
        {"32 bpp without alpha takes the mask",
         Dib(2, 1, 32, {}, {0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00}, {0x40, 0, 0, 0}),
         2,
         1,
         {0xFF030201, 0x00000000}},
    };
    for (const Case& c : cases) {
        const ExactCopy copy(c.dib);
        const std::optional<res::IconImage> image = res::DecodeIconImage(copy.bytes());
        // Fatal, since the checks after it dereference the image.
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->height, c.height) << c.name;
        EXPECT_EQ(image->argb, c.argb) << c.name;
    }
}

}  // namespace
