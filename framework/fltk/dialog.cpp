// Dialogs from templates, the default dialog procedure, the modal run, DialogBox and EndDialog.
#include "framework/fltk/class.h"
#include "framework/fltk/current_group.h"
#include "framework/fltk/dialog_window.h"
#include "framework/fltk/display.h"
#include "framework/fltk/focus.h"
#include "framework/fltk/icon.h"
#include "framework/fltk/message.h"
#include "framework/fltk/resources.h"
#include "framework/fltk/sysmenu.h"
#include "framework/fltk/text.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Fl.H>

#include <algorithm>

namespace fltk_backend {
namespace {

// The predefined window classes of template items by their ordinals, as the class table names them.
const char* ClassNameOf(const res::DialogItem& item)
{
    if (!item.windowClass.isId)
        return item.windowClass.text.c_str();
    switch (item.windowClass.id) {
    case 0x0080:
        return "Button";
    case 0x0081:
        return "Edit";
    case 0x0082:
        return "Static";
    case 0x0085:
        return "ComboBox";
    default:
        return "";
    }
}

// "/opt/tools/setup" gives "setup"; a path without a slash comes back whole.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Dialog::Dialog(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, const DialogFont& font)
    : HWND__(Kind::Dialog, nullptr, 0, dialogTemplate.style, dialogTemplate.exStyle), m_proc(proc), m_owner(owner),
      m_font(font)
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
            GetWindowRect(m_owner, &origin);
        m_window->position(origin.left + m_font.XPixels(dialogTemplate.x),
                           origin.top + m_font.YPixels(dialogTemplate.y));
    }
    // Kept above its owner by the window manager.
    if (m_owner != nullptr)
        m_window->set_non_modal();
    if ((style & WS_SYSMENU) != 0) {
        m_sysMenu = std::make_unique<HMENU__>();
        RegisterMenu(m_sysMenu.get(), true);
        ResetSystemMenu(*m_sysMenu);
    }
}

Dialog::~Dialog()
{
    // Unregistered while the menu still exists; the member frees it only after this body.
    if (m_sysMenu)
        RegisterMenu(m_sysMenu.get(), false);
    // The toolkit's widgets go before the records they point to.
    m_window.reset();
}

std::unique_ptr<Dialog> Dialog::Create(const res::DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc)
{
    SetUpToolkit();
    // A control passed as owner stands for its whole window, since that is what RunModal disables.
    if (owner != nullptr)
        owner = owner->TopLevel();
    std::unique_ptr<Dialog> dialog(new Dialog(dialogTemplate, owner, proc, FontFor(dialogTemplate)));
    // Being scoped, it also puts the old group back on the early return below.
    const NoCurrentGroup unplaced;
    for (const res::DialogItem& item : dialogTemplate.items) {
        const DialogFont& font = dialog->m_font;
        CreateParams params;
        params.parent = dialog.get();
        params.id = static_cast<int>(item.id);
        params.style = item.style;
        params.exStyle = item.exStyle;
        params.x = font.XPixels(item.x);
        params.y = font.YPixels(item.y);
        params.width = font.XPixels(item.cx);
        params.height = font.YPixels(item.cy);
        params.textIsId = item.text.isId;
        params.textId = item.text.id;
        params.text = item.text.isId ? std::string() : Cp1252ToUtf8(item.text.text);
        // One control that cannot be made fails the whole dialog; the controls already built go
        // with it.
        std::unique_ptr<HWND__> control = CreateWindowOfClass(ClassNameOf(item), params);
        if (!control)
            return nullptr;
        // The WPARAM carries the address of the dialog's own DialogFont, which FontOf reads back,
        // and not a GDI font handle.
        SendMessageA(control.get(), WM_SETFONT, reinterpret_cast<WPARAM>(&font), FALSE);
        dialog->m_window->add(control->Widget());
        control->visible = true;
        if ((item.style & WS_VISIBLE) == 0)
            control->Show(false);
        if ((item.style & WS_DISABLED) != 0)
            control->Enable(false);
        // The raw pointers keep template order, which Tab navigation follows; m_controls owns the
        // records. The pointer has to be taken before the move empties the unique_ptr.
        dialog->children.push_back(control.get());
        dialog->m_controls.push_back(std::move(control));
    }
    return dialog;
}

LRESULT Dialog::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure sees each message first. A nonzero answer means handled, and the message's
    // result is then msgResult; for the two messages named below the answer is itself the result.
    const INT_PTR answered = CallProc(message, wParam, lParam);
    if (answered != FALSE)
        return message == WM_QUERYDRAGICON || message == WM_INITDIALOG ? answered : msgResult;
    return DefaultProcessing(message, wParam, lParam);
}

// The default dialog procedure.
LRESULT Dialog::DefaultProcessing(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(this, WM_CLOSE, 0, 0);
            break;
        case SC_KEYMENU:
            if (m_sysMenu) {
                OpenSystemMenu(this, *m_sysMenu, m_font, m_window->x(), m_window->y());
            }
            break;
        case SC_MOVE:
            BeginKeyboardMove(m_window.get());
            break;
        case SC_MINIMIZE:
            Minimize(true);
            break;
        case SC_RESTORE:
            Minimize(false);
            break;
        default:
            break;
        }
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(this, IDCANCEL);
        if (cancel == nullptr || cancel->enabled)
            Post(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_CONTEXTMENU:
        if (!m_sysMenu)
            return 0;
        // -1, -1: asked for from the keyboard; the menu opens at the window's corner.
        if (lParam == static_cast<LPARAM>(-1) || static_cast<DWORD>(lParam) == 0xFFFFFFFFu) {
            OpenSystemMenu(this, *m_sysMenu, m_font, m_window->x(), m_window->y());
        } else
            OpenSystemMenu(this, *m_sysMenu, m_font, static_cast<SHORT>(LOWORD(lParam)),
                           static_cast<SHORT>(HIWORD(lParam)));
        return 0;
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        if (icon != nullptr && !IsLiveIcon(icon))
            icon = nullptr;
        HICON& slot = wParam == ICON_BIG ? bigIcon : smallIcon;
        HICON old = slot;
        slot = icon;
        ApplyIcons();
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? bigIcon : (smallIcon != nullptr ? smallIcon : bigIcon));
    case DM_GETDEFID:
        for (HWND control : children)
            if ((SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0)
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

HMENU Dialog::SystemMenu(bool revert)
{
    if ((style & WS_SYSMENU) == 0)
        return nullptr;
    if (revert) {
        // Reached without a menu when WS_SYSMENU was not yet in the style at construction.
        if (!m_sysMenu) {
            m_sysMenu = std::make_unique<HMENU__>();
            RegisterMenu(m_sysMenu.get(), true);
        }
        ResetSystemMenu(*m_sysMenu);
        return nullptr;
    }
    return m_sysMenu.get();
}

INT_PTR Dialog::RunModal(LPARAM initParam)
{
    // Listed before WM_INITDIALOG, so a dialog opened from that message stacks on top of this one.
    ModalDialogs().push_back(this);
    HWND first = FirstTabStop(this);
    if (CallProc(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) != FALSE && first != nullptr)
        SetFocusTo(this, first);
    bool ownerDisabled = false;
    // EndDialog may already have been called during WM_INITDIALOG; the dialog is then never shown
    // and its owner stays enabled.
    if (!m_ended) {
        // An owner that was already disabled is left so, and is not enabled again at the end.
        if (m_owner != nullptr && m_owner->enabled) {
            EnableWindow(m_owner, FALSE);
            ownerDisabled = true;
        }
        Show(true);
        RunMessageLoop(*this);
    }
    // The owner comes back before this window goes, so that the window manager activates it;
    // the keyboard goes with it at once, as Win32 hands it over when a modal dialog ends.
    if (ownerDisabled && IsLiveWindow(m_owner)) {
        EnableWindow(m_owner, TRUE);
        if (auto* ownerDialog = dynamic_cast<Dialog*>(m_owner->TopLevel())) {
            PassFocus(m_window.get(), ownerDialog->m_window.get());
            ownerDialog->RequestActivation();
        }
    }
    Show(false);
    CallProc(WM_DESTROY, 0, 0);
    if (ModalLoopHooks().modalEnded != nullptr)
        ModalLoopHooks().modalEnded(this);
    auto& modal = ModalDialogs();
    // Searched for by address, not popped; the entry pushed at the start must still be there, as
    // erasing the end iterator is undefined.
    modal.erase(std::find(modal.begin(), modal.end(), this));
    return m_result;
}

void Dialog::End(INT_PTR result)
{
    // Only records the outcome; RunModal hides the window once its loop returns. A later call
    // replaces the result.
    m_result = result;
    m_ended = true;
}

}  // namespace fltk_backend

using namespace fltk_backend;

INT_PTR DialogBoxIndirectParamA(HINSTANCE, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC dialogProc,
                                LPARAM initParam)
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
    // Liveness is tested first because reading kind follows the pointer, and the kind test is what
    // makes the cast below valid.
    if (!IsLiveWindow(dialog) || dialog->kind != Kind::Dialog)
        return FALSE;
    static_cast<Dialog*>(dialog)->End(result);
    return TRUE;
}
