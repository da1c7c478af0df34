#!/usr/bin/env python3
"""brisquel with no X display to show its window on: it says so on standard error, prints
nothing else, and ends with a failure status instead of the status of a window the user closed.

Usage: no_display_test.py BRISQUEL"""
import os
import subprocess
import sys
import unittest

BRISQUEL = None


class NoDisplay(unittest.TestCase):

    def test_a_missing_display_is_a_failure_that_says_why(self):
        # A display number no server has (nothing listens on its socket), and none at all.
        cases = [
            ("DISPLAY unset", None, "DISPLAY is not set"),
            ("DISPLAY empty", "", "DISPLAY is not set"),
            ("no server on the display", ":65000", 'cannot open X display ":65000"'),
        ]
        for name, display, says in cases:
            with self.subTest(name):
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                if display is not None:
                    env["DISPLAY"] = display
                run = subprocess.run([BRISQUEL, "any", "--arguments"], env=env, capture_output=True,
                                     text=True, timeout=30)
                self.assertEqual(run.returncode, 1, name)
                self.assertEqual(run.stdout, "", name)
                self.assertEqual(run.stderr.count("\n"), 1, f"{name}: one line, got {run.stderr!r}")
                self.assertTrue(run.stderr.startswith("brisquel: "), f"{name}: {run.stderr!r}")
                self.assertIn(says, run.stderr, name)


if __name__ == "__main__":
    BRISQUEL = sys.argv.pop(1)
    unittest.main()
