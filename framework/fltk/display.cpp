// The X display, opened here rather than by the toolkit, with an error handler that only warns.
#include "framework/fltk/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>

namespace fltk_backend {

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
        // A held key then repeats as presses alone. Otherwise the server sends a release before
        // each repeat, and the toolkit tells a repeat's release from a real one only when the
        // next press has already arrived: on a busy machine a held Space would click.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        fl_open_display(display);
        return true;
    }();
    return open;
}

}  // namespace fltk_backend
