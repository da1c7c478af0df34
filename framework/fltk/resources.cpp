// The program's module and its resources: the embedded .res behind FindResourceA, strings, icons.
#include "framework/fltk/resources.h"

#include "framework/fltk/icon.h"
#include "framework/fltk/text.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Serves the Win32 resource calls from a resource file embedded in the program. A lookup runs from
// FindResourceA through LoadResource, which notes the block's size, to LockResource, which returns
// the same pointer; LockedSize can then recover the size from the address alone. Strings and icons
// are read from the parsed file directly, without those handles. Records, block sizes and icons
// sit in function-local statics that nothing here empties, so handles stay valid while the program
// runs.
struct HINSTANCE__ {
    int unused;
};

struct HRSRC__ {
    res::Bytes data;
};

namespace fltk_backend {
namespace {

HINSTANCE__ g_program{0};

// Blocks handed out by LoadResource, so that a template's size can be found from its address.
std::map<const void*, std::size_t>& LockedBlocks()
{
    static std::map<const void*, std::size_t> blocks;
    return blocks;
}

bool IsOurModule(HMODULE module) { return module == nullptr || module == &g_program; }

WORD ResourceId(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<UINT_PTR>(name)); }

// Each group loaded once and kept for the life of the program, as Win32 shares loaded icons.
std::map<WORD, std::unique_ptr<HICON__>>& LoadedIcons()
{
    static std::map<WORD, std::unique_ptr<HICON__>> icons;
    return icons;
}

}  // namespace

HINSTANCE ProgramInstance() { return &g_program; }

const res::ResourceFile* ProgramResources()
{
    // Parsed on the first call and kept, failure included: if the embedded bytes do not parse,
    // later calls return nullptr too without trying again.
    static const std::optional<res::ResourceFile> file = res::ResourceFile::Parse(res::Embedded());
    return file ? &*file : nullptr;
}

std::optional<std::size_t> LockedSize(const void* data)
{
    const auto& blocks = LockedBlocks();
    // Matches a block's start address exactly; a pointer further into a block falls through to the
    // range test below.
    if (auto found = blocks.find(data); found != blocks.end())
        return found->second;
    // Inside the embedded file: nothing can be read past its end.
    const res::Bytes all = res::Embedded();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bound is the end of the whole file, not of one resource: a pointer 100 bytes into a
    // 1000-byte file gives 900.
    if (bytes >= all.data && bytes < all.data + all.size)
        return static_cast<std::size_t>(all.data + all.size - bytes);
    return std::nullopt;
}

}  // namespace fltk_backend

using namespace fltk_backend;

// ---- Modules and resources ------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName == nullptr ? ProgramInstance() : nullptr; }

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    // Resources are found by integer id alone; a type or name passed as a string is refused.
    if (!IsOurModule(module) || name == nullptr || type == nullptr || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type))
        return nullptr;
    const res::ResourceFile* file = ProgramResources();
    if (file == nullptr)
        return nullptr;
    const WORD typeId = ResourceId(type);
    const WORD id = ResourceId(name);
    const std::optional<res::Bytes> found = file->Find(typeId, id);
    if (!found)
        return nullptr;
    // One record per resource, so that the handle stays valid for the life of the program.
    static std::map<std::pair<WORD, WORD>, std::unique_ptr<HRSRC__>> records;
    std::unique_ptr<HRSRC__>& record = records[{typeId, id}];
    if (!record)
        record = std::make_unique<HRSRC__>(HRSRC__{*found});
    return record.get();
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!IsOurModule(module) || resource == nullptr || resource->data.data == nullptr)
        return nullptr;
    // Keyed by address, so loading the same resource again rewrites its entry instead of adding
    // one.
    LockedBlocks()[resource->data.data] = resource->data.size;
    return const_cast<std::uint8_t*>(resource->data.data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    if (!IsOurModule(module) || resource == nullptr)
        return 0;
    return static_cast<DWORD>(resource->data.size);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    // Emptied before the checks that can fail, so a caller that ignores a result of 0 still reads
    // a terminated string.
    buffer[0] = '\0';
    const res::ResourceFile* file = ProgramResources();
    if (!IsOurModule(instance) || file == nullptr)
        return 0;
    const std::optional<std::string> text = res::LoadString(*file, id);
    // Converted first, so the limit and the result count UTF-8 bytes, not code page characters.
    // With bufferMax 5, a ten-byte text is cut to four bytes plus the terminator, and 4 is
    // returned.
    return text ? CopyOut(Cp1252ToUtf8(*text), buffer, bufferMax) : 0;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // Only the program's own groups; the system's stock icons are not part of this back end.
    if (instance == nullptr || !IsOurModule(instance) || name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    const WORD id = ResourceId(name);
    auto& icons = LoadedIcons();
    if (auto found = icons.find(id); found != icons.end())
        return found->second.get();
    const res::ResourceFile* file = ProgramResources();
    if (file == nullptr)
        return nullptr;
    std::vector<res::IconImage> group = res::LoadIconGroup(*file, id);
    if (group.empty())
        return nullptr;
    auto icon = std::make_unique<HICON__>(std::move(group));
    // Taken before the move, which leaves `icon` empty. The map then owns the object, whose
    // address does not change as further icons are added.
    HICON handle = icon.get();
    icons.emplace(id, std::move(icon));
    return handle;
}

namespace fltk_backend {

HICON ProgramIcon()
{
    const res::ResourceFile* file = ProgramResources();
    if (file == nullptr)
        return nullptr;
    const std::optional<WORD> id = file->LowestId(res::kTypeGroupIcon);
    return id ? LoadIconA(ProgramInstance(), MAKEINTRESOURCE(*id)) : nullptr;
}

bool IsLiveIcon(HICON icon)
{
    // Compares addresses without touching `icon`, so a value that was never an icon can be tested;
    // nullptr is not live.
    for (const auto& entry : LoadedIcons())
        if (entry.second.get() == icon)
            return true;
    return false;
}

}  // namespace fltk_backend

void InitCommonControls() {}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    if (!IsOurModule(module) || buffer == nullptr || size == 0)
        return 0;
    char path[4096];
    // readlink writes no terminator, so the length it returns has to travel with the buffer.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<DWORD>(
        CopyOut(std::string(path, static_cast<std::size_t>(length)), buffer, static_cast<int>(size)));
}
