"""The open glitch, guest side: pyserial opening a device the way a script does, COUNT times.

Usage: pyserial_open.py MARK DEVICE COUNT. Each open is bracketed on the parallel port through
/dev/port (MARK before it, 0 after it) and printed as "span MARK START END" on the monotonic
clock in microseconds; MARK 0 marks nothing.
"""

import os
import sys
import time

import serial

MARKER_PORT = 0x378  # LPT1's data register


def now():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


mark, device, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
port = os.open("/dev/port", os.O_WRONLY) if mark else None
opened = 0
for _ in range(count):
    if mark:
        os.pwrite(port, bytes([mark]), MARKER_PORT)
    started = now()
    s = serial.Serial(device, 9600, exclusive=True)
    s.rts = False
    s.dtr = False
    ended = now()
    if mark:
        os.pwrite(port, b"\0", MARKER_PORT)
        print(f"span {mark} {started} {ended}")
    opened += s.is_open
    s.close()
print(f"pyserial_open {device}: {opened} of {count} opens")
