#!/usr/bin/env python3
"""Makes a seeded directory tree for timing the list maker.

    make_tree.py FILES SEED DIR [WIDTH]

DIR gets FILES empty files in nested folders, every name an 8.3 name in
capitals (as the list maker takes them) and no device name, folders at most
4 deep, every path well within 99 bytes, and modification times spread over
thirty years, so that each stamp is worked out afresh. With WIDTH, the
files are in folders of WIDTH files each instead, side by side at the top:
wide folders, whose entries one thread alone would look at.
"""
import os
import random
import sys

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
DEVICES = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}


def name(rng, extension):
    base = "CON"
    while base in DEVICES:
        base = "".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 8)))
    if extension:
        base += "." + "".join(rng.choice(LETTERS) for _ in range(3))
    return base


def stamp(rng, path):
    written = rng.randint(631152000, 1577836800)   # 1990 to 2020
    os.utime(path, (written, written))


def make_wide(rng, files, width, top):
    made = set()
    for count in range(files):
        if count % width == 0:
            folder = os.path.join(top, "W%07d" % (count // width))
            os.mkdir(folder)
            made.clear()
        path = name(rng, True)
        while path in made:
            path = name(rng, True)
        made.add(path)
        open(os.path.join(folder, path), "wb").close()
        stamp(rng, os.path.join(folder, path))


def main():
    files, seed, top = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    os.makedirs(top)
    if len(sys.argv) > 4:
        make_wide(rng, files, int(sys.argv[4]), top)
        return
    folders = [""]
    made = set()
    count = 0
    while count < files:
        parent = rng.choice(folders)
        if parent.count("/") < 4 and rng.random() < 0.02:
            path = parent + name(rng, False) + "/"
            if path[:-1] not in made:
                made.add(path[:-1])
                os.mkdir(os.path.join(top, path))
                folders.append(path)
        else:
            path = parent + name(rng, True)
            if path not in made:
                made.add(path)
                open(os.path.join(top, path), "wb").close()
                stamp(rng, os.path.join(top, path))
                count += 1


if __name__ == "__main__":
    main()
