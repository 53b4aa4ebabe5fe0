#!/usr/bin/env python3
"""Makes a seeded directory tree for timing the list maker.

    make_tree.py FILES SEED DIR

DIR gets FILES empty files in nested folders, every name an 8.3 name in
capitals (as the list maker takes them) and no device name, folders at most
4 deep, every path well within 99 bytes, and modification times spread over
thirty years, so that each stamp is worked out afresh.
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


def main():
    files, seed, top = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    os.makedirs(top)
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
                written = rng.randint(631152000, 1577836800)   # 1990 to 2020
                os.utime(os.path.join(top, path), (written, written))
                count += 1


if __name__ == "__main__":
    main()
