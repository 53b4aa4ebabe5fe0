// Fuzz target for the FAT volume reader: the input is a disk image (given
// sparsely, see image_in_memory.h), which may claim a format of its own
// (an HDI, FDI or NHD header, a D88 track table) and hold an MBR or a
// PC-98 partition table. The disk it holds is read whole within bounds;
// its volumes are found and each is opened, as is whatever lies at the
// disk's start and at each partition, and every folder is walked, within
// bounds of depth and count, each file's chain checked. Nothing may crash,
// read outside the image or hang; a folder that holds one above it, which
// the list maker refuses, is not walked.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disk_image.h"
#include "fat_volume.h"
#include "image_in_memory.h"

namespace {

constexpr int most_depth = 12;
constexpr int most_folders = 200;
constexpr std::uint64_t most_disk_read = 4u << 20;
constexpr int most_partition = 16;

// Reads the disk's first bytes, in pieces that cross its sectors.
void read_disk_start(const image_file& image)
{
    disk_image disk;
    std::string error;
    if (!open_disk(image, disk, error))
        return;
    if (!disk.sector_places.empty() &&
        disk.sector_places.size() * disk.geometry.sector_bytes != disk.size)
        std::abort();
    std::vector<unsigned char> piece(3000);
    std::uint64_t end = std::min(disk.size, most_disk_read);
    for (std::uint64_t at = 0; at < end; at += piece.size()) {
        std::uint64_t length = std::min<std::uint64_t>(piece.size(), end - at);
        read_disk(disk, at, piece.data(), static_cast<std::size_t>(length), error);
    }
}

void walk(const fat_volume& volume, std::uint32_t first, std::vector<std::uint32_t>& above,
          int& folders)
{
    std::vector<fat_dir_entry> entries;
    std::string error;
    if (++folders > most_folders || !read_folder(volume, first, entries, error))
        return;
    if (entries.size() > 65536)
        std::abort();
    for (const fat_dir_entry& entry : entries) {
        if (entry.name.size() > 12 || entry.stamp[14] != '\0' ||
            entry.folder != ((entry.attributes & fat_folder) != 0))
            std::abort();
        if (!entry.folder) {
            check_file_chain(volume, entry, error);
            continue;
        }
        if (above.size() >= static_cast<std::size_t>(most_depth) ||
            std::find(above.begin(), above.end(), entry.first_cluster) != above.end())
            continue;
        above.push_back(entry.first_cluster);
        walk(volume, entry.first_cluster, above, folders);
        above.pop_back();
    }
}

void walk_volume(const fat_volume& volume)
{
    std::vector<std::uint32_t> above{0};
    int folders = 0;
    walk(volume, 0, above, folders);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    image_file image;
    hold_in_memory(image, data, size);
    read_disk_start(image);
    std::vector<fat_volume_found> found;
    std::string error;
    if (find_volumes(image, found, error)) {
        for (const fat_volume_found& volume : found) {
            std::string line = volume_line(volume);
            fat_volume opened;
            if (volume.partition == 0 ? !open_volume(opened, image, volume.offset, error)
                                      : !open_partition(opened, image, volume.partition, error))
                std::abort();   // what was found opens
            if (volume_offset(opened) != volume.offset)
                std::abort();
            walk_volume(opened);
        }
    }
    fat_volume bare;
    if (open_disk_volume(bare, image, error))
        walk_volume(bare);
    fat_volume at_zero;
    if (open_volume(at_zero, image, 0, error))
        walk_volume(at_zero);
    for (int partition = 1; partition <= most_partition; ++partition) {
        fat_volume part;
        if (open_partition(part, image, partition, error))
            walk_volume(part);
    }
    return 0;
}
