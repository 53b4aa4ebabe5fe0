// Little-endian numbers read from a disk's bytes, as every PC format
// stores them.
#ifndef TREVOLK_LISTER_LITTLE_ENDIAN_H
#define TREVOLK_LISTER_LITTLE_ENDIAN_H

#include <cstdint>

inline std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

#endif
