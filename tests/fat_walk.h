// What a test sees of a FAT volume through the reader: its tree walked
// folder by folder, and the --volumes lines of an image's volumes.
#ifndef TREVOLK_TESTS_FAT_WALK_H
#define TREVOLK_TESTS_FAT_WALK_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fat_volume.h"

// The volume's tree, folder by folder, one line an entry: its path, its
// attributes in hex, its size and its stamp (a folder's, set by the
// clock when mtools made it, only as valid or not); each file's chain
// checked. The walk keeps the first clusters of the folders above, as the
// list maker does, and stops at a folder that holds one of them.
inline std::string walk(const fat_volume& volume, std::string& error)
{
    std::string lines;
    std::function<bool(std::uint32_t, const std::string&, std::vector<std::uint32_t>&)> folder =
        [&](std::uint32_t first, const std::string& path, std::vector<std::uint32_t>& above) {
            std::vector<fat_dir_entry> entries;
            if (!read_folder(volume, first, entries, error)) {
                error = (path.empty() ? "\\" : path) + ": " + error;
                return false;
            }
            for (const fat_dir_entry& entry : entries) {
                std::string at = path + "\\" + entry.name;
                char attributes[8];
                std::snprintf(attributes, sizeof attributes, "%02X", entry.attributes);
                lines += at + (entry.folder ? "\\ " : " ") + attributes + " " +
                         std::to_string(entry.size) + " " +
                         (entry.folder ? std::string(entry.stamp_valid ? "stamp" : "no stamp")
                                       : std::string(entry.stamp) +
                                             (entry.stamp_valid ? "" : " (no stamp)")) +
                         "\n";
                if (!entry.folder) {
                    if (!check_file_chain(volume, entry, error)) {
                        error = at + ": " + error;
                        return false;
                    }
                    continue;
                }
                if (std::find(above.begin(), above.end(), entry.first_cluster) != above.end()) {
                    error = at + ": holds its own parent or itself";
                    return false;
                }
                above.push_back(entry.first_cluster);
                bool read = folder(entry.first_cluster, at, above);
                above.pop_back();
                if (!read)
                    return false;
            }
            return true;
        };
    std::vector<std::uint32_t> above{0};
    error.clear();
    folder(0, "", above);
    return lines;
}

// The --volumes lines of the image `path`, each ended by a line end.
inline std::string volume_lines(const std::string& path, std::string& error)
{
    image_file image;
    std::vector<fat_volume_found> found;
    std::string lines;
    if (!open_image(path.c_str(), image, error) || !find_volumes(image, found, error))
        return "";
    for (const fat_volume_found& volume : found)
        lines += volume_line(volume) + "\n";
    return lines;
}

#endif
