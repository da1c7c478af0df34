// The program on the accessibility bus: whether a bus is running, the bridge's start, GLib's main context on FLTK's loop.
#include "framework/fltk/accessibility.h"

#include "framework/fltk/atk_events.h"
#include "framework/fltk/atk_objects.h"
#include "framework/fltk/atk_util.h"
#include "framework/fltk/message.h"
#include "framework/fltk/window.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <atk-bridge.h>
#include <atk/atk.h>
#include <dbus/dbus.h>
#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fltk_backend {
namespace {

// A bus that does not answer this soon is taken for none: the dialog does not wait on it.
constexpr int kBusQueryMilliseconds = 500;
// Sources GLib dispatches in one turn of FLTK's loop before FLTK's own events come again.
constexpr int kDispatchRounds = 16;

// The session bus's address as libdbus finds it, without starting one: the environment's, or
// the per-user bus of the login session.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return "";
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return "";
    return "unix:path=" + socket;
}

// Whether the session bus has its accessibility bus up (asked, never started: a session that runs
// a screen reader has it already).
bool SessionHasAccessibilityBus()
{
    const std::string address = SessionBusAddress();
    if (address.empty())
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    bool running = false;
    if (bus != nullptr && dbus_bus_register(bus, &error)) {
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "NameHasOwner");
        const char* name = "org.a11y.Bus";
        dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusQueryMilliseconds, &error)) {
            dbus_bool_t owned = FALSE;
            running = dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID) && owned;
            dbus_message_unref(reply);
        }
        dbus_message_unref(call);
    }
    if (bus != nullptr) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
    return running;
}

// The accessibility bus's launcher publishes its address on the root window of the X display.
bool DisplayNamesAccessibilityBus()
{
    if (std::getenv("WAYLAND_DISPLAY") != nullptr)
        return false;  // AT-SPI itself does not look there then
    const Atom property = XInternAtom(fl_display, "AT_SPI_BUS", True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), property, 0, 1024, False,
                                          AnyPropertyType, &type, &format, &count, &left, &data);
    const bool named = status == Success && data != nullptr && count > 0;
    if (data != nullptr)
        XFree(data);
    return named;
}

// Where AT-SPI itself would find a bus, in its order; never one it would have to start.
bool AccessibilityBusRunning()
{
    if (const char* off = std::getenv("NO_AT_BRIDGE"); off != nullptr && std::atoi(off) == 1)
        return false;
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return true;
    return DisplayNamesAccessibilityBus() || SessionHasAccessibilityBus();
}

// ---- GLib's default main context, served from FLTK's loop ------------------------------------
// What GLib would poll goes to FLTK's wait as file descriptors, and GLib's next time-out as an
// FLTK time-out. GLib's sources run only from a file descriptor's callback, which FLTK calls from
// inside its wait and returns after: what a source posts (an action asked for on the bus) is then
// delivered before the loop waits again. (FLTK runs time-outs before it waits, so a time-out, or
// a source found ready before the wait, wakes the wait through a pipe of its own.)

struct Watched {
    int fd;
    int when;
};
std::vector<Watched> g_watched;
std::vector<GPollFD> g_pollFds;
bool g_serving = false;
int g_wakeRead = -1, g_wakeWrite = -1;

void ServeGlib(bool dispatch);
void OnFd(FL_SOCKET, void*) { ServeGlib(true); }

void Wake()
{
    const char byte = 0;
    if (write(g_wakeWrite, &byte, 1) < 0 && errno != EAGAIN)
        return;  // a full pipe wakes the wait already
}

void OnWake(FL_SOCKET fd, void*)
{
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {}
    ServeGlib(true);
}

void OnTimeout(void*) { Wake(); }

void WatchForFltk(gint timeout)
{
    for (const Watched& watched : g_watched)
        Fl::remove_fd(watched.fd);
    g_watched.clear();
    for (const GPollFD& pollFd : g_pollFds) {
        int when = 0;
        if ((pollFd.events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0)
            when |= FL_READ;
        if ((pollFd.events & G_IO_OUT) != 0)
            when |= FL_WRITE;
        if ((pollFd.events & G_IO_PRI) != 0)
            when |= FL_EXCEPT;
        if (when == 0)
            continue;
        Fl::add_fd(pollFd.fd, when, OnFd, nullptr);
        g_watched.push_back({pollFd.fd, when});
    }
    Fl::remove_timeout(OnTimeout, nullptr);
    if (timeout >= 0)
        Fl::add_timeout(timeout / 1000.0, OnTimeout, nullptr);
}

// With `dispatch`, GLib's ready sources run; without (just before FLTK waits), a ready one only
// wakes the wait.
void ServeGlib(bool dispatch)
{
    if (g_serving)
        return;
    g_serving = true;
    GMainContext* context = g_main_context_default();
    gint timeout = -1;
    bool ready = false;
    for (int round = 0; round < kDispatchRounds; ++round) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint count = 0;
        while ((count = g_main_context_query(context, priority, &timeout, g_pollFds.data(),
                                             static_cast<gint>(g_pollFds.size()))) >
               static_cast<gint>(g_pollFds.size()))
            g_pollFds.resize(static_cast<std::size_t>(count));
        g_pollFds.resize(static_cast<std::size_t>(count));
        // Only what is ready now: FLTK does the waiting.
        g_poll(g_pollFds.data(), static_cast<guint>(count), 0);
        ready = g_main_context_check(context, priority, g_pollFds.data(), count) != FALSE;
        if (!ready || !dispatch)
            break;
        g_main_context_dispatch(context);
        ready = false;
    }
    WatchForFltk(ready ? -1 : timeout);
    if (ready)
        Wake();
    g_serving = false;
}

void BeforeWait()
{
    AnnounceChanges();
    ServeGlib(false);
}

void WindowGone(HWND window) { DetachAccessible(window); }

}  // namespace

void StartAccessibility()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    if (!AccessibilityBusRunning())
        return;
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    if (!g_main_context_acquire(g_main_context_default())) {
        close(wake[0]);
        close(wake[1]);
        return;
    }
    g_set_prgname(program_invocation_short_name);
    RegisterAccessibleTypes();
    InstallAtkUtil();
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        close(wake[0]);
        close(wake[1]);
        return;
    }
    g_wakeRead = wake[0];
    g_wakeWrite = wake[1];
    Fl::add_fd(g_wakeRead, FL_READ, OnWake, nullptr);
    SetWindowGoneHook(WindowGone);
    ModalLoopHooks().beforeWait = BeforeWait;
    ServeGlib(false);
}

}  // namespace fltk_backend
