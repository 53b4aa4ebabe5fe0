#!/usr/bin/env python3
"""Times trevolk against `cat` and `comm -3` on seeded list pairs.

    bench/run.py [--tools build/trevolk,NAME=build-other/trevolk,...]
                 [--rounds 21]
                 [--pairs 10000,100000,1000000,1000000:33,1000000:m25]
                 [--output null|file|pipe]

A pair is ENTRIES, ENTRIES:PERCENT for one where PERCENT of the files
differ (7 unless given), or ENTRIES:mPERCENT for one where PERCENT of the
source's entries are missing from the destination (see bench/make_lists.py).
For each pair it makes the lists (kept in build/bench-lists/ for the next
run), then runs, in alternating rounds, all output to /dev/null (or, with
--output, to a file made anew for each run, as the script goes to SYNC.BAT,
or into a pipe that this script drains, as the script goes to another
program),

    TOOL 'A:\\' SOURCE 'C:\\BAK\\' DESTINATION   (each of the tools)
    cat SOURCE DESTINATION
    LC_ALL=C comm -3 SOURCE DESTINATION

and prints, for each pair and tool, the median wall time, entries and
megabytes per second (both lists together), the medians of the per-round
ratios against cat, the floor (reading the input), against comm, the peer,
and against the first tool named (to compare builds), and the tool's peak
memory (from one more run, under /usr/bin/time). A tool is a path, or NAME=PATH to name it
in the table; one that is missing (a build not made) is left out.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def lists_for(pair, folder):
    """The source and destination list of a pair, made if missing."""
    entries, _, kind = pair.partition(":")
    suffix = "%s-%s" % (entries, kind) if kind else entries
    source = os.path.join(folder, "source-%s.lst" % suffix)
    destination = os.path.join(folder, "destination-%s.lst" % suffix)
    if not (os.path.exists(source) and os.path.exists(destination)):
        subprocess.run([sys.executable, os.path.join(HERE, "make_lists.py"), entries, entries,
                        source, destination] + ([kind] if kind else []), check=True)
    return source, destination


def drained(read_end):
    """A thread that reads a pipe to its end and throws the bytes away."""
    def drain():
        while os.read(read_end, 1 << 20):
            pass
        os.close(read_end)
    thread = threading.Thread(target=drain)
    thread.start()
    return thread


def timed(command, output, check=False, env=None):
    """Wall seconds of one run, standard output to the file `output`, or
    into a pipe drained here when `output` is None, the error stream kept
    apart; with `check`, a run that fails stops the benchmark. The child is
    started and reaped directly, so that no timing program stands between."""
    read_end, write_end = os.pipe() if output is None else (None, None)
    with open(output or os.devnull, "wb") as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        pid = os.posix_spawnp(command[0], command, env if env is not None else os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, write_end or out.fileno(), 1),
                                            (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        drain = None
        if write_end is not None:
            os.close(write_end)
            drain = drained(read_end)
        _, status, _ = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        if drain is not None:
            drain.join()
        if check and os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            sys.exit("failed: %s\n%s" % (" ".join(command), err.read().decode(errors="replace")))
    return wall


def peak_kilobytes(command, output):
    """Peak resident kilobytes of one run, under /usr/bin/time: a child
    started from this process would count the memory it shared with it
    before its program began."""
    with open(output, "wb") as out:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=out,
                              stderr=subprocess.PIPE, check=True)
    return int(done.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default="build/trevolk")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--pairs", default="10000,100000,1000000,1000000:33,1000000:m25")
    parser.add_argument("--lists", default="build/bench-lists")
    parser.add_argument("--output", choices=["null", "file", "pipe"], default="null")
    args = parser.parse_args()
    os.makedirs(args.lists, exist_ok=True)
    output = {"null": os.devnull, "file": os.path.join(args.lists, "output"), "pipe": None}[args.output]
    tools = {}
    for tool in args.tools.split(","):
        name, _, path = tool.rpartition("=")
        if os.path.exists(path):
            tools[name or path] = path
    comm_env = dict(os.environ, LC_ALL="C")

    print("%-11s %-24s %7s %8s %10s %6s %6s %6s %6s %8s" % (
        "pair", "tool", "MB both", "tool s", "entries/s", "MB/s", "/cat", "/comm", "/first",
        "peak MiB"))
    for pair in args.pairs.split(","):
        source, destination = lists_for(pair, args.lists)
        megabytes = (os.path.getsize(source) + os.path.getsize(destination)) / 1e6
        with open(source, "rb") as f:
            entries = sum(1 for _ in f)
        with open(destination, "rb") as f:
            entries += sum(1 for _ in f)
        commands = {name: ([path, "A:\\", source, "C:\\BAK\\", destination], None)
                    for name, path in tools.items()}
        commands["cat"] = (["cat", source, destination], None)
        # comm ends with status 1 on the lists, which are sorted by path,
        # not by line.
        commands["comm"] = (["comm", "-3", source, destination], comm_env)
        for command, env in commands.values():   # warm the page cache
            timed(command, output, env=env)
        peaks = {name: peak_kilobytes(commands[name][0], os.devnull) for name in tools}
        walls = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, (command, env) in commands.items():
                walls[name].append(timed(command, output, check=name in tools, env=env))

        for name in tools:
            def ratio(other):
                return statistics.median(t / o for t, o in zip(walls[name], walls[other]))

            wall = statistics.median(walls[name])
            print("%-11s %-24s %7.1f %8.4f %10.0f %6.0f %6.3f %6.3f %6.3f %8.1f" % (
                pair, name, megabytes, wall, entries / wall, megabytes / wall, ratio("cat"),
                ratio("comm"), ratio(next(iter(tools))), peaks[name] / 1024), flush=True)


if __name__ == "__main__":
    main()
