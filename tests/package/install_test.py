#!/usr/bin/env python3
"""`cmake --install` of the build into a fresh prefix: the programs, their manual pages, the
command's bash completion, the desktop entry naming the program and its icon, and the icon as PNGs of the hicolor sizes 16, 32 and 48.

Usage: install_test.py BUILD-DIR"""
import configparser
import os
import subprocess
import sys
import tempfile
import unittest

from png_size import png_size

BUILD = None


class Install(unittest.TestCase):

    def test_program_entry_and_icons_land_under_the_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
            program = os.path.join(prefix, "bin", "brisquel")
            self.assertTrue(os.access(program, os.X_OK), "no executable bin/brisquel")
            shutter = os.path.join(prefix, "bin", "brisquel-shutter")
            self.assertTrue(os.access(shutter, os.X_OK), "no executable bin/brisquel-shutter")
            for page in ("brisquel.1.gz", "brisquel-shutter.1.gz"):
                self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1", page)), page)
            completion = os.path.join(prefix, "share", "bash-completion", "completions", "brisquel-shutter")
            self.assertTrue(os.path.isfile(completion), "no bash completion")

            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(os.path.join(prefix, "share", "applications", "brisquel.desktop"))
            self.assertIn("Desktop Entry", entry, "no desktop entry")
            desktop = entry["Desktop Entry"]
            for key, value in [("Type", "Application"), ("Exec", "brisquel"), ("Icon", "brisquel"), ("Terminal", "false")]:
                self.assertEqual(desktop.get(key), value, key)

            for size in (16, 32, 48):
                path = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "brisquel.png")
                self.assertTrue(os.path.isfile(path), "no %d-pixel icon" % size)
                self.assertEqual(png_size(path), (size, size), path)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
