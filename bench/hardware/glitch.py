"""The open glitch on stock serial drivers: how long both lines stay up after the driver raises
them at open(), for Open Port and for pyserial, from the emulator's trace; medians and ratios.

Usage: glitch.py OPEN_GLITCH PYSERIAL_OPEN COUNT SCRATCH_DIR

One QEMU guest carries a 16550A (8250 driver, /dev/ttyS1) and an FTDI adapter (ftdi_sio,
/dev/ttyUSB0), this build's open_glitch, and the host's own Python with its pyserial. On each
device it opens COUNT times with Open Port, then COUNT times with pyserial as a script would
(Serial(port, 9600, exclusive=True), then rts=False, dtr=False), and once more each under strace
for the system calls. For each open the trace gives: the driver's raise of both lines, the first
line dropped (the end of the press a camera would see) and both lines low.
"""

import os
import re
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "hardware"))
import guest  # noqa: E402

DEVICES = (("16550", "/dev/ttyS1"), ("ftdi", "/dev/ttyUSB0"))
OPENERS = ("brisquel", "pyserial")


def mark_of(device_index, opener_index):
    return 1 + 2 * device_index + opener_index


def glitches(events):
    """{mark: [(raise to first drop, raise to both low) in microseconds]} per marked open."""
    lines = {kind: guest.Lines(kind) for kind, _ in DEVICES}
    kind_of = {guest.DEVICE_EVENT[kind]: kind for kind, _ in DEVICES}
    out = {}
    window = None  # (mark, device kind, raised at, first drop at)
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is None or value > 2 * len(DEVICES):
                continue
            window = [value, DEVICES[(value - 1) // 2][0], None, None] if value else None
            continue
        kind = kind_of[event]
        lines[kind].apply(args)
        if not window or window[1] != kind:
            continue
        both_up = lines[kind].dtr and lines[kind].rts
        if window[2] is None:
            if both_up:
                window[2] = stamp
        elif window[3] is None and not both_up:
            window[3] = stamp
        if window[3] is not None and not (lines[kind].dtr or lines[kind].rts):
            out.setdefault(window[0], []).append((window[3] - window[2], stamp - window[2]))
            window = None
    return out


STRACE_CALL = re.compile(r"^(\w+)\((.*)\) += (.*)$")


def calls_between(strace_text, device):
    """The system calls from the open() of `device` (in it the driver raises the lines) to the
    first line dropped, one a name (ioctls with their request)."""
    calls = []
    started = False
    for line in strace_text.splitlines():
        m = STRACE_CALL.match(line.strip())
        if not m:
            continue
        name, args = m.group(1), m.group(2)
        if not started:
            started = name in ("open", "openat") and f'"{device}"' in args
            continue
        if name == "ioctl":
            request = args.split(", ")[1].split(" or ")[-1]  # strace: "SNDCTL_TMR_START or TCSETS"
            if request == "TIOCMBIC":
                return calls
            name = f"ioctl {request}"
        calls.append(name)
    return None


def summary(calls):
    counted = {}
    for c in calls:
        counted[c] = counted.get(c, 0) + 1
    return ", ".join(f"{c} x{n}" if n > 1 else c for c, n in counted.items())


def main():
    open_glitch, pyserial_open, count, scratch = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()

    machine = guest.Guest(scratch)
    machine.add_16550(1)
    machine.add_ftdi()
    ours = machine.add_program(open_glitch)
    python = machine.add_python("os, serial, serial.serialposix")
    machine.cpio.copy("/bench/pyserial_open.py", pyserial_open)
    strace = machine.add_dynamic_program(shutil.which("strace") or "/usr/bin/strace")
    script = []
    for d, (kind, device) in enumerate(DEVICES):
        runs = {"brisquel": f"{ours} {{mark}} {device} {{count}}",
                "pyserial": f"{python} /bench/pyserial_open.py {{mark}} {device} {{count}}"}
        for o, opener in enumerate(OPENERS):
            script.append(runs[opener].format(mark=mark_of(d, o), count=count))
        for opener in OPENERS:
            script.append(f"echo '=== strace {kind} {opener}'")
            script.append(f"{strace} -o /tmp/strace.out {runs[opener].format(mark=0, count=1)} >/dev/null")
            script.append("cat /tmp/strace.out; echo '=== end'")
    machine.script = "\n".join(script) + "\n"
    console, events = machine.run(tree, version, timeout=280)

    traces = dict(re.findall(r"=== strace (\S+ \S+)\n(.*?)=== end", console, re.S))
    measured = glitches(events)
    print("Compares the press every open() of a serial device makes (DTR and RTS up until the opener")
    print("drops them) under Open Port with the same under pyserial, the floor: a script's usual open")
    print("(exclusive=True, then rts=False, dtr=False), on the 8250 and ftdi_sio drivers in a QEMU guest.")
    print("Medians over the opens of one run, and their ratio.")
    print()
    print(f"guest: {version}, {machine.accel}, {count} opens each; times from the host's trace, "
          f"microseconds (median)")
    print(f"{'device':<8} {'opener':<9} {'press':>8} {'both low':>9} {'first':>7} {'opens':>6}  system calls "
          f"from open() to the first drop")
    for d, (kind, device) in enumerate(DEVICES):
        medians = {}
        for o, opener in enumerate(OPENERS):
            samples = measured.get(mark_of(d, o), [])
            calls = calls_between(traces.get(f"{kind} {opener}", ""), device)
            if not samples:
                print(f"{kind:<8} {opener:<9} no complete open in the trace")
                continue
            press = statistics.median(s[0] for s in samples)
            low = statistics.median(s[1] for s in samples)
            medians[opener] = press
            listed = f"{len(calls)}: {summary(calls)}" if calls is not None else "(not found)"
            print(f"{kind:<8} {opener:<9} {press:>8.0f} {low:>9.0f} {samples[0][0]:>7} {len(samples):>6}  {listed}")
        if len(medians) == 2 and medians["brisquel"]:
            print(f"{kind:<8} pyserial / brisquel, press: {medians['pyserial'] / medians['brisquel']:.1f}x")
    print("(press: from the driver's raise to the first line dropped; both low: to the second; "
          "first: the press of the first open, on code not yet run)")
    shutil.rmtree(machine.dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
