// The byte scanner's vector operations against plain byte tests: every byte
// value at every position of a field longer than two vectors, with other
// bytes around it, as whichever vector this build scans with sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_scan.h"
#include "variant.h"

namespace {

struct scan_case {
    const char* name;
    std::function<byte_vector(byte_vector)> match;
    std::function<bool(unsigned char)> model;
};

const std::vector<scan_case> scan_cases = {
    {"below 0x01", [](byte_vector v) { return bytes_below(v, 0x01); }, [](unsigned char c) { return c < 0x01; }},
    {"below 0x21", [](byte_vector v) { return bytes_below(v, 0x21); }, [](unsigned char c) { return c < 0x21; }},
    {"below 0x80", [](byte_vector v) { return bytes_below(v, 0x80); }, [](unsigned char c) { return c < 0x80; }},
    {"below 0x01 or high", [](byte_vector v) { return bytes_below_or_high(v, 0x01); },
     [](unsigned char c) { return c < 0x01 || c >= 0x80; }},
    {"below 0x23 or high", [](byte_vector v) { return bytes_below_or_high(v, 0x23); },
     [](unsigned char c) { return c < 0x23 || c >= 0x80; }},
    {"below 0x7F or high", [](byte_vector v) { return bytes_below_or_high(v, 0x7F); },
     [](unsigned char c) { return c != 0x7F; }},
    {"equal 0x00", [](byte_vector v) { return bytes_equal(v, 0x00); }, [](unsigned char c) { return c == 0x00; }},
    {"equal 0x5C", [](byte_vector v) { return bytes_equal(v, 0x5C); }, [](unsigned char c) { return c == 0x5C; }},
    {"equal 0x7F", [](byte_vector v) { return bytes_equal(v, 0x7F); }, [](unsigned char c) { return c == 0x7F; }},
    {"equal 0x80", [](byte_vector v) { return bytes_equal(v, 0x80); }, [](unsigned char c) { return c == 0x80; }},
    {"equal 0xFF", [](byte_vector v) { return bytes_equal(v, 0xFF); }, [](unsigned char c) { return c == 0xFF; }},
    {"between 0x01 0x7E", [](byte_vector v) { return bytes_between(v, 0x01, 0x7E); },
     [](unsigned char c) { return c >= 0x01 && c <= 0x7E; }},
    {"between 0x3A 0x3F", [](byte_vector v) { return bytes_between(v, 0x3A, 0x3F); },
     [](unsigned char c) { return c >= 0x3A && c <= 0x3F; }},
    {"equal 0x2E or 0x5C", [](byte_vector v) { return bytes_equal(v, 0x2E) | bytes_equal(v, 0x5C); },
     [](unsigned char c) { return c == 0x2E || c == 0x5C; }},
    {"below 0x20 or between 0x2A 0x2C",
     [](byte_vector v) { return bytes_below(v, 0x20) | bytes_between(v, 0x2A, 0x2C); },
     [](unsigned char c) { return c < 0x20 || (c >= 0x2A && c <= 0x2C); }},
};

constexpr std::size_t field_length = 40;

// The first byte of `field` from `from` on, before `length`, that `model`
// takes, or `length`.
std::size_t model_find(const unsigned char* field, std::size_t from, std::size_t length,
                       const std::function<bool(unsigned char)>& model)
{
    for (std::size_t i = from; i < length; ++i)
        if (model(field[i]))
            return i;
    return length;
}

// Byte `b` at `at`, bytes no test takes before it (except `b` itself where
// `before` says so), and every byte value, changing with `b`, after it.
TEST(VARIANT(byte_scan), first_match_of_every_byte_at_every_position)
{
    for (const scan_case& c : scan_cases) {
        unsigned char plain = 0;
        while (c.model(plain))
            ++plain;
        for (int b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < field_length; ++at) {
                unsigned char field[field_length + field_slack];
                for (std::size_t i = 0; i < sizeof field; ++i)
                    field[i] = i < at ? plain : static_cast<unsigned char>(b + 37 * (i - at));
                const char* bytes = reinterpret_cast<const char*>(field);
                for (std::size_t from : {std::size_t(0), at / 2, at}) {
                    for (std::size_t length : {at, at + 1, field_length}) {
                        EXPECT_EQ(padded_find(bytes, from, length, c.match),
                                  model_find(field, from, length, c.model))
                            << c.name << ", byte " << b << " at " << at << " from " << from
                            << " length " << length;
                    }
                }
            }
        }
    }
}

// Two fields that differ first at `at` in every way a byte can differ,
// bytes after it differing too or not, and a copy of one onto the other.
TEST(VARIANT(byte_scan), common_prefix_and_copy_at_every_position)
{
    for (std::size_t at = 0; at < field_length; ++at) {
        for (int b = 0; b < 256; b += 5) {
            char a[field_length + field_slack];
            char other[field_length + field_slack];
            for (std::size_t i = 0; i < sizeof a; ++i) {
                a[i] = static_cast<char>(i * 7);
                other[i] = i < at ? a[i] : static_cast<char>(a[i] ^ (b | 1) ^ (i > at ? b : 0));
            }
            for (std::size_t n : {at, at + 1, field_length})
                EXPECT_EQ(padded_common_prefix(a, other, n, at / 2), at < n ? at : n)
                    << "differ at " << at << " by " << b << ", n " << n;
            padded_copy(other, a, at / 2, at + 1);
            EXPECT_EQ(std::memcmp(a, other, at + 1), 0) << at;
        }
    }
}

// The shared prefix found over two vectors at once, then a vector at a
// time, against the plain count, for every first difference and length.
TEST(VARIANT(byte_scan), wide_common_prefix_at_every_position)
{
    constexpr std::size_t length = path_capacity;
    for (std::size_t at = 0; at <= length; ++at) {
        char a[length + 1 + field_slack];
        char b[length + 1 + field_slack];
        for (std::size_t i = 0; i < sizeof a; ++i) {
            a[i] = static_cast<char>('A' + i % 26);
            b[i] = i == at ? '!' : a[i];
        }
        for (std::size_t n : {std::size_t(0), at / 2, at, at + 1, length}) {
            if (n > length)
                continue;
            EXPECT_EQ(padded_common_prefix_wide(a, b, n), at < n ? at : n) << "differ at " << at << ", n " << n;
        }
    }
}

} // namespace
