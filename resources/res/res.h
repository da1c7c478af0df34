// Reads a compiled resource file (.res): finds resources by type and id, and decodes the dialog
// templates, string tables and icon groups the FLTK back end builds windows from.
#pragma once

#include "platform/win32_base_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace res {

struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The numeric resource types the back end looks up (RT_ICON, RT_DIALOG, ... as plain numbers).
constexpr WORD kTypeIcon = 3;
constexpr WORD kTypeDialog = 5;
constexpr WORD kTypeString = 6;
constexpr WORD kTypeGroupIcon = 14;
constexpr WORD kTypeVersion = 16;

// The .res linked into the program (between afx_embedded_res_begin and afx_embedded_res_end).
Bytes Embedded();

// Every resource with a numeric type and numeric id; named ones are skipped.
class ResourceFile {
public:
    // nullopt if the data is not a well-formed .res (any header or data running past the end, a
    // bad header size, a missing leading empty entry, a file cut inside an entry's padding).
    // What Find returns points into `file`, which must outlive this object.
    static std::optional<ResourceFile> Parse(Bytes file);
    // The first resource of this type and id (any language).
    std::optional<Bytes> Find(WORD type, WORD id) const;
    // The lowest id of any resource of this type.
    std::optional<WORD> LowestId(WORD type) const;

    struct Entry {
        WORD type;
        WORD id;
        WORD language;
        Bytes data;
    };
    // Every resource, in the file's order.
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// A text or ordinal field of a dialog template (class, caption, control text).
struct NameOrId {
    bool isId = false;
    WORD id = 0;
    std::string text;  // 8-bit, code page 1252
};

struct DialogItem {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrId windowClass;  // id 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box,
                           // 0x0084 scroll bar, 0x0085 combo box; or a class name
    NameOrId text;         // an icon control's text is the icon's id
    std::vector<std::uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;  // DLGTEMPLATEEX
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrId menu;
    NameOrId windowClass;
    std::string caption;
    WORD pointSize = 0;  // with DS_SETFONT
    WORD weight = 0;
    bool italic = false;
    std::uint8_t charset = 0;
    std::string typeface;
    std::vector<DialogItem> items;
};

// The predefined control class a class field names, as its ordinal (0x0080 button ... 0x0085
// combo box): either that ordinal, or its name in any case ("Button", "STATIC": resource compilers
// may store either form). 0 for any other class.
WORD PredefinedClass(const NameOrId& windowClass);

// Decodes a DLGTEMPLATEEX or DLGTEMPLATE; nullopt if it is malformed or truncated.
std::optional<DialogTemplate> ParseDialog(Bytes data);

// String `id` from the string table (block id / 16 + 1, entry id % 16), as 8-bit code page 1252;
// nullopt if absent, empty (a string table cannot tell the two apart) or malformed.
std::optional<std::string> LoadString(const ResourceFile& file, UINT id);

struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;                 // as stored: 1, 4, 8, 24 or 32
    std::vector<std::uint32_t> argb;  // top row first, 0xAARRGGBB; the AND mask gives alpha 0
};

// Decodes one RT_ICON image, a DIB (BITMAPINFOHEADER with the height doubled, palette, XOR
// bitmap, AND mask). A pixel the mask removes is 0x00000000; the others are opaque, except that a
// 32-bit image whose alpha bytes are not all zero keeps its own alpha. nullopt if the header
// disagrees with the data, the format is not an uncompressed 1, 4, 8, 24 or 32 bpp DIB, or the
// image is a PNG.
std::optional<IconImage> DecodeIconImage(Bytes dib);

// Every image of icon group `groupId`, in the group's directory order; empty if the group is
// absent or any image is malformed.
std::vector<IconImage> LoadIconGroup(const ResourceFile& file, WORD groupId);

}  // namespace res
