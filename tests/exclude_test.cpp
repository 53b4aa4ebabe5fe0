// Exclude patterns in process: what the matcher takes a pattern to mean,
// the patterns it refuses, which patterns matched, and the pattern that
// leaves out one refused entry and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "exclude.h"

namespace {

// One row of the matcher's table. The encoding flag comes last with a default, so only the
// Shift_JIS rows spell it out.
struct match_case {
    const char* name;
    std::string pattern;
    std::string text;
    bool matches;
    bool shift_jis = false;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type. Without it a
// failure would dump the struct's raw bytes instead of the row's name.
void PrintTo(const match_case& c, std::ostream* os) { *os << c.name; }

// Most refusals turn on one detail. In "star and then too little", `a*bc` meets a `b` at two
// places in `abXb`: the first is followed by X, the second by nothing, so no split works. A
// literal such as "\x83" "a" is in two parts because `a` is a hex digit and would otherwise be
// read into the escape.
const std::vector<match_case> match_cases = {
    {"star", "*.txt", "a.txt", true},
    {"star takes nothing", "a*", "a", true},
    {"star does not cross a slash", "*.txt", "doc/a.txt", false},
    {"stars back off", "a*b*c", "aXbYbZc", true},
    {"star and then too little", "a*bc", "abXb", false},
    {"capitals match small letters", "*.DOCX", "Long Name Document.docx", true},
    {"small letters match capitals", "notes.txt", "NOTES.TXT", true},
    {"a letter is not another", "a.txt", "b.txt", false},
    {"full-width letters keep their case", "\xEF\xBC\xA1", "\xEF\xBD\x81", false},   // Ａ, ａ
    {"question mark is one character", "?.txt", "\u30C6.txt", true},
    {"question mark is not two", "?", "ab", false},
    {"question mark is not a slash", "a?b", "a/b", false},
    {"range", "[a-c]x", "bx", true},
    {"range in either case", "[A-C]x", "bx", true},
    {"negated range", "[!a-c]x", "bx", false},
    {"negated range in either case", "[!a-c]x", "Bx", false},
    {"caret negates too", "[^a-c]x", "dx", true},
    {"bracket first is one of the set", "[]a]", "]", true},
    {"set of Japanese characters", "[\u30C6\u30C8]", "\u30C8", true},
    {"star in a set is a star", "a[*]", "a*", true},
    {"star in a set is nothing else", "a[*]", "ab", false},
    {"question mark in a set", "[?]", "?", true},
    {"bracket in a set", "[[]y]", "[y]", true},
    {"backslash in a set is a backslash", "a[\\]b", "a\\b", true},
    {"byte that is not UTF-8", "?", "\xFF", true},
    {"path", "doc/*", "doc/a", true},
    {"path with backslashes", "LOCAL\\NOTES.TXT", "local/notes.txt", true},
    {"backslash is no name's backslash", "a\\b", "a\\b", false},
    {"backslash escapes nothing", "\\*", "*", false},
    {"path one deeper", "doc/*", "doc/a/b", false},
    {"whole text only", "doc", "doc2", false},
    // 表 and ー in Shift_JIS end in the bytes of \ and [.
    {"Shift_JIS character ending in a backslash", "\x95\x5C.TXT", "\x95\x5C.TXT", true, true},
    {"Shift_JIS character ending in a bracket", "*\x81\x5B*", "DATA\x81\x5B.TXT", true, true},
    {"Shift_JIS question mark is one character", "?", "\x95\x5C", true, true},
    {"Shift_JIS second byte keeps its case", "\x83" "a", "\x83" "A", false, true},
    {"Shift_JIS range", "[\x83\x41-\x83\x43]", "\x83\x42", true, true},
};

// Empty, since it only gives TEST_P the parameter type and GetParam().
class match_test : public ::testing::TestWithParam<match_case> {};

TEST_P(match_test, matches_as_a_shell_pattern)
{
    const match_case& c = GetParam();
    // The pattern goes to the matcher as written, without add_pattern, so a backslash counts as a
    // separator here by the matcher's own reading.
    EXPECT_EQ(pattern_matches(c.pattern, c.text, c.shift_jis), c.matches);
}

// GoogleTest accepts only distinct generated names made of letters, digits and underscores, so two
// rows must not come out with the same one.
INSTANTIATE_TEST_SUITE_P(cases, match_test, ::testing::ValuesIn(match_cases),
                         case_name<match_case>);

// Name patterns match a name at any depth, path patterns the whole path
// below DIR, a leading separator only at the top, a trailing one folders
// only; and each pattern that matches is marked, even when another has
// left the entry out already.
TEST(exclude, patterns_choose_names_paths_and_folders)
{
    exclusions excluded;
    std::string why;
    // The order here fixes the indices used below: 0 is `*.o`, 4 is `\TOP`, 6 is `never`. A
    // refusal stops the test, as it would shift the later ones.
    for (const char* pattern : {"*.o", "doc/old", "/top", "build/", "\\TOP", "BUILD\\", "never"})
        ASSERT_TRUE(add_pattern(excluded, pattern, "--exclude", why)) << pattern << ": " << why;
    struct probe {
        std::string path;
        std::size_t name_start;
        bool is_folder;
        bool excluded;
    };
    // Starts empty and is handed to every call below, so marks pile up from one entry to the next.
    std::vector<bool> matched;
    for (const probe& p : std::vector<probe>{
             {"a/b/c.o", 4, false, true},
             {"doc/old", 4, false, true},
             {"x/doc/old", 6, false, false},
             {"a/top", 2, true, false},
             {"a/build", 2, false, false},
         })
        EXPECT_EQ(is_excluded(excluded, p.path, p.name_start, p.is_folder, matched), p.excluded)
            << p.path;
    // `/top` stays unmarked because `a/top` lies one level down, and `build/` because `a/build`
    // was given as a file.
    EXPECT_EQ(matched, (std::vector<bool>{true, true, false, false, false, false, false}));
    EXPECT_TRUE(is_excluded(excluded, "top", 0, true, matched));
    EXPECT_TRUE(is_excluded(excluded, "a/build", 2, true, matched));
    // Each of the last two entries marks both spellings, 2 with 4 and 3 with 5. The first two
    // marks survive although neither entry matches those patterns.
    EXPECT_EQ(matched, (std::vector<bool>{true, true, true, true, true, true, false}));
    EXPECT_TRUE(has_folder_patterns(excluded));
    // The text is kept as given, with its backslash and capitals, though it matched `top`.
    EXPECT_EQ(excluded.patterns[4].written, "\\TOP");
    EXPECT_EQ(excluded.patterns[4].source, "--exclude");
}

TEST(exclude, refuses_what_is_no_pattern)
{
    const std::string doubled = "two separators (\\ or /) with no name between them";
    // Byte positions in the messages count from 1, so the bracket of `a[b` is byte 2. One trailing
    // separator would mean folders only; the second in `a\\` makes the pair that is refused.
    for (const auto& [pattern, fault] : std::vector<std::pair<std::string, std::string>>{
             {"", "it holds no name"},
             {"/", "it holds no name"},
             {"\\", "it holds no name"},
             {"a//b", doubled},
             {"a\\/b", doubled},
             {"\\\\server", doubled},
             {"a\\\\", doubled},
             {"a[b", "byte 2 ('[') opens a set that no ] closes"},
             {"[*", "byte 1 ('[') opens a set that no ] closes"},
         }) {
        // New for each row, so the emptiness check below speaks of this pattern alone.
        exclusions excluded;
        std::string why;
        EXPECT_FALSE(add_pattern(excluded, pattern, "--exclude", why)) << pattern;
        EXPECT_EQ(why, fault) << pattern;
        EXPECT_TRUE(excluded.patterns.empty());
    }
}

struct refused_case {
    const char* name;
    std::string path;      // below DIR, names joined by /
    std::string pattern;   // with \ between names
    std::vector<std::string> others;   // paths it must not match
    bool shift_jis = false;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

// The leading separator ties a pattern to the top, which is why `DOC/A B.TXT` escapes the first
// one. A wildcard or opening bracket becomes a set of itself, while a closing bracket stands bare.
// A line feed is written as the range tab to vertical tab, codes 9 to 11, so the pattern holds no
// line feed itself. In the last row both neighbours have 83 joined to a valid second byte, so the
// lone 83 of the pattern does not match them.
const std::vector<refused_case> refused_cases = {
    {"a name at the top", "A B.TXT", "\\A B.TXT", {"DOC/A B.TXT"}},
    {"a path", "doc/Long Name.txt", "\\doc\\Long Name.txt", {"doc/Long Name.txt2", "x/doc/Long Name.txt"}},
    {"wildcards taken as they are", "a*b/x?", "\\a[*]b\\x[?]", {"aXXb/x?", "a*b/xy"}},
    {"brackets", "[y]", "\\[[]y]", {"y"}},
    {"a backslash in a name", "a\\b", "\\a[\\]b", {"a/b"}},
    {"a carriage return in a name", "a\r", "\\a[\r]", {"a"}},
    {"a line feed in a name", "a\nb", "\\a[\t-\v]b", {"ab", "a b"}},
    {"Japanese", "\xE8\xA1\xA8 \xE3\x83\xBC.doc", "\\\xE8\xA1\xA8 \xE3\x83\xBC.doc", {"\xE8\xA1\xA8 x.doc"}},
    {"not UTF-8", "\xFF*", "\\\xFF[*]", {"\xFFx"}},
    {"Shift_JIS, with slashes", "\x95\x5C/\x81\x5B?", "/\x95\x5C/\x81\x5B[?]", {"\x95\x5C/\x81\x5Bx"},
     true},
    // A lead byte with no second byte: a bracket after it would be one.
    {"Shift_JIS lone lead byte before a star", "\x83*", "/\x83?", {"\x83" "A", "\x83xx"}, true},
};

class refused_test : public ::testing::TestWithParam<refused_case> {};

// The pattern reads back as a whole path that matches the entry and none
// of its neighbours.
TEST_P(refused_test, matches_the_entry_alone)
{
    const refused_case& c = GetParam();
    // Backslash is asked for in every row, yet the Shift_JIS rows expect `/`, where 5C can also be
    // the second byte of a character.
    std::string pattern = pattern_of_path(c.path, c.shift_jis, '\\');
    EXPECT_EQ(pattern, c.pattern);
    exclusions excluded;
    // Set before the pattern is added, since neither add_pattern nor is_excluded takes the
    // encoding as an argument.
    excluded.shift_jis = c.shift_jis;
    std::string why;
    ASSERT_TRUE(add_pattern(excluded, pattern, "R:1", why)) << why;
    std::vector<bool> matched;
    // For a name at the top rfind gives npos, and adding 1 wraps it to 0, the start of the name.
    EXPECT_TRUE(is_excluded(excluded, c.path, c.path.rfind('/') + 1, false, matched));
    for (const std::string& other : c.others)
        EXPECT_FALSE(is_excluded(excluded, other, other.rfind('/') + 1, false, matched)) << other;
}

INSTANTIATE_TEST_SUITE_P(cases, refused_test, ::testing::ValuesIn(refused_cases),
                         case_name<refused_case>);

} // namespace
