#!/usr/bin/env python3
"""brisquel's popups (the system menu and the device list) under every order of pointer and key
input a hand can send while one is open: pointer motion over, beside and off the popup between the
key that opened it and the next key; keys the popup does not use and keys it does; the opening
key again; a click elsewhere. After each, the program is alive, the popup open or closed as a
Windows one is, and the dialog still answers its keys. Runs on the display with_display.py
started, bare or under its window manager.

Usage: popup_input_test.py --brisquel PATH [unittest options]"""
import argparse
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop_test  # noqa: E402
import with_display  # noqa: E402
from desktop_test import BACKGROUND_DLU, Program, click_at  # noqa: E402
from xwindows import geometry, popups_of, tool, wait_for  # noqa: E402

# Where the pointer goes between the opening key and the next, from the popup's rectangle and the
# dialog's point where it rested: nowhere, over the popup, just beside it, a few pixels on over the
# dialog's body (off every menu window), far off on the screen.
PLACES = {
    "still": None,
    "over": lambda popup, rest: (popup[0] + popup[2] // 2, popup[1] + min(popup[3] // 2, 8)),
    "beside": lambda popup, rest: (popup[0] + popup[2] + 2, popup[1] + popup[3] // 2),
    "off": lambda popup, rest: (rest[0] + 4, rest[1] + 3),
    "far": lambda popup, rest: (1200, 980),
}

# Each row: the pointer's place, the keys then sent ("click": a click on the dialog's body, off the
# popup; a click on a Wayland compositor's background is its own), and whether the system
# menu and the list are open after them, as Windows leaves them.
ROWS = [
    ("off", ["BackSpace"], True, True),
    ("off", ["shift+Tab"], True, False),  # the list takes Tab as a pick, Shift+Tab too
    ("beside", ["BackSpace"], True, True),
    ("far", ["BackSpace"], True, True),
    ("over", ["BackSpace"], True, True),
    ("still", ["BackSpace"], True, True),
    ("off", ["Up"], True, True),
    ("off", ["Down"], True, True),
    ("far", ["shift+Tab", "BackSpace", "Up"], True, False),
    ("off", ["q"], True, True),
    ("off", ["Delete"], True, True),
    ("off", ["ctrl+a"], True, True),
    ("off", ["F10"], False, True),
    ("off", ["Menu"], False, True),
    ("off", ["shift+F10"], False, True),
    ("off", ["click"], False, False),
    ("still", ["Escape"], False, False),
]

POPUPS = [
    # what, the key that opens it, the index of its "open after" column in ROWS
    ("the system menu", "shift+F10", 2),
    ("the list", "F4", 3),
]


def shown_popup(program):
    """The program's popup on the screen, as (x, y, width, height): the largest of its
    override-redirect windows (the menu's grab anchor is one pixel)."""
    rects = []
    for window in popups_of(program.main):
        try:
            rects.append(geometry(window))
        except subprocess.CalledProcessError:
            pass  # gone since it was listed
    rects = [r for r in rects if r[2] > 4 and r[3] > 4]
    return max(rects, key=lambda r: r[2] * r[3]) if rects else None


class PopupInput(unittest.TestCase):

    def test_no_order_of_pointer_and_keys_ends_the_program(self):
        for what, opener, column in POPUPS:
            program = None
            try:
                for row in ROWS:
                    place, keys, wanted_open = row[0], row[1], row[column]
                    case = "%s: pointer %s, then %s" % (what, place, " ".join(keys))
                    with self.subTest(case):
                        if program is None:
                            program = Program()
                        rest = program.point(BACKGROUND_DLU)
                        tool("xdotool", "mousemove", str(rest[0]), str(rest[1]))
                        time.sleep(0.2)
                        program.keys(opener)
                        popup = wait_for(what + " to open", lambda: shown_popup(program), 5)
                        if PLACES[place] is not None:
                            x, y = PLACES[place](popup, rest)
                            tool("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "mousemove_relative",
                                 "1", "1")
                            time.sleep(0.3)
                        for key in keys:
                            if key == "click":
                                click_at(*rest)
                            else:
                                program.keys(key)
                            time.sleep(0.2)
                        time.sleep(0.3)
                        if program.process.poll() is not None:
                            code = program.process.returncode
                            program.__exit__()
                            program = None
                            self.fail("%s ended the program (%s)" % (case, code))
                        if wanted_open:
                            self.assertIsNotNone(shown_popup(program), case + ": the popup closed")
                            program.keys("Escape")
                        wait_for(case + ": the popup to close", lambda: shown_popup(program) is None, 5)
                        # The dialog answers again: its list drops from the keyboard and closes.
                        program.activate(program.main)
                        program.keys("F4")
                        wait_for(case + ": the list to drop after", lambda: shown_popup(program), 5)
                        program.keys("Escape")
                        wait_for(case + ": the list to close after", lambda: shown_popup(program) is None, 5)
                if program is not None:
                    program.keys("Escape")
                    self.assertEqual(program.ended(), 0, what + ": Escape after every row")
            finally:
                if program is not None:
                    program.__exit__()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    options, rest = parser.parse_known_args()
    desktop_test.OPTIONS = options
    with with_display.display():
        unittest.main(argv=[sys.argv[0], *rest])
