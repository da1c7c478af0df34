"""indi_brisquel_shutter on stock Linux serial drivers, across a network: the driver and indiserver
in the QEMU guest (the telescope's board), indi-bin's clients here, reaching the guest's INDI port
through a port QEMU's user networking forwards from 127.0.0.1 (the kernel picks it; the guest is
otherwise cut off: restrict=on). The emulator's trace shows what the lines did.

Usage: indi_test.py 16550|ftdi DRIVER SCRATCH_DIR

indiserver and the driver are the host's own dynamically linked programs, carried into the
initramfs with the shared objects they load (libindi's are many; building them statically would
mean a second libindi). A second virtio console is the host's line to the guest's script: each
case is bracketed by marks on the parallel port the script writes when asked (as shutter_test
marks its cases), and the script kills indiserver or the driver when asked. For each case: the
line changes in order, and for each exposure the time it was held, from DTR up (the press
complete) to RTS down (the release begun); after the disconnect, the abort, indiserver's end and
the driver killed, the lines low.
"""

import os
import re
import shutil
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "indi"))
import guest  # noqa: E402
from indi_clients import Clients  # noqa: E402
from shutter_test import MARKED, OPEN, PRESS, RELEASE, DEVICES, DRIVER_NAMES, cases_from_trace, held_times  # noqa: E402

INDI_PORT = 7624  # the guest's, as on a real board
BOOT = 120  # seconds for the guest to boot and start indiserver, under TCG on a loaded host

SCRIPT = r"""
ifconfig lo 127.0.0.1 up
ifconfig eth0 10.0.2.15 netmask 255.255.255.0 up
export HOME=/tmp
serve() {{
  {indiserver} -v -r 0 -p {port} {driver} 2>>/tmp/indiserver.log &
  until grep -q ":{port_hex} 00000000:0000 0A" /proc/net/tcp; do sleep 0.05; done
}}
serve
exec 3<>/dev/hvc1
stty -echo <&3  # held open: a terminal would echo the host its own commands
echo ready >&3
while read -r command <&3; do
  [ "$command" = quit ] && break
  eval "$command"
  echo "done $?" >&3
done
echo "indiserver's log:"; cat /tmp/indiserver.log
echo cases done
"""


class Board:
    """The guest as the telescope's computer: a serial device, indiserver with the driver, the
    forwarded INDI port, and the control line to its script."""

    def __init__(self, kind, driver, scratch):
        self.machine = m = guest.Guest(scratch)
        m.add_driver(kind)
        m.modules.append("virtio_net")
        self.control_path, self.monitor_path = m.path("control"), m.path("monitor")
        m.devices += ["-netdev", f"user,id=net,restrict=on,hostfwd=tcp:127.0.0.1:0-:{INDI_PORT}",
                      "-device", "virtio-net-pci,netdev=net",
                      "-chardev", f"socket,id=control,path={self.control_path},server=on,wait=off",
                      "-device", "virtconsole,chardev=control",
                      "-monitor", f"unix:{self.monitor_path},server=on,wait=off"]
        m.wait_for.append("/dev/hvc1")
        indiserver = m.add_dynamic_program(shutil.which("indiserver"))
        program = m.add_dynamic_program(os.path.realpath(driver))
        m.script = MARKED + SCRIPT.format(indiserver=indiserver, driver=program, port=INDI_PORT, port_hex=f"{INDI_PORT:04X}")
        self.result = self.error = None

    def boot(self, tree, version, timeout):
        def run():
            try:
                self.result = self.machine.run(tree, version, timeout=timeout)
            except Exception as error:  # reported by finish()
                self.error = error
        self.thread = threading.Thread(target=run)
        self.thread.start()
        self.control = self._connect(self.control_path)
        self.lines = self.control.makefile("r")
        if self._line(BOOT) != "ready":
            raise RuntimeError("the guest's script did not start indiserver")
        return Clients("127.0.0.1", self._forwarded_port())

    def _connect(self, path):
        """QEMU's listening socket, once QEMU has made it."""
        deadline = time.monotonic() + 60
        while True:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                return s
            except (FileNotFoundError, ConnectionRefusedError):
                s.close()
                if time.monotonic() > deadline or not self.thread.is_alive():
                    raise RuntimeError(f"QEMU made no socket {path}: {self.error}")
                time.sleep(0.05)

    def _line(self, timeout):
        self.control.settimeout(timeout)
        return self.lines.readline().strip()

    def _forwarded_port(self):
        """The host port the kernel gave the forward, from the monitor's `info usernet`."""
        monitor = self._connect(self.monitor_path)
        monitor.settimeout(30)
        text = b""
        monitor.sendall(b"info usernet\n")
        while not re.search(rb"HOST_FORWARD.*\n", text):
            text += monitor.recv(4096)
        monitor.close()
        m = re.search(rb"HOST_FORWARD\]\s+\d+\s+127\.0\.0\.1\s+(\d+)\s+10\.0\.2\.15\s+%d" % INDI_PORT, text)
        return int(m.group(1))

    def do(self, command, timeout=120):
        """Runs `command` in the guest's script; its status."""
        self.control.sendall(command.encode() + b"\n")
        answer = self._line(timeout)
        if not answer.startswith("done "):
            raise RuntimeError(f"the guest answered {answer!r} to {command!r}")
        return int(answer.split()[1])

    def finish(self):
        self.control.sendall(b"quit\n")
        self.thread.join()
        if self.error:
            raise self.error
        return self.result

    def quit(self):
        """Ends the guest's script if it still runs, and waits for the guest to end."""
        control = getattr(self, "control", None)
        if control and control.fileno() >= 0:
            try:
                control.sendall(b"quit\n")
            except OSError:
                pass
            control.close()
        if getattr(self, "thread", None):
            self.thread.join()


def started(c, seconds):
    """A bulb exposure, once the driver reports the press."""
    c.set(f"BULB_EXPOSURE.BULB_EXPOSURE_VALUE={seconds}")
    return c.wait('"BULB_EXPOSURE._STATE"==2 && "SEQUENCE_PROGRESS.SHOT"==1')


def connected(c, device):
    c.set(f"DEVICE_PORT.PORT={device}")
    c.set("CONNECTION.CONNECT=On")
    return c.wait('"CONNECTION.CONNECT"==1 && "CONNECTION._STATE"==1')


# id: (name, what the clients do, the line changes). Each returns whether the clients saw it end.
CASES = {
    1: ("connect", lambda b, c, d: connected(c, d), OPEN),
    2: ("bulb exposure 0.5 s", lambda b, c, d: c.set("BULB_EXPOSURE.BULB_EXPOSURE_VALUE=0.5") or
        c.wait('"SEQUENCE_PROGRESS.TAKEN"==1 && "BULB_EXPOSURE._STATE"==1'), PRESS + RELEASE),
    3: ("sequence 3 x 0.3 s", lambda b, c, d: c.set("SEQUENCE_SETTINGS.HOLD;COUNT;GAP=0.3;3;0.2") or
        c.set("SEQUENCE_CONTROL.START=On") or
        c.wait('"SEQUENCE_PROGRESS.TAKEN"==3 && "SEQUENCE_PROGRESS._STATE"==1'), (PRESS + RELEASE) * 3),
    4: ("disconnect mid-exposure", lambda b, c, d: started(c, 60) and
        (c.set("CONNECTION.DISCONNECT=On") or c.wait('"CONNECTION.DISCONNECT"==1')), PRESS + RELEASE),
    5: ("abort mid-exposure", lambda b, c, d: connected(c, d) and started(c, 60) and
        (c.set("ABORT_EXPOSURE.ABORT=On") or c.wait('"BULB_EXPOSURE._STATE"==3')), OPEN + PRESS + RELEASE),
    6: ("indiserver killed mid-exposure", lambda b, c, d: started(c, 60) and
        b.do("kill -9 $(pidof indiserver)") == 0 and
        b.do("while pidof indi_brisquel_shutter >/dev/null; do sleep 0.05; done") == 0, PRESS + RELEASE),
    # Killed outright, the driver cannot release: the port's last close does (HUPCL), both at once.
    7: ("driver killed (SIGKILL) mid-exposure", lambda b, c, d: b.do("serve") == 0 and connected(c, d) and
        started(c, 60) and b.do("kill -9 $(pidof indi_brisquel_shutter)") == 0 and
        b.do("while pidof indi_brisquel_shutter >/dev/null; do sleep 0.05; done") == 0,
        OPEN + PRESS + ["DTR+RTS down"]),
}
EXPOSURES = {2: 0.5, 3: 0.3}


def main():
    kind, driver, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()
    board = Board(kind, driver, scratch)
    try:
        return run_cases(kind, board, tree, version)
    finally:
        board.quit()  # however the cases ended, the guest powers off now, not at its time limit


def run_cases(kind, board, tree, version):
    clients = board.boot(tree, version, timeout=BOOT + 150)  # within the tier's 300 s
    print(f"indiserver and indi_brisquel_shutter on the {DRIVER_NAMES[kind]} ({DEVICES[kind]}), guest {version}; "
          f"clients here on 127.0.0.1:{clients.port}")
    failures, seen = [], {}
    for number, (name, act, _) in CASES.items():
        board.do(f"begin {number}")
        watch = clients.monitor("SEQUENCE_PROGRESS.*") if number == 3 else None
        began = time.monotonic()
        if not act(board, clients, DEVICES[kind]):
            failures.append(f"{name}: the clients did not see it end")
        if watch:
            updates = watch.stop()
            print("a client's view of the sequence (seconds from its start, property, value):")
            for at, prop, value in updates:
                if at >= began:
                    print(f"  {at - began:7.3f}  {prop} = {value}")
        board.do(f"end {number}")
    console, events = board.finish()
    machine = board.machine
    print(f"{machine.accel}, {machine.seconds:.1f} s from start to power-off")

    cases, outside, lines, _ = cases_from_trace(kind, events)
    print(f"{'case':<32} line changes (milliseconds into the case)")
    for number, (name, _, want) in CASES.items():
        changes = cases.get(number, [])
        start = changes[0][0] if changes else 0
        print(f"{name:<32} " + (", ".join(f"{c} @{(t - start) / 1000:.1f}" for t, c in changes) or "nothing"))
        seen = [c for _, c in changes]
        if seen != want:
            failures.append(f"{name}: lines moved {seen or 'not at all'}, expected {want}")
        if number in EXPOSURES:
            held = held_times([(t, t, c) for t, c in changes])
            print(f"{'':<32} held (DTR up to RTS down), ms: " + ", ".join(f"{h / 1000:.2f}" for h in held))
            if not held or min(held) < EXPOSURES[number] * 1e6:
                failures.append(f"{name}: held {held} us, shorter than {EXPOSURES[number]} s")
    if outside:
        failures.append(f"lines moved outside the cases: {outside}")
    print(f"after the last case: {lines.state()}")
    if lines.dtr or lines.rts:
        failures.append(f"the lines are not low at the end: {lines.state()}")
    if "cases done" not in console:
        failures.append("the guest script did not finish:\n" + console)
    failures += guest.data_failures(kind, lines, console, machine)
    return guest.report(machine, failures, "all cases as expected")


if __name__ == "__main__":
    sys.exit(main())
