"""Brisquel.exe end to end under Wine, driven by real X input on the test display.

The program runs in the suite's Wine prefix, where no COM device exists but the pseudo-terminals
these tests link there themselves (com31 to com39). Its window is found by the process id Wine
gives it, its controls are located by a small helper in the same Wine session (brisquel_probe),
and the pointer and keyboard events are real ones (xdotool), so they travel through X, Wine's
input handling and the dialog manager like a user's.

Environment: BRISQUEL_EXE, BRISQUEL_PROBE, BRISQUEL_SCREENSHOTS, BRISQUEL_WINE_ENV (set by CTest);
DISPLAY if the runner has a display up, else the tests start a private Xvfb of their own.
"""
import os
import re
import select
import subprocess
import sys
import termios as T
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fixed_settings import fixed_settings, unmet  # noqa: E402
from with_display import display  # noqa: E402

EXE = os.environ.get("BRISQUEL_EXE", "")
PROBE = os.environ.get("BRISQUEL_PROBE", "")
SCREENSHOTS = os.environ.get("BRISQUEL_SCREENSHOTS", "")
WINE_ENV = os.environ.get("BRISQUEL_WINE_ENV", "")
SETTINGS_REG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "unmanaged-windows.reg")

IDC_PORT, IDC_NIKON_IR, IDC_OPEN_PORT, IDC_CLOSE_PORT, IDC_PRESS, IDC_RELEASE = 1002, 1003, 1004, 1005, 1000, 1001
WINDOW_TIMEOUT = 30
EXIT_TIMEOUT = 15


def wine_environment():
    """The suite's Wine environment, its prefix made ready by the suite's own script."""
    script = '. "$1" && brisquel_wine_prepare >&2 && env -0'
    out = subprocess.run(["bash", "-c", script, "-", WINE_ENV], check=True, capture_output=True).stdout
    env = dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)
    env["WINEDEBUG"] = "-all"
    return env


def cooked(attrs):
    """Settings far from what the program asks for, so the test sees that it changed them."""
    iflag, oflag, cflag, lflag, _, _, cc = attrs
    iflag |= T.IXON | T.IXOFF | T.ICRNL
    oflag |= T.OPOST | T.ONLCR
    cflag = (cflag & ~T.CSIZE) | T.CS7 | T.PARENB | T.CSTOPB | T.CRTSCTS
    lflag |= T.ICANON | T.ECHO | T.ISIG
    return [iflag, oflag, cflag, lflag, T.B38400, T.B38400, cc]


class LinkedPty:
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

    def pending_bytes(self):
        readable, _, _ = select.select([self.master], [], [], 0)
        return os.read(self.master, 4096) if readable else b""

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


class Program:
    """One run of Brisquel.exe, its main window found by the process id Wine gives it."""

    def __init__(self, suite, args=(), trace=False):
        self.suite = suite
        env = dict(suite.env, WINEDEBUG="+relay" if trace else "-all")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(["wine", EXE, *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE if trace else subprocess.DEVNULL)
        self.trace = Trace(self.proc.stderr) if trace else None
        self.window = self.wait_for_window("^Brisquel$")

    def wait_for_window(self, title):
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            found = self.suite.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                                       "--name", title, check=False).split()
            if found:
                return found[0]
            if self.proc.poll() is not None:
                raise AssertionError(f"Brisquel.exe ended ({self.proc.returncode}) before showing {title}")
            time.sleep(0.05)
        raise AssertionError(f"no window {title} within {WINDOW_TIMEOUT} s")

    def window_gone(self, title, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.suite.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                                      "--name", title, check=False).split():
                return True
            time.sleep(0.05)
        return False

    def layout(self):
        """The window's rectangle, its close button and its controls, from inside Wine."""
        out = subprocess.run(["wine", PROBE, self.window], env=self.suite.env, check=True,
                             capture_output=True, text=True).stdout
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
        self.suite.xdotool("windowfocus", "--sync", self.window)

    def click_at(self, x, y):
        self.suite.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def click(self, control_id):
        (left, top, right, bottom), _ = self.layout()["controls"][control_id]
        self.click_at((left + right) // 2, (top + bottom) // 2)

    def type(self, text):
        self.focus()
        self.suite.xdotool("type", "--delay", "20", text)

    def key(self, *keys):
        self.focus()
        self.suite.xdotool("key", "--delay", "50", *keys)

    def wait_for_exit(self):
        try:
            return self.proc.wait(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stderr is not None and self.trace is not None:
            self.trace.thread.join(timeout=5)


class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (EXE and PROBE and WINE_ENV):
            raise unittest.SkipTest("run through CTest: BRISQUEL_EXE, BRISQUEL_PROBE, BRISQUEL_WINE_ENV")
        # The runner's display, or a private one of the tests' own.
        cls.display = display()
        cls.display.__enter__()
        cls.env = wine_environment()
        cls.dosdevices = os.path.join(cls.env["WINEPREFIX"], "dosdevices")
        # A Wine process that lives as long as the tests keeps the prefix's server and devices up
        # between runs, so each run starts warm and the COM links stay as the tests made them.
        cls.keeper = subprocess.Popen(["wine", "cmd"], env=cls.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "regedit", "/S", SETTINGS_REG], env=cls.env, check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.keeper.stdin.close()
        cls.keeper.wait(timeout=60)
        cls.display.__exit__(None, None, None)

    @classmethod
    def xdotool(cls, *args, check=True):
        return subprocess.run(["xdotool", *args], env=cls.env, check=check, capture_output=True,
                              text=True).stdout

    def start(self, *args, trace=False):
        program = Program(self, args, trace)
        self.addCleanup(program.kill)
        return program

    def pty(self, number):
        linked = LinkedPty(self.dosdevices, number)
        self.addCleanup(linked.close)
        return linked

    def assert_ends(self, program, how):
        code = program.wait_for_exit()
        self.assertIsNotNone(code, f"{how}: the process is still running {EXIT_TIMEOUT} s later")
        self.assertEqual(code, 0, f"{how}: exit code")

    def test_open_configures_the_pty_exclusively_and_close_releases_that_handle(self):
        port = self.pty(31)
        program = self.start(trace=True)
        port.relink()
        program.type(port.name)
        program.click(IDC_OPEN_PORT)

        deadline = time.monotonic() + 10
        while port.settings()[5] != T.B9600 and time.monotonic() < deadline:
            time.sleep(0.05)
        checks = fixed_settings(port.settings())
        self.assertEqual(unmet(checks), [], "settings the open left wrong")

        # The lines move too; a pty has none, so Wine reports failure and nothing else happens.
        program.click(IDC_PRESS)
        program.click(IDC_RELEASE)
        program.click(IDC_CLOSE_PORT)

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
        self.assertIsNotNone(result, "no CreateFileA of the device in Wine's trace:\n" +
                             "\n".join(program.trace.snapshot()[-20:]))
        (access, share, security, disposition, flags, template), handle, closes = result
        self.assertEqual(access, "c0000000", "access: GENERIC_READ | GENERIC_WRITE")
        self.assertEqual(share, "00000000", "share mode: the open must be exclusive")
        self.assertEqual((security, disposition, flags, template), ("00000000", "00000003", "00000000", "00000000"),
                         "no security attributes, OPEN_EXISTING, no flags, no template")
        self.assertNotEqual(handle, "ffffffff", "the open failed")
        self.assertTrue(found, f"Close Port did not close handle {handle}")
        self.assertEqual(len(closes), 1, f"handle {handle} closed {len(closes)} times")
        for line in program.trace.snapshot():
            if handle in line or port.name.replace("\\", "\\\\") in line:
                print("wine:", line, file=sys.stderr)
        writes = [line for line in program.trace.snapshot() if re.search(r"Write|TransmitCommChar", line)]
        self.assertEqual(writes, [], "the program wrote to a device")

        program.key("Escape")
        self.assert_ends(program, "Escape after Close Port")
        self.assertEqual(port.pending_bytes(), b"", "a data byte reached the pty")

    def test_enter_escape_and_the_close_button_each_end_the_process(self):
        endings = {
            "Enter in the device field": lambda program: program.key("Return"),
            "Escape": lambda program: program.key("Escape"),
            "the caption's close button": lambda program: program.click_at(*program.layout()["close"]),
        }
        for how, end in endings.items():
            with self.subTest(how):
                program = self.start()
                end(program)
                self.assert_ends(program, how)

    def test_command_line_arguments_change_nothing(self):
        baseline = self.start()
        expected = baseline.layout()
        baseline.key("Escape")
        self.assert_ends(baseline, "plain start")

        port = self.pty(32)
        program = self.start(port.name, "/regserver", "-geometry", "10x10+0+0", "-iconic", "/?")
        port.relink()
        self.assertEqual(program.layout(), expected, "the window or its controls moved")
        self.assertEqual(port.settings(), port.initial, "a device named on the command line was opened")
        program.type("x")  # still the same live dialog: the field takes input, Escape ends it
        program.key("Escape")
        self.assert_ends(program, "Escape, started with arguments")
        self.assertEqual(port.pending_bytes(), b"", "a data byte reached the pty")

    def test_the_settings_root_is_never_created(self):
        program = self.start()
        program.key("Escape")
        self.assert_ends(program, "Escape")
        query = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Local AppWizard-Generated Applications"],
                               env=self.env, capture_output=True, text=True)
        self.assertNotEqual(query.returncode, 0, "the settings key exists:\n" + query.stdout)

    def test_screenshots_of_the_main_window_and_the_about_box(self):
        self.assertTrue(SCREENSHOTS, "BRISQUEL_SCREENSHOTS names no folder")
        os.makedirs(SCREENSHOTS, exist_ok=True)
        program = self.start()
        # A click on the dialog's bare background (right of the check box, above Close Port)
        # activates it, as a user's would; then the pointer leaves, so no button looks hovered.
        controls = program.layout()["controls"]
        program.click_at(controls[IDC_CLOSE_PORT][0][0] + 10, sum(controls[IDC_NIKON_IR][0][1::2]) // 2)
        self.xdotool("mousemove", "--sync", "0", "0")
        time.sleep(0.5)  # painted
        self.screenshot(program.window, "windows-main.png")

        # The About box through the system menu, from the keyboard: Alt+Space, up to the last
        # entry (the About entry), Enter.
        program.key("alt+space")
        time.sleep(0.3)
        program.key("Up", "Return")
        about = program.wait_for_window("^About Brisquel$")
        time.sleep(0.5)
        self.screenshot(about, "windows-about.png")
        program.key("Return")
        self.assertTrue(program.window_gone("^About Brisquel$"), "Enter left the About box open")
        self.assertIsNone(program.proc.poll(), "closing the About box ended the program")
        program.key("Escape")
        self.assert_ends(program, "Escape after the About box")

    def screenshot(self, window, name):
        path = os.path.join(SCREENSHOTS, name)
        subprocess.run(["import", "-window", window, path], env=self.env, check=True, capture_output=True)
        colours = subprocess.run(["convert", path, "-format", "%k", "info:"], env=self.env, check=True,
                                 capture_output=True, text=True).stdout.strip()
        self.assertGreater(int(colours), 8, f"{name} looks blank ({colours} colours)")
        print(f"screenshot: {path}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
