"""brisquel-shutter, the real program, on pseudo-terminals: what it opens and leaves, its exit
statuses and errors, its --log, its cancel, and its progress line on a terminal.

Usage: shutter_pty_test.py BRISQUEL_SHUTTER CAPTURE_DIR MODEM_LINES

A pty has no modem lines, and the program refuses a device without them. The cases that need a
sequence to run preload MODEM_LINES (tests/support/modem_lines.cpp), which keeps RTS and DTR for
the pty and traces each change; the real drivers' lines are the hardware tier's to prove. The
device is a pty's slave, seen from its master. The progress line is read from a terminal the
program runs in (tmux, at a width of the case's choosing), and saved as
CAPTURE_DIR/shutter-progress.txt.
"""
import fcntl
import grp
import os
import re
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

PROGRAM, CAPTURE_DIR, MODEM_LINES = (sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 3 \
    else (None, None, None)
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


def read_trace(path):
    """[(seconds, rts, dtr)] from the modem-line stand-in's trace."""
    if not os.path.exists(path):
        return []
    with open(path) as trace:
        return [(int(t) / 1e9, rts == "RTS=1", dtr == "DTR=1") for t, rts, dtr in (line.split() for line in trace)]


class Case(unittest.TestCase):
    lines = True  # the pty stands in for a port with modem lines

    def setUp(self):
        self.device = Device()
        self.addCleanup(self.device.close)
        self.scratch = tempfile.TemporaryDirectory(prefix="shutter-pty-")
        self.addCleanup(self.scratch.cleanup)
        self.log = os.path.join(self.scratch.name, "events.log")
        self.trace = os.path.join(self.scratch.name, "lines.trace")

    def env(self, **extra):
        env = dict(os.environ)
        if self.lines:
            env["LD_PRELOAD"] = MODEM_LINES
            env["BRISQUEL_MODEM_TRACE"] = self.trace
            # A sanitizing build's run-time wants to come first; the stand-in has no sanitizer.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        env.update(extra)
        return env

    def run_program(self, *args, prefix=(), **extra):
        # Another user (the prefix) may not reach this build's stand-in; its cases fail at the open.
        env = self.env(**extra)
        if prefix:
            env.pop("LD_PRELOAD", None)
        return subprocess.run([*prefix, PROGRAM, *args], capture_output=True, text=True, timeout=WAIT, env=env)

    def start(self, *args, **extra):
        process = subprocess.Popen([PROGRAM, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   env=self.env(**extra))
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def events(self):
        return [event for _, event in parse_log(self.log)]

    def assert_as_planned(self, status, said, log=None):
        """A run that went as its plan: status 0; or 4 where a loaded machine woke the program more
        than 50 ms late for a release, which the program must then have said (`said`: its output)
        with the real hold. A starved machine is the program's to report, not the test's to fail."""
        events = [event for _, event in parse_log(log)] if log and os.path.exists(log) else []
        overran = [event for event in events if event.startswith("overran ")]
        if status == 4 and ("held longer than asked" in said or overran):
            self.assertTrue(not log or overran, f"said it ran long, but the log does not: {events}")
            print(f"note: the machine was too busy for a hold: {overran or said}", file=sys.stderr)
            return
        self.assertEqual(status, 0, said)

    def lines_now(self):
        """(rts, dtr) as the stand-in last set them, (True, True) before any change (the open)."""
        trace = read_trace(self.trace)
        return trace[-1][1:] if trace else (True, True)


class Sequence(Case):
    def test_a_sequence_opens_presses_in_time_and_closes(self):
        result = self.run_program("--hold", "300ms", "--count", "3", "--gap", "200ms", "--delay", "100ms",
                                  "--log", self.log, self.device.path)
        self.assert_as_planned(result.returncode, result.stdout + result.stderr, self.log)
        self.assertEqual(result.stderr, "")
        self.assertEqual(unmet(fixed_settings(self.device.settings())), [], "the port's settings")
        self.assertEqual(self.device.written(), b"", "bytes reached the device")

        log = [(t, event) for t, event in parse_log(self.log) if not event.startswith("overran ")]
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
        result = self.run_program("--quiet", "--hold", "50ms", "--log", self.log, self.device.path)
        self.assertEqual((result.stdout, result.stderr), ("", ""))
        self.assert_as_planned(result.returncode, "", self.log)

    def test_mirror_lockup_in_the_log(self):
        result = self.run_program("--hold", "100ms", "--mirror-lockup", "100ms", "--log", self.log, self.device.path)
        self.assert_as_planned(result.returncode, result.stdout + result.stderr, self.log)
        self.assertEqual([e for e in self.events()[1:-1] if not e.startswith("overran ")],
                         ["pressed shot 1 mirror", "released shot 1 mirror",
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



def process_state(pid):
    """The one-letter state of /proc/PID/stat: "T" while stopped."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def wait_until(condition, what, process=None):
    deadline = time.monotonic() + WAIT
    while not condition():
        if process is not None and process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) before {what}")
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} after {WAIT} s")
        time.sleep(0.02)


class ModemLines(Case):
    def test_the_lines_move_in_order(self):
        result = self.run_program("--hold", "200ms", self.device.path)
        self.assert_as_planned(result.returncode, result.stdout + result.stderr)
        # (RTS, DTR) after each change: the settings' enable mode holds both up, the open drops DTR
        # then RTS, the look at the lines releases again, the press raises RTS then DTR, the
        # release drops RTS then DTR.
        self.assertEqual([(rts, dtr) for _, rts, dtr in read_trace(self.trace)],
                         [(True, True), (True, False), (False, False), (False, False), (False, False),
                          (True, False), (True, True), (False, True), (False, False)])

    def test_a_device_without_modem_lines_is_refused(self):
        self.lines = False
        result = self.run_program("--log", self.log, "--hold", "1s", self.device.path)
        self.assertEqual((result.returncode, result.stdout), (3, ""), result.stderr)
        self.assertEqual(result.stderr, f"brisquel-shutter: {self.device.path}: no modem-control lines: RTS and DTR "
                                        "do not move (a pseudo-terminal, or an adapter without them?)\n")
        self.assertEqual([event[:12] for event in self.events()], ["open failed:"])
        self.assertEqual(self.device.written(), b"")

    def test_a_line_call_that_fails_is_never_a_shot_taken(self):
        # Five changes at the open, two for shot 1's press, two for its release: shot 2's press fails.
        result = self.run_program("--hold", "100ms", "--count", "2", "--log", self.log, self.device.path,
                                  BRISQUEL_MODEM_FAIL_AFTER="9")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, f"brisquel-shutter: {self.device.path}: the press call failed during shot 2 "
                                        "of 2 (RTS and DTR did not move as asked); released what could be\n")
        self.assertRegex(result.stdout.splitlines()[-1], r"^1 of 2 shots taken in ")
        self.assertEqual(self.events()[-4:], ["released shot 1", "the press call failed during shot 2",
                                              "released shot 2", "closed"])


class Stops(Case):
    def test_ctrl_z_releases_before_stopping_and_the_plan_moves_with_the_stop(self):
        process = self.start("--hold", "3s", "--count", "2", "--gap", "300ms", "--log", self.log, self.device.path)
        wait_for_line(self.log, "pressed shot 1", process)
        process.send_signal(signal.SIGTSTP)
        wait_until(lambda: process_state(process.pid) == "T", "stop", process)
        self.assertEqual(self.lines_now(), (False, False), "lines up while stopped")
        self.assertEqual(self.events()[-1], "paused: shot 1 of 2 cut short and released")
        stopped = time.monotonic()
        time.sleep(1.0)
        process.send_signal(signal.SIGCONT)
        out, err = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 4, err)
        self.assertRegex(out.splitlines()[-1], r"^1 of 2 shots taken in .*; 1 cut short by a pause$")
        log = parse_log(self.log)
        events = [event for _, event in log]
        self.assertEqual(events[events.index("paused: shot 1 of 2 cut short and released") + 1][:14], "resumed after ")
        pressed_2 = next(t for t, event in log if event == "pressed shot 2")
        released_1 = next(t for t, event in log if event.startswith("paused:"))
        # Shot 2 comes where the plan had it, moved by the time stopped: never during the stop.
        self.assertGreater(pressed_2 - released_1, time.monotonic() - stopped - WAIT)
        self.assertGreaterEqual(pressed_2 - released_1, 1.0 + 2.7, "shot 2 did not move with the stop")

    def test_a_stop_nothing_can_catch_is_reported_with_the_real_hold(self):
        # Each line change takes 20 ms, as on a USB adapter: the press is late by that much, which
        # must not come off the gap after the late release.
        process = self.start("--hold", "300ms", "--count", "2", "--gap", "400ms", "--log", self.log, self.device.path,
                             BRISQUEL_MODEM_SLOW_NS=str(20 * 1000 * 1000))
        wait_for_line(self.log, "pressed shot 1", process)
        process.send_signal(signal.SIGSTOP)
        time.sleep(1.2)
        process.send_signal(signal.SIGCONT)
        out, err = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 4, err)
        log = parse_log(self.log)
        overran = [event for _, event in log if event.startswith("overran ")]
        self.assertTrue(overran, log)  # shot 2's too, where a loaded machine woke it late
        self.assertRegex(overran[0], r"^overran shot 1 of 2 held \d+\.\d s, \d+\.\d s longer than asked")
        self.assertIn(overran[0][len("overran "):], out)
        self.assertRegex(out.splitlines()[-1], r"^2 of 2 shots taken in .*; [12] held longer than asked$")
        times = {event: t for t, event in log}
        self.assertGreaterEqual(times["released shot 1"] - times["pressed shot 1"], 1.2)
        # The late release does not eat the gap: the camera sees a release before the next press,
        # and the whole gap between them, on the lines themselves.
        self.assertGreaterEqual(times["pressed shot 2"] - times["released shot 1"], 0.4)
        trace = read_trace(self.trace)
        pressed = next(t for t, rts, dtr in trace if rts and dtr and t > trace[0][0])  # after the open's drop
        released = next(t for t, rts, dtr in trace if not rts and not dtr and t > pressed)
        raised = next(t for t, rts, dtr in trace if (rts or dtr) and t > released)
        self.assertGreaterEqual(raised - released, 0.4, trace)

    def test_sigusr1_ends_the_sequence_once_the_shot_is_released(self):
        for when, wait_for in (("mid-hold", "pressed shot 1"), ("in the gap", "released shot 1")):
            with self.subTest(when=when):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                process = self.start("--hold", "1s", "--count", "3", "--gap", "30s", "--log", self.log,
                                     self.device.path)
                wait_for_line(self.log, wait_for, process)
                process.send_signal(signal.SIGUSR1)
                out, err = process.communicate(timeout=WAIT)
                self.assert_as_planned(process.returncode, out + err, self.log)
                self.assertEqual([e for e in self.events()[1:] if not e.startswith("overran ")],
                                 ["pressed shot 1", "released shot 1", "stopped after shot 1 as asked", "closed"])
                self.assertRegex(out.splitlines()[-1], r"^stopped after shot 1 of 3 as asked; 1 of 3 shots taken in ")
                times = {event: t for t, event in parse_log(self.log)}
                self.assertGreaterEqual(times["released shot 1"] - times["pressed shot 1"], 1.0, "the shot was cut")
                self.assertLess(times["closed"] - times["released shot 1"], 20, "the gap was waited out")


class LogFile(Case):
    def test_a_log_that_is_no_file_is_refused_before_anything_opens(self):
        other = Device()
        self.addCleanup(other.close)
        fifo = os.path.join(self.scratch.name, "fifo")
        os.mkfifo(fifo)
        cases = {
            "the device itself": (self.device.path, "is the serial device itself"),
            "another tty": (other.path, "is a device, not a file"),
            "a character device": ("/dev/zero", "is a device, not a file"),
            "a device that takes no bytes": ("/dev/full", "is a device, not a file"),
            "a FIFO nobody reads": (fifo, "a FIFO that nobody reads"),
            "another tty by a descriptor's name": (f"/dev/fd/{other.master}", "is a device, not a file"),
        }
        for name, (log, says) in cases.items():
            with self.subTest(name):
                result = subprocess.run([PROGRAM, "--log", log, self.device.path], capture_output=True, text=True,
                                        timeout=WAIT, env=self.env(), pass_fds=(other.master,))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"brisquel-shutter: --log: {log}: {says}"), result.stderr)
                for device in (self.device, other):
                    self.assertEqual(device.settings(), device.before, f"{name}: a device was touched")
                    self.assertEqual(device.written(), b"", f"{name}: bytes reached a device")
                self.assertEqual(read_trace(self.trace), [], f"{name}: a line moved")

    def test_descriptors_and_dev_null_are_taken(self):
        for log in ("/dev/null", "/dev/stdout", "/dev/stderr"):
            with self.subTest(log):
                result = self.run_program("--hold", "50ms", "--log", log, self.device.path)
                self.assert_as_planned(result.returncode, result.stdout + result.stderr)
                if log == "/dev/stdout":
                    self.assertIn("pressed shot 1", result.stdout)

    def test_a_log_that_cannot_be_written_is_said_and_is_no_success(self):
        with open("/dev/full", "w") as full:
            result = subprocess.run([PROGRAM, "--quiet", "--hold", "50ms", "--log", "/dev/stdout", self.device.path],
                                    stdout=full, stderr=subprocess.PIPE, text=True, timeout=WAIT, env=self.env())
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertEqual(result.stderr, "brisquel-shutter: --log /dev/stdout: No space left on device; "
                                        "the log is incomplete\n")

    def test_two_runs_keep_both_runs_lines(self):
        for _ in range(2):
            result = self.run_program("-t", "50ms", "--log", self.log, self.device.path)
            self.assert_as_planned(result.returncode, result.stdout + result.stderr, self.log)
        self.assertEqual(self.events().count(f"opened {self.device.path}"), 2, self.events())


class Messages(Case):
    def test_zero_gap_delay_and_lockup_mean_none(self):
        result = self.run_program("--gap", "0", "--delay", "0s", "--mirror-lockup", "0", "--count", "2",
                                  "--hold", "100ms", "--log", self.log, self.device.path)
        self.assert_as_planned(result.returncode, result.stdout + result.stderr, self.log)
        self.assertEqual([e for e in self.events()[1:-1] if not e.startswith("overran ")],
                         ["pressed shot 1", "released shot 1", "pressed shot 2", "released shot 2"])

    def test_control_characters_are_shown_escaped(self):
        for arguments, shown in ((("--gap", "1s\nrm -rf ~", "x"), "'1s\\nrm -rf ~'"),
                                 (("/nonexistent\x1b[2J",), "/nonexistent\\e[2J: no such device")):
            with self.subTest(arguments=arguments):
                result = self.run_program(*arguments)
                self.assertIn(result.returncode, (2, 3))
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(shown, result.stderr)
                self.assertNotIn("\x1b", result.stderr)

    def test_a_device_gone_between_shots_says_after_which(self):
        process = self.start("--hold", "100ms", "--count", "2", "--gap", "60s", "--log", self.log, self.device.path)
        wait_for_line(self.log, "released shot 1", process)
        self.device.unplug()
        out, err = process.communicate(timeout=WAIT)
        self.assertEqual(process.returncode, 1, err)
        self.assertEqual(err, f"brisquel-shutter: {self.device.path}: the device stopped answering after shot 1 of 2; "
                              "released what could be\n")
        self.assertEqual(self.events()[-2:], ["lost the device after shot 1", "closed"])


class OnATerminal(Case):
    def test_progress_line_updates_in_place(self):
        terminal, side = os.openpty()
        process = subprocess.Popen([PROGRAM, "--hold", "1s", "--count", "2", "--gap", "600ms", self.device.path],
                                   stdin=side, stdout=side, stderr=side, start_new_session=True, env=self.env())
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


class Screen:
    """The program in a terminal of a given size (a tmux of its own), its screen read as a person
    sees it: rows as the terminal shows them, and with -J the lines the terminal had to wrap."""

    def __init__(self, case, width, command):
        self.socket = os.path.join(case.scratch.name, "tmux")
        self.tmux = ["tmux", "-S", self.socket, "-f", "/dev/null"]
        script = " ".join(f"'{part}'" for part in command) + '; echo "[status $?]"; exec sleep 600'
        subprocess.run([*self.tmux, "new-session", "-d", "-x", str(width), "-y", "12", "sh", "-c", script],
                       check=True, env=case.env(TERM="xterm"), timeout=WAIT)
        case.addCleanup(lambda: subprocess.run([*self.tmux, "kill-server"], capture_output=True))
        subprocess.run([*self.tmux, "set-option", "-g", "window-size", "manual"], check=True, timeout=WAIT)

    def rows(self, joined=False):
        out = subprocess.run([*self.tmux, "capture-pane", "-p", *(["-J"] if joined else [])],
                             check=True, capture_output=True, text=True, timeout=WAIT).stdout
        return [row.rstrip() for row in out.splitlines() if row.strip()]

    def program_pid(self):
        """The program's process: the one child of the pane's shell."""
        shell = subprocess.run([*self.tmux, "display-message", "-p", "#{pane_pid}"], check=True, capture_output=True,
                               text=True, timeout=WAIT).stdout.strip()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            return int(children.read().split()[0])

    def resize(self, width):
        subprocess.run([*self.tmux, "resize-window", "-x", str(width), "-y", "12"], check=True, timeout=WAIT)

    def until(self, condition, what):
        deadline = time.monotonic() + WAIT
        while True:
            rows = self.rows()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} on the screen: {rows}")
            time.sleep(0.05)


class OnANarrowTerminal(Case):
    STATUS = re.compile(r"^(shot \d of \d: (mirror up|exposing), |delay, |waiting, )")

    def assert_one_progress_row(self, screen, width, what):
        rows = screen.rows()
        self.assertEqual(len(rows), 1, f"{what}: {rows}")
        self.assertLess(len(rows[0]), width, f"{what}: the line reaches the last column: {rows[0]!r}")
        self.assertRegex(rows[0], self.STATUS, what)
        joined = screen.rows(joined=True)
        self.assertEqual(len(joined), 1, f"{what}: the terminal wrapped a line: {joined}")

    def test_the_line_fits_and_is_rewritten_whole_after_a_resize(self):
        screen = Screen(self, 40, [PROGRAM, "--hold", "2s", "--count", "2", "--gap", "1500ms", "--mirror-lockup",
                                   "1500ms", self.device.path])
        # The mirror's wait reads "shot 1 of 2: mirror up, 1.3 s to the exposure", 46 characters.
        screen.until(lambda rows: rows and "mirror up" in rows[0], "lock-up line")
        for _ in range(5):
            self.assert_one_progress_row(screen, 40, "at 40 columns")
            time.sleep(0.15)
        screen.resize(80)
        screen.until(lambda rows: rows and "exposing" in rows[0], "exposure line")
        for _ in range(5):
            self.assert_one_progress_row(screen, 80, "after a resize to 80 columns")
            time.sleep(0.15)
        screen.resize(40)
        rows = screen.until(lambda rows: any(row.startswith("[status") for row in rows), "end")
        self.assertEqual(rows[-1], "[status 0]", rows)
        summary = [row for row in rows[:-1] if not self.STATUS.match(row)]  # the last state stays above it
        self.assertTrue(all(len(row) <= 40 for row in summary), summary)
        self.assertEqual(" ".join(summary)[:19], "2 of 2 shots taken ", summary)
        if CAPTURE_DIR:
            os.makedirs(CAPTURE_DIR, exist_ok=True)
            with open(os.path.join(CAPTURE_DIR, "shutter-progress-40.txt"), "w") as capture:
                capture.write("\n".join(rows) + "\n")

    def test_a_cancel_summary_breaks_between_words(self):
        screen = Screen(self, 80, [PROGRAM, "--hold", "60s", "--count", "20", "--log", self.log, self.device.path])
        screen.until(lambda rows: rows and "exposing" in rows[0], "exposure line")
        os.kill(screen.program_pid(), signal.SIGINT)
        rows = screen.until(lambda rows: any(row.startswith("[status") for row in rows), "end")
        self.assertEqual(rows[-1], "[status 130]", rows)
        self.assertEqual(len(screen.rows(joined=True)), len(rows), "the terminal wrapped a line")
        words = " ".join(rows[1:-1]).split()
        self.assertEqual(" ".join(words), "0 of 20 shots taken in " + words[6] + " s; cancelled by SIGINT, shot 1 of 20 "
                         "cut short and released", rows)
        self.assertGreater(len(rows[1:-1]), 1, "the summary is longer than 80 columns: it must break")


if __name__ == "__main__":
    if not PROGRAM:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
