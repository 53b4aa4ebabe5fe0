#!/usr/bin/env python3
"""Times trevolk-list against find, bfs and fdfind on the same seeded trees.

    bench/run_list.py [--tools 'build/trevolk-list,NAME=PATH OPTION...,...']
                      [--files 100000,1000000,FILES:WIDTH] [--rounds 11] [--cold]
                      [--stdout]

For each size it makes a tree (bench/make_tree.py, kept in build/bench-tree/
for the next run; FILES:WIDTH, one of folders of WIDTH files side by side),
then runs, in alternating rounds, every tool named and the peers that are
installed:

    TOOL [OPTION...] TREE LIST                 (each of the tools)
    find TREE -printf '%T@ %P\\n' > LIST
    bfs TREE -printf '%T@ %P\\n' > LIST
    fdfind -u . TREE > LIST

`find` is the reference: it reads each entry's time once, as the list maker
must, and writes a line per entry, one folder at a time; `bfs` does the
same breadth first. `fdfind` reads folders with many threads but prints
names only, no times, so it asks the file system less: it is in the table,
not a target. A tool is a path, with options after it, or NAME=PATH
[OPTION...] to name it in the table; one whose path is missing is left out.

It prints, for each tree and command, the median wall time, the median of
the per-round ratios against find, and the peak memory of one more run
under /usr/bin/time; and whether the tools wrote the same list. --cold
drops the page cache, the dentries and the inodes before every run (echo 3
> /proc/sys/vm/drop_caches, as root), and says so when it cannot. --stdout
runs a tool as `TOOL TREE > LIST`, the command line of builds from before
the list became an argument.
"""
import argparse
import filecmp
import os
import shlex
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import peak_kilobytes, timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def tree_for(size, folder):
    """The tree of FILES or FILES:WIDTH, made if missing."""
    files, _, width = size.partition(":")
    top = os.path.join(folder, "tree-%s" % size.replace(":", "-"))
    if not os.path.isdir(top):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), files, files, top] +
                       ([width] if width else []), check=True)
    return top


def drop_caches():
    """Empties the page cache and the file system's caches; the reason
    when the machine does not allow it."""
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as caches:
            caches.write("3\n")
        return None
    except OSError as error:
        return str(error)


def commands_for(tools, top, listed, stdout):
    """Each command to time: its name, argument vector and output file."""
    commands = []
    for name, argv in tools:
        if stdout:
            commands.append((name, argv + [top], listed[name]))
        else:
            commands.append((name, argv + [top, listed[name]], os.devnull))
    commands.append(("find", ["find", top, "-printf", "%T@ %P\\n"], listed["find"]))
    if shutil.which("bfs"):
        commands.append(("bfs", ["bfs", top, "-printf", "%T@ %P\\n"], listed["bfs"]))
    if shutil.which("fdfind"):
        commands.append(("fdfind -u", ["fdfind", "-u", ".", top], listed["fdfind -u"]))
    return commands


def tools_named(argument):
    """The (name, argv) of each command line of a comma-separated --tools,
    those whose program exists; NAME= in front names one, where NAME holds
    no path."""
    tools = []
    for tool in argument.split(","):
        name, named, command = tool.partition("=")
        if not named or "/" in name:
            name, command = "", tool
        argv = shlex.split(command)
        if os.path.exists(argv[0]):
            tools.append((name or command, argv))
    return tools


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default="build/trevolk-list")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--files", default="100000,1000000")
    parser.add_argument("--trees", default="build/bench-tree")
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--stdout", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.trees, exist_ok=True)
    tools = tools_named(args.tools)

    if args.cold:
        why = drop_caches()
        print("caches dropped before every run" if why is None else
              "caches NOT dropped (%s): every run is cached" % why)
    print("%12s %-6s %-24s %9s %7s %9s" % ("files", "cache", "command", "wall s", "/find",
                                           "peak MiB"))
    for files in args.files.split(","):
        top = tree_for(files, args.trees)
        names = [name for name, _ in tools] + ["find", "bfs", "fdfind -u"]
        listed = {name: os.path.join(args.trees, "list-%d.tmp" % i) for i, name in enumerate(names)}
        commands = commands_for(tools, top, listed, args.stdout)
        before = drop_caches if args.cold else (lambda: None)
        for _, argv, output in commands:   # warm the page cache, and check
            timed(argv, output, check=True)
        peaks = {name: peak_kilobytes(argv, output) for name, argv, output in commands}
        walls = {name: [] for name, _, _ in commands}
        for _ in range(args.rounds):
            for name, argv, output in commands:
                before()
                walls[name].append(timed(argv, output, check=True))

        for name, _, _ in commands:
            ratio = statistics.median(t / f for t, f in zip(walls[name], walls["find"]))
            print("%12s %-6s %-24s %9.4f %7.3f %9.1f" % (
                files, "cold" if args.cold else "cached", name, statistics.median(walls[name]),
                ratio, peaks[name] / 1024), flush=True)
        lists = [listed[name] for name, _ in tools]
        same = all(filecmp.cmp(lists[0], other, shallow=False) for other in lists[1:])
        print("%12s the tools wrote %s" % (files, "the same list" if same else "DIFFERENT LISTS"))
        for path in listed.values():
            if os.path.exists(path):
                os.remove(path)


if __name__ == "__main__":
    main()
