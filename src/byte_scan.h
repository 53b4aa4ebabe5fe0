// Byte scanning a word at a time: loading a word in memory order, finding
// the first byte of interest in it, and the common prefix of two fields.
// The reader's token scan and every comparison are built on these.
#ifndef TREVOLK_BYTE_SCAN_H
#define TREVOLK_BYTE_SCAN_H

#include <cstddef>
#include <cstdint>

constexpr std::size_t word_size = 8;
constexpr std::uint64_t byte_ones = 0x0101010101010101u;

// Eight bytes in memory order, lowest address in the lowest bits, whatever
// the machine's byte order; compilers make this one load.
inline std::uint64_t load_word(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
           std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 | std::uint64_t(p[5]) << 40 |
           std::uint64_t(p[6]) << 48 | std::uint64_t(p[7]) << 56;
}

// Which byte each bit of a word is in, indexed by the top six bits of the
// bit times a de Bruijn sequence, which differ for each of the 64 bits.
constexpr std::uint64_t de_bruijn = 0x03F79D71B4CB0A89u;

struct bit_byte_table {
    unsigned char byte_of[64];
    constexpr bit_byte_table() : byte_of()
    {
        for (int bit = 0; bit < 64; ++bit)
            byte_of[((std::uint64_t(1) << bit) * de_bruijn) >> 58] = static_cast<unsigned char>(bit / 8);
    }
};
constexpr bit_byte_table bit_bytes;

// Index of the lowest byte that is not zero, for a non-zero word.
inline std::size_t first_nonzero(std::uint64_t word)
{
    return bit_bytes.byte_of[((word & (0 - word)) * de_bruijn) >> 58];
}

// Zero when no byte of `word` is below 0x21; otherwise the lowest byte
// whose high bit is set is the first such byte. Subtracting 0x21 from a
// byte leaves its high bit set only if it was below 0x21 or 0x80 or more,
// and the second kind is masked out by `~word`. A byte below 0x21 borrows
// from the byte above it, which may flag that byte too: only bytes above
// the first one can be wrong, and they are never looked at.
inline std::uint64_t low_bytes(std::uint64_t word)
{
    return (word - 0x21 * byte_ones) & ~word & (0x80 * byte_ones);
}

// How many leading bytes `a` and `b` share, looking at the first `n`, for
// fields that can be read a word past `n`: the last word is compared whole,
// and a difference past `n` counts as `n`. The first `known` bytes (at most
// `n`) are taken as shared without a look.
inline std::size_t padded_common_prefix(const char* a, const char* b, std::size_t n,
                                        std::size_t known = 0)
{
    for (std::size_t i = known; i < n; i += word_size) {
        std::uint64_t differ = load_word(a + i) ^ load_word(b + i);
        if (differ != 0) {
            std::size_t same = i + first_nonzero(differ);
            return same < n ? same : n;
        }
    }
    return n;
}

#endif
