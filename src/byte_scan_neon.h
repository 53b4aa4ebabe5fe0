// The scanner's vector as one AArch64 Advanced SIMD (NEON) register:
// sixteen bytes, each compare setting a matching byte to all ones. NEON has
// no one-bit-per-byte mask: shifting each 16-bit lane right by four and
// keeping its low byte gives four bits per byte in one 64-bit mask.
#ifndef TREVOLK_BYTE_SCAN_NEON_H
#define TREVOLK_BYTE_SCAN_NEON_H

#include <cstddef>
#include <cstdint>

#include <arm_neon.h>

TREVOLK_SCAN_BEGIN

constexpr std::size_t vector_size = 16;

struct byte_vector {
    uint8x16_t bytes;
};

inline byte_vector load_vector(const void* at)
{
    return {vld1q_u8(static_cast<const std::uint8_t*>(at))};
}

inline void store_vector(void* at, byte_vector v)
{
    vst1q_u8(static_cast<std::uint8_t*>(at), v.bytes);
}

inline byte_vector bytes_below(byte_vector v, unsigned char c)
{
    return {vcltq_u8(v.bytes, vdupq_n_u8(c))};
}

// Taken signed, the bytes from 0x80 on are below every `c` up to 0x7F.
inline byte_vector bytes_below_or_high(byte_vector v, unsigned char c)
{
    return {vcltq_s8(vreinterpretq_s8_u8(v.bytes), vdupq_n_s8(static_cast<signed char>(c)))};
}

inline byte_vector bytes_equal(byte_vector v, unsigned char c)
{
    return {vceqq_u8(v.bytes, vdupq_n_u8(c))};
}

// Bytes from `low` to `high`, both from 1 to 0x7E: `v - low`, taken unsigned, is at most
// `high - low` for them alone.
inline byte_vector bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    return {vcleq_u8(vsubq_u8(v.bytes, vdupq_n_u8(low)),
                     vdupq_n_u8(static_cast<unsigned char>(high - low)))};
}

// Any range is one subtraction and one compare here.
inline byte_vector high_bytes_between(byte_vector v, unsigned char low, unsigned char high)
{
    return bytes_between(v, low, high);
}

inline byte_vector bytes_one_of(byte_vector v, unsigned char a, unsigned char b)
{
    return {vorrq_u8(vceqq_u8(v.bytes, vdupq_n_u8(a)), vceqq_u8(v.bytes, vdupq_n_u8(b)))};
}

inline byte_vector bits_flipped(byte_vector v, unsigned char bits)
{
    return {veorq_u8(v.bytes, vdupq_n_u8(bits))};
}

inline byte_vector bytes_differ(byte_vector a, byte_vector b)
{
    return {vmvnq_u8(vceqq_u8(a.bytes, b.bytes))};
}

inline byte_vector bits_kept(byte_vector v, unsigned char bits)
{
    return {vandq_u8(v.bytes, vdupq_n_u8(bits))};
}

inline byte_vector operator|(byte_vector a, byte_vector b)
{
    return {vorrq_u8(a.bytes, b.bytes)};
}

using match_mask = std::uint64_t;

inline match_mask matches(byte_vector v)
{
    uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(v.bytes), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}

constexpr std::size_t lane_bits = 4;

// Each compare sets every matching byte alone.
constexpr bool every_match_exact = true;

// A compare's byte of all ones gives a nibble of all ones.
inline match_mask match_lanes(byte_vector m)
{
    return matches(m);
}

inline std::size_t first_match(match_mask mask)
{
    return static_cast<unsigned>(__builtin_ctzll(mask)) / 4;
}

// The index of the first match, or `vector_size` when none does.
inline std::size_t first_match_or_size(match_mask mask)
{
    return mask != 0 ? first_match(mask) : vector_size;
}

TREVOLK_SCAN_END

#endif
