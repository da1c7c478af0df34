"""A session bus and an accessibility bus of a test's own, in a scratch folder: what a desktop
session that runs a screen reader has, for the accessibility tests. Shared by the display tests."""
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile

from xwindows import wait_for

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PR_SET_PDEATHSIG = 1


def _end_with_the_test():
    """In a child before it runs: it is ended when the test ends, however the test ends (a
    time-out's kill included), so no bus outlives its run."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class Buses:
    """A session bus and the accessibility bus its launcher starts, both in a scratch folder; the
    launcher runs without the display, so that only the session bus leads to it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="brisquel-a11y-")
        self.session = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:dir=" + self.folder],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, preexec_fn=_end_with_the_test)
        self.session_address = self.session.stdout.readline().strip()
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(DBUS_SESSION_BUS_ADDRESS=self.session_address, XDG_RUNTIME_DIR=self.folder)
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True,
                                         preexec_fn=_end_with_the_test)
        self.address = wait_for("the accessibility bus", lambda: self._address(env), 30)

    def _address(self, env):
        found = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
        return found.stdout.strip() if found.returncode == 0 else None

    def close(self):
        # The launcher's own bus daemon and the registry it started are in its process group. The
        # group is signalled before the launcher is reaped: until then its number is nobody
        # else's, while after it another test's process could have it.
        try:
            os.killpg(self.launcher.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        for process in (self.launcher, self.session):
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
