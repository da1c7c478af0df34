"""Open Port on a pty as other programs leave it: tio, picocom, miniterm and stty set it, exit, and
the kernel keeps their settings for the next open, ours.

Usage: left_states_test.py PORT_PROBE (the port_probe program of this build).

Each program runs for real against the pty where it can (on a terminal of its own, ended with
SIGTERM as a user would quit it); stty describes the rest. Afterwards the open must succeed and leave the program's own configuration, whatever was there before.
"""
import fcntl
import os
import select
import subprocess
import sys
import termios as T
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from fixed_settings import fixed_settings, unmet  # noqa: E402

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None


def run_on_a_terminal(command, seconds):
    """Runs `command` for `seconds` on a terminal of its own, then ends it with SIGTERM as a user
    would quit it, and waits until it has really exited.

    The command leads a session of its own with the terminal as its controlling one, so it is in
    the foreground (in a background group its first tcsetattr stops it with SIGTTOU) and a signal
    it sends its whole group (picocom does, on SIGTERM) reaches nobody else. The port is the
    next opener's only once the program has gone, so the wait is for the program itself."""
    master, slave = os.openpty()
    try:
        process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                   preexec_fn=lambda: fcntl.ioctl(0, T.TIOCSCTTY, 0))
    finally:
        os.close(slave)
    try:
        start = time.monotonic()
        terminated = False
        while process.poll() is None:
            now = time.monotonic() - start
            if now > 30:
                process.kill()
            elif now > seconds and not terminated:
                process.terminate()
                terminated = True
            # What it writes is read and dropped, so that a full terminal never holds it up.
            if select.select([master], [], [], 0.05)[0]:
                try:
                    os.read(master, 4096)
                except OSError:  # EIO: nothing has the terminal open any more
                    process.wait(30)
    finally:
        os.close(master)


def program(*argv):
    return lambda path: run_on_a_terminal([a.replace("PTY", path) for a in argv], 1)


def stty(*settings):
    return lambda path: subprocess.run(["stty", "-F", path, *settings], check=True)


# What each leaves; the comment says what of it matters here.
LEFT_BY = {
    "tio": program("tio", "PTY"),  # start and stop characters undefined
    "tio at 250000 baud, odd parity, 7 bits, XON/XOFF": program(
        "tio", "-b", "250000", "--parity", "odd", "--databits", "7", "--flow", "soft", "PTY"),  # a speed with no code
    "picocom": program("picocom", "PTY"),
    "picocom --noreset at 134 baud, even parity, XON/XOFF": program(
        "picocom", "--noreset", "-b", "134", "-p", "e", "-f", "x", "PTY"),
    "picocom --noreset": program("picocom", "--noreset", "PTY"),
    "miniterm": program("/usr/bin/pyserial-miniterm", "PTY", "9600"),
    "stty sane": stty("sane"),
    "stty raw": stty("raw"),
    "stty -hupcl": stty("-hupcl"),
    "stty crtscts": stty("crtscts"),
    "stty 1800 cstopb": stty("1800", "cstopb"),  # (a pty keeps 8 bits and no parity, whatever it is given)
    "stty ixon ixoff ixany": stty("ixon", "ixoff", "ixany"),
    "stty start undef stop undef": stty("start", "undef", "stop", "undef"),
}


class LeftByAnotherProgram(unittest.TestCase):
    def test_open_succeeds_and_the_settings_are_ours(self):
        for name, leave in LEFT_BY.items():
            with self.subTest(left_by=name):
                master, slave = os.openpty()
                path = os.ttyname(slave)
                os.close(slave)
                try:
                    leave(path)
                    probe = subprocess.run([PROBE, path], input="close\n", capture_output=True, text=True,
                                           timeout=30)
                    left = T.tcgetattr(master)
                finally:
                    os.close(master)
                self.assertEqual(probe.stdout.splitlines(), ["open 1", "close 1"])
                self.assertEqual(unmet(fixed_settings(left)), [])
                cc = left[6]
                self.assertEqual((cc[T.VSTART], cc[T.VSTOP]), (b"\x11", b"\x13"), "start and stop characters")
                self.assertEqual((cc[T.VMIN], cc[T.VTIME]), (0, 0), "reads return at once")


if __name__ == "__main__":
    if not PROBE:
        sys.exit(__doc__)
    unittest.main()
