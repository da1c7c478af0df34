#!/usr/bin/env python3
"""The program end to end, as a user runs it, driven by real X input (xdotool): each behaviour is
written once and checked on both programs, through one small adapter each.

  linux  brisquel on the display with_display.py gave it; it is found by its process id and
         clicked where the main template's dialog units put its controls.
  wine   Brisquel.exe in the suite's Wine prefix, where no COM device exists but the
         pseudo-terminals linked there (com31 to com39); its controls are located by a helper in
         the same Wine session (brisquel_probe), and Wine's relay trace shows its comm calls.

Usage: end_to_end_test.py linux --brisquel PATH --wm-close PATH --screenshots DIR [unittest options]
       end_to_end_test.py wine --exe PATH --probe PATH --wine-env PATH --settings REG --screenshots DIR
(DISPLAY if the runner has a display up, else the tests start a private Xvfb of their own.)"""
import argparse
import fcntl
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios as T
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from dialog_units import base_units, mul_div  # noqa: E402
from device_held import held_elsewhere  # noqa: E402
from fixed_settings import fixed_settings, unmet  # noqa: E402
from process_idle import idle  # noqa: E402
from with_display import display  # noqa: E402
from xwindows import popups_of, wait_for, window_ids  # noqa: E402

OPTIONS = None
WINDOW_TIMEOUT = 30
EXIT_TIMEOUT = 15


def tool(*command, env=None, timeout=30, check=True):
    return subprocess.run(command, env=env, check=check, capture_output=True, text=True, timeout=timeout).stdout


class NoKeyRepeat:
    """Key repeat off on the displays the suite types on, and back as it was after. xdotool holds
    a key down between two requests; on a busy machine the X server can pass its repeat delay in
    between, and a repeated Return closes the About box it has just opened. On the Wayland
    desktops the keys reach the program through the outer server and Xwayland, so both."""

    def __init__(self, env=None):
        env = env or os.environ
        self.displays = [dict(env)]
        if env.get("BRISQUEL_OUTER_DISPLAY") and env.get("DISPLAY") == env.get("BRISQUEL_XWAYLAND_DISPLAY"):
            outer = {name: value for name, value in env.items() if name != "XAUTHORITY"}
            self.displays.append(dict(outer, DISPLAY=env["BRISQUEL_OUTER_DISPLAY"]))
        self.was_on = [re.search(r"auto repeat:\s+on", tool("xset", "q", env=e)) is not None for e in self.displays]
        for display_env in self.displays:
            tool("xset", "r", "off", env=display_env)

    def close(self):
        for display_env, was_on in zip(self.displays, self.was_on):
            if was_on:
                tool("xset", "r", "on", env=display_env)


def cooked(attrs):
    """Settings far from what the program asks for, so the test sees that it changed them."""
    iflag, oflag, cflag, lflag, _, _, cc = attrs
    iflag |= T.IXON | T.IXOFF | T.ICRNL
    oflag |= T.OPOST | T.ONLCR
    cflag = (cflag & ~T.CSIZE) | T.CS7 | T.PARENB | T.CSTOPB | T.CRTSCTS
    lflag |= T.ICANON | T.ECHO | T.ISIG
    return [iflag, oflag, cflag, lflag, T.B38400, T.B38400, cc]


def pending_on(master):
    """How many bytes the program's side wrote that wait on the master side."""
    return int.from_bytes(fcntl.ioctl(master, T.FIONREAD, b"\0\0\0\0"), sys.byteorder)


def window_search(pid, caption, env=None):
    return tool("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", caption,
                env=env, check=False).split()


def geometry(window, env=None):
    info = tool("xwininfo", "-id", str(window), env=env)
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))  # noqa: E731
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def size_hints(window):
    hints = tool("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    return (tuple(map(int, minimum.groups())) if minimum else None,
            tuple(map(int, maximum.groups())) if maximum else None)


# ---------------------------------------------------------------------------------------------
# brisquel on Linux

class LinuxPort:
    """A pseudo-terminal named by its path. The test closes its own descriptor of the device
    before the program opens it (brisquel refuses a device another process has open, as Windows
    does) and reads the settings from the master side."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.name = os.ttyname(slave)
        fcntl.fcntl(self.master, fcntl.F_SETFL, fcntl.fcntl(self.master, fcntl.F_GETFL) | os.O_NONBLOCK)
        T.tcsetattr(slave, T.TCSANOW, cooked(T.tcgetattr(slave)))
        os.close(slave)
        self.initial = T.tcgetattr(self.master)

    def settings(self):
        return T.tcgetattr(self.master)

    def pending(self):
        return pending_on(self.master)

    def held_elsewhere(self):
        return held_elsewhere(self.name)

    def close(self):
        os.close(self.master)


class Program:
    """What both programs' adapters share: the started process, whether it runs, how it ended."""

    def running(self):
        return self.process.poll() is None

    def ended(self):
        """The exit status, or None if the program is still running after EXIT_TIMEOUT."""
        try:
            return self.process.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None


class LinuxProgram(Program):
    """One run of brisquel, found on the display by its process id."""

    # Where a user clicks, in dialog units of the main template: the centres of the controls, and
    # the background between the button rows.
    PLACES = {"open": (32, 79), "close": (120, 80), "press": (32, 120), "release": (120, 120),
              "background": (3, 100)}

    def __init__(self, platform, args, trace):
        del trace  # the device itself shows what was done to it
        self.platform = platform
        self.process = subprocess.Popen([OPTIONS.brisquel, *args], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=platform.env)
        self.main = self.wait_for_window("^Brisquel$")
        wait_for("the main window to take the keyboard", lambda: self.keyboard_window() == str(self.main))

    def ended(self):
        code = super().ended()
        # The window manager lets go of the window a moment after the process ends; the next
        # program's window, placed while it still counts, would land elsewhere (mutter does so).
        if code is not None:
            wait_for("the window manager to forget the window",
                     lambda: self.main not in window_ids("root", "_NET_CLIENT_LIST"))
        return code

    def wait_for_window(self, caption):
        def find():
            if self.process.poll() is not None:
                raise AssertionError("brisquel ended early (%s): %s" % (self.process.returncode,
                                                                    self.process.stderr.read().decode()))
            found = window_search(self.process.pid, caption)
            return int(found[0]) if found else None
        return wait_for("window " + caption, find, WINDOW_TIMEOUT)

    def window_gone(self, caption):
        return wait_for("window %s to close" % caption, lambda: not window_search(self.process.pid, caption))

    def point(self, dlu):
        x, y, width, height = geometry(self.main)
        unit_x, unit_y = base_units(width, height)
        return x + mul_div(dlu[0], unit_x, 4), y + mul_div(dlu[1], unit_y, 8)

    def click(self, place):
        x, y = self.point(self.PLACES[place])
        tool("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def type(self, text):
        tool("xdotool", "type", "--delay", "20", text)

    def key(self, *keys):
        # Typed where the keyboard is, as a user does: after an About box closes, a manager may
        # take a moment to give it back to the main window (Weston about two seconds).
        wait_for("a window of brisquel to have the keyboard", self.has_keyboard)
        tool("xdotool", "key", *keys)

    @staticmethod
    def keyboard_window():
        """The window with the keyboard as xdotool names it, "" while none has (xdotool then fails:
        Weston leaves the focus on no window for a moment at a start and after an About box)."""
        return tool("xdotool", "getwindowfocus", check=False, timeout=10).strip()

    def has_keyboard(self):
        focus = self.keyboard_window()
        return focus != "" and focus in window_search(self.process.pid, "")

    def click_close_button(self):
        tool(OPTIONS.wm_close, str(self.main))

    def open_about_from_the_keyboard(self):
        self.key("shift+F10")  # the system menu; Alt+Space is the window manager's where one runs
        wait_for("the system menu", lambda: popups_of(self.main))
        self.key("a")
        about = self.wait_for_window("^About Brisquel$")
        wait_for("the About box to take the keyboard", lambda: self.keyboard_window() == str(about))
        time.sleep(0.2)
        return about

    def appearance(self):
        """Where the window is and every pixel of it, as brisquel draws it with the keyboard: a
        window manager maps and focuses the window by itself, and a busy program paints it
        later (in between, the window is black, or lacks the field's caret)."""
        wait_for("brisquel to draw the window with the keyboard", lambda: idle(self.process.pid))
        pixels = subprocess.run(["import", "-window", str(self.main), "rgb:-"], check=True,
                                capture_output=True, timeout=10).stdout
        return geometry(self.main), pixels

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


class Linux:
    name = "linux"
    Program = LinuxProgram

    def __init__(self):
        self.display = display()
        self.display.__enter__()
        # A home of the test's own, so that what the program stores there shows (caches, such as
        # fontconfig's, go elsewhere).
        self.home = tempfile.mkdtemp(prefix="brisquel-home-")
        self.cache = tempfile.mkdtemp(prefix="brisquel-cache-")
        self.env = dict(os.environ, HOME=self.home, XDG_CACHE_HOME=self.cache)
        self.repeat = NoKeyRepeat()

    def close(self):
        self.repeat.close()
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.cache, ignore_errors=True)
        self.display.__exit__(None, None, None)

    def port(self, number):
        del number
        return LinuxPort()

    def screenshot_name(self, name):
        wm = os.environ.get("BRISQUEL_WM", "")
        return name.replace(".png", "-%s.png" % wm) if wm and wm != "none" else name

    def argument_lists(self, port):
        """What a user might pass; the X toolkit's own options among them."""
        return [
            ["-geometry", "10x10+0+0"],
            ["-iconic"],
            ["-display", ":999"],
            ["-fg", "red", "-bg", "blue"],
            ["-scheme", "plastic"],
            ["COM1", "--help", "/dev/ttyS0", port.name],
        ]

    def check_open(self, test, port, program):
        del program
        test.assertTrue(port.held_elsewhere(), "a second open got the device while brisquel holds it")

    def check_closed(self, test, port, program):
        del test, program
        wait_for("the device to be released", lambda: not port.held_elsewhere())

    # Every size the icon group holds.
    ICON_SIZES = [16, 32, 48]

    def stored_settings(self):
        """Anything the program left in its home, folders too."""
        found = []
        for folder, folders, files in os.walk(self.home):
            found += [os.path.relpath(os.path.join(folder, name), self.home) for name in folders + files]
        return found


# ---------------------------------------------------------------------------------------------
# Brisquel.exe under Wine

class WinePort:
    """A pseudo-terminal linked into the prefix as COMn; the test keeps its slave side open, so
    the settings the program writes stay readable from the master side after it closes."""

    def __init__(self, dosdevices, number):
        assert 30 <= number <= 39, "this suite's COM numbers are 30 to 39"
        self.number = number
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        T.tcsetattr(self.slave, T.TCSANOW, cooked(T.tcgetattr(self.slave)))
        self.initial = T.tcgetattr(self.master)
        self.link = os.path.join(dosdevices, f"com{number}")
        self.relink()

    @property
    def name(self):
        # From COM10 on, Windows takes a bare "COMn" for a file name; the device needs \\.\.
        return f"\\\\.\\COM{self.number}"

    def relink(self):
        """(Re)makes the link: Wine's device manager clears COM links while a prefix starts up."""
        if os.path.islink(self.link) and os.readlink(self.link) == self.path:
            return
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(self.path, self.link)

    def settings(self):
        return T.tcgetattr(self.master)

    def pending(self):
        readable, _, _ = select.select([self.master], [], [], 0)
        return len(os.read(self.master, 4096)) if readable else 0

    def close(self):
        if os.path.islink(self.link) and os.readlink(self.link) == self.path:
            os.unlink(self.link)
        os.close(self.slave)
        os.close(self.master)


class Trace:
    """Wine's relay trace of one process, filtered while it runs down to the comm calls."""

    PATTERN = re.compile(r"(Call|Ret)\s+KERNEL32\.(CreateFileA|CloseHandle|SetCommState|SetCommTimeouts|"
                         r"EscapeCommFunction|WriteFile|WriteFileEx|TransmitCommChar)\((.*)")

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("latin-1")
            if "KERNEL32." in line and self.PATTERN.search(line):
                with self.lock:
                    self.lines.append(line.rstrip())
        stream.close()

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def wait_for(self, predicate, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate(self.snapshot()):
                return True
            time.sleep(0.05)
        return predicate(self.snapshot())


class WineProgram(Program):
    """One run of Brisquel.exe, its main window found by the process id Wine gives it."""

    IDS = {"open": 1004, "close": 1005, "press": 1000, "release": 1001}
    IDC_NIKON_IR = 1003

    def __init__(self, platform, args, trace):
        self.platform = platform
        env = dict(platform.env, WINEDEBUG="+relay" if trace else "-all")
        self.process = subprocess.Popen(["wine", OPTIONS.exe, *args], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE if trace else subprocess.DEVNULL)
        self.trace = Trace(self.process.stderr) if trace else None
        self.main = self.wait_for_window("^Brisquel$")

    def xdotool(self, *args, check=True):
        return tool("xdotool", *args, env=self.platform.env, check=check)

    def wait_for_window(self, caption):
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"Brisquel.exe ended ({self.process.returncode}) before showing {caption}")
            found = window_search(self.process.pid, caption, env=self.platform.env)
            return found[0] if found else None
        return wait_for("window " + caption, find, WINDOW_TIMEOUT)

    def window_gone(self, caption):
        return wait_for("window %s to close" % caption,
                        lambda: not window_search(self.process.pid, caption, env=self.platform.env))

    def layout(self):
        """The window's rectangle, its close button and its controls, from inside Wine."""
        out = tool("wine", OPTIONS.probe, self.main, env=self.platform.env)
        layout = {"controls": {}}
        for line in out.splitlines():
            words = line.split()
            if words[0] == "window":
                layout["window"] = tuple(map(int, words[1:5]))
            elif words[0] == "close":
                layout["close"] = tuple(map(int, words[1:3]))
            else:
                layout["controls"][int(words[0])] = (tuple(map(int, words[1:5])), words[5])
        return layout

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.main)

    def click_at(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def click(self, place):
        controls = self.layout()["controls"]
        if place == "background":
            # Right of the check box, above Close Port: the dialog's bare background.
            self.click_at(controls[self.IDS["close"]][0][0] + 10, sum(controls[self.IDC_NIKON_IR][0][1::2]) // 2)
            return
        (left, top, right, bottom), _ = controls[self.IDS[place]]
        self.click_at((left + right) // 2, (top + bottom) // 2)

    def type(self, text):
        self.focus()
        self.xdotool("type", "--delay", "20", text)

    def key(self, *keys):
        self.focus()
        self.xdotool("key", "--delay", "50", *keys)

    def click_close_button(self):
        self.click_at(*self.layout()["close"])

    def open_about_from_the_keyboard(self):
        # Alt+Space, up to the last entry (the About entry), Enter; Wine's menu is a window of the
        # program's own, mapped over the dialog (override-redirect, as the dialog is here).
        self.key("alt+space")
        wait_for("the system menu", lambda: popups_of(int(self.main)))
        self.key("Up", "Return")
        about = self.wait_for_window("^About Brisquel$")
        time.sleep(0.5)
        return about

    def appearance(self):
        """Where the window and each of its controls are."""
        return self.layout()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stderr is not None and self.trace is not None:
            self.trace.thread.join(timeout=5)


class Wine:
    name = "windows"
    Program = WineProgram

    def __init__(self):
        self.display = display()
        self.display.__enter__()
        script = '. "$1" && brisquel_wine_prepare >&2 && env -0'
        out = subprocess.run(["bash", "-c", script, "-", OPTIONS.wine_env], check=True, capture_output=True).stdout
        self.env = dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)
        self.env["WINEDEBUG"] = "-all"
        self.dosdevices = os.path.join(self.env["WINEPREFIX"], "dosdevices")
        # A Wine process that lives as long as the tests keeps the prefix's server and devices up
        # between runs, so each run starts warm and the COM links stay as the tests made them.
        self.keeper = subprocess.Popen(["wine", "cmd"], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tool("wine", "regedit", "/S", OPTIONS.settings, env=self.env)
        self.repeat = NoKeyRepeat(self.env)

    def close(self):
        self.repeat.close()
        self.keeper.stdin.close()
        self.keeper.wait(timeout=60)
        self.display.__exit__(None, None, None)

    def port(self, number):
        return WinePort(self.dosdevices, number)

    def screenshot_name(self, name):
        return name

    def argument_lists(self, port):
        port.relink()
        return [[port.name, "/regserver", "-geometry", "10x10+0+0", "-iconic", "/?"]]

    def check_open(self, test, port, program):
        del test, port, program  # Wine's trace shows the open; it is read once the port is closed

    def check_closed(self, test, port, program):
        """Wine's trace: one exclusive open of the device, its handle closed once, nothing written."""
        name = re.escape(port.name.replace("\\", "\\\\"))
        opened = re.compile(r'Call KERNEL32\.CreateFileA\([0-9a-f]+ "' + name + r'",([0-9a-f]+),([0-9a-f]+),'
                            r"([0-9a-f]+),([0-9a-f]+),([0-9a-f]+),([0-9a-f]+)\)")
        returned = re.compile(r"Ret  KERNEL32\.CreateFileA\(\) retval=([0-9a-f]+)")

        def open_and_close(lines):
            """The open of the pty's device with its handle, and the close of that handle after."""
            for i, line in enumerate(lines):
                call = opened.search(line)
                if not call:
                    continue
                ret = next((returned.search(later) for later in lines[i + 1:] if returned.search(later)), None)
                if ret is None:
                    return None
                handle = ret.group(1)
                closes = [later for later in lines[i + 1:] if f"Call KERNEL32.CloseHandle({handle})" in later]
                return call.groups(), handle, closes
            return None

        found = program.trace.wait_for(lambda lines: (open_and_close(lines) or (0, 0, []))[2], timeout=10)
        result = open_and_close(program.trace.snapshot())
        test.assertIsNotNone(result, "no CreateFileA of the device in Wine's trace:\n" +
                             "\n".join(program.trace.snapshot()[-20:]))
        (access, share, security, disposition, flags, template), handle, closes = result
        test.assertEqual(access, "c0000000", "access: GENERIC_READ | GENERIC_WRITE")
        test.assertEqual(share, "00000000", "share mode: the open must be exclusive")
        test.assertEqual((security, disposition, flags, template), ("00000000", "00000003", "00000000", "00000000"),
                         "no security attributes, OPEN_EXISTING, no flags, no template")
        test.assertNotEqual(handle, "ffffffff", "the open failed")
        test.assertTrue(found, f"Close Port did not close handle {handle}")
        test.assertEqual(len(closes), 1, f"handle {handle} closed {len(closes)} times")
        for line in program.trace.snapshot():
            if handle in line or port.name.replace("\\", "\\\\") in line:
                print("wine:", line, file=sys.stderr)
        writes = [line for line in program.trace.snapshot() if re.search(r"Write|TransmitCommChar", line)]
        test.assertEqual(writes, [], "the program wrote to a device")

    # Wine's X driver publishes the one icon size it picks itself.
    ICON_SIZES = None

    def stored_settings(self):
        """The settings root a generated MFC program would create."""
        query = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Local AppWizard-Generated Applications"],
                               env=self.env, capture_output=True, text=True)
        return [query.stdout] if query.returncode == 0 else []


PLATFORMS = {"linux": Linux, "wine": Wine}


# ---------------------------------------------------------------------------------------------
# The behaviours, once

class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.platform = PLATFORMS[OPTIONS.platform]()

    @classmethod
    def tearDownClass(cls):
        cls.platform.close()

    def start(self, *args, trace=False):
        program = self.platform.Program(self.platform, args, trace)
        self.addCleanup(program.kill)
        return program

    def pty(self, number):
        port = self.platform.port(number)
        self.addCleanup(port.close)
        return port

    def assert_ends(self, program, how):
        code = program.ended()
        self.assertIsNotNone(code, f"{how}: the process is still running {EXIT_TIMEOUT} s later")
        self.assertEqual(code, 0, f"{how}: exit code")

    def screenshot(self, window, name):
        os.makedirs(OPTIONS.screenshots, exist_ok=True)
        path = os.path.join(OPTIONS.screenshots, self.platform.screenshot_name(name))
        tool("import", "-window", str(window), path, env=getattr(self.platform, "env", None))
        colours = tool("convert", path, "-format", "%k", "info:").strip()
        self.assertGreater(int(colours), 8, f"{name} looks blank ({colours} colours)")
        print(f"screenshot: {path}", file=sys.stderr)

    def test_open_configures_the_typed_device_exclusively_and_close_releases_it_sending_nothing(self):
        port = self.pty(31)
        self.assertFalse(all(fixed_settings(port.settings()).values()), "the pty starts out configured")
        program = self.start(trace=True)
        if hasattr(port, "relink"):
            port.relink()
        program.type(port.name)
        program.click("open")
        try:
            wait_for("the settings", lambda: all(fixed_settings(port.settings()).values()))
        except AssertionError:
            self.fail("not configured: %s" % unmet(fixed_settings(port.settings())))
        self.platform.check_open(self, port, program)

        # The lines move too; a pty has none, so the calls fail and nothing else happens.
        program.click("press")
        program.click("release")
        program.click("close")
        self.platform.check_closed(self, port, program)
        self.assertEqual(port.pending(), 0, "a byte reached the pty")

        program.key("Escape")
        self.assert_ends(program, "Escape after Close Port")
        self.assertEqual(port.pending(), 0, "a byte reached the pty")

    def test_enter_escape_and_the_close_button_each_end_the_process(self):
        endings = {
            "Enter in the device field": lambda program: program.key("Return"),
            "Escape": lambda program: program.key("Escape"),
            "the caption's close button": lambda program: program.click_close_button(),
        }
        for how, end in endings.items():
            with self.subTest(how):
                program = self.start()
                end(program)
                self.assert_ends(program, how)

    def test_command_line_arguments_change_nothing(self):
        baseline = self.start()
        expected = baseline.appearance()
        baseline.key("Escape")
        self.assert_ends(baseline, "plain start")

        port = self.pty(32)
        for args in self.platform.argument_lists(port):
            with self.subTest(" ".join(args)):
                program = self.start(*args)
                self.assertTrue(program.appearance() == expected, "the window or its controls differ with %s" % args)
                self.assertEqual(port.settings(), port.initial, "a device named on the command line was opened")
                program.type("x")  # still the same live dialog: the field takes input, Escape ends it
                program.key("Escape")
                self.assert_ends(program, "Escape, started with %s" % args)
        self.assertEqual(port.pending(), 0, "a data byte reached the pty")

    def test_no_settings_are_stored(self):
        program = self.start()
        program.key("Escape")
        self.assert_ends(program, "Escape")
        self.assertEqual(self.platform.stored_settings(), [], "the program stored settings")

    def assert_fixed_size(self, window, what):
        _, _, width, height = geometry(window, env=getattr(self.platform, "env", None))
        self.assertEqual(size_hints(window), ((width, height), (width, height)), what + " can be resized")

    def test_fixed_size_windows_and_the_about_box_from_the_keyboard_photographed(self):
        program = self.start()
        self.assert_fixed_size(program.main, "the main window")
        if self.platform.ICON_SIZES:
            icons = re.findall(r"Icon \((\d+) x (\d+)\)", tool("xprop", "-id", str(program.main), "_NET_WM_ICON"))
            self.assertEqual(sorted(int(w) for w, h in icons if w == h), self.platform.ICON_SIZES)
        # A click on the dialog's bare background activates it, as a user's would; then the
        # pointer leaves, so no button looks hovered.
        program.click("background")
        tool("xdotool", "mousemove", "--sync", "0", "0", env=getattr(self.platform, "env", None))
        time.sleep(0.5)  # painted
        self.screenshot(program.main, "%s-main.png" % self.platform.name)

        about = program.open_about_from_the_keyboard()
        self.assert_fixed_size(about, "the About box")
        self.screenshot(about, "%s-about.png" % self.platform.name)
        program.key("Return")
        self.assertTrue(program.window_gone("^About Brisquel$"), "Enter left the About box open")
        self.assertTrue(program.running(), "closing the About box ended the program")
        program.key("Escape")
        self.assert_ends(program, "Escape after the About box")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="platform", required=True)
    linux = commands.add_parser("linux")
    linux.add_argument("--brisquel", required=True)
    linux.add_argument("--wm-close", required=True)
    linux.add_argument("--screenshots", required=True)
    wine = commands.add_parser("wine")
    wine.add_argument("--exe", required=True)
    wine.add_argument("--probe", required=True)
    wine.add_argument("--wine-env", required=True)
    wine.add_argument("--settings", required=True)
    wine.add_argument("--screenshots", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
