"""Times Brisquel.exe from process start to its main dialog being mapped on the X display, and a
minimal dialog program built by the same toolchain the same way, and prints Brisquel's time as a
ratio to the minimal one's.

Usage: startup.py BRISQUEL_EXE MINIMAL_EXE RUNS. The Wine environment (WINEPREFIX, DISPLAY) comes
from the caller. A Wine process kept alive for the whole run holds the server warm; one run of each
before the timed ones warms the programs' own pages; the timed runs alternate, so a drift in the
machine's load falls on both. Each run ends the way a user would: Escape.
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


def run_once(display, exe, title):
    started = time.monotonic()
    proc = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    mapped, window = display.wait_for_map(title, 60)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "Escape"], check=True)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return (mapped - started) * 1000.0


def main():
    exe, minimal, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    programs = [("Brisquel.exe", exe, "Brisquel"), ("minimal dialog", minimal, "Minimal dialog")]
    display = Display()
    keeper = subprocess.Popen(["wine", "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    times = {name: [] for name, _, _ in programs}
    try:
        for _, path, title in programs:
            run_once(display, path, title)  # warm-up, not counted
        for _ in range(runs):
            for name, path, title in programs:
                times[name].append(run_once(display, path, title))
    finally:
        keeper.stdin.close()
        keeper.wait(timeout=60)
    print("Compares Brisquel.exe's start-up under Wine (process start to its main dialog mapped) with a")
    print("floor: a minimal Win32 dialog program built by the same toolchain the same way")
    print(f"(bench/windows/minimal_dialog.cpp). Medians of {runs} warm runs each, and their ratio, from one run.")
    print()
    print(f"start-up under Wine, process start to main dialog mapped, {runs} warm runs each:")
    for name, path, _ in programs:
        size = os.path.getsize(path)
        t = times[name]
        print(f"  {name:15} {size / 1024:7.1f} KiB   median {statistics.median(t):5.0f} ms"
              f"   min {min(t):5.0f} ms   max {max(t):5.0f} ms")
    ratio = statistics.median(times["Brisquel.exe"]) / statistics.median(times["minimal dialog"])
    print(f"Brisquel.exe / minimal dialog, medians: {ratio:.2f}")


if __name__ == "__main__":
    main()
