"""The open glitch, guest side: pyserial opening a device the way a script does, COUNT times.

Usage: pyserial_open.py MARK DEVICE COUNT. Each open is bracketed on the parallel port through
/dev/port (MARK before it, 0 after it); MARK 0 marks nothing.
"""

import os
import sys

import serial

MARKER_PORT = 0x378  # LPT1's data register

mark, device, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
port = os.open("/dev/port", os.O_WRONLY) if mark else None
opened = 0
for _ in range(count):
    if mark:
        os.pwrite(port, bytes([mark]), MARKER_PORT)
    s = serial.Serial(device, 9600, exclusive=True)
    s.rts = False
    s.dtr = False
    if mark:
        os.pwrite(port, b"\0", MARKER_PORT)
    opened += s.is_open
    s.close()
print(f"pyserial_open {device}: {opened} of {count} opens")
