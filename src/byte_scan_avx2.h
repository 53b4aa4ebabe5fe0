// The scanner's vector as one AVX2 register: thirty-two bytes, each compare
// setting a matching byte to all ones, and one bit per byte in the mask.
// Not every x86-64 processor has AVX2: the tool holds this scan beside the
// SSE2 one and takes it only where the processor says it has it.
//
// AVX2 can also look bytes up in a table of sixteen (vpshufb), which tests
// a whole class of bytes in a few steps: `bytes_in_class`.
#ifndef TREVOLK_BYTE_SCAN_AVX2_H
#define TREVOLK_BYTE_SCAN_AVX2_H

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#define TREVOLK_SCAN_NIBBLE_LOOKUP 1

TREVOLK_SCAN_BEGIN

constexpr std::size_t vector_size = 32;

struct byte_vector {
    __m256i bytes;
};

inline byte_vector load_vector(const void* at)
{
    return {_mm256_loadu_si256(static_cast<const __m256i*>(at))};
}

inline void store_vector(void* at, byte_vector v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(at), v.bytes);
}

inline __m256i splat(unsigned char c)
{
    return _mm256_set1_epi8(static_cast<char>(c));
}

// Unsigned `v < c` is `min(v, c - 1) == v`: AVX2 compares only signed bytes.
inline byte_vector bytes_below(byte_vector v, unsigned char c)
{
    return {_mm256_cmpeq_epi8(_mm256_min_epu8(v.bytes, splat(static_cast<unsigned char>(c - 1))), v.bytes)};
}

inline byte_vector bytes_equal(byte_vector v, unsigned char c)
{
    return {_mm256_cmpeq_epi8(v.bytes, splat(c))};
}

// Bytes from `low` to `high`: adding 0x80 - `low` moves them to the lowest
// signed bytes, 0x80 on, and every other byte above them, so one signed
// compare tells.
inline byte_vector bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    __m256i moved = _mm256_add_epi8(v.bytes, splat(static_cast<unsigned char>(0x80 - low)));
    return {_mm256_cmpgt_epi8(splat(static_cast<unsigned char>(0x80 + (high - low) + 1)), moved)};
}

inline byte_vector bytes_differ(byte_vector a, byte_vector b)
{
    return {_mm256_xor_si256(_mm256_cmpeq_epi8(a.bytes, b.bytes), _mm256_set1_epi8(-1))};
}

inline byte_vector bits_kept(byte_vector v, unsigned char bits)
{
    return {_mm256_and_si256(v.bytes, splat(bits))};
}

inline byte_vector operator|(byte_vector a, byte_vector b)
{
    return {_mm256_or_si256(a.bytes, b.bytes)};
}

// A table of sixteen in both 128-bit halves: vpshufb looks up in each half
// on its own.
inline __m256i table_in_both_halves(const unsigned char* t)
{
    return _mm256_setr_epi8(static_cast<char>(t[0]), static_cast<char>(t[1]), static_cast<char>(t[2]),
                            static_cast<char>(t[3]), static_cast<char>(t[4]), static_cast<char>(t[5]),
                            static_cast<char>(t[6]), static_cast<char>(t[7]), static_cast<char>(t[8]),
                            static_cast<char>(t[9]), static_cast<char>(t[10]), static_cast<char>(t[11]),
                            static_cast<char>(t[12]), static_cast<char>(t[13]), static_cast<char>(t[14]),
                            static_cast<char>(t[15]), static_cast<char>(t[0]), static_cast<char>(t[1]),
                            static_cast<char>(t[2]), static_cast<char>(t[3]), static_cast<char>(t[4]),
                            static_cast<char>(t[5]), static_cast<char>(t[6]), static_cast<char>(t[7]),
                            static_cast<char>(t[8]), static_cast<char>(t[9]), static_cast<char>(t[10]),
                            static_cast<char>(t[11]), static_cast<char>(t[12]), static_cast<char>(t[13]),
                            static_cast<char>(t[14]), static_cast<char>(t[15]));
}

// The bytes of `v` in the class `classes` describes: a byte is in it when
// the entry for its low four bits and the one for its high four bits share
// a bit.
inline byte_vector bytes_in_class(byte_vector v, const nibble_tables& classes)
{
    __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i low = _mm256_shuffle_epi8(table_in_both_halves(classes.low), _mm256_and_si256(v.bytes, nibble));
    __m256i high = _mm256_shuffle_epi8(table_in_both_halves(classes.high),
                                       _mm256_and_si256(_mm256_srli_epi16(v.bytes, 4), nibble));
    __m256i outside = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    return {_mm256_xor_si256(outside, _mm256_set1_epi8(-1))};
}

using match_mask = std::uint32_t;

inline match_mask matches(byte_vector v)
{
    return static_cast<match_mask>(_mm256_movemask_epi8(v.bytes));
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

TREVOLK_SCAN_END

#endif
