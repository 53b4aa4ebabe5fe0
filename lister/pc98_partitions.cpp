// A PC-98 hard disk's partition table: a boot loader of NEC's in the first
// sector ("IPL1" at byte 4), and in the second up to 16 entries of 32
// bytes, numbered 1 to 16 by their slot. An entry's system byte is 0 where
// the slot is empty; it gives its start and end as cylinder, head and
// sector (counted from 0) of the disk's geometry, and an end at head 0,
// sector 0 takes the whole end cylinder, as DOS writes it. The geometries
// tried are the image header's, then those that the boot sectors near the
// disk's start give, each with every sector size a PC-98 disk may have:
// the first under which the entries fit the disk and each other and every
// partition holds a sound volume where its entry says is taken, else the
// one under which the most do, else the first, whose misfit is the error.
#include "partition_tables.h"

#include "little_endian.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t entry_bytes = 32;
constexpr int most_entries = 16;
constexpr std::size_t table_bytes = entry_bytes * most_entries;

// Boot sectors that give a geometry are looked for this far into the disk,
// on 256-byte boundaries.
constexpr std::uint64_t geometry_search = 1u << 20;
constexpr std::uint64_t search_step = 256;
constexpr std::uint32_t sector_sizes[] = {512, 256, 1024, 2048, 4096};

struct chs_geometry {
    std::uint32_t sector_bytes;
    std::uint32_t sectors;
    std::uint32_t heads;
};

bool operator==(const chs_geometry& a, const chs_geometry& b)
{
    return a.sector_bytes == b.sector_bytes && a.sectors == b.sectors && a.heads == b.heads;
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::uint64_t sector_of(const chs_geometry& geometry, std::uint32_t cylinder, std::uint32_t head,
                        std::uint32_t sector)
{
    return (std::uint64_t(cylinder) * geometry.heads + head) * geometry.sectors + sector;
}

// The table's entries under `geometry`, into `partitions`; false, with
// `why`, where one lies outside the disk or its cylinders, inside the
// table, or over another.
bool entries_under(const unsigned char* table, const chs_geometry& geometry,
                   std::uint64_t disk_bytes, std::vector<disk_partition>& partitions,
                   std::string& why)
{
    partitions.clear();
    std::uint64_t bytes = geometry.sector_bytes;
    std::uint64_t first_free = 1 + (table_bytes + bytes - 1) / bytes;
    for (int slot = 0; slot < most_entries; ++slot) {
        const unsigned char* entry = table + entry_bytes * slot;
        if (entry[1] == 0)
            continue;
        std::string name = "the PC-98 partition table's entry " + number(slot + 1);
        std::uint32_t start_sector = entry[8], start_head = entry[9], end_sector = entry[12],
                      end_head = entry[13];
        if (start_sector >= geometry.sectors || start_head >= geometry.heads ||
            end_sector >= geometry.sectors || end_head >= geometry.heads) {
            why = name + " has a head or sector outside a cylinder of " +
                  number(geometry.heads) + " heads of " + number(geometry.sectors) + " sectors";
            return false;
        }
        std::uint64_t start = sector_of(geometry, le16(entry + 10), start_head, start_sector);
        std::uint64_t end = end_head == 0 && end_sector == 0
                                ? sector_of(geometry, le16(entry + 14) + 1u, 0, 0)
                                : sector_of(geometry, le16(entry + 14), end_head, end_sector) + 1;
        if (start < first_free) {
            why = name + " starts at sector " + number(start) + ", before the table ends";
            return false;
        }
        if (end <= start) {
            why = name + " ends before it starts";
            return false;
        }
        if (end * bytes > disk_bytes) {
            why = name + " ends at byte " + number(end * bytes) + ", past the disk's end (" +
                  number(disk_bytes) + " bytes)";
            return false;
        }
        disk_partition part{slot + 1, start * bytes, (end - start) * bytes};
        for (const disk_partition& other : partitions) {
            if (part.start < other.start + other.length && other.start < part.start + part.length) {
                why = "the PC-98 partition table's entries " + number(other.number) + " and " +
                      number(part.number) + " overlap";
                return false;
            }
        }
        partitions.push_back(part);
    }
    return true;
}

// The geometries to try: the header's, then each boot sector's near the
// disk's start, with every sector size.
bool candidate_geometries(const disk_image& disk, const volume_probe& probe,
                          std::vector<chs_geometry>& candidates, std::string& why)
{
    const disk_geometry& header = disk.geometry;
    if (header.sector_bytes != 0 && header.sectors != 0 && header.heads != 0)
        candidates.push_back({header.sector_bytes, header.sectors, header.heads});
    std::uint64_t searched = std::min(disk.size, geometry_search) / search_step * search_step;
    std::vector<unsigned char> start(static_cast<std::size_t>(searched));
    if (!read_disk(disk, 0, start.data(), start.size(), why))
        return false;
    for (std::uint64_t at = search_step; at + first_sector_bytes <= searched; at += search_step) {
        const unsigned char* sector = start.data() + at;
        std::uint32_t sectors = le16(sector + 24), heads = le16(sector + 26);
        if (!probe.boot_sector(sector) || sectors == 0 || sectors > 255 || heads == 0 ||
            heads > 255)
            continue;
        for (std::uint32_t bytes : sector_sizes) {
            chs_geometry geometry{bytes, sectors, heads};
            if (std::find(candidates.begin(), candidates.end(), geometry) == candidates.end())
                candidates.push_back(geometry);
        }
    }
    return true;
}

}

bool pc98_table_here(const unsigned char* first_sector)
{
    return std::memcmp(first_sector + 4, "IPL1", 4) == 0;
}

bool read_pc98_table(const disk_image& disk, const volume_probe& probe, partition_table& table,
                     std::string& why)
{
    table.kind = "PC-98";
    std::vector<chs_geometry> candidates;
    if (!candidate_geometries(disk, probe, candidates, why))
        return false;
    if (candidates.empty()) {
        why = "the PC-98 partition table's geometry is given by no image header and no boot "
              "sector in the disk's first MiB";
        return false;
    }
    // Where no geometry puts a sound volume where an entry says, the
    // first geometry's reading stands, a misfit among them.
    std::string first_misfit;
    std::vector<disk_partition> first_partitions, partitions;
    int best_found = 0;
    for (std::size_t tried = 0; tried < candidates.size(); ++tried) {
        const chs_geometry& geometry = candidates[tried];
        unsigned char bytes[table_bytes];
        std::string misfit;
        if (geometry.sector_bytes + table_bytes > disk.size) {
            misfit = "the disk ends before its PC-98 partition table";
        } else {
            if (!read_disk(disk, geometry.sector_bytes, bytes, sizeof bytes, why))
                return false;
            entries_under(bytes, geometry, disk.size, partitions, misfit);
        }
        if (tried == 0) {
            first_misfit = misfit;
            first_partitions = partitions;
        }
        if (!misfit.empty())
            continue;
        int found = 0;
        for (const disk_partition& part : partitions)
            found += probe.sound_volume(part.start, part.length) ? 1 : 0;
        if (found > best_found) {
            best_found = found;
            table.partitions = partitions;
        }
        if (found > 0 && found == static_cast<int>(partitions.size()))
            break;
    }
    if (best_found > 0)
        return true;
    if (!first_misfit.empty()) {
        why = first_misfit;
        return false;
    }
    table.partitions = first_partitions;
    return true;
}
