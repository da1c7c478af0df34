#!/usr/bin/env python3
"""Runs a command on the X display the environment names or, when there is none, on a private
Xvfb started for it and stopped after it. Also importable: `with display(): ...`."""
import contextlib
import os
import subprocess
import sys


@contextlib.contextmanager
def display():
    if os.environ.get("DISPLAY"):
        yield os.environ["DISPLAY"]
        return
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    try:
        yield os.environ["DISPLAY"]
    finally:
        del os.environ["DISPLAY"]
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    with display():
        sys.exit(subprocess.call(sys.argv[1:]))
