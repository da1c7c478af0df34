// Says whether another client holds the pointer and the keyboard, without taking either: it asks
// for grabs on the root window at a time the server has not reached yet, which the server refuses
// as "already grabbed" when another client holds the device and as "invalid time" otherwise. (A
// real grab, however briefly held, could be what another client's grab runs into: a window
// manager's for a move, say, which then never starts.) Prints "pointer=held|free keyboard=held|free".
#include <X11/Xlib.h>

#include <cstdio>

namespace {

const char* Verdict(int status)
{
    switch (status) {
    case GrabSuccess:
    case GrabInvalidTime:
        return "free";
    case AlreadyGrabbed:
        return "held";
    case GrabFrozen:
        return "frozen";
    default:
        return "refused";
    }
}

// The server's time now: the time of a property change of our own.
Time ServerTime(Display* display, Window window)
{
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, "GRAB_PROBE_TIME", False);
    XChangeProperty(display, window, atom, atom, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "grab_probe: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Window own = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // An hour ahead: later than the server's time whatever it does meanwhile, and well inside the
    // half of the clock's range that counts as later.
    Time ahead = static_cast<Time>(static_cast<unsigned int>(ServerTime(display, own) + 60 * 60 * 1000));
    if (ahead == CurrentTime)
        ahead = 1;
    const int pointer =
        XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, ahead);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, ahead);
    // Let go of any taken after all, should the server's clock have said otherwise.
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    std::printf("pointer=%s keyboard=%s\n", Verdict(pointer), Verdict(keyboard));
    return 0;
}
