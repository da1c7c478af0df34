// Says whether another client holds the pointer and the keyboard, by trying to grab both on the
// root window (and letting go at once of any it got). Prints "pointer=held|free keyboard=held|free".
#include <X11/Xlib.h>

#include <cstdio>

namespace {

const char* Verdict(int status)
{
    switch (status) {
    case GrabSuccess: return "free";
    case AlreadyGrabbed: return "held";
    case GrabFrozen: return "frozen";
    default: return "refused";
    }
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
    const int pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                     CurrentTime);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    std::printf("pointer=%s keyboard=%s\n", Verdict(pointer), Verdict(keyboard));
    return 0;
}
