// Fuzz target for the FAT volume reader: the input is a disk image (given
// sparsely, see image_in_memory.h). Its volumes are found and each is
// opened, as is whatever lies at offset 0 and at each partition, and every
// folder is walked, within bounds of depth and count, each file's chain
// checked. Nothing may crash, read outside the image or hang; a folder
// that holds one above it, which the list maker refuses, is not walked.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fat_volume.h"
#include "image_in_memory.h"

namespace {

constexpr int most_depth = 12;
constexpr int most_folders = 200;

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
    std::vector<fat_volume_found> found;
    std::string error;
    if (find_volumes(image, found, error)) {
        for (const fat_volume_found& volume : found) {
            std::string line = volume_line(volume);
            fat_volume opened;
            if (volume.partition == 0 ? !open_volume(opened, image, volume.offset, error)
                                      : !open_partition(opened, image, volume.partition, error))
                std::abort();   // what was found opens
            walk_volume(opened);
        }
    }
    fat_volume bare;
    if (open_volume(bare, image, 0, error))
        walk_volume(bare);
    for (int partition = 1; partition <= 6; ++partition) {
        fat_volume part;
        if (open_partition(part, image, partition, error))
            walk_volume(part);
    }
    return 0;
}
