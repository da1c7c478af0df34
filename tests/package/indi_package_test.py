"""The INDI driver's package as a user gets it: lintian finds nothing to warn about, the driver's
description is where KStars reads drivers and names the driver and its device, the manual page
is there, and the packaged driver answers a client under the real indiserver.

Usage: indi_package_test.py BRISQUEL_INDI_DEB VERSION
"""
import gzip
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from unpacked_deb import UnpackedDeb

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "indi"))
from indi_clients import Server  # noqa: E402

DEB, VERSION = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


class IndiPackage(UnpackedDeb, unittest.TestCase):
    @classmethod
    def deb(cls):
        return DEB

    def test_control_fields_name_the_package_its_source_and_libindi(self):
        fields = {name: run("dpkg-deb", "-f", DEB, name).stdout.strip()
                  for name in ("Package", "Source", "Version", "Section", "Depends")}
        self.assertEqual(fields["Package"], "brisquel-indi")
        self.assertEqual(fields["Source"], "brisquel")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(os.path.basename(DEB), f"brisquel-indi_{VERSION}_amd64.deb")
        self.assertIn("libindidriver1", fields["Depends"])

    def test_the_description_lists_an_auxiliary_device_of_the_packaged_driver(self):
        tree = ET.parse(self.path("usr/share/indi/indi_brisquel_shutter.xml"))
        groups = tree.getroot().findall("devGroup")
        self.assertEqual([g.get("group") for g in groups], ["Auxiliary"])
        driver = groups[0].find("device/driver")
        self.assertEqual(driver.text, "indi_brisquel_shutter")
        self.assertEqual(driver.get("name"), "Brisquel Shutter")
        self.assertTrue(os.access(self.path(f"usr/bin/{driver.text}"), os.X_OK))
        with gzip.open(self.path("usr/share/man/man1/indi_brisquel_shutter.1.gz"), "rt") as page:
            self.assertIn(".TH INDI_BRISQUEL_SHUTTER 1", page.read())

    def test_the_driver_is_stripped_and_hardened_as_debian_wants(self):
        program = self.path("usr/bin/indi_brisquel_shutter")
        sections = run("readelf", "-SW", program).stdout
        for section in (".symtab", ".debug_info", ".comment"):
            self.assertNotIn(section, sections, "the installed driver keeps " + section)
        self.assertIn("BIND_NOW", run("readelf", "-d", program).stdout, "linked without -z now")

    def test_the_packaged_driver_answers_under_indiserver(self):
        server = Server(self.path("usr/bin/indi_brisquel_shutter"))
        self.addCleanup(server.stop)
        values = server.clients.get("DRIVER_INFO.DRIVER_EXEC", "DRIVER_INFO.DRIVER_INTERFACE")
        self.assertEqual(values.get("DRIVER_INFO.DRIVER_EXEC"), "indi_brisquel_shutter")
        self.assertEqual(values.get("DRIVER_INFO.DRIVER_INTERFACE"), "32768", "not an auxiliary device")


if __name__ == "__main__":
    unittest.main()
