#!/usr/bin/env python3
"""Writes a disk image as an input of fuzz_fat_volume: its size, then its
bytes that are not zero, in pieces (see image_in_memory.h). The image is
read a block at a time, so that a sparse one of gigabytes is no burden.

    fuzz/make_fat_seed.py IMAGE SEED
"""
import os
import struct
import sys

BLOCK = 1 << 20
# Zero bytes between two runs that are kept in one piece rather than two.
JOIN = 16
MOST_PIECE = 0xFFFF


def pieces(block, base):
    at = 0
    while at < len(block):
        while at < len(block) and block[at] == 0:
            at += 1
        if at == len(block):
            return
        end = at
        zeros = 0
        while end < len(block) and end - at < MOST_PIECE and zeros <= JOIN:
            zeros = zeros + 1 if block[end] == 0 else 0
            end += 1
        end -= zeros
        yield base + at, block[at:end]
        at = end


def main():
    size = os.path.getsize(sys.argv[1])
    out = bytearray(struct.pack("<I", size))
    with open(sys.argv[1], "rb") as image:
        base = 0
        while True:
            block = image.read(BLOCK)
            if not block:
                break
            if block.count(0) != len(block):
                for offset, data in pieces(block, base):
                    out += struct.pack("<IH", offset, len(data)) + data
            base += len(block)
    with open(sys.argv[2], "wb") as seed:
        seed.write(out)


if __name__ == "__main__":
    main()
