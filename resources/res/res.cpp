// The .res reader: walks resource headers and decodes dialog templates, string tables and icons,
// every field read byte by byte inside checked bounds.
#include "resources/res/res.h"

#include "resources/res/cp1252.h"

#include <algorithm>

namespace res {
namespace {

// A read position inside one block of bytes. Any read past the end marks the cursor failed and
// yields zeros, so a parser can read a whole record and check `ok` once at the end.
class Cursor {
public:
    explicit Cursor(Bytes bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    // A failed cursor reports nothing left, even when its position is short of the end.
    std::size_t remaining() const { return m_ok ? m_bytes.size - m_pos : 0; }

    std::uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return m_bytes.data[m_pos++];
    }
    WORD U16()
    {
        if (!Need(2))
            return 0;
        // Assembled byte by byte, low byte first, so neither the host's byte order nor the
        // address's alignment matters: 34 12 reads as 0x1234.
        const std::uint8_t* p = m_bytes.data + m_pos;
        m_pos += 2;
        return static_cast<WORD>(p[0] | (p[1] << 8));
    }
    DWORD U32()
    {
        if (!Need(4))
            return 0;
        const std::uint8_t* p = m_bytes.data + m_pos;
        m_pos += 4;
        // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit.
        return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
               (static_cast<DWORD>(p[3]) << 24);
    }
    short S16() { return static_cast<short>(static_cast<std::int16_t>(U16())); }

    // Returns a view into the same block, not a copy, so it lasts only as long as the block's
    // bytes.
    Bytes Take(std::size_t n)
    {
        if (!Need(n))
            return {};
        Bytes out{m_bytes.data + m_pos, n};
        m_pos += n;
        return out;
    }
    void Skip(std::size_t n) { Take(n); }

    // Alignment counts from the start of the block, which is itself DWORD-aligned in the file.
    void AlignTo(std::size_t unit)
    {
        // At position 6 with unit 4 the pad is 2; at position 8 the outer modulo turns 4 into 0,
        // so an aligned cursor does not move.
        const std::size_t pad = (unit - m_pos % unit) % unit;
        if (pad > 0)
            Skip(pad);
    }

    // A zero-terminated UTF-16 string, without its terminator.
    std::u16string Sz()
    {
        std::u16string text;
        for (;;) {
            const WORD c = U16();
            // A failed U16 sets m_ok to false, which ends the loop when the terminator is missing.
            // The text so far is still returned, so callers have to check ok().
            if (!m_ok || c == 0)
                return text;
            text.push_back(static_cast<char16_t>(c));
        }
    }

private:
    bool Need(std::size_t n)
    {
        // Compared by subtraction because m_pos never passes the size, whereas m_pos + n could
        // wrap for a huge n. The failure sticks: later reads fail too, even ones that would fit.
        if (!m_ok || n > m_bytes.size - m_pos) {
            m_ok = false;
            return false;
        }
        return true;
    }

    Bytes m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// A sz_Or_Ord field: 0xFFFF then an ordinal, or a zero-terminated string (empty: just 0x0000).
NameOrId ReadNameOrId(Cursor& in)
{
    NameOrId field;
    const WORD first = in.U16();
    if (first == 0xFFFF) {
        field.isId = true;
        field.id = in.U16();
    } else if (first != 0) {
        // The word read to tell the forms apart was already the first character, so it is put back
        // in front of the rest.
        std::u16string text(1, static_cast<char16_t>(first));
        text += in.Sz();
        field.text = ToCp1252(text);
    }
    return field;
}

// The dialog style bit that says whether font fields follow the caption; reading them without it
// would misplace every item.
constexpr DWORD kDsSetFont = 0x40;

}  // namespace

// Checks the whole file before returning anything: one malformed entry rejects it all. The entries
// point into `file`, so the caller's buffer must outlive the result and whatever Find returns from
// it.
std::optional<ResourceFile> ResourceFile::Parse(Bytes file)
{
    if (file.data == nullptr && file.size != 0)
        return std::nullopt;
    ResourceFile result;
    std::size_t pos = 0;
    bool first = true;
    // The test on `first` sends an empty file into the loop, where the size check rejects it;
    // otherwise it would pass as a .res without its marker entry.
    while (pos < file.size || first) {
        const std::size_t left = file.size - pos;
        if (left < 8)
            return std::nullopt;
        Cursor sizes({file.data + pos, 8});
        const DWORD dataSize = sizes.U32();
        const DWORD headerSize = sizes.U32();
        // Headers keep the data DWORD-aligned, so their size is a multiple of four.
        if (headerSize < 8 || headerSize % 4 != 0 || headerSize > left)
            return std::nullopt;

        // Bounded by the header alone, so a name with no terminator fails here instead of running
        // on into the data.
        Cursor header({file.data + pos, headerSize});
        // The two sizes are skipped, not cut off, so that AlignTo counts from the start of the
        // header.
        header.Skip(8);
        const NameOrId type = ReadNameOrId(header);
        const NameOrId name = ReadNameOrId(header);
        header.AlignTo(4);
        header.U32();  // DataVersion
        header.U16();  // MemoryFlags
        const WORD language = header.U16();
        header.U32();  // Version
        header.U32();  // Characteristics
        if (!header.ok())
            return std::nullopt;

        // The file starts with an empty entry of type 0 and id 0, which marks it as a 32-bit .res.
        if (first) {
            // 32 bytes is the smallest full header: 8 for the sizes, 4 each for the numeric type
            // and name, 16 for the fixed fields.
            if (dataSize != 0 || headerSize != 32 || !type.isId || type.id != 0 || !name.isId || name.id != 0) {
                return std::nullopt;
            }
            first = false;
        }

        const std::size_t dataAt = pos + headerSize;
        // headerSize was checked against `left`, so dataAt is within the file and this subtraction
        // cannot wrap.
        if (dataSize > file.size - dataAt)
            return std::nullopt;
        const std::size_t dataEnd = dataAt + dataSize;
        // Rounds up to a multiple of four: data ending at 70 puts the next entry at 72, and data
        // ending at 72 adds nothing.
        const std::size_t next = dataEnd + (4 - dataEnd % 4) % 4;
        // The padding after the data belongs to the entry: a file that stops inside it is cut.
        if (next > file.size)
            return std::nullopt;

        // Entries whose type or name is a string are checked like the others but not kept, since
        // lookups go by number. Type 0 leaves out the marker entry.
        if (type.isId && name.isId && type.id != 0) {
            result.m_entries.push_back({type.id, name.id, language, {file.data + dataAt, dataSize}});
        }
        pos = next;
    }
    return result;
}

// The first match in file order wins and the language is not compared, so of several translations
// under one id only the first is reachable. A resource with no data is still found, unlike a
// missing one.
std::optional<Bytes> ResourceFile::Find(WORD type, WORD id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.type == type && entry.id == id)
            return entry.data;
    }
    return std::nullopt;
}

std::optional<WORD> ResourceFile::LowestId(WORD type) const
{
    std::optional<WORD> lowest;
    for (const Entry& entry : m_entries) {
        if (entry.type == type && (!lowest || entry.id < *lowest))
            lowest = entry.id;
    }
    return lowest;
}

// Returns the class's ordinal, 0x0080 to 0x0085, whether the template gave it as a number or a
// name; 0 means any other class. The order of kNames fixes the ordinals.
WORD PredefinedClass(const NameOrId& windowClass)
{
    static constexpr const char* kNames[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    constexpr WORD kFirst = 0x0080;
    constexpr WORD kCount = sizeof kNames / sizeof kNames[0];
    if (windowClass.isId) {
        return windowClass.id >= kFirst && windowClass.id < kFirst + kCount ? windowClass.id : 0;
    }
    std::string upper = windowClass.text;
    // Only ASCII letters are folded, so the locale has no say: "Edit" becomes "EDIT", index 1, and
    // gives 0x0081.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    for (WORD i = 0; i < kCount; ++i) {
        if (upper == kNames[i])
            return static_cast<WORD>(kFirst + i);
    }
    return 0;
}

// Handles both the plain and the extended layout, which differ in field order and widths. The
// result copies its texts and creation data, so it does not depend on `data` afterwards.
std::optional<DialogTemplate> ParseDialog(Bytes data)
{
    Cursor in(data);
    DialogTemplate dlg;
    WORD count = 0;
    const WORD version = in.U16();
    const WORD signature = in.U16();
    // This pair marks the extended layout, where the help id and extended style come before the
    // style; the plain one has the style first and no help id.
    if (version == 1 && signature == 0xFFFF) {
        dlg.extended = true;
        dlg.helpId = in.U32();
        dlg.exStyle = in.U32();
        dlg.style = in.U32();
    } else {
        // A plain DLGTEMPLATE starts with its style; the two words just read are that DWORD.
        dlg.style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
        dlg.exStyle = in.U32();
    }
    count = in.U16();
    dlg.x = in.S16();
    dlg.y = in.S16();
    dlg.cx = in.S16();
    dlg.cy = in.S16();
    dlg.menu = ReadNameOrId(in);
    dlg.windowClass = ReadNameOrId(in);
    dlg.caption = ToCp1252(in.Sz());
    if (dlg.style & kDsSetFont) {
        dlg.pointSize = in.U16();
        // Only the extended layout stores weight, italic and charset between the point size and
        // the typeface.
        if (dlg.extended) {
            dlg.weight = in.U16();
            dlg.italic = in.U8() != 0;
            dlg.charset = in.U8();
        }
        dlg.typeface = ToCp1252(in.Sz());
    }
    if (!in.ok())
        return std::nullopt;

    // No reserve(count): the count may lie, and the reads below find out when the data ends.
    for (WORD i = 0; i < count; ++i) {
        // Aligned before each item, not after, so the last one needs no trailing padding.
        in.AlignTo(4);
        DialogItem item;
        if (dlg.extended) {
            item.helpId = in.U32();
            item.exStyle = in.U32();
            item.style = in.U32();
        } else {
            item.style = in.U32();
            item.exStyle = in.U32();
        }
        item.x = in.S16();
        item.y = in.S16();
        item.cx = in.S16();
        item.cy = in.S16();
        // The id is a DWORD in the extended layout and a WORD in the plain one; a wrong width
        // would shift all that follows.
        item.id = dlg.extended ? in.U32() : in.U16();
        item.windowClass = ReadNameOrId(in);
        item.text = ReadNameOrId(in);
        const WORD extra = in.U16();
        const Bytes creation = in.Take(extra);
        // Checked for each item, so a count larger than the data stops at the first item that does
        // not fit.
        if (!in.ok())
            return std::nullopt;
        item.creationData.assign(creation.data, creation.data + creation.size);
        dlg.items.push_back(std::move(item));
    }
    return dlg;
}

// An empty slot in a block looks the same as an id that was never defined, so both give nullopt.
std::optional<std::string> LoadString(const ResourceFile& file, UINT id)
{
    if (id > 0xFFFF)
        return std::nullopt;
    // Strings are stored sixteen to a block, with blocks numbered from 1: id 100 is in block 7,
    // slot 4.
    const std::optional<Bytes> block = file.Find(kTypeString, static_cast<WORD>(id / 16 + 1));
    if (!block)
        return std::nullopt;
    Cursor in(*block);
    for (UINT i = 0; i < id % 16; ++i) {
        // Each slot is a length in UTF-16 units, then that many units with no terminator; empty
        // slots still take their length word, so the slots before the wanted one must be walked.
        in.Skip(std::size_t{in.U16()} * 2);
    }
    const WORD length = in.U16();
    std::u16string text;
    for (WORD i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(in.U16()));
    if (!in.ok() || text.empty())
        return std::nullopt;
    return ToCp1252(text);
}

// Turns one stored image into top-down 0xAARRGGBB pixels. Anything outside uncompressed 1, 4, 8,
// 24 or 32 bits gives nullopt, including images stored as PNG.
std::optional<IconImage> DecodeIconImage(Bytes dib)
{
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (dib.size >= 8 && std::equal(kPng, kPng + 8, dib.data))
        return std::nullopt;

    Cursor in(dib);
    const DWORD headerSize = in.U32();
    const auto width = static_cast<std::int32_t>(in.U32());
    const auto doubledHeight = static_cast<std::int32_t>(in.U32());
    const WORD planes = in.U16();
    const WORD bitCount = in.U16();
    const DWORD compression = in.U32();
    in.U32();  // biSizeImage: often 0, and the data's own size is what bounds the read
    in.U32();  // biXPelsPerMeter
    in.U32();  // biYPelsPerMeter
    const DWORD colorsUsed = in.U32();
    // A header longer than 40 bytes is accepted; its extra fields are ignored and the palette is
    // looked for after headerSize.
    if (!in.ok() || headerSize < 40 || headerSize > dib.size)
        return std::nullopt;

    // Icons are stored bottom-up with the XOR bitmap and the AND mask stacked: height is doubled.
    constexpr std::int32_t kMaxSide = 1024;
    if (width <= 0 || width > kMaxSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
        doubledHeight / 2 > kMaxSide || planes != 1 || compression != 0) {
        return std::nullopt;
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return std::nullopt;
    }
    const int height = doubledHeight / 2;

    // Palette (RGBQUAD: blue, green, red, unused) for the indexed formats.
    std::vector<std::uint32_t> palette;
    std::size_t colors = 0;
    if (bitCount <= 8) {
        const DWORD full = 1u << bitCount;
        // Also keeps the palette loop to at most 256 entries, whatever the header claims.
        if (colorsUsed > full)
            return std::nullopt;
        colors = colorsUsed == 0 ? full : colorsUsed;
        // A fresh cursor from the start of the block, because `in` stopped after the fields it
        // read, which may be short of headerSize.
        Cursor pal(dib);
        pal.Skip(headerSize);
        for (std::size_t i = 0; i < colors; ++i) {
            const std::uint8_t b = pal.U8();
            const std::uint8_t g = pal.U8();
            const std::uint8_t r = pal.U8();
            pal.U8();
            palette.push_back((DWORD{r} << 16) | (DWORD{g} << 8) | b);
        }
        if (!pal.ok())
            return std::nullopt;
        // Filled up to every value the bit depth can express, so the pixel loop can index without
        // a check: a 4-bit pixel is at most 15, and there are 16 entries.
        palette.resize(full, 0);  // an index past the colours used reads black
    }

    // Sides are bounded by kMaxSide, so none of these sizes overflows.
    const std::size_t xorStride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    const std::size_t andStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t xorAt = headerSize + colors * 4;
    const std::size_t andAt = xorAt + xorStride * static_cast<std::size_t>(height);
    const std::size_t end = andAt + andStride * static_cast<std::size_t>(height);
    // The loops below use raw pointers, not Cursor, and rely on this one check. The mask must be
    // present even for a 32-bit image that ends up not using it.
    if (end > dib.size)
        return std::nullopt;

    IconImage image;
    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* bits = dib.data + xorAt + xorStride * static_cast<std::size_t>(row);
        // Stored row 0 is the bottom one, so it goes to output row height - 1. The mask pass has
        // to flip the same way to stay in step.
        std::uint32_t* out =
            image.argb.data() + static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted by 5.
                pixel = palette[(bits[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                // The even pixel of each pair is in the high half of the byte.
                pixel = palette[(bits[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            case 8:
                pixel = palette[bits[x]];
                break;
            case 24: {
                const std::uint8_t* p = bits + static_cast<std::size_t>(x) * 3;
                pixel = (DWORD{p[2]} << 16) | (DWORD{p[1]} << 8) | p[0];
                break;
            }
            default: {
                const std::uint8_t* p = bits + static_cast<std::size_t>(x) * 4;
                pixel = (DWORD{p[3]} << 24) | (DWORD{p[2]} << 16) | (DWORD{p[1]} << 8) | p[0];
                // A 32-bit image whose alpha bytes are all zero is taken to have no alpha; used as
                // it is, it would be wholly invisible.
                anyAlpha = anyAlpha || p[3] != 0;
                break;
            }
            }
            out[x] = pixel;
        }
    }
    // Real alpha decides transparency by itself, so the mask is applied only to the other images.
    if (bitCount == 32 && anyAlpha)
        return image;

    for (int row = 0; row < height; ++row) {
        const std::uint8_t* mask = dib.data + andAt + andStride * static_cast<std::size_t>(row);
        std::uint32_t* out =
            image.argb.data() + static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            // A set mask bit clears the colour as well as the alpha; the other pixels become fully
            // opaque, as their alpha is still zero here.
            out[x] = transparent ? 0u : (out[x] | 0xFF000000u);
        }
    }
    return image;
}

// All or nothing: a missing or undecodable image empties the whole result, so callers never get
// part of a group. A group that lists no images looks the same as a failure.
std::vector<IconImage> LoadIconGroup(const ResourceFile& file, WORD groupId)
{
    const std::optional<Bytes> group = file.Find(kTypeGroupIcon, groupId);
    if (!group)
        return {};
    Cursor in(*group);
    const WORD reserved = in.U16();
    const WORD type = in.U16();
    const WORD count = in.U16();
    // Type 1 is an icon group; cursor groups share the layout with type 2 and are refused.
    if (!in.ok() || reserved != 0 || type != 1)
        return {};

    std::vector<IconImage> images;
    for (WORD i = 0; i < count; ++i) {
        // Each directory entry is 14 bytes, with the image's id in the last two. The skipped
        // values are not needed, since DecodeIconImage takes size and depth from the image's own
        // header.
        in.Skip(12);  // width, height, colours, reserved, planes, bit count, bytes in resource
        const WORD imageId = in.U16();
        if (!in.ok())
            return {};
        const std::optional<Bytes> dib = file.Find(kTypeIcon, imageId);
        if (!dib)
            return {};
        std::optional<IconImage> image = DecodeIconImage(*dib);
        if (!image)
            return {};
        images.push_back(std::move(*image));
    }
    return images;
}

}  // namespace res
