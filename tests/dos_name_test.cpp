// The list maker's naming rules in process: a host name spelt as DOS shows
// it, the reason each refused name is given, and names that DOS takes as
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "dos_name.h"

namespace {

struct naming_case {
    const char* name;
    std::string host;          // the name as the host gives it, UTF-8
    bool is_folder;
    bool keep_bytes;
    std::string folder_path;   // the list path of the folder that holds it
    std::string dos;           // its DOS name; unspelt, the host's bytes in capitals
    std::string problem;       // why it is refused, or empty
};

void PrintTo(const naming_case& c, std::ostream* os) { *os << c.name; }

const std::string ninety_bytes = [] {
    std::string path;
    for (int i = 0; i < 10; ++i)
        path += "DDDDDDDD\\";
    return path;
}();

const std::vector<naming_case> naming_cases = {
    {"capitals", "low.txt", false, false, "", "LOW.TXT", ""},
    {"folder", "doc", true, false, "A\\", "DOC", ""},
    {"Shift_JIS from UTF-8", "\u30C6\u30B9\u30C8", false, false, "", "\x83\x65\x83\x58\x83\x67", ""},
    {"trail byte that is a letter stays", "\u30C2a", false, false, "", "\x83\x61" "A", ""},
    {"bytes kept as Shift_JIS", "\x83\x61" "b", false, true, "", "\x83\x61" "B", ""},
    {"unspelt name sorts by its bytes in capitals", "caf\u00E9", false, false, "", "CAF\xC3\xA9",
     "character 4 (U+00E9) has no Shift_JIS spelling"},
    {"not UTF-8", "a\xFF", false, false, "", "A\xFF",
     "byte 2 (0xFF) is not UTF-8; --sjis takes names as Shift_JIS bytes"},
    {"white space", "A B", false, false, "", "A B",
     "byte 2 (0x20) is white space, which ends a path in the list"},
    {"device with an extension", "con.txt", false, false, "D\\", "CON.TXT",
     "it names the device CON, which DOS has in every folder"},
    {"long name", "ChangeLog", false, false, "", "CHANGELOG",
     "not an 8.3 name: byte 9 ('G', 0x47) is past the 8 before the full stop"},
    {"file ending in 0x5C, with its DOS spelling", "\u8868", false, false, "", "\x95\x5C",
     "its DOS name ends in byte 0x5C, which the list reads as a folder's backslash "
     "(DOS name \\x95\\x5C)"},
    // Windows' command interpreter reads both, DOS's neither.
    {"ampersand", "A&B", false, false, "", "A&B",
     "byte 2 ('&', 0x26) ends a command for Windows' command interpreter"},
    {"caret", "A^B", false, false, "", "A^B", "byte 2 ('^', 0x5E) is an escape to Windows' command interpreter"},
    {"caret as a second byte", "\u30BF^", false, false, "", "\x83^^",
     "byte 3 ('^', 0x5E) is an escape to Windows' command interpreter (DOS name \\x83^^)"},
    {"lead byte ending a name", "A\x81", false, true, "D\\", "A\x81",
     "byte 2 (0x81) starts a Shift_JIS character that has no second byte"},
    {"lead byte before a byte that cannot follow it", "\x81" "0", true, true, "", "\x81" "0",
     "byte 1 (0x81) starts a Shift_JIS character that has no second byte"},
    {"lead byte ending a folder's name", "A\x9F", true, true, "", "A\x9F",
     "byte 2 (0x9F) starts a Shift_JIS character that would take the folder's backslash as its "
     "second byte"},
    // DOSBox could not make such a name, and DOS refuses it.
    {"bracket", "a[1", false, false, "", "A[1",
     "byte 2 ('[', 0x5B) is a bracket, which DOS refuses in a name"},
    {"bracket after a second byte that is one", "\u30FC]", false, false, "", "\x81[]",
     "byte 3 (']', 0x5D) is a bracket, which DOS refuses in a name (DOS name \\x81[])"},
    // A name's first fault is the one reported, whichever rule finds it.
    {"extension too long before a second full stop", "README.Debian.gz", false, false, "",
     "README.DEBIAN.GZ", "not an 8.3 name: byte 11 ('I', 0x49) is past the 3 after the full stop"},
    {"pipe before a wildcard", "A|B*", false, false, "", "A|B*",
     "byte 2 ('|', 0x7C) is a pipe to the DOS command interpreter"},
    {"device before a wildcard", "nul.*", false, false, "", "NUL.*",
     "it names the device NUL, which DOS has in every folder"},
    {"wildcard before white space", "A*B C", false, false, "", "A*B C",
     "byte 2 ('*', 0x2A) is a wildcard to the DOS command interpreter"},
    {"long base before a wildcard", "ABCDEFGHI*", false, false, "", "ABCDEFGHI*",
     "not an 8.3 name: byte 9 ('I', 0x49) is past the 8 before the full stop"},
    {"wildcard before a long base", "AB*CDEFGHI", false, false, "", "AB*CDEFGHI",
     "byte 3 ('*', 0x2A) is a wildcard to the DOS command interpreter"},
    {"path over 99 bytes", "ABCDEFGH.TXT", false, false, ninety_bytes, "ABCDEFGH.TXT",
     "its path is 102 bytes on DOS, over the 99 a list holds"},
};

class naming_test : public ::testing::TestWithParam<naming_case> {};

TEST_P(naming_test, spells_and_checks_the_name)
{
    const naming_case& c = GetParam();
    dos_spelling spelling = spell_for_dos(c.host, c.keep_bytes);
    EXPECT_EQ(spelling.name, c.dos);
    std::string problem = spelling.problem;
    if (spelling.spelled)
        problem = dos_name_problem(c.folder_path, spelling.name, c.is_folder, c.host);
    EXPECT_EQ(problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(cases, naming_test, ::testing::ValuesIn(naming_cases),
                         case_name<naming_case>);

// `AB-C` sorts between the file `AB` and the folder `AB\`, which DOS takes
// as one name all the same; of three such names, the middle one is
// refused for the first.
TEST(dos_name, names_the_same_to_dos_are_found_in_pairs)
{
    struct name {
        std::string key;
        std::string host;
    };
    std::vector<name> folder = {{"AB\\", "ab"}, {"AB-C", "AB-C"}, {"AB", "AB"}, {"CD", "cd"},
                                {"CD\\", "Cd"}, {"CD", "CD"}, {"XY", "XY"}};
    auto sorted = [&](const name& n) {
        return sorted_name{n.key, n.key.size() - (n.key.back() == '\\'), n.host};
    };
    std::sort(folder.begin(), folder.end(),
              [&](const name& a, const name& b) { return list_order(sorted(a), sorted(b)); });
    std::vector<std::string> order;
    for (const name& n : folder)
        order.push_back(n.host);
    EXPECT_EQ(order, (std::vector<std::string>{"AB", "AB-C", "ab", "CD", "cd", "Cd", "XY"}));

    std::vector<std::string> got;
    for (const auto& [at, problem] :
         find_clashes(folder.size(), [&](std::size_t i) { return sorted(folder[i]); }))
        got.push_back(folder[at].host + ": " + problem);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "AB: it is AB to DOS, as is ab",
                       "ab: it is AB to DOS, as is AB",
                       "CD: it is CD to DOS, as is cd",
                       "cd: it is CD to DOS, as is CD",
                       "cd: it is CD to DOS, as is Cd",
                       "Cd: it is CD to DOS, as is cd",
                   }));
}

// Printable UTF-8 as it is, so that a Japanese user reads the name; a
// control byte or character, a byte that is not UTF-8, a character that
// turns text around, and a backslash in a name as \xHH.
TEST(dos_name, reports_show_names_with_no_byte_that_misleads_a_terminal)
{
    for (const auto& [bytes, is_name, shown_text] :
         std::vector<std::tuple<std::string, bool, std::string>>{
             {"caf\u00E9 \u30C6\u30B9\u30C8", true, "caf\u00E9 \u30C6\u30B9\u30C8"},
             {"A\x1B[2J\\\xE3", true, "A\\x1B[2J\\x5C\\xE3"},
             {"T\\A\tB", false, "T\\A\\x09B"},
             {"\u30C6\xFF\xE3\x83", true, "\u30C6\\xFF\\xE3\\x83"},
             {"\xC0\xAF" "A", true, "\\xC0\\xAFA"},
             {"A\u0085B\u202Ecod.exe", true, "A\\xC2\\x85B\\xE2\\x80\\xAEcod.exe"},
         })
        EXPECT_EQ(escaped(bytes, is_name), shown_text) << shown_text;
    // A DOS spelling is Shift_JIS, whatever UTF-8 its bytes might spell.
    EXPECT_EQ(escaped_bytes("\xE3\x83\x86\x95\x5C"), "\\xE3\\x83\\x86\\x95\\x5C");
}

} // namespace
