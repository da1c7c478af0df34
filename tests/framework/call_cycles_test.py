#!/usr/bin/env python3
"""The framework's source files call each other in one direction only: from the symbols each
object file defines and needs (nm), no file reaches itself through the functions it calls. Calls
through a window's virtual message handler are messages, not calls, and do not count.
Fails naming the loop. Usage: call_cycles_test.py NM OBJECT..."""
import subprocess
import sys
from pathlib import Path

# The file-level graph and its loops are the include test's; only the edges differ.
sys.path.insert(0, str(Path(__file__).parent))
from include_cycles_test import find_cycle  # noqa: E402


def symbols(nm, obj, *options):
    out = subprocess.run([nm, "-C", *options, obj], check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def main():
    nm, objects = sys.argv[1], sys.argv[2:]
    defined, needed = {}, {}
    for obj in objects:
        name = Path(obj).name.removesuffix(".o").removesuffix(".obj")
        # Strong definitions only: inline functions and vtables (weak) are every includer's own.
        defined[name] = {line.split(None, 2)[2] for line in symbols(nm, obj, "--defined-only", "-g")
                         if len(line.split(None, 2)) == 3 and line.split(None, 2)[1] in "TDBR"}
        needed[name] = {line.split(None, 1)[1] for line in symbols(nm, obj, "-u") if line.strip()}
    graph = {name: sorted(other for other in defined if other != name and needed[name] & defined[other])
             for name in defined}
    cycle = find_cycle(graph)
    if cycle:
        print("call loop among framework files: " + " -> ".join(cycle))
        return 1
    print(f"no call loop among {len(graph)} framework files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
