// The FLTK back end's records behind Win32's handles: windows (dialogs and their controls),
// menus, icons and paint contexts, and the services the back end's files share.
#pragma once

#include "framework/fltk/res.h"
#include "framework/fltk/winapi.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_RGB_Image;

// An icon group, kept whole so that every size can go to the window manager.
struct HICON__ {
    explicit HICON__(std::vector<res::IconImage> images);
    ~HICON__();
    HICON__(const HICON__&) = delete;
    HICON__& operator=(const HICON__&) = delete;

    // The image of this size with the most colours, nullptr if the group has none this size.
    const res::IconImage* Best(int size) const;
    // The image of this size (or the nearest) ready to draw; owned by the icon.
    Fl_RGB_Image* Drawable(int size);
    // One image per size present, the most colourful of each, largest first.
    std::vector<const res::IconImage*> EverySize() const;

    std::vector<res::IconImage> images;

private:
    struct Converted;
    std::vector<std::unique_ptr<Converted>> m_converted;
};

// A menu: the dialog's own system menu.
struct HMENU__ {
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;  // as given: "&" marks the access key, "\t" starts the accelerator text
    };
    std::vector<Item> items;
};

struct HDC__ {
    HWND window = nullptr;
};

namespace fltk_backend {

enum class Kind { Dialog, Button, ComboBox, Edit, Static };

class Dialog;

// A paint context is live between BeginPaint and EndPaint; drawing reaches the screen only while
// the window is being drawn by the toolkit.
struct PaintState {
    HDC__ dc;
    bool open = false;
    bool drawing = false;  // inside the toolkit's draw of this window
    int lastIconX = 0, lastIconY = 0;
    HICON lastIcon = nullptr;
};

// Pixels per dialog unit come from the dialog font's average character width and height.
struct DialogFont {
    int face = 0;   // an Fl_Font
    int size = 11;  // pixels
    int avgWidth = 6;
    int height = 13;
    int XPixels(int units) const;
    int YPixels(int units) const;
};

int MulDivRound(int value, int numerator, int denominator);

// Win32 keeps 8-bit window texts in the system code page; the back end's is UTF-8, the toolkit's
// own. Resource texts come in code page 1252.
std::string Cp1252ToUtf8(const std::string& text);

// Copies `text` into a caller's buffer the Win32 way: truncated, always terminated; the count
// copied, without the terminator.
int CopyOut(const std::string& text, LPSTR buffer, int bufferMax);

// The toolkit's display, opened once; false when there is none.
bool EnsureDisplay();

// Resources of the program.
const res::ResourceFile* ProgramResources();
// Size of a block handed out by LockResource; nullopt for memory the back end did not hand out.
std::optional<std::size_t> LockedSize(const void* data);
HINSTANCE ProgramInstance();
// Whether `icon` is one LoadIconA handed out.
bool IsLiveIcon(HICON icon);
// The program's own icon, the icon group with the lowest id, as Windows picks an executable's;
// nullptr if it has none.
HICON ProgramIcon();

}  // namespace fltk_backend

// A window: a dialog or one of its controls.
struct HWND__ {
    HWND__(fltk_backend::Kind kind, HWND__* parent, int id, DWORD style, DWORD exStyle);
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    // The window's own processing of a message: a control's, or for a dialog its dialog
    // procedure followed by the dialog manager's standard processing.
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    virtual Fl_Widget* Widget() const = 0;
    virtual std::string Text() const { return m_text; }
    virtual void SetText(const std::string& text) { m_text = text; }
    virtual void Enable(bool enable);
    virtual void Show(bool show);

    fltk_backend::Dialog* TopDialog();
    bool IsTabStop() const;

    const fltk_backend::Kind kind;
    HWND__* const parent;  // the dialog of a control, the combo box of its edit field
    int id;
    DWORD style;
    DWORD exStyle;
    bool enabled = true;
    bool visible = false;
    std::vector<HWND__*> children;  // in template order; owned by the dialog

protected:
    std::string m_text;
};

namespace fltk_backend {

bool IsLiveWindow(HWND window);
// Every live window, oldest first.
const std::vector<HWND>& LiveWindowList();
// The window's Win32 class name: "#32770", "Button", "ComboBox", "Edit", "Static".
const char* ClassName(HWND window);
// Queues a message for the modal loop, as PostMessageA does; false for a window that is gone.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The control with the keyboard focus in the innermost modal dialog, nullptr for none.
HWND FocusedWindow();
// Gives `window` the keyboard focus in its dialog (the dialog itself: its last or first control).
void FocusWindow(HWND window);
// Asks for `window` to be drawn again.
void Invalidate(HWND window);
bool IsLiveMenu(HMENU menu);
void RegisterMenu(HMENU menu, bool live);

// The dialog being run by the innermost modal loop, nullptr outside any.
Dialog* ActiveDialog();

}  // namespace fltk_backend
