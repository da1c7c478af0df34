// The X11 details FLTK does not cover: window-manager hints and requests, and popup grabs.
#include "framework/fltk/wm_hints.h"

#include "framework/fltk/winapi.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The toolkit's switch (FLTK 1.3's Fl_x.cxx) for the WM_TRANSIENT_FOR it gives a non-modal window.
extern int fl_disable_transient_for;

namespace fltk_backend {
namespace {

// Motif's names, from MwmUtil.h.
constexpr long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;
constexpr long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_MAXIMIZE = 16,
               MWM_FUNC_CLOSE = 32;
constexpr long MWM_DECOR_BORDER = 2, MWM_DECOR_RESIZEH = 4, MWM_DECOR_TITLE = 8, MWM_DECOR_MENU = 16,
               MWM_DECOR_MINIMIZE = 32, MWM_DECOR_MAXIMIZE = 64;

constexpr long kNetWmMoveResizeMoveKeyboard = 10;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

Atom Intern(const char* name) { return XInternAtom(fl_display, name, False); }

void SetAtoms(Window window, const char* property, const std::vector<Atom>& atoms)
{
    if (atoms.empty()) {
        XDeleteProperty(fl_display, window, Intern(property));
        return;
    }
    XChangeProperty(fl_display, window, Intern(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

// A window-valued property of `window`, None when it has none.
Window WindowProperty(Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = None;
    if (XGetWindowProperty(fl_display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        value = *reinterpret_cast<Window*>(data);
    if (data != nullptr)
        XFree(data);
    return value;
}

void SendToRoot(Window window, const char* message, long a, long b, long c, long d, long e)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = d;
    event.xclient.data.l[4] = e;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(fl_display);
}

void WriteMotifHints(Window window, DWORD style)
{
    const MotifHints motif = MotifHintsFor(style);
    const long prop[5] = {motif.flags, motif.functions, motif.decorations, 0, 0};
    const Atom motifAtom = Intern("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, window, motifAtom, motifAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(prop), 5);
}

// Writes the hints of a new window; returns the _NET_WM_STATE atoms it set. WM_TRANSIENT_FOR
// only where `transientNow` (FinishFraming sets it otherwise).
std::vector<Atom> SetProperties(Window window, const FrameHints& hints, bool transientNow)
{
    WriteMotifHints(window, hints.style);

    // An owned window is a dialog of its owner; one without is the program's main window.
    SetAtoms(window, "_NET_WM_WINDOW_TYPE",
             {Intern(hints.owner != nullptr ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL")});
    std::vector<Atom> state;
    if (hints.owner != nullptr && hints.owner->shown()) {
        if (transientNow)
            XSetTransientForHint(fl_display, window, fl_xid(hints.owner));
        if (hints.modal)
            state.push_back(Intern("_NET_WM_STATE_MODAL"));
        // As on Win32, an owned window has no taskbar button of its own unless it asks for one.
        if ((hints.exStyle & WS_EX_APPWINDOW) == 0)
            state.push_back(Intern("_NET_WM_STATE_SKIP_TASKBAR"));
    } else {
        XDeleteProperty(fl_display, window, XA_WM_TRANSIENT_FOR);
    }
    SetAtoms(window, "_NET_WM_STATE", state);
    return state;
}

// What a manager does with a new window that the hints do not decide, by the name of its
// supporting window (_NET_WM_NAME). Weston's X manager reads WM_TRANSIENT_FOR when the map is
// asked for and again when the window's surface is first shown, and a transient (not a tooltip
// or menu) goes where its shell places new windows, never where it asked; a window of no owner
// that asks for a place gets its frame's corner put there (the window's gravity is not read);
// and at the map it writes _NET_WM_STATE with the states it knows, which _NET_WM_STATE_MODAL is
// not. Its _NET_WM_MOVERESIZE moves a window only while a button is held on it: there is no
// keyboard move. Its frame is its theme's, a 6-pixel edge and a 27-pixel title bar, known before
// the first window shows it: it follows no move asked for once a window is shown, so the first
// window (the main dialog, centred) has to ask for the right place at once.
struct Manners {
    const char* name;
    bool placesOwnedItself;   // so WM_TRANSIENT_FOR waits until the manager has shown the window
    bool placesFrameCorner;   // so a place asked for is moved back by what the frame adds
    bool movesFromKeyboard;   // whether a keyboard move asked for happens
    int frameLeft, frameTop;  // what its frame adds left of and above a window
};
const Manners kManners[] = {
    {"Weston WM", true, true, false, 6, 27},
};

// The text property `property` of `window`, empty when it has none.
std::string TextProperty(Window window, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(fl_display, window, Intern(property), 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        format == 8 && data != nullptr)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

const Manners* MannersOfManager()
{
    const Window check = WindowProperty(RootWindow(fl_display, fl_screen), Intern("_NET_SUPPORTING_WM_CHECK"));
    if (check == None)
        return nullptr;
    const std::string name = TextProperty(check, "_NET_WM_NAME");
    for (const Manners& manners : kManners)
        if (name == manners.name)
            return &manners;
    return nullptr;
}

// A shown window whose framing FinishFraming completes.
struct PendingFrame {
    Window window = None;
    Window owner = None;  // WM_TRANSIENT_FOR still to be set
    std::vector<Atom> state;
    bool placed = false;
    int x = 0, y = 0;  // where the window itself was asked to go (its frame's corner, as it is put)
};
std::vector<PendingFrame> g_pending;

// How far from the place it asked for a manager that places the frame's corner put a window
// (what its frame adds above and left of it): the manager's known frame until one window has
// shown it; every window asks that much back.
struct {
    bool known = false;
    int dx = 0, dy = 0;
} g_frameCorner;
constexpr int kLargestFrameEdge = 200;  // more than that is no frame's edge but a move

std::vector<Atom> AtomsOf(Window window, const char* property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(fl_display, window, Intern(property), 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr)
        atoms.assign(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return atoms;
}

}  // namespace

MotifHints MotifHintsFor(DWORD style)
{
    long functions = 0, decorations = 0;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        functions |= MWM_FUNC_MOVE;
        decorations |= MWM_DECOR_TITLE | MWM_DECOR_BORDER;
    }
    if ((style & (WS_BORDER | WS_THICKFRAME)) != 0)
        decorations |= MWM_DECOR_BORDER;
    if ((style & WS_THICKFRAME) != 0) {
        functions |= MWM_FUNC_RESIZE;
        decorations |= MWM_DECOR_RESIZEH;
    }
    if ((style & WS_SYSMENU) != 0) {
        functions |= MWM_FUNC_CLOSE;
        decorations |= MWM_DECOR_MENU;
        if ((style & WS_MINIMIZEBOX) != 0) {
            functions |= MWM_FUNC_MINIMIZE;
            decorations |= MWM_DECOR_MINIMIZE;
        }
        if ((style & WS_MAXIMIZEBOX) != 0) {
            functions |= MWM_FUNC_MAXIMIZE;
            decorations |= MWM_DECOR_MAXIMIZE;
        }
    }
    return {MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS, functions, decorations};
}

void RestoreMotifHints(Fl_Window* window, DWORD style)
{
    if (window != nullptr && window->shown())
        WriteMotifHints(fl_xid(window), style);
}

void ShowFramed(Fl_Window* window, const FrameHints& hints)
{
    if (window->shown()) {
        window->show();
        return;
    }
    const bool managed = WindowManagerRunning();
    const Manners* manners = managed ? MannersOfManager() : nullptr;
    PendingFrame pending;
    pending.placed = hints.placed;
    const bool cornerPlaced = manners != nullptr && manners->placesFrameCorner && hints.placed;
    if (cornerPlaced && !g_frameCorner.known)
        g_frameCorner = {false, manners->frameLeft, manners->frameTop};
    if (cornerPlaced)
        window->position(window->x() - g_frameCorner.dx, window->y() - g_frameCorner.dy);
    pending.x = window->x();
    pending.y = window->y();
    // Owned once shown, where the manager would place an owned window by its own rule.
    const bool transientNow = manners == nullptr || !manners->placesOwnedItself;
    // The toolkit creates and maps the window in one call. Holding the server keeps the window
    // manager from reading the new window before its properties are in place.
    XGrabServer(fl_display);
    fl_disable_transient_for = transientNow ? 0 : 1;  // the toolkit's own WM_TRANSIENT_FOR, at the creation
    window->show();
    fl_disable_transient_for = 0;
    const std::vector<Atom> state = SetProperties(fl_xid(window), hints, transientNow);
    XUngrabServer(fl_display);
    if (!transientNow && hints.owner != nullptr && hints.owner->shown())
        pending.owner = fl_xid(hints.owner);
    if (managed) {
        pending.window = fl_xid(window);
        pending.state = state;
        if (!cornerPlaced)
            pending.placed = false;
        const Window id = pending.window;
        g_pending.erase(
            std::remove_if(g_pending.begin(), g_pending.end(), [&](const PendingFrame& p) { return p.window == id; }),
            g_pending.end());
        g_pending.push_back(pending);
    }
    // A rootless Xwayland grabs the server for its window manager only and merely pretends to for
    // anyone else, so there the manager may read the window between the map and the properties.
    // It reads _NET_WM_STATE only at the map (mutter keeps what it read and rewrites the property
    // from it), and a mapped window's states are asked for with a message, which the manager
    // takes after the map request that came before it. Where the grab held, it adds nothing.
    if (managed) {
        for (std::size_t i = 0; i < state.size(); i += 2)
            SendToRoot(fl_xid(window), "_NET_WM_STATE", kNetWmStateAdd, static_cast<long>(state[i]),
                       i + 1 < state.size() ? static_cast<long>(state[i + 1]) : 0, kSourceApplication, 0);
    }
    XFlush(fl_display);
}

void FinishFraming(Fl_Window* window)
{
    if (window == nullptr || !window->shown())
        return;
    const Window id = fl_xid(window);
    const auto found =
        std::find_if(g_pending.begin(), g_pending.end(), [&](const PendingFrame& p) { return p.window == id; });
    if (found == g_pending.end())
        return;
    const PendingFrame pending = *found;
    g_pending.erase(found);
    if (pending.owner != None)
        XSetTransientForHint(fl_display, id, pending.owner);
    // States the manager wrote away without knowing them are the window's to keep.
    std::vector<Atom> now = AtomsOf(id, "_NET_WM_STATE");
    const std::vector<Atom> supported = AtomsOf(RootWindow(fl_display, fl_screen), "_NET_SUPPORTED");
    bool added = false;
    for (Atom wanted : pending.state)
        if (std::find(now.begin(), now.end(), wanted) == now.end() &&
            std::find(supported.begin(), supported.end(), wanted) == supported.end()) {
            now.push_back(wanted);
            added = true;
        }
    if (added)
        SetAtoms(id, "_NET_WM_STATE", now);
    // Where the frame's corner went to the place asked for: how far the window itself is from it.
    if (pending.placed && !g_frameCorner.known) {
        int screenX = 0, screenY = 0;
        Window child = None;
        if (XTranslateCoordinates(fl_display, id, RootWindow(fl_display, fl_screen), 0, 0, &screenX, &screenY,
                                  &child)) {
            const int dx = screenX - pending.x, dy = screenY - pending.y;
            if (dx >= 0 && dy >= 0 && dx <= kLargestFrameEdge && dy <= kLargestFrameEdge)
                g_frameCorner = {true, dx, dy};
        }
    }
    XFlush(fl_display);
}

bool WindowManagerRunning()
{
    const Atom check = Intern("_NET_SUPPORTING_WM_CHECK");
    const Window child = WindowProperty(RootWindow(fl_display, fl_screen), check);
    // A stale property from a manager that has gone names a window that no longer points to itself.
    return child != None && WindowProperty(child, check) == child;
}

bool WindowManagerSupports(const char* atomName)
{
    if (!WindowManagerRunning())
        return false;
    const Atom wanted = Intern(atomName);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), Intern("_NET_SUPPORTED"), 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

bool HasInputFocus(Fl_Window* window)
{
    if (window == nullptr || !window->shown())
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    return focus == fl_xid(window);
}

void Activate(Fl_Window* window)
{
    if (window == nullptr || !window->shown())
        return;
    if (WindowManagerRunning()) {
        Window current = None;
        int revert = 0;
        XGetInputFocus(fl_display, &current, &revert);
        SendToRoot(fl_xid(window), "_NET_ACTIVE_WINDOW", kSourceApplication, static_cast<long>(fl_event_time),
                   fl_find(current) != nullptr ? static_cast<long>(current) : 0, 0, 0);
        return;
    }
    XSetInputFocus(fl_display, fl_xid(window), RevertToParent, CurrentTime);
}

namespace {

// A manager's keyboard move, as seen from here: asked for, then running while the manager holds
// the pointer (every manager grabs it for a move), over once it lets go.
constexpr double kMovePollSeconds = 0.05;
constexpr double kMoveStartSeconds = 1.0;  // a manager that has not grabbed by then never will
struct KeyboardMove {
    bool active = false;
    bool started = false;
    double waited = 0;
    Time lastKey = 0;          // the moment after which keys are the dialog's again
    std::vector<int> pressed;  // keys pressed during the move, whose releases follow it
} g_move;

// Whether another client holds the pointer, asked without taking it: a grab asked for at a time
// the server has not reached yet is refused as "already grabbed" when another client holds the
// pointer and as "invalid time" otherwise, and so never holds it. A real grab, even let go at once,
// could be what the manager's own grab for the move runs into, so that the move never starts.
// (Should the guess at the server's time be wrong and the grab succeed, it is let go at once.)
bool PointerHeldElsewhere()
{
    constexpr Time kAheadMs = 60 * 60 * 1000;
    Time ahead = static_cast<Time>(static_cast<std::uint32_t>(fl_event_time + kAheadMs));
    if (ahead == CurrentTime)
        ahead = 1;
    const int status = XGrabPointer(fl_display, RootWindow(fl_display, fl_screen), False, 0, GrabModeAsync,
                                    GrabModeAsync, None, None, ahead);
    if (status == GrabSuccess) {
        XUngrabPointer(fl_display, CurrentTime);
        XFlush(fl_display);
    }
    return status == AlreadyGrabbed || status == GrabFrozen;
}

// The latest key event time among the events already queued: those the server sent before it
// answered the last request, so before the manager let go.
Bool NoteKeyTime(Display*, XEvent* event, XPointer latest)
{
    if (event->type == KeyPress || event->type == KeyRelease) {
        Time& time = *reinterpret_cast<Time*>(latest);
        if (event->xkey.time > time)
            time = event->xkey.time;
    }
    return False;
}

void WatchMove(void*)
{
    if (!g_move.active)
        return;
    const bool held = PointerHeldElsewhere();
    g_move.waited += kMovePollSeconds;
    if (held)
        g_move.started = true;
    if (held || (!g_move.started && g_move.waited < kMoveStartSeconds)) {
        Fl::repeat_timeout(kMovePollSeconds, WatchMove);
        return;
    }
    // Over: the key that ended it (Enter, Escape) may already wait in the queue.
    XEvent unused;
    Time latest = g_move.lastKey;
    XCheckIfEvent(fl_display, &unused, NoteKeyTime, reinterpret_cast<XPointer>(&latest));
    g_move.lastKey = latest;
    g_move.active = false;
}

}  // namespace

bool SwallowKeyOfMove(int event)
{
    if (event != FL_KEYDOWN && event != FL_KEYUP && event != FL_SHORTCUT)
        return false;
    const bool isKey = fl_xevent != nullptr && (fl_xevent->type == KeyPress || fl_xevent->type == KeyRelease);
    const Time time = isKey ? fl_xevent->xkey.time : 0;
    const int key = Fl::event_key();
    auto& pressed = g_move.pressed;
    const auto found = std::find(pressed.begin(), pressed.end(), key);
    if (g_move.active || (isKey && time != 0 && time <= g_move.lastKey)) {
        if (event == FL_KEYDOWN && found == pressed.end())
            pressed.push_back(key);
        if (event == FL_KEYUP && found != pressed.end())
            pressed.erase(found);
        return true;
    }
    // The release of a key whose press steered the move.
    if (event == FL_KEYUP && found != pressed.end()) {
        pressed.erase(found);
        return true;
    }
    return false;
}

namespace {

// The keys held down, each with the window its press went to.
std::vector<std::pair<unsigned int, Window>> g_held;

auto FindHeld(unsigned int keycode)
{
    return std::find_if(g_held.begin(), g_held.end(), [&](const auto& held) { return held.first == keycode; });
}

}  // namespace

bool SwallowKeyOfGoneWindow(int event)
{
    if (fl_xevent == nullptr)
        return false;
    if (fl_xevent->type == FocusIn) {
        // A key released while another client had the keyboard left no release here: only the
        // keys still down can repeat.
        char keys[32] = {};
        XQueryKeymap(fl_display, keys);
        const auto released = [&](const auto& held) { return (keys[held.first / 8] & (1 << (held.first % 8))) == 0; };
        g_held.erase(std::remove_if(g_held.begin(), g_held.end(), released), g_held.end());
        return false;
    }
    if (event != FL_KEYDOWN && event != FL_KEYUP && event != FL_SHORTCUT)
        return false;
    if (fl_xevent->type != KeyPress && fl_xevent->type != KeyRelease)
        return false;
    const unsigned int keycode = fl_xevent->xkey.keycode;
    const auto found = FindHeld(keycode);
    // With detectable auto-repeat, a press of a key already down is a repeat of that press.
    const bool gone =
        found != g_held.end() && found->second != fl_xevent->xkey.window && fl_find(found->second) == nullptr;
    if (fl_xevent->type == KeyPress && found == g_held.end())
        g_held.emplace_back(keycode, fl_xevent->xkey.window);
    if (fl_xevent->type == KeyRelease && found != g_held.end() && event == FL_KEYUP)
        g_held.erase(found);
    return gone;
}

bool KeyboardMoveOffered()
{
    if (!WindowManagerSupports("_NET_WM_MOVERESIZE"))
        return false;
    const Manners* manners = MannersOfManager();
    return manners == nullptr || manners->movesFromKeyboard;
}

bool BeginKeyboardMove(Fl_Window* window)
{
    if (window == nullptr || !window->shown() || !KeyboardMoveOffered())
        return false;
    g_move = KeyboardMove{};
    g_move.active = true;
    Fl::remove_timeout(WatchMove);
    Fl::add_timeout(kMovePollSeconds, WatchMove);
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(fl_display, fl_xid(window), &root, &child, &rootX, &rootY, &x, &y, &mask);
    // The manager grabs for the move at the latest time it has seen; our menu's grab has just
    // ended at a later one. A property change shows it the server's time now (and the user's).
    const long userTime = static_cast<long>(fl_event_time);
    XChangeProperty(fl_display, fl_xid(window), Intern("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTime), 1);
    SendToRoot(fl_xid(window), "_NET_WM_MOVERESIZE", rootX, rootY, kNetWmMoveResizeMoveKeyboard, 0, kSourceApplication);
    return true;
}

void PassFocus(Fl_Window* from, Fl_Window* to)
{
    if (!HasInputFocus(from) || to == nullptr || !to->shown())
        return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, fl_xid(to), &attributes) == 0 || attributes.map_state != IsViewable)
        return;
    XSetInputFocus(fl_display, fl_xid(to), RevertToParent, fl_event_time);
    XFlush(fl_display);
}

bool GrabInput(Fl_Window* popup)
{
    if (popup == nullptr || !popup->shown())
        return false;
    const Window window = fl_xid(popup);
    const unsigned int pointerEvents =
        ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask;
    const int pointer =
        XGrabPointer(fl_display, window, True, pointerEvents, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(fl_display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

void ReleaseInput()
{
    XUngrabKeyboard(fl_display, CurrentTime);
    XUngrabPointer(fl_display, CurrentTime);
    XFlush(fl_display);
}

}  // namespace fltk_backend
