#!/usr/bin/env python3
"""The real brisquel program end to end on X, driven by real input (xdotool): it configures, holds
and releases a pty typed into its field and sends it no byte; Enter, Escape and the close button
end it; command-line arguments change nothing; its windows are fixed-size, carry every icon size,
and are photographed into the build folder.

Usage: program_test.py --brisquel PATH --wm-close PATH --screenshots DIR [unittest options]"""
import argparse
import fcntl
import os
import re
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fixed_settings import fixed_settings, unmet  # noqa: E402
from with_display import display  # noqa: E402

OPTIONS = None

# Where a user clicks, in dialog units of the main template (152 x 134): the centres of the
# device field, Open Port and Close Port.
MAIN_SIZE_DLU = (152, 134)
FIELD_DLU = (60, 22)
OPEN_PORT_DLU = (32, 79)
CLOSE_PORT_DLU = (120, 80)


def tool(*command, timeout=10):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=timeout).stdout


def wait_for(what, probe, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def geometry(window):
    info = tool("xwininfo", "-id", str(window))
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))  # noqa: E731
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def size_hints(window):
    hints = tool("xprop", "-id", str(window), "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    return (tuple(map(int, minimum.groups())) if minimum else None,
            tuple(map(int, maximum.groups())) if maximum else None)


def mul_div(value, numerator, denominator):
    """Win32's MulDiv: the product over the divisor, halves rounded away from zero."""
    return (2 * value * numerator + denominator) // (2 * denominator)


def base_units(width, height):
    """The dialog base units that make the main template this many pixels."""
    unit_x = [u for u in range(1, 40) if mul_div(MAIN_SIZE_DLU[0], u, 4) == width]
    unit_y = [u for u in range(1, 40) if mul_div(MAIN_SIZE_DLU[1], u, 8) == height]
    assert unit_x and unit_y, "window %dx%d is no whole number of base units" % (width, height)
    return unit_x[0], unit_y[0]


class Program:
    """One run of brisquel, found on the display by its process id."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([OPTIONS.brisquel, *arguments], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.main = self.window("^Brisquel$")
        wait_for("the main window to take the keyboard",
                 lambda: tool("xdotool", "getwindowfocus").strip() == str(self.main))

    def window(self, caption):
        def find():
            if self.process.poll() is not None:
                raise AssertionError("brisquel ended early (%s): %s" % (self.process.returncode,
                                                                    self.process.stderr.read().decode()))
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", caption], capture_output=True, text=True)
            return int(found.stdout.split()[0]) if found.stdout.split() else None
        return wait_for("window " + caption, find)

    def point(self, dlu):
        x, y, width, height = geometry(self.main)
        unit_x, unit_y = base_units(width, height)
        return x + mul_div(dlu[0], unit_x, 4), y + mul_div(dlu[1], unit_y, 8)

    def click(self, dlu):
        x, y = self.point(dlu)
        tool("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def keys(self, *keys):
        tool("xdotool", "key", *keys)

    def ended(self, timeout=5.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


def screenshot(window, name):
    """A picture of the window's own area; under a window manager the name says which."""
    os.makedirs(OPTIONS.screenshots, exist_ok=True)
    wm = os.environ.get("BRISQUEL_WM", "")
    if wm and wm != "none":
        name = name.replace(".png", "-%s.png" % wm)
    path = os.path.join(OPTIONS.screenshots, name)
    tool("import", "-window", str(window), path)
    return path


def settings_of(fd):
    return fixed_settings(termios.tcgetattr(fd))


def held_elsewhere(path):
    """Whether another open file holds the device's exclusive lock, as a second open would find."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


class EndToEnd(unittest.TestCase):

    def test_typed_pty_is_configured_held_released_and_sent_nothing(self):
        master, slave = os.openpty()
        path = os.ttyname(slave)
        try:
            fcntl.fcntl(master, fcntl.F_SETFL, fcntl.fcntl(master, fcntl.F_GETFL) | os.O_NONBLOCK)
            attrs = termios.tcgetattr(slave)
            attrs[4] = attrs[5] = termios.B1200
            attrs[3] |= termios.ICANON | termios.ECHO
            termios.tcsetattr(slave, termios.TCSANOW, attrs)
            # brisquel refuses a device another process has open, as Windows does.
            os.close(slave)
            slave = None
            self.assertFalse(all(settings_of(master).values()), "the pty starts out configured")
            with Program() as program:
                tool("xdotool", "type", "--delay", "20", path)
                program.click(OPEN_PORT_DLU)
                try:
                    wait_for("the settings", lambda: all(settings_of(master).values()))
                except AssertionError:
                    self.fail("not configured: %s" % unmet(settings_of(master)))
                self.assertTrue(held_elsewhere(path), "a second open got the device while brisquel holds it")
                program.click(CLOSE_PORT_DLU)
                wait_for("the device to be released", lambda: not held_elsewhere(path))
                pending = fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0")
                self.assertEqual(int.from_bytes(pending, sys.byteorder), 0, "a byte reached the pty")
                program.keys("Escape")
                self.assertEqual(program.ended(), 0)
        finally:
            if slave is not None:
                os.close(slave)
            os.close(master)

    def test_enter_escape_and_the_close_button_end_the_program(self):
        cases = [
            ("Enter", lambda p: p.keys("Return")),
            ("Escape", lambda p: p.keys("Escape")),
            ("the close button", lambda p: tool(OPTIONS.wm_close, str(p.main))),
        ]
        for what, end in cases:
            with self.subTest(what), Program() as program:
                end(program)
                self.assertEqual(program.ended(), 0, what)

    def test_command_line_changes_nothing(self):
        with Program() as program:
            expected = geometry(program.main)
            baseline = screenshot(program.main, "linux-main.png")
            program.keys("Escape")
            self.assertEqual(program.ended(), 0)
        cases = [
            ["-geometry", "10x10+0+0"],
            ["-iconic"],
            ["-display", ":999"],
            ["-fg", "red", "-bg", "blue"],
            ["-scheme", "plastic"],
            ["COM1", "--help", "/dev/ttyS0"],
        ]
        for arguments in cases:
            with self.subTest(" ".join(arguments)), Program(*arguments) as program:
                self.assertEqual(geometry(program.main), expected, arguments)
                shot = screenshot(program.main, "args.png")
                difference = subprocess.run(["compare", "-metric", "AE", baseline, shot, "null:"],
                                            capture_output=True, text=True).stderr.strip()
                self.assertEqual(difference, "0", "pixels differ with %s" % arguments)
                program.keys("Escape")
                self.assertEqual(program.ended(), 0, arguments)
        os.remove(shot)

    def test_windows_are_fixed_size_and_carry_every_icon_size(self):
        with Program() as program:
            _, _, width, height = geometry(program.main)
            self.assertEqual(size_hints(program.main), ((width, height), (width, height)),
                             "the main window can be resized")
            icons = re.findall(r"Icon \((\d+) x (\d+)\)", tool("xprop", "-id", str(program.main), "_NET_WM_ICON"))
            self.assertEqual(sorted(int(w) for w, h in icons if w == h), [16, 32, 48])
            program.keys("shift+F10")  # the system menu; Alt+Space is the window manager's where one runs
            time.sleep(0.3)
            program.keys("a")
            about = program.window("^About Brisquel$")
            wait_for("the About box to take the keyboard", lambda: tool("xdotool", "getwindowfocus").strip() == str(about))
            time.sleep(0.2)
            _, _, width, height = geometry(about)
            self.assertEqual(size_hints(about), ((width, height), (width, height)), "the About box can be resized")
            screenshot(about, "linux-about.png")
            program.keys("Return")
            wait_for("the About box to close", lambda: not subprocess.run(
                ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.process.pid), "--name", "^About Brisquel$"],
                capture_output=True).stdout)
            program.keys("Escape")
            self.assertEqual(program.ended(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    parser.add_argument("--wm-close", required=True)
    parser.add_argument("--screenshots", required=True)
    OPTIONS, rest = parser.parse_known_args()
    with display():
        unittest.main(argv=[sys.argv[0], *rest])
