"""brisquel-shutter, the real program, on pseudo-terminals: what it opens and leaves, its exit
statuses and errors, its --log, its cancel, and its progress line on a terminal.

Usage: shutter_pty_test.py BRISQUEL_SHUTTER CAPTURE_DIR

A pty has no modem lines, so the order of the line changes is the hardware tier's to prove; here
the device is a pty's slave, seen from its master. The progress line is captured from a second
pty the program runs on, and saved as CAPTURE_DIR/shutter-progress.txt.
"""
import fcntl
import grp
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios as T
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from fixed_settings import fixed_settings, unmet  # noqa: E402

PROGRAM, CAPTURE_DIR = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
WAIT = 30  # seconds for anything the program does on its own: generous, the machine is loaded


def cooked(attrs):
    """A termios far from the program's 9600 raw, so any change it makes shows."""
    iflag, oflag, cflag, lflag, _, _, cc = attrs
    return [iflag | T.ICRNL | T.IXON, oflag | T.OPOST, cflag, lflag | T.ICANON | T.ECHO, T.B19200, T.B19200, cc]


class Device:
    """A pty: the slave is the device the program opens, the master is where we watch it."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)  # any descriptor of ours would count as another holder
        T.tcsetattr(self.master, T.TCSANOW, cooked(T.tcgetattr(self.master)))
        self.before = T.tcgetattr(self.master)

    def settings(self):
        return T.tcgetattr(self.master)

    def written(self):
        """What reached the master; a slave closed by its last holder reads as EIO, not as data."""
        if select.select([self.master], [], [], 0)[0] == []:
            return b""
        try:
            return os.read(self.master, 4096)
        except OSError:
            return b""

    def unplug(self):
        os.close(self.master)
        self.master = None

    def close(self):
        if self.master is not None:
            os.close(self.master)


def parse_log(path):
    """[(monotonic seconds, event)] from the --log file."""
    events = []
    with open(path) as log:
        for line in log:
            monotonic, wall, event = line.rstrip("\n").split(" ", 2)
            assert wall.endswith("Z") and "T" in wall, line
            events.append((float(monotonic), event))
    return events


def wait_for_line(path, text, process):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if os.path.exists(path) and any(text == event for _, event in parse_log(path)):
            return
        if process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) before logging {text!r}")
        time.sleep(0.02)
    raise AssertionError(f"no {text!r} in the log after {WAIT} s")


class Case(unittest.TestCase):
    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.scratch = tempfile.TemporaryDirectory(prefix="shutter-pty-")
        self.addCleanup(self.scratch.cleanup)
        self.log = os.path.join(self.scratch.name, "events.log")

    def run_program(self, *args, prefix=()):
        return subprocess.run([*prefix, PROGRAM, *args], capture_output=True, text=True, timeout=WAIT)

    def start(self, *args):
        process = subprocess.Popen([PROGRAM, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def events(self):
        return [event for _, event in parse_log(self.log)]


class Sequence(Case):
    def test_a_sequence_opens_presses_in_time_and_closes(self):
        result = self.run_program("--hold", "300ms", "--count", "3", "--gap", "200ms", "--delay", "100ms",
                                  "--log", self.log, self.device.path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertEqual(unmet(fixed_settings(self.device.settings())), [], "the port's settings")
        self.assertEqual(self.device.written(), b"", "bytes reached the device")

        log = parse_log(self.log)
        self.assertEqual([event for _, event in log],
                         [f"opened {self.device.path}",
                          "pressed shot 1", "released shot 1", "pressed shot 2", "released shot 2",
                          "pressed shot 3", "released shot 3", "closed"])
        times = [t for t, _ in log]
        self.assertEqual(times, sorted(times), "monotonic times out of order")
        for shot in range(3):
            pressed, released = times[1 + 2 * shot], times[2 + 2 * shot]
            self.assertGreaterEqual(released - pressed, 0.3, f"shot {shot + 1} held shorter than asked")
        # Every press keeps to its place on the plan, counted from the open: the delay, then
        # (hold + gap) a shot. A late release does not push the presses after it.
        for shot in range(3):
            self.assertGreaterEqual(times[1 + 2 * shot] - times[0], 0.1 + shot * 0.5, f"shot {shot + 1} pressed early")

        # Standard output is a pipe: a plain line per event, then the summary.
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "shot 1 of 3: pressed")
        self.assertRegex(lines[1], r"^shot 1 of 3: released after \d+\.\d s$")
        self.assertEqual(lines[2], "shot 2 of 3: pressed")
        self.assertRegex(lines[-1], r"^3 of 3 shots taken in \d+\.\d s$")
        self.assertNotIn("\r", result.stdout)

    def test_quiet_prints_nothing(self):
        result = self.run_program("--quiet", "--hold", "50ms", self.device.path)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_mirror_lockup_in_the_log(self):
        result = self.run_program("--hold", "100ms", "--mirror-lockup", "100ms", "--log", self.log, self.device.path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.events()[1:-1], ["pressed shot 1 mirror", "released shot 1 mirror",
                                               "pressed shot 1", "released shot 1"])


class OpensNothing(Case):
    def assert_untouched(self):
        self.assertEqual(self.device.settings(), self.device.before, "the device's settings changed")
        self.assertFalse(os.path.exists(self.log), "the log was written")

    def test_dry_run_prints_the_plan_and_opens_nothing(self):
        result = self.run_program("--dry-run", "-c", "2", "-t", "30s", "-g", "10s", "-m", "2s", "--log", self.log,
                                  self.device.path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_untouched()
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "2 shots of 30.0 s, 1m 14.4 s in all from the open; nothing is opened")
        self.assertEqual(lines[1:4], [f"  0:00:00.000  open {self.device.path}",
                                      "  0:00:00.000  shot 1 of 2: press (mirror up)",
                                      "  0:00:00.200  shot 1 of 2: release (mirror up)"])
        self.assertEqual(lines[-2:], ["  0:01:14.400  shot 2 of 2: release", "  0:01:14.400  close"])

    def test_usage_errors_are_one_line_status_2_and_open_nothing(self):
        cases = {
            ("--hold", "0"): "--hold",
            ("--hold", "-1s"): "--hold",
            ("--gap", "5x"): "--gap",
            ("--delay", "99999999999999999999h"): "--delay",
            ("--count", "0"): "--count",
            ("--count", "1000000"): "--count",
            ("--mirror-lockup",): "--mirror-lockup",
            ("--frobnicate",): "--frobnicate",
            ("extra",): "extra",
        }
        for arguments, names in cases.items():
            with self.subTest(arguments=arguments):
                args = [self.device.path, *arguments] if arguments[0] != "--mirror-lockup" else [self.device.path, *arguments]
                result = self.run_program("--log", self.log, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(names, result.stderr)
                self.assertTrue(result.stderr.startswith("brisquel-shutter: "), result.stderr)
                self.assert_untouched()
        result = self.run_program()
        self.assertEqual((result.returncode, result.stderr.strip()), (2, "brisquel-shutter: no DEVICE given (try --help)"))

    def test_help_and_version(self):
        result = self.run_program("--help")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Usage: brisquel-shutter [OPTIONS] DEVICE\n"))
        for option in ("--hold", "--count", "--gap", "--delay", "--mirror-lockup", "--dry-run", "--quiet", "--log"):
            self.assertIn(option, result.stdout)
        result = self.run_program("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^brisquel-shutter \(Brisquel\) \d+\.\d+\.\d+\.\d+\n$")


class OpenFailures(Case):
    def assert_open_failed(self, result, *says):
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        for text in says:
            self.assertIn(text, result.stderr)

    def test_no_such_device(self):
        missing = os.path.join(self.scratch.name, "ttyUSB9")
        self.assert_open_failed(self.run_program(missing), f"{missing}: no such device")
        # COMn is named with the device it stands for.
        self.assert_open_failed(self.run_program("COM200"), "COM200 (/dev/ttyS199): no such device")

    def test_not_a_serial_device(self):
        self.assert_open_failed(self.run_program("/dev/null"), "/dev/null: not a serial device")

    def test_held_by_another_program_names_it(self):
        for how, hold in (("has it open", lambda fd: None),
                          ("holds a lock on it", lambda fd: fcntl.flock(fd, fcntl.LOCK_EX))):
            with self.subTest(how=how):
                holder = os.open(self.device.path, os.O_RDWR | os.O_NOCTTY)
                try:
                    hold(holder)
                    result = self.run_program("--log", self.log, self.device.path)
                finally:
                    os.close(holder)
                self.assert_open_failed(result, f"(PID {os.getpid()}, {how})", "held by python3")
                self.assertEqual(self.events()[-1][:12], "open failed:")
                self.assertEqual(self.device.settings(), self.device.before)

    def test_permission_denied_says_the_group(self):
        # As root the kernel lets every open through; the case runs as nobody then.
        if os.geteuid() == 0:
            result = self.run_program(self.device.path, prefix=NOBODY)
        else:
            os.chmod(self.device.path, 0)
            result = self.run_program(self.device.path)
        gid = os.stat(self.device.path).st_gid
        group = grp.getgrgid(gid).gr_name
        # Without root the pty keeps a group of the devpts mount's choosing, which may be one of
        # this user's own (where devpts is mounted without gid=5): the hint says so then.
        if os.geteuid() != 0 and gid in os.getgroups() + [os.getegid()]:
            self.assert_open_failed(result, "permission denied", f"the device's group is {group}, which this session has")
        else:
            self.assert_open_failed(result, "permission denied", f"belongs to group {group}, and you are not in it")


class Cancel(Case):
    def hold_and_signal(self, signals, status):
        process = self.start("--hold", "60s", "--log", self.log, self.device.path)
        wait_for_line(self.log, "pressed shot 1", process)
        for signal_number in signals:
            process.send_signal(signal_number)
        out, err = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, status, err)
        self.assertEqual(self.events()[-3:], [f"cancelled {signals[0].name}", "released shot 1", "closed"])
        self.assertIn(f"cancelled by {signals[0].name}, shot 1 of 1 cut short and released", out)
        times = [t for t, _ in parse_log(self.log)]
        self.assertLess(times[-2] - times[1], WAIT, "the release waited for the hold")

    def test_each_signal_releases_with_its_status(self):
        for signals, status in (((signal.SIGINT,), 130), ((signal.SIGTERM,), 143), ((signal.SIGHUP,), 129),
                                ((signal.SIGINT, signal.SIGINT), 130)):  # a second Ctrl+C skips nothing
            with self.subTest(signals=signals):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                self.hold_and_signal(signals, status)

    def test_cancel_before_the_first_press(self):
        process = self.start("--delay", "60s", "--log", self.log, self.device.path)
        wait_for_line(self.log, f"opened {self.device.path}", process)
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 130)
        self.assertEqual(self.events(), [f"opened {self.device.path}", "cancelled SIGINT", "closed"])

    def test_a_device_gone_mid_hold_is_a_cut_short_sequence(self):
        process = self.start("--hold", "60s", "--count", "3", "--log", self.log, self.device.path)
        wait_for_line(self.log, "pressed shot 1", process)
        self.device.unplug()  # the slave hangs up, as a tty does when its adapter goes
        out, err = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 1, err)
        self.assertEqual(err.strip(), f"brisquel-shutter: {self.device.path}: the device stopped answering "
                                      "during shot 1 of 3; released what could be")
        self.assertEqual(self.events()[-3:], ["lost the device during shot 1", "released shot 1", "closed"])
        self.assertIn("0 of 3 shots taken", out)


class OnATerminal(Case):
    def test_progress_line_updates_in_place(self):
        terminal, side = os.openpty()
        process = subprocess.Popen([PROGRAM, "--hold", "1s", "--count", "2", "--gap", "600ms", self.device.path],
                                   stdin=side, stdout=side, stderr=side, start_new_session=True)
        os.close(side)
        captured = b""
        while True:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # EIO: the program has gone and with it the last slave descriptor
                break
            if not chunk:
                break
            captured += chunk
        os.close(terminal)
        self.assertEqual(process.wait(timeout=WAIT), 0, captured)
        text = captured.decode()
        if CAPTURE_DIR:
            os.makedirs(CAPTURE_DIR, exist_ok=True)
            with open(os.path.join(CAPTURE_DIR, "shutter-progress.txt"), "w") as capture:
                capture.write(text)
        frames = text.replace("\r\n", "\n").split("\r")
        exposing = [frame.strip() for frame in frames if "exposing" in frame]
        self.assertTrue(exposing, text)
        self.assertRegex(exposing[0], r"^shot 1 of 2: exposing, \d\.\d s left$")
        self.assertTrue(any(frame.strip().startswith("waiting, ") and frame.strip().endswith(" to shot 2 of 2")
                            for frame in frames), text)
        self.assertTrue(any(frame.strip().startswith("shot 2 of 2: exposing") for frame in frames), text)
        # One line in place, then the summary on a line of its own: no event lines on a terminal.
        self.assertRegex(text, r"\n2 of 2 shots taken in \d+\.\d s\r?\n$")
        self.assertNotIn("pressed", text)


if __name__ == "__main__":
    if not PROGRAM:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
