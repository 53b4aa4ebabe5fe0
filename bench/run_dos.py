#!/usr/bin/env python3
"""Times TREVOLK.COM in DOSBox against `copy /b` of the same two lists.

    bench/run_dos.py [--com build/TREVOLK.COM] [--entries 10000]
                     [--cycles 30000] [--runs 5] [--sessions 5]

Makes a seeded pair of lists of about ENTRIES entries (bench/make_lists.py,
kept in build/bench-lists/), and runs DOSBox at fixed cycles, with the
lists and TREVOLK.COM on drive C:, in sessions of RUNS runs of one command
each:

    REM                                             (the session's own time)
    COPY /B SRC.LST + DST.LST NUL                   (reading both lists)
    TREVOLK A:\\ SRC.LST C:\\BAK\\ DST.LST > NUL
    TREVOLK A:\\ SRC.LST C:\\BAK\\ DST.LST > SYNC.BAT

At fixed cycles DOSBox runs as many instructions a millisecond whatever the
host, so a command's time is the session's wall time less that of the
session of REM, over RUNS. It prints the median over SESSIONS of each
command's time, and TREVOLK's against COPY's.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

COMMANDS = [
    ("rem", "REM"),
    ("copy /b", "COPY /B SRC.LST + DST.LST NUL > NUL"),
    ("trevolk > NUL", "TREVOLK A:\\ SRC.LST C:\\BAK\\ DST.LST > NUL"),
    ("trevolk > SYNC.BAT", "TREVOLK A:\\ SRC.LST C:\\BAK\\ DST.LST > SYNC.BAT"),
]


def session_time(folder, command, runs, cycles):
    """The wall time of one DOSBox session that runs `command` `runs` times."""
    with open(os.path.join(folder, "RUN.BAT"), "wb") as batch:
        batch.write(("%s\r\n" % command).encode() * runs)
    conf = os.path.join(folder, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\nfullscreen=false\noutput=surface\n[mixer]\nnosound=true\n"
                "[cpu]\ncore=normal\ncycles=fixed %d\n"
                "[autoexec]\nmount C %s\nC:\ncall RUN.BAT\nexit\n" % (cycles, folder))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    start = time.monotonic()
    subprocess.run(["dosbox", "-conf", conf], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", default="build/TREVOLK.COM")
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--cycles", type=int, default=30000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sessions", type=int, default=5)
    parser.add_argument("--lists", default="build/bench-lists")
    args = parser.parse_args()

    os.makedirs(args.lists, exist_ok=True)
    source = os.path.join(args.lists, "source-%d.lst" % args.entries)
    destination = os.path.join(args.lists, "destination-%d.lst" % args.entries)
    if not (os.path.exists(source) and os.path.exists(destination)):
        subprocess.run([sys.executable, os.path.join(HERE, "make_lists.py"), str(args.entries),
                        str(args.entries), source, destination], check=True)
    folder = tempfile.mkdtemp(prefix="trevolk-dos-bench-")
    try:
        shutil.copy(args.com, os.path.join(folder, "TREVOLK.COM"))
        shutil.copy(source, os.path.join(folder, "SRC.LST"))
        shutil.copy(destination, os.path.join(folder, "DST.LST"))
        times = {name: [] for name, _ in COMMANDS}
        for _ in range(args.sessions):
            for name, command in COMMANDS:
                times[name].append(session_time(folder, command, args.runs, args.cycles))
        size = (os.path.getsize(source) + os.path.getsize(destination)) / 1e6
        print("lists: %d entries each, %.2f MB both; DOSBox cycles=fixed %d; %d runs a session, "
              "median of %d sessions" % (args.entries, size, args.cycles, args.runs, args.sessions))
        empty = statistics.median(times["rem"])
        copy = (statistics.median(times["copy /b"]) - empty) / args.runs
        for name, _ in COMMANDS[1:]:
            each = (statistics.median(times[name]) - empty) / args.runs
            print("%-20s %9.1f ms   /copy %8.1f" % (name, each * 1000, each / copy))
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
