// Exclude patterns in process: what the matcher takes a pattern to mean,
// and the patterns it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "exclude.h"

namespace {

struct match_case {
    const char* name;
    std::string pattern;
    std::string text;
    bool matches;
};

void PrintTo(const match_case& c, std::ostream* os) { *os << c.name; }

const std::vector<match_case> match_cases = {
    {"star", "*.txt", "a.txt", true},
    {"star takes nothing", "a*", "a", true},
    {"star does not cross a slash", "*.txt", "doc/a.txt", false},
    {"stars back off", "a*b*c", "aXbYbZc", true},
    {"star and then too little", "a*bc", "abXb", false},
    {"case as on disk", "*.TXT", "a.txt", false},
    {"question mark is one character", "?.txt", "\u30C6.txt", true},
    {"question mark is not two", "?", "ab", false},
    {"question mark is not a slash", "a?b", "a/b", false},
    {"range", "[a-c]x", "bx", true},
    {"negated range", "[!a-c]x", "bx", false},
    {"caret negates too", "[^a-c]x", "dx", true},
    {"bracket first is one of the set", "[]a]", "]", true},
    {"set of Japanese characters", "[\u30C6\u30C8]", "\u30C8", true},
    {"escaped star is a star", "\\*", "*", true},
    {"escaped star is nothing else", "\\*", "a", false},
    {"byte that is not UTF-8", "?", "\xFF", true},
    {"path", "doc/*", "doc/a", true},
    {"path one deeper", "doc/*", "doc/a/b", false},
    {"whole text only", "doc", "doc2", false},
};

class match_test : public ::testing::TestWithParam<match_case> {};

TEST_P(match_test, matches_as_a_shell_pattern)
{
    EXPECT_EQ(pattern_matches(GetParam().pattern, GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(cases, match_test, ::testing::ValuesIn(match_cases),
                         case_name<match_case>);

// Name patterns match a name at any depth, path patterns the whole path
// below DIR, a leading slash only at the top, a trailing one folders only.
TEST(exclude, patterns_choose_names_paths_and_folders)
{
    exclusions excluded;
    std::string why;
    for (const char* pattern : {"*.o", "doc/old", "/top", "build/"})
        ASSERT_TRUE(add_pattern(excluded, pattern, why)) << pattern << ": " << why;
    struct probe {
        std::string path;
        std::size_t name_start;
        bool is_folder;
        bool excluded;
    };
    for (const probe& p : std::vector<probe>{
             {"a/b/c.o", 4, false, true},
             {"doc/old", 4, false, true},
             {"x/doc/old", 6, false, false},
             {"top", 0, true, true},
             {"a/top", 2, true, false},
             {"a/build", 2, true, true},
             {"a/build", 2, false, false},
         })
        EXPECT_EQ(is_excluded(excluded, p.path, p.name_start, p.is_folder), p.excluded) << p.path;
    EXPECT_TRUE(has_folder_patterns(excluded));
}

TEST(exclude, refuses_what_is_no_pattern)
{
    for (const auto& [pattern, fault] : std::vector<std::pair<std::string, std::string>>{
             {"", "it holds no name"},
             {"/", "it holds no name"},
             {"a//b", "two / with no name between them"},
             {"a[b", "byte 2 ('[') opens a set that no ] closes"},
             {"a\\", "byte 2 ('\\') takes nothing after it as it is"},
         }) {
        exclusions excluded;
        std::string why;
        EXPECT_FALSE(add_pattern(excluded, pattern, why)) << pattern;
        EXPECT_EQ(why, fault) << pattern;
        EXPECT_TRUE(excluded.patterns.empty());
    }
}

} // namespace
