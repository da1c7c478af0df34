// Owns the X clipboard with the bytes of a file, exactly as given (no check, no terminator), and
// serves them as UTF8_STRING until it is ended. Prints "ready" once it owns the selection.
// Usage: clipboard_owner FILE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Reads the whole file before it touches the display, so every paste is served from memory. It
// takes the selection, asks the server who owns it to confirm, then answers requests one at a
// time: the data goes into a property on the requestor's window, and a SelectionNotify tells the
// requestor to look there. The loop ends with exit code 0 when another client takes the clipboard.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipboard_owner FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "clipboard_owner: no display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "clipboard_owner: could not own the clipboard\n");
        return 1;
    }
    std::printf("ready\n");
    // Stdout to a pipe is fully buffered, and the loop below blocks, so without the flush a
    // waiting parent would not see the line.
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // A request with property None comes from an old-style client; by ICCCM the target's name
        // then serves as the property.
        reply.property = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (request.target == utf8 || request.target == XA_STRING) {
            XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            bytes.data(), static_cast<int>(bytes.size()));
        } else {
            // None in the reply tells the requestor that this target was refused.
            reply.property = None;
        }
        // Sent only after the property is written, because the requestor reads it as soon as this
        // event arrives.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
