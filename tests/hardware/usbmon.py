"""A CDC-ACM gadget's bus as the guest itself records it: usbmon's text records and usb_f_acm's
debug lines, captured in the guest and read back from its console.

cdc_acm sends every change of DTR and RTS as a SET_CONTROL_LINE_STATE request (class request 0x22
to the interface, wValue bit 0 DTR, bit 1 RTS), and every request carries both lines. usbmon
stamps each record with the guest's monotonic clock in microseconds (modulo 4096 s), the clock the
guest programs print their step spans in, so a request belongs to the step whose span holds it.
usb_f_acm, on the gadget's side, logs each request it takes ("req21.22 vXXXX"): the device's own
account of the same requests, which the tests hold usbmon's to, request for request.
"""

import re

MONITOR = "/sys/kernel/debug/usb/usbmon"
CLOCK_WRAP = 4096 * 1_000_000  # usbmon's stamps count microseconds modulo 4096 s

# Shell for the guest's script: start recording bus 0 (every bus) and usb_f_acm's debug lines,
# before the program runs; the recorder is running once the monitor counts a reader.
START = f"""mount -t debugfs none /sys/kernel/debug
echo 'module usb_f_acm +p' > /proc/dynamic_debug/control
dmesg -c >/dev/null
cat {MONITOR}/0u > /tmp/usbmon &
usbmon_reader=$!
for i in $(seq 100); do grep -q 'nreaders 1' {MONITOR}/0s && break; sleep 0.05; done
"""

# Shell: the gadget's tty read raw into a file, to count what would arrive at the device's end.
# Its reader must be gone before g_serial is removed, which waits for the tty's last close.
READ_GADGET = """stty -F /dev/ttyGS0 raw -echo
cat /dev/ttyGS0 > /tmp/gadget.rx &
gadget_reader=$!
"""

# Shell: after the program, stop recording and print what was recorded.
STOP = f"""sleep 0.2
kill $usbmon_reader
[ -n "$gadget_reader" ] && kill $gadget_reader && echo "gadget received $(wc -c < /tmp/gadget.rx) bytes"
echo '=== usbmon-stats'; cat {MONITOR}/0s
echo '=== usbmon'; cat /tmp/usbmon; echo '=== end'
echo '=== acm-debug'; dmesg | grep 'req21.22'; echo '=== end'
"""

# "ffff8f33c2ceff00 3866300 S Co:1:002:0 s 21 22 0003 0000 0000 0"
RECORD = re.compile(r"^([0-9a-f]+) (\d+) ([SCE]) ([CZIB][io]):(\d+):(\d+):(\d+)(?: (.*))?$")
ROOT_HUB = 1  # device 1 of a bus is its root hub


def section(console, name):
    m = re.search(rf"^=== {re.escape(name)}\n(.*?)^=== ", console, re.S | re.M)
    return m.group(1) if m else None


def records(console):
    """usbmon's records: (stamp, tag, event S/C/E, type Co/Ci/Bo/Bi/Io/Ii, (bus, device), fields)."""
    out = []
    for line in (section(console, "usbmon") or "").splitlines():
        m = RECORD.match(line.strip())
        if m:
            out.append((int(m.group(2)), m.group(1), m.group(3), m.group(4), (int(m.group(5)), int(m.group(6))),
                        (m.group(8) or "").split()))
    return out


def lost(console):
    """How many records usbmon dropped for want of room, or None where the count is missing."""
    m = re.search(r"text_lost (\d+)", section(console, "usbmon-stats") or "")
    return int(m.group(1)) if m else None


def gadget_debug_requests(console):
    """The wValue of each SET_CONTROL_LINE_STATE usb_f_acm took, in order."""
    return [int(v, 16) for v in re.findall(r"req21\.22 v([0-9a-f]{4})", section(console, "acm-debug") or "")]


def record_failures(console, lines):
    """What makes a record unfit to judge by: records usbmon dropped, or line requests that are
    not those the gadget itself took. Prints how many each side counted."""
    failures = []
    if lost(console) != 0:
        failures.append(f"usbmon lost records (text_lost {lost(console)})")
    debug = gadget_debug_requests(console)
    if debug != lines.requests:
        failures.append(f"usbmon's line requests {lines.requests} are not those the gadget took {debug}")
    print(f"line requests: {len(lines.requests)} in usbmon, {len(debug)} in usb_f_acm's debug lines")
    return failures


def gadget_received(console):
    m = re.search(r"^gadget received (\d+) bytes", console, re.M)
    return int(m.group(1)) if m else None


def spans(console):
    """{step id: (start, end)} from the programs' "span ID START END" lines, on usbmon's clock."""
    out = {}
    for number, start, end in re.findall(r"^span (\d+) (\d+) (\d+)$", console, re.M):
        out[int(number)] = (int(start) % CLOCK_WRAP, int(end) % CLOCK_WRAP)
    return out


class Lines:
    """DTR and RTS as the SET_CONTROL_LINE_STATE requests the device completed leave them; a
    request that failed or was never taken moved nothing. A device plugged in anew (another
    address) starts with both low."""

    def __init__(self):
        self.dtr = self.rts = False
        self.device = None
        self.pending = {}  # URB tag: (wValue, stamp) of a request sent, not yet completed
        self.requests = []  # wValue of each completed request, in order
        self.timed = []  # (stamp sent, stamp completed, change) of each request that moved a line
        self.data_bytes = 0  # bulk OUT, the data the device would receive

    def apply(self, record):
        """Takes one record; returns the line change a completed request made, or None."""
        stamp, tag, event, kind, device, fields = record
        if device[1] == ROOT_HUB:
            return None
        if event == "S" and kind == "Bo" and len(fields) >= 2:
            self.data_bytes += int(fields[1])
        if kind != "Co":
            return None
        if event == "S":
            if fields[:3] == ["s", "21", "22"]:
                self.pending[tag] = (int(fields[3], 16), stamp)
            return None
        value, sent = self.pending.pop(tag, (None, None))
        if value is None or event != "C" or fields[:1] != ["0"]:
            return None
        if device != self.device:
            self.device, self.dtr, self.rts = device, False, False
        self.requests.append(value)
        change = self._move(bool(value & 1), bool(value & 2))
        if change:
            self.timed.append((sent, stamp, change))
        return change

    def _move(self, dtr, rts):
        moved = [(name, "up" if new else "down")
                 for name, old, new in (("DTR", self.dtr, dtr), ("RTS", self.rts, rts)) if old != new]
        self.dtr, self.rts = dtr, rts
        if len(moved) == 2 and moved[0][1] == moved[1][1]:
            return f"DTR+RTS {moved[0][1]}"
        return "+".join(f"{name} {way}" for name, way in moved) or None

    def state(self):
        return f"DTR {'up' if self.dtr else 'low'}, RTS {'up' if self.rts else 'low'}"


def reaches(record):
    """Whether a record is the host sending something to the device: a control request or data.
    (The read and status transfers an open leaves waiting complete at the device's pace.)"""
    _, _, event, kind, device, _ = record
    return event == "S" and device[1] != ROOT_HUB and kind in ("Co", "Ci", "Bo")


def steps(console):
    """Cuts the records at the step spans, as lines_test cuts the emulator's trace: [(step id,
    [(microseconds into the step, change)])], changes between steps, the step ids, the lines and
    how often each step reached the device."""
    span_of = spans(console)
    bounds = sorted(span_of.items(), key=lambda item: item[1])
    lines = Lines()
    out = {number: [] for number, _ in bounds}
    between = []
    touched = {}
    for record in records(console):
        stamp = record[0]
        inside = next((n for n, (start, end) in bounds if start <= stamp <= end), None)
        change = lines.apply(record)
        if inside is not None and reaches(record):
            touched[inside] = touched.get(inside, 0) + 1
        if change:
            if inside is None:
                between.append((stamp, change))
            else:
                out[inside].append((stamp - span_of[inside][0], change))
    return [(n, out[n]) for n, _ in bounds], between, [n for n, _ in bounds], lines, touched
