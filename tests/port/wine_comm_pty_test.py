"""The Windows build on Wine's own comm implementation: OpenPort on a pty linked as a COM device.

Usage: wine_comm_pty_test.py WINE_RUN PORT_PROBE_EXE

The pty is linked as dosdevices/comN (N from 20 to 29, the first free one) in the suite's Wine
prefix, opened by name through OpenPort in port_probe.exe, and its settings are read on the
master side. What Wine does differently from the Linux stand-in is stated as such.
"""
import os
import select
import subprocess
import sys
import tempfile
import termios as T
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fixed_settings import fixed_settings, unmet  # noqa: E402

WINE_RUN, PROBE = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)
COM_NUMBERS = range(20, 30)


def wine_prefix():
    """The suite's prefix, made ready (no COM links of Wine's own) by the runner's own script."""
    env_script = os.path.join(os.path.dirname(WINE_RUN), "wine-env.sh")
    out = subprocess.run(["bash", "-c", '. "$1" && brisquel_wine_prepare && printf %s "$WINEPREFIX"', "-", env_script],
                         check=True, capture_output=True, text=True)
    return out.stdout


def cooked(attrs):
    """A termios far from 9600 8N1 raw (a pty keeps 8 data bits and no parity whatever it is given)."""
    iflag, oflag, cflag, lflag, _, _, cc = attrs
    iflag |= T.IXON | T.IXOFF | T.ICRNL | T.BRKINT | T.INPCK | T.ISTRIP
    oflag |= T.OPOST | T.ONLCR
    cflag = (cflag | T.CSTOPB | T.CRTSCTS | T.HUPCL) & ~T.CLOCAL
    lflag |= T.ICANON | T.ECHO | T.ISIG | T.IEXTEN
    cc = list(cc)
    cc[T.VMIN] = 3
    cc[T.VTIME] = 4
    return [iflag, oflag, cflag, lflag, T.B19200, T.B19200, cc]


def cc_value(value):
    return value if isinstance(value, int) else ord(value)


class UnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dosdevices = os.path.join(wine_prefix(), "dosdevices")

    def setUp(self):
        self.master, slave = os.openpty()
        self.pty = os.ttyname(slave)
        os.close(slave)
        self.addCleanup(os.close, self.master)
        T.tcsetattr(self.master, T.TCSANOW, cooked(T.tcgetattr(self.master)))

        self.link, self.number = self.make_link()
        self.addCleanup(self.remove_link)

        self.log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(self.log.close)
        self.probe = subprocess.Popen([WINE_RUN, PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self.log, text=True)
        self.addCleanup(self.finish_probe)
        self.assertEqual(self.probe.stdout.readline().strip(), "ready", self.wine_log())

    def make_link(self):
        for number in COM_NUMBERS:
            link = os.path.join(self.dosdevices, f"com{number}")
            try:
                os.symlink(self.pty, link)
                return link, number
            except FileExistsError:
                continue
        self.fail(f"every COM number from {COM_NUMBERS.start} to {COM_NUMBERS.stop - 1} is linked already")

    def remove_link(self):
        if os.path.islink(self.link) and os.readlink(self.link) == self.pty:
            os.unlink(self.link)

    def open_through_link(self):
        """OpenPort on \\.\COMn. Wine's device manager clears the prefix's COM links once, while
        the prefix starts, which may be just after the probe did: a link gone is made again."""
        for _ in range(100):
            result = self.command(f"open \\\\.\\COM{self.number}")
            if result == "open 1" or os.path.islink(self.link):
                return result
            os.symlink(self.pty, self.link)
            time.sleep(0.1)
        return result

    def finish_probe(self):
        self.probe.stdin.close()
        self.probe.wait(timeout=60)
        self.probe.stdout.close()

    def wine_log(self):
        self.log.seek(0)
        return "Wine said:\n" + self.log.read()[-4000:]

    def command(self, line):
        self.probe.stdin.write(line + "\n")
        self.probe.stdin.flush()
        return self.probe.stdout.readline().strip()

    def assert_nothing_written(self):
        readable, _, _ = select.select([self.master], [], [], 0)
        self.assertEqual(readable, [], "a byte reached the master")

    def test_open_by_name_configures_the_pty(self):
        # COM1 to COM9 are device names on their own; from COM10 on only with the \\.\ prefix,
        # as on Windows. Bare, the name is a file in the current directory.
        self.assertEqual(self.command(f"open COM{self.number}"), "open 0")
        self.assertEqual(self.open_through_link(), "open 1", self.wine_log())

        attrs = T.tcgetattr(self.master)
        iflag, oflag, cflag, lflag, _, _, cc = attrs
        checks = fixed_settings(attrs)
        checks.update({
            "no XON/XOFF restart on any character": not iflag & T.IXANY,
            "modem lines ignored, receiver on": cflag & (T.CLOCAL | T.CREAD) == T.CLOCAL | T.CREAD,
            "no input translation": not iflag & (T.ICRNL | T.INLCR | T.IGNCR | T.ISTRIP | T.BRKINT),
            "no output processing": not oflag & T.OPOST,
            "no canonical mode, echo or signals": not lflag & (T.ICANON | T.ECHO | T.ISIG | T.IEXTEN),
            "reads return at once (VMIN 0)": cc_value(cc[T.VMIN]) == 0,
            "reads return at once (VTIME 0)": cc_value(cc[T.VTIME]) == 0,
            # Wine's own choices, where the Linux stand-in leaves the bit as it was:
            "Wine clears HUPCL": not cflag & T.HUPCL,
            "Wine ignores breaks (IGNBRK)": iflag & T.IGNBRK,
            "Wine sets NOFLSH": lflag & T.NOFLSH,
            "Wine clears INPCK although fParity is 1": not iflag & T.INPCK,
        })
        self.assertEqual(unmet(checks), [], "settings on the master side")

        # Wine's GetCommState reports the settings back although the pty has no modem lines.
        self.assertEqual(self.command("state"), "state 1 baud 9600 bits 8 parity 0 stop 0 dtr 1 rts 1")
        self.assert_nothing_written()

        self.assertEqual(self.command("close"), "close 1")
        self.assertEqual(T.tcgetattr(self.master)[2] & T.CSIZE, T.CS8)

    def test_line_commands_on_a_pty_fail_and_change_nothing(self):
        self.assertEqual(self.open_through_link(), "open 1", self.wine_log())
        before = T.tcgetattr(self.master)
        for name, function in (("SETRTS", 3), ("CLRRTS", 4), ("SETDTR", 5), ("CLRDTR", 6)):
            with self.subTest(function=name):
                self.assertEqual(self.command(f"escape {function}"), "escape 0")
                self.assertEqual(T.tcgetattr(self.master), before)
        self.assertEqual(self.command("press"), "pressed")
        self.assertEqual(self.command("release"), "released")
        self.assert_nothing_written()
        self.assertEqual(self.command("close"), "close 1")


if __name__ == "__main__":
    if not PROBE:
        sys.exit(__doc__)
    unittest.main()
