// The image formats that open_disk (disk_image.h) tries in turn, one
// probe each: the emulators' headers (emulator_headers.cpp) and D88's
// track table (d88_image.cpp). Each is given the file's first bytes.
#ifndef TREVOLK_LISTER_IMAGE_FORMATS_H
#define TREVOLK_LISTER_IMAGE_FORMATS_H

#include "disk_image.h"

#include <cstddef>
#include <string>

// What a probe made of a file: not of its format; read, `disk` set; or of
// its format by its claim, and refused, `why` saying what is wrong.
enum class probe_result { not_this, read, refused };

// The file's first bytes as the probes see them: `length` of them, fewer
// where the file is shorter.
struct file_start {
    const unsigned char* bytes;
    std::size_t length;
};
constexpr std::size_t probed_bytes = 1024;

// T98-Next's hard-disk image: its signature, then the header's size and
// the disk's geometry.
probe_result probe_nhd(const image_file& file, file_start start, disk_image& disk,
                       std::string& why);

// D88: a header, a table of where each track lies, and each sector behind
// a header of its own.
probe_result probe_d88(const image_file& file, file_start start, disk_image& disk,
                       std::string& why);

// Anex86's header, one layout for hard disks (HDI) and floppies (FDI): four
// zero bytes, then the header's size, the data's, and the geometry.
probe_result probe_anex86(const image_file& file, file_start start, disk_image& disk,
                          std::string& why);

// Whether `bytes` is a sector size a DOS disk has: a power of two from 256
// to 4096.
bool dos_sector_size(std::uint64_t bytes);

#endif
