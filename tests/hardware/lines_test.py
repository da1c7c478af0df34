"""RTS and DTR on stock Linux serial drivers: the port operations in a QEMU guest, read back from
the emulator's trace of the device, step by step.

Usage: lines_test.py 16550|ftdi|acm LINE_STEPS SCRATCH_DIR

16550: the 8250 driver on an emulated 16550A, the only UART of the machine, at COM2's address
(/dev/ttyS1), so every register write in the trace is that device's. ftdi: the ftdi_sio driver on
QEMU's FTDI adapter behind an xHCI controller. The guest program marks each step on the parallel
port; this script cuts the trace at those marks and holds each step's line changes and result to
the table below. "reached" counts the step's register writes or control requests, whether they
moved a line or not.

acm: the cdc_acm driver on a CDC-ACM device without hardware, g_serial's gadget on dummy_hcd
(/dev/ttyACM0). QEMU sees nothing of that bus: the guest records it with usbmon, and the steps
are cut at the spans the program prints on the same clock (see usbmon.py). Its requests are held
to the gadget's own debug lines, and the gadget's tty is read for any data byte.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402
import usbmon  # noqa: E402

RAISED_BY_OPEN = "DTR+RTS up"  # the driver, at every open() of the device
OPEN = [RAISED_BY_OPEN, "DTR down", "RTS down"]
PRESS = ["RTS up", "DTR up"]
RELEASE = ["RTS down", "DTR down"]
HANG_UP = "DTR+RTS down"  # the driver, at the last close with HUPCL set

# step name: (result, line changes in order). None: a step that prepares or clears a case; its
# lines are shown, not checked.
EXPECTED = {
    "open": ("TRUE", OPEN),
    "press": ("-", PRESS),
    "press-again": ("-", []),
    "release": ("-", RELEASE),
    "press-before-close": ("-", PRESS),
    "close": ("TRUE", [HANG_UP]),  # nothing of ours before the driver's hang-up
    "press-empty": ("-", []),
    "release-empty": ("-", []),
    "close-empty": ("FALSE", []),
    "open-alias": ("TRUE", OPEN),
    "close-alias": ("TRUE", []),
    "open-missing": ("FALSE", []),
    "setup-holder": None,
    "open-held": ("FALSE", []),  # refused before open(): the holder's lines stay where they are
    "press-held": ("-", []),
    "teardown-holder": None,
    "setup-terminal": ("TRUE", None),
    "open-terminal": ("TRUE", OPEN),
    "press-terminal": ("-", PRESS),
    "close-terminal": ("TRUE", []),  # HUPCL off: close leaves the press as it was
    "teardown-terminal": ("TRUE", None),
    "setup-killed": ("TRUE", None),
    # Killed with the port held and pressed, HUPCL cleared before: the driver's hang-up all the same.
    "killed-after-press": ("-", OPEN + PRESS + [HANG_UP]),
    "teardown-killed": ("TRUE", None),
}

# Steps that must not reach the device at all: not a register write, not a control request.
# On these drivers an open() that is then refused would still raise the lines.
UNTOUCHED = {"press-empty", "release-empty", "close-empty", "open-missing", "open-held", "press-held"}

DRIVER_NAMES = {"16550": "8250 driver, emulated 16550A", "ftdi": "ftdi_sio driver, emulated FTDI adapter",
                "acm": "cdc_acm driver, g_serial gadget on dummy_hcd"}

DEVICES = {
    # COM2 is /dev/ttyS1; COM1 names /dev/ttyS0, where this machine has no UART.
    "16550": ("/dev/ttyS1", "COM2", "COM1"),
    "ftdi": ("/dev/ttyUSB0",),
    "acm": ("/dev/ttyACM0",),
}


def steps_from_trace(driver, events):
    """Cuts the trace at the step marks: [(step id, [(microseconds into the step, change)])],
    what moved between steps, the marks, the lines (with the data bytes written from the first
    step on) and how often each step reached the device at all."""
    lines = guest.Lines(driver)
    steps = []
    current = None
    started = 0
    between = []
    marks = []
    touched = {}  # step id: accesses to the device, whether they moved a line or not
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is None:
                continue  # the status and control registers: the firmware's probe
            if not marks and value != 1:
                continue  # the firmware's probe of the data register, before the program
            marks.append(value)
            if value:
                current, started = [], stamp
                steps.append((value, current))
            else:
                current = None
            continue
        if event != guest.DEVICE_EVENT[driver]:
            continue
        if not marks:
            lines.apply(args)  # the boot's own accesses set where the lines start
            lines.data_bytes = 0
            continue
        change = lines.apply(args)
        if current is not None:
            touched[steps[-1][0]] = touched.get(steps[-1][0], 0) + 1
        if change:
            (current if current is not None else between).append((stamp - started, change))
    return steps, between, marks, lines, touched


def main():
    driver, program, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()

    machine = guest.Guest(scratch)
    machine.add_driver(driver)
    machine.add_program(program, "/bin/line_steps")
    machine.script = "line_steps " + " ".join(f"'{a}'" for a in DEVICES[driver]) + "\n"
    if driver == "acm":
        machine.script = usbmon.START + usbmon.READ_GADGET + machine.script + usbmon.STOP
    console, events = machine.run(tree, version)
    print(f"{DRIVER_NAMES[driver]} on {DEVICES[driver][0]}; guest {version}, {machine.accel}, "
          f"{machine.seconds:.1f} s from start to power-off")

    reported = {}
    for line in console.splitlines():
        if line.startswith("step "):
            _, number, name, result = line.split()
            reported[int(number)] = (name, result)
    failures = []
    if driver == "acm":
        steps, between, numbers, lines, touched = usbmon.steps(console)
        marks = [v for n in numbers for v in (n, 0)]
        failures += usbmon.record_failures(console, lines)
    else:
        steps, between, marks, lines, touched = steps_from_trace(driver, events)
    if "steps done" not in console:
        failures.append("the guest program did not finish:\n" + console)
    expected_marks = [v for n in sorted(reported) for v in (n, 0)]
    if marks != expected_marks:
        failures.append(f"step marks in the trace {marks} are not the steps reported {expected_marks}")

    print(f"{'step':<20} {'result':<7} {'reached':>7}  line changes (microseconds into the step)")
    for number, changes in steps:
        name, result = reported.get(number, (f"#{number}", "?"))
        seen = [c for _, c in changes]
        shown = ", ".join(f"{c} @{t}" for t, c in changes) or "nothing"
        print(f"{name:<20} {result:<7} {touched.get(number, 0):>7}  {shown}")
        if name not in EXPECTED:
            failures.append(f"step {name} is not in the table of expected steps")
            continue
        want = EXPECTED[name]
        if want is None:
            continue
        want_result, want_changes = want
        if result != want_result:
            failures.append(f"{name}: result {result}, expected {want_result}")
        if want_changes is not None and seen != want_changes:
            failures.append(f"{name}: lines moved {seen or 'not at all'}, expected {want_changes or 'nothing'}")
        if name in UNTOUCHED and touched.get(number):
            failures.append(f"{name}: the device was reached {touched[number]} times, expected never")
    if between:
        failures.append(f"lines moved between steps: {between}")
    print(f"after the last step: {lines.state()}")

    failures += guest.data_failures(driver, lines, console, machine)
    return guest.report(machine, failures, "all steps as expected")


if __name__ == "__main__":
    sys.exit(main())
