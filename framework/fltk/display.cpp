// The X display, opened here rather than by the toolkit, with an error handler that only warns;
// and the toolkit's options, set without its preference files.
#include "framework/fltk/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>

namespace fltk_backend {
namespace {

// FLTK 1.3 reads its options on the first Fl::option() call through Fl_Preferences, system-wide
// then per user, and each of those objects writes its file back when it is destroyed: every run
// would create ~/.fltk/fltk.org/fltk.prefs and, as root, /etc/fltk/fltk.org/fltk.prefs. The
// library has no switch for that; what it does have is the flag that says the options were read,
// which is private. An explicit instantiation may name a private member (access is not checked
// there), so this template hands the flag's address out; a later FLTK that renames the flag
// fails to build here rather than writing files again.
unsigned char* ToolkitOptionsReadFlag();
template <unsigned char* Flag>
struct ToolkitOptionsReadAccess {
    friend unsigned char* ToolkitOptionsReadFlag() { return Flag; }
};
template struct ToolkitOptionsReadAccess<&Fl::options_read_>;

// The options as FLTK sets them when no preference file says otherwise, so the dialog behaves
// the same for every user and no file is read or written for them.
void SetToolkitOptions()
{
    *ToolkitOptionsReadFlag() = 1;
    Fl::option(Fl::OPTION_ARROW_FOCUS, false);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS, true);
    Fl::option(Fl::OPTION_DND_TEXT, true);
    Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
    Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
}

}  // namespace

bool EnsureDisplay()
{
    // Opened here rather than by the toolkit, which ends the process when there is no display.
    static const bool open = [] {
        SetToolkitOptions();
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
