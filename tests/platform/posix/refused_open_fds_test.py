"""An Open Port refused after the device's open() (the lock, TIOCEXCL, or the return to blocking
I/O failing) leaves the process holding no descriptor it did not hold before, as /proc/PID/fd shows
from outside. The failure is injected by a preloaded library (tests/support/fail_call.cpp).

Usage: refused_open_fds_test.py PORT_PROBE FAIL_CALL_LIBRARY"""
import os
import subprocess
import sys
import unittest

PROBE = None
FAIL_CALL = None

# The call made to fail after open(), and the step of the open it is.
STEPS = [
    ("flock", "the lock"),
    ("TIOCEXCL", "exclusive use"),
    ("F_SETFL", "the return to blocking I/O"),
]


def descriptors(pid):
    """What process `pid` has open: each descriptor and the file it leads to."""
    fd_dir = "/proc/%d/fd" % pid
    return sorted((int(fd), os.readlink(os.path.join(fd_dir, fd))) for fd in os.listdir(fd_dir))


class RefusedOpen(unittest.TestCase):
    def test_a_refusal_after_open_leaves_no_descriptor(self):
        for call, step in STEPS:
            with self.subTest(step):
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                path = os.ttyname(slave)
                os.close(slave)
                # The library goes first, before the sanitizer's run-time, which allows that here.
                asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
                env = dict(os.environ, LD_PRELOAD=FAIL_CALL, BRISQUEL_FAIL_CALL=call, BRISQUEL_FAIL_PATH=path,
                           ASAN_OPTIONS=asan)
                probe = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, env=env)
                try:
                    self.assertEqual(probe.stdout.readline().strip(), "ready")
                    before = descriptors(probe.pid)
                    probe.stdin.write("open %s\n" % path)
                    probe.stdin.flush()
                    self.assertEqual(probe.stdout.readline().strip(), "open 0", "%s failing" % step)
                    after = descriptors(probe.pid)
                    self.assertEqual(after, before, "descriptors after Open Port was refused at %s" % step)
                finally:
                    _, errors = probe.communicate(timeout=30)
                self.assertEqual(probe.returncode, 0, errors)
                self.assertIn("fail_call: %s refused on %s" % (call, path), errors,
                              "the open never reached %s" % step)


if __name__ == "__main__":
    PROBE, FAIL_CALL = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
