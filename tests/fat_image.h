// FAT disk images made for a test: volumes formatted by mkfs.fat and
// filled by mtools (mcopy, mmd, mattrib, mlabel, mdel), partition tables
// and headers written as bytes, and the bytes of a made image changed in
// place: a directory entry found by its stored name, a FAT entry, a field
// of the boot sector.
#ifndef TREVOLK_TESTS_FAT_IMAGE_H
#define TREVOLK_TESTS_FAT_IMAGE_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "run_command.h"

// Why FAT images cannot be made here: a missing tool; empty when they can.
inline std::string fat_tools_missing()
{
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mattrib", "mlabel", "mdel"}) {
        std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1 || "
                            "test -x /sbin/" + tool + " || test -x /usr/sbin/" + tool;
        if (std::system(probe.c_str()) != 0)
            return std::string(tool) + " not found (Debian: dosfstools, mtools)";
    }
    return "";
}

// Runs a shell command line with the FAT tools in reach and time stamps
// in UTC, so that a stamp set with `touch -d` is the stamp stored; true
// when it succeeds.
inline bool fat_tool(const std::string& command)
{
    std::string line = "PATH=\"$PATH:/sbin:/usr/sbin\" TZ=UTC MTOOLS_SKIP_CHECK=1 "
                       + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

enum class fat_bits { fat12 = 12, fat16 = 16, fat32 = 32 };

// Formats a new image file `path` of `kib` KiB as one FAT volume, with
// mkfs.fat's `options` besides the kind (as "-n LABEL", "-s 1").
inline bool make_fat_volume(const std::string& path, fat_bits bits, unsigned kib,
                            const std::string& options = "")
{
    std::remove(path.c_str());
    return fat_tool("mkfs.fat -C -F " + std::to_string(static_cast<int>(bits)) + " " + options +
                    " " + shell_quoted(path) + " " + std::to_string(kib));
}

// A volume of an image as mtools names it: the image, and the offset of
// the volume in it.
struct fat_place {
    std::string image;
    std::uint64_t offset = 0;

    std::string mtools_image() const
    {
        return shell_quoted(offset == 0 ? image : image + "@@" + std::to_string(offset));
    }
};

// The host file `from` copied to `to` (a DOS path, "SUB/NAME.TXT"), its
// modification time kept.
inline bool fat_copy(const fat_place& place, const std::string& from, const std::string& to)
{
    return fat_tool("mcopy -m -i " + place.mtools_image() + " " + shell_quoted(from) + " " +
                    shell_quoted("::" + to));
}

// A file `to` holding `contents`, written at `stamp` (as `touch -d` takes
// it, in UTC).
inline bool fat_write(const fat_place& place, const std::string& to, const std::string& contents,
                      const std::string& stamp = "2024-05-06 07:08:10")
{
    scratch_dir host;
    std::string file = host.file("f");
    write_bytes(file, contents);
    return fat_tool("touch -d " + shell_quoted(stamp) + " " + shell_quoted(file)) &&
           fat_copy(place, file, to);
}

inline bool fat_make_folder(const fat_place& place, const std::string& folder)
{
    return fat_tool("mmd -i " + place.mtools_image() + " " + shell_quoted("::" + folder));
}

// mattrib's `change` ("+h", "+s -a") on `path`.
inline bool fat_attributes(const fat_place& place, const std::string& change,
                           const std::string& path)
{
    return fat_tool("mattrib -i " + place.mtools_image() + " " + change + " " +
                    shell_quoted("::" + path));
}

inline bool fat_delete(const fat_place& place, const std::string& path)
{
    return fat_tool("mdel -i " + place.mtools_image() + " " + shell_quoted("::" + path));
}

inline bool fat_label(const fat_place& place, const std::string& label)
{
    return fat_tool("mlabel -i " + place.mtools_image() + " " + shell_quoted("::" + label));
}

// Bytes of a file too large to read whole, read and written in place.
inline std::string read_range(const std::string& path, std::size_t at, std::size_t length)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void write_range(const std::string& path, std::size_t at, const std::string& bytes)
{
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void put_le16(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void put_le32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    put_le16(bytes, at, value & 0xFFFF);
    put_le16(bytes, at + 2, value >> 16);
}

inline std::uint32_t get_le16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

inline std::uint32_t get_le32(const std::string& bytes, std::size_t at)
{
    return get_le16(bytes, at) | get_le16(bytes, at + 2) << 16;
}

// The 11 bytes a short name is stored as: base and extension padded with
// spaces ("A.TXT" is "A       TXT").
inline std::string stored_name(const std::string& name)
{
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return base + std::string(8 - base.size(), ' ') + extension +
           std::string(3 - extension.size(), ' ');
}

// Where the directory entry with the stored name `eleven` lies in
// `image`, at or after `from`; npos when nowhere. Entries lie on 32-byte
// boundaries of a volume, which starts on a sector's.
inline std::size_t find_entry(const std::string& image, std::string_view eleven,
                              std::size_t from = 0)
{
    for (std::size_t at = from; at + 32 <= image.size(); at += 32)
        if (std::string_view(image).substr(at, 11) == eleven && image[at + 11] != 0x0F)
            return at;
    return std::string::npos;
}

// The layout of the volume at `offset` of `image`, from its boot sector.
struct fat_layout {
    std::uint64_t offset;
    fat_bits bits;
    std::uint32_t bytes_per_sector;
    std::uint32_t cluster_bytes;
    std::uint64_t fat;     // where the first FAT starts in the image
    std::uint64_t data;    // where cluster 2 starts in the image
    std::uint32_t clusters;
    std::uint32_t root_cluster;
};

inline fat_layout layout_of(const std::string& image, std::uint64_t offset = 0)
{
    fat_layout layout{};
    std::size_t at = static_cast<std::size_t>(offset);
    layout.offset = offset;
    layout.bytes_per_sector = get_le16(image, at + 11);
    std::uint32_t per_cluster = static_cast<unsigned char>(image[at + 13]);
    if (layout.bytes_per_sector == 0 || per_cluster == 0)
        return layout;
    std::uint32_t reserved = get_le16(image, at + 14);
    std::uint32_t fats = static_cast<unsigned char>(image[at + 16]);
    std::uint32_t root_slots = get_le16(image, at + 17);
    std::uint32_t total = get_le16(image, at + 19) != 0 ? get_le16(image, at + 19)
                                                         : get_le32(image, at + 32);
    std::uint32_t fat_sectors = get_le16(image, at + 22) != 0 ? get_le16(image, at + 22)
                                                               : get_le32(image, at + 36);
    std::uint32_t root_sectors = (root_slots * 32 + layout.bytes_per_sector - 1) /
                                 layout.bytes_per_sector;
    std::uint32_t ahead = reserved + fats * fat_sectors + root_sectors;
    layout.cluster_bytes = layout.bytes_per_sector * per_cluster;
    layout.clusters = (total - ahead) / per_cluster;
    layout.bits = layout.clusters < 4085    ? fat_bits::fat12
                  : layout.clusters < 65525 ? fat_bits::fat16
                                            : fat_bits::fat32;
    layout.root_cluster = layout.bits == fat_bits::fat32 ? get_le32(image, at + 44) : 0;
    layout.fat = offset + std::uint64_t(reserved) * layout.bytes_per_sector;
    layout.data = offset + std::uint64_t(ahead) * layout.bytes_per_sector;
    return layout;
}

// Where a cluster's bytes start in the image.
inline std::size_t cluster_at(const fat_layout& layout, std::uint32_t cluster)
{
    return static_cast<std::size_t>(layout.data + std::uint64_t(cluster - 2) * layout.cluster_bytes);
}

// A directory entry's first cluster, and the FAT's entry of a cluster, read
// and written as the volume's kind packs them.
inline std::uint32_t entry_cluster(const std::string& image, const fat_layout& layout,
                                   std::size_t entry)
{
    std::uint32_t low = get_le16(image, entry + 26);
    return layout.bits == fat_bits::fat32 ? low | get_le16(image, entry + 20) << 16 : low;
}

inline void set_entry_cluster(std::string& image, const fat_layout& layout, std::size_t entry,
                              std::uint32_t cluster)
{
    put_le16(image, entry + 26, cluster & 0xFFFF);
    if (layout.bits == fat_bits::fat32)
        put_le16(image, entry + 20, cluster >> 16);
}

inline std::uint32_t fat_entry(const std::string& image, const fat_layout& layout,
                               std::uint32_t cluster)
{
    std::size_t fat = static_cast<std::size_t>(layout.fat);
    switch (layout.bits) {
    case fat_bits::fat12: {
        std::uint32_t pair = get_le16(image, fat + cluster + cluster / 2);
        return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }
    case fat_bits::fat16:
        return get_le16(image, fat + cluster * 2);
    case fat_bits::fat32:
        break;
    }
    return get_le32(image, fat + std::size_t(cluster) * 4) & 0x0FFFFFFF;
}

inline void set_fat_entry(std::string& image, const fat_layout& layout, std::uint32_t cluster,
                          std::uint32_t value)
{
    std::size_t fat = static_cast<std::size_t>(layout.fat);
    switch (layout.bits) {
    case fat_bits::fat12: {
        std::size_t at = fat + cluster + cluster / 2;
        std::uint32_t pair = get_le16(image, at);
        pair = cluster % 2 == 0 ? (pair & 0xF000) | (value & 0xFFF)
                                : (pair & 0x000F) | (value & 0xFFF) << 4;
        put_le16(image, at, pair);
        return;
    }
    case fat_bits::fat16:
        put_le16(image, fat + cluster * 2, value);
        return;
    case fat_bits::fat32:
        break;
    }
    put_le32(image, fat + std::size_t(cluster) * 4, value);
}

// The value that ends a chain, and the bad-cluster mark, in the kind's FAT.
inline std::uint32_t end_of_chain(fat_bits bits)
{
    return bits == fat_bits::fat12 ? 0xFFF : bits == fat_bits::fat16 ? 0xFFFF : 0x0FFFFFFF;
}

inline std::uint32_t bad_cluster(fat_bits bits)
{
    return end_of_chain(bits) - 8;
}

// One entry of an MBR partition table; sectors of 512 bytes.
struct mbr_entry {
    std::uint8_t type;
    std::uint32_t start;     // first sector, from the table's own origin
    std::uint32_t sectors;
    std::uint8_t status = 0x00;
};

// Writes the partition table of a master or extended boot record at byte
// `at` of `disk`: up to four entries and the signature, the rest zero.
inline void write_partition_table(std::string& disk, std::size_t at,
                                  const std::vector<mbr_entry>& entries)
{
    if (disk.size() < at + 512)
        disk.resize(at + 512, '\0');
    disk.replace(at + 446, 64, std::string(64, '\0'));
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        std::size_t entry = at + 446 + 16 * slot;
        disk[entry] = static_cast<char>(entries[slot].status);
        disk[entry + 4] = static_cast<char>(entries[slot].type);
        put_le32(disk, entry + 8, entries[slot].start);
        put_le32(disk, entry + 12, entries[slot].sectors);
    }
    disk[at + 510] = '\x55';
    disk[at + 511] = '\xAA';
}

// Puts the bytes of `volume` into `disk` at byte `at`, the disk growing
// to hold them.
inline void place_volume(std::string& disk, std::size_t at, const std::string& volume)
{
    if (disk.size() < at + volume.size())
        disk.resize(at + volume.size(), '\0');
    disk.replace(at, volume.size(), volume);
}

#endif
