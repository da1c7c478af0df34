#!/usr/bin/env python3
"""brisquel read by a real screen reader: Orca, on an accessibility bus of the test's own, speaks
the caption, each control's name and role on Tab, and the About box, read from Orca's own debug
output (what it hands to speech). Usage: screen_reader_test.py --brisquel PATH [unittest options]"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility_bus import Buses  # noqa: E402
from xwindows import wait_for  # noqa: E402

OPTIONS = None
# Orca is a Python program that reads its settings and every desktop's application on start.
ORCA_START_TIMEOUT = 60
SPEECH_TIMEOUT = 20

# Orca writes its debug output through a fully buffered file: run with that one file line-buffered,
# what it says can be read as it says it. And Orca refuses to start beside any other Orca of the
# same user, whatever their sessions (a test running on another display has one): the test's Orca
# is alone on its own buses, so that check is left out for it.
ORCA_FOR_A_TEST = """
import builtins, runpy, sys
debug_file = sys.argv[sys.argv.index("--debug-file") + 1]
opened = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == debug_file and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return opened(file, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv[0] = "orca"
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(launcher["main"]())
"""

# The keyboard walk and what Orca says after each step, in order.
WALK = [
    (None, ["Brisquel dialog", "Port editable combo box"]),
    ("Tab", ["Nikon IR Signaling check box not checked."]),
    ("Tab", ["Press push button."]),
    ("Tab", ["Release push button."]),
    ("Tab", ["Open Port push button."]),
    ("Tab", ["Close Port push button."]),
    ("Tab", ["Port editable combo box"]),
    ("shift+F10 a", ["About Brisquel dialog Brisquel Version 1.0 Camera release cable tester.",
                     "OK push button."]),
    ("Return", ["Brisquel dialog.", "Port editable combo box"]),
]


class Orca:
    def __init__(self, buses):
        self.home = tempfile.mkdtemp(prefix="brisquel-orca-")
        self.debug = os.path.join(self.home, "orca-debug.out")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_RUNTIME_DIR=buses.folder,
                        DBUS_SESSION_BUS_ADDRESS=buses.session_address, AT_SPI_BUS_ADDRESS=buses.address)
        self.env.pop("NO_AT_BRIDGE", None)
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", ORCA_FOR_A_TEST, "--debug-file", self.debug],
                                        env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("Orca to start", lambda: "Screen reader on." in self.said(), ORCA_START_TIMEOUT)
        except AssertionError:
            self.close(keep=True)
            with open(self.debug, errors="replace") as debug:
                raise AssertionError("Orca did not start; its debug output ends:\n" + debug.read()[-3000:])

    def said(self):
        """Everything Orca has handed to speech so far, in order."""
        try:
            with open(self.debug, errors="replace") as debug:
                return re.findall(r"SPEECH OUTPUT: '(.*?)'(?:\{.*)?$", debug.read(), re.MULTILINE)
        except FileNotFoundError:
            return []

    def close(self, keep=False):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if not keep:
            shutil.rmtree(self.home, ignore_errors=True)


def has_keyboard(pid):
    """Whether a window of the process holds the X keyboard focus: after an About box closes, a
    manager may take a moment to give it back (Weston about two seconds)."""
    focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, timeout=10).stdout.strip()
    windows = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ""],
                             capture_output=True, text=True, timeout=10).stdout.split()
    return focus != "" and focus in windows


class ScreenReader(unittest.TestCase):
    def test_orca_reads_the_caption_each_control_on_tab_and_the_about_box(self):
        buses = Buses()
        orca = None
        program = None
        try:
            orca = Orca(buses)
            env = dict(orca.env)
            program = subprocess.Popen([OPTIONS.brisquel], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            heard = []
            for keys, expected in WALK:
                with self.subTest(keys=keys):
                    start = len(orca.said())
                    if keys:
                        wait_for("a window of brisquel to have the keyboard", lambda: has_keyboard(program.pid))
                        subprocess.run(["xdotool", "key", "--delay", "100", *keys.split()], check=True, timeout=30)

                    def spoken():
                        words = orca.said()[start:]
                        return all(any(line.startswith(e) for line in words) for e in expected) and words

                    try:
                        words = wait_for(f"Orca to say {expected}", spoken, SPEECH_TIMEOUT)
                    except AssertionError:
                        words = orca.said()[start:]
                    heard.append((keys, words))
                    found = [next((i for i, line in enumerate(words) if line.startswith(e)), None) for e in expected]
                    self.assertNotIn(None, found, f"after {keys}: Orca said {words}")
                    self.assertEqual(found, sorted(found), f"after {keys}: Orca said {words}")
            for keys, words in heard:
                print(f"{keys or 'start'}: {words}", file=sys.stderr)
            wait_for("a window of brisquel to have the keyboard", lambda: has_keyboard(program.pid))
            subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
            program.wait(15)
            self.assertEqual(program.stderr.read().decode(), "")
        finally:
            if program is not None and program.poll() is None:
                program.kill()
                program.wait()
            if orca is not None:
                orca.close()
            buses.close()


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
