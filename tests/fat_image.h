// FAT disk images made for a test: volumes formatted by mkfs.fat and
// filled by mtools (mcopy, mmd, mattrib, mlabel, mdel), partition tables
// (an MBR's, a PC-98's) and emulators' headers (HDI, FDI, NHD, a D88
// floppy's tracks) written as bytes, and the bytes of a made image changed
// in place: a directory entry found by its stored name, a FAT entry, a
// field of the boot sector.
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

// A disk's geometry, as the PC-98's tables and the emulators' headers give it.
struct chs {
    std::uint32_t sector_bytes;
    std::uint32_t sectors;   // a track's
    std::uint32_t heads;
    std::uint32_t cylinders;

    std::uint64_t cylinder_bytes() const { return std::uint64_t(sector_bytes) * sectors * heads; }
    std::uint64_t bytes() const { return cylinder_bytes() * cylinders; }
};

// One entry of a PC-98 partition table: its system byte (0: empty), its
// start and end as cylinder, head and sector (from 0), its name.
struct pc98_entry {
    std::uint8_t system;
    std::uint16_t start_cylinder;
    std::uint16_t end_cylinder;
    std::uint8_t start_head = 0, start_sector = 0, end_head = 0, end_sector = 0;
    std::string name = "MS-DOS";
    std::uint8_t boot = 0xA0;
};

// Writes a PC-98 disk's first sector, NEC's boot loader ("IPL1" at byte
// 4), and its partition table in the second sector, of `sector_bytes`.
inline void write_pc98_table(std::string& disk, std::uint32_t sector_bytes,
                             const std::vector<pc98_entry>& entries)
{
    if (disk.size() < sector_bytes + 512)
        disk.resize(sector_bytes + 512, '\0');
    disk.replace(0, 8, std::string("\xEB\x0A\x90\x90IPL1", 8));
    disk[510] = '\x55';
    disk[511] = '\xAA';
    disk.replace(sector_bytes, 512, std::string(512, '\0'));
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        const pc98_entry& e = entries[slot];
        std::size_t at = sector_bytes + 32 * slot;
        disk[at] = static_cast<char>(e.system == 0 ? 0 : e.boot);
        disk[at + 1] = static_cast<char>(e.system);
        disk[at + 8] = static_cast<char>(e.start_sector);
        disk[at + 9] = static_cast<char>(e.start_head);
        put_le16(disk, at + 10, e.start_cylinder);
        disk[at + 12] = static_cast<char>(e.end_sector);
        disk[at + 13] = static_cast<char>(e.end_head);
        put_le16(disk, at + 14, e.end_cylinder);
        std::string name = e.name + std::string(16 - e.name.size(), ' ');
        disk.replace(at + 16, 16, e.system == 0 ? std::string(16, '\0') : name);
    }
}

// Anex86's header of 4,096 bytes, for an HDI or an FDI image of `disk`.
inline std::string anex86_header(const chs& disk, std::uint32_t type = 0)
{
    std::string header(4096, '\0');
    put_le32(header, 4, type);
    put_le32(header, 8, 4096);
    put_le32(header, 12, static_cast<std::uint32_t>(disk.bytes()));
    put_le32(header, 16, disk.sector_bytes);
    put_le32(header, 20, disk.sectors);
    put_le32(header, 24, disk.heads);
    put_le32(header, 28, disk.cylinders);
    return header;
}

// T98-Next's header of 512 bytes, for an NHD image of `disk`.
inline std::string nhd_header(const chs& disk)
{
    std::string header(512, '\0');
    header.replace(0, 15, std::string("T98HDDIMAGE.R0\0", 15));
    header.replace(16, 9, "A COMMENT");
    put_le32(header, 0x110, 512);
    put_le32(header, 0x114, disk.cylinders);
    put_le16(header, 0x118, disk.heads);
    put_le16(header, 0x11A, disk.sectors);
    put_le16(header, 0x11C, disk.sector_bytes);
    return header;
}

// A D88 image of the bare floppy `bare` of geometry `disk`: its header of
// 688 bytes, then each track's sectors in the order `order` gives for the
// track (a list of sector numbers from 1), each behind its own header.
inline std::string d88_image(const std::string& bare, const chs& disk,
                             std::vector<std::uint8_t> (*order)(std::uint32_t track))
{
    std::uint32_t size_code = 0;
    while ((128u << size_code) < disk.sector_bytes)
        ++size_code;
    std::string image(0x2B0, '\0');
    image.replace(0, 8, "DOS DISK");
    image[0x1B] = '\x20';   // 2HD
    std::uint32_t tracks = disk.cylinders * disk.heads;
    for (std::uint32_t track = 0; track < tracks; ++track) {
        put_le32(image, 0x20 + 4 * track, static_cast<std::uint32_t>(image.size()));
        for (std::uint8_t number : order(track)) {
            std::string header(16, '\0');
            header[0] = static_cast<char>(track / disk.heads);
            header[1] = static_cast<char>(track % disk.heads);
            header[2] = static_cast<char>(number);
            header[3] = static_cast<char>(size_code);
            put_le16(header, 4, disk.sectors);
            put_le16(header, 14, disk.sector_bytes);
            std::size_t from = (std::size_t(track) * disk.sectors + number - 1) * disk.sector_bytes;
            image += header + bare.substr(from, disk.sector_bytes);
        }
    }
    put_le32(image, 0x1C, static_cast<std::uint32_t>(image.size()));
    return image;
}

// Puts the bytes of `volume` into `disk` at byte `at`, the disk growing
// to hold them.
inline void place_volume(std::string& disk, std::size_t at, const std::string& volume)
{
    if (disk.size() < at + volume.size())
        disk.resize(at + volume.size(), '\0');
    disk.replace(at, volume.size(), volume);
}

// The PC-98 hard disk the tests make: 300 cylinders of 8 heads of 17
// sectors of 512 bytes. Partition 1, cylinders 1 to 130, a FAT16 volume
// PART1 holding ONE.TXT, its entry's end its last sector; partition 2,
// cylinders 131 to 160, a FAT12 volume PART2 of 1,024-byte sectors holding
// SUB\TWO.TXT, its end the whole end cylinder (head 0, sector 0); slot 3
// empty; partition 4, cylinders 161 to 170, a Linux one of zeros. Each
// volume's boot sector gives the geometry.
const chs pc98_geometry{512, 17, 8, 300};

inline std::vector<pc98_entry> pc98_entries()
{
    return {{0x21, 1, 130, 0, 0, 7, 16, "PART1"},
            {0x01, 131, 160, 0, 0, 0, 0, "PART2"},
            {0x00, 0, 0},
            {0x62, 161, 170, 0, 0, 0, 0, "LINUX"}};
}

// The disk's bytes, with no header; empty when the tools fail.
inline std::string make_pc98_disk(const scratch_dir& dir)
{
    std::string one = dir.file("pc98-one"), two = dir.file("pc98-two");
    if (!make_fat_volume(one, fat_bits::fat16, 8840, "-s 1 -g 8/17 -n PART1") ||
        !fat_write({one}, "ONE.TXT", "one\n") ||
        !make_fat_volume(two, fat_bits::fat12, 2040, "-S 1024 -s 1 -g 8/17 -n PART2") ||
        !fat_make_folder({two}, "SUB") || !fat_write({two}, "SUB/TWO.TXT", "two\n"))
        return "";
    std::string disk(static_cast<std::size_t>(pc98_geometry.bytes()), '\0');
    write_pc98_table(disk, 512, pc98_entries());
    place_volume(disk, static_cast<std::size_t>(pc98_geometry.cylinder_bytes()), read_bytes(one));
    place_volume(disk, static_cast<std::size_t>(131 * pc98_geometry.cylinder_bytes()),
                 read_bytes(two));
    return disk;
}

// A PC-98 floppy of 1.25 MB: 77 cylinders of 2 heads of 8 sectors of
// 1,024 bytes, a FAT12 volume FLOPPY98 holding A.TXT and SUB\IN.TXT.
const chs pc98_floppy_geometry{1024, 8, 2, 77};

inline std::string make_pc98_floppy(const scratch_dir& dir)
{
    std::string path = dir.file("pc98-floppy");
    if (!make_fat_volume(path, fat_bits::fat12, 1232, "-S 1024 -s 1 -g 2/8 -n FLOPPY98") ||
        !fat_write({path}, "A.TXT", "a\n") || !fat_make_folder({path}, "SUB") ||
        !fat_write({path}, "SUB/IN.TXT", std::string(3000, 'i')))
        return "";
    return read_bytes(path);
}

// The order of the sectors in each track of the tests' D88 floppies: no
// track in order, and no two tracks alike in turn.
inline std::vector<std::uint8_t> shuffled_sectors(std::uint32_t track)
{
    std::vector<std::uint8_t> numbers;
    for (std::uint32_t k = 0; k < 8; ++k)
        numbers.push_back(static_cast<std::uint8_t>((k * 3 + track) % 8 + 1));
    return numbers;
}

#endif
