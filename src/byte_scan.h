// Byte scanning a vector at a time: the first byte of interest in a field,
// the common prefix of two fields, and moving bytes between them. The
// reader's token scan, the path check and every comparison are built on
// these.
//
// The vector is chosen when the tool is built, and each scan is written
// once over it: SSE2 on x86-64 and Advanced SIMD on AArch64, which every
// such processor has, and a 64-bit word of plain integer operations for
// every other target, or for any target when TREVOLK_PORTABLE is defined.
// Each variant gives the same operations:
//
//   vector_size                the bytes in one vector
//   load_vector, store_vector  unaligned, `vector_size` bytes
//   bytes_below(v, c)          the bytes below `c` (1 to 0x80) match
//   bytes_below_or_high(v, c)  the bytes below `c` (1 to 0x7F) and those
//                              from 0x80 on match: below `c` taken signed
//   bytes_equal(v, c)          the bytes equal to `c` match
//   bytes_between(v, lo, hi)   the bytes from `lo` to `hi` (1 to 0x7E) match
//   high_bytes_between(v, lo, hi)
//                              the bytes from `lo` to `hi` (0x80 to 0xFF)
//                              match, every match exact
//   bytes_differ(a, b)         the bytes that differ match
//   bits_kept(v, bits)         each byte with only the bits of `bits` left
//   a | b                      the bytes that match in either
//   matches(v)                 the mask of the bytes that match, non-zero
//                              when one does
//   first_match(mask)          the index of the first that does
//   lane_bits                  the bits of a byte's lane in a mask
//   match_lanes(m)             the mask of `m`, the result of a test whose
//                              every match is exact, with every bit of a
//                              matching byte's lane set, byte 0 lowest
//   first_match_or_size(mask)  the same, or `vector_size` when none does
//   every_match_exact          true when every test's every match is exact
//
// Only the first match is exact (in the word variant a match can make the
// bytes above it match too), so every scan looks at that one alone; but
// for `high_bytes_between` and `bytes_between`, whose matches are exact in
// every variant, and of which `match_lanes` gives every match, and in a
// variant whose `every_match_exact` is true, where `match_lanes` gives
// every match of every test.
//
// Every function written over the vector stands between TREVOLK_SCAN_BEGIN
// and TREVOLK_SCAN_END: in a namespace of its variant's own, so that two
// variants built into one program are two sets of functions.
#ifndef TREVOLK_BYTE_SCAN_H
#define TREVOLK_BYTE_SCAN_H

#include <cstddef>
#include <cstdint>

#include "entry.h"

// Eight bytes in memory order as one number, the lowest address in the
// lowest bits, whatever the machine's byte order; compilers make this one
// load.
inline std::uint64_t load_little_endian_64(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
           std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 | std::uint64_t(p[5]) << 40 |
           std::uint64_t(p[6]) << 48 | std::uint64_t(p[7]) << 56;
}

#if !defined(TREVOLK_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define TREVOLK_SCAN_NAMESPACE scan_sse2
#elif !defined(TREVOLK_PORTABLE) && (defined(__aarch64__) || defined(_M_ARM64))
#define TREVOLK_SCAN_NAMESPACE scan_neon
#else
#define TREVOLK_SCAN_NAMESPACE scan_word
#endif
#define TREVOLK_SCAN_BEGIN inline namespace TREVOLK_SCAN_NAMESPACE {
#define TREVOLK_SCAN_END }

#if !defined(TREVOLK_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#include "byte_scan_sse2.h"
#elif !defined(TREVOLK_PORTABLE) && (defined(__aarch64__) || defined(_M_ARM64))
#include "byte_scan_neon.h"
#else
#include "byte_scan_word.h"
#endif

TREVOLK_SCAN_BEGIN

static_assert(vector_size <= field_slack, "a field can be read a whole vector past its end");

// The first match of `mask`, or `n` when none is before `n`.
inline std::size_t first_match_before(match_mask mask, std::size_t n)
{
    if (mask == 0)
        return n;
    std::size_t at = first_match(mask);
    return at < n ? at : n;
}

// The first byte from `from` on, before `length`, of which `match` (a
// function from a vector to its matching bytes) says it matches; `length`
// when none does. For a field that can be read `field_slack` bytes past
// `length`: whatever stands there is never taken as a match.
template <typename Match>
inline std::size_t padded_find(const char* field, std::size_t from, std::size_t length, Match match)
{
    for (std::size_t i = from; i < length; i += vector_size) {
        match_mask found = matches(match(load_vector(field + i)));
        if (found != 0) {
            std::size_t at = i + first_match(found);
            return at < length ? at : length;
        }
    }
    return length;
}

// How many leading bytes `a` and `b` share, looking at the first `n`, for
// fields that can be read `field_slack` bytes past `n`: a difference past
// `n` counts as `n`. The first `known` bytes (at most `n`) are taken as
// shared without a look.
inline std::size_t padded_common_prefix(const char* a, const char* b, std::size_t n,
                                        std::size_t known = 0)
{
    for (std::size_t i = known; i < n; i += vector_size) {
        match_mask differ = matches(bytes_differ(load_vector(a + i), load_vector(b + i)));
        if (differ != 0) {
            std::size_t same = i + first_match(differ);
            return same < n ? same : n;
        }
    }
    return n;
}

// The bytes `padded_common_prefix_wide` compares at once.
constexpr std::size_t wide_span = 2 * vector_size;

// `padded_common_prefix` from the first byte, for fields that can be read
// `wide_span` bytes from their start, whatever `n`, as path fields can:
// the first `wide_span` bytes are compared at once and the first
// difference among them found with no branch, so that prefixes of every
// length up to that cost the same.
inline std::size_t padded_common_prefix_wide(const char* a, const char* b, std::size_t n)
{
    std::size_t low = first_match_or_size(matches(bytes_differ(load_vector(a), load_vector(b))));
    std::size_t high =
        first_match_or_size(matches(bytes_differ(load_vector(a + vector_size), load_vector(b + vector_size))));
    std::size_t same = low < vector_size ? low : vector_size + high;
    if (same == wide_span && n > wide_span)
        same = padded_common_prefix(a, b, n, wide_span);
    return same < n ? same : n;
}

// Copies the bytes from `from` up to `to` of one field into another, a
// vector at a time, so up to a vector past `to` as well.
inline void padded_copy(char* into, const char* field, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; i += vector_size)
        store_vector(into + i, load_vector(field + i));
}

TREVOLK_SCAN_END

#endif
