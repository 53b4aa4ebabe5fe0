// A FAT volume read as DOS stored it (see fat_volume.h).
#include "fat_volume.h"

struct fat_volume_state {};

fat_volume::fat_volume() : state(new fat_volume_state) {}
fat_volume::fat_volume(fat_volume&&) noexcept = default;
fat_volume& fat_volume::operator=(fat_volume&&) noexcept = default;
fat_volume::~fat_volume() = default;

const char* fat_kind_name(fat_kind kind)
{
    return kind == fat_kind::fat12 ? "FAT12" : kind == fat_kind::fat16 ? "FAT16" : "FAT32";
}

bool find_volumes(const image_file&, std::vector<fat_volume_found>&, std::string& error)
{
    error = "not yet read";
    return false;
}

std::string volume_line(const fat_volume_found&) { return ""; }

bool open_volume(fat_volume&, const image_file&, std::uint64_t, std::string& error)
{
    error = "not yet read";
    return false;
}

bool open_partition(fat_volume&, const image_file&, int, std::string& error)
{
    error = "not yet read";
    return false;
}

fat_kind volume_kind(const fat_volume&) { return fat_kind::fat12; }
std::uint64_t volume_offset(const fat_volume&) { return 0; }

bool read_folder(const fat_volume&, std::uint32_t, std::vector<fat_dir_entry>&, std::string& error)
{
    error = "not yet read";
    return false;
}

bool check_file_chain(const fat_volume&, const fat_dir_entry&, std::string& error)
{
    error = "not yet read";
    return false;
}
