// The partition tables that read_partition_table (disk_layout.h) tries in
// turn: each kind's test of the disk's first 512 bytes, whether they are
// of its kind of disk, and its reader of the table, false where the disk
// cannot be read or the table is refused.
#ifndef TREVOLK_LISTER_PARTITION_TABLES_H
#define TREVOLK_LISTER_PARTITION_TABLES_H

#include "disk_layout.h"

constexpr std::size_t first_sector_bytes = 512;

// A PC-98's: a boot loader of its own in the first sector, and the table in
// the second, its entries in cylinders, heads and sectors.
bool pc98_table_here(const unsigned char* first_sector);
bool read_pc98_table(const disk_image& disk, const volume_probe& probe, partition_table& table,
                     std::string& why);

// An MBR's, with the logical drives of its extended partitions.
bool mbr_table_here(const unsigned char* first_sector);
bool read_mbr_table(const disk_image& disk, const volume_probe& probe, partition_table& table,
                    std::string& why);

struct table_kind {
    bool (*here)(const unsigned char* first_sector);
    bool (*read)(const disk_image& disk, const volume_probe& probe, partition_table& table,
                 std::string& why);
};

// In the order they are tried: a PC-98's first sector is no MBR.
constexpr table_kind table_kinds[] = {
    {pc98_table_here, read_pc98_table},
    {mbr_table_here, read_mbr_table},
};

#endif
