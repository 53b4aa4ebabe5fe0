// Byte scanning a vector at a time: the first byte of interest in a field,
// the common prefix of two fields, and moving bytes between them. The
// reader's token scan, the path check and every comparison are built on
// these.
//
// The vector is chosen when the tool is built, and each scan is written
// once over it: SSE2 on x86-64 and Advanced SIMD on AArch64, which every
// such processor has, and a 64-bit word of plain integer operations for
// every other target, or for any target when TREVOLK_PORTABLE is defined.
// On x86-64 the tool can hold a second copy of its scans built over AVX2,
// for the processors that have it: a source file that defines
// TREVOLK_SCAN_AVX2 before its first include gets that vector.
// Each variant gives the same operations:
//
//   vector_size                the bytes in one vector
//   load_vector, store_vector  unaligned, `vector_size` bytes
//   bytes_below(v, c)          the bytes below `c` (1 to 0x80) match
//   bytes_equal(v, c)          the bytes equal to `c` match
//   bytes_between(v, lo, hi)   the bytes from `lo` to `hi` (1 to 0x7E) match
//   bytes_differ(a, b)         the bytes that differ match
//   bits_kept(v, bits)         each byte with only the bits of `bits` left
//   a | b                      the bytes that match in either
//   matches(v)                 the mask of the bytes that match, non-zero
//                              when one does
//   first_match(mask)          the index of the first that does
//
// and where TREVOLK_SCAN_NIBBLE_LOOKUP is defined, one more:
//
//   bytes_in_class(v, tables)  the bytes of a class, by table lookup
//
// Only the first match is exact (in the word variant a match can make the
// bytes above it match too), so every scan looks at that one alone.
//
// Every function written over the vector stands between TREVOLK_SCAN_BEGIN
// and TREVOLK_SCAN_END: in a namespace of its variant's own, so that the
// two copies of a scan in one program are two functions, and for AVX2
// built for AVX2, while all else stays built for every processor.
#ifndef TREVOLK_BYTE_SCAN_H
#define TREVOLK_BYTE_SCAN_H

#include <cstddef>

#include "entry.h"

// A class of bytes below 0x80 as two tables of sixteen entries: a byte is
// in the class when the entry for its low four bits has the bit for its
// high four bits.
struct nibble_tables {
    unsigned char low[16];
    unsigned char high[16];
};

template <typename In_class>
constexpr nibble_tables nibble_tables_for(In_class in_class)
{
    nibble_tables tables{};
    for (int high = 0; high < 8; ++high) {
        tables.high[high] = static_cast<unsigned char>(1 << high);
        for (int low = 0; low < 16; ++low)
            if (in_class(static_cast<unsigned char>(high << 4 | low)))
                tables.low[low] = static_cast<unsigned char>(tables.low[low] | 1 << high);
    }
    return tables;
}

#if defined(TREVOLK_SCAN_AVX2)
#define TREVOLK_SCAN_NAMESPACE scan_avx2
#if defined(__clang__)
#define TREVOLK_SCAN_TARGET_BEGIN \
    _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define TREVOLK_SCAN_TARGET_END _Pragma("clang attribute pop")
#elif defined(__GNUC__)
#define TREVOLK_SCAN_TARGET_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TREVOLK_SCAN_TARGET_END _Pragma("GCC pop_options")
#endif
#elif !defined(TREVOLK_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define TREVOLK_SCAN_NAMESPACE scan_sse2
#elif !defined(TREVOLK_PORTABLE) && (defined(__aarch64__) || defined(_M_ARM64))
#define TREVOLK_SCAN_NAMESPACE scan_neon
#else
#define TREVOLK_SCAN_NAMESPACE scan_word
#endif
// Compilers that take vector instructions anywhere need no target.
#ifndef TREVOLK_SCAN_TARGET_BEGIN
#define TREVOLK_SCAN_TARGET_BEGIN
#define TREVOLK_SCAN_TARGET_END
#endif

#define TREVOLK_SCAN_BEGIN inline namespace TREVOLK_SCAN_NAMESPACE { TREVOLK_SCAN_TARGET_BEGIN
#define TREVOLK_SCAN_END TREVOLK_SCAN_TARGET_END }

#if defined(TREVOLK_SCAN_AVX2)
#include "byte_scan_avx2.h"
#elif !defined(TREVOLK_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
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

// Copies the bytes from `from` up to `to` of one field into another, a
// vector at a time, so up to a vector past `to` as well.
inline void padded_copy(char* into, const char* field, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; i += vector_size)
        store_vector(into + i, load_vector(field + i));
}

TREVOLK_SCAN_END

#endif
