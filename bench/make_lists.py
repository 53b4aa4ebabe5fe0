#!/usr/bin/env python3
"""Makes a seeded pair of trevolk lists for benchmarking.

    make_lists.py ENTRIES SEED SOURCE_LIST DESTINATION_LIST [PERCENT | mPERCENT]

The source list describes a tree of about ENTRIES entries: nested
directories and files with 8.3 names and 14-digit stamps. The destination
list is the same tree with PERCENT of the files (7 unless given) made to
differ: three sevenths of them changed (older stamps in the destination),
two sevenths missing from it and two sevenths added to it, and a few
destination-only directories. With mPERCENT, PERCENT of the source's
entries are files missing from the destination and nothing else differs
but the destination-only directories: a backup that fell behind, whose
script is nearly all copies. Both are sorted in trevolk's byte order and
written as DOS text.

No name is a DOS device (CON, NUL, COM1, ...), which the tool refuses, and
paths stay short enough that every command fits DOS's 127-byte command line
with the drives A:\\ and C:\\BAK\\.
"""
import random
import sys

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
DEVICES = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}
# "copy A:\\" + path + " C:\\BAK\\" + path, the longest command line, within
# 127 bytes with its carriage return.
LONGEST_PATH = (126 - len("copy A:\\ C:\\BAK\\")) // 2


def name(rng, extension):
    while True:
        base = "".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 8)))
        if base not in DEVICES:
            break
    if extension:
        base += "." + "".join(rng.choice(LETTERS) for _ in range(3))
    return base


def stamp(rng):
    return "%04d%02d%02d%02d%02d%02d" % (
        rng.randint(1990, 2026), rng.randint(1, 12), rng.randint(1, 28),
        rng.randint(0, 23), rng.randint(0, 59), rng.randrange(0, 60, 2))


def make_tree(rng, entries):
    """Returns {path: stamp}; directory paths end in a backslash."""
    tree = {}
    directories = [""]
    while len(tree) < entries:
        parent = rng.choice(directories)
        if parent.count("\\") < 4 and rng.random() < 0.08:
            path = parent + name(rng, False) + "\\"
            if path not in tree:
                tree[path] = stamp(rng)
                directories.append(path)
        else:
            tree[parent + name(rng, True)] = stamp(rng)
    return tree


def write_list(path, tree):
    keys = sorted(tree, key=lambda p: p.encode("ascii"))
    assert all(len(k) <= LONGEST_PATH for k in keys)
    with open(path, "wb") as out:
        out.write("".join("%s %s\r\n" % (tree[k], k) for k in keys).encode("ascii"))


def main():
    entries, seed = int(sys.argv[1]), int(sys.argv[2])
    kind = sys.argv[5] if len(sys.argv) > 5 else "7"
    rng = random.Random(seed)
    source = make_tree(rng, entries)
    destination = dict(source)
    files = [p for p in source if not p.endswith("\\")]
    directories = [p for p in source if p.endswith("\\")] or [""]
    if kind.startswith("m"):
        for path in rng.sample(files, len(source) * int(kind[1:]) // 100):
            del destination[path]                      # only in the source: copied
    else:
        differing = len(files) * int(kind) // 100
        changed = differing * 3 // 7
        missing = (differing - changed) // 2
        for path in rng.sample(files, changed + missing):
            if changed > 0:
                destination[path] = "19800101000000"  # changed: the source is newer
                changed -= 1
            else:
                del destination[path]                  # only in the source: copied
        for _ in range(differing * 2 // 7):            # only in the destination: deleted
            destination[rng.choice(directories) + name(rng, True)] = stamp(rng)
    # Destination-only folders, for rd, where a file in them still fits.
    roomy = [p for p in directories if len(p) + len("OLDxxxxx\\XXXXXXXX.XXX") <= LONGEST_PATH]
    for _ in range(max(1, entries // 1000)):
        folder = rng.choice(roomy) + "OLD" + name(rng, False)[:5] + "\\"
        destination[folder] = stamp(rng)
        destination[folder + name(rng, True)] = stamp(rng)
    write_list(sys.argv[3], source)
    write_list(sys.argv[4], destination)


if __name__ == "__main__":
    main()
