#!/usr/bin/env python3
"""brisquel as a screen reader reads it: its tree on the AT-SPI bus, read through pyatspi, against
a table of roles, names, states and actions; the events of a keyboard walk, in order; actions
done through the bus doing what the same act by hand does; and no bus, no trace of one.

Each run has a session bus and an accessibility bus of its own (a dbus-daemon and
at-spi-bus-launcher in a scratch folder), on the display with_display.py gave it, so two runs
never meet. Usage: accessibility_test.py --brisquel PATH [unittest options]"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from accessibility_bus import Buses  # noqa: E402
from xwindows import geometry, wait_for  # noqa: E402

OPTIONS = None
BUS = None
WINDOW_TIMEOUT = 30


def tool(*command, env=None, timeout=30):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env, timeout=timeout).stdout


def pump(seconds=0.0):
    """Runs the client's D-Bus traffic (events) for a while."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.01)


def pumped_wait(what, probe, timeout=15.0):
    return wait_for(what, lambda: (pump(), probe())[1], timeout)


def states(accessible):
    import pyatspi
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def extents(accessible, window=False):
    import pyatspi
    box = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS if window else pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def brisquel_on_bus(pid):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and application.get_process_id() == pid:
            return application
    return None


class Run:
    """One run of brisquel, with the environment a test gives it."""

    def __init__(self, env, trace=None):
        command = [OPTIONS.brisquel]
        if trace:
            # Only the traced calls stop the program (a seccomp filter), so it runs at its pace.
            command = ["strace", "-f", "--seccomp-bpf", "-e", "trace=ioctl", "-o", trace] + command
            # A sanitising build's leak check cannot run under a tracer; the other runs have it.
            env = dict(env, ASAN_OPTIONS=":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"])))
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.pid = self.process.pid
        self.stderr = ""
        if trace:  # the program is strace's child
            self.pid = int(wait_for("brisquel under strace", lambda: self._child(self.process.pid)))

    @staticmethod
    def _child(pid):
        """strace's child once it is the program (before its exec it is still strace)."""
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                found = children.read().split()
            for child in found:
                with open(f"/proc/{child}/comm") as comm:
                    if comm.read().strip() == os.path.basename(OPTIONS.brisquel)[:15]:
                        return child
        except FileNotFoundError:
            pass
        return None

    def window(self, caption):
        def find():
            if self.process.poll() is not None:
                raise AssertionError("brisquel ended early: " + self.process.stderr.read().decode())
            # The display is the test's own: its only window of that caption is the program's.
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", caption],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            return int(found[0]) if found else None
        return wait_for("window " + caption, find, WINDOW_TIMEOUT)

    def key(self, *keys):
        tool("xdotool", "key", "--delay", "80", *keys)

    def end(self):
        if self.process.poll() is None:
            self.key("Escape")
        try:
            self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stderr += self.process.stderr.read().decode()
        return self.stderr


def on_bus_env():
    return dict(os.environ, DBUS_SESSION_BUS_ADDRESS=BUS.session_address, AT_SPI_BUS_ADDRESS=BUS.address)


# Every window and control, in tree order: role, name, states it has, states it has not, actions.
MAIN_TREE = [
    ("dialog", "Brisquel", {"active", "enabled", "showing", "visible"}, {"modal"}, []),
    ("label", "Port", {"enabled", "showing"}, {"focusable"}, []),
    ("combo box", "Port", {"enabled", "focusable", "expandable", "showing"}, {"expanded"}, ["press"]),
    ("text", "Port", {"editable", "focusable", "focused", "single line", "showing"}, set(), []),
    ("list", "Port", {"enabled"}, {"showing", "focusable"}, []),
    ("check box", "Nikon IR Signaling", {"checkable", "focusable", "enabled", "showing"}, {"checked", "focused"},
     ["click"]),
    ("push button", "Press", {"focusable", "enabled", "showing"}, {"is default", "focused"}, ["click"]),
    ("push button", "Release", {"focusable", "enabled", "showing"}, {"is default"}, ["click"]),
    ("push button", "Open Port", {"focusable", "enabled", "showing"}, {"is default"}, ["click"]),
    ("push button", "Close Port", {"focusable", "enabled", "showing"}, {"is default"}, ["click"]),
]
ABOUT_TREE = [
    ("dialog", "About Brisquel", {"active", "modal", "showing"}, set(), []),
    ("icon", "", {"showing", "enabled"}, {"focusable"}, []),
    ("label", "Brisquel Version 1.0", {"showing"}, {"focusable"}, []),
    ("label", "Camera release cable tester", {"showing"}, {"focusable"}, []),
    ("push button", "OK", {"is default", "focusable", "focused", "showing"}, set(), ["click"]),
]
PORT_ENTRIES = [f"Com{n}" for n in range(1, 17)] + ["LPT1", "NIPR/LPT1"]

# The keyboard walk: what is pressed, and the events it brings, in order.
WALK = [
    ("Tab", [("focused", "check box", "Nikon IR Signaling")]),
    ("Tab", [("focused", "push button", "Press")]),
    ("Tab", [("focused", "push button", "Release")]),
    ("Tab", [("focused", "push button", "Open Port")]),
    ("Tab", [("focused", "push button", "Close Port")]),
    ("Tab", [("focused", "text", "Port")]),
    ("shift+F10 a", [("window:create", "dialog", "About Brisquel"),
                     ("window:deactivate", "dialog", "Brisquel"),
                     ("window:activate", "dialog", "About Brisquel"),
                     ("focused", "push button", "OK")]),
    ("Return", [("window:deactivate", "dialog", "About Brisquel"),
                ("window:activate", "dialog", "Brisquel"),
                ("focused", "text", "Port"),
                ("window:destroy", "dialog", "About Brisquel")]),
]


def walk_tree(root):
    """The dialog and its descendants, a combo box's list without its entries, in tree order."""
    rows = [root]
    if root.getRoleName() != "list":
        for child in root:
            rows += walk_tree(child)
    return rows


class Accessibility(unittest.TestCase):
    def setUp(self):
        self.run_ = Run(on_bus_env())
        self.main = self.run_.window("^Brisquel$")
        self.app = pumped_wait("brisquel on the accessibility bus",
                               lambda: (lambda a: a if a is not None and a.childCount > 0 else None)(
                                   brisquel_on_bus(self.run_.pid)))
        self.dialog = self.app[0]
        pumped_wait("the field to have the focus", lambda: "focused" in states(self.dialog[1][0]))

    def tearDown(self):
        stderr = self.run_.end()
        self.assertEqual(stderr, "", "brisquel printed")

    def check_tree(self, dialog, table):
        found = walk_tree(dialog)
        self.assertEqual([(a.getRoleName(), a.name) for a in found], [(r[0], r[1]) for r in table])
        for accessible, (role, name, has, has_not, acts) in zip(found, table):
            with self.subTest(role=role, name=name):
                got = states(accessible)
                self.assertLessEqual(has, got, f"{role} {name!r}: states {sorted(got)}")
                self.assertFalse(has_not & got, f"{role} {name!r}: states {sorted(got)}")
                self.assertEqual(actions(accessible), acts)
                x, y, width, height = extents(accessible)
                if "showing" in has:
                    self.assertTrue(width > 0 and height > 0, f"{role} {name!r} has no size")
        return found

    def test_the_tree_names_every_window_and_control_with_its_role_states_and_actions(self):
        self.assertEqual(self.app.getRoleName(), "application")
        self.assertEqual(self.app.name, "brisquel")
        found = self.check_tree(self.dialog, MAIN_TREE)
        self.assertEqual(found[3].queryText().getText(0, -1), "")
        entries = [entry.name for entry in found[4]]
        self.assertEqual(entries, PORT_ENTRIES)
        # Each control lies inside the dialog, where the X server has the window.
        dx, dy, dw, dh = extents(self.dialog)
        self.assertEqual((dx, dy, dw, dh), geometry(self.main))
        for accessible in found[1:]:
            x, y, width, height = extents(accessible)
            if width:
                self.assertTrue(dx <= x and x + width <= dx + dw and dy <= y and y + height <= dy + dh,
                                f"{accessible.name!r} lies outside its dialog")

        self.run_.key("shift+F10", "a")
        about = pumped_wait("the About box on the bus",
                            lambda: next((d for d in self.app if d is not None and d.name == "About Brisquel"), None))
        pumped_wait("the About box's OK to have the focus", lambda: "focused" in states(about[3]))
        self.check_tree(about, ABOUT_TREE)
        self.assertNotIn("active", states(self.dialog))
        self.run_.key("Return")
        pumped_wait("the About box to leave the bus", lambda: self.app.childCount == 1)

    def test_a_keyboard_walk_brings_its_events_in_order(self):
        import pyatspi
        events = []

        def heard(event):
            try:
                if event.host_application is None or event.host_application.get_process_id() != self.run_.pid:
                    return
                source = event.source
                kind = event.type
                if kind.startswith("object:state-changed:focused"):
                    if not event.detail1:
                        return
                    kind = "focused"
                events.append((kind, source.getRoleName(), source.name))
            except Exception as error:  # a defunct source still counts, by what it was
                events.append((event.type, "?", str(error)))

        kinds = ["object:state-changed:focused", "window:create", "window:destroy", "window:activate",
                 "window:deactivate"]
        pyatspi.Registry.registerEventListener(heard, *kinds)
        try:
            pump(0.3)
            for keys, expected in WALK:
                with self.subTest(keys=keys):
                    del events[:]
                    self.run_.key(*keys.split())
                    try:
                        pumped_wait(f"{expected[-1]} after {keys}", lambda: len(events) >= len(expected))
                    except AssertionError:
                        pass
                    pump(0.3)
                    self.assertEqual(events, expected)
        finally:
            pyatspi.Registry.deregisterEventListener(heard, *kinds)

    def test_actions_through_the_bus_do_what_the_hand_does(self):
        combo = self.dialog[1]
        field, listed = combo[0], combo[1]
        # Open the list, choose its third entry: the field shows it, the list closes.
        combo.queryAction().doAction(0)
        pumped_wait("the list to open", lambda: "expanded" in states(combo) and "showing" in states(listed))
        listed.querySelection().selectChild(2)
        pumped_wait("the entry in the field", lambda: field.queryText().getText(0, -1) == "Com3")
        pumped_wait("the list to close", lambda: "expanded" not in states(combo))
        self.assertTrue(combo.querySelection().isChildSelected(2))

        # The check box toggles, on the screen too.
        check = self.dialog[2]
        x, y, width, height = extents(check, window=True)
        before = self.pixels(x, y, width, height)
        check.queryAction().doAction(0)
        pumped_wait("the check box checked", lambda: "checked" in states(check))
        pumped_wait("the check box drawn checked", lambda: self.pixels(x, y, width, height) != before)
        check.queryAction().doAction(0)
        pumped_wait("the check box cleared", lambda: "checked" not in states(check))

    def pixels(self, x, y, width, height):
        return subprocess.run(["import", "-window", str(self.main), "-crop", f"{width}x{height}+{x}+{y}", "rgb:-"],
                              check=True, capture_output=True, timeout=10).stdout


def holds(pid, path):
    """Whether the program has `path` open, seen from outside: an open of the device to find out
    would be another holder, which the program's own look for holders refuses to share with."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                return True
        except FileNotFoundError:
            pass
    return False


def raised(trace):
    """The lines the traced program asked to raise."""
    with open(trace) as traced:
        calls = re.findall(r"ioctl\(\d+, TIOCMBIS, \[([\w|]+)\]", traced.read())
    return {line for call in calls for line in call.split("|")}


class PressThroughTheBus(unittest.TestCase):
    def test_open_port_and_press_through_the_bus_raise_rts_then_dtr_on_the_device(self):
        master, slave = os.openpty()
        name = os.ttyname(slave)
        os.close(slave)
        trace = tempfile.NamedTemporaryFile(prefix="brisquel-a11y-trace-", delete=False).name
        run = Run(on_bus_env(), trace=trace)
        try:
            run.window("^Brisquel$")
            app = pumped_wait("brisquel on the bus", lambda: (lambda a: a if a and a.childCount else None)(
                brisquel_on_bus(run.pid)))
            dialog = app[0]
            field = dialog[1][0]
            field.queryEditableText().setTextContents(name)
            pumped_wait("the device in the field", lambda: field.queryText().getText(0, -1) == name)
            by_name = {child.name: child for child in dialog}
            by_name["Open Port"].queryAction().doAction(0)
            try:
                wait_for("the device opened", lambda: holds(run.pid, name), WINDOW_TIMEOUT)
            except AssertionError:
                run.end()
                with open(trace) as traced:
                    self.fail(f"{name} not opened: field {field.queryText().getText(0, -1)!r}; "
                              f"stderr {run.stderr!r}; the trace ends {traced.read()[-2000:]}")
            by_name["Press"].queryAction().doAction(0)
            self.assertEqual(run.end(), "")
            # The pty has no modem lines: the calls fail, and the trace shows what they asked for
            # (strace writes it out as the program ends).
            self.assertEqual(raised(trace), {"TIOCM_RTS", "TIOCM_DTR"})
        finally:
            self.assertEqual(run.end(), "")
            os.close(master)
            os.unlink(trace)


class NoBus(unittest.TestCase):
    """Without a running accessibility bus the program is as it was: no delay, no message, no bus
    started, and no connection to one."""

    CASES = {
        "no session bus": {"DBUS_SESSION_BUS_ADDRESS": None, "AT_SPI_BUS_ADDRESS": None},
        "a session bus without AT-SPI": {"AT_SPI_BUS_ADDRESS": None},
        "NO_AT_BRIDGE=1 on a running bus": {"NO_AT_BRIDGE": "1"},
    }

    def test_without_a_bus_the_program_starts_silently_and_stays_off_the_bus(self):
        bare = tempfile.mkdtemp(prefix="brisquel-bare-bus-")
        plain = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                  "--address=unix:dir=" + bare], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        plain_address = plain.stdout.readline().strip()
        try:
            for case, changes in self.CASES.items():
                with self.subTest(case):
                    env = on_bus_env()
                    env.pop("XDG_RUNTIME_DIR", None)
                    if case == "a session bus without AT-SPI":
                        env["DBUS_SESSION_BUS_ADDRESS"] = plain_address
                    for key, value in changes.items():
                        if value is None:
                            env.pop(key, None)
                        else:
                            env[key] = value
                    run = Run(env)
                    run.window("^Brisquel$")
                    pump(1.0)
                    self.assertIsNone(brisquel_on_bus(run.pid), "brisquel joined the accessibility bus")
                    self.assertEqual(run.end(), "", "brisquel printed")
                    self.assertEqual(run.process.returncode, 0)
            # Nothing asked the plain session bus to start an accessibility bus.
            names = tool("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames",
                         env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=plain_address))
            self.assertNotIn("org.a11y.Bus", names)
        finally:
            plain.terminate()
            plain.wait()
            shutil.rmtree(bare, ignore_errors=True)

    def test_the_session_bus_alone_leads_to_a_running_accessibility_bus(self):
        env = on_bus_env()
        del env["AT_SPI_BUS_ADDRESS"]
        # A desktop's own programs may have started an accessibility bus of the desktop's and
        # named it on the display, which AT-SPI prefers; here the session's is the one to find.
        subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], check=True, capture_output=True, timeout=10)
        run = Run(env)
        try:
            run.window("^Brisquel$")
            pumped_wait("brisquel on the bus", lambda: brisquel_on_bus(run.pid))
        finally:
            self.assertEqual(run.end(), "")


def main():
    global OPTIONS, BUS
    parser = argparse.ArgumentParser()
    parser.add_argument("--brisquel", required=True)
    OPTIONS, rest = parser.parse_known_args()
    # The client finds the test's bus as the program does; both read it from the environment.
    BUS = Buses()
    os.environ["AT_SPI_BUS_ADDRESS"] = BUS.address
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = BUS.session_address
    try:
        unittest.main(argv=[sys.argv[0]] + rest)
    finally:
        BUS.close()


if __name__ == "__main__":
    main()
