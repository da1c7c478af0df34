"""OpenPort beside pyserial on the same pseudo-terminal: the termios each leaves, and their locks.

Usage: pyserial_peer_test.py PORT_PROBE (the port_probe program of this build).
"""
import os
import subprocess
import sys
import termios
import unittest

import serial

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None

# Where our open and pyserial's differ, with what each leaves and why.
NAMED_DIFFERENCES = {
    # The program asks for parity checking (fParity = 1) with no parity bit; pyserial turns
    # checking off. Without PARENB the driver never flags a parity error, so it changes nothing.
    ("iflag", "INPCK"): (1, 0),
    # The raw data path takes a break as a zero byte; pyserial leaves BRKINT, so a break would
    # flush the queues (and signal a foreground process group, if the device had one).
    ("iflag", "BRKINT"): (0, 1),
}

# Where the device had HUPCL off: while we hold it, its last close drops the lines, so a program
# killed mid-press leaves them down (Close Port gives the old HUPCL back); pyserial keeps it off.
WHILE_HELD_WHERE_HUPCL_WAS_OFF = {("cflag", "HUPCL"): (1, 0)}

FLAG_NAMES = {
    "iflag": "IGNBRK BRKINT IGNPAR PARMRK INPCK ISTRIP INLCR IGNCR ICRNL IUCLC IXON IXANY IXOFF IMAXBEL IUTF8",
    "oflag": "OPOST OLCUC ONLCR OCRNL ONOCR ONLRET OFILL OFDEL",
    "cflag": "CSTOPB CREAD PARENB PARODD HUPCL CLOCAL CMSPAR CRTSCTS",
    "lflag": "ISIG ICANON XCASE ECHO ECHOE ECHOK ECHONL NOFLSH TOSTOP ECHOCTL ECHOPRT ECHOKE FLUSHO PENDIN IEXTEN",
}
MULTI_BIT_FIELDS = {"cflag": {"CSIZE": termios.CSIZE, "CBAUD": termios.CBAUD}}
CC_NAMES = "VINTR VQUIT VERASE VKILL VEOF VTIME VMIN VSTART VSTOP VSUSP VEOL VREPRINT VDISCARD VWERASE VLNEXT VEOL2"


def described(attrs):
    """termios attributes as {(field, name): value}, one entry per flag bit and per cc slot."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attrs
    fields = {"iflag": iflag, "oflag": oflag, "cflag": cflag, "lflag": lflag}
    out = {}
    for field, names in FLAG_NAMES.items():
        for name in names.split():
            bit = getattr(termios, name, 0)
            if bit:
                out[(field, name)] = int(bool(fields[field] & bit))
    for field, masks in MULTI_BIT_FIELDS.items():
        for name, mask in masks.items():
            out[(field, name)] = fields[field] & mask
    out[("speed", "input")] = ispeed
    out[("speed", "output")] = ospeed
    for name in CC_NAMES.split():
        value = cc[getattr(termios, name)]
        out[("cc", name)] = value if isinstance(value, int) else ord(value)
    return out


def cooked(attrs):
    """A termios far from 9600 8N1 raw, with the bits either side might leave set."""
    iflag, oflag, cflag, lflag, _, _, cc = attrs
    iflag |= termios.BRKINT | termios.INPCK | termios.ISTRIP | termios.ICRNL | termios.IXON | termios.IXANY | termios.IMAXBEL
    oflag |= termios.OPOST | termios.ONLCR
    # A pty keeps 8 data bits and no parity whatever it is given, so those are not varied.
    cflag = (cflag | termios.CSTOPB | termios.CRTSCTS | termios.HUPCL) & ~termios.CLOCAL
    lflag |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN | termios.ECHOPRT
    cc = list(cc)
    cc[termios.VMIN] = 4
    cc[termios.VTIME] = 9
    return [iflag, oflag, cflag, lflag, termios.B38400, termios.B38400, cc]


class Pty:
    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def settings(self):
        return termios.tcgetattr(self.master)

    def set(self, attrs):
        termios.tcsetattr(self.master, termios.TCSANOW, attrs)

    def close(self):
        os.close(self.master)


class Probe:
    """port_probe holding the device through OpenPort until told to close."""

    def __init__(self, name):
        self.process = subprocess.Popen([PROBE, name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.opened = self.process.stdout.readline().strip()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def finish(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class BesidePyserial(unittest.TestCase):
    def setUp(self):
        self.pty = Pty()
        self.addCleanup(self.pty.close)

    def leaves(self, start, open_device):
        """What termios is after open_device() from `start`; start is restored afterwards."""
        self.pty.set(start)
        close = open_device()
        after = self.pty.settings()
        close()
        self.pty.set(start)
        return described(after)

    def ours(self):
        probe = Probe(self.pty.path)
        self.assertEqual(probe.opened, "open 1")
        return lambda: (self.assertEqual(probe.command("close"), "close 1"), probe.finish())

    def pyserials(self):
        port = serial.Serial(self.pty.path, 9600, bytesize=8, parity="N", stopbits=1,
                             xonxoff=False, rtscts=False, dsrdtr=False)
        return port.close

    def test_same_termios_apart_from_the_named_differences(self):
        for start_name, start in (("the pty as made", self.pty.settings()),
                                  ("a cooked pty", cooked(self.pty.settings()))):
            with self.subTest(start=start_name):
                ours = self.leaves(start, self.ours)
                theirs = self.leaves(start, self.pyserials)
                differences = {key: (ours[key], theirs[key]) for key in ours if ours[key] != theirs[key]}
                named = dict(NAMED_DIFFERENCES)
                if not start[2] & termios.HUPCL:
                    named.update(WHILE_HELD_WHERE_HUPCL_WAS_OFF)
                unnamed = {k: v for k, v in differences.items() if k not in named}
                self.assertEqual(unnamed, {}, "differences (ours, pyserial's) nobody explained")
                for key, values in differences.items():
                    self.assertEqual(values, named[key], f"{key} differs otherwise than named")
                if start_name == "a cooked pty":
                    self.assertEqual(set(differences), set(NAMED_DIFFERENCES), "a named difference did not show")
                self.assertEqual(ours[("speed", "output")], termios.B9600)
                self.assertEqual(ours[("cflag", "CSIZE")], termios.CS8)

    def test_a_device_pyserial_holds_exclusively_is_refused(self):
        holder = serial.Serial(self.pty.path, 9600, exclusive=True)
        refused = Probe(self.pty.path)
        self.assertEqual(refused.opened, "open 0")
        refused.finish()
        holder.close()

        after = Probe(self.pty.path)
        self.assertEqual(after.opened, "open 1", "refused after pyserial let go")
        after.finish()

    def test_pyserial_cannot_take_a_device_we_hold(self):
        probe = Probe(self.pty.path)
        self.assertEqual(probe.opened, "open 1")
        with self.assertRaises(serial.SerialException):
            serial.Serial(self.pty.path, 9600, exclusive=True)
        self.assertEqual(probe.command("close"), "close 1")
        probe.finish()


if __name__ == "__main__":
    if not PROBE:
        sys.exit(__doc__)
    unittest.main()
