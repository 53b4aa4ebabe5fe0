#!/usr/bin/env python3
"""Times trevolk against `comm -3` and `cat` on seeded list pairs.

    bench/run.py [--tool build/trevolk] [--rounds 11] [--sizes 10000,100000,1000000]

For each size it makes a pair of lists (bench/make_lists.py, kept in
build/bench-lists/ for the next run), then runs, in alternating rounds,

    trevolk 'A:\\' SOURCE 'C:\\BAK\\' DESTINATION   > /dev/null
    LC_ALL=C comm -3 SOURCE DESTINATION             > /dev/null
    cat SOURCE DESTINATION                          > /dev/null

each under /usr/bin/time for its peak memory, and prints the median wall
time, entries and megabytes per second (both lists together), the medians of the per-round ratios
against comm and cat, and the tool's peak memory.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def lists_for(size, folder):
    source = os.path.join(folder, "source-%d.lst" % size)
    destination = os.path.join(folder, "destination-%d.lst" % size)
    if not (os.path.exists(source) and os.path.exists(destination)):
        subprocess.run([sys.executable, os.path.join(HERE, "make_lists.py"), str(size), str(size),
                        source, destination], check=True)
    return source, destination


def timed(command):
    """Wall seconds and peak resident kilobytes of one run."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"))
    wall = time.perf_counter() - start
    return wall, int(done.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/trevolk")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--lists", default="build/bench-lists")
    args = parser.parse_args()
    os.makedirs(args.lists, exist_ok=True)

    print("%12s %9s %9s %12s %8s %9s %9s %9s" % ("entries each", "MB both", "tool s", "entries/s",
                                                  "MB/s", "/comm", "/cat", "peak MiB"))
    for size in (int(s) for s in args.sizes.split(",")):
        source, destination = lists_for(size, args.lists)
        megabytes = (os.path.getsize(source) + os.path.getsize(destination)) / 1e6
        with open(source, "rb") as f:
            entries = sum(1 for _ in f)
        with open(destination, "rb") as f:
            entries += sum(1 for _ in f)
        commands = {
            "tool": [args.tool, "A:\\", source, "C:\\BAK\\", destination],
            "comm": ["sh", "-c", 'exec comm -3 "$0" "$1" 2>/dev/null', source, destination],
            "cat": ["cat", source, destination],
        }
        for command in commands.values():   # warm the page cache
            timed(command)
        walls = {name: [] for name in commands}
        peak = 0
        for _ in range(args.rounds):
            for name, command in commands.items():
                wall, kilobytes = timed(command)
                walls[name].append(wall)
                if name == "tool":
                    peak = max(peak, kilobytes)
        tool = statistics.median(walls["tool"])
        over_comm = statistics.median(t / c for t, c in zip(walls["tool"], walls["comm"]))
        over_cat = statistics.median(t / c for t, c in zip(walls["tool"], walls["cat"]))
        print("%12d %9.1f %9.4f %12.0f %8.0f %9.3f %9.3f %9.1f" % (
            size, megabytes, tool, entries / tool, megabytes / tool, over_comm, over_cat,
            peak / 1024))


if __name__ == "__main__":
    main()
