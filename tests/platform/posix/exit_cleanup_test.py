"""A device held exclusively is given back however the holder ends, as Windows gives a device back
when its process ends: on a pty whose master side stays open, another user can open the slave
afterwards (TIOCEXCL would otherwise refuse them with EBUSY until the master closes).

Usage: exit_cleanup_test.py --probe PORT_PROBE     endings of port_probe: its input ends, SIGTERM,
                                                   SIGINT, SIGHUP; signals it ignores or handles
       exit_cleanup_test.py --brisquel BRISQUEL    endings of the program on a private display:
                                                   Escape, the X server going away
"""
import argparse
import contextlib
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from with_display import display  # noqa: E402
from xwindows import wait_for  # noqa: E402

OPTIONS = None
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class Pty:
    """A pty of the test's own, open to every user; the master side stays open throughout."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)
        os.chmod(self.path, 0o666)

    def another_user_opens(self):
        """Whether an unprivileged process can open the slave (root ignores TIOCEXCL)."""
        as_other = NOBODY if os.geteuid() == 0 else []
        result = subprocess.run(as_other + ["/usr/bin/python3", "-c",
                                            "import os, sys; os.close(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))",
                                            self.path], capture_output=True, text=True, timeout=30)
        if result.returncode and "Device or resource busy" not in result.stderr:
            raise AssertionError("the other user's open failed otherwise: " + result.stderr)
        return result.returncode == 0

    def close(self):
        os.close(self.master)


def default_endings():
    """A job started in the background ignores SIGINT, under nohup SIGHUP: a desktop's programs do not."""
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def end_for_good(process):
    """Ends `process` if it still runs, and closes its pipes (one may be broken by then)."""
    if process.poll() is None:
        process.kill()
    process.wait()
    for pipe in (process.stdin, process.stdout):
        with contextlib.suppress(BrokenPipeError):
            pipe.close()


class ProbeEndings(unittest.TestCase):
    def test_every_ending_gives_the_device_back(self):
        endings = [
            ("its input ends (it exits without closing)", lambda p: p.stdin.close(), 0),
            ("SIGTERM", lambda p: p.send_signal(signal.SIGTERM), -signal.SIGTERM),
            ("SIGINT", lambda p: p.send_signal(signal.SIGINT), -signal.SIGINT),
            ("SIGHUP", lambda p: p.send_signal(signal.SIGHUP), -signal.SIGHUP),
        ]
        for what, end, status in endings:
            with self.subTest(what):
                pty = Pty()
                self.addCleanup(pty.close)
                probe = subprocess.Popen([OPTIONS.probe, pty.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         text=True, preexec_fn=default_endings)
                self.assertEqual(probe.stdout.readline().strip(), "open 1")
                self.assertFalse(pty.another_user_opens(), "another user opened the held device")
                end(probe)
                self.assertEqual(probe.wait(timeout=10), status, "the signal's own default action")
                probe.stdout.close()
                if probe.stdin and not probe.stdin.closed:
                    probe.stdin.close()
                self.assertTrue(pty.another_user_opens(), "still exclusive after the holder ended")

    def test_a_signal_the_program_ignores_or_handles_stays_its_own(self):
        """Under nohup SIGHUP is ignored; a program may handle SIGTERM itself. Neither ends it."""
        cases = [
            ("SIGHUP ignored, as under nohup", signal.SIGHUP, False),
            ("SIGTERM handled by the program", signal.SIGTERM, True),
        ]
        for what, number, handled in cases:
            with self.subTest(what):
                pty = Pty()
                self.addCleanup(pty.close)

                def dispositions():
                    default_endings()
                    if not handled:
                        signal.signal(number, signal.SIG_IGN)
                probe = subprocess.Popen([OPTIONS.probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                         preexec_fn=dispositions)
                self.addCleanup(end_for_good, probe)

                def ask(command):
                    try:
                        probe.stdin.write(command + "\n")
                        probe.stdin.flush()
                    except BrokenPipeError:
                        return None
                    return probe.stdout.readline().strip() or None
                self.assertEqual(probe.stdout.readline().strip(), "ready")
                if handled:
                    self.assertEqual(ask(f"catch {int(number)}"), f"catching {int(number)} 1")
                self.assertEqual(ask("open " + pty.path), "open 1")
                probe.send_signal(number)
                # Answered only after the signal has been dealt with: it is pending as it is sent.
                self.assertEqual(ask("caught"), f"caught {1 if handled else 0}",
                                 f"the signal ended it (status {probe.poll()})")
                self.assertFalse(pty.another_user_opens(), "the signal gave the device back")
                probe.stdin.close()
                self.assertEqual(probe.wait(timeout=10), 0)
                self.assertTrue(pty.another_user_opens(), "still exclusive after the holder ended")


class Program:
    """brisquel on the current display with the pty typed into its field and Open Port pressed."""

    def __init__(self, pty):
        self.process = subprocess.Popen([OPTIONS.brisquel], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

        def focused():
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", "^Brisquel$"], capture_output=True, text=True, timeout=10).stdout.split()
            focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                   timeout=10).stdout.strip()
            return found and focus == found[0]
        wait_for("the main window to take the keyboard", focused, timeout=30)
        subprocess.run(["xdotool", "type", "--delay", "20", pty.path], check=True, timeout=30)
        # The field has the keyboard; Open Port is the fourth control after it in the tab order.
        subprocess.run(["xdotool", "key", "--delay", "50", "Tab", "Tab", "Tab", "Tab", "space"], check=True, timeout=30)
        wait_for("brisquel to hold the device", lambda: not pty.another_user_opens())

    def ended(self):
        return self.process.wait(timeout=10)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def own_children(name):
    """The process ids of this process's children called `name`."""
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)
        except (OSError, ValueError):
            continue
        if len(fields) == 2 and int(fields[1].split()[1]) == os.getpid() and fields[0].endswith("(" + name):
            children.append(int(entry))
    return children


class ProgramEndings(unittest.TestCase):
    def setUp(self):
        # A private display every time: the X server is killed in one case.
        self.display_set = os.environ.pop("DISPLAY", None)
        self.addCleanup(self.restore_display)
        self.pty = Pty()
        self.addCleanup(self.pty.close)

    def restore_display(self):
        if self.display_set is not None:
            os.environ["DISPLAY"] = self.display_set

    def test_escape_gives_the_device_back(self):
        with display():
            program = Program(self.pty)
            try:
                subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=30)
                self.assertEqual(program.ended(), 0)
            finally:
                program.kill()
        self.assertTrue(self.pty.another_user_opens(), "still exclusive after Escape")

    def test_losing_the_x_server_gives_the_device_back(self):
        with display():
            servers = own_children("Xvfb")
            self.assertEqual(len(servers), 1, "which Xvfb is this test's")
            program = Program(self.pty)
            try:
                os.kill(servers[0], signal.SIGKILL)
                self.assertNotEqual(program.ended(), 0, "ended as if nothing happened")
            finally:
                program.kill()
        self.assertTrue(self.pty.another_user_opens(), "still exclusive after the X server went away")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--probe")
    group.add_argument("--brisquel")
    OPTIONS, rest = parser.parse_known_args()
    suite = ProbeEndings if OPTIONS.probe else ProgramEndings
    unittest.main(argv=[sys.argv[0], *rest], defaultTest=suite.__name__)
