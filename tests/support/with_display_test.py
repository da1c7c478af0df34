"""The display starter's bounded waits: a server that does not end on SIGTERM is killed within
the bound, the kill is said with the server's process id, and the socket it leaves is removed; a
server or a helper that never writes its first line fails within the bound, saying what did not come.
And a window manager that ends while the command runs fails the run, with what it said; a Weston
that took a number another root's server holds is started again off it."""
import contextlib
import io
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import with_display  # noqa: E402

GRACE = 2.0


def child_pid(name):
    """The process id of the one child of this process called `name`, as /proc shows it."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError, IndexError):
            with open("/proc/%s/stat" % entry) as stat:
                text = stat.read()
            if text.split(" (", 1)[1].startswith(name + ")") and int(text.rsplit(")", 1)[1].split()[1]) == os.getpid():
                found.append(int(entry))
    assert len(found) == 1, "%s processes of this one: %s" % (name, found)
    return found[0]


def server_pid():
    return child_pid("Xvfb")


def listened_on(path):
    """Whether a server accepts connections on the socket at `path`."""
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


class XvfbStop(unittest.TestCase):
    def setUp(self):
        saved = with_display.XVFB_STOP_TIMEOUT
        with_display.XVFB_STOP_TIMEOUT = GRACE
        self.addCleanup(setattr, with_display, "XVFB_STOP_TIMEOUT", saved)

    def stop(self, before_stop):
        """Starts a private Xvfb, calls `before_stop(pid)`, leaves the block; the display's name,
        the server's pid and what the stop said, once it is done (it fails if it never is)."""
        found = {}
        said = io.StringIO()

        def run():
            with contextlib.redirect_stderr(said):
                with with_display._xvfb(None) as name:
                    found.update(name=name, pid=server_pid())
                    before_stop(found["pid"])
            found["done"] = True

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        thread.join(GRACE * 2 + 20)
        if not found.get("done") and "pid" in found:
            with contextlib.suppress(ProcessLookupError):
                os.kill(found["pid"], signal.SIGKILL)  # the server this test started, left stuck
        self.assertTrue(found.get("done"), "the stop of Xvfb %s (pid %s) has not ended: %s"
                        % (found.get("name"), found.get("pid"), said.getvalue()))
        return found["name"], found["pid"], said.getvalue()

    def test_a_server_that_ends_on_sigterm_goes_without_a_word(self):
        name, pid, said = self.stop(lambda pid: None)
        self.assertFalse(os.path.exists("/proc/%d" % pid), "Xvfb still runs")
        self.assertEqual(said, "")

    def test_a_server_that_does_not_end_on_sigterm_is_killed_and_named(self):
        # A stopped process takes no SIGTERM until it is continued; SIGKILL ends it all the same.
        name, pid, said = self.stop(lambda pid: os.kill(pid, signal.SIGSTOP))
        self.assertFalse(os.path.exists("/proc/%d" % pid), "Xvfb still runs")
        self.assertIn("Xvfb %s (pid %d, state T)" % (name, pid), said)
        self.assertIn("killed it", said)
        # Another run's server may have taken the number since: a socket someone listens on is theirs.
        path = "/tmp/.X11-unix/X" + name[1:]
        self.assertFalse(os.path.exists(path) and not listened_on(path), path + " is left behind")


class ManagerEnding(unittest.TestCase):
    def test_a_manager_that_ends_during_the_command_fails_the_run(self):
        with self.assertRaises(RuntimeError) as raised:
            with with_display.display(wm="openbox"):
                os.kill(child_pid("openbox"), signal.SIGKILL)
                time.sleep(0.5)
        self.assertIn("openbox ended (status -%d) while the command ran" % signal.SIGKILL, str(raised.exception))

    def test_a_manager_that_runs_to_the_end_is_stopped_without_a_word(self):
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            with with_display.display(wm="openbox"):
                pid = child_pid("openbox")
        self.assertFalse(os.path.exists("/proc/%d" % pid), "openbox still runs")
        self.assertEqual(said.getvalue(), "")


class FirstLine(unittest.TestCase):
    def test_a_helpers_first_line_comes_or_the_wait_ends_in_time(self):
        cases = [
            # what, the helper's shell script, the line, or None for a wait that must end in time
            ("a line and more", "echo ready; echo more; exec sleep 30", "ready"),
            ("a line in parts", "printf re; sleep 0.2; echo ady; exec sleep 30", "ready"),
            ("an end without a word", "exit 0", ""),
            ("silence", "exec sleep 30", None),
        ]
        for what, script, line in cases:
            with self.subTest(what):
                helper = subprocess.Popen(["sh", "-c", script], stdout=subprocess.PIPE, text=True)
                try:
                    started = time.monotonic()
                    if line is None:
                        with self.assertRaisesRegex(RuntimeError, "the helper's ready did not come within 1 s"):
                            with_display.first_line(helper.stdout, "the helper's ready", 1.0)
                        self.assertLess(time.monotonic() - started, 5, "the wait outlasted its bound")
                    else:
                        self.assertEqual(with_display.first_line(helper.stdout, "the helper's ready", 10.0), line)
                        if line:
                            self.assertEqual(helper.stdout.readline(), "more\n" if what == "a line and more" else "")
                finally:
                    helper.kill()
                    helper.wait()
                    helper.stdout.close()

    def test_a_server_that_names_no_display_fails_the_start_in_time(self):
        # An Xvfb first in PATH that takes the display descriptor and writes nothing to it.
        folder = tempfile.mkdtemp(prefix="brisquel-xvfb-")
        self.addCleanup(os.rmdir, folder)
        stand_in = os.path.join(folder, "Xvfb")
        with open(stand_in, "w") as script:
            script.write("#!/bin/sh\nexec sleep 30\n")
        self.addCleanup(os.unlink, stand_in)
        os.chmod(stand_in, 0o755)
        saved = os.environ["PATH"], with_display.XVFB_START_TIMEOUT
        os.environ["PATH"] = folder + os.pathsep + saved[0]
        with_display.XVFB_START_TIMEOUT = 1.0

        def restore():
            os.environ["PATH"], with_display.XVFB_START_TIMEOUT = saved
        self.addCleanup(restore)
        outcome = {}

        def run():
            try:
                with with_display._xvfb(None):
                    outcome["started"] = True
            except RuntimeError as error:
                outcome["error"] = str(error)

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        thread.join(20)
        self.assertFalse(thread.is_alive(), "the start still waits for a display number")
        self.assertIn("Xvfb's display number did not come within 1 s", outcome.get("error", ""))


class WestonCollision(unittest.TestCase):
    def test_a_start_on_a_number_another_server_holds_is_ended_and_made_again(self):
        # A stand-in first in PATH says what Weston says when another root's server took its
        # number's abstract socket, and stays; the second start is the real Weston.
        folder = tempfile.mkdtemp(prefix="brisquel-weston-")
        self.addCleanup(shutil.rmtree, folder, True)
        counter = os.path.join(folder, "starts")
        with open(os.path.join(folder, "weston"), "w") as script:
            script.write('#!/bin/sh\necho x >>"%s"\nif [ "$(wc -l <"%s")" -eq 1 ]; then\n'
                         '  echo "failed to bind to @/tmp/.X11-unix/X4242: Address already in use"\n'
                         '  echo "xserver listening on display :4242"\n  exec sleep 60\nfi\n'
                         'exec "%s" "$@"\n' % (counter, counter, shutil.which("weston")))
        os.chmod(os.path.join(folder, "weston"), 0o755)
        saved = os.environ["PATH"]
        os.environ["PATH"] = folder + os.pathsep + saved
        self.addCleanup(os.environ.__setitem__, "PATH", saved)
        with with_display.display(wm="weston") as inner:
            self.assertNotEqual(inner, ":4242")
            self.assertTrue(with_display.window_manager_running(), "no manager on " + inner)
        # More than two where a real start met a server of another run, as the stand-in's did.
        with open(counter) as starts:
            self.assertGreaterEqual(len(starts.readlines()), 2, "starts of the compositor")
        self.assertFalse(os.path.exists("/tmp/.X4242-lock"), "the reservation of the number is left behind")


if __name__ == "__main__":
    unittest.main()
