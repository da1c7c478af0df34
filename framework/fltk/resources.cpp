// The program's module and its resources on FLTK: the embedded .res behind FindResourceA and
// friends, strings, icons (kept as whole groups), texts converted for the toolkit.
#include "framework/fltk/backend.h"
#include "resources/res/cp1252.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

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

bool IsOurModule(HMODULE module)
{
    return module == nullptr || module == &g_program;
}

WORD ResourceId(LPCSTR name)
{
    return static_cast<WORD>(reinterpret_cast<UINT_PTR>(name));
}

// Each group loaded once and kept for the life of the program, as Win32 shares loaded icons.
std::map<WORD, std::unique_ptr<HICON__>>& LoadedIcons()
{
    static std::map<WORD, std::unique_ptr<HICON__>> icons;
    return icons;
}

}  // namespace

HINSTANCE ProgramInstance()
{
    return &g_program;
}

const res::ResourceFile* ProgramResources()
{
    static const std::optional<res::ResourceFile> file = res::ResourceFile::Parse(res::Embedded());
    return file ? &*file : nullptr;
}

std::optional<std::size_t> LockedSize(const void* data)
{
    const auto& blocks = LockedBlocks();
    if (auto found = blocks.find(data); found != blocks.end())
        return found->second;
    // Inside the embedded file: nothing can be read past its end.
    const res::Bytes all = res::Embedded();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes >= all.data && bytes < all.data + all.size)
        return static_cast<std::size_t>(all.data + all.size - bytes);
    return std::nullopt;
}

std::string Cp1252ToUtf8(const std::string& text)
{
    return res::Cp1252ToUtf8(text);
}

int CopyOut(const std::string& text, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool EnsureDisplay()
{
    // Opened here rather than by the toolkit, which ends the process when there is no display.
    static const bool open = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            // Without a display there is no window to show; say which one failed, or that none is set.
            const char* name = XDisplayName(nullptr);
            if (*name != '\0')
                std::fprintf(stderr, "%s: cannot open X display \"%s\"\n", program_invocation_short_name, name);
            else
                std::fprintf(stderr, "%s: no X display to show the window on (DISPLAY is not set)\n",
                             program_invocation_short_name);
            return false;
        }
        // The toolkit installs its handler only when it opens the display itself. Without one
        // Xlib ends the program on any error, such as a late reply for a window already gone.
        XSetErrorHandler([](Display*, XErrorEvent* error) {
            char text[128] = "";
            XGetErrorText(fl_display, error->error_code, text, sizeof text);
            Fl::warning("X error: %s (request %d)", text, error->request_code);
            return 0;
        });
        fl_open_display(display);
        return true;
    }();
    return open;
}

}  // namespace fltk_backend

using namespace fltk_backend;

// ---- Icons ----------------------------------------------------------------------------------

struct HICON__::Converted {
    int size;
    std::vector<unsigned char> rgba;
    std::unique_ptr<Fl_RGB_Image> image;
};

HICON__::HICON__(std::vector<res::IconImage> group) : images(std::move(group)) {}
HICON__::~HICON__() = default;

const res::IconImage* HICON__::Best(int size) const
{
    const res::IconImage* best = nullptr;
    for (const res::IconImage& image : images)
        if (image.width == size && image.height == size && (best == nullptr || image.bitCount > best->bitCount))
            best = &image;
    return best;
}

std::vector<const res::IconImage*> HICON__::EverySize() const
{
    std::vector<int> sizes;
    for (const res::IconImage& image : images)
        if (image.width == image.height && std::find(sizes.begin(), sizes.end(), image.width) == sizes.end())
            sizes.push_back(image.width);
    std::sort(sizes.rbegin(), sizes.rend());
    std::vector<const res::IconImage*> out;
    for (int size : sizes)
        out.push_back(Best(size));
    return out;
}

Fl_RGB_Image* HICON__::Drawable(int size)
{
    for (auto& converted : m_converted)
        if (converted->size == size)
            return converted->image.get();
    const res::IconImage* source = Best(size);
    if (source == nullptr) {
        // The nearest size the group has.
        for (const res::IconImage& image : images)
            if (source == nullptr || std::abs(image.width - size) < std::abs(source->width - size))
                source = &image;
        if (source != nullptr)
            if (const res::IconImage* richest = Best(source->width))
                source = richest;
    }
    if (source == nullptr || source->width <= 0 || source->height <= 0)
        return nullptr;
    auto converted = std::make_unique<Converted>();
    converted->size = size;
    converted->rgba.reserve(source->argb.size() * 4);
    for (std::uint32_t pixel : source->argb) {
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 16));
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 8));
        converted->rgba.push_back(static_cast<unsigned char>(pixel));
        converted->rgba.push_back(static_cast<unsigned char>(pixel >> 24));
    }
    converted->image = std::make_unique<Fl_RGB_Image>(converted->rgba.data(), source->width, source->height, 4);
    if (source->width != size || source->height != size) {
        // The nearest image, stretched to the size asked for, as DrawIcon stretches it.
        Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
        auto* scaled = static_cast<Fl_RGB_Image*>(converted->image->copy(size, size));
        converted->image.reset(scaled);
    }
    m_converted.push_back(std::move(converted));
    return m_converted.back()->image.get();
}

// ---- Modules and resources ------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName == nullptr ? ProgramInstance() : nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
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
    LockedBlocks()[resource->data.data] = resource->data.size;
    return const_cast<std::uint8_t*>(resource->data.data);
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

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
    buffer[0] = '\0';
    const res::ResourceFile* file = ProgramResources();
    if (!IsOurModule(instance) || file == nullptr)
        return 0;
    const std::optional<std::string> text = res::LoadString(*file, id);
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
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<DWORD>(CopyOut(std::string(path, static_cast<std::size_t>(length)), buffer, static_cast<int>(size)));
}
