#!/usr/bin/env python3
"""Runs a command on an X display: the one the environment names or, when there is none or when
a window manager or a DPI is asked for, a private Xvfb started for it (the server picks a free
number) and stopped after it. With --wm openbox or --wm xfwm4 that window manager runs on the
private display from before the command starts (once it has taken the root and, for openbox,
finished starting) until it ends; xfwm4
gets a session bus of its own. --wm mutter (GNOME's, X11 mode) and --wm kwin (KDE's kwin_x11)
run the same way, each on a bus of its own, and everything they started is ended with them.
--wm xwayland is GNOME's Wayland session in small: mutter as a Wayland compositor nested in the
private Xvfb, the command on the Xwayland display it starts, xdotool's input sent to the Xvfb;
--wm weston is the same with Weston (its X11 back end, its own X window manager).
--dpi sets the screen's DPI, --xft-dpi the Xft.dpi resource a desktop publishes. Also
importable: `with display(wm=..., dpi=...): ...`. The one starter of displays for the tests, the
scripts (scripts/display-and-wine.sh) and the benchmarks: --serve starts a plain private Xvfb, prints its
name (":N") and keeps it until it is signalled.

Usage: with_display.py [--wm none|openbox|xfwm4|mutter|kwin|xwayland|weston] [--dpi N] [--xft-dpi N] COMMAND...
       with_display.py --serve"""
import argparse
import contextlib
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WINDOW_MANAGERS = {
    "none": None,
    "openbox": ["openbox", "--sm-disable"],
    # The settings daemon xfwm4 asks for is reached over D-Bus: a private session bus.
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--sm-client-disable", "--compositor=off"],
    # The two largest desktops' managers, each on a session bus of its own as in a desktop session:
    # mutter (GNOME) in its X11 mode, and kwin_x11 (KDE Plasma) with its Breeze decoration.
    "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"],
    "kwin": ["dbus-run-session", "--", "kwin_x11", "--replace"],
}
# What a manager needs around it: KWin is a Qt program (its X11 platform plugin), and mutter and
# KWin draw with GL, which here is Mesa's software renderer. That renderer starts a thread a core
# by default, for every manager of every run at once; a small desktop draws well on one.
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1", "LP_NUM_THREADS": "1"}
MANAGER_ENVIRONMENT = {
    "mutter": SOFTWARE_GL,
    "kwin": {**SOFTWARE_GL, "QT_QPA_PLATFORM": "xcb"},
}
# Openbox takes the root long before its event loop runs: a window mapped in between is seen by its
# start-up scan of existing windows, fails to be managed there and is never managed after (no frame,
# no focus). It runs a command once it has started; the command marks it ready.
MANAGER_READY_OPTION = {"openbox": "--startup"}
# Files a manager reads from its configuration folder.
MANAGER_CONFIG = {
    "kwin": {"kwinrc": "[org.kde.kdecoration2]\nlibrary=org.kde.breeze\ntheme=Breeze\n"},
}
# A manager that has not taken the display by then has failed (a loaded machine starts one in a
# few seconds).
WM_START_TIMEOUT = 60.0
WM_STOP_TIMEOUT = 5.0


def _xprop_root(name):
    found = subprocess.run(["xprop", "-root", "-notype", name], capture_output=True, text=True, timeout=10)
    return found.stdout.strip() if found.returncode == 0 else ""


def window_manager_running():
    """Whether a window manager holds the root: an EWMH supporting window that names itself."""
    line = _xprop_root("_NET_SUPPORTING_WM_CHECK")
    if "window id #" not in line:
        return False
    child = line.split("#")[-1].strip().split(",")[0]
    own = subprocess.run(["xprop", "-id", child, "-notype", "_NET_SUPPORTING_WM_CHECK"],
                         capture_output=True, text=True, timeout=10).stdout
    return own.strip().endswith(child)


# A loaded machine starts an Xvfb in a second or two; one that has named no display by then hangs.
XVFB_START_TIMEOUT = 30.0


def first_line(source, what, timeout):
    """The first line a helper writes to `source` (a descriptor, or a pipe's file object), without
    its end of line: "" when the helper ends before writing one. Raises, naming `what`, when none
    has come within `timeout` seconds, rather than wait without end on a helper that hangs."""
    descriptor = source if isinstance(source, int) else source.fileno()
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([descriptor], [], [], left)[0]:
            raise RuntimeError("%s did not come within %.0f s (had %r)" % (what, timeout, line.decode(errors="replace")))
        chunk = os.read(descriptor, 1)  # a byte at a time: what follows the line stays for its reader
        if not chunk:
            break
        line += chunk
    return line.decode(errors="replace").strip()


@contextlib.contextmanager
def _xvfb(dpi, plain=False):
    """A private Xvfb (the server picks a free number and writes it to us: -displayfd). A plain
    one is the server's defaults; the display tests' keeps its root properties and has a DPI."""
    read_end, write_end = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]
    if not plain:
        # -noreset: root properties such as the resource manager string outlive each client.
        command += ["-noreset", "-dpi", str(dpi or 96)]
    xvfb = subprocess.Popen(command, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = first_line(read_end, "Xvfb's display number", XVFB_START_TIMEOUT)
    except RuntimeError:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    try:
        yield ":" + number
    finally:
        _stop_xvfb(xvfb, int(number))


# An Xvfb that has not ended this long after SIGTERM will not end of itself.
XVFB_STOP_TIMEOUT = 10.0


def _stop_xvfb(xvfb, number):
    """Ends the Xvfb of display `number`: SIGTERM, and where that has not ended it within
    XVFB_STOP_TIMEOUT seconds, SIGKILL, said on standard error with what the server was doing, and
    the lock and socket it had no chance to remove taken away. Raises if even SIGKILL does not end
    it, rather than wait without end."""
    xvfb.terminate()
    try:
        xvfb.wait(timeout=XVFB_STOP_TIMEOUT)
        return
    except subprocess.TimeoutExpired:
        pass
    state = "?"
    with contextlib.suppress(OSError, IndexError):
        with open("/proc/%d/stat" % xvfb.pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    print("with_display.py: Xvfb :%d (pid %d, state %s) still ran %.0f s after SIGTERM; killed it"
          % (number, xvfb.pid, state, XVFB_STOP_TIMEOUT), file=sys.stderr, flush=True)
    xvfb.kill()
    try:
        xvfb.wait(timeout=XVFB_STOP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise RuntimeError("Xvfb :%d (pid %d) still runs after SIGKILL" % (number, xvfb.pid)) from None
    _remove_stale_display_files([number])


@contextlib.contextmanager
def _window_manager(name):
    """The manager `name` on the display, from when it holds the root until the block ends; its
    process group (the manager, and the bus and what the bus started for it) is ended after."""
    command = WINDOW_MANAGERS[name]
    if command is None:
        yield
        return
    program = command[command.index("--") + 1] if "--" in command else command[0]
    missing = [p for p in (command[0], program) if shutil.which(p) is None]
    if missing:
        raise RuntimeError("not installed: " + ", ".join(missing))
    # Its own configuration and cache folders, so that two runs share no state.
    home = tempfile.mkdtemp(prefix="brisquel-wm-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_RUNTIME_DIR=home, **MANAGER_ENVIRONMENT.get(name, {}))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("WAYLAND_DISPLAY", None)
    os.makedirs(env["XDG_CONFIG_HOME"])
    for file, text in MANAGER_CONFIG.get(name, {}).items():
        with open(os.path.join(env["XDG_CONFIG_HOME"], file), "w") as config:
            config.write(text)
    ready = None
    if name in MANAGER_READY_OPTION:
        ready = os.path.join(home, "ready")
        command = command + [MANAGER_READY_OPTION[name], "touch " + ready]
    log = open(os.path.join(home, "wm.log"), "w")
    _adopt_orphans()
    manager = subprocess.Popen(command, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        deadline = time.monotonic() + WM_START_TIMEOUT
        while not (window_manager_running() and (ready is None or os.path.exists(ready))):
            if _ended(manager) is not None or time.monotonic() > deadline:
                log.flush()
                with open(log.name) as text:
                    raise RuntimeError("%s did not take the display: %s" % (name, text.read()[-2000:]))
            time.sleep(0.05)
        yield
        _check_still_running(manager, name, log)
    finally:
        _stop_group(manager, WM_STOP_TIMEOUT)
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def _ended(process):
    """The exit status of `process` once it has ended (minus the signal that ended it), None while
    it runs. It is not reaped here: until _stop_group reaps it, its number, and so its process
    group's, can be nobody else's, and signalling the group reaches only what it started."""
    if process.returncode is not None:
        return process.returncode
    info = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    if info is None:
        return None
    return -info.si_status if info.si_code in (os.CLD_KILLED, os.CLD_DUMPED) else info.si_status


def _check_still_running(manager, name, log):
    """Raises when the manager ended before the command did: what ran after that ran on a bare
    display, not on the desktop it was started for, however it ended. Its log says why."""
    status = _ended(manager)
    if status is None:
        return
    log.flush()
    with open(log.name, errors="replace") as text:
        said = text.read()[-4000:]
    raise RuntimeError("%s ended (status %d) while the command ran; its last words:\n%s" % (name, status, said))


def _adopt_orphans():
    """Makes this process the one that inherits the orphans of what it starts (the window manager's
    helpers once their parent has gone), so that it can reap them rather than leave zombies."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _reap_members(group):
    """Reaps the ended processes of process group `group` that are ours to reap, and returns those
    that still run."""
    living = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue  # ended while we looked
        state, parent, member_group = fields[0], int(fields[1]), int(fields[2])
        if member_group != group:
            continue
        if state not in ("Z", "X") or _threads_left(entry):
            # A process whose first thread has ended shows as a zombie while its other threads
            # still run (mutter's, ending): it has not ended yet.
            living.append(int(entry))
        elif parent == os.getpid():
            with contextlib.suppress(ChildProcessError):
                os.waitpid(int(entry), os.WNOHANG)
    return living


def _threads_left(pid):
    """Whether threads of process `pid` other than its first still run."""
    try:
        return any(task != pid for task in os.listdir("/proc/%s/task" % pid))
    except OSError:
        return False


def _stop_group(manager, grace=5.0):
    """Ends the manager and everything it started, and reaps them: its own process group, started
    here (its helpers that lost their parent are ours: _adopt_orphans). The group's first process
    may end at once (dbus-run-session does on SIGTERM) while the rest still run, so the wait is for
    the whole group, and whatever is left after `grace` seconds is killed. The display goes only
    after that, so that nothing is left to spin on a server that is gone."""
    group = manager.pid
    with contextlib.suppress(ProcessLookupError):
        os.killpg(group, signal.SIGTERM)
    deadline = time.monotonic() + grace
    killed = False
    while True:
        manager.poll()  # reaps the first process, our child, once it has ended
        left = _reap_members(group)
        if not left:
            break
        if time.monotonic() > deadline:
            if killed:
                raise RuntimeError("still running after SIGKILL: %s" % left)
            with contextlib.suppress(ProcessLookupError):
                os.killpg(group, signal.SIGKILL)
            killed = True
            deadline = time.monotonic() + grace
        time.sleep(0.02)
    manager.wait()
    _reap_members(group)


# The Xwayland desktops: a Wayland compositor nested in the private Xvfb (its output a window
# there), with Xwayland for X clients. The test's X clients live on Xwayland's display; what a
# user's hands do goes to the outer server, into the compositor's window, so that the compositor
# routes it (a click can land on the compositor's own background, which no X client sees).
# xdotool's input commands are sent there by a stand-in first in PATH. Two compositors: mutter
# (GNOME's on Wayland in small) and Weston (the reference compositor, with its own X manager).
X11_SOCKETS = "/tmp/.X11-unix"
XDOTOOL_INPUT = {"key", "keydown", "keyup", "type", "mousemove", "mousemove_relative", "click", "mousedown",
                 "mouseup", "sleep"}
# Weston's settings: no screen lock, no idle blanking, no panel (a desktop of windows alone), and
# no on-screen keyboard client.
WESTON_CONFIG = "[core]\nidle-time=0\nxwayland=true\n[shell]\nlocking=false\npanel-position=none\n" \
                "[input-method]\npath=\n"
COMPOSITORS = {
    # mutter looks for Xwayland's two display numbers (the public one and one for its own
    # services) upwards from :0 and gives up after 50 taken, which a machine running the display
    # tests at once reaches: every run has an Xvfb there. Under GDM it looks from :1024, where no
    # Xvfb picks; that is the one setting of the start mutter 43 has, and the one thing it changes.
    "xwayland": {
        "command": ["dbus-run-session", "--", "mutter", "--wayland", "--nested", "--sm-disable",
                    "--wayland-display", "brisquel-wayland"],
        "programs": ["dbus-run-session", "mutter", "Xwayland"],
        "environment": {"RUNNING_UNDER_GDM": "1", "MUTTER_DEBUG_DUMMY_MODE_SPECS": "1280x1024", **SOFTWARE_GL},
        "displays": r"Using public X11 display :(\d+), \(using :(\d+) for",
        "window": "mutter",
        "authority": ".mutter-Xwaylandauth",
    },
    # Weston's X11 back end on the pixman renderer; it starts Xwayland on the first X client, on
    # the first display number whose lock file it can make (the Xvfbs' locks keep it off theirs,
    # and _reserve_taken_displays the numbers other roots' servers hold).
    "weston": {
        "command": ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--socket=brisquel-wayland",
                    "--width=1280", "--height=1024", "--idle-time=0", "--config={home}/weston.ini"],
        "programs": ["weston", "Xwayland"],
        "environment": {},
        "displays": r"xserver listening on display :(\d+)",
        # Weston goes on with a display number whose abstract socket another root's server took
        # after _reserve_taken_displays looked: its clients would reach that server. Such a start
        # is ended, and the next one has that number reserved too.
        "collided": r"failed to bind to @/tmp/\.X11-unix/X(\d+): Address already in use",
        "window": "Weston Compositor",
        "authority": None,
    },
}


# How many starts of Weston a run tries, each on a number other roots' servers took after the last.
COLLISIONS_TRIED = 5


def _reserve_taken_displays(also=()):
    """Lock files, in this /tmp, for the X display numbers whose abstract sockets are taken but
    have no lock file here (a server of another root, in another mount namespace and the same
    network namespace, holds them: Weston looks only at lock files before it takes a number), and
    for the numbers `also`. The locks name this process, which lives while the desktop starts.
    Returns the files made."""
    taken = set(also)
    try:
        with open("/proc/net/unix") as table:
            for line in table:
                found = re.search(r"@/tmp/\.X11-unix/X(\d+)$", line.strip())
                if found:
                    taken.add(int(found.group(1)))
    except OSError:
        pass
    made = []
    for number in sorted(taken):
        path = "/tmp/.X%d-lock" % number
        try:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except OSError:
            continue  # a lock of this root's own, or one made meanwhile
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        made.append(path)
    return made


@contextlib.contextmanager
def _xwayland_desktop(outer, name):
    compositor = COMPOSITORS[name]
    missing = [p for p in compositor["programs"] if shutil.which(p) is None]
    if missing:
        raise RuntimeError("not installed: " + ", ".join(missing))
    home = tempfile.mkdtemp(prefix="brisquel-wm-")
    os.chmod(home, 0o700)
    with open(os.path.join(home, "weston.ini"), "w") as config:
        config.write(WESTON_CONFIG)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_RUNTIME_DIR=home, **compositor["environment"])
    for variable in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY"):
        env.pop(variable, None)
    log_path = os.path.join(home, "wm.log")
    log = open(log_path, "w")
    command = [word.format(home=home) for word in compositor["command"]]
    _adopt_orphans()
    saved = {variable: os.environ.get(variable) for variable in ("DISPLAY", "XAUTHORITY", "PATH")}
    numbers = []
    collided = []
    reserved = _reserve_taken_displays() if name == "weston" else []

    def start():
        return subprocess.Popen(command, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                start_new_session=True)

    manager = start()
    try:
        deadline = time.monotonic() + WM_START_TIMEOUT

        def fail(what):
            log.flush()
            with open(log_path) as text:
                return RuntimeError("the %s desktop %s: %s" % (name, what, text.read()[-2000:]))

        inner = None
        while inner is None:
            if _ended(manager) is not None or time.monotonic() > deadline:
                raise fail("did not start")
            with open(log_path) as text:
                said = text.read()
            found = re.search(compositor["displays"], said)
            clash = found is not None and found.group(1) in re.findall(compositor.get("collided", "^$"), said)
            if clash and len(collided) < COLLISIONS_TRIED:
                # Another server holds the number: this start goes, and the next keeps off it.
                collided.append(int(found.group(1)))
                _stop_group(manager, WM_STOP_TIMEOUT)
                _remove_stale_display_files([int(number) for number in found.groups()])
                for path in reserved:
                    os.unlink(path)
                reserved = _reserve_taken_displays(collided)
                log.seek(0)
                log.truncate()
                manager = start()
                continue
            if found:
                if clash:
                    raise fail("found no display number of its own after %d tries" % len(collided))
                numbers = [int(number) for number in found.groups()]
                inner = ":%d" % numbers[0]
            time.sleep(0.05)
        for path in reserved:  # the compositor has its number: the others' are theirs again
            os.unlink(path)
        reserved = []
        authority = [os.path.join(home, f) for f in os.listdir(home)
                     if compositor["authority"] and f.startswith(compositor["authority"])]
        os.environ["DISPLAY"] = inner
        if authority:
            os.environ["XAUTHORITY"] = authority[0]
        else:
            os.environ.pop("XAUTHORITY", None)
        while not window_manager_running():
            if _ended(manager) is not None or time.monotonic() > deadline:
                raise fail("did not take Xwayland's display")
            time.sleep(0.05)
        # The keyboard of the outer server to the compositor's window.
        outer_env = dict(os.environ, DISPLAY=outer)
        outer_env.pop("XAUTHORITY", None)
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=outer_env, capture_output=True, text=True,
                              timeout=10).stdout
        nested = re.findall(r"^\s+(0x[0-9a-f]+) \"%s" % re.escape(compositor["window"]), tree, re.MULTILINE)
        if not nested:
            raise fail("has no window on the outer display")
        subprocess.run(["xdotool", "windowfocus", nested[0]], env=outer_env, check=True, timeout=10)
        _cross_pointer_into(outer)
        stand_in = os.path.join(home, "bin")
        os.makedirs(stand_in)
        with open(os.path.join(stand_in, "xdotool"), "w") as script:
            script.write('#!/bin/sh\nexec "%s" "%s" --xdotool "$@"\n' % (sys.executable, os.path.abspath(__file__)))
        os.chmod(os.path.join(stand_in, "xdotool"), 0o755)
        os.environ.update(BRISQUEL_XWAYLAND_DISPLAY=inner, BRISQUEL_OUTER_DISPLAY=outer,
                          BRISQUEL_XDOTOOL=shutil.which("xdotool"),
                          PATH=stand_in + os.pathsep + os.environ.get("PATH", ""))
        yield inner
        _check_still_running(manager, "the %s desktop" % name, log)
    finally:
        for variable, value in saved.items():
            if value is None:
                os.environ.pop(variable, None)
            else:
                os.environ[variable] = value
        for variable in ("BRISQUEL_XWAYLAND_DISPLAY", "BRISQUEL_OUTER_DISPLAY", "BRISQUEL_XDOTOOL"):
            os.environ.pop(variable, None)
        for path in reserved:
            os.unlink(path)
        _stop_group(manager, WM_STOP_TIMEOUT)
        _remove_stale_display_files(numbers)
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def _cross_pointer_into(outer):
    """Tells the compositor's window where the outer server's pointer is, by taking the pointer
    away from it and giving it back (a grab on the root and its release: a crossing out and in).
    Weston's X11 back end reads only motions relative to the place the last crossing into its
    window gave; its window is mapped under the pointer, and when that first crossing comes before
    its seat is ready it is lost, every motion then lands off by where the pointer was, and no
    click reaches a window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(outer.encode())
    if not connection:
        raise RuntimeError("no connection to the outer display " + outer)
    try:
        GRAB_MODE_ASYNC, CURRENT_TIME, GRAB_SUCCESS = 1, 0, 0
        status = x11.XGrabPointer(connection, x11.XDefaultRootWindow(connection), 0, 0, GRAB_MODE_ASYNC,
                                  GRAB_MODE_ASYNC, 0, 0, CURRENT_TIME)
        if status != GRAB_SUCCESS:
            raise RuntimeError("the outer display's pointer could not be taken (status %d)" % status)
        x11.XUngrabPointer(connection, CURRENT_TIME)
        x11.XSync(connection, 0)
    finally:
        x11.XCloseDisplay(connection)


def _remove_stale_display_files(numbers):
    """Removes what the nested desktop left of its displays once it has ended: mutter made their
    lock files and sockets, and when Xwayland goes first it ends without removing them. A socket
    nobody listens on and a lock whose process has gone are all that is taken away."""
    for number in numbers:
        lock = "/tmp/.X%d-lock" % number
        with contextlib.suppress(OSError, ValueError):
            with open(lock) as text:
                owner = int(text.read().strip())
            if not os.path.exists("/proc/%d" % owner):
                os.unlink(lock)
        path = os.path.join(X11_SOCKETS, "X%d" % number)
        if os.path.exists(path):
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.connect(path)
            except ConnectionRefusedError:
                with contextlib.suppress(OSError):
                    os.unlink(path)
            except OSError:
                pass
            finally:
                probe.close()


def xdotool_stand_in(arguments):
    """xdotool on the Xwayland desktop: a chain of input commands goes to the outer server (into
    the compositor), anything else to the display the caller is on."""
    real = os.environ["BRISQUEL_XDOTOOL"]
    env = dict(os.environ)
    words = [a for a in arguments if not a.startswith("-")]
    if (env.get("DISPLAY") == env.get("BRISQUEL_XWAYLAND_DISPLAY") and words
            and words[0] in XDOTOOL_INPUT and not any(a in ("search", "getwindowfocus") for a in arguments)):
        env["DISPLAY"] = env["BRISQUEL_OUTER_DISPLAY"]
        env.pop("XAUTHORITY", None)
    os.execve(real, [real, *arguments], env)


def set_xft_dpi(dpi):
    """Publishes Xft.dpi in the root window's resource manager string, as a desktop does."""
    if dpi:
        subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                        "Xft.dpi:\t%s\n" % dpi], check=True, timeout=10)
    else:
        subprocess.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=True, timeout=10)


@contextlib.contextmanager
def display(wm=None, dpi=None, xft_dpi=None):
    if os.environ.get("DISPLAY") and wm is None and dpi is None and xft_dpi is None:
        yield os.environ["DISPLAY"]
        return
    saved = os.environ.get("DISPLAY")
    with _xvfb(dpi) as name:
        os.environ["DISPLAY"] = name
        try:
            if xft_dpi:
                set_xft_dpi(xft_dpi)
            if wm in COMPOSITORS:
                with _xwayland_desktop(name, wm) as inner:
                    yield inner
                return
            with _window_manager(wm or "none"):
                yield name
        finally:
            if saved is None:
                os.environ.pop("DISPLAY", None)
            else:
                os.environ["DISPLAY"] = saved


def serve():
    """A plain private display for a script: its name on stdout, kept until a SIGTERM, SIGINT or
    SIGHUP comes."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(0))
    with _xvfb(None, plain=True) as name:
        print(name, flush=True)
        while True:
            signal.pause()
    return 0


def main():
    if sys.argv[1:] == ["--serve"]:
        return serve()
    if sys.argv[1:2] == ["--xdotool"]:
        return xdotool_stand_in(sys.argv[2:])
    parser = argparse.ArgumentParser(usage=__doc__.split("Usage: ")[-1])
    parser.add_argument("--wm", choices=sorted([*WINDOW_MANAGERS, *COMPOSITORS]))
    parser.add_argument("--dpi", type=int)
    parser.add_argument("--xft-dpi", type=int)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if not options.command:
        parser.error("no command")
    with display(options.wm, options.dpi, options.xft_dpi):
        environment = dict(os.environ, BRISQUEL_WM=options.wm or "")
        return subprocess.call(options.command, env=environment)


if __name__ == "__main__":
    sys.exit(main())
