#!/usr/bin/env python3
"""Every C++ file of the tree is in the tree's one style (.clang-format), and the check itself
fails on a file that is not: a tracked file with its layout disturbed is refused."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
SKIP_DIRS = {".git", "build"}


def cpp_files():
    found = []
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith((".cpp", ".h"))]
    return found


def check(files, cwd):
    """clang-format's verdict on `files`, with the .clang-format found from `cwd` upwards."""
    return subprocess.run(["clang-format", "--dry-run", "--Werror", *files], cwd=cwd,
                          capture_output=True, text=True)


class Style(unittest.TestCase):
    def test_every_file_is_in_the_style(self):
        files = cpp_files()
        self.assertGreater(len(files), 50, "the walk found the tree's sources")
        result = check(files, ROOT)
        self.assertEqual(result.returncode, 0,
                         "files not in the style (clang-format -i FILE mends them):\n" +
                         result.stderr[:4000])

    def test_a_disturbed_file_is_refused(self):
        source = os.path.join(ROOT, "port", "port.cpp")
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copy(os.path.join(ROOT, ".clang-format"), scratch)
            cases = {
                "indent of two": lambda t: t.replace("\n    ", "\n  "),
                "brace on the function's line": lambda t: t.replace("ClosePort()\n{", "ClosePort() {"),
                "a long line": lambda t: t.replace("BOOL ClosePort()", "BOOL ClosePort(" + " " * 130 + ")"),
            }
            with open(source) as f:
                text = f.read()
            self.assertEqual(check([source], ROOT).returncode, 0)
            for name, disturb in cases.items():
                with self.subTest(name):
                    changed = disturb(text)
                    self.assertNotEqual(changed, text)
                    path = os.path.join(scratch, "port.cpp")
                    with open(path, "w") as f:
                        f.write(changed)
                    self.assertNotEqual(check([path], scratch).returncode, 0, name)


if __name__ == "__main__":
    if not shutil.which("clang-format"):
        sys.exit("clang-format is missing: bash scripts/setup.sh test installs it")
    unittest.main()
