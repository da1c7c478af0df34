"""brisquel-shutter.exe under Wine, on Wine's own comm code with a pty linked as a COM device:
the order of the line commands (from Wine's comm trace), exit statuses, and the refusal of a port
whose line commands fail.

Usage: shutter_wine_test.py WINE_RUN BRISQUEL_SHUTTER_EXE

Wine turns a SIGINT to a console program into the CTRL_C_EVENT Windows sends on Ctrl+C. A pty has
no modem lines, so Wine's line commands fail on it; the trace still shows each one asked for.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

WINE_RUN, EXE = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)
COM_NUMBERS = range(30, 40)
WAIT = 120  # Wine on a loaded machine
LINE_COMMAND = re.compile(r"IOCTL_SERIAL_(SET|CLR)_(RTS|DTR)\b")
AFTER_OPEN = ["CLR_DTR", "CLR_RTS"]
PRESS = ["SET_RTS", "SET_DTR"]
RELEASE = ["CLR_RTS", "CLR_DTR"]


def env_script():
    return os.path.join(os.path.dirname(WINE_RUN), "wine-env.sh")


def wine_prefix():
    out = subprocess.run(["bash", "-c", '. "$1" && brisquel_wine_prepare && printf %s "$WINEPREFIX"', "-", env_script()],
                         check=True, capture_output=True, text=True)
    return out.stdout


def line_commands(trace):
    return ["_".join(match.groups()) for match in LINE_COMMAND.finditer(trace)]


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dosdevices = os.path.join(wine_prefix(), "dosdevices")
        # A session kept up for the whole suite: Wine's device manager clears the prefix's COM
        # links once, as the session starts, so links are made only after a first program ran.
        cls.keeper = subprocess.Popen([WINE_RUN, "cmd.exe"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        subprocess.run([WINE_RUN, "cmd.exe", "/c", "exit"], check=True, capture_output=True, timeout=WAIT)

    @classmethod
    def tearDownClass(cls):
        cls.keeper.stdin.close()
        cls.keeper.wait(timeout=WAIT)

    def setUp(self):
        self.master, slave = os.openpty()
        self.pty = os.ttyname(slave)
        os.close(slave)
        self.addCleanup(os.close, self.master)
        for number in COM_NUMBERS:
            link = os.path.join(self.dosdevices, f"com{number}")
            try:
                os.symlink(self.pty, link)
                break
            except FileExistsError:
                continue
        else:
            self.fail("every COM number in range is linked already")
        self.link, self.device = link, f"\\\\.\\COM{number}"
        self.addCleanup(lambda: os.path.islink(link) and os.readlink(link) == self.pty and os.unlink(link))
        self.scratch = tempfile.TemporaryDirectory(prefix="shutter-wine-")
        self.addCleanup(self.scratch.cleanup)
        self.log = os.path.join(self.scratch.name, "events.log")

    def start(self, *args):
        env = dict(os.environ, WINEDEBUG="-all,trace+comm")
        process = subprocess.Popen([WINE_RUN, EXE, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=env)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def run_exe(self, *args):
        process = self.start(*args)
        out, err = process.communicate(timeout=WAIT)
        return process.returncode, out, err

    def events(self):
        with open(self.log) as log:
            return [line.rstrip("\n").split(" ", 2)[2] for line in log]

    def test_a_port_without_modem_lines_is_refused(self):
        # Wine's line commands fail on a pty as on any port without modem lines: the release
        # after the open says so, and nothing is pressed.
        status, out, err = self.run_exe("--hold", "300ms", "--count", "2", "--log", self.log, self.device)
        self.assertEqual(status, 3, err[-3000:])
        self.assertIn(f"brisquel-shutter: {self.device}: no modem-control lines", err)
        self.assertEqual(line_commands(err), AFTER_OPEN + RELEASE)
        self.assertEqual(out, "")
        self.assertEqual([event[:12] for event in self.events()], ["open failed:"])

    def test_statuses_for_usage_and_open_failures(self):
        status, out, err = self.run_exe("--hold", "0", self.device)
        self.assertEqual(status, 2)
        self.assertIn("brisquel-shutter: --hold: '0'", err)
        self.assertEqual(line_commands(err), [])
        missing = "Z:" + os.path.join(self.scratch.name, "ttyUSB9").replace("/", "\\")
        status, out, err = self.run_exe(missing)
        self.assertEqual(status, 3, err[-3000:])
        self.assertIn(f"brisquel-shutter: {missing}: no such device", err)
        # The hint about \\.\ only where it is the mend: a bare COM10 or above.
        for name, hinted in (("COM77", True), ("com123", True), ("\\\\.\\COM77", False), ("COM0", False),
                             ("LPT7", False)):
            with self.subTest(name=name):
                status, out, err = self.run_exe(name)
                self.assertEqual(status, 3, err[-3000:])
                self.assertEqual("need \\\\.\\ before the name" in err, hinted, err[-3000:])
        # The prefix names every COM port empty; Wine opens such a name as something that is
        # no serial device, and OpenPort fails on its settings.
        status, out, err = self.run_exe("\\\\.\\COM199")
        self.assertEqual(status, 3, err[-3000:])
        self.assertIn("COM199: not a serial device", err)


if __name__ == "__main__":
    if not EXE:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
