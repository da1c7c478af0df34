#!/usr/bin/env python3
"""brisquel on a desktop, seen through the X server: the device list is an override-redirect popup
that holds the pointer and keyboard and is gone after each way of closing it; the caption's hints
are the templates' (move and close, a modal About box owned by the main window, the icon); the
context-menu keys open the system menu, whose Move hands the window to the window manager, whose
keys the dialog then never sees; the popups leave the dialog active and open where it is, also
under a manager that leaves the client's idea of its place stale; the scale follows Xft.dpi, or a
screen's DPI whose axes agree. Runs bare or under the window manager with_display.py started;
saves screenshots of the framed windows.

Usage: desktop_test.py --brisquel PATH --grab-probe PATH --clipboard-owner PATH --frame-wm PATH
                       --screenshots DIR [unittest options]"""
import argparse
import os
import shutil
import subprocess
import tempfile
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import with_display  # noqa: E402
from desktops import offers  # noqa: E402
from dialog_units import base_units, mul_div  # noqa: E402
from xwindows import (atoms, focused_window, frame_rect, geometry, grabs, icon_sizes, is_override_redirect,  # noqa: E402
                      managed_windows, numbers, popups_of, prop, screenshot_of, tool, wait_for, window_ids,
                      window_manager)

OPTIONS = None

# Places of the main template (dialog units): the combo box, its arrow, the background between
# the button rows, the Press button.
COMBO_DLU = (7, 17, 119)
ARROW_DLU = (122, 22)
BACKGROUND_DLU = (3, 100)
PRESS_DLU = (32, 120)
FIELD_HEIGHT = 21  # the closed combo box, pixels at 96 dpi

FRAME_WM_CORNER = (38, 59)  # where frame_wm's frame holds a window before placing it
MOTIF_MOVE_CLOSE = [0x3, 0x24, 0x1A, 0x0, 0x0]  # functions move, close; border, title, menu


# A helper (the clipboard owner, frame_wm) says it is ready, and ends on SIGTERM, within seconds
# on a loaded machine; one that does neither by then hangs, and the test says which.
HELPER_TIMEOUT = 20.0


def end_helper(process, what):
    """Ends a helper: SIGTERM, and SIGKILL where that has not ended it within HELPER_TIMEOUT."""
    process.terminate()
    try:
        process.wait(HELPER_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(HELPER_TIMEOUT)
        raise AssertionError("%s did not end within %.0f s of SIGTERM" % (what, HELPER_TIMEOUT)) from None


def desktop():
    return window_manager() or "bare"


def shot_name(name):
    return os.path.join(OPTIONS.screenshots, "%s-%s.png" % (name, desktop()))


def click_at(x, y):
    # No --sync: it waits for a motion that never comes when the pointer is already there.
    tool("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "1")


class Program:
    """One run of brisquel, found on the display by its process id."""

    def __init__(self):
        self.process = subprocess.Popen([OPTIONS.brisquel], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.main = self.window("^Brisquel$")
        self.wait_for_keyboard(self.main)

    def window(self, caption, timeout=10.0):
        def find():
            if self.process.poll() is not None:
                raise AssertionError("brisquel ended early (%s): %s" % (self.process.returncode,
                                                                    self.process.stderr.read().decode()))
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", caption], capture_output=True, text=True, timeout=10)
            return int(found.stdout.split()[0]) if found.stdout.split() else None
        return wait_for("window " + caption, find, timeout)

    def gone(self, caption):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", caption], capture_output=True, text=True, timeout=10)
        return not found.stdout.split()

    def wait_for_keyboard(self, window):
        wait_for("window %#x to have the keyboard" % window, lambda: focused_window() == window)

    def point(self, dlu):
        x, y, width, height = geometry(self.main)
        unit_x, unit_y = base_units(width, height)
        return x + mul_div(dlu[0], unit_x, 4), y + mul_div(dlu[1], unit_y, 8)

    def click(self, dlu):
        click_at(*self.point(dlu))

    def keys(self, *keys):
        tool("xdotool", "key", *keys)

    def activate(self, window):
        """Gives `window` the keyboard the way a user's switch would: through the window manager
        where one runs, and with a click on the window's empty bottom-left corner where the
        manager gives the keyboard by its own rule only."""
        if not offers().focus_on_request:
            x, y, _, height = geometry(window)
            click_at(x + 4, y + height - 4)
        else:
            tool("xdotool", "windowactivate" if window_manager() else "windowfocus", str(window))
        self.wait_for_keyboard(window)

    def ended(self, timeout=5.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


def grabbed():
    return grabs(OPTIONS.grab_probe)


def move_window(window, x, y):
    """Moves `window`'s top-left corner to about `x`,`y` as a user of the desktop does: asked of
    the window manager where it follows a client's moves, else dragged by its title bar (10
    pixels above the window is inside any)."""
    if offers().client_moves:
        tool("xdotool", "windowmove", str(window), str(x), str(y))
        return
    wx, wy, width, _ = geometry(window)
    tool("xdotool", "mousemove", str(wx + width // 2), str(wy - 10), "sleep", "0.1", "mousedown", "1",
         "sleep", "0.1", "mousemove", str((wx + x) // 2 + width // 2), str((wy + y) // 2 - 10), "sleep", "0.1",
         "mousemove", str(x + width // 2), str(y - 10), "sleep", "0.1", "mouseup", "1")


def on_xwayland():
    """Whether the test's X clients are on Xwayland under a Wayland compositor: its own grabs and
    keys (a move, Alt+Tab) and clicks on its own background are not X events at all."""
    return window_manager() in ("xwayland", "weston")


def can_minimise(window):
    """Whether the window manager minimises the window although its hints offer no minimise
    (openbox, xfwm4 and KWin do; mutter keeps to the hints)."""
    return "_NET_WM_ACTION_MINIMIZE" in atoms(window, "_NET_WM_ALLOWED_ACTIONS")


def field_picture(program, path):
    """A picture of the combo box's field."""
    x, y, _, _ = geometry(program.main)
    left, top = program.point(COMBO_DLU[:2])
    width = program.point((COMBO_DLU[0] + COMBO_DLU[2], 0))[0] - left
    tool("import", "-window", str(program.main), "-crop",
         "%dx%d+%d+%d" % (width, FIELD_HEIGHT, left - x, top - y), "+repage", path)
    return path


def same_picture(a, b):
    return subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True).stderr.strip() == "0"


class DropList(unittest.TestCase):

    def open_list(self, program):
        program.click(ARROW_DLU)
        popups = wait_for("the list to drop", lambda: popups_of(program.main))
        self.assertEqual(len(popups), 1, "more than one popup")
        return popups[0]

    def test_list_is_a_grabbing_popup_that_every_trigger_closes(self):
        def other_program_at(x, y):
            other = Program()
            move_window(other.main, x, y)
            wait_for("the other program to move", lambda: geometry(other.main)[0] < 200)
            return other

        def click_other(program, other):
            x, y, width, height = geometry(other.main)
            click_at(x + width // 2, y + height - 8)

        cases = [
            # what, action(program, other), needs another program, needs a window manager
            # (a move while the list is open is one the program asks for: a drag's press closes it)
            ("Escape", lambda p, o: p.keys("Escape"), False, False),
            ("a click on the dialog", lambda p, o: p.click(BACKGROUND_DLU), False, False),
            ("a click on the desktop", lambda p, o: click_at(1270, 1010), False, False),
            ("a click on another program", click_other, True, False),
            ("the keyboard to another program", lambda p, o: tool(
                "xdotool", "windowactivate" if window_manager() else "windowfocus", str(o.main)), True, False),
            ("Alt+Tab", lambda p, o: p.keys("alt+Tab"), False, False),
            ("the dialog moved", lambda p, o: tool("xdotool", "windowmove", str(p.main), "40", "600"), False, False),
            ("the dialog minimised", lambda p, o: tool("xdotool", "windowminimize", str(p.main)), False, True),
        ]
        for what, close, needs_other, needs_wm in cases:
            if needs_wm and not window_manager():
                continue
            with self.subTest(what):
                other = other_program_at(20, 20) if needs_other else None
                try:
                    with Program() as program:
                        if what == "the dialog minimised" and not can_minimise(program.main):
                            self.skipTest("the window manager keeps to the hints, which offer no minimise")
                        if what == "the dialog moved" and not offers().client_moves:
                            self.skipTest("the window manager follows no move a client asks for")
                        if what == "the keyboard to another program" and not offers().focus_on_request:
                            self.skipTest("the window manager gives the keyboard by a click only, as the case before")
                        x, y, _, _ = geometry(program.main)
                        unit_x, unit_y = base_units(*geometry(program.main)[2:])
                        popup = self.open_list(program)
                        self.assertTrue(is_override_redirect(popup), what)
                        px, py, pw, _ = geometry(popup)
                        self.assertEqual(px, x + mul_div(COMBO_DLU[0], unit_x, 4), "the list's left edge")
                        self.assertLessEqual(abs(py - (y + mul_div(COMBO_DLU[1], unit_y, 8) + FIELD_HEIGHT)), 2,
                                             "the list is not under the field")
                        self.assertEqual(pw, mul_div(COMBO_DLU[2], unit_x, 4), "the list's width")
                        wait_for("the list's grab", lambda: grabbed() == (True, True), 3)
                        self.assertEqual(managed_windows(program.main), [program.main], "while the list is open")
                        if what == "Escape":
                            screenshot_of([program.main, popup], shot_name("list"))
                        close(program, other)
                        if on_xwayland() and (what == "a click on the desktop"
                                              or what == "Alt+Tab" and offers().keeps_alt_tab):
                            # The compositor's own: no X client is told (a GTK 3 combo box's
                            # list stays open too). The list holds on, and Escape closes it.
                            time.sleep(0.5)
                            self.assertEqual(popups_of(program.main), [popup], what + " under Xwayland")
                            self.assertEqual(grabbed(), (True, True), what + " under Xwayland")
                            program.keys("Escape")
                        wait_for("the list to close after " + what, lambda: not popups_of(program.main), 5)
                        wait_for("the grab to end after " + what, lambda: grabbed() == (False, False), 3)
                        self.assertEqual(managed_windows(program.main), [program.main], "after " + what)
                        # The dialog's keys work again: Escape ends it.
                        program.activate(program.main)
                        program.keys("Escape")
                        self.assertEqual(program.ended(), 0, "Escape after " + what)
                finally:
                    if other is not None:
                        other.__exit__()

    def test_list_opens_above_the_field_near_the_screens_bottom(self):
        with Program() as program:
            move_window(program.main, 300, 850)
            wait_for("the dialog to move", lambda: geometry(program.main)[1] > 700)
            popup = self.open_list(program)
            _, field_top = program.point(COMBO_DLU[:2])
            _, py, _, ph = geometry(popup)
            self.assertLessEqual(py + ph, field_top + 1, "the list is not above the field")
            program.keys("Escape")
            wait_for("the list to close", lambda: not popups_of(program.main))


def open_about(program, keys):
    """Opens the system menu with `keys` (a popup of the program's appears), then About with A."""
    program.keys(keys)
    wait_for("the system menu after " + keys, lambda: popups_of(program.main))
    program.keys("a")
    about = program.window("^About Brisquel$")
    program.wait_for_keyboard(about)
    return about


class Caption(unittest.TestCase):

    def test_windows_carry_their_templates_hints_and_the_about_box_is_modal(self):
        with Program() as program:
            about = open_about(program, "shift+F10")
            time.sleep(0.3)
            screenshot_of([program.main, about], shot_name("desktop"))
            cases = [
                # window, type, owner, state wanted
                ("main", program.main, "_NET_WM_WINDOW_TYPE_NORMAL", None, []),
                ("About", about, "_NET_WM_WINDOW_TYPE_DIALOG", program.main,
                 ["_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR"]),
            ]
            for what, window, kind, owner, state in cases:
                with self.subTest(what):
                    self.assertEqual(numbers(window, "_MOTIF_WM_HINTS"), MOTIF_MOVE_CLOSE, what)
                    self.assertEqual(atoms(window, "_NET_WM_WINDOW_TYPE"), [kind], what)
                    self.assertEqual(window_ids(window, "WM_TRANSIENT_FOR"), [owner] if owner else [], what)
                    for wanted in state:
                        self.assertIn(wanted, atoms(window, "_NET_WM_STATE"), what)
                    self.assertEqual(icon_sizes(window), [16, 32, 48], what + ": _NET_WM_ICON")
                    if offers().allowed_actions:
                        allowed = atoms(window, "_NET_WM_ALLOWED_ACTIONS")
                        for action in ("MOVE", "CLOSE"):
                            self.assertIn("_NET_WM_ACTION_" + action, allowed, what)
                        for action in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
                            self.assertNotIn("_NET_WM_ACTION_" + action, allowed, what)
            # A click on the blocked main dialog gives the keyboard back to the About box, where the
            # desktop gives it where the program asks; elsewhere the user clicks the About box.
            program.click(PRESS_DLU)
            time.sleep(0.5)
            if not offers().focus_on_request:
                self.assertIsNone(program.ended(0.1), "a click on the blocked main dialog ended the program")
                program.activate(about)
            program.wait_for_keyboard(about)
            program.keys("Return")
            wait_for("the About box to close", lambda: program.gone("^About Brisquel$"))
            program.wait_for_keyboard(program.main)
            program.keys("Escape")
            self.assertEqual(program.ended(), 0)

    def test_context_menu_keys_open_the_system_menu(self):
        routes = [("Shift+F10", "shift+F10"), ("the Menu key", "Menu")]
        if not window_manager():
            routes.append(("Alt+Space", "alt+space"))  # a window manager keeps it for its own menu
        for what, keys in routes:
            with self.subTest(what), Program() as program:
                about = open_about(program, keys)
                program.keys("Return")
                wait_for("the About box to close", lambda: program.gone("^About Brisquel$"))
                self.assertNotEqual(about, program.main)
                # The keyboard goes back to the main window only after the About box has gone
                # (under a window manager, once the manager has given it): Escape sent before
                # that reaches no window of ours.
                program.wait_for_keyboard(program.main)
                program.keys("Escape")
                self.assertEqual(program.ended(), 0, what)

    def test_a_held_return_that_closes_the_about_box_stays_out_of_the_main_window(self):
        with Program() as program:
            open_about(program, "shift+F10")
            # Held past the auto-repeat delay (Xvfb's and GNOME's are under a second), as a slow
            # release does on a busy machine: the repeats come after the About box has gone.
            tool("xdotool", "keydown", "Return")
            wait_for("the About box to close", lambda: program.gone("^About Brisquel$"))
            time.sleep(1.5)
            tool("xdotool", "keyup", "Return")
            time.sleep(0.3)
            self.assertIsNone(program.process.poll(), "the repeats pressed the main window's default button")
            program.wait_for_keyboard(program.main)
            program.keys("Escape")
            self.assertEqual(program.ended(), 0)

    def test_move_hands_the_window_to_the_window_managers_keyboard_move(self):
        if not offers().keyboard_move:
            with Program() as program:
                # No keyboard move (no window manager, or one that moves only under a held
                # button): the entry is inactive and the menu stays.
                before = frame_rect(program.main)
                program.keys("shift+F10")
                wait_for("the system menu", lambda: popups_of(program.main))
                program.keys("m")
                time.sleep(0.5)
                program.keys("Escape")
                wait_for("the menu to close", lambda: not popups_of(program.main))
                self.assertEqual(frame_rect(program.main), before)
                program.keys("Escape")
                self.assertEqual(program.ended(), 0)
            return
        # The keys that steer and end the manager's move are the manager's: neither Enter, Escape
        # nor a letter typed meanwhile reaches the dialog (it stays open, as on Windows, and the
        # field keeps its text), wherever the manager grabs only the pointer for the move (KWin).
        # A letter ends the move under some managers (mutter, xfwm4); it is theirs all the same.
        scratch = tempfile.mkdtemp(prefix="brisquel-move-")
        try:
            # Under Xwayland the compositor's move is no X grab: nothing says when a letter ended it.
            moving = (lambda: True) if on_xwayland() else (lambda: grabbed()[0])
            for keys in [["Return"], ["Escape"]] + ([] if on_xwayland() else [["z", "Return"]]):
                with self.subTest("the move ended by " + keys[-1] + (" after a letter" if len(keys) > 1 else "")), \
                        Program() as program:
                    before = frame_rect(program.main)
                    field = field_picture(program, os.path.join(scratch, "before.png"))
                    program.keys("shift+F10")
                    wait_for("the system menu", lambda: popups_of(program.main))
                    program.keys("m")
                    wait_for("the move to take the pointer", moving, 5)
                    program.keys(*["Right"] * 6)
                    wait_for("the window to move right", lambda: frame_rect(program.main)[0] > before[0])
                    for key in keys:
                        if not moving():
                            break  # the manager ended the move on the letter
                        program.keys(key)
                        time.sleep(0.3)
                    wait_for("the move to end", lambda: on_xwayland() or not grabbed()[0], 5)
                    time.sleep(0.5)
                    self.assertIsNone(program.ended(0.1), "%s during the move ended the program" % "+".join(keys))
                    self.assertTrue(same_picture(field, field_picture(program, os.path.join(scratch, "after.png"))),
                                    "keys typed during the move reached the field")
                    program.activate(program.main)
                    program.keys("Escape")
                    self.assertEqual(program.ended(), 0, "Escape after a move ended by " + "+".join(keys))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_the_dialog_stays_active_after_its_popups(self):
        """A manager shows which window is active (_NET_ACTIVE_WINDOW, _NET_WM_STATE_FOCUSED); our
        popups' grabs must not read to it as the dialog losing the keyboard."""
        if not window_manager():
            self.skipTest("no window manager to mark the active window")
        supported = atoms("root", "_NET_SUPPORTED")

        def active(program):
            return (window_ids("root", "_NET_ACTIVE_WINDOW")[:1] == [program.main]
                    and ("_NET_WM_STATE_FOCUSED" not in supported
                         or "_NET_WM_STATE_FOCUSED" in atoms(program.main, "_NET_WM_STATE")))

        for what, keys in (("the system menu", "shift+F10"), ("the list", "F4")):
            with self.subTest(what), Program() as program:
                wait_for("the dialog to be active", lambda: active(program))
                program.keys(keys)
                wait_for(what + " to open", lambda: popups_of(program.main))
                program.keys("Escape")
                wait_for(what + " to close", lambda: not popups_of(program.main))
                time.sleep(0.5)  # what a manager does with the focus events comes a moment later
                self.assertTrue(active(program), "the dialog is not active after %s: %s, %s" % (
                    what, prop("root", "_NET_ACTIVE_WINDOW"), prop(program.main, "_NET_WM_STATE")))
                self.assertEqual(focused_window(), program.main, "the keyboard after " + what)
                program.keys("Escape")
                self.assertEqual(program.ended(), 0, what)


class FrameRelative(unittest.TestCase):
    """Under a manager that sends no synthetic ConfigureNotify (Weston's X11 manager; here
    frame_wm, framing as it does, on a display of its own), the list and the system menu still
    open where the dialog is on the screen, and the About box is centred on it."""

    def test_popups_open_at_the_dialog_under_a_frame_relative_manager(self):
        with with_display.display(dpi=96):
            manager = subprocess.Popen([OPTIONS.frame_wm], stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(with_display.first_line(manager.stdout, "frame_wm's ready", HELPER_TIMEOUT), "ready")
                with Program() as program:
                    # Mapped at the corner inside its frame, then the frame goes to its place.
                    wait_for("the manager to place the window", lambda: geometry(program.main)[:2] != FRAME_WM_CORNER)
                    x, y, _, _ = geometry(program.main)
                    unit_x, unit_y = base_units(*geometry(program.main)[2:])
                    program.keys("F4")
                    popup = wait_for("the list to drop", lambda: popups_of(program.main))[0]
                    px, py, _, _ = geometry(popup)
                    program.keys("Escape")
                    wait_for("the list to close", lambda: not popups_of(program.main))
                    with self.subTest("the list"):
                        self.assertEqual(px, x + mul_div(COMBO_DLU[0], unit_x, 4), "the list's left edge")
                        self.assertLessEqual(abs(py - (y + mul_div(COMBO_DLU[1], unit_y, 8) + FIELD_HEIGHT)), 2,
                                             "the list is not under the field")
                    program.keys("shift+F10")
                    menu = wait_for("the system menu", lambda: popups_of(program.main))[0]
                    corner = geometry(menu)[:2]
                    program.keys("Escape")
                    wait_for("the menu to close", lambda: not popups_of(program.main))
                    with self.subTest("the system menu"):
                        self.assertEqual(corner, (x, y), "the system menu is not at the dialog's corner")
                    about = open_about(program, "shift+F10")
                    wait_for("the manager to place the About box", lambda: geometry(about)[:2] != FRAME_WM_CORNER)
                    ax, ay, aw, ah = geometry(about)
                    _, _, w, h = geometry(program.main)
                    with self.subTest("the About box"):
                        self.assertLessEqual(abs((2 * ax + aw) - (2 * x + w)), 2, "the About box is not centred on the dialog")
                        self.assertLessEqual(abs((2 * ay + ah) - (2 * y + h)), 2, "the About box is not centred on the dialog")
                    program.keys("Return")
                    wait_for("the About box to close", lambda: program.gone("^About Brisquel$"))
                    program.wait_for_keyboard(program.main)
                    program.keys("Escape")
                    self.assertEqual(program.ended(), 0)
            finally:
                end_helper(manager, "frame_wm")
                manager.stdout.close()


class Paste(unittest.TestCase):
    """Clipboard bytes from another program, pasted with Ctrl+V into the field."""

    def test_paste_keeps_what_fits_and_refuses_what_is_no_text(self):
        if on_xwayland():
            # There the compositor mirrors the X clipboard to Wayland's and back: once, under
            # load, the field showed the previous case's owner's text, not this one's. What
            # the field takes of bytes is held on the five other desktops.
            self.skipTest("the compositor's clipboard bridge stands between the owner and the program")
        cases = [
            # what, bytes, whether the field takes any of it
            ("a device name", b"/dev/ttyUSB0", True),
            ("65,536 characters", b"W" * 65536, True),
            ("a lead byte at the end", b"Com\xC3", False),
            ("a cut four-byte sequence", b"Com\xF0\x9F\x98", False),
            ("a lone continuation byte", b"\x80Com", False),
            ("an overlong slash", b"\xC0\xAF", False),
            ("a surrogate", b"\xED\xA0\x80", False),
            ("0xFF bytes", b"\xFF" * 4096, False),
            ("a NUL inside", b"Com1\x00Com2", False),
        ]
        scratch = tempfile.mkdtemp(prefix="brisquel-paste-")
        try:
            with Program() as program:
                empty = field_picture(program, os.path.join(scratch, "empty.png"))
                program.keys("Escape")
                self.assertEqual(program.ended(), 0)
            for what, data, taken in cases:
                with self.subTest(what):
                    source = os.path.join(scratch, "clipboard")
                    with open(source, "wb") as out:
                        out.write(data)
                    owner = subprocess.Popen([OPTIONS.clipboard_owner, source], stdout=subprocess.PIPE, text=True)
                    try:
                        self.assertEqual(with_display.first_line(owner.stdout, "the clipboard owner's ready",
                                                                 HELPER_TIMEOUT), "ready")
                        with Program() as program:
                            program.keys("ctrl+v")
                            time.sleep(0.8)
                            shot = field_picture(program, os.path.join(scratch, "pasted.png"))
                            difference = subprocess.run(["compare", "-metric", "AE", empty, shot, "null:"],
                                                        capture_output=True, text=True).stderr.strip()
                            self.assertEqual(difference != "0", taken, "%s: field changed: %s pixels" % (what, difference))
                            program.keys("Escape")
                            self.assertEqual(program.ended(), 0, what + ": the program did not end cleanly")
                    finally:
                        end_helper(owner, "the clipboard owner")
                        owner.stdout.close()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


class Scale(unittest.TestCase):

    def size_with(self, xft_dpi=None):
        """The main dialog's size on this display with Xft.dpi published (or none)."""
        with_display.set_xft_dpi(xft_dpi)
        try:
            with Program() as program:
                return geometry(program.main)[2:]
        finally:
            with_display.set_xft_dpi(None)

    def test_xft_dpi_scales_the_dialog_as_the_screens_dpi_does(self):
        def size_on_screen(dpi, name):
            with with_display.display(dpi=dpi):
                with Program() as program:
                    if not window_manager():
                        about = open_about(program, "shift+F10")
                        time.sleep(0.3)
                        screenshot_of([program.main, about], os.path.join(OPTIONS.screenshots, name))
                    return geometry(program.main)[2:]

        at96 = size_on_screen(96, "scale-96.png")
        self.assertEqual(self.size_with(None), at96)
        self.assertEqual(at96, (266, 218), "the main dialog at 96 dpi (Brisquel.exe's size under Wine)")
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                wanted = size_on_screen(dpi, "scale-%d.png" % dpi)
                self.assertEqual(self.size_with(dpi), wanted, "Xft.dpi %d on a 96-dpi screen" % dpi)
                ratio = dpi / 96
                self.assertLess(abs(wanted[0] - 266 * ratio), 266 * ratio * 0.1, "width at %d dpi" % dpi)
                self.assertLess(abs(wanted[1] - 218 * ratio), 218 * ratio * 0.1, "height at %d dpi" % dpi)
        with self.subTest("Xft.dpi before the screen's"), with_display.display(dpi=192, xft_dpi=96):
            with Program() as program:
                self.assertEqual(geometry(program.main)[2:], at96)
        # A size in millimetres that does not fit the pixels (94 dpi across, 128 down, as
        # Xwayland's outputs may say) is no DPI: without Xft.dpi the dialog is at 96.
        with self.subTest("axes that disagree"), with_display.display(dpi=96):
            tool("xrandr", "--fbmm", "346x203")
            with Program() as program:
                self.assertEqual(geometry(program.main)[2:], at96)
        # Nor is a size no real screen has although its axes agree: the screen's DPI as the
        # toolkit reads it (the server's screen sizes, which -dpi sets).
        for what, dpi in (("25 dpi, near Weston's headless 25.4", 25), ("1 dpi", 1), ("2,000 dpi", 2000)):
            with self.subTest(what), with_display.display(dpi=dpi):
                with Program() as program:
                    self.assertEqual(geometry(program.main)[2:], at96, what)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    parser.add_argument("--grab-probe", required=True)
    parser.add_argument("--clipboard-owner", required=True)
    parser.add_argument("--frame-wm", required=True)
    parser.add_argument("--screenshots", required=True)
    OPTIONS, rest = parser.parse_known_args()
    with with_display.display():
        unittest.main(argv=[sys.argv[0], *rest])
