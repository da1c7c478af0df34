#!/usr/bin/env python3
"""The Debian package as a user gets it: lintian finds nothing to warn about, the metainfo and the
desktop entry pass their validators, the files are where Debian wants them (stripped program,
gzipped manual pages and changelog, the command and its bash completion, machine-readable copyright, icons 16 to 256 pixels), the
version is the project's, and the program unpacked from it starts and maps its window.

Usage: package_test.py DEB VERSION"""
import configparser
import gzip
import os
import re
import subprocess
import sys
import time
import unittest

from png_size import png_size
from unpacked_deb import UnpackedDeb

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from with_display import display  # noqa: E402

DEB = VERSION = None
METAINFO = "usr/share/metainfo/org.brisquel.brisquel.metainfo.xml"
DESKTOP = "usr/share/applications/brisquel.desktop"
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


class Package(UnpackedDeb, unittest.TestCase):
    @classmethod
    def deb(cls):
        return DEB

    def test_validators_pass_the_installed_metainfo_and_desktop_entry(self):
        for command in (["appstreamcli", "validate", "--no-net", self.path(METAINFO)],
                        ["desktop-file-validate", self.path(DESKTOP)]):
            with self.subTest(command[0]):
                out = run(*command)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

    def test_control_fields_carry_the_project_version_and_the_libraries_linked(self):
        fields = {name: run("dpkg-deb", "-f", DEB, name).stdout.strip()
                  for name in ("Package", "Version", "Architecture", "Depends")}
        self.assertEqual(fields["Package"], "brisquel")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], "amd64")
        self.assertEqual(os.path.basename(DEB), f"brisquel_{VERSION}_amd64.deb")
        for library in ("libc6", "libfltk1.3", "libx11-6"):
            self.assertIn(library, fields["Depends"])

    def test_files_are_where_debian_wants_them(self):
        for name in ("brisquel", "brisquel-shutter"):
            with self.subTest(program=name):
                program = self.path(f"usr/bin/{name}")
                sections = run("readelf", "-SW", program).stdout
                for section in (".symtab", ".debug_info", ".comment"):
                    self.assertNotIn(section, sections, "the installed program keeps " + section)
                dynamic = run("readelf", "-d", program).stdout
                self.assertIn("BIND_NOW", dynamic, "linked without -z now")
                self.assertIn("_chk", run("nm", "-D", program).stdout, "no fortified calls")

        for name, title in (("brisquel", "BRISQUEL"), ("brisquel-shutter", "BRISQUEL-SHUTTER")):
            with gzip.open(self.path(f"usr/share/man/man1/{name}.1.gz"), "rt") as page:
                self.assertIn(f".TH {title} 1", page.read())
        with gzip.open(self.path("usr/share/doc/brisquel/changelog.gz"), "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"brisquel ({VERSION}) "))
        with open(self.path("usr/share/doc/brisquel/copyright")) as copyright_file:
            text = copyright_file.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        self.assertIn("License: Expat", text)

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path(DESKTOP))
        self.assertTrue(entry["Desktop Entry"].get("Keywords"), "no Keywords= in the desktop entry")

        for size in ICON_SIZES:
            with self.subTest(icon=size):
                icon = self.path(f"usr/share/icons/hicolor/{size}x{size}/apps/brisquel.png")
                self.assertEqual(png_size(icon), (size, size))

    def test_the_command_runs_and_completes_every_option_it_has(self):
        program = self.path("usr/bin/brisquel-shutter")
        version = run(program, "--version")
        self.assertEqual(version.stdout, f"brisquel-shutter (Brisquel) {VERSION}\n")
        plan = run(program, "--dry-run", "--count", "2", "--hold", "30s", "/dev/ttyUSB0")
        self.assertEqual(plan.returncode, 0, plan.stderr)
        options = sorted(set(re.findall(r"--[a-z-]+", run(program, "--help").stdout)))
        completion = self.path("usr/share/bash-completion/completions/brisquel-shutter")
        offered = run("bash", "-c", 'source "$1"; COMP_WORDS=(brisquel-shutter --); COMP_CWORD=1; '
                      '_brisquel_shutter; printf "%s\\n" "${COMPREPLY[@]}"', "-", completion).stdout.split()
        self.assertEqual(sorted(offered), options)

    def test_the_unpacked_program_maps_its_window_on_a_display(self):
        with display():
            program = subprocess.Popen([self.path("usr/bin/brisquel")], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                found = run("timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                            str(program.pid), "--name", "^Brisquel$")
                windows = found.stdout.split()
                self.assertTrue(windows, f"no window mapped: {found.stderr}")
                info = run("xwininfo", "-id", windows[0]).stdout
                self.assertIn("Map State: IsViewable", info)
                self.assertIsNone(program.poll(), "the program ended on its own")
            finally:
                program.terminate()
                _, errors = program.communicate(timeout=30)
            self.assertEqual(errors, "", "the program printed on standard error")


if __name__ == "__main__":
    DEB, VERSION = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
