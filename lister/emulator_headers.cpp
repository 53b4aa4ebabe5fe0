// The headers that PC-98 emulators put in front of a bare disk: Anex86's
// (HDI for hard disks, FDI for floppies, one layout) and T98-Next's (NHD).
// The disk follows the header whole, sector after sector; each field of
// the header is checked against the others and against the file's size.
#include "image_formats.h"

#include "little_endian.h"

#include <cstring>

namespace {

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

// The geometry as a message shows it.
std::string geometry_figures(const disk_geometry& geometry)
{
    return number(geometry.cylinders) + " cylinders of " + number(geometry.heads) + " heads of " +
           number(geometry.sectors) + " sectors of " + number(geometry.sector_bytes) + " bytes";
}

// The geometry with the bytes it makes.
std::string geometry_text(const disk_geometry& geometry, std::uint64_t bytes)
{
    return geometry_figures(geometry) + " (" + number(bytes) + " bytes)";
}

std::uint64_t geometry_bytes(const disk_geometry& geometry)
{
    return std::uint64_t(geometry.cylinders) * geometry.heads * geometry.sectors *
           geometry.sector_bytes;
}

// A track's sectors and a cylinder's heads are bytes of a PC-98's
// partition entries, and of the BIOS calls that read them.
constexpr std::uint32_t most_heads = 255;
constexpr std::uint32_t most_sectors = 255;

// Checks the sector size, that no figure of the geometry is 0, and that
// its heads and sectors a track are such as a disk has.
bool check_geometry(const char* format, const disk_geometry& geometry, std::string& why)
{
    std::string header = std::string("the ") + format + " header";
    if (!dos_sector_size(geometry.sector_bytes)) {
        why = header + "'s sector size of " + number(geometry.sector_bytes) +
              " bytes is none of 256, 512, 1024, 2048 and 4096";
        return false;
    }
    if (geometry.cylinders == 0 || geometry.heads == 0 || geometry.sectors == 0) {
        why = header + "'s geometry, " + geometry_figures(geometry) + ", has no sectors";
        return false;
    }
    if (geometry.heads > most_heads || geometry.sectors > most_sectors) {
        why = header + "'s geometry, " + geometry_figures(geometry) + ", has more than " + number(most_heads) + " heads or sectors a track";
        return false;
    }
    return true;
}

constexpr char nhd_signature[] = "T98HDDIMAGE.R0";   // and its zero byte
constexpr std::size_t nhd_fields_end = 0x11E;

constexpr std::size_t anex86_fields_end = 32;

// Anex86 names its floppies' images FDI; a floppy has at most 2 heads and
// fewer than 100 cylinders.
const char* anex86_format(const disk_geometry& geometry)
{
    return geometry.heads <= 2 && geometry.cylinders < 100 ? "FDI" : "HDI";
}

}

probe_result probe_nhd(const image_file& file, file_start start, disk_image& disk,
                       std::string& why)
{
    if (start.length < sizeof nhd_signature ||
        std::memcmp(start.bytes, nhd_signature, sizeof nhd_signature) != 0)
        return probe_result::not_this;
    std::uint64_t file_bytes = image_size(file);
    if (start.length < nhd_fields_end) {
        why = "the NHD header is cut short: the file ends at byte " + number(file_bytes);
        return probe_result::refused;
    }
    std::uint64_t header_bytes = le32(start.bytes + 0x110);
    disk.geometry.cylinders = le32(start.bytes + 0x114);
    disk.geometry.heads = le16(start.bytes + 0x118);
    disk.geometry.sectors = le16(start.bytes + 0x11A);
    disk.geometry.sector_bytes = le16(start.bytes + 0x11C);
    if (header_bytes < nhd_fields_end || header_bytes > file_bytes) {
        why = "the NHD header's size of " + number(header_bytes) + " bytes is not from " +
              number(nhd_fields_end) + " to the file's " + number(file_bytes);
        return probe_result::refused;
    }
    if (!check_geometry("NHD", disk.geometry, why))
        return probe_result::refused;
    std::uint64_t disk_bytes = geometry_bytes(disk.geometry);
    if (disk_bytes > file_bytes - header_bytes) {
        why = "the NHD header's geometry, " + geometry_text(disk.geometry, disk_bytes) +
              ", runs past the end of the file (" + number(file_bytes) + " bytes, the header's " +
              number(header_bytes) + " among them)";
        return probe_result::refused;
    }
    disk.format = "NHD";
    disk.start = header_bytes;
    disk.size = disk_bytes;
    return probe_result::read;
}

// The header claims the file where its first four bytes are zero and it
// gives itself a size of whole 32-byte rows and its data some bytes.
probe_result probe_anex86(const image_file& file, file_start start, disk_image& disk,
                          std::string& why)
{
    if (start.length < anex86_fields_end)
        return probe_result::not_this;
    std::uint64_t header_bytes = le32(start.bytes + 8);
    std::uint64_t data_bytes = le32(start.bytes + 12);
    if (le32(start.bytes) != 0 || header_bytes < anex86_fields_end || header_bytes % 32 != 0 ||
        data_bytes == 0)
        return probe_result::not_this;
    disk.geometry.sector_bytes = le32(start.bytes + 16);
    disk.geometry.sectors = le32(start.bytes + 20);
    disk.geometry.heads = le32(start.bytes + 24);
    disk.geometry.cylinders = le32(start.bytes + 28);
    const char* format = anex86_format(disk.geometry);
    std::uint64_t file_bytes = image_size(file);
    if (header_bytes > file_bytes || data_bytes > file_bytes - header_bytes) {
        why = std::string("the ") + format + " header's " + number(data_bytes) +
              " bytes of data from byte " + number(header_bytes) +
              " run past the end of the file (" + number(file_bytes) + " bytes)";
        return probe_result::refused;
    }
    if (!check_geometry(format, disk.geometry, why))
        return probe_result::refused;
    std::uint64_t disk_bytes = geometry_bytes(disk.geometry);
    if (disk_bytes != data_bytes) {
        why = std::string("the ") + format + " header's geometry, " +
              geometry_text(disk.geometry, disk_bytes) + ", is not its " + number(data_bytes) +
              " bytes of data";
        return probe_result::refused;
    }
    disk.format = format;
    disk.start = header_bytes;
    disk.size = data_bytes;
    return probe_result::read;
}
