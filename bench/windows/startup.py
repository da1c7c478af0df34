"""Times Brisquel.exe from process start to its main dialog being mapped on the X display.

Usage: startup.py BRISQUEL_EXE RUNS. The Wine environment (WINEPREFIX, DISPLAY) comes from the
caller. A Wine process kept alive for the whole run holds the server warm; one run before the
timed ones warms the program's own pages. Each run ends the way a user would: Escape.
"""
import ctypes
import ctypes.util
import os
import select
import statistics
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class Display:
    """Root-window map notifications: Wine's top-level windows are the root's children here."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("cannot open the X display " + os.environ.get("DISPLAY", "(unset)"))
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        self.fd = self.x.XConnectionNumber(self.dpy)

    def name(self, window):
        name = ctypes.c_char_p()
        self.x.XFetchName(self.dpy, window, ctypes.byref(name))
        return name.value.decode("latin-1") if name.value else None

    def wait_for_map(self, title, timeout):
        """The time the first window called `title` is mapped, and that window."""

        deadline = time.monotonic() + timeout
        event = XEvent()
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == MAP_NOTIFY and self.name(event.xmap.window) == title:
                    return time.monotonic(), event.xmap.window
            select.select([self.fd], [], [], 0.05)
        raise SystemExit(f"no window {title} mapped within {timeout} s")


def run_once(display, exe):
    started = time.monotonic()
    proc = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    mapped, window = display.wait_for_map("Brisquel", 60)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "Escape"], check=True)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return (mapped - started) * 1000.0


def main():
    exe, runs = sys.argv[1], int(sys.argv[2])
    display = Display()
    keeper = subprocess.Popen(["wine", "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        run_once(display, exe)  # warm-up, not counted
        times = [run_once(display, exe) for _ in range(runs)]
    finally:
        keeper.stdin.close()
        keeper.wait(timeout=60)
    size = os.path.getsize(exe)
    print(f"Brisquel.exe size: {size} bytes ({size / 1024:.1f} KiB)")
    print(f"start-up under Wine, process start to main dialog mapped, {runs} warm runs:")
    print(f"  median {statistics.median(times):.0f} ms   min {min(times):.0f} ms   max {max(times):.0f} ms")


if __name__ == "__main__":
    main()
