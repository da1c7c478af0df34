"""indi_brisquel_shutter's timing on stock serial drivers, from the emulator's trace, measured as
shutter_timing measures brisquel-shutter's, so the two sets of figures stand side by side: how
much longer than the hold each press is held, and how far a 20-shot sequence drifts.

Usage: indi_timing.py DRIVER RUNS SCRATCH_DIR

For the 16550A (8250 driver) and the FTDI adapter (ftdi_sio), one QEMU guest each runs indiserver
with the driver (as tests/hardware/indi_test.py sets it up); the clients here, across the
forwarded port, set SEQUENCE_SETTINGS to 20 x 250 ms, 250 ms apart, and start it, RUNS times, each
run bracketed by marks on the parallel port:
  hold error  DTR up (the press complete) to RTS down (the release begun), minus 250 ms; per shot
  drift       the 20th press's RTS up after the first's, minus 19 x (hold + gap); per run
  end drift   the last RTS down after the first RTS up, minus the plan's 20 x hold + 19 x gap
"""

import os
import shutil
import statistics
import sys

HARDWARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "hardware")
sys.path.insert(0, HARDWARE)
import guest  # noqa: E402
from indi_test import BOOT, Board, connected  # noqa: E402
from shutter_test import DEVICES, cases_from_trace  # noqa: E402

KINDS = ("16550", "ftdi")
HOLD_US, GAP_US, SHOTS = 250_000, 250_000, 20


def spread(values):
    values = sorted(values)
    return f"median {statistics.median(values):8.1f} us   (min {values[0]:.1f}, max {values[-1]:.1f}, n {len(values)})"


def measure(kind, driver, runs, scratch, tree, version):
    board = Board(kind, driver, scratch)
    clients = board.boot(tree, version, timeout=BOOT + 120 + runs * 30)
    if not connected(clients, DEVICES[kind]):
        raise RuntimeError(f"no connection to {DEVICES[kind]}")
    clients.set(f"SEQUENCE_SETTINGS.HOLD;COUNT;GAP={HOLD_US / 1e6};{SHOTS};{GAP_US / 1e6}")
    for run in range(1, runs + 1):
        board.do(f"begin {run}")
        clients.set("SEQUENCE_CONTROL.START=On")
        # Started first: until the driver takes the start, the last run's end still shows.
        if not clients.wait('"SEQUENCE_PROGRESS._STATE"==2') or not clients.wait(f'"SEQUENCE_PROGRESS.TAKEN"=={SHOTS} && "SEQUENCE_PROGRESS._STATE"==1', timeout=60):
            raise RuntimeError(f"run {run} on {kind} did not end")
        board.do(f"end {run}")
    _, events = board.finish()
    cases, _, _, _ = cases_from_trace(kind, events)
    holds, drifts, ends = [], [], []
    for run in range(1, runs + 1):
        changes = cases.get(run, [])
        presses = [t for t, c in changes if c == "RTS up"]
        ups = [t for t, c in changes if c == "DTR up"]
        downs = [t for t, c in changes if c == "RTS down"]
        if len(presses) != SHOTS or len(ups) != SHOTS or len(downs) != SHOTS:
            raise RuntimeError(f"run {run} on {kind}: {len(presses)} presses, {len(downs)} releases in the trace")
        holds += [down - up - HOLD_US for up, down in zip(ups, downs)]
        drifts.append(presses[-1] - presses[0] - (SHOTS - 1) * (HOLD_US + GAP_US))
        ends.append(downs[-1] - presses[0] - SHOTS * HOLD_US - (SHOTS - 1) * GAP_US)
    print(f"{kind:<6} {DEVICES[kind]}  (guest {version}, {board.machine.accel})")
    print(f"  hold error   {spread(holds)}")
    print(f"  drift        {spread(drifts)}")
    print(f"  end drift    {spread(ends)}")
    shutil.rmtree(board.machine.dir, ignore_errors=True)


def main():
    driver, runs, scratch = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()
    print(f"indi_brisquel_shutter through indiserver, clients across the forwarded port; "
          f"{runs} runs of {SHOTS} x 250 ms, 250 ms apart, on each driver")
    for kind in KINDS:
        measure(kind, driver, runs, scratch, tree, version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
