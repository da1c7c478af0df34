"""A USB serial adapter pulled and plugged back in between the port operations, in a QEMU guest:
each step's result, the error its line calls left, the descriptors held, its time, and the lines
of the adapter plugged in afterwards.

Usage: unplug_test.py ftdi|acm UNPLUG_STEPS SCRATCH_DIR

ftdi: QEMU's FTDI adapter (ftdi_sio, /dev/ttyUSB*) behind xHCI, removed and added again over QMP
(hotplug.py); the lines from the emulator's trace, cut at the step marks. acm: the g_serial gadget
on dummy_hcd (cdc_acm, /dev/ttyACM*), removed with rmmod and brought back with insmod; the lines
from usbmon, cut at the step spans (usbmon.py). A re-plugged adapter is a new device: its lines
start low.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402
import hotplug  # noqa: E402
import usbmon  # noqa: E402
from lines_test import OPEN, PRESS, RELEASE  # noqa: E402

PORT_STEP_BOUND_US = 5_000_000  # any port operation: far beyond a drained close or a lost request

# In order: (step, result, errno the line calls left, descriptors held, line changes). Result
# "NEW" is a re-plug's device name; "NEW!" one that must differ from the held one's. Lines None:
# shown, not checked (what the adapter does as it goes is the bus's business).
NEW_ADAPTER = [
    ("press-new", "-", "-", 1, PRESS),
    ("release-new", "-", "-", 1, RELEASE),
    ("close-new", "TRUE", "-", 0, []),
]
EXPECTED = [
    # Pulled while pressed: Press and Release fail and move nothing, Close Port lets go of it,
    # the same name is gone, the new adapter works.
    ("open", "TRUE", "-", 1, OPEN),
    ("press", "-", "-", 1, PRESS),
    ("unplug", "TRUE", "-", 1, None),
    ("release-unplugged", "-", "EIO", 1, []),
    ("press-unplugged", "-", "EIO", 1, []),
    ("close-unplugged", "TRUE", "-", 0, []),
    ("open-same", "FALSE", "-", 0, []),
    ("replug", "NEW", "-", 0, None),
    ("open-new", "TRUE", "-", 1, OPEN),
    *NEW_ADAPTER,
    # Pulled while open; the same name opened again without Close Port: the dead handle goes first.
    ("open", "TRUE", "-", 1, OPEN),
    ("unplug", "TRUE", "-", 1, None),
    ("open-same-held", "FALSE", "-", 0, []),
    ("close-after", "FALSE", "-", 0, []),
    ("replug", "NEW", "-", 0, None),
    ("open-new", "TRUE", "-", 1, OPEN),
    *NEW_ADAPTER,
    # Pulled while open; the new adapter, under another name while the dead one is held, opened
    # without Close Port.
    ("open", "TRUE", "-", 1, OPEN),
    ("unplug", "TRUE", "-", 1, None),
    ("replug", "NEW!", "-", 1, None),
    ("open-new-held", "TRUE", "-", 1, OPEN),
    *NEW_ADAPTER,
    # The program ends while it holds the pulled, pressed adapter. It is a child of the step
    # program, which holds one end of the pipe that tells it to end until it does.
    ("child-open-press", "TRUE", "-", 1, OPEN + PRESS),
    ("unplug", "TRUE", "-", 1, None),
    ("child-end", "exit0", "-", 0, []),
    ("replug", "NEW", "-", 0, None),
    ("open-new", "TRUE", "-", 1, OPEN),
    *NEW_ADAPTER,
]
WAITS = {"unplug", "replug"}  # bounded by the guest program itself

SETUP = {
    "ftdi": ("ttyUSB", "ctl unplug", "ctl replug"),
    "acm": ("ttyACM", "rmmod g_serial", "insmod /kernel/drivers/usb/gadget/legacy/g_serial.ko"),
}


def steps_from_trace(events, replugs):
    """FTDI: each marked step's line changes, as lines_test cuts them, with the lines of a new
    adapter starting low at its re-plug; and the changes between steps."""
    lines = guest.Lines("ftdi")
    out = {}
    current = None
    between = []
    started = False
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is None or (not started and value != 1):
                continue
            started = True
            current = value or None
            if value:
                out[value] = []
                begun = stamp
                if value in replugs:
                    lines = guest.Lines("ftdi")
            continue
        if event != guest.DEVICE_EVENT["ftdi"]:
            continue
        change = lines.apply(args)  # before the first step: the boot's own, where the lines start
        if change and started:
            (out[current] if current else between).append((stamp - begun, change))
    return out, between, lines


def main():
    driver, program, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()

    machine = guest.Guest(scratch)
    plug = None
    prefix, unplug, replug = SETUP[driver]
    if driver == "ftdi":
        machine.devices += ["-device", "qemu-xhci,id=xhci",
                            "-chardev", f"file,id=ftdi,path={machine.path('ftdi.tx')}"]
        machine.modules += ["xhci_pci", "ftdi_sio"]
        machine.wait_for.append("/dev/ttyUSB0")
        plug = hotplug.Hotplug(machine, "usb-serial", "xhci.0", "ftdi")
    else:
        machine.add_acm_gadget()
    machine.add_program(program, "/bin/unplug_steps")
    run = f"unplug_steps {prefix} '{unplug}' '{replug}'\n"
    machine.script = usbmon.START + run + usbmon.STOP if driver == "acm" else run
    try:
        console, events = machine.run(tree, version)
    finally:
        plug_error = plug.finish() if plug else None
    print(f"{driver}: adapter {prefix}*, pulled by '{unplug}', plugged in by '{replug}'; guest {version}, "
          f"{machine.accel}, {machine.seconds:.1f} s from start to power-off")

    reported = []
    for line in console.splitlines():
        if line.startswith("step "):
            _, number, name, result, error, fds = line.split()
            reported.append((int(number), name, result, error, int(fds)))
        elif line.startswith("case "):
            reported.append(line)
    spans = usbmon.spans(console)
    replugs = {n for n, name, *_ in (r for r in reported if not isinstance(r, str)) if name == "replug"}

    failures = []
    if plug_error:
        failures.append(f"the host's hot-plug failed: {plug_error}")
    if "steps done" not in console:
        failures.append("the guest program did not finish:\n" + console)
    if driver == "acm":
        cut, between, _, lines, _ = usbmon.steps(console)
        changes = dict(cut)
        failures += usbmon.record_failures(console, lines)
        data = lines.data_bytes
    else:
        changes, between, lines = steps_from_trace(events, replugs)
        data = sum(map(len, machine.transmitted().values()))

    steps = [r for r in reported if not isinstance(r, str)]
    if len(steps) != len(EXPECTED):
        failures.append(f"{len(steps)} steps reported, {len(EXPECTED)} expected")
    print(f"{'step':<18} {'result':<13} {'errno':<5} {'fds':>3} {'ms':>7}  line changes (microseconds into the step)")
    device = f"/dev/{prefix}0"  # the adapter plugged in now
    expected = iter(EXPECTED)
    for r in reported:
        if isinstance(r, str):
            print(r)
            continue
        number, name, result, error, fds = r
        start, end = spans.get(number, (0, 0))
        seen = changes.get(number, [])
        shown = ", ".join(f"{c} @{t}" for t, c in seen) or "nothing"
        print(f"{name:<18} {result:<13} {error:<5} {fds:>3} {(end - start) / 1000:>7.1f}  {shown}")
        want = next(expected, None)
        if not want or want[0] != name:
            failures.append(f"step {number} {name}: expected {want[0] if want else 'no more steps'}")
            continue
        _, want_result, want_error, want_fds, want_lines = want
        if want_result in ("NEW", "NEW!"):
            if not result.startswith(f"/dev/{prefix}"):
                failures.append(f"step {number} {name}: no new adapter came ({result})")
            if want_result == "NEW!" and result == device:
                failures.append(f"step {number} {name}: the new adapter took the held one's name {device}")
            device = result
        elif result != want_result:
            failures.append(f"step {number} {name}: result {result}, expected {want_result}")
        if error != want_error:
            failures.append(f"step {number} {name}: errno {error}, expected {want_error}")
        if fds != want_fds:
            failures.append(f"step {number} {name}: {fds} descriptors held, expected {want_fds}")
        if name not in WAITS and end - start > PORT_STEP_BOUND_US:
            failures.append(f"step {number} {name}: took {(end - start) / 1e6:.1f} s")
        if want_lines is not None and [c for _, c in seen] != want_lines:
            failures.append(f"step {number} {name}: lines moved {[c for _, c in seen] or 'not at all'}, "
                            f"expected {want_lines or 'nothing'}")
    if between:
        failures.append(f"lines moved between steps: {between}")
    print(f"after the last step: {lines.state()}; data bytes sent: {data}")
    if data:
        failures.append(f"{data} data bytes were sent")

    return guest.report(machine, failures, "all steps as expected")


if __name__ == "__main__":
    sys.exit(main())
