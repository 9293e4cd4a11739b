#!/usr/bin/env python3
"""Fails when the product's files include each other in a circle.

Reads every #include "..." of the product's sources (everything the
repository holds but tests/ and build trees), and builds the graph between
units: a .cpp and the header of the same name beside it are one unit, so a
header and its implementation are one node. A circle between units is
printed, one line per circle, and the script exits 1; without one it exits
0. Run as a ctest test (tests/scripts/CMakeLists.txt).

Usage: check-includes.py [SOURCE_ROOT]   (default: the folder above this one)
"""

import os
import re
import sys

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
# Not product code: the tests, and build trees wherever they are.
SKIPPED_TOP = {"tests", "build", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def product_files(root):
    files = []
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        top = relative.split(os.sep)[0]
        if relative == ".":
            top = ""
        elif top in SKIPPED_TOP or top.startswith(".") or top.startswith("build"):
            subfolders[:] = []
            continue
        # A configured build tree anywhere below the root.
        elif "CMakeCache.txt" in names:
            subfolders[:] = []
            continue
        for name in names:
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.normpath(os.path.join(relative, name))
                files.append(path.replace(os.sep, "/"))
    return sorted(files)


def unit_of(path):
    # x.cpp and x.h (or .c, .hpp...) beside it are one unit.
    return os.path.splitext(path)[0]


def included_files(root, path, known):
    """The product files path includes, as the compiler finds them: beside
    the including file first, then from the source root."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for line in source:
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
            from_root = os.path.normpath(name).replace(os.sep, "/")
            if beside in known:
                found.append(beside)
            elif from_root in known:
                found.append(from_root)
            # Anything else is generated or a library's: not a product file.
    return found


def unit_graph(root):
    files = product_files(root)
    known = set(files)
    graph = {unit_of(path): set() for path in files}
    # Which files made each edge, for the message.
    because = {}
    for path in files:
        for included in included_files(root, path, known):
            a, b = unit_of(path), unit_of(included)
            if a != b:
                graph[a].add(b)
                because.setdefault((a, b), (path, included))
    return graph, because


def circles(graph):
    """The strongly connected components of more than one unit (Tarjan),
    each as one circle through some of its units."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = [0]

    def visit(start):
        # Iterative, so that a deep chain cannot reach Python's recursion limit.
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter[0]
                    counter[0] += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [circle_in(graph, component) for component in sorted(components)]


def circle_in(graph, component):
    """One circle inside a strongly connected component, from its first unit
    back to itself (breadth first, so the shortest)."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for successor in sorted(graph[node]):
            if successor not in members:
                continue
            if successor == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if successor not in previous:
                previous[successor] = node
                queue.append(successor)
    return component + [start]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    graph, because = unit_graph(root)
    found = circles(graph)
    for circle in found:
        steps = []
        for a, b in zip(circle, circle[1:]):
            source, included = because[(a, b)]
            steps.append(f"{source} includes {included}")
        print("include circle: " + " -> ".join(circle) + " (" + "; ".join(steps) + ")")
    if found:
        print(f"{len(found)} include circle(s) between the product's files")
        return 1
    print(f"no include circle among {len(graph)} units")
    return 0


if __name__ == "__main__":
    sys.exit(main())
