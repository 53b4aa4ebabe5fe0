#!/usr/bin/env python3
"""Times trevolk-list on a FAT32 disk image against mtools' mdir, and against
itself on the same tree unpacked into a host folder.

    bench/run_image.py [--tools 'build/trevolk-list,NAME=PATH OPTION...,...']
                       [--files 100000:100] [--rounds 11]

For each size, FILES:WIDTH (FILES files in folders of WIDTH side by side,
as bench/make_tree.py makes them), it makes the tree in build/bench-tree/
and a FAT32 image of it with mkfs.fat and `mcopy -m -s` (stamps kept), both
kept for the next run; then runs, in alternating rounds, every tool named:

    TOOL [OPTION...] --image IMAGE / LIST     (each of the tools, on the image)
    TOOL [OPTION...] TREE LIST                (the first tool, on the host tree)
    mdir -/ -a -i IMAGE :: > LIST

`mdir -/ -a` is the reference: it reads every folder of the image and
writes a line per entry with its size and stamp. It prints, for each
command, the median wall time, the median of the per-round ratios against
mdir, and the peak memory of one more run under /usr/bin/time, all cached:
the image and the tree are read once before the rounds.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import peak_kilobytes, timed  # noqa: E402
from run_list import tools_named, tree_for  # noqa: E402


def image_for(size, top, folder):
    """The FAT32 image of the tree `top`, made if missing."""
    image = os.path.join(folder, "image-%s.img" % size.replace(":", "-"))
    if not os.path.exists(image):
        made = image + ".part"
        if os.path.exists(made):
            os.remove(made)
        # 128 MiB: FAT32 with mkfs.fat's clusters of one sector.
        subprocess.run(["mkfs.fat", "-F", "32", "-C", made, "131072"], check=True,
                       stdout=subprocess.DEVNULL)
        names = sorted(os.listdir(top))
        subprocess.run(["mcopy", "-m", "-s", "-i", made] + [os.path.join(top, n) for n in names] +
                       ["::"], check=True, env=dict(os.environ, TZ="UTC"))
        os.rename(made, image)
    return image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default="build/trevolk-list")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--files", default="100000:100")
    parser.add_argument("--trees", default="build/bench-tree")
    args = parser.parse_args()
    os.makedirs(args.trees, exist_ok=True)
    tools = tools_named(args.tools)
    listed = os.path.join(args.trees, "list-image.tmp")
    # mtools refuses an image whose boot sector it finds odd, unless told.
    os.environ["MTOOLS_SKIP_CHECK"] = "1"

    print("%12s %-32s %9s %7s %9s" % ("files", "command", "wall s", "/mdir", "peak MiB"))
    for size in args.files.split(","):
        top = tree_for(size, args.trees)
        image = image_for(size, top, args.trees)
        commands = [(name + " --image", argv + ["--image", image, "/", listed], os.devnull)
                    for name, argv in tools]
        if tools:
            name, argv = tools[0]
            commands.append((name + " host tree", argv + [top, listed], os.devnull))
        commands.append(("mdir -/ -a", ["mdir", "-/", "-a", "-i", image, "::"], listed))
        for _, argv, output in commands:   # warm the page cache, and check
            timed(argv, output, check=True)
        peaks = {name: peak_kilobytes(argv, output) for name, argv, output in commands}
        walls = {name: [] for name, _, _ in commands}
        for _ in range(args.rounds):
            for name, argv, output in commands:
                walls[name].append(timed(argv, output, check=True))
        reference = walls["mdir -/ -a"]
        for name, _, _ in commands:
            ratio = statistics.median(t / m for t, m in zip(walls[name], reference))
            print("%12s %-32s %9.4f %7.3f %9.1f" % (size, name, statistics.median(walls[name]),
                                                   ratio, peaks[name] / 1024), flush=True)
        if os.path.exists(listed):
            os.remove(listed)


if __name__ == "__main__":
    main()
