// Where the volumes of a disk lie: the partitions of its table, tried in
// turn, a PC-98's (pc98_partitions.cpp) and an MBR's (mbr_partitions.cpp),
// or none, where the disk starts with a boot sector or holds neither.
#ifndef TREVOLK_LISTER_DISK_LAYOUT_H
#define TREVOLK_LISTER_DISK_LAYOUT_H

#include "disk_image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One partition, in bytes from the disk's start.
struct disk_partition {
    int number;   // as --partition numbers it
    std::uint64_t start;
    std::uint64_t length;
};

// The partition table of a disk; `kind` null where it has none.
struct partition_table {
    const char* kind = nullptr;   // "MBR", "PC-98"
    std::vector<disk_partition> partitions;
};

// What the tables ask of the volumes they hold, which the FAT reader
// answers: whether a sector could be a FAT boot sector at all, and whether
// a sound volume starts at byte `start` of the disk and fits in `room`.
struct volume_probe {
    std::function<bool(const unsigned char* sector)> boot_sector;
    std::function<bool(std::uint64_t start, std::uint64_t room)> sound_volume;
};

// Reads the partition table of `disk` into `table`. False, with `why`,
// when the disk cannot be read, or its table is one of a kind whose
// entries disagree with each other or with the disk.
bool read_partition_table(const disk_image& disk, const volume_probe& probe,
                          partition_table& table, std::string& why);

#endif
