"""brisquel-shutter on stock Linux serial drivers: the command itself, linked statically, in the
QEMU guest, its line changes read back from the emulator's trace.

Usage: shutter_test.py 16550|ftdi|acm GUEST_SHUTTER SCRATCH_DIR

16550 and ftdi: the guest's script marks each case on the parallel port (through /dev/port, as
line_steps marks its steps), so every line change in the trace is counted to the case that made
it. acm: the g_serial gadget on dummy_hcd, its bus recorded by usbmon in the guest; the script
prints each case's span on the guest's monotonic clock, usbmon's (usbmon.py), and the records
are cut at those spans, held to the gadget's own debug lines, and the gadget's tty read for data.

For each case: the exit status, the line changes in order, whether the device was reached at
all, the lines after it, and for a sequence the time each press was held, from DTR up (the press
complete) to RTS down (the release begun), against --hold. On the trace that is the device's own
moment for both; on usbmon, from the DTR request's completion to the RTS request's submission:
the shortest the device can have seen.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402
import usbmon  # noqa: E402

OPEN = ["DTR+RTS up", "DTR down", "RTS down"]  # the driver's raise in open(), then ours
PRESS = ["RTS up", "DTR up"]
RELEASE = ["RTS down", "DTR down"]
DEVICES = {"16550": "/dev/ttyS1", "ftdi": "/dev/ttyUSB0", "acm": "/dev/ttyACM0"}
DRIVER_NAMES = {"16550": "8250 driver, emulated 16550A", "ftdi": "ftdi_sio driver, emulated FTDI adapter",
                "acm": "cdc_acm driver, g_serial gadget on dummy_hcd"}
HOLD_US = 300_000

HANG_UP = "DTR+RTS down"  # the driver, at the last close with HUPCL set
LINES_LEFT_UP = ["DTR down", "RTS down"]  # our open, after a program that left the lines up

# id: (name, command after the program's name, exit status, line changes or None for a set-up
# step whose lines are shown, not checked). {log} is the case's log file. "signal ARGS: ACTIONS"
# cases start the program with ARGS, wait for its press in the log, then take each action: a
# signal to send, or sleep:SECONDS. "shell" cases run a command line as it stands.
CASES = {
    1: ("sequence", "-q -t 300ms -c 3 -g 200ms --log {log}", 0, OPEN + (PRESS + RELEASE) * 3),
    2: ("lock-up", "-q -t 300ms -m 100ms --log {log}", 0, OPEN + (PRESS + RELEASE) * 2),
    3: ("SIGINT mid-hold", "signal -t 60s: INT", 130, OPEN + PRESS + RELEASE),
    4: ("SIGTERM mid-hold", "signal -t 60s: TERM", 143, OPEN + PRESS + RELEASE),
    5: ("SIGHUP mid-hold", "signal -t 60s: HUP", 129, OPEN + PRESS + RELEASE),
    6: ("two SIGINTs mid-hold", "signal -t 60s: INT INT", 130, OPEN + PRESS + RELEASE),
    7: ("dry run", "-n -c 2 -t 1s", 0, []),   # opens nothing: an open would raise the lines
    8: ("usage error", "--hold 0", 2, []),
    # A terminal program cleared HUPCL (stty's own open raises the lines and its close leaves them).
    9: ("HUPCL cleared", "shell stty -F {dev} -hupcl", 0, None),
    # Killed mid-hold: the driver drops both lines at the last close all the same.
    10: ("SIGKILL mid-hold", "signal -t 60s: KILL", 137, LINES_LEFT_UP + PRESS + [HANG_UP]),
    11: ("HUPCL cleared again", "shell stty -F {dev} -hupcl", 0, None),
    # A clean close gives HUPCL back cleared: the next program's close (stty's) drops nothing.
    12: ("HUPCL given back", "shell brisquel-shutter -q -t 100ms --log /tmp/12.log {dev} && stty -F {dev} >/dev/null", 0,
         LINES_LEFT_UP + PRESS + RELEASE + ["DTR+RTS up"]),
    # Ctrl+Z mid-hold: released before the stop, nothing moves while stopped; the one shot was cut.
    13: ("SIGTSTP mid-hold", "signal -t 60s: TSTP sleep:0.5 state CONT", 4, LINES_LEFT_UP + PRESS + RELEASE),
    # A stop nothing catches: the hold ends late, and is said so.
    14: ("SIGSTOP mid-hold", "signal -t 300ms: STOP sleep:1 CONT", 4, OPEN + PRESS + RELEASE),
    # Stop after this shot: the hold runs its whole second, then the sequence ends.
    15: ("SIGUSR1 mid-hold", "signal -t 1s -c 3 -g 60s: USR1", 0, OPEN + PRESS + RELEASE),
}
LOG_ENDS = {  # how the log of a signalled case ends
    3: ["cancelled SIGINT", "released shot 1", "closed"],
    4: ["cancelled SIGTERM", "released shot 1", "closed"],
    5: ["cancelled SIGHUP", "released shot 1", "closed"],
    6: ["cancelled SIGINT", "released shot 1", "closed"],
    10: ["pressed shot 1"],
    13: ["paused: shot 1 of 1 cut short and released", "resumed after", "closed"],
    14: ["released shot 1", "overran shot 1 of 1 held", "closed"],
    15: ["released shot 1", "stopped after shot 1 as asked", "closed"],
}
UNTOUCHED = {7, 8}  # cases that must not reach the device at all

# How the script brackets a case: a mark on the parallel port, seen in the emulator's trace; or,
# where the bus is recorded in the guest, the case's span on the monotonic clock (from the
# timer list's "now at NANOSECONDS nsecs", to microseconds).
MARKED = r"""
mark() { printf "\\$(printf %03o "$1")" | dd of=/dev/port bs=1 seek=888 count=1 2>/dev/null; }
begin() { mark $1; }
end() { mark 0; }
"""
SPANNED = r"""
now() { sed -n 's/^now at \([0-9]*\)[0-9]\{3\} nsecs$/\1/p' /proc/timer_list; }
begin() { started=$(now); }
end() { echo "span $1 $started $(now)"; }
"""
SCRIPT_HEAD = r"""
signalled() { # case, device, program arguments, actions...
  log=/tmp/$1.log; n=$1; dev=$2; args=$3; shift 3
  brisquel-shutter -q $args --log $log $dev & pid=$!
  until grep -q "pressed shot 1" $log 2>/dev/null; do sleep 0.02; done
  for a in "$@"; do
    case $a in
      sleep:*) sleep ${a#sleep:} ;;
      state) echo "case $n state $(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' /proc/$pid/status)" ;;
      *) kill -$a $pid ;;
    esac
  done
  wait $pid
}
"""


def script(driver):
    device = DEVICES[driver]
    text = (SPANNED if driver == "acm" else MARKED) + SCRIPT_HEAD
    for number, (_, command, _, _) in CASES.items():
        log = f"/tmp/{number}.log"
        if command.startswith("signal "):
            arguments, actions = command[len("signal "):].split(": ", 1)
            run = f"signalled {number} {device} '{arguments}' {actions.strip()}"
        elif command.startswith("shell "):
            run = command[len("shell "):].format(dev=device)
        else:
            run = f"brisquel-shutter {command.format(log=log)} {device} >/dev/null"
        text += f"begin {number}; {run}; echo \"case {number} status $?\"; end {number}\n"
    text += 'for f in /tmp/*.log; do while read -r line; do echo "log ${f#/tmp/} $line"; done < $f; done\n'
    text += "echo cases done\n"
    return text


def cases_from_trace(driver, events):
    """{case: [(host microseconds, change)]}, changes outside any case, the lines at the end,
    {case: accesses to the device}."""
    lines = guest.Lines(driver)
    cases, outside, current, started = {}, [], None, False
    touched, number = {}, None
    for stamp, event, args in events:
        if event == guest.MARKER_EVENT:
            value = guest.marker_value(args)
            if value is None or (not started and value != 1):
                continue  # the firmware's probe of the port
            started = True
            current = cases.setdefault(value, []) if value else None
            number = value or None
            continue
        if event != guest.DEVICE_EVENT[driver]:
            continue
        change = lines.apply(args)
        if not started:
            continue  # the boot's own accesses
        if number:
            touched[number] = touched.get(number, 0) + 1
        if change:
            (current if current is not None else outside).append((stamp, change))
    return cases, outside, lines, touched


def held_times(changes):
    """Microseconds from each DTR up (press complete) to the next RTS down (release begun), from
    (stamp sent, stamp completed, change): DTR up's completion to RTS down's sending."""
    held, up = [], None
    for sent, done, change in changes:
        if change == "DTR up":
            up = done
        elif change == "RTS down" and up is not None:
            held.append(sent - up)
            up = None
    return held


def main():
    driver, program, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    guest.require_qemu()
    tree, version = guest.fetch_kernel()
    machine = guest.Guest(scratch)
    machine.add_driver(driver)
    machine.add_program(program, "/bin/brisquel-shutter")
    machine.script = script(driver)
    if driver == "acm":
        machine.script = usbmon.START + usbmon.READ_GADGET + machine.script + usbmon.STOP
    console, events = machine.run(tree, version)
    print(f"brisquel-shutter on the {DRIVER_NAMES[driver]} ({DEVICES[driver]}); guest {version}, {machine.accel}, "
          f"{machine.seconds:.1f} s from start to power-off")

    statuses, states, logs = {}, {}, {}
    for line in console.splitlines():
        if line.startswith("case ") and " state " in line:
            _, number, _, state = (line.split() + ["?"])[:4]
            states[int(number)] = state
        elif line.startswith("case "):
            _, number, _, status = line.split()
            statuses[int(number)] = int(status)
        elif line.startswith("log "):
            _, name, _, _, event = line.split(" ", 4)
            logs.setdefault(int(name.split(".")[0]), []).append(event)
    failures = []
    if driver == "acm":
        cut, outside, _, lines, touched = usbmon.steps(console)
        cases = dict(cut)  # microseconds into the case's span
        failures += usbmon.record_failures(console, lines)
        spans = usbmon.spans(console)
        timed = {n: [t for t in lines.timed if spans[n][0] <= t[1] <= spans[n][1]] for n in (1, 2) if n in spans}
    else:
        cases, outside, lines, touched = cases_from_trace(driver, events)
        timed = {n: [(t, t, c) for t, c in cases.get(n, [])] for n in (1, 2)}

    if "cases done" not in console:
        failures.append("the guest script did not finish:\n" + console)
    print(f"{'case':<22} {'status':>6}  line changes (milliseconds into the case)")
    for number, (name, _, want_status, want_changes) in CASES.items():
        changes = cases.get(number, [])
        start = changes[0][0] if changes else 0
        shown = ", ".join(f"{c} @{(t - start) / 1000:.1f}" for t, c in changes) or "nothing"
        print(f"{name:<22} {statuses.get(number, '?'):>6}  {shown}")
        # A loaded host can hold the guest back past a release's deadline: the program then says
        # so (status 4, an "overran" line), which is right of it, not a failure of the case.
        starved = statuses.get(number) == 4 and want_status == 0 and any(
            event.startswith("overran ") for event in logs.get(number, []))
        if starved:
            print(f"{name}: the guest was held back past a release, and the program said so")
        elif statuses.get(number) != want_status:
            failures.append(f"{name}: status {statuses.get(number)}, expected {want_status}")
        seen = [c for _, c in changes]
        if want_changes is not None and seen != want_changes:
            failures.append(f"{name}: lines moved {seen or 'not at all'}, expected {want_changes or 'nothing'}")
        if number in UNTOUCHED and touched.get(number):
            failures.append(f"{name}: the device was reached {touched[number]} times, expected never")
        if number in LOG_ENDS:
            want = LOG_ENDS[number]
            tail = [event for event in logs.get(number, []) if number == 14 or not event.startswith("overran ")]
            tail = tail[-len(want):]
            if len(tail) != len(want) or any(not got.startswith(w) for got, w in zip(tail, want)):
                failures.append(f"{name}: the log ends {tail}, expected {want}")
    if states.get(13) != "T":
        failures.append(f"SIGTSTP mid-hold: the program was not stopped after its release (state {states.get(13)})")
    held = held_times(timed.get(1, [])) + held_times(timed.get(2, []))[1:]  # not the 100 ms-free mirror press
    print("held (DTR up to RTS down), ms: " + ", ".join(f"{h / 1000:.2f}" for h in held))
    if len(held) != 4 or min(held) < HOLD_US:
        failures.append(f"a press held shorter than {HOLD_US / 1000:.0f} ms, or presses missing: {held}")
    if outside:
        failures.append(f"lines moved outside the cases: {outside}")
    if lines.dtr or lines.rts:
        failures.append(f"the lines are not low at the end: {lines.state()}")
    print(f"after the last case: {lines.state()}")
    failures += guest.data_failures(driver, lines, console, machine)
    return guest.report(machine, failures, "all cases as expected")


if __name__ == "__main__":
    sys.exit(main())
