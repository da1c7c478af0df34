#!/usr/bin/env python3
"""Brisquel.exe on a 144-dpi screen under Wine: its manifest declares it system DPI-aware and
names the Windows versions it supports, and the dialog is laid out at the screen's DPI: half as
large again as at 96 dpi, every control inside it, none over another, every text within its
control in the dialog's font. (Wine lays out a program that is not DPI-aware the same way;
Windows would stretch its 96-dpi image instead, which the manifest's declaration prevents.)

The test runs in a Wine prefix of its own (the screen's DPI is a prefix-wide setting), on the
display the environment names or a private Xvfb. A DPI-aware probe in the same session reads the
layout in the screen's own pixels.

Usage: dpi_layout_test.py BRISQUEL_EXE DPI_PROBE WINE_ENV WINDOW_SETTINGS_REG PREFIX SCREENSHOTS"""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from with_display import display  # noqa: E402

EXE = PROBE = WINE_ENV = SETTINGS_REG = PREFIX = SCREENSHOTS = None


def wine_environment(prefix):
    script = '. "$1" && brisquel_wine_prepare >&2 && env -0'
    env = dict(os.environ, BRISQUEL_WINEPREFIX=prefix)
    out = subprocess.run(["bash", "-c", script, "-", WINE_ENV], env=env, check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)


def set_dpi(env, dpi):
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as reg:
        reg.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                  f'"LogPixels"=dword:{dpi:08x}\n\n'
                  "[HKEY_CURRENT_CONFIG\\Software\\Fonts]\n"
                  f'"LogPixels"=dword:{dpi:08x}\n')
    try:
        subprocess.run(["wine", "regedit", "/S", reg.name], env=env, check=True, capture_output=True, timeout=120)
    finally:
        os.unlink(reg.name)


def layout(env, dpi, screenshot):
    """The probe's report on the main dialog at `dpi`: a dict of its header lines and the controls."""
    set_dpi(env, dpi)
    program = subprocess.Popen(["wine", EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                str(program.pid), "--name", "^Brisquel$"], env=env, capture_output=True, text=True)
        window = found.stdout.split()[0] if found.stdout.split() else None
        assert window, f"no Brisquel window at {dpi} dpi: {found.stderr}"
        probe = subprocess.run(["wine", PROBE, "Brisquel"], env=env, capture_output=True, text=True, timeout=60)
        assert probe.returncode == 0, probe.stderr
        if screenshot:
            subprocess.run(["import", "-window", window, screenshot], env=env, capture_output=True, timeout=60)
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Escape"], env=env, capture_output=True,
                       timeout=30)
        program.wait(timeout=30)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    report = {"controls": []}
    for line in probe.stdout.splitlines():
        words = line.split()
        if words[0] in ("dpi", "client"):
            report[words[0]] = words[1:]
        else:
            cid, left, top, right, bottom, text_w, text_h = map(int, words[:7])
            report["controls"].append({"id": cid, "rect": (left, top, right, bottom), "text": (text_w, text_h),
                                       "class": words[7]})
    return report


class DpiLayout(unittest.TestCase):

    def test_the_manifest_declares_system_dpi_awareness_and_the_supported_windows(self):
        with display():
            env = wine_environment(PREFIX)
            out = subprocess.run(["wine", PROBE, "--manifest", EXE], env=env, capture_output=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        root = ET.fromstring(out.stdout)
        settings = "{urn:schemas-microsoft-com:asm.v3}"
        aware = root.find(f"{settings}application/{settings}windowsSettings/"
                          "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        awareness = root.find(f"{settings}application/{settings}windowsSettings/"
                              "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        self.assertEqual(aware.text if aware is not None else None, "true")
        self.assertEqual(awareness.text if awareness is not None else None, "system")
        compat = "{urn:schemas-microsoft-com:compatibility.v1}"
        supported = {os_.get("Id") for os_ in root.iter(f"{compat}supportedOS")}
        self.assertEqual(supported, {
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
        })

    def test_the_dialog_is_laid_out_at_144_dpi(self):
        with display():
            env = wine_environment(PREFIX)
            subprocess.run(["wine", "regedit", "/S", SETTINGS_REG], env=env, check=True, capture_output=True)
            os.makedirs(SCREENSHOTS, exist_ok=True)
            at96 = layout(env, 96, None)
            at144 = layout(env, 144, os.path.join(SCREENSHOTS, "windows-main-144dpi.png"))
            set_dpi(env, 96)
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)

        self.assertEqual(at96["dpi"], ["96"])
        self.assertEqual(at144["dpi"], ["144"])
        (w96, h96), (w144, h144) = (map(int, r["client"]) for r in (at96, at144))
        for name, small, large in (("width", w96, w144), ("height", h96, h144)):
            self.assertAlmostEqual(large / small, 1.5, delta=0.15,
                                   msg=f"client {name} {small} at 96 dpi, {large} at 144 dpi")
        self.assertEqual(len(at144["controls"]), 7, at144["controls"])

        width, height = w144, h144
        controls = at144["controls"]
        for c in controls:
            left, top, right, bottom = c["rect"]
            with self.subTest(control=c["id"]):
                self.assertTrue(0 <= left < right <= width and 0 <= top < bottom <= height,
                                f"{c} outside the {width}x{height} client area")
                text_w, text_h = c["text"]
                self.assertLessEqual(text_w, right - left, f"{c}: text wider than the control")
                self.assertLessEqual(text_h, bottom - top, f"{c}: text taller than the control")
        for i, a in enumerate(controls):
            for b in controls[i + 1:]:
                al, at, ar, ab = a["rect"]
                bl, bt, br, bb = b["rect"]
                self.assertFalse(al < br and bl < ar and at < bb and bt < ab, f"{a} overlaps {b}")


if __name__ == "__main__":
    EXE, PROBE, WINE_ENV, SETTINGS_REG, PREFIX, SCREENSHOTS = sys.argv[1:7]
    del sys.argv[1:7]
    unittest.main(verbosity=2)
