// What DOS makes of a path: which paths can stand in a command as the one
// name they spell.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos_path.h"
#include "entry.h"
#include "variant.h"

namespace {

struct path_case {
    std::string path;
    bool safe;
};

const std::vector<path_case> path_cases = {
    {"A.TXT", true},
    {"DOC\\", true},
    {"DOC\\SUB\\A.TXT", true},
    {"%A%~!{}'`$#@()-_[]", true},
    {".PROFILE", true},
    {"A..B\\C.", true},
    {"A\\.B\\", true},
    {"\x83\x7C", true},                  // a Shift_JIS character ending in 0x7C
    {"A\x83\x7C\x95\\\\", true},         // a folder whose name ends in 0x5C
    {"\x81\\B", true},                  // 0x5C inside a character, not the last byte
    {"\xFE\xFD", true},
    {"\xB1\xDF\\", true},               // half-width katakana are single bytes
    {"\x81\x40\x9F\xFC\xE0\x80\xFC\x7E", true},
    {"\xFF" "A", false},                 // the end marker
    {"\\A", false},
    {"A\x1F", false},
    {"A\x7F", false},
    {"A\"", false}, {"*", false}, {"A+B", false}, {"A,B", false}, {"A/B", false},
    {"C:A", false}, {"A;B", false}, {"<A", false}, {"A=B", false}, {"A>B", false},
    {"A?", false},
    {"A|B", false},
    {"\x83\x7C|", false},
    {"\x83\x83\x7C", false},             // 83 83 is one character, the 7C stands alone
    // Windows' command interpreter ends a command at `&` and escapes with
    // `^`; a `^` can be the second byte of a character.
    {"A&B", false}, {"&", false}, {"^", false}, {"A^B", false}, {"\x83^", true},
    {"\x83\x83^", false},
    // A lead byte needs its second byte.
    {"A\x83", false}, {"A\x81" "0", false}, {"A\xE0\xFD", false}, {"\x9F\x3F", false},
    {"\x81\\", false},                   // the folder's backslash taken as a second byte
    {"A\x83\x7C\x95\\", false},
    {"\x81\x81\\", true}, {"\x81\x81\x81\\", false},
    {".", false}, {"..", false}, {"...\\", false}, {"A\\..\\B", false}, {"A\\.", false},
    {"..\\A", false}, {".\\", false},
    // Device names, in any folder, with any extension, in any letter case.
    {"NUL", false}, {"nul.txt", false}, {"COM4.X", false}, {"A\\Con\\B", false},
    {"A\\LPT3", false}, {"clock$.", false}, {"AUX\\", false}, {"PRN.A.B", false},
    {"COM5", true}, {"CONX", true}, {"LPT4", true}, {"XNUL", true}, {"CLOCK", true},
    {".NUL", true}, {"NUL\x83\x40", true}, {"COM0", true},
};

TEST(VARIANT(dos_path), path_safety)
{
    for (const path_case& c : path_cases)
        EXPECT_EQ(path_is_safe(c.path.data(), c.path.size()), c.safe) << c.path;
}

// The reason given for a refusal must agree with the refusal itself, on the
// table above and on seeded random paths made of the bytes that matter.
TEST(VARIANT(dos_path), fault_found_exactly_when_path_is_refused)
{
    std::vector<std::string> paths;
    for (const path_case& c : path_cases)
        paths.push_back(c.path);
    const std::string bytes[] = {"A", ".", "\\", "|", "\x83", "\x7C", "NUL", "COM4", "*", "\x1F",
                                 "\xFF", " ", "\x95\x5C", "&", "^", "0", "\xE0", "\xFD"};
    std::mt19937 random(7);
    for (int n = 0; n < 20000; ++n) {
        std::string path;
        for (std::size_t i = 1 + random() % 8; i > 0; --i)
            path += bytes[random() % std::size(bytes)];
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        path_fault fault = find_path_fault(path.data(), path.size());
        EXPECT_EQ(fault.kind == path_fault_kind::none, path_is_safe(path.data(), path.size()))
            << path;
    }
}

struct fault_case {
    std::string path;
    path_fault_kind kind;
    std::size_t at;
};

TEST(VARIANT(dos_path), fault_names_its_kind_and_byte)
{
    const fault_case cases[] = {
        {"DOC\\A.TXT", path_fault_kind::none, 9},
        {"\xFF" "A", path_fault_kind::end_marker, 0},
        {"\\A", path_fault_kind::leading_backslash, 0},
        {"AB\\C*D?", path_fault_kind::forbidden_byte, 4},
        {"A\x83\x7C|", path_fault_kind::bare_pipe, 3},
        {"A|B<", path_fault_kind::forbidden_byte, 3},   // every byte before the pipes
        {"A^B&", path_fault_kind::forbidden_byte, 3},
        {"A\x83^^", path_fault_kind::bare_caret, 3},
        {"A|\x81", path_fault_kind::bare_pipe, 1},     // the pairs in the order of their bytes
        {"A\x81^\x81", path_fault_kind::lone_lead_byte, 3},
        {"AB\x81" "0", path_fault_kind::lone_lead_byte, 2},
        {"A\\B\x81\\", path_fault_kind::trail_backslash, 3},
        {"\x81\\..\\", path_fault_kind::dot_piece, 2},  // not a folder's own backslash
        {"A\\..\\B", path_fault_kind::dot_piece, 2},
        {"A\\B\\nul.txt", path_fault_kind::device_piece, 4},
        {"\x95\\CON", path_fault_kind::device_piece, 2},   // split at a trail byte 0x5C too
    };
    for (const fault_case& c : cases) {
        path_fault fault = find_path_fault(c.path.data(), c.path.size());
        EXPECT_EQ(fault.kind, c.kind) << c.path;
        EXPECT_EQ(fault.at, c.at) << c.path;
    }
}

TEST(VARIANT(dos_path), prefix_fault_names_its_kind_and_byte)
{
    const fault_case cases[] = {
        {"", path_fault_kind::none, 0},
        {"C:\\WORK\\%1%BAK%\\", path_fault_kind::none, 16},   // colons, `%` and backslashes stand
        {"C:\\\x83|\x83^\x95\\", path_fault_kind::none, 9},   // a pipe, caret or backslash as a second byte
        {"C:\\My Backup\\", path_fault_kind::forbidden_byte, 5},
        {"C:/", path_fault_kind::forbidden_byte, 2},
        {"A\x7F", path_fault_kind::forbidden_byte, 1},
        {"A=B;C", path_fault_kind::forbidden_byte, 1},
        {"A|", path_fault_kind::bare_pipe, 1},
        {"\x83^^", path_fault_kind::bare_caret, 2},
        {"A\x81", path_fault_kind::lone_lead_byte, 1},    // it would take a path's first byte
        {"\x81:", path_fault_kind::lone_lead_byte, 0},
        {"\x81\x40\x81 ", path_fault_kind::lone_lead_byte, 2},   // read in pairs from the first byte
    };
    for (const fault_case& c : cases) {
        path_fault fault = find_prefix_fault(c.path.data(), c.path.size());
        EXPECT_EQ(fault.kind, c.kind) << c.path;
        EXPECT_EQ(fault.at, c.at) << c.path;
    }
}

TEST(VARIANT(dos_path), prefix_ends_where_a_path_can_follow)
{
    const path_case cases[] = {
        {"", true},          {"C:", true},         {"C:\\BAK\\", true},    {"%1", true},
        {"%9", true},        {"%BAK%", true},      {"C:\\%1%BAK%", true},  {"\x95\\\\", true},
        {"C:\\BAK", false},  {"\x95\\", false},     {"C:\\\x95\\", false}, {"%0", false},
        {"%%1", false},      {"%BAK", false},      {"%BAK%X", false},     {"C:\\%", false},
        {"%%BAK%", false},   {"%1X", false},
    };
    for (const path_case& c : cases)
        EXPECT_EQ(prefix_ends_in_mark(c.path.data(), c.path.size()), c.safe) << c.path;
}

// A name that is safe or not by its own piece, after folders of every
// length, so that it starts and ends anywhere in a vector: checked whole
// and as the path after one that shares its first `same` bytes, for every
// `same` that leaves a safe path before it, which the check looks at from
// the piece it falls in.
TEST(VARIANT(dos_path), piece_rules_after_every_folder_length)
{
    const std::vector<path_case> names = {
        {"NUL", false}, {"nul.txt", false}, {"COM4.X", false}, {"Clock$", false},
        {"LPT1\\", false}, {"AUX\\B", false}, {"..", false}, {".\\", false},
        {"NULL", true}, {"COM5", true}, {"CLOCK", true}, {"LPT0.TXT", true}, {"AUXX\\", true},
        {".A", true}, {"A.", true}, {"LONGNAME.TXT", true}, {"\x83\x7C.TXT", true},
        {"A|", false}, {"A*B", false}, {"A&", false}, {"^A", false}, {"\x83^", true},
        {"A\x81", false}, {"A\x81\\", false}, {"A\x81" "0.TXT", false}, {"\x95\\\\", true},
        {"\x95\\X\\", true},
    };
    for (std::size_t folder = 0; folder <= 40; ++folder) {
        for (const path_case& name : names) {
            std::string path = folder == 0 ? name.path : std::string(folder, 'D') + "\\" + name.path;
            EXPECT_EQ(path_is_safe(path.data(), path.size()), name.safe) << path;
            char padded[path_capacity + 1 + field_slack] = {};
            std::memcpy(padded, path.data(), path.size());
            for (std::size_t same = 1; same < path.size(); ++same) {
                if (path_is_safe(path.data(), same)) {
                    EXPECT_EQ(path_is_safe_after(padded, path.size(), same), name.safe)
                        << path << " after " << same;
                }
            }
        }
    }
}

// A path made of Shift_JIS bytes, checked as the path after one that
// shares its first `same` bytes and differs in the next, for every `same`
// and every such path before that is safe, must be refused exactly when a
// fault is found in it whole: the pairs read from the last byte before the
// change that is not a lead byte must be those read from the first byte.
// The paths are up to 60 bytes long, so that the change and the runs of
// lead bytes start and end anywhere in one vector or over several.
TEST(VARIANT(dos_path), shift_jis_pairs_after_every_change)
{
    const std::string bytes[] = {"A", "\x83", "\x40", "\x7C", "|", "^", "\\", "\x95\x5C", "\x82\xA0",
                                 "\xB1", "\xE0", "\xFD", "\x81\x81", ".", "\x9F\xE0\x81", "*", "\x7F"};
    const std::string changes[] = {"A", "\x83\x40", "\\", "\x81"};
    std::mt19937 random(26);
    for (int n = 0; n < 4000; ++n) {
        std::string path;
        for (std::size_t i = 1 + random() % 40; i > 0 && path.size() < 60; --i)
            path += bytes[random() % std::size(bytes)];
        bool safe = find_path_fault(path.data(), path.size()).kind == path_fault_kind::none;
        char padded[path_capacity + 1 + field_slack] = {};
        std::memcpy(padded, path.data(), path.size());
        for (std::size_t same = 0; same < path.size(); ++same) {
            for (const std::string& change : changes) {
                std::string before = path.substr(0, same) + change;
                if (change[0] == path[same] ||
                    find_path_fault(before.data(), before.size()).kind != path_fault_kind::none)
                    continue;
                EXPECT_EQ(path_is_safe_after(padded, path.size(), same), safe)
                    << testing::PrintToString(path) << " after " << testing::PrintToString(before);
            }
        }
    }
}

} // namespace
