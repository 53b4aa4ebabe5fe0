// The scanner's vector as one SSE2 register: sixteen bytes, each compare
// setting a matching byte to all ones, and one bit per byte in the mask.
// SSE2 is part of every x86-64 processor.
#ifndef TREVOLK_BYTE_SCAN_SSE2_H
#define TREVOLK_BYTE_SCAN_SSE2_H

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

TREVOLK_SCAN_BEGIN

constexpr std::size_t vector_size = 16;

struct byte_vector {
    __m128i bytes;
};

inline byte_vector load_vector(const void* at)
{
    return {_mm_loadu_si128(static_cast<const __m128i*>(at))};
}

inline void store_vector(void* at, byte_vector v)
{
    _mm_storeu_si128(static_cast<__m128i*>(at), v.bytes);
}

inline __m128i splat(unsigned char c)
{
    return _mm_set1_epi8(static_cast<char>(c));
}

// Unsigned `v < c` is `min(v, c - 1) == v`: SSE2 compares only signed bytes.
inline byte_vector bytes_below(byte_vector v, unsigned char c)
{
    return {_mm_cmpeq_epi8(_mm_min_epu8(v.bytes, splat(static_cast<unsigned char>(c - 1))), v.bytes)};
}

// Taken signed, the bytes from 0x80 on are below every `c` up to 0x7F.
inline byte_vector bytes_below_or_high(byte_vector v, unsigned char c)
{
    return {_mm_cmplt_epi8(v.bytes, splat(c))};
}

inline byte_vector bytes_equal(byte_vector v, unsigned char c)
{
    return {_mm_cmpeq_epi8(v.bytes, splat(c))};
}

// Bytes from `low` to `high`: adding 0x80 - `low` moves them to the lowest
// signed bytes, 0x80 on, and every other byte above them, so one signed
// compare tells.
inline byte_vector bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    __m128i moved = _mm_add_epi8(v.bytes, splat(static_cast<unsigned char>(0x80 - low)));
    return {_mm_cmplt_epi8(moved, splat(static_cast<unsigned char>(0x80 + (high - low) + 1)))};
}

// Any range is one move and one compare here.
inline byte_vector high_bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    return bytes_between(v, low, high);
}

inline byte_vector bytes_one_of(byte_vector v, unsigned char a, unsigned char b)
{
    return {_mm_or_si128(_mm_cmpeq_epi8(v.bytes, splat(a)), _mm_cmpeq_epi8(v.bytes, splat(b)))};
}

inline byte_vector bits_flipped(byte_vector v, unsigned char bits)
{
    return {_mm_xor_si128(v.bytes, splat(bits))};
}

inline byte_vector bytes_differ(byte_vector a, byte_vector b)
{
    return {_mm_xor_si128(_mm_cmpeq_epi8(a.bytes, b.bytes), _mm_set1_epi8(-1))};
}

inline byte_vector bits_kept(byte_vector v, unsigned char bits)
{
    return {_mm_and_si128(v.bytes, splat(bits))};
}

inline byte_vector operator|(byte_vector a, byte_vector b)
{
    return {_mm_or_si128(a.bytes, b.bytes)};
}

using match_mask = std::uint32_t;

inline match_mask matches(byte_vector v)
{
    return static_cast<match_mask>(_mm_movemask_epi8(v.bytes));
}

constexpr std::size_t lane_bits = 1;

// Each compare sets every matching byte alone.
constexpr bool every_match_exact = true;

inline match_mask match_lanes(byte_vector m)
{
    return matches(m);
}

inline std::size_t first_match(match_mask mask)
{
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long bit;
    _BitScanForward(&bit, mask);
    return bit;
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// The index of the first match, or `vector_size` when none does: a bit
// past the mask's sixteen stops the count.
inline std::size_t first_match_or_size(match_mask mask)
{
    return first_match(mask | match_mask(1) << vector_size);
}

TREVOLK_SCAN_END

#endif
