"""Prints the port benchmark: time and system calls per operation on a pty, Brisquel beside
pyserial, with the look before the open (the holder search, the own-terminal check) apart from the
port work and the search beside fuser's.

Then the search's scaling table: its time and system calls, and the whole open's time, with
descriptors and processes added by a helper (port_bench_crowd), beside fuser's, on all cores and
held to two.

Usage: report.py PORT_BENCH PORT_BENCH_PORT_WORK CROWD [N]. Run through bench/port_bench.sh.
"""
import collections
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
MARK = re.compile(r'^\d+\s+(?:access|faccessat2?)\((?:AT_FDCWD[^,]*, )?"@port_bench (\w+)"')
CALL = re.compile(r"^\d+\s+(\w+)\((?:\d+(?:<[^>]*(?:<[^>]*>)?>)?, (?:SNDCTL_TMR_START or )?([A-Z]\w+))?")


def timings(command, n):
    out = subprocess.run(command + ["time", str(n)], check=True, capture_output=True, text=True).stdout
    return {name: int(value) for name, value in (line.split() for line in out.splitlines())}


def segments(command, what, n):
    """Each operation's system calls, from its marker to the next, by operation: {op: [lines]}."""
    with tempfile.NamedTemporaryFile(mode="r") as trace:
        subprocess.run(["strace", "-f", "-qq", "-yy", "-o", trace.name] + command + ["run", what, str(n)],
                       check=True, stdout=subprocess.DEVNULL)
        found, current = collections.defaultdict(list), None
        for line in trace:
            mark = MARK.match(line)
            if mark:
                current = [] if mark.group(1) != "end" else None
                if current is not None:
                    found[mark.group(1)].append(current)
            elif current is not None and CALL.match(line):
                current.append(line)
        return found


def counted(lines):
    calls = collections.Counter()
    for line in lines:
        name, request = CALL.match(line).groups()
        calls[f"ioctl {request}" if name == "ioctl" else name] += 1
    return calls


def median_operation(lines_per_op):
    """The operation whose number of calls is the median, with its calls by name."""
    ranked = sorted(lines_per_op, key=len)
    return counted(ranked[len(ranked) // 2])


def search_reads(lines):
    """How many processes' descriptor folders one search opened, and how many descriptors it
    looked at."""
    processes = sum(1 for line in lines if re.search(r'openat\(\d+</proc>, "\d+/fd"', line) and " = -1 " not in line)
    descriptors = sum(1 for line in lines if re.search(r"newfstatat\(\d+</proc/\d+(?:/task/\d+)?/fd>", line))
    return processes, descriptors


def fuser(path, runs, pinned=()):
    """`fuser PATH`'s wall time (median of runs, ns) and its system calls, for the same question."""
    times = []
    for _ in range(runs):
        start = time.perf_counter_ns()
        subprocess.run([*pinned, "fuser", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter_ns() - start)
    with tempfile.NamedTemporaryFile(mode="r") as trace:
        subprocess.run(["strace", "-f", "-qq", "-o", trace.name, "fuser", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = sum(1 for line in trace if CALL.match(line))
    return statistics.median(times), calls


def machine():
    """Processes and their descriptors on the machine now, as far as this process may see."""
    processes = descriptors = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                descriptors += len(os.listdir(f"/proc/{entry}/fd"))
                processes += 1
            except OSError:
                pass
    return processes, descriptors


class Crowd:
    """port_bench_crowd for the length of a with-block: it is ready once it says so."""

    def __init__(self, command):
        self.command = command

    def __enter__(self):
        if not self.command:
            self.process, self.held = None, ""
            return self
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = self.process.stdout.readline().split()
        if not words or words[0] != "ready":
            sys.exit(f"{' '.join(self.command)} did not get ready")
        self.held = " + ".join(f"{int(word):,}" for word in words[1:])
        return self

    def __exit__(self, *_):
        if self.process:
            self.process.stdin.close()
            self.process.wait()


def scaling(ours, crowd):
    """The search and the whole open beside fuser, with more and more held elsewhere on the machine."""
    n_time, n_count, n_fuser = 21, 3, 7
    scenarios = [
        ("the machine as it is", []),
        ("+5,000 descriptors", ["descriptors", "5000"]),
        ("+20,000 descriptors", ["descriptors", "20000"]),
        ("+20,000 descriptors, 16 threads each", ["descriptors", "20000", "16"]),
        ("+300 processes", ["processes", "300"]),
        ("+3,000 processes", ["processes", "3000"]),
    ]
    print("\nScaling: the holder search and the whole open (ms) with descriptors and processes added by a")
    print(f"helper (descriptors of six kinds in turn: socket, pipe, eventfd, memfd, file, /dev/null), beside")
    print(f"`fuser DEVICE`; medians of {n_time} (fuser: {n_fuser}) in one run; system calls: strace, the search at")
    print(f"the median of {n_count}. A process holds at most its descriptor limit ({os.sysconf('SC_OPEN_MAX'):,} here")
    print("at most), so more are held by a second. Then the same held to two cores (taskset -c 0,1).")
    for pinned in ([], ["taskset", "-c", "0,1"]):
        print("\n  " + ("held to two cores (taskset -c 0,1)" if pinned else f"all {os.cpu_count()} cores"))
        row("added", "processes", "descriptors", "search", "open+close", "calls", "fuser", "calls",
            "fuser/B", width=12)
        for name, args in scenarios:
            with Crowd([crowd] + args if args else None) as held:
                processes, descriptors = machine()
                t = timings(pinned + ours, n_time)
                ranked = sorted(segments(pinned + ours, "search", n_count)["search"], key=len)
                calls = len(ranked[len(ranked) // 2])
                master, slave = os.openpty()
                device = os.ttyname(slave)
                os.close(slave)
                t_fuser, c_fuser = fuser(device, n_fuser, pinned)
                os.close(master)
            label = name + (f" ({held.held})" if "+" in held.held else "")
            row(label, processes, descriptors, f"{t['search'] / 1e6:.2f}", f"{t['open_close'] / 1e6:.2f}", calls,
                f"{t_fuser / 1e6:.2f}", c_fuser, f"{t_fuser / t['search']:.1f}", width=12)


def row(name, *cells, width=12):
    print(f"  {name:<50}" + "".join(f"{cell:>{width}}" for cell in cells))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    ours, port_work, crowd = [sys.argv[1]], [sys.argv[2]], sys.argv[3]
    theirs = [PYTHON, os.path.join(HERE, "pyserial_bench.py")]
    n_time = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
    n_count = 50
    processes = len([entry for entry in os.listdir("/proc") if entry.isdigit()])

    print("Compares Brisquel's port operations on a pty (OpenPort + ClosePort, PressLines, ReleaseLines)")
    print("with pyserial doing the same (open at 9600 8N1 exclusive + close, RTS and DTR up, down).")
    print("The floor is pyserial's open + close, which does the port work only: Brisquel's open also")
    print("looks first for another holder of the device (its /proc/*/fd search, /proc/locks, lock")
    print("files) and refuses its own terminals, shown apart; the search is set beside `fuser DEVICE`,")
    print(f"which answers the same question. {processes} processes on this machine now.")
    print(f"Times: medians of {n_time} operations in one run (ns); system calls: strace, each operation")
    print(f"counted alone between markers, {n_count} of each, the operation at the median count shown;")
    print("the pty keeps its settings between opens, so a call that would change nothing is left out.")

    t_ours, t_work, t_theirs = timings(ours, n_time), timings(port_work, n_time), timings(theirs, n_time)
    master, slave = os.openpty()
    device = os.ttyname(slave)
    os.close(slave)
    t_fuser, c_fuser = fuser(device, 21)
    os.close(master)

    s_ours, s_work = segments(ours, "open", n_count), segments(port_work, "open", n_count)
    s_search = segments(ours, "search", n_count)["search"]
    s_theirs = segments(theirs, "open", n_count)
    open_ours, open_work = median_operation(s_ours["open"]), median_operation(s_work["open"])
    open_theirs, search = median_operation(s_theirs["open"]), median_operation(s_search)
    ranked = sorted(s_search, key=len)
    read_processes, read_descriptors = search_reads(ranked[len(ranked) // 2])

    print("\nTime per operation (ns)")
    row("operation", "Brisquel", "pyserial", "pyserial/B")
    work = t_work["open_close"]
    row("open + close, port work (look-ahead linked out)", work, t_theirs["open_close"],
        f"{t_theirs['open_close'] / work:.2f}")
    row("press", t_ours["press"], t_theirs["press"], f"{t_theirs['press'] / t_ours['press']:.2f}")
    row("release", t_ours["release"], t_theirs["release"], f"{t_theirs['release'] / t_ours['release']:.2f}")
    print()
    row("look-ahead, and the whole open", "Brisquel", "fuser", "fuser/B")
    row("holder search alone", t_ours["search"], int(t_fuser), f"{t_fuser / t_ours['search']:.2f}")
    row("own-terminal check alone", t_ours["own_terminal"])
    row("open + close, all of it (pyserial: its open + close)", t_ours["open_close"], t_theirs["open_close"],
        f"{t_theirs['open_close'] / t_ours['open_close']:.4f}")
    row("  port work + search + own-terminal check", work + t_ours["search"] + t_ours["own_terminal"])
    print(f"  (fuser's time includes starting the process; the search read {read_processes} processes' "
          f"descriptor folders and {read_descriptors} descriptors)")

    print("\nSystem calls per operation")
    row("operation", "Brisquel", "pyserial", "pyserial/B")
    total_work, total_theirs = sum(open_work.values()), sum(open_theirs.values())
    row("open + close, port work", total_work, total_theirs, f"{total_theirs / total_work:.2f}")
    for name in sorted(set(open_work) | set(open_theirs)):
        row("  " + name, open_work.get(name, 0), open_theirs.get(name, 0))
    row("holder search alone", sum(search.values()), c_fuser, "(fuser)")
    for name, count in search.most_common():
        row("  " + name, count)
    row("open + close, all of it", sum(open_ours.values()), total_theirs, f"{total_theirs / sum(open_ours.values()):.4f}")

    failures = []
    s_press = segments(ours, "press", n_count)
    s_press_theirs = segments(theirs, "press", n_count)
    for op, request in (("press", "ioctl TIOCMBIS"), ("release", "ioctl TIOCMBIC")):
        each = [counted(lines) for lines in s_press[op]]
        theirs_each = [sum(counted(lines).values()) for lines in s_press_theirs[op]]
        exact = all(calls == {request: 2} for calls in each)
        row(f"{op} ({len(each)} counted alone)", sum(each[0].values()), int(statistics.median(theirs_each)))
        row(f"  {request}", each[0][request], "")
        if not exact:
            failures.append(f"a {op} is not exactly two {request} calls and nothing else")
    scaling(ours, crowd)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
