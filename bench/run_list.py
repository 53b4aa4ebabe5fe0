#!/usr/bin/env python3
"""Times trevolk-list against `find -printf` on the same seeded tree.

    bench/run_list.py [--tool build/trevolk-list] [--rounds 11] [--files 100000] [--stdout]

It makes a tree (bench/make_tree.py, kept in build/bench-tree/ for the next
run), then runs, in alternating rounds,

    trevolk-list TREE LIST
    find TREE -printf '%T@ %P\\n' > LIST

and the list maker once more under /usr/bin/time for its peak memory.
`find` reads each entry's time once, as the list maker must, and writes a
line per entry; it neither sorts nor converts names. It prints the median
wall time of each, the median of the per-round ratios of the list maker to
find, and the list maker's peak memory. --stdout runs the tool as
`TOOL TREE > LIST`, the command line of builds from before the list became
an argument.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import peak_kilobytes, timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def tree_for(files, folder):
    top = os.path.join(folder, "tree-%d" % files)
    if not os.path.isdir(top):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), str(files), str(files),
                        top], check=True)
    return top


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/trevolk-list")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--trees", default="build/bench-tree")
    parser.add_argument("--stdout", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.trees, exist_ok=True)
    top = tree_for(args.files, args.trees)
    listed = os.path.join(args.trees, "list.tmp")

    if args.stdout:
        tool = ([args.tool, top], listed)
    else:
        tool = ([args.tool, top, listed], os.devnull)
    find = (["find", top, "-printf", "%T@ %P\\n"], listed)
    for command, output in (tool, find):   # warm the page cache
        timed(command, output, check=True)
    peak = peak_kilobytes(*tool)
    walls = {"tool": [], "find": []}
    for _ in range(args.rounds):
        for name, (command, output) in (("tool", tool), ("find", find)):
            walls[name].append(timed(command, output, check=True))
    os.remove(listed)

    ratio = statistics.median(t / f for t, f in zip(walls["tool"], walls["find"]))
    print("%8s %9s %9s %7s %9s" % ("files", "tool s", "find s", "/find", "peak MiB"))
    print("%8d %9.4f %9.4f %7.3f %9.1f" % (
        args.files, statistics.median(walls["tool"]), statistics.median(walls["find"]), ratio,
        peak / 1024))


if __name__ == "__main__":
    main()
