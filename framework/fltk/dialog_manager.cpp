// The dialog manager on FLTK: dialogs built from templates, the modal loop with its posted
// messages and timers, keyboard navigation, the dialog's own system menu, standard processing.
#include "framework/fltk/window.h"

#include "framework/fltk/scale.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fltk_backend {

// The dialog's top-level window: draws through the dialog procedure and hands the right-click on
// its background to the dialog as a context-menu request.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(int w, int h, Dialog& owner) : Fl_Double_Window(w, h), m_owner(owner) {}
    Dialog& Owner() const { return m_owner; }

    int handle(int event) override
    {
        if (event == FL_PUSH && Fl::event_button() == FL_RIGHT_MOUSE) {
            if (Fl_Double_Window::handle(event))
                return 1;
            const LPARAM at = MAKELONG(Fl::event_x_root(), Fl::event_y_root());
            SendMessageA(&m_owner, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(&m_owner), at);
            return 1;
        }
        if (event == FL_SHOW)
            m_owner.Minimize(false);
        if (event == FL_HIDE)
            CloseDropLists();  // minimised or hidden: its list does not stay behind
        if (event == FL_FOCUS) {
            // The keyboard reached the window: to the dialog's focused control, not the toolkit's pick.
            Fl_Double_Window::handle(event);
            m_owner.SyncToolkitFocus();
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }

    void resize(int x, int y, int w, int h) override
    {
        // A list stays under its field: moving the dialog closes it.
        if (x != this->x() || y != this->y())
            CloseDropLists();
        Fl_Double_Window::resize(x, y, w, h);
    }

    void draw() override
    {
        // The dialog's own area first, then the procedure's painting, then the controls on top.
        if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
            // A window's own position is on the screen; it draws itself at 0,0.
            const int screenX = x(), screenY = y();
            x(0);
            y(0);
            draw_box();
            x(screenX);
            y(screenY);
            m_owner.PaintThroughProc();
        }
        draw_children();
    }

private:
    Dialog& m_owner;
};

namespace {

std::vector<Dialog*> g_modal;  // innermost last

const char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsInputEvent(int event)
{
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_CLOSE:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
        return true;
    default:
        return false;
    }
}

int VirtualKeyOf(int key)
{
    switch (key) {
    case FL_Tab: return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter: return VK_RETURN;
    case FL_Escape: return VK_ESCAPE;
    case ' ': return VK_SPACE;
    case FL_F + 4: return VK_F4;
    case FL_F + 10: return VK_F10;
    case FL_Menu: return VK_APPS;
    case FL_Up: return VK_UP;
    case FL_Down: return VK_DOWN;
    default: return 0;
    }
}

// Every toolkit event passes here first, as every Win32 message passes the dialog manager's
// IsDialogMessage in a modal loop: a disabled dialog gets no input, and dialog keys are the
// dialog's before a control sees them.
// Whether the event being handled is the X server saying that the keyboard went to another
// window (not the passing FocusOut a grab of our own causes).
bool KeyboardWentElsewhere()
{
    if (fl_xevent == nullptr || fl_xevent->type != FocusOut)
        return false;
    const XFocusChangeEvent& focus = fl_xevent->xfocus;
    return (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) && focus.detail != NotifyInferior &&
           focus.detail != NotifyPointer;
}

int DispatchEvent(int event, Fl_Window* window)
{
    auto* dialogWindow = dynamic_cast<DialogWindow*>(window);
    if (event == FL_UNFOCUS && dialogWindow != nullptr && KeyboardWentElsewhere())
        CloseDropLists();
    // While a list or a menu holds the pointer and keyboard, the toolkit routes events to it.
    if (dialogWindow == nullptr || Fl::grab() != nullptr)
        return Fl::handle_(event, window);
    Dialog& dialog = dialogWindow->Owner();
    if (!dialog.enabled) {
        // A click on, or the keyboard given to, a dialog that a modal one blocks goes to that one.
        if (event == FL_PUSH || event == FL_FOCUS)
            if (Dialog* active = ActiveDialog(); active != nullptr && active != &dialog && active->enabled)
                active->RequestActivation();
        if (IsInputEvent(event))
            return 1;
    }
    if (event == FL_KEYDOWN) {
        const int state = Fl::event_state();
        const int virtualKey = VirtualKeyOf(Fl::event_key());
        if (virtualKey != 0 && (state & FL_CTRL) == 0 &&
            dialog.TranslateKey(dialog.Focus(), virtualKey, (state & FL_SHIFT) != 0, (state & FL_ALT) != 0))
            return 1;
        dialog.SyncToolkitFocus();
    }
    if (event == FL_KEYUP && VirtualKeyOf(Fl::event_key()) == VK_SPACE && dialog.TranslateKeyUp(dialog.Focus(), VK_SPACE))
        return 1;
    return Fl::handle_(event, window);
}

void SetUpToolkit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Fl::event_dispatch(DispatchEvent);
    Fl::visible_focus(1);
    // A Windows dialog's face colour, which the toolkit's shading is derived from.
    Fl::background(0xF0, 0xF0, 0xF0);
}

DialogFont FontFor(const res::DialogTemplate& dialogTemplate)
{
    DialogFont font;
    const int dpi = DisplayDpi();
    // "MS Shell Dlg" and every other face: the toolkit's sans-serif.
    const bool setFont = (dialogTemplate.style & DS_SETFONT) != 0;
    const int points = setFont && dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8;
    font.face = FL_HELVETICA;
    if (setFont && dialogTemplate.weight >= 600)
        font.face |= FL_BOLD;
    if (setFont && dialogTemplate.italic)
        font.face |= FL_ITALIC;
    font.size = MulDivRound(points, dpi, 72);
    // The base units as Windows takes them from a font: the average width of the 52 letters,
    // (extent / 26 + 1) / 2, and the height, ascent and descent each rounded at the font's size.
    // The toolkit rounds both up, which makes a dialog unit a pixel taller than Windows' at 8
    // points; the ratios come from the face at a size where rounding does not matter.
    constexpr int kMeasureSize = 1000;
    fl_font(static_cast<Fl_Font>(font.face), kMeasureSize);
    const double descent = fl_descent();
    const double ascent = fl_height() - descent;
    fl_font(static_cast<Fl_Font>(font.face), font.size);
    const int extent = static_cast<int>(std::lround(fl_width(kAverageWidthSample)));
    font.avgWidth = (extent / 26 + 1) / 2;
    font.height = static_cast<int>(std::lround(ascent * font.size / kMeasureSize) +
                                   std::lround(descent * font.size / kMeasureSize));
    if (font.avgWidth <= 0)
        font.avgWidth = 1;
    if (font.height <= 0)
        font.height = 1;
    return font;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Alt+F4", "Ctrl+X": the accelerator text of a menu entry, as a toolkit shortcut to show.
int ParseAccelerator(const std::string& text)
{
    int modifiers = 0;
    std::string rest = text;
    static const struct {
        const char* prefix;
        int modifier;
    } prefixes[] = {{"Alt+", FL_ALT}, {"Ctrl+", FL_CTRL}, {"Shift+", FL_SHIFT}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& p : prefixes)
            if (rest.compare(0, std::strlen(p.prefix), p.prefix) == 0) {
                modifiers |= p.modifier;
                rest.erase(0, std::strlen(p.prefix));
                found = true;
            }
    }
    if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(static_cast<unsigned char>(rest[1])))
        return modifiers | (FL_F + std::atoi(rest.c_str() + 1));
    if (rest.size() == 1)
        return modifiers | std::tolower(static_cast<unsigned char>(rest[0]));
    return 0;
}

void Deliver(const PostedMessage& posted)
{
    if (posted.window == nullptr || !IsLiveWindow(posted.window))
        return;
    const bool key = posted.message == WM_KEYDOWN || posted.message == WM_SYSKEYDOWN;
    if (key) {
        Dialog* dialog = posted.window->TopDialog();
        if (dialog != nullptr && !dialog->enabled)
            return;
        if (dialog != nullptr &&
            dialog->TranslateKey(posted.window, static_cast<int>(posted.wParam), false, posted.message == WM_SYSKEYDOWN))
            return;
    }
    if (posted.message == WM_KEYUP) {
        Dialog* dialog = posted.window->TopDialog();
        if (dialog != nullptr && dialog->enabled && dialog->TranslateKeyUp(posted.window, static_cast<int>(posted.wParam)))
            return;
    }
    posted.window->Handle(posted.message, posted.wParam, posted.lParam);
}

}  // namespace

// ---- Dialog ---------------------------------------------------------------------------------

Dialog::Dialog(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, const DialogFont& font)
    : HWND__(Kind::Dialog, nullptr, 0, dialogTemplate.style, dialogTemplate.exStyle),
      m_proc(proc), m_owner(owner), m_font(font)
{
    m_text = Cp1252ToUtf8(dialogTemplate.caption);
    const int width = m_font.XPixels(dialogTemplate.cx);
    const int height = m_font.YPixels(dialogTemplate.cy);
    m_window = std::make_unique<DialogWindow>(width, height, *this);
    m_window->end();
    m_window->copy_label(m_text.c_str());
    m_window->resizable(nullptr);
    m_window->size_range(width, height, width, height);
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    m_window->xclass(BaseName(std::string(path, length)).c_str());
    m_window->callback(
        [](Fl_Widget*, void* data) {
            // The window manager's close button.
            auto* dialog = static_cast<Dialog*>(data);
            if (Fl::event() == FL_CLOSE && dialog->enabled)
                SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        },
        this);
    if (dialogTemplate.x != 0 || dialogTemplate.y != 0) {
        RECT origin{0, 0, 0, 0};
        if (m_owner != nullptr)
            if (Dialog* ownerDialog = m_owner->TopDialog())
                ownerDialog->GetScreenRect(&origin);
        m_window->position(origin.left + m_font.XPixels(dialogTemplate.x), origin.top + m_font.YPixels(dialogTemplate.y));
    }
    // Kept above its owner by the window manager.
    if (m_owner != nullptr)
        m_window->set_non_modal();
    if ((style & WS_SYSMENU) != 0)
        ResetSystemMenu();
}

Dialog::~Dialog()
{
    if (m_sysMenu)
        RegisterMenu(m_sysMenu.get(), false);
    // The toolkit's widgets go before the records they point to.
    m_window.reset();
}

std::unique_ptr<Dialog> Dialog::Create(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc)
{
    SetUpToolkit();
    if (owner != nullptr)
        owner = owner->TopDialog();
    std::unique_ptr<Dialog> dialog(new Dialog(dialogTemplate, owner, proc, FontFor(dialogTemplate)));
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    for (const res::DialogItem& item : dialogTemplate.items) {
        std::unique_ptr<HWND__> control = CreateControl(*dialog, item);
        if (!control) {
            Fl_Group::current(saved);
            return nullptr;
        }
        dialog->m_window->add(control->Widget());
        control->visible = true;
        if ((item.style & WS_VISIBLE) == 0)
            control->Show(false);
        if ((item.style & WS_DISABLED) != 0)
            control->Enable(false);
        dialog->children.push_back(control.get());
        dialog->m_controls.push_back(std::move(control));
    }
    Fl_Group::current(saved);
    return dialog;
}

Fl_Widget* Dialog::Widget() const
{
    return m_window.get();
}

std::string Dialog::Text() const
{
    return m_text;
}

void Dialog::SetText(const std::string& text)
{
    m_text = text;
    m_window->copy_label(m_text.c_str());
}

void Dialog::Show(bool show)
{
    visible = show;
    if (!show) {
        m_window->hide();
        return;
    }
    m_minimized = false;
    if (!m_window->shown())
        ApplyIcons();  // the program's icon for a dialog that set none
    FrameHints hints;
    hints.style = style;
    hints.exStyle = exStyle;
    if (m_owner != nullptr)
        if (Dialog* ownerDialog = m_owner->TopDialog())
            hints.owner = ownerDialog->Window();
    hints.modal = hints.owner != nullptr;  // every dialog here runs modally
    ShowFramed(m_window.get(), hints);
    m_activatePending = true;
    SyncToolkitFocus();
}

void Dialog::RestoreHints()
{
    RestoreMotifHints(m_window.get(), style);
}

void Dialog::TryActivate()
{
    // The keyboard goes to the dialog once it is on the screen, as Win32 activates a new dialog
    // and, after a modal one, its owner again; a window manager would do the same.
    if (!m_activatePending || !visible || !m_window->shown())
        return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, fl_xid(m_window.get()), &attributes) == 0 || attributes.map_state != IsViewable)
        return;
    m_activatePending = false;
    // Asked of the window manager, which may have given it already on the map.
    if (!HasInputFocus(m_window.get()))
        Activate(m_window.get());
    SyncToolkitFocus();  // now that the window can show it
}

INT_PTR Dialog::CallProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_proc != nullptr ? m_proc(this, message, wParam, lParam) : FALSE;
}

LRESULT Dialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const INT_PTR answered = CallProc(message, wParam, lParam);
    if (answered != FALSE)
        return message == WM_QUERYDRAGICON || message == WM_INITDIALOG ? answered : msgResult;
    return DefaultProcessing(message, wParam, lParam);
}

LRESULT Dialog::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(this, WM_CLOSE, 0, 0); break;
        case SC_KEYMENU: OpenSystemMenu(m_window->x(), m_window->y()); break;
        case SC_MOVE: BeginKeyboardMove(m_window.get()); break;
        case SC_MINIMIZE: Minimize(true); break;
        case SC_RESTORE: Minimize(false); break;
        default: break;
        }
        return 0;
    case WM_CLOSE: {
        HWND cancel = Child(IDCANCEL);
        if (cancel == nullptr || cancel->enabled)
            Post(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_CONTEXTMENU:
        // -1, -1: asked for from the keyboard; the menu opens at the window's corner.
        if (lParam == static_cast<LPARAM>(-1) || static_cast<DWORD>(lParam) == 0xFFFFFFFFu)
            OpenSystemMenu(m_window->x(), m_window->y());
        else
            OpenSystemMenu(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        return 0;
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        if (icon != nullptr && !IsLiveIcon(icon))
            icon = nullptr;
        HICON& slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
        HICON old = slot;
        slot = icon;
        ApplyIcons();
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? m_bigIcon : (m_smallIcon != nullptr ? m_smallIcon : m_bigIcon));
    case DM_GETDEFID:
        for (HWND control : children)
            if (control->kind == Kind::Button && static_cast<Button*>(control)->IsDefault())
                return MAKELONG(control->id, DC_HASDEFID);
        return 0;
    case WM_PAINT:
        return 0;  // the toolkit draws the dialog's face and its controls
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
        return TRUE;
    case WM_QUERYDRAGICON:
        return 0;
    default:
        return HWND__::Handle(message, wParam, lParam);
    }
}

void Dialog::ApplyIcons()
{
    std::vector<const Fl_RGB_Image*> images;
    std::vector<int> sizes;
    HICON own[] = {m_bigIcon, m_smallIcon};
    if (m_bigIcon == nullptr && m_smallIcon == nullptr)
        own[0] = ProgramIcon();  // as Win32 shows the program's icon for a window that set none
    for (HICON icon : own) {
        if (icon == nullptr)
            continue;
        for (const res::IconImage* image : icon->EverySize()) {
            if (std::find(sizes.begin(), sizes.end(), image->width) != sizes.end())
                continue;
            if (const Fl_RGB_Image* drawable = icon->Drawable(image->width)) {
                sizes.push_back(image->width);
                images.push_back(drawable);
            }
        }
    }
    m_window->icons(images.empty() ? nullptr : images.data(), static_cast<int>(images.size()));
}

INT_PTR Dialog::RunModal(LPARAM initParam)
{
    g_modal.push_back(this);
    HWND first = FirstTabStop();
    if (CallProc(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) != FALSE && first != nullptr)
        SetFocusTo(first);
    bool ownerDisabled = false;
    if (!m_ended) {
        if (m_owner != nullptr && m_owner->enabled) {
            EnableWindow(m_owner, FALSE);
            ownerDisabled = true;
        }
        Show(true);
        while (!m_ended) {
            auto& queue = PostedQueue();
            if (!queue.empty()) {
                const PostedMessage posted = queue.front();
                queue.pop_front();
                Deliver(posted);
                continue;
            }
            if (ModalLoopHooks().runDue != nullptr && ModalLoopHooks().runDue())
                continue;
            bool painted = false;
            for (Dialog* dialog : g_modal)
                if (dialog->TakePendingPaint()) {
                    dialog->PaintThroughProc();
                    painted = true;
                    break;
                }
            if (painted)
                continue;
            if (Dialog* active = ActiveDialog())
                active->TryActivate();
            Fl::wait(1e20);
        }
    }
    // The owner comes back before this window goes, so that the window manager activates it.
    if (ownerDisabled && IsLiveWindow(m_owner)) {
        EnableWindow(m_owner, TRUE);
        m_owner->TopDialog()->RequestActivation();
    }
    Show(false);
    CallProc(WM_DESTROY, 0, 0);
    if (ModalLoopHooks().modalEnded != nullptr)
        ModalLoopHooks().modalEnded(this);
    g_modal.erase(std::find(g_modal.begin(), g_modal.end(), this));
    return m_result;
}

void Dialog::End(INT_PTR result)
{
    m_result = result;
    m_ended = true;
}

HWND Dialog::FirstTabStop() const
{
    for (HWND control : children)
        if (control->IsTabStop())
            return control;
    return nullptr;
}

HWND Dialog::Child(int controlId) const
{
    for (HWND control : children)
        if (control->id == controlId)
            return control;
    return nullptr;
}

void Dialog::SetFocusTo(HWND control)
{
    if (control != nullptr && control->kind == Kind::ComboBox)
        control = static_cast<ComboBox*>(control)->Field();
    m_focus = control;
    if (control != nullptr && control->kind == Kind::Edit)
        static_cast<Edit*>(control)->SelectAll();
    SyncToolkitFocus();
}

void Dialog::SyncToolkitFocus()
{
    if (m_focus == nullptr || !m_window->shown() || !IsLiveWindow(m_focus))
        return;
    Fl_Widget* widget = m_focus->Widget();
    if (Fl::focus() != widget)
        widget->take_focus();
}

bool Dialog::TranslateKey(HWND target, int virtualKey, bool shift, bool alt)
{
    HWND control = target;
    if (control != nullptr && control->kind == Kind::Edit && control->parent != nullptr && control->parent->kind == Kind::ComboBox)
        control = control->parent;
    if (control == this)
        control = nullptr;
    auto* button = control != nullptr && control->kind == Kind::Button ? static_cast<Button*>(control) : nullptr;
    auto* combo = control != nullptr && control->kind == Kind::ComboBox ? static_cast<ComboBox*>(control) : nullptr;

    // The command a key stands for, sent the way a click on that button would send it.
    auto command = [this](int commandId) {
        HWND source = Child(commandId);
        if (source == nullptr || source->enabled)
            SendMessageA(this, WM_COMMAND, MAKEWPARAM(commandId, BN_CLICKED), reinterpret_cast<LPARAM>(source));
        return true;
    };

    switch (virtualKey) {
    case VK_TAB: {
        if (alt)
            return false;
        std::vector<HWND> stops;
        for (HWND child : children)
            if (child->IsTabStop())
                stops.push_back(child);
        if (stops.empty())
            return true;
        auto at = std::find(stops.begin(), stops.end(), control);
        std::size_t next = 0;
        if (at == stops.end())
            next = shift ? stops.size() - 1 : 0;
        else
            next = (static_cast<std::size_t>(at - stops.begin()) + (shift ? stops.size() - 1 : 1)) % stops.size();
        SetFocusTo(stops[next]);
        return true;
    }
    case VK_RETURN: {
        if (alt)
            return false;
        if (button != nullptr && button->IsPushButton()) {
            button->Click();
            return true;
        }
        const LRESULT defId = SendMessageA(this, DM_GETDEFID, 0, 0);
        return command(HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK);
    }
    case VK_ESCAPE:
        return command(IDCANCEL);
    case VK_SPACE:
        if (alt) {
            SendMessageA(this, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
            return true;
        }
        if (button != nullptr) {
            button->SpaceDown();  // the click comes with the release
            return true;
        }
        return false;
    case VK_F10:
        if (!shift)
            return false;
        [[fallthrough]];
    case VK_APPS:
        // The desktop's context-menu keys: the menu a right-click opens.
        SendMessageA(this, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(-1));
        return true;
    case VK_F4:
        if (alt) {
            SendMessageA(this, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        if (combo != nullptr) {
            combo->ShowList(!combo->IsDropped());
            return true;
        }
        return false;
    case VK_UP:
    case VK_DOWN:
        if (combo == nullptr)
            return false;
        if (alt)
            combo->ShowList(!combo->IsDropped());
        else
            combo->Step(virtualKey == VK_UP ? -1 : 1);
        return true;
    default:
        return false;
    }
}

bool Dialog::TranslateKeyUp(HWND target, int virtualKey)
{
    if (virtualKey != VK_SPACE || target == nullptr || target->kind != Kind::Button || target->TopDialog() != this)
        return false;
    return static_cast<Button*>(target)->SpaceUp();
}

void Dialog::ResetSystemMenu()
{
    if (!m_sysMenu) {
        m_sysMenu = std::make_unique<HMENU__>();
        RegisterMenu(m_sysMenu.get(), true);
    }
    // A Windows dialog's: no size, minimise or maximise entries for a modal frame.
    m_sysMenu->items = {{MF_STRING, SC_MOVE, "&Move"}, {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
}

HMENU Dialog::SystemMenu(bool revert)
{
    if ((style & WS_SYSMENU) == 0)
        return nullptr;
    if (revert) {
        ResetSystemMenu();
        return nullptr;
    }
    return m_sysMenu.get();
}

void Dialog::OpenSystemMenu(int screenX, int screenY)
{
    if (!m_sysMenu || !m_window->shown())
        return;
    const auto& entries = m_sysMenu->items;
    std::vector<std::string> labels;
    labels.reserve(entries.size());
    std::vector<Fl_Menu_Item> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((entries[i].flags & MF_SEPARATOR) != 0) {
            if (!items.empty())
                items.back().flags |= FL_MENU_DIVIDER;
            continue;
        }
        const std::string& text = entries[i].text;
        const std::size_t tab = text.find('\t');
        labels.push_back(text.substr(0, tab));
        Fl_Menu_Item item{};
        item.text = labels.back().c_str();
        item.shortcut_ = tab == std::string::npos ? 0 : ParseAccelerator(text.substr(tab + 1));
        item.user_data_ = reinterpret_cast<void*>(i);
        item.flags = (entries[i].flags & (MF_GRAYED | MF_DISABLED)) != 0 ? FL_MENU_INACTIVE : 0;
        // Moving is the window manager's; with none that offers a keyboard move there is none.
        if (entries[i].id == SC_MOVE && (entries[i].flags & MF_SEPARATOR) == 0 &&
            !WindowManagerSupports("_NET_WM_MOVERESIZE"))
            item.flags |= FL_MENU_INACTIVE;
        item.labelfont_ = static_cast<Fl_Font>(m_font.face);
        item.labelsize_ = static_cast<Fl_Fontsize>(m_font.size);
        items.push_back(item);
    }
    if (items.empty())
        return;
    items.push_back(Fl_Menu_Item{});
    // The toolkit places a popup relative to the window of the last event.
    const int originX = Fl::event_x_root() - Fl::event_x();
    const int originY = Fl::event_y_root() - Fl::event_y();
    const Fl_Menu_Item* picked = items.front().popup(screenX - originX, screenY - originY);
    if (picked == nullptr || !IsLiveWindow(this))
        return;
    const auto index = reinterpret_cast<std::size_t>(picked->user_data_);
    if (index < m_sysMenu->items.size())
        SendMessageA(this, WM_SYSCOMMAND, m_sysMenu->items[index].id, MAKELONG(screenX, screenY));
}

void Dialog::Minimize(bool minimize)
{
    if (minimize == m_minimized)
        return;
    m_minimized = minimize;
    if (minimize) {
        if (m_window->shown())
            m_window->iconize();
        m_paintPending = true;
    } else if (visible && m_window->shown() && !m_window->visible()) {
        m_window->show();
    }
}

bool Dialog::Iconic() const
{
    return m_minimized || (visible && m_window->shown() && !m_window->visible());
}

void Dialog::Invalidate()
{
    if (Iconic())
        m_paintPending = true;
    else
        m_window->redraw();
}

bool Dialog::TakePendingPaint()
{
    const bool pending = m_paintPending && Iconic();
    m_paintPending = false;
    return pending;
}

void Dialog::PaintThroughProc()
{
    paint.drawing = !Iconic();
    CallProc(WM_PAINT, 0, 0);
    paint.drawing = false;
}

void Dialog::GetScreenRect(RECT* rect) const
{
    rect->left = m_window->x();
    rect->top = m_window->y();
    rect->right = m_window->x() + m_window->w();
    rect->bottom = m_window->y() + m_window->h();
}

Dialog* ActiveDialog()
{
    return g_modal.empty() ? nullptr : g_modal.back();
}

// ---- Posted messages and timers -------------------------------------------------------------

std::deque<PostedMessage>& PostedQueue()
{
    static std::deque<PostedMessage> queue;
    return queue;
}

LoopHooks& ModalLoopHooks()
{
    static LoopHooks hooks;
    return hooks;
}

}  // namespace fltk_backend

using namespace fltk_backend;

INT_PTR DialogBoxIndirectParamA(HINSTANCE, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc, LPARAM initParam)
{
    if (dialogTemplate == nullptr || !EnsureDisplay())
        return -1;
    // A template the back end did not hand out is read no further than a template can reach.
    const std::size_t size = LockedSize(dialogTemplate).value_or(0x10000);
    const std::optional<res::DialogTemplate> parsed =
        res::ParseDialog({static_cast<const std::uint8_t*>(dialogTemplate), size});
    if (!parsed)
        return -1;
    if (owner != nullptr && !IsLiveWindow(owner))
        owner = nullptr;
    std::unique_ptr<Dialog> dialog = Dialog::Create(*parsed, owner, dialogProc);
    if (!dialog)
        return -1;
    return dialog->RunModal(initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (!IsLiveWindow(dialog) || dialog->kind != Kind::Dialog)
        return FALSE;
    static_cast<Dialog*>(dialog)->End(result);
    return TRUE;
}
