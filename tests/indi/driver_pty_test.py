"""indi_brisquel_shutter under the real indiserver, driven by indi-bin's clients, on pseudo-terminals:
connection and every reason an open fails, the manual release, a bulb exposure's countdown and
end, a sequence, abort, stop-after-shot, what ends an exposure (disconnect, the server's end, a
signal) and what does not (the client going), the saved configuration, and refused values.

Usage: driver_pty_test.py DRIVER MODEM_LINES

A pty has no modem lines: the driver refuses one as such, which is one of the cases. Where a case
needs a connection, the driver runs with MODEM_LINES (tests/support/modem_lines.cpp) preloaded,
which keeps RTS and DTR for a pty and traces each call; the lines on real drivers are the hardware
tier's.
"""

import os
import pwd
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indi_clients import WAIT, Server  # noqa: E402

DRIVER, STAND_IN = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
PRESS = ["RTS up", "DTR up"]
RELEASE = ["RTS down", "DTR down"]
SETTINGS = [f"SEQUENCE_SETTINGS.{e}" for e in ("HOLD", "COUNT", "GAP", "DELAY", "MIRROR_LOCKUP")]


class Pty:
    """A pty's slave is the device; no descriptor of ours stays open on it (it would be a holder)."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def close(self):
        os.close(self.master)


class Trace:
    """The stand-in's record of the lines, one "<ns> RTS=1 DTR=0" for each line call, as the
    changes it made: (seconds on the boot clock, "RTS up"). A pty's open leaves both up."""

    def __init__(self, path):
        self.path = path

    def changes(self):
        if not os.path.exists(self.path):
            return []
        out, state = [], {"RTS": "1", "DTR": "1"}
        with open(self.path) as f:
            for row in f:
                stamp, *lines = row.split()
                now = dict(line.split("=") for line in lines)
                moved = [name for name in ("RTS", "DTR") if now[name] != state[name]]
                if moved:
                    way = "up" if now[moved[0]] == "1" else "down"
                    out.append((int(stamp) / 1e9, f"{'+'.join(moved)} {way}"))
                state = now
        return out

    def moves(self):
        return [change for _, change in self.changes()]

    def holds(self):
        """Seconds from each DTR up (press complete) to the next RTS down (release begun)."""
        held, up = [], None
        for stamp, change in self.changes():
            if change == "DTR up":
                up = stamp
            elif change == "RTS down" and up is not None:
                held.append(stamp - up)
                up = None
        return held

    def low(self):
        state = {}
        for _, change in self.changes():
            lines, way = change.split()
            for line in lines.split("+"):
                state[line] = way
        return all(way == "down" for way in state.values())


class Case(unittest.TestCase):
    """A pty, a server with the stand-in, and a connected driver."""

    connect = True

    def setUp(self):
        self.bring_up()

    def bring_up(self):
        self.pty = Pty()
        self.addCleanup(self.pty.close)
        self.trace = Trace(os.path.join(tempfile.mkdtemp(prefix="indi-pty-"), "lines"))
        self.server = self.start_server()
        self.c = self.server.clients
        if self.connect:
            self.c.set(f"DEVICE_PORT.PORT={self.pty.path}")
            self.c.set("CONNECTION.CONNECT=On")
            self.assertTrue(self.c.wait('"CONNECTION.CONNECT"==1 && "CONNECTION._STATE"==1'),
                            self.server.messages())
            self.opened = len(self.trace.moves())

    def start_server(self, home=None, stand_in=True, as_user=()):
        env = {}
        if stand_in:
            # Preloaded ahead of a sanitizer's run-time, which then need not be first.
            env = {"LD_PRELOAD": STAND_IN, "BRISQUEL_MODEM_TRACE": self.trace.path,
                   "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))}
        server = Server(DRIVER, home=home, driver_prefix=as_user, env=env)
        self.addCleanup(server.stop)
        return server

    def moves(self):
        """The line calls since the connection's own release."""
        return self.trace.moves()[self.opened:]

    def start_bulb(self, seconds):
        self.c.set(f"BULB_EXPOSURE.BULB_EXPOSURE_VALUE={seconds}")
        self.assertTrue(self.c.wait('"BULB_EXPOSURE._STATE"==2 && "SEQUENCE_PROGRESS.SHOT"==1'))
        self.wait_moves(PRESS)

    def wait_moves(self, moves):
        deadline = time.monotonic() + WAIT
        while self.moves() != moves:
            if time.monotonic() > deadline:
                self.fail(f"lines moved {self.moves()}, expected {moves}")
            time.sleep(0.02)


class Connection(Case):
    connect = False

    def test_connect_opens_with_both_lines_low_and_disconnect_closes(self):
        self.c.set(f"DEVICE_PORT.PORT={self.pty.path}")
        self.c.set("CONNECTION.CONNECT=On")
        self.assertTrue(self.c.wait('"CONNECTION._STATE"==1 && "CONNECTION.CONNECT"==1'))
        self.server.wait_message(rf"\[INFO\] {self.pty.path} open, both lines low")
        self.assertTrue(self.trace.low(), self.trace.moves())
        for prop in ("SHUTTER", "BULB_EXPOSURE", "SEQUENCE_CONTROL", "ABORT_EXPOSURE", "SEQUENCE_PROGRESS"):
            self.assertIsNotNone(self.c.state(prop), f"{prop} is not defined once connected")
        self.c.set("CONNECTION.DISCONNECT=On")
        self.assertTrue(self.c.wait('"CONNECTION.DISCONNECT"==1 && "CONNECTION._STATE"==0'))
        self.server.wait_message(rf"\[INFO\] {self.pty.path} closed")
        self.assertTrue(self.c.absent("BULB_EXPOSURE._STATE"), "the exposure stays defined after a disconnect")
        # Closed: anything else may open it now.
        fd = os.open(self.pty.path, os.O_RDWR | os.O_NOCTTY | os.O_EXCL)
        os.close(fd)

    def test_every_reason_an_open_fails_is_a_message_and_the_connection_alert(self):
        held = Pty()
        self.addCleanup(held.close)
        held_fd = os.open(held.path, os.O_RDWR | os.O_NOCTTY)
        holder = subprocess.Popen(["sleep", "600"], stdin=held_fd)
        os.close(held_fd)  # sleep is the one holder
        self.addCleanup(holder.kill)
        locked = Pty()
        self.addCleanup(locked.close)
        os.chmod(locked.path, 0o000)  # root passes any mode: its case runs as nobody
        as_other = NOBODY if os.geteuid() == 0 else []
        # (case, device, what the message says, a server of its own: its user, without the stand-in)
        cases = [
            ("no such device", "/dev/brisquel-none", r"/dev/brisquel-none: no such device", None),
            ("another holder", held.path, rf"{held.path}: held by sleep \(PID {holder.pid}", None),
            ("not a serial device", "/dev/null", r"/dev/null: not a serial device", None),
            ("a pty has no modem lines", self.pty.path, rf"{self.pty.path}: no modem-control lines", "plain"),
            ("no permission", locked.path, rf"{locked.path}: permission denied", "other"),
        ]
        for name, device, message, own in cases:
            with self.subTest(name):
                server = self.start_server(stand_in=own != "plain", as_user=as_other if own == "other" else ())
                server.clients.set(f"DEVICE_PORT.PORT={device}")
                server.clients.set("CONNECTION.CONNECT=On")
                self.assertTrue(server.clients.wait('"CONNECTION._STATE"==3'), name)
                self.assertEqual(server.clients.value("CONNECTION.CONNECT"), "Off", name)
                server.wait_message(r"\[ERROR\] " + message)
        self.assertEqual(self.trace.moves(), [], "a failed open moved the lines")


class Release(Case):
    def test_manual_press_and_release(self):
        self.c.set("SHUTTER.PRESS=On")
        self.assertTrue(self.c.wait('"SHUTTER.PRESS"==1 && "SHUTTER._STATE"==2'))
        self.assertEqual(self.moves(), PRESS)
        self.c.set("SHUTTER.RELEASE=On")
        self.assertTrue(self.c.wait('"SHUTTER.RELEASE"==1 && "SHUTTER._STATE"==1'))
        self.assertEqual(self.moves(), PRESS + RELEASE)

    def test_a_bulb_exposure_counts_down_while_busy_and_ends_ok(self):
        watch = self.c.monitor("BULB_EXPOSURE.*")
        self.c.set("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=2.5")
        self.assertTrue(self.c.wait('"BULB_EXPOSURE._STATE"==1 && "SEQUENCE_PROGRESS.TAKEN"==1'))
        self.server.wait_message(r"shot 1 of 1: released after 2\.5 s")
        value = "BULB_EXPOSURE.BULB_EXPOSURE_VALUE"
        watch.until(lambda updates: any(n == value and float(v) > 0 for _, n, v in updates) and
                    updates[-1][1] == value and float(updates[-1][2]) == 0)
        updates = watch.stop()
        self.assertEqual(self.moves(), PRESS + RELEASE)
        self.assertGreaterEqual(self.trace.holds()[0], 2.5)
        self.assertLess(self.trace.holds()[0], 2.6)
        values = [float(v) for _, name, v in updates if name == "BULB_EXPOSURE.BULB_EXPOSURE_VALUE"]
        counting = [v for v in values if 0 < v <= 2.5]
        self.assertGreaterEqual(len(counting), 5, f"no countdown: {values}")
        self.assertEqual(counting, sorted(counting, reverse=True), f"the countdown went up: {values}")
        self.assertEqual(values[-1], 0)
        self.assertEqual(self.c.value("BULB_EXPOSURE._STATE"), "Ok")

    def test_a_sequence_runs_its_plan_and_reports_its_progress(self):
        self.c.set("SEQUENCE_SETTINGS.HOLD;COUNT;GAP;DELAY=0.3;3;0.2;0.1")
        self.assertTrue(self.c.wait('"SEQUENCE_SETTINGS._STATE"==1 && "SEQUENCE_SETTINGS.COUNT"==3'))
        self.c.set("SEQUENCE_CONTROL.START=On")
        self.assertTrue(self.c.wait('"SEQUENCE_CONTROL._STATE"==2'))
        self.assertTrue(self.c.wait('"SEQUENCE_PROGRESS._STATE"==1 && "SEQUENCE_PROGRESS.TAKEN"==3'))
        self.assertEqual(self.moves(), (PRESS + RELEASE) * 3)
        holds = self.trace.holds()
        self.assertTrue(all(0.3 <= h < 0.35 for h in holds), holds)
        stamps = [t for t, c in self.trace.changes()[self.opened:] if c == "RTS up"]
        self.assertAlmostEqual(stamps[2] - stamps[0], 2 * 0.5, delta=0.03)  # absolute deadlines
        self.assertEqual(self.c.value("SEQUENCE_CONTROL._STATE"), "Ok")
        self.server.wait_message(r"\[INFO\] 3 of 3 taken, done")

    def test_mirror_lockup_presses_twice_a_shot(self):
        self.c.set("SEQUENCE_SETTINGS.HOLD;COUNT;MIRROR_LOCKUP=0.3;1;0.5")
        self.c.set("SEQUENCE_CONTROL.START=On")
        self.assertTrue(self.c.wait('"SEQUENCE_PROGRESS._STATE"==1 && "SEQUENCE_PROGRESS.TAKEN"==1'))
        self.assertEqual(self.moves(), (PRESS + RELEASE) * 2)
        self.server.wait_message(r"shot 1 of 1: mirror up")


class Ending(Case):
    """What ends an exposure under way: each releases at once, the hold cut short."""

    def assert_cut_short(self, started, within=1.0):
        self.wait_moves(PRESS + RELEASE)
        released = [t for t, c in self.trace.changes() if c == "RTS down"][-1]
        self.assertLess(released - started, within, "the release was not at once")
        self.assertTrue(self.trace.low())

    def test_abort_releases_at_once_and_the_exposure_is_alert(self):
        self.start_bulb(60)
        started = self.trace.changes()[-1][0]
        self.c.set("ABORT_EXPOSURE.ABORT=On")
        self.assertTrue(self.c.wait('"BULB_EXPOSURE._STATE"==3 && "ABORT_EXPOSURE._STATE"==1'))
        self.assert_cut_short(started)
        self.server.wait_message(r"\[ERROR\] 0 of 1 taken, aborted; shot 1 of 1 cut short and released")
        self.assertEqual(self.c.value("CONNECTION.CONNECT"), "On")

    def test_disconnect_mid_exposure_releases_and_closes(self):
        self.start_bulb(60)
        started = self.trace.changes()[-1][0]
        self.c.set("CONNECTION.DISCONNECT=On")
        self.assertTrue(self.c.wait('"CONNECTION.DISCONNECT"==1'))
        self.assert_cut_short(started)
        self.server.wait_message(r"closed")

    def test_disconnect_while_pressed_by_hand_releases(self):
        self.c.set("SHUTTER.PRESS=On")
        self.wait_moves(PRESS)
        self.c.set("CONNECTION.DISCONNECT=On")
        self.assertTrue(self.c.wait('"CONNECTION.DISCONNECT"==1'))
        self.server.wait_message(r"closed")
        self.assertEqual(self.moves(), PRESS + RELEASE)

    def test_the_servers_end_and_the_drivers_signals_release(self):
        # (case, how it ends): indiserver killed leaves the driver an end of file on its input.
        cases = [
            ("indiserver killed", lambda s: s.kill(signal.SIGKILL)),
            ("indiserver stopped", lambda s: s.kill(signal.SIGTERM)),
            ("SIGTERM to the driver", lambda s: os.kill(s.driver_pid, signal.SIGTERM)),
            ("SIGHUP to the driver", lambda s: os.kill(s.driver_pid, signal.SIGHUP)),
        ]
        for name, end in cases:
            with self.subTest(name):
                if name != cases[0][0]:
                    self.bring_up()
                self.start_bulb(60)
                started = self.trace.changes()[-1][0]
                end(self.server)
                self.server.wait_driver_end()
                self.assert_cut_short(started)

    def test_a_client_going_lets_the_exposure_finish(self):
        # indi_setprop ends as soon as it has sent: the exposure is the device's to finish.
        self.c.set("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=1.5")
        self.assertTrue(self.c.wait('"SEQUENCE_PROGRESS.TAKEN"==1 && "BULB_EXPOSURE._STATE"==1'))
        self.assertEqual(self.moves(), PRESS + RELEASE)
        self.assertGreaterEqual(self.trace.holds()[0], 1.5)

    def test_stop_after_this_shot_finishes_the_shot_then_ends(self):
        self.c.set("SEQUENCE_SETTINGS.HOLD;COUNT;GAP=1;5;0.5")
        self.c.set("SEQUENCE_CONTROL.START=On")
        self.assertTrue(self.c.wait('"BULB_EXPOSURE._STATE"==2 && "SEQUENCE_PROGRESS.SHOT"==1'))
        self.c.set("SEQUENCE_CONTROL.STOP_AFTER_SHOT=On")
        self.assertTrue(self.c.wait('"SEQUENCE_CONTROL._STATE"==1'))
        self.assertEqual(self.c.value("SEQUENCE_PROGRESS.TAKEN"), "1")
        self.assertEqual(self.moves(), PRESS + RELEASE)
        self.assertGreaterEqual(self.trace.holds()[0], 1.0)
        self.server.wait_message(r"1 of 5 taken, stopped after the shot")


class Configuration(Case):
    connect = False

    def test_saved_port_and_settings_come_back_after_a_restart_and_only_when_saved(self):
        home = tempfile.mkdtemp(prefix="indi-home-")
        if os.geteuid() == 0:
            os.chmod(home, 0o755)
        first = self.start_server(home=home)
        first.clients.set(f"DEVICE_PORT.PORT={self.pty.path}", "SEQUENCE_SETTINGS.HOLD;COUNT;GAP;DELAY;MIRROR_LOCKUP=2;7;3;4;1")
        self.assertTrue(first.clients.wait('"SEQUENCE_SETTINGS.COUNT"==7'))
        first.stop()
        unsaved = self.start_server(home=home)
        self.assertEqual(unsaved.clients.value("DEVICE_PORT.PORT"), "/dev/ttyUSB0", "kept without a save")
        self.assertEqual(unsaved.clients.value("SEQUENCE_SETTINGS.COUNT"), "1", "kept without a save")
        unsaved.clients.set(f"DEVICE_PORT.PORT={self.pty.path}", "SEQUENCE_SETTINGS.HOLD;COUNT;GAP;DELAY;MIRROR_LOCKUP=2;7;3;4;1")
        self.assertTrue(unsaved.clients.wait('"SEQUENCE_SETTINGS.COUNT"==7'))
        unsaved.clients.set("CONFIG_PROCESS.CONFIG_SAVE=On")
        self.assertTrue(unsaved.clients.wait('"CONFIG_PROCESS._STATE"==1'))
        unsaved.stop()
        self.assertTrue(os.path.exists(os.path.join(home, ".indi", "Brisquel Shutter_config.xml")))
        again = self.start_server(home=home)
        values = again.clients.get("DEVICE_PORT.PORT", "CONNECTION.CONNECT", *SETTINGS)
        self.assertEqual(values["DEVICE_PORT.PORT"], self.pty.path)
        self.assertEqual([float(values[name]) for name in SETTINGS], [2, 7, 3, 4, 1])
        self.assertEqual(values["CONNECTION.CONNECT"], "Off", "a restart connected by itself")


class Refusals(Case):
    # (property.elements=values, the message): refused whole, the values as they were, nothing moves.
    CASES = [
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=-1", r"Bulb exposure: hold"),
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=0", r"Bulb exposure: hold"),
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=1e12", r"Bulb exposure: not a usable"),
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=86401", r"Bulb exposure: hold"),
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=nan", r"Bulb exposure: not a usable"),
        ("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=abc", r"BULB_EXPOSURE: Bad format abc"),
        ("SEQUENCE_SETTINGS.COUNT=0", r"Sequence settings: count"),
        ("SEQUENCE_SETTINGS.COUNT=-3", r"Sequence settings: count"),
        ("SEQUENCE_SETTINGS.COUNT=2.5", r"Shots: a whole number"),
        ("SEQUENCE_SETTINGS.COUNT=1e9", r"Sequence settings: count"),
        ("SEQUENCE_SETTINGS.HOLD=0", r"Sequence settings: hold"),
        ("SEQUENCE_SETTINGS.GAP=-1", r"Sequence settings: gap"),
        ("SEQUENCE_SETTINGS.COUNT=abc", r"SEQUENCE_SETTINGS: Bad format abc"),
        ("SEQUENCE_SETTINGS.HOLD;COUNT=86400;100000", r"Sequence settings: "),
        ("SEQUENCE_SETTINGS.MIRROR_LOCKUP=inf", r"Mirror lock-up \(s\): not a usable"),
    ]

    def test_bad_values_are_refused_with_a_message_and_nothing_moves(self):
        before = self.c.get(*SETTINGS)
        for spec, message in self.CASES:
            with self.subTest(spec):
                seen = len(self.server.messages())
                self.c.set(spec)
                self.server.wait_message(r"\[ERROR\] " + message, after=seen)
                self.assertEqual(self.c.get(*SETTINGS), before, "a refused value was kept")
                self.assertEqual(self.c.value("BULB_EXPOSURE.BULB_EXPOSURE_VALUE"), "0")
                self.assertEqual(self.c.value("SEQUENCE_PROGRESS.TAKEN"), "0", "a refused value started a run")
        self.assertEqual(self.moves(), [], "a refused value moved the lines")


if __name__ == "__main__":
    if not DRIVER:
        sys.exit("usage: driver_pty_test.py DRIVER MODEM_LINES")
    unittest.main()
