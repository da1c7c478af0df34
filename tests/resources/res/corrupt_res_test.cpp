// Truncated, corrupted and lying resource data: every reader refuses it, none reads out of bounds.
#include "resources/res/res.h"
#include "res_bytes.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using res_test::ByteVec;
using res_test::ExactCopy;
using res_test::kBuilt;
using res_test::ResBuilder;
using res_test::ResourceKey;
using res_test::Set16;
using res_test::Set32;

// Runs every decoder over what a parsed file holds; what they return must be self-consistent.
void DecodeEverything(const res::ResourceFile& file)
{
    // A key that damage has removed or altered is skipped, so the same loop serves files that hold
    // only some of the built resources.
    for (const ResourceKey& key : kBuilt) {
        const std::optional<res::Bytes> data = file.Find(key.type, key.id);
        if (!data)
            continue;
        // The result is dropped on purpose: a damaged template may parse or be refused, and here
        // only the reading itself is exercised.
        if (key.type == res::kTypeDialog)
            res::ParseDialog(*data);
        if (key.type == res::kTypeIcon) {
            if (const auto image = res::DecodeIconImage(*data)) {
                // One ARGB value per pixel, whatever size a damaged header claims; a 48 x 48 image
                // must hold 2304 values.
                EXPECT_EQ(image->argb.size(), static_cast<std::size_t>(image->width * image->height));
            }
        }
    }
    res::LoadString(file, IDS_ABOUTBOX);
    // The group is followed to its images by id, which reaches the icon decoder by a second path;
    // an empty list is an accepted outcome and leaves nothing to check.
    for (const res::IconImage& image : res::LoadIconGroup(file, IDR_MAINFRAME)) {
        EXPECT_EQ(image.argb.size(), static_cast<std::size_t>(image.width * image.height));
    }
}

// Holds a private copy of the embedded file and its parsed form. What Find returns points into
// bytes, so tests damage copies and leave bytes itself alone; changing or resizing it would upset
// the offsets taken in Spans.
class BuiltFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes = res_test::ToVec(res::Embedded());
        full = res::ResourceFile::Parse({bytes.data(), bytes.size()});
        // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
        // full without checking it again.
        ASSERT_TRUE(full);
    }
    // Where each built resource's data lies in the file.
    struct Span {
        // Half-open offsets from the start of bytes; end comes right after the data and leaves out
        // the padding.
        std::size_t begin, end;
        ByteVec data;
    };
    // Spans come in the order of kBuilt, and two tests use one index for both lists. That holds
    // only while every key is found: a missing one is reported as a failure and skipped, which
    // shifts the spans after it.
    std::vector<Span> Spans() const
    {
        std::vector<Span> spans;
        for (const ResourceKey& key : kBuilt) {
            const std::optional<res::Bytes> data = full->Find(key.type, key.id);
            EXPECT_TRUE(data) << "type " << key.type << " id " << key.id;
            if (!data)
                continue;
            // This subtraction is meaningful only because the found data lies inside bytes;
            // against a copied block it would be undefined.
            const auto begin = static_cast<std::size_t>(data->data - bytes.data());
            spans.push_back({begin, begin + data->size, res_test::ToVec(*data)});
        }
        return spans;
    }
    // A missing resource records a failure but does not stop the caller, which then gets an empty
    // vector. Callers that index or cut the result need a check of their own first.
    ByteVec Resource(WORD type, WORD id) const
    {
        const std::optional<res::Bytes> data = full->Find(type, id);
        EXPECT_TRUE(data);
        return data ? res_test::ToVec(*data) : ByteVec{};
    }
    // Declared before full, so it is destroyed after it and outlives the parsed file that points
    // into it.
    ByteVec bytes;
    std::optional<res::ResourceFile> full;
};

TEST_F(BuiltFile, CutAnywhereInsideAnEntryIsRefused)
{
    const std::vector<Span> spans = Spans();
    // Each length keeps the first length bytes. The full size is left out, as that would be no
    // cut.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // A header takes at least 32 bytes before its data, and the data is padded to a DWORD.
        bool insideEntry = length < 32;
        for (const Span& s : spans) {
            // The first cut sure to be inside an entry is one byte into the shortest header, at
            // begin - 31; adding 31 on the left avoids an unsigned underflow. With begin 64 and
            // end 70, cuts from 33 to 71 must be refused, while 72, where the padded entry ends,
            // may parse.
            insideEntry = insideEntry || (length + 31 >= s.begin && length < (s.end + 3) / 4 * 4);
        }
        const ExactCopy cut(bytes.data(), length);
        const std::optional<res::ResourceFile> file = res::ResourceFile::Parse(cut.bytes());
        if (insideEntry) {
            EXPECT_FALSE(file) << "cut at " << length;
            continue;
        }
        if (!file)
            continue;  // the end of a header or entry that nothing above records
        // In a cut file that still parses, a resource is either gone or complete: a shortened one
        // would differ from the bytes taken from the whole file.
        for (std::size_t k = 0; k < std::size(kBuilt); ++k) {
            const std::optional<res::Bytes> found = file->Find(kBuilt[k].type, kBuilt[k].id);
            if (found) {
                EXPECT_EQ(res_test::ToVec(*found), spans[k].data) << "cut at " << length;
            }
        }
        DecodeEverything(*file);
    }
}

TEST_F(BuiltFile, FlippedBytesDoNotCrashTheReaders)
{
    // Every byte of every header and structure; of the icons' pixel bits, which hold no sizes or
    // offsets, a sample.
    const std::vector<Span> spans = Spans();
    // 40 bytes of bitmap header and 16 palette entries of 4 bytes make 104, so an icon's first 104
    // bytes count as structure and are all tried. The index k must mean the same resource in spans
    // and kBuilt.
    auto inPixelBits = [&](std::size_t at) {
        for (std::size_t k = 0; k < spans.size(); ++k) {
            if (kBuilt[k].type == res::kTypeIcon && at >= spans[k].begin + 40 + 64 && at < spans[k].end) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Inside the pixel bits only offsets divisible by 61 are tried, which keeps the number of
        // parses down.
        if (at % 61 != 0 && inPixelBits(at))
            continue;
        // 0xFF inverts the whole byte and 0x01 only its lowest bit, so a size byte of 0x20 becomes
        // 0xDF, far off, and 0x21, off by one.
        for (const std::uint8_t flip : {0xFF, 0x01}) {
            // A fresh copy for each flip, so that just one byte is wrong at a time.
            ByteVec changed = bytes;
            changed[at] ^= flip;
            const ExactCopy copy(changed);
            const std::optional<res::ResourceFile> file = res::ResourceFile::Parse(copy.bytes());
            // These 16 bytes are the leading entry's two sizes, its type and its name, which the
            // parser requires exactly. A change further on may leave a file that parses, and then
            // the decoders have to cope with it.
            if (at < 16) {
                EXPECT_FALSE(file) << "leading entry changed at " << at;
            }
            if (file)
                DecodeEverything(*file);
        }
    }
}

struct MalformedFile {
    const char* name;
    ByteVec bytes;
};

// One dialog entry of 8 data bytes: data size at 32, header size at 36, type at 40, name at 44.
ByteVec OneEntry() { return ResBuilder().Add(res::kTypeDialog, 1u, ByteVec(8, 0xAB)).bytes(); }

// Takes the bytes by value, so the shared entry stays intact and calls can be nested to change two
// fields.
ByteVec With32(ByteVec b, std::size_t at, std::uint32_t v)
{
    Set32(b, at, v);
    return b;
}

TEST(MalformedResFile, IsRefused)
{
    ByteVec unterminatedName = ResBuilder().Add(res::kTypeDialog, "AB", ByteVec(8, 0)).bytes();
    // The header runs from 32 to 68: sizes, type, the name AB with its terminator, 2 bytes of
    // padding and 16 of fixed fields. Filling 44 to 68 leaves no zero unit in it. The data after
    // it is zeros, so a search that ran on past the header would find a terminator there and
    // wrongly succeed.
    std::fill(unterminatedName.begin() + 44, unterminatedName.begin() + 68, 0x41);
    const ByteVec one = OneEntry();
    // 6 data bytes are followed by 2 of padding; dropping the last byte leaves the data whole and
    // only the padding short.
    const ByteVec odd = ResBuilder().Add(res::kTypeDialog, 1u, ByteVec(6, 0xAB)).bytes();
    ByteVec trailing = one;
    trailing.insert(trailing.end(), 4, 0);

    // Offsets 0 and 4 are the leading entry's data and header sizes, 32 and 36 those of the dialog
    // entry. A header of 34 is paired with 6 data bytes so that the sum stays 40 and the entry
    // still ends with the file: only the alignment is wrong. The sizes near the top of the range
    // catch sums that wrap, since 0xFFFFFFF0 + 32 is 16 in 32 bits and would seem to fit.
    const MalformedFile cases[] = {
        {"empty", {}},
        {"half the leading entry", ByteVec(one.begin(), one.begin() + 16)},
        {"no leading empty entry", ByteVec(one.begin() + 32, one.end())},
        {"leading entry with data", With32(one, 0, 4)},
        {"leading entry with a longer header", With32(one, 4, 36)},
        {"leading entry of type 5",
         [&] {
             ByteVec b = one;
             Set16(b, 10, 5);
             return b;
         }()},
        {"header size below the size fields", With32(one, 36, 4)},
        {"header size below its fields", With32(one, 36, 24)},
        {"header size not a multiple of four", With32(With32(one, 36, 34), 32, 6)},
        {"header size past the end", With32(one, 36, 1000)},
        {"header size at the top of the range", With32(one, 36, 0xFFFFFFFF)},
        {"data size past the end", With32(one, 32, 100)},
        {"data size at the top of the range", With32(one, 32, 0xFFFFFFF0)},
        {"name not terminated inside its header", unterminatedName},
        {"cut inside the padding after the data", ByteVec(odd.begin(), odd.end() - 1)},
        {"trailing bytes too few for a header", trailing},
    };
    // The control: the entry parses as built, so a refusal below comes from the change and not
    // from the base data.
    ASSERT_TRUE(res::ResourceFile::Parse({one.data(), one.size()})) << "the unchanged entry";
    for (const MalformedFile& c : cases) {
        const ExactCopy copy(c.bytes);
        EXPECT_FALSE(res::ResourceFile::Parse(copy.bytes())) << c.name;
    }
}

TEST(ResFile, SkipsNamedEntriesAndFindsTheFirstOfAnId)
{
    // The payloads differ in length and value, so the bytes found tell which entry was picked.
    // Both kinds of naming are covered, a named type and a named resource, ahead of two entries
    // that share type and id.
    const ByteVec bytes = ResBuilder()
                              .Add("PNG", 1u, ByteVec{1})
                              .Add(res::kTypeDialog, "NAMED", ByteVec{2, 2})
                              .Add(res::kTypeDialog, 1u, ByteVec{3, 3, 3})
                              .Add(res::kTypeDialog, 1u, ByteVec{4})
                              .bytes();
    const ExactCopy copy(bytes);
    const std::optional<res::ResourceFile> file = res::ResourceFile::Parse(copy.bytes());
    ASSERT_TRUE(file);
    const std::optional<res::Bytes> found = file->Find(res::kTypeDialog, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(res_test::ToVec(*found), (ByteVec{3, 3, 3}));
    EXPECT_FALSE(file->Find(res::kTypeDialog, 2));
    EXPECT_FALSE(file->Find(res::kTypeString, 1));

    const ByteVec onlyLeading = ResBuilder().bytes();
    const std::optional<res::ResourceFile> empty = res::ResourceFile::Parse({onlyLeading.data(), onlyLeading.size()});
    ASSERT_TRUE(empty) << "a file of just the leading entry holds nothing, but is well formed";
    // The leading entry has type 0 and id 0, yet must not be handed out as a resource.
    EXPECT_FALSE(empty->Find(0, 0));
}

TEST_F(BuiltFile, DialogTemplateCutAnywhereIsRefused)
{
    for (const WORD id : {IDD_BRISQUEL_DIALOG, IDD_ABOUTBOX}) {
        const ByteVec dlg = Resource(res::kTypeDialog, id);
        // Shown to parse whole first; otherwise the loop below would pass on a template that is
        // refused at any length.
        ASSERT_TRUE(res::ParseDialog({dlg.data(), dlg.size()}));
        for (std::size_t length = 0; length < dlg.size(); ++length) {
            const ExactCopy cut(dlg.data(), length);
            EXPECT_FALSE(res::ParseDialog(cut.bytes())) << "dialog " << id << " cut at " << length;
        }
    }
}

TEST_F(BuiltFile, DialogTemplateThatLiesAboutItsItemsIsRefused)
{
    const ByteVec dlg = Resource(res::kTypeDialog, IDD_BRISQUEL_DIALOG);
    // The count word occupies bytes 16 and 17, so 18 bytes are the least that the writes below
    // need.
    ASSERT_GE(dlg.size(), 18u);
    constexpr std::size_t kCountAt = 16;  // after dlgVer, signature, helpID, exStyle, style
    struct Case {
        const char* name;
        ByteVec bytes;
    };
    ByteVec oneMore = dlg, many = dlg, creation = dlg;
    // The dialog holds 7 items, so 8 sends the parser looking for an item where the data has
    // ended.
    Set16(oneMore, kCountAt, 8);
    Set16(many, kCountAt, 0xFFFF);
    // The template ends with this size word; a value of 2 claims two bytes beyond the end.
    Set16(creation, creation.size() - 2, 2);  // the last item's creation-data size
    const Case cases[] = {
        {"one item more than it holds", oneMore},
        {"65535 items", many},
        {"creation data past the end", creation},
    };
    for (const Case& c : cases) {
        const ExactCopy copy(c.bytes);
        EXPECT_FALSE(res::ParseDialog(copy.bytes())) << c.name;
    }
}

TEST_F(BuiltFile, StringTableBlockCutShortLosesOnlyTheStringsItCuts)
{
    // A block holds 16 strings: string id n is entry n % 16 of block n / 16 + 1. IDS_ABOUTBOX is
    // entry 5, after the five empty ones.
    const ByteVec block = Resource(res::kTypeString, IDS_ABOUTBOX / 16 + 1);
    // Entries 0 to 4 are empty (a length word each), then "&About Brisquel..." (18 units).
    constexpr std::size_t kStringEnd = 5 * 2 + 2 + 18 * 2;
    ASSERT_GE(block.size(), kStringEnd);
    for (std::size_t length = 0; length <= block.size(); ++length) {
        // The shortened block goes into a newly built file, so the entry's sizes are true and
        // Parse accepts it. Cutting the file itself would be refused before LoadString had
        // anything to read.
        const ByteVec cutFile =
            ResBuilder()
                .Add(res::kTypeString, IDS_ABOUTBOX / 16 + 1, ByteVec(block.begin(), block.begin() + length))
                .bytes();
        const ExactCopy copy(cutFile);
        const auto file = res::ResourceFile::Parse(copy.bytes());
        ASSERT_TRUE(file);
        const std::optional<std::string> text = res::LoadString(*file, IDS_ABOUTBOX);
        if (length >= kStringEnd) {
            EXPECT_EQ(text, std::optional<std::string>("&About Brisquel...")) << "cut at " << length;
        } else {
            EXPECT_EQ(text, std::nullopt) << "cut at " << length;
        }
        // Entry 15, the last of the block. It gives nullopt at each length, the full one included,
        // so an empty entry and one that was cut off look alike to the caller.
        EXPECT_EQ(res::LoadString(*file, IDS_ABOUTBOX + 10), std::nullopt) << "cut at " << length;
    }
}

TEST_F(BuiltFile, IconImageWhoseHeaderLiesIsRefused)
{
    const ByteVec dib = Resource(res::kTypeIcon, 1);  // 48 x 48 at 4 bpp
    ASSERT_TRUE(res::DecodeIconImage({dib.data(), dib.size()}));
    // One header field to overwrite: its offset, the new value, and whether the field is 16 bits
    // wide.
    struct Lie {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        bool word;
    };
    // BITMAPINFOHEADER: biSize 0, biWidth 4, biHeight 8, biPlanes 12, biBitCount 14,
    // biCompression 16, biClrUsed 32.
    const Lie lies[] = {
        {"header size 0", 0, 0, false},
        {"header size 39", 0, 39, false},
        {"header size past the data", 0, 0x7FFFFFFF, false},
        {"width 0", 4, 0, false},
        {"negative width", 4, static_cast<std::uint32_t>(-48), false},
        {"width past the data", 4, 64, false},
        {"width at the top of the range", 4, 0x7FFFFFFF, false},
        {"height 0", 8, 0, false},
        {"odd doubled height", 8, 97, false},
        {"top-down height", 8, static_cast<std::uint32_t>(-96), false},
        {"height past the data", 8, 192, false},
        {"height at the top of the range", 8, 0x7FFFFFFE, false},
        {"two planes", 12, 2, true},
        {"16 bpp", 14, 16, true},
        {"2 bpp", 14, 2, true},
        {"0 bpp", 14, 0, true},
        {"8 bpp over a 4-bpp bitmap", 14, 8, true},
        {"run-length compression", 16, 2, false},
        {"bit fields", 16, 3, false},
        {"17 colours at 4 bpp", 32, 17, false},
        {"colours at the top of the range", 32, 0xFFFFFFFF, false},
    };
    for (const Lie& lie : lies) {
        ByteVec changed = dib;
        // Width matters here: a 32-bit write to the planes at 12 would also overwrite the bit
        // count at 14, and the case would no longer test one field.
        if (lie.word) {
            Set16(changed, lie.at, lie.value);
        } else {
            Set32(changed, lie.at, lie.value);
        }
        const ExactCopy copy(changed);
        EXPECT_FALSE(res::DecodeIconImage(copy.bytes())) << lie.name;
    }
    ByteVec png = dib;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature's first four bytes land in the header size field, which then reads 0x474E5089.
    std::copy(std::begin(signature), std::end(signature), png.begin());
    EXPECT_FALSE(res::DecodeIconImage({png.data(), png.size()})) << "PNG image";

    // Even the last byte of the mask is required: the image is refused when a single byte is
    // missing at the end.
    for (std::size_t length = 0; length < dib.size(); ++length) {
        const ExactCopy cut(dib.data(), length);
        EXPECT_FALSE(res::DecodeIconImage(cut.bytes())) << "cut at " << length;
    }
}

// GRPICONDIR (reserved, type, count) and its 14-byte entries, the last word naming the RT_ICON.
ByteVec Group(WORD type, WORD count, const std::vector<WORD>& iconIds)
{
    // The count is written as given and not taken from iconIds, so that a group can claim more
    // entries than follow.
    ByteVec g;
    res_test::Put16(g, 0);
    res_test::Put16(g, type);
    res_test::Put16(g, count);
    for (const WORD id : iconIds) {
        // Width, height, colours, reserved, planes, bit depth and a 4-byte data size, left at 0.
        // The good image below loads all the same, so the loader does not depend on that size.
        const ByteVec entry = {48, 48, 16, 0, 1, 0, 4, 0, 0, 0, 0, 0};
        g.insert(g.end(), entry.begin(), entry.end());
        res_test::Put16(g, id);
    }
    return g;
}

TEST_F(BuiltFile, IconGroupThatLiesIsRefused)
{
    const ByteVec dib = Resource(res::kTypeIcon, 1);
    const ByteVec cutDib(dib.begin(), dib.end() - 1);
    struct Case {
        const char* name;
        ByteVec group;
        ByteVec icon;
        std::size_t images;
    };
    // Refused means an empty list: the file around the group is well formed and must parse. The
    // first case is the control. In the second, the claimed second entry is absent and the image
    // that does exist is not returned either.
    const Case cases[] = {
        {"one good image", Group(1, 1, {1}), dib, 1},
        {"more entries than it holds", Group(1, 2, {1}), dib, 0},
        {"an entry naming a missing icon", Group(1, 1, {2}), dib, 0},
        {"a cursor group", Group(2, 1, {1}), dib, 0},
        {"an image cut short", Group(1, 1, {1}), cutDib, 0},
        {"a directory cut short", ByteVec{0, 0, 1}, dib, 0},
    };
    for (const Case& c : cases) {
        const ByteVec groupFile =
            ResBuilder().Add(res::kTypeGroupIcon, IDR_MAINFRAME, c.group).Add(res::kTypeIcon, 1u, c.icon).bytes();
        const ExactCopy copy(groupFile);
        const auto file = res::ResourceFile::Parse(copy.bytes());
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(res::LoadIconGroup(*file, IDR_MAINFRAME).size(), c.images) << c.name;
    }
}

}  // namespace
