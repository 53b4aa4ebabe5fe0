// The partition tables that read_partition_table (disk_layout.h) tries in
// turn, one probe each, given the disk's first 512 bytes; each returns
// whether the disk holds its kind of table, and false from read_... where
// the disk cannot be read or its table is refused.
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
bool read_mbr_table(const disk_image& disk, partition_table& table, std::string& why);

#endif
