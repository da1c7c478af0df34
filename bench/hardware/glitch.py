"""The open glitch on stock serial drivers: how long both lines stay up after the driver raises
them at open(), for Open Port and for pyserial, the first open of a process apart from the later
ones; medians and ratios.

Usage: glitch.py OPEN_GLITCH PYSERIAL_OPEN COUNT PROCESSES SCRATCH_DIR

One QEMU guest carries a 16550A (8250 driver, /dev/ttyS1), an FTDI adapter (ftdi_sio,
/dev/ttyUSB0) and a CDC-ACM gadget (cdc_acm on g_serial and dummy_hcd, /dev/ttyACM0), this build's
open_glitch, and the host's own Python with its pyserial. On each device each opener runs in
PROCESSES processes, each opening COUNT times: Open Port, or pyserial as a script would
(Serial(port, 9600, exclusive=True), then rts=False, dtr=False). Then once more each under strace
with two opens, for the system calls of a first and of a later open. For each open: the driver's
raise of both lines, the first line dropped (the end of the press a camera would see) and both
lines low; from the emulator's trace (host clock) for the 16550 and the FTDI adapter, from usbmon
in the guest (its monotonic clock, each request's completion) for the gadget, which QEMU never
sees.
"""

import os
import re
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "hardware"))
import guest  # noqa: E402
import usbmon  # noqa: E402

DEVICES = (("16550", "/dev/ttyS1"), ("ftdi", "/dev/ttyUSB0"), ("acm", "/dev/ttyACM0"))
TRACED = ("16550", "ftdi")  # in the emulator's trace; the gadget is in usbmon's records
OPENERS = ("brisquel", "pyserial")


def mark_of(device_index, opener_index):
    return 1 + 2 * device_index + opener_index


class Window:
    """One open: the raise, the first drop, both low."""

    def __init__(self, mark):
        self.mark, self.raised, self.dropped = mark, None, None

    def see(self, lines, stamp):
        """Takes the lines after a change at `stamp`; returns a finished sample or None."""
        both_up = lines.dtr and lines.rts
        if self.raised is None:
            if both_up:
                self.raised = stamp
        elif self.dropped is None and not both_up:
            self.dropped = stamp
        if self.dropped is not None and not (lines.dtr or lines.rts):
            return (self.dropped - self.raised, stamp - self.raised)
        return None


def trace_glitches(events):
    """{mark: [(raise to first drop, raise to both low) in microseconds]} per marked open, in order."""
    lines = {kind: guest.Lines(kind) for kind in TRACED}
    kind_of = {guest.DEVICE_EVENT[kind]: kind for kind in TRACED}
    traced_marks = {mark_of(d, o): kind for d, (kind, _) in enumerate(DEVICES) if kind in TRACED
                    for o in range(len(OPENERS))}
    out = {}
    window = None
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is None or value > 2 * len(DEVICES):
                continue
            window = Window(value) if value in traced_marks else None
            continue
        kind = kind_of.get(event)
        if not kind:
            continue
        lines[kind].apply(args)
        if window and traced_marks[window.mark] == kind:
            sample = window.see(lines[kind], stamp)
            if sample:
                out.setdefault(window.mark, []).append(sample)
                window = None
    return out


def usbmon_glitches(console, marks):
    """The same for the gadget, from usbmon's records cut at the openers' printed spans."""
    spans = [(int(m), int(a) % usbmon.CLOCK_WRAP, int(b) % usbmon.CLOCK_WRAP)
             for m, a, b in re.findall(r"^span (\d+) (\d+) (\d+)$", console, re.M) if int(m) in marks]
    lines = usbmon.Lines()
    out = {}
    at = 0
    window = None
    for record in usbmon.records(console):
        stamp = record[0]
        change = lines.apply(record)
        while at < len(spans) and stamp > spans[at][2]:
            at, window = at + 1, None
        if not change or at == len(spans) or stamp < spans[at][1]:
            continue
        window = window or Window(spans[at][0])
        sample = window.see(lines, stamp)
        if sample:
            out.setdefault(window.mark, []).append(sample)
            at, window = at + 1, None
    return out


def faults(console):
    """{mark: [minor faults of each open, in order]} from open_glitch."""
    out = {}
    for mark, n in re.findall(r"^faults (\d+) (\d+)$", console, re.M):
        out.setdefault(int(mark), []).append(int(n))
    return out


STRACE_CALL = re.compile(r"^(\w+)\((.*)\) += (.*)$")


def calls_between(strace_text, device, nth):
    """The system calls from the nth open() of `device` (in it the driver raises the lines) to
    the first line dropped after it, one a name (ioctls with their request)."""
    calls = []
    seen = 0
    for line in strace_text.splitlines():
        m = STRACE_CALL.match(line.strip())
        if not m:
            continue
        name, args = m.group(1), m.group(2)
        if seen < nth:
            if name in ("open", "openat") and f'"{device}"' in args:
                seen += 1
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


def median(values):
    values = list(values)
    return statistics.median(values) if values else float("nan")


def main():
    open_glitch, pyserial_open = sys.argv[1], sys.argv[2]
    count, processes, scratch = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()

    machine = guest.Guest(scratch)
    machine.add_16550(1)
    machine.add_ftdi()
    machine.add_acm_gadget()
    ours = machine.add_program(open_glitch)
    python = machine.add_python("os, time, serial, serial.serialposix")
    machine.cpio.copy("/bench/pyserial_open.py", pyserial_open)
    strace = machine.add_dynamic_program(shutil.which("strace") or "/usr/bin/strace")
    script = [usbmon.START]
    for d, (kind, device) in enumerate(DEVICES):
        runs = {"brisquel": f"{ours} {{mark}} {device} {{count}}",
                "pyserial": f"{python} /bench/pyserial_open.py {{mark}} {device} {{count}}"}
        for o, opener in enumerate(OPENERS):
            for _ in range(processes):
                script.append(runs[opener].format(mark=mark_of(d, o), count=count))
        for opener in OPENERS:
            script.append(f"echo '=== strace {kind} {opener}'")
            script.append(f"{strace} -o /tmp/strace.out {runs[opener].format(mark=0, count=2)} >/dev/null")
            script.append("cat /tmp/strace.out; echo '=== end'")
    machine.script = "\n".join(script) + "\n" + usbmon.STOP
    console, events = machine.run(tree, version, timeout=600)

    traces = dict(re.findall(r"=== strace (\S+ \S+)\n(.*?)=== end", console, re.S))
    acm_marks = {mark_of(d, o) for d, (kind, _) in enumerate(DEVICES) if kind not in TRACED
                 for o in range(len(OPENERS))}
    measured = trace_glitches(events)
    measured.update(usbmon_glitches(console, acm_marks))
    touched = faults(console)
    print("Compares the press every open() of a serial device makes (DTR and RTS up until the opener")
    print("drops them) under Open Port with the same under pyserial, the floor: a script's usual open")
    print("(exclusive=True, then rts=False, dtr=False), on the 8250, ftdi_sio and cdc_acm drivers in a")
    print("QEMU guest. Medians over the opens of one run, the first open of each process apart, and ratios.")
    print()
    print(f"guest: {version}, {machine.accel}; each opener {processes} processes of {count} opens on each device; "
          f"microseconds, medians")
    print(f"{'device':<7} {'opener':<9} {'press: first':>12} {'later':>6} {'x':>5}  {'both low: first':>15} "
          f"{'later':>6}  {'faults: first':>13} {'later':>5}  {'opens':>5}")
    firsts = {}
    for d, (kind, device) in enumerate(DEVICES):
        for o, opener in enumerate(OPENERS):
            samples = measured.get(mark_of(d, o), [])
            if len(samples) != count * processes:
                print(f"{kind:<7} {opener:<9} {len(samples)} complete opens in the records, "
                      f"{count * processes} expected")
                continue
            first = [s for i, s in enumerate(samples) if i % count == 0]
            later = [s for i, s in enumerate(samples) if i % count]
            press_first, press_later = median(s[0] for s in first), median(s[0] for s in later)
            low_first, low_later = median(s[1] for s in first), median(s[1] for s in later)
            firsts[(kind, opener)] = press_first
            page = touched.get(mark_of(d, o), [])
            fault_first = median(n for i, n in enumerate(page) if i % count == 0)
            fault_later = median(n for i, n in enumerate(page) if i % count)
            faults_shown = f"{fault_first:>13.0f} {fault_later:>5.0f}" if page else f"{'-':>13} {'-':>5}"
            print(f"{kind:<7} {opener:<9} {press_first:>12.0f} {press_later:>6.0f} {press_first / press_later:>5.1f}  "
                  f"{low_first:>15.0f} {low_later:>6.0f}  {faults_shown}  {len(samples):>5}")
    for d, (kind, device) in enumerate(DEVICES):
        if (kind, "brisquel") in firsts and (kind, "pyserial") in firsts:
            print(f"{kind:<7} first open, pyserial / brisquel: "
                  f"{firsts[(kind, 'pyserial')] / firsts[(kind, 'brisquel')]:.1f}x")
    print("(press: from the driver's raise to the first line dropped; both low: to the second; first: "
          "the first open of each process; x: first / later; faults: pages Open Port touched for the first time, "
          "the look for other holders before open() among them)")
    print("system calls from open() to the first drop, in the first open of a process and in the second:")
    for kind, device in DEVICES:
        for opener in OPENERS:
            text = traces.get(f"{kind} {opener}", "")
            for nth, label in ((1, "first"), (2, "second")):
                calls = calls_between(text, device, nth)
                listed = f"{len(calls)}: {summary(calls)}" if calls is not None else "(not found)"
                print(f"  {kind:<7} {opener:<9} {label:<6} {listed}")
    shutil.rmtree(machine.dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
