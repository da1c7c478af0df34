"""brisquel-shutter's timing on stock serial drivers, from the emulator's trace: how much longer
than --hold each press is held, and how far a 20-shot sequence drifts from its plan.

Usage: shutter_timing.py GUEST_SHUTTER RUNS SCRATCH_DIR

One QEMU guest carries a 16550A (8250 driver, /dev/ttyS1), an FTDI adapter (ftdi_sio,
/dev/ttyUSB0) and the g_serial gadget on dummy_hcd (cdc_acm, /dev/ttyACM0). On each, RUNS times:
brisquel-shutter -q --hold 250ms --count 20 --gap 250ms, each run bracketed as shutter_test
brackets its cases: on the 16550 and FTDI by marks on the parallel port, timed by the trace's host
timestamps; on cdc_acm by spans on the guest's clock, timed by usbmon's stamps (a request sent
for the moment a line is asked to move, completed for the moment it has):
  hold error  DTR up (the press complete) to RTS down (the release begun), minus 250 ms; per shot
  drift       the 20th press's RTS up after the first's, minus 19 x (hold + gap); per run: what a
              sleep relative to each wake-up would add up over the sequence
  end drift   the last RTS down after the first RTS up, minus the plan's 20 x hold + 19 x gap
"""

import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "hardware"))
import guest  # noqa: E402
import usbmon  # noqa: E402
from shutter_test import MARKED, SPANNED  # noqa: E402

DEVICES = (("16550", "/dev/ttyS1"), ("ftdi", "/dev/ttyUSB0"), ("acm", "/dev/ttyACM0"))
TRACED = ("16550", "ftdi")  # in the emulator's trace; acm in usbmon's record
HOLD_US, GAP_US, SHOTS = 250_000, 250_000, 20


def runs_from_trace(events, runs):
    """{mark: [(microseconds sent, completed, change)]} for each marked run, on that run's device."""
    lines = {kind: guest.Lines(kind) for kind in TRACED}
    kind_of = {guest.DEVICE_EVENT[kind]: kind for kind in TRACED}
    out, mark = {}, 0
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is not None and value <= runs * len(DEVICES):
                mark = value
            continue
        kind = kind_of[event]
        change = lines[kind].apply(args)
        if mark and change and DEVICES[(mark - 1) // runs][0] == kind:
            out.setdefault(mark, []).append((stamp, stamp, change))
    return out


def runs_from_usbmon(console):
    """{span: [(microseconds sent, completed, change)]} for each run bracketed by a span."""
    lines = usbmon.Lines()
    for record in usbmon.records(console):
        lines.apply(record)
    return {n: [t for t in lines.timed if start <= t[1] <= end] for n, (start, end) in usbmon.spans(console).items()}


def spread(values):
    values = sorted(values)
    return f"median {statistics.median(values):8.1f} us   (min {values[0]:.1f}, max {values[-1]:.1f}, n {len(values)})"


def main():
    program, runs, scratch = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()
    machine = guest.Guest(scratch)
    machine.add_16550(1)
    machine.add_ftdi()
    machine.add_acm_gadget()
    machine.add_program(program, "/bin/brisquel-shutter")
    script = ""
    for d, (kind, device) in enumerate(DEVICES):
        # usbmon records only for the gadget's runs: the other drivers run with nothing recording.
        script += (MARKED if kind in TRACED else usbmon.START + SPANNED)
        for r in range(runs):
            script += (f"begin {1 + d * runs + r}; brisquel-shutter -q -t 250ms -c {SHOTS} -g 250ms {device}; "
                       f"echo \"run {1 + d * runs + r} status $?\"; end {1 + d * runs + r}\n")
    machine.script = script + usbmon.STOP
    console, events = machine.run(tree, version, timeout=240 + runs * 30)
    print(f"guest {version}, {machine.accel}; {runs} runs of {SHOTS} x 250 ms, 250 ms apart, on each driver")
    if console.count("status 0") != runs * len(DEVICES):
        print("FAILED: not every run ended with status 0:\n" + console)
        return 1

    found = runs_from_trace(events, runs)
    found.update(runs_from_usbmon(console))
    if usbmon.lost(console) != 0:
        print(f"FAILED: usbmon lost records (text_lost {usbmon.lost(console)})")
        return 1
    for d, (kind, device) in enumerate(DEVICES):
        holds, drifts, ends = [], [], []
        for r in range(runs):
            changes = found.get(1 + d * runs + r, [])
            presses = [sent for sent, _, c in changes if c == "RTS up"]
            ups = [done for _, done, c in changes if c == "DTR up"]
            downs = [sent for sent, _, c in changes if c == "RTS down"][1:]  # after the open's own drop
            if len(presses) != SHOTS or len(ups) != SHOTS or len(downs) != SHOTS:
                print(f"FAILED: run {r + 1} on {kind}: {len(presses)} presses, {len(downs)} releases in the trace")
                return 1
            holds += [down - up - HOLD_US for up, down in zip(ups, downs)]
            drifts.append(presses[-1] - presses[0] - (SHOTS - 1) * (HOLD_US + GAP_US))
            ends.append(downs[-1] - presses[0] - SHOTS * HOLD_US - (SHOTS - 1) * GAP_US)
        print(f"{kind:<6} {device}")
        print(f"  hold error   {spread(holds)}")
        print(f"  drift        {spread(drifts)}")
        print(f"  end drift    {spread(ends)}")
    shutil.rmtree(machine.dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
