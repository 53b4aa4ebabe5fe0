// A disk image held in memory, given sparsely, for the FAT reader's fuzz
// target: the host's image calls (host.h) spelt over it, with every read
// checked to lie inside the image.
#ifndef TREVOLK_FUZZ_IMAGE_IN_MEMORY_H
#define TREVOLK_FUZZ_IMAGE_IN_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "host.h"

// The image spelt by `bytes`: its size in bytes (4 bytes, little-endian:
// up to 4 GiB, enough for a FAT too large to be read whole), then pieces
// of it, each its offset (4 bytes), its length (2 bytes) and that many
// bytes; a later piece over an earlier one, and bytes no piece gives are
// zero. Input that ends inside a piece ends there. `bytes` must outlive
// the image.
void hold_in_memory(image_file& image, const std::uint8_t* bytes, std::size_t size);

#endif
