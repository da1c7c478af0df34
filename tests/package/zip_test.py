#!/usr/bin/env python3
"""The Windows archive package.sh makes: named for the project's version, holding Brisquel.exe,
brisquel-shutter.exe (a console program), README.md and LICENSE in one folder of the same name, with a SHA-256 file that matches it.

Usage: zip_test.py ZIP VERSION"""
import hashlib
import os
import sys
import unittest
import zipfile

ZIP = VERSION = None


class Archive(unittest.TestCase):

    def test_archive_holds_the_programs_readme_and_license_under_its_version(self):
        folder = f"Brisquel-{VERSION}-win32"
        self.assertEqual(os.path.basename(ZIP), folder + ".zip")
        with zipfile.ZipFile(ZIP) as archive:
            names = {info.filename for info in archive.infolist() if not info.is_dir()}
            self.assertEqual(names, {f"{folder}/Brisquel.exe", f"{folder}/brisquel-shutter.exe",
                                     f"{folder}/README.md", f"{folder}/LICENSE"})
            for exe, subsystem in (("Brisquel.exe", 2), ("brisquel-shutter.exe", 3)):  # GUI, console
                data = archive.read(f"{folder}/{exe}")
                self.assertEqual(data[:2], b"MZ", exe)
                pe = int.from_bytes(data[0x3C:0x40], "little")
                self.assertEqual(data[pe:pe + 4], b"PE\0\0", exe)
                self.assertEqual(int.from_bytes(data[pe + 24 + 68:pe + 24 + 70], "little"), subsystem, exe)
            self.assertTrue(archive.read(f"{folder}/LICENSE").startswith(b"MIT License"))
        with open(ZIP + ".sha256") as sums:
            digest, name = sums.read().split()
        with open(ZIP, "rb") as data:
            self.assertEqual(digest, hashlib.sha256(data.read()).hexdigest())
        self.assertEqual(name, os.path.basename(ZIP))


if __name__ == "__main__":
    ZIP, VERSION = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
