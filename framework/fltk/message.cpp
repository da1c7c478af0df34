// Messages on FLTK's loop: posted messages, toolkit events past the dialog first, the modal loop.
#include "framework/fltk/message.h"

#include "framework/fltk/dialog_keys.h"
#include "framework/fltk/dialog_window.h"
#include "framework/fltk/focus.h"
#include "framework/fltk/wm_hints.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/x.H>

#include <deque>

namespace fltk_backend {
namespace {

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::deque<PostedMessage>& PostedQueue()
{
    static std::deque<PostedMessage> queue;
    return queue;
}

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
    case FL_Tab:
        return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter:
        return VK_RETURN;
    case FL_Escape:
        return VK_ESCAPE;
    case ' ':
        return VK_SPACE;
    case FL_F + 4:
        return VK_F4;
    case FL_F + 10:
        return VK_F10;
    case FL_Menu:
        return VK_APPS;
    case FL_Up:
        return VK_UP;
    case FL_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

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

// Every toolkit event passes here first, as every Win32 message passes the dialog manager's
// IsDialogMessage in a modal loop: a disabled dialog gets no input, and dialog keys are the
// dialog's before a control sees them.
int DispatchEvent(int event, Fl_Window* window)
{
    // The keys that steer and end a window manager's keyboard move are the manager's.
    if (SwallowKeyOfMove(event))
        return 1;
    if (SwallowKeyOfGoneWindow(event))
        return 1;
    auto* dialogWindow = dynamic_cast<DialogWindow*>(window);
    if (event == FL_UNFOCUS && dialogWindow != nullptr && KeyboardWentElsewhere())
        ClosePopup();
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
            DialogKeyDown(&dialog, dialog.Focus(), virtualKey, (state & FL_SHIFT) != 0, (state & FL_ALT) != 0))
            return 1;
        SyncToolkitFocus(&dialog);
    }
    if (event == FL_KEYUP && VirtualKeyOf(Fl::event_key()) == VK_SPACE &&
        DialogKeyUp(&dialog, dialog.Focus(), VK_SPACE))
        return 1;
    return Fl::handle_(event, window);
}

void Deliver(const PostedMessage& posted)
{
    if (posted.window == nullptr || !IsLiveWindow(posted.window))
        return;
    HWND top = posted.window->TopLevel();
    const bool isDialog = top->kind == Kind::Dialog;
    const bool key = posted.message == WM_KEYDOWN || posted.message == WM_SYSKEYDOWN;
    if (key) {
        if (isDialog && !top->enabled)
            return;
        if (isDialog &&
            DialogKeyDown(top, posted.window, static_cast<int>(posted.wParam), false, posted.message == WM_SYSKEYDOWN))
            return;
    }
    if (posted.message == WM_KEYUP) {
        if (isDialog && top->enabled && DialogKeyUp(top, posted.window, static_cast<int>(posted.wParam)))
            return;
    }
    posted.window->Handle(posted.message, posted.wParam, posted.lParam);
}

}  // namespace

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != nullptr && !IsLiveWindow(window))
        return false;
    PostedQueue().push_back({window, message, wParam, lParam});
    return true;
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

void RunMessageLoop(Dialog& dialog)
{
    while (!dialog.Ended()) {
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
        for (Dialog* modal : ModalDialogs())
            if (modal->TakePendingPaint()) {
                modal->PaintThroughProc();
                painted = true;
                break;
            }
        if (painted)
            continue;
        if (Dialog* active = ActiveDialog())
            active->TryActivate();
        if (ModalLoopHooks().beforeWait != nullptr)
            ModalLoopHooks().beforeWait();
        Fl::wait(1e20);
    }
}

LoopHooks& ModalLoopHooks()
{
    static LoopHooks hooks;
    return hooks;
}

}  // namespace fltk_backend
