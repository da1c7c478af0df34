"""pyserial doing what port_bench does, the same way: open+close at 9600 8N1, press/release.

Usage: pyserial_bench.py time N | pyserial_bench.py run open|press N
"""
import os
import sys
import time

import serial


def make_pty():
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


def open_port(path):
    return serial.Serial(path, 9600, bytesize=8, parity="N", stopbits=1,
                         xonxoff=False, rtscts=False, dsrdtr=False, exclusive=True)


def set_lines(port, level):
    # RTS then DTR, as a press or a release; a pty has no modem lines, so each one fails.
    for line in ("rts", "dtr"):
        try:
            setattr(port, line, level)
        except OSError:
            pass


def mark(operation):
    """Where an operation starts in strace's output: an access() of a name no file has."""
    os.access("@port_bench " + operation, os.F_OK)


def median_ns(n, operation):
    times = []
    for _ in range(n):
        start = time.perf_counter_ns()
        operation()
        times.append(time.perf_counter_ns() - start)
    times.sort()
    return times[n // 2]


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("time", "run"):
        sys.exit(__doc__)
    n = int(sys.argv[-1])
    _master, path = make_pty()
    if sys.argv[1] == "time":
        print("open_close", median_ns(n, lambda: open_port(path).close()))
        port = open_port(path)
        print("press", median_ns(n, lambda: set_lines(port, True)))
        print("release", median_ns(n, lambda: set_lines(port, False)))
        port.close()
        return
    if sys.argv[2] == "open":
        for _ in range(n):
            mark("open")
            open_port(path).close()
    else:
        port = open_port(path)
        for _ in range(n):
            mark("press")
            set_lines(port, True)
            mark("release")
            set_lines(port, False)
    mark("end")


if __name__ == "__main__":
    main()
