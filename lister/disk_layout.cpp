// The partition table of a disk (see disk_layout.h): a first sector that
// is a FAT boot sector is a volume, not a table; else each kind of table
// (partition_tables.h) is tried in turn, and the first whose first sector
// it is reads the table.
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
    for (const table_kind& kind : table_kinds)
        if (kind.here(sector))
            return kind.read(disk, probe, table, why);
    return true;
}
