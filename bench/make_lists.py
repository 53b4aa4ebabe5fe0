#!/usr/bin/env python3
"""Makes a seeded pair of trevolk lists for benchmarking.

    make_lists.py ENTRIES SEED SOURCE_LIST DESTINATION_LIST [PERCENT | mPERCENT | j | jmPERCENT]

The source list describes a tree of about ENTRIES entries: nested
directories and files with 8.3 names and 14-digit stamps. The destination
list is the same tree with PERCENT of the files (7 unless given) made to
differ: three sevenths of them changed (older stamps in the destination),
two sevenths missing from it and two sevenths added to it, and a few
destination-only directories. With mPERCENT, PERCENT of the source's
entries are files missing from the destination and nothing else differs
but the destination-only directories: a backup that fell behind, whose
script is nearly all copies. With j, the pair is the one of 7 percent with
every name spelt in Japanese, as users of DOS in Japan name their files:
the first letter of each name a double-byte Shift_JIS character (kanji,
hiragana or katakana; a third of them with the second byte 0x5C or 0x7C,
which are a backslash and a pipe on their own), and in some names a
half-width katakana letter or a second double-byte character as well; with
jmPERCENT, the pair of mPERCENT spelt so. Both are sorted in trevolk's byte
order and written as DOS text.

No name is a DOS device (CON, NUL, COM1, ...), which the tool refuses (in
Japanese names also none after a second byte 0x5C, where DOS splits a
name), and paths stay short enough that every command fits DOS's 127-byte
command line with the drives A:\\ and C:\\BAK\\: a Japanese path that would
not is left out of both lists, with the paths inside it.
"""
import random
import sys

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
DEVICES = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"}
# Double-byte Shift_JIS characters: kanji, hiragana and katakana, and those
# whose second byte is a backslash or a pipe on its own (SO, HYOU, NOU,
# YO, PO, TAKE, JUU).
KANJI = [bytes([lead, trail]) for lead in (0x89, 0x8B, 0x90, 0x93, 0x96, 0x9A, 0xE0, 0xE8)
         for trail in (0x40, 0x4F, 0x61, 0x7E, 0x80, 0x9E, 0xB3, 0xFC)]
HIRAGANA = [bytes([0x82, trail]) for trail in range(0x9F, 0xF2)]
KATAKANA = [bytes([0x83, trail]) for trail in range(0x40, 0x97) if trail != 0x7F]
SECOND_BYTE_OF_NOTE = [b"\x83\x5C", b"\x95\x5C", b"\x94\x5C", b"\x97\x5C", b"\x83\x7C",
                       b"\x92\x7C", b"\x8F\x7C"]
HALF_WIDTH_KATAKANA = [bytes([c]) for c in range(0xA6, 0xE0)]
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


def japanese_name(ascii_name):
    """The name spelt in Japanese, the same for the same name wherever it
    stands: its first letter a double-byte character, a third of them with
    the second byte 0x5C or 0x7C, and now and then another letter of its
    base a half-width katakana or a double-byte character."""
    rng = random.Random(ascii_name)
    base, dot, extension = ascii_name.partition(".")
    kind = rng.randrange(3)
    first = rng.choice([SECOND_BYTE_OF_NOTE, KANJI + HIRAGANA, KATAKANA][kind])
    rest = [c.encode("ascii") for c in base[1:]]
    if rest and rng.random() < 0.4:
        rest[rng.randrange(len(rest))] = rng.choice(HALF_WIDTH_KATAKANA)
    if rest and rng.random() < 0.25:
        rest[rng.randrange(len(rest))] = rng.choice(HIRAGANA + KATAKANA)
    return first + b"".join(rest) + (dot + extension).encode("ascii")


def refused_piece(piece):
    """True when a piece between backslashes, as DOS splits a path (at a
    second byte 0x5C too), is only full stops or names a device."""
    base = piece.split(b".")[0]
    return (piece and piece.strip(b".") == b"") or base.upper().decode("latin-1") in DEVICES | {"CLOCK$"}


def japanese_path(path):
    """The path spelt in Japanese, or None when the tool would refuse it or
    its command would not fit DOS's command line."""
    names = path.split("\\")
    spelt = b"\\".join(japanese_name(n) if n else b"" for n in names)
    if len(spelt) > LONGEST_PATH or any(refused_piece(p) for p in spelt.split(b"\\")[:-1]) or \
            refused_piece(spelt.rstrip(b"\\").split(b"\\")[-1]):
        return None
    return spelt


def japanese_tree(tree, spelling):
    """The tree with every path spelt in Japanese (as `spelling` holds it),
    the paths left out there left out with the paths inside them."""
    spelt = {}
    for path, stamp in tree.items():
        folders = [path[:i + 1] for i, c in enumerate(path) if c == "\\"]
        if spelling.get(path) is not None and all(spelling.get(f) is not None for f in folders):
            spelt[spelling[path]] = stamp
    return spelt


def write_list(path, tree):
    keys = sorted(tree, key=lambda p: p if isinstance(p, bytes) else p.encode("ascii"))
    assert all(len(k) <= LONGEST_PATH for k in keys)
    with open(path, "wb") as out:
        for k in keys:
            out.write(tree[k].encode("ascii") + b" " + (k if isinstance(k, bytes) else k.encode("ascii"))
                      + b"\r\n")


def main():
    entries, seed = int(sys.argv[1]), int(sys.argv[2])
    kind = sys.argv[5] if len(sys.argv) > 5 else "7"
    japanese = kind.startswith("j")
    if japanese:
        kind = kind[1:] or "7"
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
    if japanese:
        spelling = {p: japanese_path(p) for p in set(source) | set(destination)}
        source, destination = japanese_tree(source, spelling), japanese_tree(destination, spelling)
    write_list(sys.argv[3], source)
    write_list(sys.argv[4], destination)


if __name__ == "__main__":
    main()
