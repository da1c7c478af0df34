#!/usr/bin/env python3
"""The Windows archive package.sh makes: named for the project's version, holding Brisquel.exe,
README.md and LICENSE in one folder of the same name, with a SHA-256 file that matches it.

Usage: zip_test.py ZIP VERSION"""
import hashlib
import os
import sys
import unittest
import zipfile

ZIP = VERSION = None


class Archive(unittest.TestCase):

    def test_archive_holds_the_program_readme_and_license_under_its_version(self):
        folder = f"Brisquel-{VERSION}-win32"
        self.assertEqual(os.path.basename(ZIP), folder + ".zip")
        with zipfile.ZipFile(ZIP) as archive:
            names = {info.filename for info in archive.infolist() if not info.is_dir()}
            self.assertEqual(names, {f"{folder}/Brisquel.exe", f"{folder}/README.md", f"{folder}/LICENSE"})
            self.assertEqual(archive.read(f"{folder}/Brisquel.exe")[:2], b"MZ")
            self.assertTrue(archive.read(f"{folder}/LICENSE").startswith(b"MIT License"))
        with open(ZIP + ".sha256") as sums:
            digest, name = sums.read().split()
        with open(ZIP, "rb") as data:
            self.assertEqual(digest, hashlib.sha256(data.read()).hexdigest())
        self.assertEqual(name, os.path.basename(ZIP))


if __name__ == "__main__":
    ZIP, VERSION = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
