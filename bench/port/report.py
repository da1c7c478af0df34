"""Prints the port benchmark: time and system calls per operation, ours beside pyserial's.

Usage: report.py PORT_BENCH [N]. Run through bench/port_bench.sh.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def timings(command, n):
    out = subprocess.run(command + ["time", str(n)], check=True, capture_output=True, text=True).stdout
    return {name: int(value) for name, value in (line.split() for line in out.splitlines())}


def syscalls(command, what, n):
    """System calls of `n` operations, by name: a run of n less a run of none."""
    def count(runs):
        with tempfile.NamedTemporaryFile(mode="r") as trace:
            subprocess.run(["strace", "-f", "-qq", "-o", trace.name] + command + ["run", what, str(runs)],
                           check=True, stdout=subprocess.DEVNULL)
            calls = collections.Counter()
            for line in trace:
                match = re.match(r"\d+\s+(\w+)\((?:\d+, (?:SNDCTL_TMR_START or )?(\w+))?", line)
                if match:
                    name, request = match.groups()
                    calls[f"ioctl {request}" if name == "ioctl" else name] += 1
            return calls
    with_ops, without = count(n), count(0)
    return {name: (with_ops[name] - without[name]) / n for name in with_ops if with_ops[name] != without[name]}


def line_calls(per_op):
    return sum(v for k, v in per_op.items() if k in ("ioctl TIOCMBIS", "ioctl TIOCMBIC"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ours = [sys.argv[1]]
    theirs = [PYTHON, os.path.join(HERE, "pyserial_bench.py")]
    n_time = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    n_count = 200

    t_ours, t_theirs = timings(ours, n_time), timings(theirs, n_time)
    print(f"Time per operation, median of {n_time} (ns), on a pty")
    print(f"  {'operation':<12}{'Brisquel':>10}{'pyserial':>10}{'pyserial/Brisquel':>20}")
    for op in ("open_close", "press", "release"):
        print(f"  {op:<12}{t_ours[op]:>10}{t_theirs[op]:>10}{t_theirs[op] / t_ours[op]:>20.2f}")

    print(f"\nSystem calls per operation, strace over {n_count} operations less a run of none;")
    print("  the pty keeps the settings between opens, so a call that would change nothing is left out")
    failures = []
    for what, label, ops_per_run in (("open", "open + close", 1), ("press", "press + release", 2)):
        s_ours, s_theirs = syscalls(ours, what, n_count), syscalls(theirs, what, n_count)
        total_ours, total_theirs = sum(s_ours.values()), sum(s_theirs.values())
        print(f"  {label}: Brisquel {total_ours:g}, pyserial {total_theirs:g}, "
              f"ratio pyserial/Brisquel {total_theirs / total_ours:.2f}")
        for name in sorted(set(s_ours) | set(s_theirs)):
            print(f"    {name:<22}{s_ours.get(name, 0):>8g}{s_theirs.get(name, 0):>10g}")
        if what == "press":
            per_command = line_calls(s_ours) / ops_per_run
            print(f"  line calls per press or release: Brisquel {per_command:g}, "
                  f"pyserial {line_calls(s_theirs) / ops_per_run:g}")
            if per_command != 2 or total_ours != line_calls(s_ours):
                failures.append("a press or a release is not exactly two line calls and nothing else")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
