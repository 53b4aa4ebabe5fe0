// The disk an image file holds, and where each of its bytes lies in the
// file: the whole file for a bare disk or a device; the bytes behind the
// header of an emulator's image (HDI, FDI, NHD), every field of the header
// checked against the file's size; or, for a D88 floppy, the sectors its
// track table points at, each found by its own header and put in the
// order of its sector number. Nothing is ever written.
#ifndef TREVOLK_LISTER_DISK_IMAGE_H
#define TREVOLK_LISTER_DISK_IMAGE_H

#include "host.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The geometry an image's header gives; zeros where it gives none.
struct disk_geometry {
    std::uint32_t sector_bytes = 0;
    std::uint32_t sectors = 0;    // a track's
    std::uint32_t heads = 0;
    std::uint32_t cylinders = 0;
};

struct disk_image {
    const image_file* file = nullptr;
    const char* format = "";     // "HDI", "FDI", "NHD", "D88"; "" for a bare disk
    std::uint64_t start = 0;     // of the disk in the file; 0 for a D88 floppy
    std::uint64_t size = 0;      // of the disk, in bytes
    disk_geometry geometry;
    // A D88 floppy's: where each of its sectors lies in the file, in the
    // disk's order, all of geometry.sector_bytes; empty for the rest.
    std::vector<std::uint64_t> sector_places;
};

// Finds the disk that `file` holds. False, with `why` naming the format
// and what is wrong ("the HDI header's 13844480 bytes of data from byte
// 4096 run past the end of the file (10000000 bytes)", "the D88 track
// table has no track 5, and track 6 follows"), when the file claims a
// format and fails its checks, or cannot be read.
bool open_disk(const image_file& file, disk_image& disk, std::string& why);

// Reads `length` bytes at `at` of the disk, which must lie inside it.
bool read_disk(const disk_image& disk, std::uint64_t at, void* buffer, std::size_t length,
               std::string& why);

// Where byte `at` of the disk is shown to the user, and taken back from
// --offset: its place in the file; on a D88 floppy, whose sectors lie
// apart in the file, its place on the disk.
std::uint64_t shown_offset(const disk_image& disk, std::uint64_t at);

// The byte of the disk that `offset`, as shown_offset shows it, names;
// false, with `why`, where it names a byte of the image's header.
bool disk_offset(const disk_image& disk, std::uint64_t offset, std::uint64_t& at,
                 std::string& why);

#endif
