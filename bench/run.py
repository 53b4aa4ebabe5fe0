#!/usr/bin/env python3
"""Times trevolk against `comm -3` and `cat` on seeded list pairs.

    bench/run.py [--tools build/trevolk,build-sse2/trevolk,build-portable/trevolk]
                 [--rounds 11]
                 [--pairs 10000,100000,1000000,1000000:33]

A pair is ENTRIES, or ENTRIES:PERCENT for one where PERCENT of the files
differ (7 unless given; see bench/make_lists.py). For each pair it makes
the lists (kept in build/bench-lists/ for the next run), then runs, in
alternating rounds,

    TOOL 'A:\\' SOURCE 'C:\\BAK\\' DESTINATION   > OUT   (each of the tools)
    LC_ALL=C comm -3 SOURCE DESTINATION          > OUT
    cat SOURCE DESTINATION                       > OUT

each under /usr/bin/time for its peak memory, once with OUT /dev/null and
once with OUT a file (as a user writes the script to SYNC.BAT; comm writes
far more than the tool). It prints, for each pair and tool, the median wall
time to /dev/null, entries and megabytes per second (both lists together),
the medians of the per-round ratios against comm and cat to /dev/null, the
ratio against comm writing to a file, and the tool's peak memory. A tool
that is missing (a build not made) is left out.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def lists_for(pair, folder):
    """The source and destination list of a pair, made if missing."""
    entries, _, percent = pair.partition(":")
    suffix = "%s-%s" % (entries, percent) if percent else entries
    source = os.path.join(folder, "source-%s.lst" % suffix)
    destination = os.path.join(folder, "destination-%s.lst" % suffix)
    if not (os.path.exists(source) and os.path.exists(destination)):
        subprocess.run([sys.executable, os.path.join(HERE, "make_lists.py"), entries, entries,
                        source, destination] + ([percent] if percent else []), check=True)
    return source, destination


def timed(command, output, check=False):
    """Wall seconds and peak resident kilobytes of one run, standard output
    to the file `output`; with `check`, a run that fails stops the benchmark
    (comm -3 ends with status 1 on the lists, which are sorted by path, not
    by line)."""
    with open(output, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=out,
                              stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"))
        wall = time.perf_counter() - start
    if check and done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr.decode(errors="replace")))
    return wall, int(done.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default="build/trevolk,build-sse2/trevolk,build-portable/trevolk")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--pairs", default="10000,100000,1000000,1000000:33")
    parser.add_argument("--lists", default="build/bench-lists")
    args = parser.parse_args()
    os.makedirs(args.lists, exist_ok=True)
    tools = [t for t in args.tools.split(",") if os.path.exists(t)]

    print("%-10s %-24s %7s %8s %10s %6s %6s %6s %6s %8s" % (
        "pair", "tool", "MB both", "tool s", "entries/s", "MB/s", "/comm", "/cat", "/comm,f",
        "peak MiB"))
    for pair in args.pairs.split(","):
        source, destination = lists_for(pair, args.lists)
        megabytes = (os.path.getsize(source) + os.path.getsize(destination)) / 1e6
        with open(source, "rb") as f:
            entries = sum(1 for _ in f)
        with open(destination, "rb") as f:
            entries += sum(1 for _ in f)
        commands = {tool: [tool, "A:\\", source, "C:\\BAK\\", destination] for tool in tools}
        commands["comm"] = ["sh", "-c", 'exec comm -3 "$0" "$1" 2>/dev/null', source, destination]
        commands["cat"] = ["cat", source, destination]
        script = os.path.join(args.lists, "output.tmp")
        for command in commands.values():   # warm the page cache
            timed(command, os.devnull)
        walls = {(name, to): [] for name in commands for to in ("null", "file")}
        peaks = {tool: 0 for tool in tools}
        for _ in range(args.rounds):
            for to, output in (("null", os.devnull), ("file", script)):
                for name, command in commands.items():
                    wall, kilobytes = timed(command, output)
                    walls[name, to].append(wall)
                    if name in peaks:
                        peaks[name] = max(peaks[name], kilobytes)
        os.remove(script)

        for tool in tools:
            def ratio(to, other):
                return statistics.median(t / o for t, o in zip(walls[tool, to], walls[other, to]))

            wall = statistics.median(walls[tool, "null"])
            print("%-10s %-24s %7.1f %8.4f %10.0f %6.0f %6.3f %6.3f %6.3f %8.1f" % (
                pair, tool, megabytes, wall, entries / wall, megabytes / wall,
                ratio("null", "comm"), ratio("null", "cat"), ratio("file", "comm"),
                peaks[tool] / 1024))


if __name__ == "__main__":
    main()
