// What DOS makes of a path: which paths can stand in a command as the one
// name they spell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_path.h"

namespace {

struct path_case {
    std::string path;
    bool safe;
};

const std::vector<path_case> path_cases = {
    {"A.TXT", true},
    {"DOC\\", true},
    {"DOC\\SUB\\A.TXT", true},
    {"%A%~!&^{}'`$#@()-_[]", true},
    {".PROFILE", true},
    {"A..B\\C.", true},
    {"A\\.B\\", true},
    {"\x83\x7C", true},                  // a Shift_JIS character ending in 0x7C
    {"A\x83\x7C\x95\\", true},
    {"\xFE\xFD", true},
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
    {"A\x83", true},
    {".", false}, {"..", false}, {"...\\", false}, {"A\\..\\B", false}, {"A\\.", false},
    {"..\\A", false}, {".\\", false},
    // Device names, in any folder, with any extension, in any letter case.
    {"NUL", false}, {"nul.txt", false}, {"COM4.X", false}, {"A\\Con\\B", false},
    {"A\\LPT3", false}, {"clock$.", false}, {"AUX\\", false}, {"PRN.A.B", false},
    {"COM5", true}, {"CONX", true}, {"LPT4", true}, {"XNUL", true}, {"CLOCK", true},
    {".NUL", true}, {"NUL\x83", true}, {"COM0", true},
};

TEST(dos_path, path_safety)
{
    for (const path_case& c : path_cases)
        EXPECT_EQ(path_is_safe(c.path.data(), c.path.size()), c.safe) << c.path;
}

} // namespace
