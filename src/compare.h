// Decides which of the two current entries comes first in path order and
// whether that one is a file or a directory. The same byte order is the
// order in which every list must be sorted.
#ifndef TREVOLK_COMPARE_H
#define TREVOLK_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "list_reader.h"

enum outcome {
    SRC_ONLY_FILE = 1,
    DST_ONLY_FILE = 2,
    SAME_FILE = 3,
    SRC_ONLY_DIR = 4,
    DST_ONLY_DIR = 5,
    SAME_DIR = 6,
};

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

// How many leading bytes `a` and `b` share, looking at the first `n`, for
// fields that can be read `word_slack` bytes past `n`: the last word is
// compared whole, and a difference past `n` counts as `n`. The first
// `known` bytes (at most `n`) are taken as shared without a look.
inline std::size_t padded_common_prefix(const char* a, const char* b, std::size_t n,
                                        std::size_t known = 0)
{
    for (std::size_t i = known; i < n; i += 8) {
        std::uint64_t differ = load_word(a + i) ^ load_word(b + i);
        if (differ != 0) {
            std::size_t same = i + first_nonzero(differ);
            return same < n ? same : n;
        }
    }
    return n;
}

// The order of two byte strings that share their first `same` bytes and
// differ at byte `same` unless one ends there: negative when `a` sorts
// first, zero when equal, positive when `b` sorts first.
inline int order_after(const char* a, std::size_t a_length, const char* b, std::size_t b_length,
                       std::size_t same)
{
    if (same < a_length && same < b_length)
        return static_cast<unsigned char>(a[same]) - static_cast<unsigned char>(b[same]);
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Unsigned byte order, a proper prefix first, for strings of any length.
inline int byte_order(const char* a, std::size_t a_length, const char* b, std::size_t b_length)
{
    int order = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (order != 0)
        return order;
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// `byte_order` for fields that can be read `word_slack` bytes past their
// ends, as the fields of a `list_entry`, that share their first `known`
// bytes.
inline int padded_byte_order(const char* a, std::size_t a_length, const char* b, std::size_t b_length,
                             std::size_t known = 0)
{
    std::size_t n = a_length < b_length ? a_length : b_length;
    return order_after(a, a_length, b, b_length, padded_common_prefix(a, b, n, known));
}

// Compares the source path with the destination path, which are known to
// share their first `known` bytes. For SRC_ONLY_DIR and DST_ONLY_DIR the
// path that sorted first loses its trailing backslash, as the script writes
// it. At most one of the two may be at its end.
outcome compare_entries(list_entry& source, list_entry& destination, std::size_t known = 0);

#endif
