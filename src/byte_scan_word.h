// The scanner's vector as one 64-bit word: eight bytes handled at once with
// plain integer operations, for every compiler and machine. A byte matches
// when its high bit is set in the word that an operation returns (or, for
// `bytes_differ`, when any of its bits is).
//
// The subtract-and-mask tests borrow from one byte into the next, so a
// match can make bytes above it match too: only the lowest match, and
// whether there is one, are exact. Every scan looks at nothing else.
#ifndef TREVOLK_BYTE_SCAN_WORD_H
#define TREVOLK_BYTE_SCAN_WORD_H

#include <cstddef>
#include <cstdint>

TREVOLK_SCAN_BEGIN

constexpr std::size_t vector_size = 8;

struct byte_vector {
    std::uint64_t bits;
};

constexpr std::uint64_t byte_ones = 0x0101010101010101u;
constexpr std::uint64_t byte_highs = 0x8080808080808080u;
constexpr std::uint64_t byte_lows = 0x7F7F7F7F7F7F7F7Fu;

// Eight bytes in memory order, lowest address in the lowest bits.
inline byte_vector load_vector(const void* at)
{
    return {load_little_endian_64(at)};
}

inline void store_vector(void* at, byte_vector v)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v.bits >> (8 * i));
}

// Bytes below `c`, for `c` up to 0x80. Subtracting `c` leaves a byte's
// high bit set only if it was below `c` or 0x80 or more, and `~v` masks out
// the second kind.
inline byte_vector bytes_below(byte_vector v, unsigned char c)
{
    return {(v.bits - c * byte_ones) & ~v.bits & byte_highs};
}

// Bytes below `c` (1 to 0x7F), as `bytes_below`, or from 0x80 on: a byte's own high
// bit. No byte from 0x80 on borrows when `c` is subtracted, so the lowest
// match stays exact.
inline byte_vector bytes_below_or_high(byte_vector v, unsigned char c)
{
    return {((v.bits - c * byte_ones) | v.bits) & byte_highs};
}

// Bytes equal to `c` are those of `v ^ c` below 1. Below 0x80 `c` leaves
// the high bits as they are, so `~v` stands for `~(v ^ c)`, as in every
// other test here: several tests joined by `|` then share that mask.
inline byte_vector bytes_equal(byte_vector v, unsigned char c)
{
    std::uint64_t differ = v.bits ^ c * byte_ones;
    std::uint64_t high_clear = c < 0x80 ? ~v.bits : ~differ;
    return {(differ - byte_ones) & high_clear & byte_highs};
}

// Bytes from `low` to `high`, both from 1 to 0x7E. Exact: the low seven
// bits of each byte are added to and subtracted from without a carry or a
// borrow leaving the byte.
inline byte_vector bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    std::uint64_t seven = v.bits & byte_lows;
    std::uint64_t not_above = (0x80 + high) * byte_ones - seven;
    std::uint64_t not_below = seven + (0x80 - low) * byte_ones;
    return {not_above & not_below & ~v.bits & byte_highs};
}

// Bytes from `low` to `high`, both from 0x80 to 0xFF: as `bytes_between`,
// on the low seven bits of the bytes whose high bit is set. Exact.
inline byte_vector high_bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    std::uint64_t seven = v.bits & byte_lows;
    std::uint64_t not_above = (0x80 + (high & 0x7F)) * byte_ones - seven;
    std::uint64_t not_below = seven + (0x80 - (low & 0x7F)) * byte_ones;
    return {not_above & not_below & v.bits & byte_highs};
}

// Bytes equal to `a` or `b`, both from 1 to 0x7F. Exact: a byte's low
// seven bits, xored with either, add 0x7F without a carry leaving the
// byte, and keep their high bit clear only where they are equal.
inline byte_vector bytes_one_of(byte_vector v, unsigned char a, unsigned char b)
{
    std::uint64_t seven = v.bits & byte_lows;
    std::uint64_t neither = ((seven ^ a * byte_ones) + byte_lows) & ((seven ^ b * byte_ones) + byte_lows);
    return {~neither & ~v.bits & byte_highs};
}

inline byte_vector bits_flipped(byte_vector v, unsigned char bits)
{
    return {v.bits ^ bits * byte_ones};
}

inline byte_vector bytes_differ(byte_vector a, byte_vector b)
{
    return {a.bits ^ b.bits};
}

inline byte_vector bits_kept(byte_vector v, unsigned char bits)
{
    return {v.bits & bits * byte_ones};
}

inline byte_vector operator|(byte_vector a, byte_vector b)
{
    return {a.bits | b.bits};
}

using match_mask = std::uint64_t;

inline match_mask matches(byte_vector v)
{
    return v.bits;
}

constexpr std::size_t lane_bits = 8;

// A borrow can make the bytes above a match match too.
constexpr bool every_match_exact = false;

// An exact match is its byte's high bit alone.
inline match_mask match_lanes(byte_vector m)
{
    return (m.bits >> 7) * 0xFF;
}

#if defined(__GNUC__)
inline std::size_t first_match(match_mask mask)
{
    return static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
}
#else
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

inline std::size_t first_match(match_mask mask)
{
    return bit_bytes.byte_of[((mask & (0 - mask)) * de_bruijn) >> 58];
}
#endif

// The index of the first match, or `vector_size` when none does.
inline std::size_t first_match_or_size(match_mask mask)
{
    return mask != 0 ? first_match(mask) : vector_size;
}

TREVOLK_SCAN_END

#endif
