// A FAT volume read as DOS stored it (see fat_volume.h): the boot sector's
// fields checked against each other and the room the volume has, the FAT
// read through one small table of operations per kind (FAT12's packed
// entries concern nothing else), cluster chains walked with every number
// checked and loops caught, and folders read cluster run by cluster run;
// every byte read from the disk the image holds (disk_image.h), where its
// partition table (disk_layout.h) puts the volume.
#include "fat_volume.h"

#include "disk_layout.h"
#include "little_endian.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The FAT is read once when the volume opens, up to this size; a larger
// one (a FAT32 card of many gigabytes) is read a small window at a time,
// one kept by each thread, so that memory stays bounded.
constexpr std::uint64_t most_fat_cached = 8u << 20;
constexpr std::size_t fat_window = 4u << 10;

// A folder holds at most 65,536 entries of 32 bytes, as DOS has them.
constexpr std::uint64_t most_folder_slots = 65536;
constexpr std::uint64_t slot_bytes = 32;

// Folders are read at most this much at a time, or one cluster if larger.
constexpr std::size_t folder_block = 64u << 10;

// Boot sectors are looked for this far into a disk with no partition
// table, on 512-byte boundaries.
constexpr std::uint64_t boot_sector_search = 1u << 20;
constexpr std::uint64_t search_step = 512;

// The bytes of a boot sector that are read: its fields and its signature.
constexpr std::size_t boot_sector_bytes = 512;

// What one kind of FAT differs in: where a cluster's entry lies and how
// it is packed (`entry` reads it from the bytes at its offset), and the
// values at which the bad-cluster mark and the chain's end begin.
struct fat_operations {
    fat_kind kind;
    std::uint32_t (*entry)(const unsigned char* at, std::uint32_t cluster);
    std::uint64_t (*entry_offset)(std::uint32_t cluster);
    unsigned entry_bytes;   // bytes to read at entry_offset
    std::uint32_t bad;
    std::uint32_t end;
};

std::uint64_t fat12_offset(std::uint32_t cluster)
{
    return cluster + cluster / 2;
}

// Two entries share three bytes: the even one the low twelve bits.
std::uint32_t fat12_entry(const unsigned char* at, std::uint32_t cluster)
{
    std::uint16_t pair = le16(at);
    return cluster % 2 == 0 ? pair & 0x0FFFu : pair >> 4;
}

std::uint64_t fat16_offset(std::uint32_t cluster)
{
    return std::uint64_t(cluster) * 2;
}

std::uint32_t fat16_entry(const unsigned char* at, std::uint32_t)
{
    return le16(at);
}

std::uint64_t fat32_offset(std::uint32_t cluster)
{
    return std::uint64_t(cluster) * 4;
}

// The top four bits of a FAT32 entry are reserved, not part of the number.
std::uint32_t fat32_entry(const unsigned char* at, std::uint32_t)
{
    return le32(at) & 0x0FFFFFFFu;
}

const fat_operations fat12_operations{fat_kind::fat12, fat12_entry, fat12_offset, 2, 0xFF7, 0xFF8};
const fat_operations fat16_operations{fat_kind::fat16, fat16_entry, fat16_offset, 2, 0xFFF7,
                                      0xFFF8};
const fat_operations fat32_operations{fat_kind::fat32, fat32_entry, fat32_offset, 4, 0x0FFFFFF7,
                                      0x0FFFFFF8};

}

struct fat_volume_state {
    std::shared_ptr<const disk_image> disk;
    std::uint64_t number = 0;   // of the volumes this process opened, from 1
    std::uint64_t offset = 0;   // of the volume on the disk
    std::uint64_t bytes = 0;    // of the volume, from its boot sector
    const fat_operations* operations = nullptr;
    std::uint32_t cluster_bytes = 0;
    std::uint32_t cluster_count = 0;   // clusters 2 to cluster_count + 1
    std::uint32_t root_cluster = 0;    // FAT32's; 0 for a fixed root
    std::uint32_t root_slots = 0;      // FAT12 and FAT16's fixed root
    std::uint64_t fat_start = 0;       // these three in bytes from the volume's start
    std::uint64_t root_start = 0;
    std::uint64_t data_start = 0;
    std::uint64_t fat_bytes = 0;       // the first FAT's bytes that hold every cluster's entry
    std::vector<unsigned char> fat;    // those bytes, where read at opening
    std::string boot_label;            // the boot sector's, trailing spaces dropped
};

fat_volume::fat_volume() : state(new fat_volume_state) {}
fat_volume::fat_volume(fat_volume&&) noexcept = default;
fat_volume& fat_volume::operator=(fat_volume&&) noexcept = default;
fat_volume::~fat_volume() = default;

const char* fat_kind_name(fat_kind kind)
{
    return kind == fat_kind::fat12 ? "FAT12" : kind == fat_kind::fat16 ? "FAT16" : "FAT32";
}

fat_kind volume_kind(const fat_volume& volume)
{
    return volume.state->operations->kind;
}

std::uint64_t volume_offset(const fat_volume& volume)
{
    const fat_volume_state& state = *volume.state;
    return shown_offset(*state.disk, state.offset);
}

namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string trimmed(const unsigned char* bytes, std::size_t length)
{
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

bool power_of_two(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Whether the sector could be a FAT boot sector at all: a jump to the
// boot code, and a sector size, a cluster size, reserved sectors, FATs and
// a media byte such as a FAT volume has. What passes here and is still
// wrong is damage, told by read_boot_sector.
bool looks_like_boot_sector(const unsigned char* sector)
{
    std::uint32_t bytes_per_sector = le16(sector + 11);
    std::uint8_t media = sector[21];
    return (sector[0] == 0xEB || sector[0] == 0xE9) && bytes_per_sector >= 256 &&
           bytes_per_sector <= 4096 && power_of_two(bytes_per_sector) &&
           power_of_two(sector[13]) && le16(sector + 14) != 0 && sector[16] != 0 &&
           (media == 0xF0 || media >= 0xF8);
}

// The figures of the boot sector `sector` of a volume shown at `offset`
// that has `room` bytes to the end of its disk or partition, put in
// `volume`; false, with `why`, where they disagree with each other or the
// room.
bool read_boot_sector(const unsigned char* sector, std::uint64_t offset, std::uint64_t room,
                      fat_volume_state& volume, std::string& why)
{
    if (!looks_like_boot_sector(sector)) {
        why = "no FAT boot sector at offset " + number(offset);
        return false;
    }
    std::uint32_t bytes_per_sector = le16(sector + 11);
    std::uint32_t sectors_per_cluster = sector[13];
    std::uint32_t reserved = le16(sector + 14);
    std::uint32_t fats = sector[16];
    std::uint32_t root_slots = le16(sector + 17);
    std::uint32_t total = le16(sector + 19) != 0 ? le16(sector + 19) : le32(sector + 32);
    std::uint32_t fat16_sectors = le16(sector + 22);
    std::uint32_t fat_sectors = fat16_sectors != 0 ? fat16_sectors : le32(sector + 36);
    if (total == 0) {
        why = "the boot sector gives the volume no sectors";
        return false;
    }
    if (fat_sectors == 0) {
        why = "the boot sector gives the FAT no sectors";
        return false;
    }
    std::uint64_t bytes = std::uint64_t(total) * bytes_per_sector;
    if (bytes > room) {
        why = "the volume's " + number(bytes) + " bytes, from its boot sector, run past the end (" +
              number(room) + " bytes from offset " + number(offset) + ")";
        return false;
    }
    std::uint64_t root_sectors =
        (std::uint64_t(root_slots) * slot_bytes + bytes_per_sector - 1) / bytes_per_sector;
    std::uint64_t ahead = reserved + std::uint64_t(fats) * fat_sectors + root_sectors;
    if (ahead >= total) {
        why = "the boot sector's reserved sectors, FATs and root folder (" + number(ahead) +
              " sectors) leave no room for data in its " + number(total) + " sectors";
        return false;
    }
    std::uint64_t clusters = (total - ahead) / sectors_per_cluster;
    if (clusters == 0) {
        why = "the boot sector leaves room for no cluster";
        return false;
    }
    // The kind is the cluster count's, as the FAT format defines it.
    const fat_operations* operations = clusters < 4085    ? &fat12_operations
                                       : clusters < 65525 ? &fat16_operations
                                                          : &fat32_operations;
    const char* kind = fat_kind_name(operations->kind);
    if (clusters > 0x0FFFFFF5u) {
        why = "the boot sector's " + number(clusters) + " clusters are more than FAT32 numbers";
        return false;
    }
    if (operations->kind == fat_kind::fat32) {
        if (fat16_sectors != 0 || root_slots != 0) {
            why = "the boot sector has a FAT16 volume's fields, but its " + number(clusters) +
                  " clusters make it FAT32";
            return false;
        }
    } else if (fat16_sectors == 0) {
        why = std::string("the boot sector has a FAT32 volume's fields, but its ") +
              number(clusters) + " clusters make it " + kind;
        return false;
    } else if (root_slots == 0) {
        why = std::string("the boot sector gives no root folder, but its ") + number(clusters) +
              " clusters make it " + kind;
        return false;
    }
    std::uint64_t entries = clusters + 2;
    std::uint64_t fat_bytes = operations->kind == fat_kind::fat12 ? (entries * 3 + 1) / 2
                                                                 : entries * operations->entry_bytes;
    if (std::uint64_t(fat_sectors) * bytes_per_sector < fat_bytes) {
        why = "the boot sector's FAT of " + number(fat_sectors) +
              (fat_sectors == 1 ? " sector" : " sectors") + " is too small for its " +
              number(clusters) + " clusters";
        return false;
    }
    std::uint32_t root_cluster = 0;
    std::size_t label_at = 43;
    if (operations->kind == fat_kind::fat32) {
        root_cluster = le32(sector + 44);
        if (root_cluster < 2 || root_cluster > clusters + 1) {
            why = "the boot sector's root folder cluster " + number(root_cluster) +
                  " is outside the volume's clusters 2 to " + number(clusters + 1);
            return false;
        }
        label_at = 71;
    }
    // The label is there when the extended boot signature says so.
    volume.boot_label.clear();
    if (sector[label_at - 5] == 0x29)
        volume.boot_label = trimmed(sector + label_at, 11);
    volume.bytes = bytes;
    volume.operations = operations;
    volume.cluster_bytes = bytes_per_sector * sectors_per_cluster;
    volume.cluster_count = static_cast<std::uint32_t>(clusters);
    volume.root_cluster = root_cluster;
    volume.root_slots = operations->kind == fat_kind::fat32 ? 0 : root_slots;
    volume.fat_start = std::uint64_t(reserved) * bytes_per_sector;
    volume.root_start = volume.fat_start + std::uint64_t(fats) * fat_sectors * bytes_per_sector;
    volume.data_start = ahead * bytes_per_sector;
    volume.fat_bytes = fat_bytes;
    return true;
}

// Reads bytes of the volume, never outside it.
bool read_volume(const fat_volume_state& volume, std::uint64_t at, void* buffer,
                 std::size_t length, std::string& why)
{
    if (at > volume.bytes || length > volume.bytes - at) {
        why = "a read past the end of the volume, at byte " + number(at);
        return false;
    }
    return read_disk(*volume.disk, volume.offset + at, buffer, length, why);
}

// The window of a large FAT that a thread read last, kept for its next
// walk, since the files of a folder mostly have their chains in one: by
// the number of the volume it is of (0: none), never a pointer that a
// volume opened later could have again.
struct kept_fat_window {
    std::uint64_t volume = 0;
    std::uint64_t start = 0;
    std::vector<unsigned char> bytes;
};

thread_local kept_fat_window kept_window;
std::atomic<std::uint64_t> volumes_opened{0};

// Reads a cluster's entry of the volume's FAT: from the copy made at
// opening, or through the thread's window of it, read as needed.
bool fat_entry(const fat_volume_state& volume, std::uint32_t cluster, std::uint32_t& value,
               std::string& why)
{
    const fat_operations& operations = *volume.operations;
    std::uint64_t at = operations.entry_offset(cluster);
    if (!volume.fat.empty()) {
        value = operations.entry(volume.fat.data() + at, cluster);
        return true;
    }
    kept_fat_window& window = kept_window;
    if (window.volume != volume.number || at < window.start ||
        at + operations.entry_bytes > window.start + window.bytes.size()) {
        window.volume = 0;
        window.start = at / fat_window * fat_window;
        // One byte more than a window: a FAT12 entry may lie across its end.
        window.bytes.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(fat_window + 1, volume.fat_bytes - window.start)));
        if (!read_volume(volume, volume.fat_start + window.start, window.bytes.data(),
                         window.bytes.size(), why))
            return false;
        window.volume = volume.number;
    }
    value = operations.entry(window.bytes.data() + (at - window.start), cluster);
    return true;
}

// Where a cluster chain goes from one cluster.
enum class link { next, end, free, bad, outside };

link classify(const fat_volume_state& volume, std::uint32_t value)
{
    if (value >= volume.operations->end)
        return link::end;
    if (value == volume.operations->bad)
        return link::bad;
    if (value == 0)
        return link::free;
    if (value < 2 || value > volume.cluster_count + 1)
        return link::outside;
    return link::next;
}

bool cluster_inside(const fat_volume_state& volume, std::uint32_t cluster)
{
    return cluster >= 2 && cluster <= volume.cluster_count + 1;
}

std::string outside_text(const fat_volume_state& volume, std::uint32_t cluster)
{
    return "cluster " + number(cluster) + " is outside the volume's clusters 2 to " +
           number(std::uint64_t(volume.cluster_count) + 1);
}

// Walks the chain from `first` (a cluster inside the volume), calling
// `take` with each cluster, and stops after `most` clusters (`more`: the
// chain goes on) or at its end; false, with `why`, where the chain loops
// or leaves the clusters in use. Loops are caught as Brent finds cycles:
// a cluster kept at each power of two of steps, and met again only in a
// loop, so that no walk takes longer than the chain's length twice over.
template <typename Take>
bool walk_chain(const fat_volume_state& volume, std::uint32_t first, std::uint64_t most,
                bool& more, Take take, std::string& why)
{
    std::uint32_t kept = first;
    std::uint64_t power = 1, since_kept = 0;
    std::uint32_t cluster = first;
    std::uint64_t count = 0;
    more = false;
    for (;;) {
        if (!take(cluster, why))
            return false;
        if (++count == most) {
            std::uint32_t value;
            if (!fat_entry(volume, cluster, value, why))
                return false;
            more = classify(volume, value) != link::end;
            return true;
        }
        std::uint32_t value;
        if (!fat_entry(volume, cluster, value, why))
            return false;
        switch (classify(volume, value)) {
        case link::end:
            return true;
        case link::bad:
            why = "its cluster chain runs into a bad cluster after cluster " + number(cluster);
            return false;
        case link::free:
            why = "its cluster chain runs into a free cluster after cluster " + number(cluster);
            return false;
        case link::outside:
            why = "its cluster chain runs past the volume after cluster " + number(cluster) +
                  ": " + outside_text(volume, value);
            return false;
        case link::next:
            break;
        }
        cluster = value;
        if (cluster == kept) {
            why = "its cluster chain loops at cluster " + number(cluster);
            return false;
        }
        if (++since_kept == power) {
            kept = cluster;
            power *= 2;
            since_kept = 0;
        }
    }
}

// Calls `take` with runs of the folder's bytes as they lie in the volume
// (each at most a folder block or a cluster), the fixed root of FAT12 and
// FAT16 or a chain of clusters, its whole chain checked first.
template <typename Take>
bool read_folder_bytes(const fat_volume_state& volume, std::uint32_t first, Take take,
                       std::string& why)
{
    std::vector<unsigned char> block;
    if (first == 0 && volume.root_slots != 0) {
        std::uint64_t left = std::uint64_t(volume.root_slots) * slot_bytes;
        std::uint64_t at = volume.root_start;
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, folder_block)));
        while (left > 0) {
            std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            if (!read_volume(volume, at, block.data(), length, why))
                return false;
            if (!take(block.data(), length))
                return true;
            at += length;
            left -= length;
        }
        return true;
    }
    std::uint32_t start = first == 0 ? volume.root_cluster : first;
    if (!cluster_inside(volume, start)) {
        why = "its first " + outside_text(volume, start);
        return false;
    }
    std::uint64_t most_clusters =
        (most_folder_slots * slot_bytes + volume.cluster_bytes - 1) / volume.cluster_bytes;
    std::vector<std::uint32_t> chain;
    bool more;
    auto keep = [&chain](std::uint32_t cluster, std::string&) {
        chain.push_back(cluster);
        return true;
    };
    if (!walk_chain(volume, start, most_clusters, more, keep, why))
        return false;
    if (more) {
        why = "it holds more than " + number(most_folder_slots) + " entries";
        return false;
    }
    std::size_t per_block = std::max<std::size_t>(1, folder_block / volume.cluster_bytes);
    block.resize(per_block * volume.cluster_bytes);
    // Clusters that follow each other on the volume are read at once.
    for (std::size_t at = 0; at < chain.size();) {
        std::size_t run = 1;
        while (at + run < chain.size() && run < per_block && chain[at + run] == chain[at] + run)
            ++run;
        std::size_t length = run * volume.cluster_bytes;
        std::uint64_t position =
            volume.data_start + std::uint64_t(chain[at] - 2) * volume.cluster_bytes;
        if (!read_volume(volume, position, block.data(), length, why))
            return false;
        if (!take(block.data(), length))
            return true;
        at += run;
    }
    return true;
}

bool long_name_slot(const unsigned char* slot)
{
    return (slot[11] & 0x3F) == 0x0F;
}

bool dot_slot(const unsigned char* slot)
{
    return std::memcmp(slot, ".          ", 11) == 0 || std::memcmp(slot, "..         ", 11) == 0;
}

// The entry in the 32 bytes of `slot`, a live entry that is no long name,
// label, `.` or `..`.
fat_dir_entry read_slot(const fat_volume_state& volume, const unsigned char* slot)
{
    fat_dir_entry entry;
    unsigned char base[8];
    std::memcpy(base, slot, 8);
    // 0xE5 marks a deleted entry, so a name that starts with that byte (a
    // Shift_JIS lead byte) is stored with 0x05.
    if (base[0] == 0x05)
        base[0] = 0xE5;
    entry.name = trimmed(base, 8);
    std::string extension = trimmed(slot + 8, 3);
    if (!extension.empty())
        entry.name += "." + extension;
    entry.attributes = slot[11];
    entry.folder = (slot[11] & fat_folder) != 0;
    entry.first_cluster = le16(slot + 26);
    if (volume.operations->kind == fat_kind::fat32)
        entry.first_cluster |= std::uint32_t(le16(slot + 20)) << 16;
    entry.size = entry.folder ? 0 : le32(slot + 28);
    if (entry.folder && entry.first_cluster == volume.root_cluster)
        entry.first_cluster = 0;
    entry.stamp_valid = decode_stamp(le16(slot + 24), le16(slot + 22), entry.stamp);
    return entry;
}

// The label in the root folder's entries, where it has one.
bool root_label(const fat_volume_state& volume, std::string& label, std::string& why)
{
    bool found = false;
    auto look = [&](const unsigned char* bytes, std::size_t length) {
        for (std::size_t at = 0; at + slot_bytes <= length; at += slot_bytes) {
            const unsigned char* slot = bytes + at;
            if (slot[0] == 0x00)
                return false;
            if (slot[0] != 0xE5 && !long_name_slot(slot) && (slot[11] & fat_volume_label) != 0) {
                label = trimmed(slot, 11);
                found = true;
                return false;
            }
        }
        return true;
    };
    return read_folder_bytes(volume, 0, look, why) && found;
}

// Opens the volume at byte `offset` of `disk` with `room` bytes to its
// end; the FAT is read at once only when `cache` says so.
bool open_at(fat_volume& volume, const std::shared_ptr<const disk_image>& disk,
             std::uint64_t offset, std::uint64_t room, bool cache, std::string& error)
{
    fat_volume_state& state = *volume.state;
    state = fat_volume_state();
    state.disk = disk;
    std::uint64_t shown = shown_offset(*disk, offset);
    unsigned char sector[boot_sector_bytes];
    if (room < sizeof sector) {
        error = "no FAT boot sector at offset " + number(shown) + ": the file ends first";
        return false;
    }
    if (!read_disk(*disk, offset, sector, sizeof sector, error))
        return false;
    if (!read_boot_sector(sector, shown, room, state, error))
        return false;
    state.offset = offset;
    state.number = ++volumes_opened;
    if (cache && state.fat_bytes <= most_fat_cached) {
        state.fat.resize(static_cast<std::size_t>(state.fat_bytes) + 1);
        if (!read_volume(state, state.fat_start, state.fat.data(),
                         static_cast<std::size_t>(state.fat_bytes), error)) {
            state.fat.clear();
            return false;
        }
    }
    return true;
}

// The room a partition's volume has: the partition, as far as the disk goes.
std::uint64_t partition_room(const disk_image& disk, const disk_partition& part)
{
    if (part.start >= disk.size)
        return 0;
    return std::min(part.length, disk.size - part.start);
}

// The disk that `image` holds, and its partition table.
bool open_layout(const image_file& image, std::shared_ptr<disk_image>& disk,
                 partition_table& table, std::string& error)
{
    disk = std::make_shared<disk_image>();
    if (!open_disk(image, *disk, error))
        return false;
    volume_probe probe;
    probe.boot_sector = looks_like_boot_sector;
    probe.sound_volume = [&disk](std::uint64_t start, std::uint64_t length) {
        fat_volume volume;
        std::string why;
        return open_at(volume, disk, start, partition_room(*disk, {0, start, length}), false, why);
    };
    return read_partition_table(*disk, probe, table, error);
}

void add_found(const fat_volume& volume, int partition_number, std::vector<fat_volume_found>& found)
{
    const fat_volume_state& state = *volume.state;
    std::string label, why;
    if (!root_label(state, label, why))
        label = state.boot_label;
    if (label.empty())
        label = "NO NAME";
    found.push_back({partition_number, shown_offset(*state.disk, state.offset),
                     state.operations->kind, state.bytes, label, state.offset == 0});
}

}

bool find_volumes(const image_file& image, std::vector<fat_volume_found>& found, std::string& error)
{
    found.clear();
    std::shared_ptr<disk_image> disk;
    partition_table table;
    if (!open_layout(image, disk, table, error))
        return false;
    fat_volume volume;
    std::string why;
    if (table.kind != nullptr) {
        for (const disk_partition& part : table.partitions)
            if (open_at(volume, disk, part.start, partition_room(*disk, part), false, why))
                add_found(volume, part.number, found);
        return true;
    }
    std::uint64_t searched = std::min(disk->size, boot_sector_search) / search_step * search_step;
    if (searched == 0)
        return true;
    std::vector<unsigned char> start(static_cast<std::size_t>(searched));
    if (!read_disk(*disk, 0, start.data(), start.size(), error))
        return false;
    for (std::uint64_t at = 0; at + search_step <= searched; at += search_step) {
        if (!looks_like_boot_sector(start.data() + at) ||
            !open_at(volume, disk, at, disk->size - at, false, why))
            continue;
        add_found(volume, 0, found);
        // Whatever lies inside the volume is its own.
        at += (volume.state->bytes + search_step - 1) / search_step * search_step - search_step;
    }
    return true;
}

std::string volume_line(const fat_volume_found& volume)
{
    return (volume.partition == 0 ? std::string("-") : number(volume.partition)) + " " +
           number(volume.offset) + " " + fat_kind_name(volume.kind) + " " + number(volume.size) +
           " " + volume.label;
}

bool open_volume(fat_volume& volume, const image_file& image, std::uint64_t offset,
                 std::string& error)
{
    auto disk = std::make_shared<disk_image>();
    std::uint64_t at;
    if (!open_disk(image, *disk, error) || !disk_offset(*disk, offset, at, error))
        return false;
    return open_at(volume, disk, at, at > disk->size ? 0 : disk->size - at, true, error);
}

bool open_disk_volume(fat_volume& volume, const image_file& image, std::string& error)
{
    std::shared_ptr<disk_image> disk;
    partition_table table;
    if (!open_layout(image, disk, table, error))
        return false;
    if (open_at(volume, disk, 0, disk->size, true, error))
        return true;
    // A PC-98 disk starts with its boot loader, never a volume.
    if (table.kind != nullptr && std::strcmp(table.kind, "PC-98") == 0)
        error = "its PC-98 partition table holds no sound FAT volume";
    return false;
}

bool open_partition(fat_volume& volume, const image_file& image, int partition_number,
                    std::string& error)
{
    std::shared_ptr<disk_image> disk;
    partition_table table;
    if (!open_layout(image, disk, table, error))
        return false;
    if (table.kind == nullptr) {
        error = "no partition table";
        return false;
    }
    for (const disk_partition& part : table.partitions) {
        if (part.number != partition_number)
            continue;
        std::string why;
        if (open_at(volume, disk, part.start, partition_room(*disk, part), true, why))
            return true;
        error = "partition " + number(partition_number) + " holds no sound FAT volume: " + why;
        return false;
    }
    error = "no partition " + number(partition_number);
    return false;
}

bool read_folder(const fat_volume& volume, std::uint32_t first_cluster,
                 std::vector<fat_dir_entry>& entries, std::string& error)
{
    entries.clear();
    const fat_volume_state& state = *volume.state;
    auto read_slots = [&](const unsigned char* bytes, std::size_t length) {
        for (std::size_t at = 0; at + slot_bytes <= length; at += slot_bytes) {
            const unsigned char* slot = bytes + at;
            // A first byte 0 ends the folder: no entry follows it.
            if (slot[0] == 0x00)
                return false;
            if (slot[0] == 0xE5 || long_name_slot(slot) || (slot[11] & fat_volume_label) != 0 ||
                dot_slot(slot))
                continue;
            entries.push_back(read_slot(state, slot));
        }
        return true;
    };
    return read_folder_bytes(state, first_cluster, read_slots, error);
}

bool check_file_chain(const fat_volume& volume, const fat_dir_entry& entry, std::string& error)
{
    const fat_volume_state& state = *volume.state;
    std::uint64_t needed = (std::uint64_t(entry.size) + state.cluster_bytes - 1) / state.cluster_bytes;
    if (entry.first_cluster == 0) {
        if (needed == 0)
            return true;
        error = "its " + number(entry.size) + " bytes need " + number(needed) +
                " clusters, it has none";
        return false;
    }
    if (!cluster_inside(state, entry.first_cluster)) {
        error = "its first " + outside_text(state, entry.first_cluster);
        return false;
    }
    std::uint64_t count = 0;
    bool more;
    auto counted = [&count](std::uint32_t, std::string&) {
        ++count;
        return true;
    };
    // No chain is longer than the volume has clusters: a walk that would
    // go on is a loop that the walk catches first.
    if (!walk_chain(state, entry.first_cluster, std::uint64_t(state.cluster_count) + 1, more,
                    counted, error))
        return false;
    if (more) {
        error = "its cluster chain is longer than the volume has clusters";
        return false;
    }
    if (count < needed) {
        error = "its " + number(entry.size) + " bytes need " + number(needed) +
                " clusters, its chain has " + number(count);
        return false;
    }
    return true;
}
