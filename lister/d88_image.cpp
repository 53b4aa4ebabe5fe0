// A D88 floppy image: a header with the disk's size and a table of where
// each track lies, and in each track its sectors, each behind a header of
// 16 bytes that gives its number and its size. The disk is read as DOS
// sees it: the tracks in table order, none missing before the last, the
// sectors of each in the order of their numbers from 1, every track
// alike. Of a file that holds several disks, the first is read.
#include "image_formats.h"

#include "little_endian.h"

#include <algorithm>
#include <vector>

namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

// The header is one of two sizes, its track table of 160 or 164 entries.
constexpr std::uint32_t short_header = 0x2A0;
constexpr std::uint32_t long_header = 0x2B0;
constexpr std::size_t table_start = 0x20;
constexpr std::size_t sector_header = 16;

// The media byte: 2D, 2DD and 2HD floppies have two sides, 1D and 1DD one.
bool known_media(std::uint8_t media, std::uint32_t& heads)
{
    heads = media == 0x30 || media == 0x40 ? 1 : 2;
    return media == 0x00 || media == 0x10 || media == 0x20 || media == 0x30 || media == 0x40;
}

// One track's sectors: how many and their size, and where each one's
// bytes lie in the file, by its number.
struct track_sectors {
    std::uint32_t count = 0;
    std::uint32_t bytes = 0;
    std::vector<std::uint64_t> places;
};

// Reads the sector headers of the track at `at`, which runs at most to
// `end`; false, with `why`, where they disagree or leave a number out.
bool read_track(const image_file& file, std::uint32_t track, std::uint64_t at, std::uint64_t end,
                track_sectors& sectors, std::string& why)
{
    std::string name = "the D88 track " + number(track);
    unsigned char header[sector_header];
    sectors = track_sectors();
    for (std::uint32_t index = 0; index == 0 || index < sectors.count; ++index) {
        if (at + sector_header > end) {
            why = name + "'s sector header at byte " + number(at) + " runs past the disk's end";
            return false;
        }
        if (!read_image(file, at, header, sizeof header, why))
            return false;
        std::uint32_t number_of = header[2];
        std::uint32_t bytes = le16(header + 14);
        if (index == 0) {
            sectors.count = le16(header + 4);
            sectors.bytes = bytes;
            if (sectors.count == 0 || sectors.count > 255) {
                why = name + " gives itself " + number(sectors.count) + " sectors";
                return false;
            }
            sectors.places.assign(sectors.count, 0);
        }
        if (header[3] > 7 || bytes != 128u << header[3]) {
            why = name + "'s sector " + number(number_of) + " holds " + number(bytes) +
                  " bytes, its size code " + number(header[3]) + " says otherwise";
            return false;
        }
        if (bytes != sectors.bytes) {
            why = name + "'s sector " + number(number_of) + " holds " + number(bytes) +
                  " bytes, its first sector " + number(sectors.bytes);
            return false;
        }
        if (number_of < 1 || number_of > sectors.count) {
            why = name + " holds a sector " + number(number_of) + ", outside its sectors 1 to " +
                  number(sectors.count);
            return false;
        }
        if (sectors.places[number_of - 1] != 0) {
            why = name + " holds sector " + number(number_of) + " twice";
            return false;
        }
        if (at + sector_header + bytes > end) {
            why = name + "'s sector " + number(number_of) + " runs past the disk's end";
            return false;
        }
        sectors.places[number_of - 1] = at + sector_header;
        at += sector_header + bytes;
    }
    return true;
}

}

probe_result probe_d88(const image_file& file, file_start start, disk_image& disk,
                       std::string& why)
{
    if (start.length < table_start + 4)
        return probe_result::not_this;
    std::uint32_t header_bytes = le32(start.bytes + table_start);
    std::uint32_t heads;
    if ((header_bytes != short_header && header_bytes != long_header) ||
        !known_media(start.bytes[0x1B], heads) || start.length < header_bytes)
        return probe_result::not_this;
    std::uint64_t file_bytes = image_size(file);
    std::uint64_t disk_bytes = le32(start.bytes + 0x1C);
    if (disk_bytes < header_bytes || disk_bytes > file_bytes) {
        why = "the D88 header's disk size of " + number(disk_bytes) + " bytes is not from " +
              number(header_bytes) + " to the file's " + number(file_bytes);
        return probe_result::refused;
    }
    // Tracks no one formatted have the offset 0, or, by some tools, the
    // disk's end; only such tracks may follow the last one there is.
    std::uint32_t entries = (header_bytes - table_start) / 4;
    std::vector<std::uint64_t> tracks;
    std::uint32_t missing = entries;
    for (std::uint32_t track = 0; track < entries; ++track) {
        std::uint64_t at = le32(start.bytes + table_start + 4 * track);
        if (at == 0 || at == disk_bytes) {
            missing = std::min(missing, track);
            continue;
        }
        if (missing < track) {
            why = "the D88 track table has no track " + number(missing) + ", and track " +
                  number(track) + " follows";
            return probe_result::refused;
        }
        if (at < header_bytes || at > disk_bytes) {
            why = "the D88 track " + number(track) + " at byte " + number(at) +
                  " lies outside the disk's bytes " + number(header_bytes) + " to " +
                  number(disk_bytes);
            return probe_result::refused;
        }
        tracks.push_back(at);
    }
    if (tracks.empty()) {
        why = "the D88 track table holds no track";
        return probe_result::refused;
    }
    track_sectors first, sectors;
    for (std::uint32_t track = 0; track < tracks.size(); ++track) {
        if (!read_track(file, track, tracks[track], disk_bytes, track == 0 ? first : sectors, why))
            return probe_result::refused;
        if (track == 0) {
            if (!dos_sector_size(first.bytes)) {
                why = "the D88 track 0 has sectors of " + number(first.bytes) +
                      " bytes, which DOS reads none of";
                return probe_result::refused;
            }
            disk.sector_places = first.places;
            continue;
        }
        if (sectors.count != first.count || sectors.bytes != first.bytes) {
            why = "the D88 track " + number(track) + " has " + number(sectors.count) +
                  " sectors of " + number(sectors.bytes) + " bytes, track 0 " +
                  number(first.count) + " of " + number(first.bytes);
            return probe_result::refused;
        }
        disk.sector_places.insert(disk.sector_places.end(), sectors.places.begin(),
                                  sectors.places.end());
    }
    disk.format = "D88";
    disk.geometry.sector_bytes = first.bytes;
    disk.geometry.sectors = first.count;
    disk.geometry.heads = heads;
    disk.geometry.cylinders = static_cast<std::uint32_t>((tracks.size() + heads - 1) / heads);
    disk.size = std::uint64_t(disk.sector_places.size()) * first.bytes;
    return probe_result::read;
}
