// The partition table of a disk (see disk_layout.h): a first sector that
// is a FAT boot sector is a volume, not a table; else each kind of table
// is tried in turn, the PC-98's first, whose first sector is no MBR's.
#include "disk_layout.h"

#include "partition_tables.h"

bool read_partition_table(const disk_image& disk, const volume_probe& probe,
                          partition_table& table, std::string& why)
{
    table = partition_table();
    unsigned char sector[first_sector_bytes];
    if (disk.size < sizeof sector)
        return true;
    if (!read_disk(disk, 0, sector, sizeof sector, why))
        return false;
    if (probe.boot_sector(sector))
        return true;
    if (pc98_table_here(sector))
        return read_pc98_table(disk, probe, table, why);
    if (mbr_table_here(sector))
        return read_mbr_table(disk, table, why);
    return true;
}
