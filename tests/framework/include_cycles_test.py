#!/usr/bin/env python3
"""The framework's files include each other in one direction only: no file reaches itself through
its #include "framework/..." lines, and no module (a header with its source file of the same name)
reaches itself through the includes of its files. Fails naming the loop."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"(framework/[^"]+)"', re.M)


def includes(root, files):
    """Each file under framework/ (relative to the source root) -> the framework files it includes."""
    graph = {}
    for path in files:
        name = path.relative_to(root).as_posix()
        graph[name] = sorted({m for m in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))
                              if (root / m).is_file()})
    return graph


def find_cycle(graph):
    """One loop of the graph as a list of nodes (first repeated at the end), or None."""
    state = {}  # node -> 1 while on the path, 2 when done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for nxt in graph.get(node, ()):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def modules(graph):
    """The same includes between modules: framework/fltk/combo.h and .cpp are the module combo."""
    stem = lambda name: name.rsplit(".", 1)[0]
    merged = {}
    for name, targets in graph.items():
        edges = merged.setdefault(stem(name), set())
        edges.update(stem(t) for t in targets if stem(t) != stem(name))
    return {k: sorted(v) for k, v in merged.items()}


def main():
    root = Path(sys.argv[1]).resolve()
    files = [p for p in (root / "framework").rglob("*") if p.suffix in (".h", ".cpp")]
    if not files:
        print(f"no framework sources under {root}")
        return 1
    graph = includes(root, files)
    failed = False
    for what, g in (("files", graph), ("modules", modules(graph))):
        cycle = find_cycle(g)
        if cycle:
            print(f"include loop among framework {what}: " + " -> ".join(cycle))
            failed = True
        else:
            print(f"no include loop among {len(g)} framework {what}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
