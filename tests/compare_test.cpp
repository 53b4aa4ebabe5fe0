// Entry comparison: byte order, prefixes, the end marker and the trailing
// backslash that marks a directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare.h"
#include "variant.h"

namespace {

// A path with room past its end, as the reader's fields have, and an entry
// that sees it.
struct entry_with_path {
    std::string bytes;
    list_entry entry{};

    explicit entry_with_path(const std::string& path) : bytes(path + std::string(1 + field_slack, '\0'))
    {
        entry.path = bytes.data();
        entry.path_length = path.size();
    }
};

const std::string end_of_list(1, static_cast<char>(end_marker));

struct compare_case {
    std::string source, destination;
    outcome expected;
    std::string source_after, destination_after;
};

const std::vector<compare_case> compare_cases = {
    {"DOC\\", "DOC\\A.TXT", SRC_ONLY_DIR, "DOC", "DOC\\A.TXT"},
    {"DOC\\A.TXT", "DOC\\", DST_ONLY_DIR, "DOC\\A.TXT", "DOC"},
    {"A", "A\\", SRC_ONLY_FILE, "A", "A\\"},
    {"A\\", "A", DST_ONLY_FILE, "A\\", "A"},
    {"DIR.TXT", "DIR\\", SRC_ONLY_FILE, "DIR.TXT", "DIR\\"},
    {"DOC\\", "DOC\\", SAME_DIR, "DOC\\", "DOC\\"},
    {"A.TXT", "A.TXT", SAME_FILE, "A.TXT", "A.TXT"},
    {end_of_list, "X.TXT", DST_ONLY_FILE, end_of_list, "X.TXT"},
    {end_of_list, "X\\", DST_ONLY_DIR, end_of_list, "X"},
    {"X\\", end_of_list, SRC_ONLY_DIR, "X", end_of_list},
    // A Shift_JIS character whose second byte is 0x5C still marks a directory.
    {"\x95\\", "\x96", SRC_ONLY_DIR, "\x95", "\x96"},
    {"Z", "\x80", SRC_ONLY_FILE, "Z", "\x80"},
    {"doc", "DOC", DST_ONLY_FILE, "doc", "DOC"},
};

TEST(VARIANT(compare), outcome_and_paths_after)
{
    for (const compare_case& c : compare_cases) {
        entry_with_path source(c.source);
        entry_with_path destination(c.destination);
        EXPECT_EQ(compare_entries(source.entry, destination.entry), c.expected) << c.source << " / " << c.destination;
        EXPECT_EQ(std::string(source.entry.path, source.entry.path_length), c.source_after);
        EXPECT_EQ(std::string(destination.entry.path, destination.entry.path_length), c.destination_after);
    }
}

// The word-at-a-time order against plain byte order: two paths that differ
// at one position, every position of a long path, with the differing bytes
// low and high, and with every count of bytes known to be shared up to it.
TEST(VARIANT(compare), padded_order_at_every_position)
{
    const std::size_t length = 40;
    for (std::size_t at = 0; at < length; ++at) {
        for (unsigned char low : {0x21, 0x5C, 0x7F}) {
            unsigned char high = static_cast<unsigned char>(low + 0x80);
            std::string a = std::string(length, 'M') + std::string(field_slack, '\0');
            std::string b = a;
            a[at] = static_cast<char>(low);
            b[at] = static_cast<char>(high);
            for (std::size_t known = 0; known <= at; ++known) {
                EXPECT_LT(padded_byte_order(a.data(), length, b.data(), length, known), 0) << at << " " << known;
                EXPECT_GT(padded_byte_order(b.data(), length, a.data(), length, known), 0) << at << " " << known;
                EXPECT_EQ(padded_common_prefix(a.data(), b.data(), length, known), at) << at << " " << known;
            }
            // Shorter by the differing byte and what follows: a prefix sorts first.
            EXPECT_LT(padded_byte_order(a.data(), at, b.data(), length), 0) << at;
            EXPECT_EQ(padded_byte_order(a.data(), at, b.data(), at), 0) << at;
        }
    }
}

} // namespace
