#!/usr/bin/env python3
"""Times trevolk against `wc -l`, `cat` and `comm -3` on seeded list pairs.

    bench/run.py [--tools build/trevolk,NAME=build-other/trevolk,...]
                 [--rounds 21]
                 [--pairs 10000,100000,1000000,1000000:33,1000000:m25,1000000:j,1000000:jm25]
                 [--output null|file|pipe]

A pair is ENTRIES, ENTRIES:PERCENT for one where PERCENT of the files
differ (7 unless given), ENTRIES:mPERCENT for one where PERCENT of the
source's entries are missing from the destination, or ENTRIES:j for the
pair ENTRIES with its names spelt in Japanese Shift_JIS, ENTRIES:jmPERCENT
for the pair ENTRIES:mPERCENT spelt so (see bench/make_lists.py).
For each pair it makes the lists (kept in build/bench-lists/ for the next
run), then runs, in alternating rounds, all output to /dev/null (or, with
--output, to a file made anew for each run, as the script goes to SYNC.BAT,
or into a pipe that this script drains, as the script goes to another
program),

    TOOL 'A:\\' SOURCE 'C:\\BAK\\' DESTINATION   (each of the tools)
    LC_ALL=C wc -l SOURCE DESTINATION
    cat SOURCE DESTINATION
    LC_ALL=C comm -3 SOURCE DESTINATION

and prints, for each pair and tool, the median wall time and CPU time
(user and system), entries and megabytes per second (both lists
together), the medians of the per-round ratios of wall time against wc -l,
the floor (one pass over every byte in user space, as the tool makes),
against cat (reading the input), against comm, the peer, and against the
first tool named (to compare builds; the ratio of CPU times beside it),
and the tool's peak memory (from one more run, under /usr/bin/time). A
tool is a path, or NAME=PATH to name it in the table; one that is missing
(a build not made) is left out. To measure a change, name the build before
it first: its /first column is then 1 and every other build's is the
change's cost.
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
    """Wall and CPU (user and system) seconds of one run, standard output to the file `output`, or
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
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        if drain is not None:
            drain.join()
        if check and os.waitstatus_to_exitcode(status) != 0:
            err.seek(0)
            sys.exit("failed: %s\n%s" % (" ".join(command), err.read().decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime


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
    parser.add_argument("--pairs", default="10000,100000,1000000,1000000:33,1000000:m25,1000000:j,1000000:jm25")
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

    print("%-11s %-24s %7s %8s %8s %10s %6s %6s %6s %6s %6s %6s %8s" % (
        "pair", "tool", "MB both", "tool s", "cpu s", "entries/s", "MB/s", "/wc", "/cat", "/comm",
        "/first", "cpu/f", "peak MiB"))
    for pair in args.pairs.split(","):
        source, destination = lists_for(pair, args.lists)
        megabytes = (os.path.getsize(source) + os.path.getsize(destination)) / 1e6
        with open(source, "rb") as f:
            entries = sum(1 for _ in f)
        with open(destination, "rb") as f:
            entries += sum(1 for _ in f)
        commands = {name: ([path, "A:\\", source, "C:\\BAK\\", destination], None)
                    for name, path in tools.items()}
        commands["wc"] = (["wc", "-l", source, destination], comm_env)
        commands["cat"] = (["cat", source, destination], None)
        # comm ends with status 1 on the lists, which are sorted by path,
        # not by line.
        commands["comm"] = (["comm", "-3", source, destination], comm_env)
        for command, env in commands.values():   # warm the page cache
            timed(command, output, env=env)
        peaks = {name: peak_kilobytes(commands[name][0], os.devnull) for name in tools}
        walls = {name: [] for name in commands}
        cpus = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, (command, env) in commands.items():
                wall, cpu = timed(command, output, check=name in tools, env=env)
                walls[name].append(wall)
                cpus[name].append(cpu)

        first = next(iter(tools))
        for name in tools:
            def ratio(other, times=walls):
                return statistics.median(t / max(o, 1e-6) for t, o in zip(times[name], times[other]))

            wall = statistics.median(walls[name])
            print("%-11s %-24s %7.1f %8.4f %8.4f %10.0f %6.0f %6.3f %6.3f %6.3f %6.3f %6.3f %8.1f" % (
                pair, name, megabytes, wall, statistics.median(cpus[name]), entries / wall,
                megabytes / wall, ratio("wc"), ratio("cat"), ratio("comm"), ratio(first),
                ratio(first, cpus), peaks[name] / 1024), flush=True)


if __name__ == "__main__":
    main()
