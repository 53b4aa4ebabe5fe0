// A FAT volume read as DOS stored it, from a disk image or a device: the
// volumes a file holds (bare, in the partitions of an MBR or a PC-98
// table, or found by their boot sector), on the disk the file holds
// (behind an emulator's header, or in a D88 floppy's tracks), the boot
// sector's fields checked, sectors of 256 to 4096 bytes, one folder's entries
// with their names as the 11 stored bytes, and cluster chains with every
// number checked. Nothing is ever written. A volume once open is read by
// many threads at once: every read is at an offset, none moves a shared
// position, and the FAT is only read after opening.
#ifndef TREVOLK_LISTER_FAT_VOLUME_H
#define TREVOLK_LISTER_FAT_VOLUME_H

#include "host.h"
#include "name_rules.h"

#include <cstdint>
#include <string>
#include <vector>

enum class fat_kind : std::uint8_t { fat12, fat16, fat32 };

// "FAT12", "FAT16" or "FAT32".
const char* fat_kind_name(fat_kind kind);

// A volume that find_volumes found.
struct fat_volume_found {
    int partition;          // as --partition numbers it: 1-4 primary, 5 on logical, 1-16
                            // of a PC-98 table; 0: none
    std::uint64_t offset;   // of its boot sector, in bytes, as shown_offset shows it
    fat_kind kind;
    std::uint64_t size;     // in bytes, from its boot sector
    std::string label;      // as stored, trailing spaces dropped; "NO NAME" where none
    bool at_disk_start;     // the bare volume of a disk with no partition table
};

// Every FAT volume of `image`, in the order --partition numbers them: a
// bare volume at the disk's start; or the partitions of a PC-98 table in
// table order; or those of an MBR, primary ones in table order and then
// the logical drives of each extended partition; or, on a disk with no
// partition table, the boot sectors on 512-byte boundaries in its first
// MiB, each outside the volumes found before it (so a FAT32 volume's
// backup boot sector is not another one). A partition that holds no sound
// FAT volume is not listed. False, with `error`, when the file cannot be
// read, or claims an image format or a PC-98 table and fails its checks.
bool find_volumes(const image_file& image, std::vector<fat_volume_found>& found,
                  std::string& error);

// One line of `--volumes`, with no line end: the partition's number (or
// `-`), the offset, the kind, the size and the label, one space between.
std::string volume_line(const fat_volume_found& volume);

// An open volume: its boot sector's figures and, for a FAT of moderate
// size, the FAT itself, read once when it opens.
struct fat_volume_state;
struct fat_volume {
    std::unique_ptr<fat_volume_state> state;
    fat_volume();
    fat_volume(const fat_volume&) = delete;
    fat_volume& operator=(const fat_volume&) = delete;
    fat_volume(fat_volume&&) noexcept;
    fat_volume& operator=(fat_volume&&) noexcept;
    ~fat_volume();
};

// Opens the volume whose boot sector is at `offset` in `image` (on a D88
// floppy, on its disk), which must outlive it. False, with `error` saying
// what is wrong ("no FAT boot sector at offset 4096", "the boot sector's
// FAT of 9 sectors is too small for its 70000 clusters", "the volume's
// 2097152 bytes, from its boot sector, run past the end (1048576 bytes
// from offset 0)"), when the file cannot be read, fails the checks of the
// image format it claims, or the boot sector's fields disagree with each
// other or with the disk's size.
bool open_volume(fat_volume& volume, const image_file& image, std::uint64_t offset,
                 std::string& error);

// Opens the volume at the start of the disk that `image` holds; false,
// with `error`, as open_volume, or, on a PC-98 disk, saying that its
// partition table holds no sound FAT volume.
bool open_disk_volume(fat_volume& volume, const image_file& image, std::string& error);

// Opens the volume of partition `partition` (as --partition numbers it) of
// the partition table of the disk `image` holds; the volume must also lie
// inside its partition. False, with `error`, when there is no such
// partition or it holds no sound FAT volume.
bool open_partition(fat_volume& volume, const image_file& image, int partition,
                    std::string& error);

// What the volume is, for a message: its kind and where it starts.
fat_kind volume_kind(const fat_volume& volume);
std::uint64_t volume_offset(const fat_volume& volume);

// One entry of a folder as DOS shows it.
struct fat_dir_entry {
    std::string name;             // the stored bytes: "BASE" or "BASE.EXT"; 0x05 first read as 0xE5
    std::uint8_t attributes;      // the fat_ bits above
    bool folder;                  // attributes & fat_folder
    std::uint32_t first_cluster;  // 0: none (an empty file) or, for a folder, the root
    std::uint32_t size;           // in bytes; 0 for a folder
    char stamp[15];               // the write time, "YYYYMMDDhhmmss" and a zero
    bool stamp_valid;             // false: no clock shows the stored date or time, and
                                  // `stamp` is "19800101000000"
};

// Reads the entries of the folder that starts at `first_cluster` (0: the
// root) into `entries`, in stored order up to the entry whose name starts
// with a zero byte, which ends a folder for DOS, leaving out long-name
// entries, the volume label, deleted entries, `.` and `..`. A folder
// entry that leads back to the root (cluster 0, or on FAT32 the root's
// own cluster) has first_cluster 0, so that a caller that keeps the first
// clusters of the folders above, the root as 0, sees a folder that holds
// its own parent or itself. False, with `error` saying what is wrong
// ("its cluster chain loops at cluster 7", "it holds more than 65536
// entries"), when the file cannot be read, the folder's first cluster is
// outside the volume, its cluster chain is broken (loops, runs past the
// volume, into a free or bad cluster), or it holds more than 65,536
// entries.
bool read_folder(const fat_volume& volume, std::uint32_t first_cluster,
                 std::vector<fat_dir_entry>& entries, std::string& error);

// Checks the cluster chain of the file `entry`: every cluster inside the
// volume and in use, no loop, and as many clusters as its size needs.
// False, with `error` saying what is wrong ("its cluster chain loops at
// cluster 7", "its 10000 bytes need 3 clusters, its chain has 2"), when
// not.
bool check_file_chain(const fat_volume& volume, const fat_dir_entry& entry,
                      std::string& error);

#endif
