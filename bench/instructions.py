#!/usr/bin/env python3
"""Counts the tool's machine instructions per input byte with callgrind.

    bench/instructions.py [--tool build/trevolk] [--pairs 1000000,1000000:33]

Each pair is ENTRIES or ENTRIES:PERCENT, as bench/run.py takes them (made
by bench/make_lists.py if missing). Prints, for each pair, the instructions
valgrind --tool=callgrind counted for the whole run with the script to
/dev/null, divided by the bytes of both lists.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import lists_for  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/trevolk")
    parser.add_argument("--pairs", default="1000000,1000000:33")
    parser.add_argument("--lists", default="build/bench-lists")
    args = parser.parse_args()
    os.makedirs(args.lists, exist_ok=True)
    for pair in args.pairs.split(","):
        source, destination = lists_for(pair, args.lists)
        size = os.path.getsize(source) + os.path.getsize(destination)
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run(
                ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(folder, "out"),
                 args.tool, "A:\\", source, "C:\\BAK\\", destination],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        counted = int(re.search(r"Collected : (\d+)", done.stderr.decode()).group(1))
        print("%-12s %-24s %6.2f instructions per byte" % (pair, args.tool, counted / size))


if __name__ == "__main__":
    main()
