// An MBR's partition table: four entries in the first sector, primary
// partitions numbered 1 to 4 by their slot as Linux numbers them, and the
// logical drives of each extended partition, each behind a table of its
// own in a chain, numbered from 5. Entries count in sectors of 512 bytes.
#include "partition_tables.h"

#include "little_endian.h"

namespace {

constexpr std::uint64_t table_sector = 512;
constexpr std::size_t entries_start = 446;

// A chain of logical drives longer than this is a table that loops.
constexpr int most_logical_drives = 128;

bool extended_type(std::uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool signed_sector(const unsigned char* sector)
{
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

}

// The signature, a status of 0x00 or 0x80 in every entry, one entry at
// least in use.
bool mbr_table_here(const unsigned char* first_sector)
{
    if (!signed_sector(first_sector))
        return false;
    bool used = false;
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned char* entry = first_sector + entries_start + 16 * slot;
        if (entry[0] != 0x00 && entry[0] != 0x80)
            return false;
        used = used || (entry[4] != 0 && le32(entry + 12) != 0);
    }
    return used;
}

// Each entry is taken as it is: the volume's own checks tell whether it
// is one.
bool read_mbr_table(const disk_image& disk, const volume_probe&, partition_table& table,
                    std::string& why)
{
    table.kind = "MBR";
    unsigned char sector[table_sector];
    if (!read_disk(disk, 0, sector, sizeof sector, why))
        return false;
    std::vector<std::uint64_t> extended;
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned char* entry = sector + entries_start + 16 * slot;
        std::uint64_t start = le32(entry + 8) * table_sector, length = le32(entry + 12) * table_sector;
        if (entry[4] == 0 || length == 0)
            continue;
        if (extended_type(entry[4]))
            extended.push_back(start);
        else
            table.partitions.push_back({slot + 1, start, length});
    }
    int next = 5;
    for (std::uint64_t extended_start : extended) {
        std::uint64_t link = extended_start;
        for (int drive = 0; drive < most_logical_drives; ++drive) {
            if (link + sizeof sector > disk.size)
                break;
            if (!read_disk(disk, link, sector, sizeof sector, why))
                return false;
            if (!signed_sector(sector))
                break;
            std::uint64_t next_link = 0;
            for (int slot = 0; slot < 4; ++slot) {
                const unsigned char* entry = sector + entries_start + 16 * slot;
                std::uint64_t start = le32(entry + 8) * table_sector;
                std::uint64_t length = le32(entry + 12) * table_sector;
                if (entry[4] == 0 || length == 0)
                    continue;
                // A logical drive starts from its own table, the next
                // table from the extended partition's start.
                if (extended_type(entry[4])) {
                    if (next_link == 0)
                        next_link = extended_start + start;
                } else {
                    table.partitions.push_back({next++, link + start, length});
                }
            }
            if (next_link == 0 || next_link == link)
                break;
            link = next_link;
        }
    }
    return true;
}
