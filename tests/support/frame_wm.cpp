// A reparenting window manager that tells clients nothing of where their frames are, as Weston's
// X11 manager does: a new window is framed and mapped at the screen's corner, and its frame is
// moved to its place a moment later, with no synthetic ConfigureNotify (moving a parent sends
// the client none of its own), so a client that trusts what it was told last is off by the
// move. It also ignores _NET_ACTIVE_WINDOW. It frames, places and focuses new windows and
// nothing more. Prints "ready" once it holds the root.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

constexpr int kLeft = 38, kTop = 59, kRight = 6, kBottom = 6;  // the frame's sides, as Weston's were
constexpr long kPlaceAfterNs = 300L * 1000 * 1000;             // long enough for the client to have seen its map

volatile std::sig_atomic_t g_stop = 0;

bool g_otherManager = false;
int RefuseSecondManager(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_otherManager = true;
    return 0;
}

// Windows going away under us are expected: nothing to report.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L * 1000 * 1000 + now.tv_nsec;
}

struct Frames {
    Display* display;
    Window root;
    std::map<Window, Window> frameOf;  // client -> frame
    struct Placement {
        Window frame;
        int x, y;
        long due;
    };
    std::vector<Placement> pending;

    // Where a frame goes: where the client asked (a program that places its windows, as
    // Win32 dialogs do), else the middle of the screen.
    Placement PlaceFor(Window frame, Window client, const XWindowAttributes& attributes) const
    {
        XSizeHints hints{};
        long supplied = 0;
        const bool asked =
            XGetWMNormalHints(display, client, &hints, &supplied) != 0 && (hints.flags & (USPosition | PPosition)) != 0;
        const int width = attributes.width + kLeft + kRight, height = attributes.height + kTop + kBottom;
        // A client asking for static gravity places its own window; the frame goes around it.
        const bool fixed =
            (supplied & PWinGravity) != 0 && (hints.flags & PWinGravity) != 0 && hints.win_gravity == StaticGravity;
        const int x =
            asked ? attributes.x - (fixed ? kLeft : 0) : (DisplayWidth(display, DefaultScreen(display)) - width) / 2;
        const int y =
            asked ? attributes.y - (fixed ? kTop : 0) : (DisplayHeight(display, DefaultScreen(display)) - height) / 2;
        return {frame, x, y, NowNs() + kPlaceAfterNs};
    }

    void PlaceDue()
    {
        const long now = NowNs();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            XMoveWindow(display, it->frame, it->x, it->y);
            it = pending.erase(it);
        }
    }

    void Manage(Window client)
    {
        if (frameOf.count(client) != 0) {
            XMapWindow(display, client);
            return;
        }
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, client, &attributes) == 0 || attributes.override_redirect)
            return;
        const Window frame =
            XCreateSimpleWindow(display, root, 0, 0, static_cast<unsigned>(attributes.width + kLeft + kRight),
                                static_cast<unsigned>(attributes.height + kTop + kBottom), 0, 0, 0x5A6E8C);
        XSelectInput(display, frame, SubstructureRedirectMask | SubstructureNotifyMask | ButtonPressMask);
        XSelectInput(display, client, StructureNotifyMask);
        XAddToSaveSet(display, client);
        XReparentWindow(display, client, frame, kLeft, kTop);
        XMapWindow(display, client);
        XMapWindow(display, frame);
        const long normal[2] = {NormalState, None};
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        XChangeProperty(display, client, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(normal), 2);
        XSetInputFocus(display, client, RevertToPointerRoot, CurrentTime);
        frameOf[client] = frame;
        pending.push_back(PlaceFor(frame, client, attributes));
    }

    void Forget(Window client)
    {
        const auto found = frameOf.find(client);
        if (found == frameOf.end())
            return;
        // The client goes back to the root where it was shown, should it be shown again.
        XWindowAttributes frame;
        if (XGetWindowAttributes(display, found->second, &frame) != 0)
            XReparentWindow(display, client, root, frame.x + kLeft, frame.y + kTop);
        XRemoveFromSaveSet(display, client);
        XDestroyWindow(display, found->second);
        for (auto it = pending.begin(); it != pending.end();)
            it = it->frame == found->second ? pending.erase(it) : it + 1;
        frameOf.erase(found);
    }

    void Configure(const XConfigureRequestEvent& request)
    {
        XWindowChanges changes{};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        changes.border_width = request.border_width;
        changes.sibling = request.above;
        changes.stack_mode = request.detail;
        const auto found = frameOf.find(request.window);
        if (found == frameOf.end()) {
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
            return;
        }
        // The frame moves; the client keeps its place in it (a real ConfigureNotify, no synthetic).
        XWindowChanges frame{};
        frame.x = request.x;
        frame.y = request.y;
        frame.width = request.width + kLeft + kRight;
        frame.height = request.height + kTop + kBottom;
        XConfigureWindow(display, found->second,
                         static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight)), &frame);
        XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask & (CWWidth | CWHeight)),
                         &changes);
    }
};

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "frame_wm: no display\n");
        return 1;
    }
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(RefuseSecondManager);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (g_otherManager) {
        std::fprintf(stderr, "frame_wm: another window manager holds the root\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);

    // What EWMH asks of any manager: a check window naming itself. Nothing else is supported.
    const Window check = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window target : {root, check})
        XChangeProperty(display, target, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {checkAtom};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 1);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    Frames frames{display, root, {}, {}};
    while (g_stop == 0) {
        frames.PlaceDue();
        XFlush(display);
        if (XPending(display) == 0) {
            // A short nap between looks: for the signal, the placements due and new events.
            struct timespec nap = {0, 20 * 1000 * 1000};
            nanosleep(&nap, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapRequest:
            frames.Manage(event.xmaprequest.window);
            break;
        case ConfigureRequest:
            frames.Configure(event.xconfigurerequest);
            break;
        case UnmapNotify:
            if (event.xunmap.event != root)
                frames.Forget(event.xunmap.window);
            break;
        case DestroyNotify:
            frames.Forget(event.xdestroywindow.window);
            break;
        case ButtonPress:
            for (const auto& [client, frame] : frames.frameOf)
                if (frame == event.xbutton.window)
                    XSetInputFocus(display, client, RevertToPointerRoot, event.xbutton.time);
            break;
        default:
            break;
        }
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
