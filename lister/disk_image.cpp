// The disk an image file holds (see disk_image.h): each format's probe
// tried in turn on the file's first bytes, the file itself a bare disk
// where none claims it; and the disk's bytes read where they lie.
#include "disk_image.h"

#include "image_formats.h"

#include <algorithm>

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 1024 & 1023 is 0,
// but 768 & 767 is 512 and fails.
bool dos_sector_size(std::uint64_t bytes)
{
    return bytes >= 256 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

bool open_disk(const image_file& file, disk_image& disk, std::string& why)
{
    disk = disk_image();
    disk.file = &file;
    disk.size = image_size(file);
    unsigned char bytes[probed_bytes];
    file_start start{bytes, static_cast<std::size_t>(std::min<std::uint64_t>(disk.size, probed_bytes))};
    if (!read_image(file, 0, bytes, start.length, why))
        return false;
    for (auto probe : {probe_nhd, probe_d88, probe_anex86}) {
        // Each probe fills a fresh image, so fields set by one that then declines or refuses never
        // reach `disk`. `file` is set here because the move below replaces the whole of `disk`.
        disk_image found;
        found.file = &file;
        switch (probe(file, start, found, why)) {
        case probe_result::not_this:
            continue;
        case probe_result::read:
            disk = std::move(found);
            return true;
        case probe_result::refused:
            return false;
        }
    }
    return true;
}

bool read_disk(const disk_image& disk, std::uint64_t at, void* buffer, std::size_t length,
               std::string& why)
{
    // Testing `at` first keeps the subtraction from wrapping, and `at + length`, which could
    // overflow, is never formed.
    if (at > disk.size || length > disk.size - at) {
        why = "a read past the end of the disk, at byte " + std::to_string(at);
        return false;
    }
    if (disk.sector_places.empty())
        return read_image(*disk.file, disk.start + at, buffer, length, why);
    auto* into = static_cast<unsigned char*>(buffer);
    std::uint64_t sector_bytes = disk.geometry.sector_bytes;
    while (length > 0) {
        std::uint64_t within = at % sector_bytes;
        // A piece ends at its sector's edge, as the next sector may lie anywhere in the file. With
        // 1024-byte sectors, 100 bytes at 1000 are read as 24 from sector 0 and 76 from sector 1.
        std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, sector_bytes - within));
        std::uint64_t place = disk.sector_places[static_cast<std::size_t>(at / sector_bytes)];
        if (!read_image(*disk.file, place + within, into, piece, why))
            return false;
        into += piece;
        at += piece;
        length -= piece;
    }
    return true;
}

std::uint64_t shown_offset(const disk_image& disk, std::uint64_t at)
{
    return disk.start + at;
}

bool disk_offset(const disk_image& disk, std::uint64_t offset, std::uint64_t& at, std::string& why)
{
    // Without this test the unsigned subtraction below would wrap. An offset past the disk's end
    // passes here and is left to read_disk to refuse.
    if (offset < disk.start) {
        why = "offset " + std::to_string(offset) + " lies in the " + disk.format + " header, whose " +
              std::to_string(disk.start) + " bytes come before the disk";
        return false;
    }
    at = offset - disk.start;
    return true;
}
