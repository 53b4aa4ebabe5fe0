// Entry comparison: byte order, prefixes, the end marker and the trailing
// backslash that marks a directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compare.h"

namespace {

list_entry entry_with_path(const std::string& path)
{
    list_entry entry{};
    std::memcpy(entry.path, path.data(), path.size());
    entry.path[path.size()] = '\0';
    entry.path_length = path.size();
    return entry;
}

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

TEST(compare, outcome_and_paths_after)
{
    for (const compare_case& c : compare_cases) {
        list_entry source = entry_with_path(c.source);
        list_entry destination = entry_with_path(c.destination);
        EXPECT_EQ(compare_entries(source, destination), c.expected) << c.source << " / " << c.destination;
        EXPECT_EQ(std::string(source.path), c.source_after);
        EXPECT_EQ(source.path_length, c.source_after.size());
        EXPECT_EQ(std::string(destination.path, destination.path_length), c.destination_after);
    }
}

} // namespace
