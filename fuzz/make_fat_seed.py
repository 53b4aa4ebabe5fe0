#!/usr/bin/env python3
"""Writes a disk image as an input of fuzz_fat_volume: its size, then its
bytes that are not zero, in pieces (see image_in_memory.h).

    fuzz/make_fat_seed.py IMAGE SEED
"""
import struct
import sys

# Zero bytes between two runs that are kept in one piece rather than two.
JOIN = 16
MOST_PIECE = 0xFFFF


def pieces(image):
    at = 0
    while at < len(image):
        while at < len(image) and image[at] == 0:
            at += 1
        if at == len(image):
            return
        end = at
        zeros = 0
        while end < len(image) and end - at < MOST_PIECE and zeros <= JOIN:
            zeros = zeros + 1 if image[end] == 0 else 0
            end += 1
        end -= zeros
        yield at, image[at:end]
        at = end


def main():
    image = open(sys.argv[1], "rb").read()
    out = bytearray(struct.pack("<I", len(image)))
    for offset, data in pieces(image):
        out += struct.pack("<IH", offset, len(data)) + data
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
