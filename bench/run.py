#!/usr/bin/env python3
"""Times trevolk against `comm -3` and `cat` on seeded list pairs.

    bench/run.py [--tool build/trevolk] [--rounds 11] [--sizes 10000,100000,1000000]

For each size it makes a pair of lists (bench/make_lists.py, kept in
build/bench-lists/ for the next run), then runs, in alternating rounds,

    trevolk 'A:\\' SOURCE 'C:\\BAK\\' DESTINATION   > OUT
    LC_ALL=C comm -3 SOURCE DESTINATION             > OUT
    cat SOURCE DESTINATION                          > OUT

each under /usr/bin/time for its peak memory, once with OUT /dev/null and
once with OUT a file (as a user writes the script to SYNC.BAT; comm writes
far more than the tool). It prints the median wall time to /dev/null,
entries and megabytes per second (both lists together), the medians of the
per-round ratios against comm and cat to /dev/null, the ratio against comm
writing to a file, and the tool's peak memory.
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


def timed(command, output):
    """Wall seconds and peak resident kilobytes of one run, standard output
    to the file `output`."""
    with open(output, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=out,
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

    print("%12s %9s %9s %12s %8s %7s %7s %12s %9s" % (
        "entries each", "MB both", "tool s", "entries/s", "MB/s", "/comm", "/cat", "/comm, file",
        "peak MiB"))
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
        script = os.path.join(args.lists, "output.tmp")
        for command in commands.values():   # warm the page cache
            timed(command, os.devnull)
        walls = {(name, to): [] for name in commands for to in ("null", "file")}
        peak = 0
        for _ in range(args.rounds):
            for to, output in (("null", os.devnull), ("file", script)):
                for name, command in commands.items():
                    wall, kilobytes = timed(command, output)
                    walls[name, to].append(wall)
                    if name == "tool":
                        peak = max(peak, kilobytes)
        os.remove(script)

        def ratio(to, other):
            return statistics.median(t / o for t, o in zip(walls["tool", to], walls[other, to]))

        tool = statistics.median(walls["tool", "null"])
        print("%12d %9.1f %9.4f %12.0f %8.0f %7.3f %7.3f %12.3f %9.1f" % (
            size, megabytes, tool, entries / tool, megabytes / tool, ratio("null", "comm"),
            ratio("null", "cat"), ratio("file", "comm"), peak / 1024))


if __name__ == "__main__":
    main()
