// The merge's case tables: each outcome and the command it writes, the
// held-back rd lines and copies, the stops (bad paths, order faults,
// entries too long) and the lines DOS would cut at 127 bytes. The module
// tests run them through the merge; the DOS tests through TREVOLK.COM in
// DOSBox against the native tool. Every case reads src.lst and dst.lst.
#ifndef TREVOLK_TESTS_MERGE_CASES_H
#define TREVOLK_TESTS_MERGE_CASES_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace merge_tables {

struct merge_case {
    const char* name;
    std::string source, destination, script;
    bool stops;   // a list stops the run: the script is its message alone
};

const std::vector<merge_case> merge_cases = {
    {"both lists empty", "", "", "", false},
    {"source empty", "",
     "1 A\\\r\n1 A\\B.TXT\r\n1 A\\C\\\r\n1 A\\C\\D\r\n1 Z.TXT\r\n",
     "del C:\\BAK\\A\\B.TXT\r\ndel C:\\BAK\\A\\C\\D\r\ndel C:\\BAK\\Z.TXT\r\n"
     "rd C:\\BAK\\A\\C\r\nrd C:\\BAK\\A\r\n",
     false},
    {"destination empty", "1 A\\\r\n1 A\\B.TXT\r\n1 C.TXT\r\n", "",
     "md C:\\BAK\\A\r\ncopy A:\\A\\B.TXT C:\\BAK\\A\\B.TXT\r\ncopy A:\\C.TXT C:\\BAK\\C.TXT\r\n",
     false},
    {"stamps decide a file in both",
     "5 A_EQUAL\r\n4 B_OLDER\r\n6 C_NEWER\r\n12 D_PREFIX\r\n123 E_LONGER\r\n",
     "5 A_EQUAL\r\n5 B_OLDER\r\n5 C_NEWER\r\n123 D_PREFIX\r\n12 E_LONGER\r\n",
     "copy A:\\C_NEWER C:\\BAK\\C_NEWER\r\ncopy A:\\E_LONGER C:\\BAK\\E_LONGER\r\n",
     false},
    // After a path in both lists, the next two share only what both share
    // with it; after one list moves alone, nothing is known.
    {"next paths part where the first one does", "1 DIR\\A1\r\n1 DIR\\C\r\n",
     "1 DIR\\A1\r\n1 DIR\\AB\r\n", "del C:\\BAK\\DIR\\AB\r\ncopy A:\\DIR\\C C:\\BAK\\DIR\\C\r\n",
     false},
    {"one list moves on alone", "1 AAA\r\n1 AAB\r\n1 AB\r\n", "1 AAA\r\n1 AAC\r\n",
     "copy A:\\AAB C:\\BAK\\AAB\r\ndel C:\\BAK\\AAC\r\ncopy A:\\AB C:\\BAK\\AB\r\n",
     false},
    {"directory in both, whatever the stamps", "9 D\\\r\n", "1 D\\\r\n", "", false},
    {"nested destination-only directories, deepest first",
     "1 A\r\n1 Z\r\n", "1 OLD\\\r\n1 OLD\\SUB\\\r\n1 OLD\\SUB\\F\r\n1 Z\r\n",
     "copy A:\\A C:\\BAK\\A\r\ndel C:\\BAK\\OLD\\SUB\\F\r\nrd C:\\BAK\\OLD\\SUB\r\nrd C:\\BAK\\OLD\r\n",
     false},
    {"source directory over a destination file", "1 DIR\\\r\n1 DIR\\F\r\n", "1 DIR\r\n",
     "del C:\\BAK\\DIR\r\nmd C:\\BAK\\DIR\r\ncopy A:\\DIR\\F C:\\BAK\\DIR\\F\r\n",
     false},
    {"Shift_JIS bytes pass through", "2 \x83\x7C\x95\\\\\r\n2 \x83\x7C\x95\\\\\x82\xA0\r\n", "",
     "md C:\\BAK\\\x83\x7C\x95\\\r\ncopy A:\\\x83\x7C\x95\\\\\x82\xA0 C:\\BAK\\\x83\x7C\x95\\\\\x82\xA0\r\n",
     false},
    {"percent written twice in every command", "1 %D%\\\r\n1 %D%\\%F\r\n", "1 %O\\\r\n1 %O\\%P%\r\n",
     "md C:\\BAK\\%%D%%\r\ncopy A:\\%%D%%\\%%F C:\\BAK\\%%D%%\\%%F\r\ndel C:\\BAK\\%%O\\%%P%%\r\n"
     "rd C:\\BAK\\%%O\r\n",
     false},
    {"bad path stops the script, no rd", "", "1 OLD\\\r\n1 OLD\\A\r\n1 OLD\\*.*\r\n",
     "dst.lst(3) : bad path\r\n", true},
    {"source out of order stops the script", "1 B\r\n1 A\r\n", "",
     "src.lst(2) : not sorted\r\n", true},
    {"first entry too long", std::string(20, '1') + " A", "1 A",
     "src.lst(1) : entry too long\r\n", true},
    {"device name stops the script", "1 A\r\n1 COM4.X\r\n", "", "src.lst(2) : bad path\r\n",
     true},
    // Windows' command interpreter would run X&DEL as two commands.
    {"ampersand stops the script", "1 A\r\n1 X&DEL\r\n", "1 X\r\n",
     "src.lst(2) : bad path\r\n", true},
    {"lead byte ending a folder's name stops the script", "", "1 OLD\\\r\n1 OLD\\A\x81\\\r\n",
     "dst.lst(2) : bad path\r\n", true},
    {"byte-order mark is not part of the first stamp", "\xEF\xBB\xBF" "1 A\r\n", "1 A\r\n", "",
     false},
    // A source file where the destination has a folder of that name: the
    // copy waits until the folder and everything in it are gone.
    {"file replaces a folder", "1 REPORT\r\n",
     "1 REPORT\\\r\n1 REPORT\\R1.TXT\r\n1 REPORT\\SUB\\\r\n1 REPORT\\SUB\\R2\r\n1 ZOLD\\\r\n",
     "del C:\\BAK\\REPORT\\R1.TXT\r\ndel C:\\BAK\\REPORT\\SUB\\R2\r\nrd C:\\BAK\\REPORT\\SUB\r\n"
     "rd C:\\BAK\\REPORT\r\ncopy A:\\REPORT C:\\BAK\\REPORT\r\nrd C:\\BAK\\ZOLD\r\n",
     false},
    {"held copy with no folder behind it only moves later", "1 X\r\n1 X.B\r\n", "1 X.C\r\n1 Y\r\n",
     "copy A:\\X.B C:\\BAK\\X.B\r\ndel C:\\BAK\\X.C\r\ncopy A:\\X C:\\BAK\\X\r\ndel C:\\BAK\\Y\r\n",
     false},
    {"held copies in a chain, newest first", "1 X\r\n1 X.A\r\n",
     "1 X.A\\\r\n1 X.A\\F\r\n1 X\\\r\n1 X\\G\r\n",
     "del C:\\BAK\\X.A\\F\r\nrd C:\\BAK\\X.A\r\ncopy A:\\X.A C:\\BAK\\X.A\r\n"
     "del C:\\BAK\\X\\G\r\nrd C:\\BAK\\X\r\ncopy A:\\X C:\\BAK\\X\r\n",
     false},
    {"folder that only begins with the held name keeps its rd for the end", "1 X\r\n",
     "1 X!\\\r\n1 X!\\F\r\n1 X\\\r\n",
     "del C:\\BAK\\X!\\F\r\nrd C:\\BAK\\X\r\ncopy A:\\X C:\\BAK\\X\r\nrd C:\\BAK\\X!\r\n",
     false},
    {"a byte above the backslash cannot hide the folder", "1 X\r\n", "1 X]\r\n",
     "copy A:\\X C:\\BAK\\X\r\ndel C:\\BAK\\X]\r\n", false},
    // After a path in both lists, a line the same in both is read once.
    {"lines the same in both, then a bad line in the destination", "1 A\r\n1 B\r\n1\r\nC\r\n",
     "1 A\r\n1 B\r\n1\r\nC\r\n1 *\r\n", "dst.lst(5) : bad path\r\n", true},
    {"lines the same in both, then one out of order in both", "1 A\r\n1 C\r\n1 B\r\n",
     "1 A\r\n1 C\r\n1 B\r\n", "src.lst(3) : not sorted\r\n", true},
    // Passed over in the destination, the last of such lines is the path
    // its next one must sort after.
    {"lines the same in both, then one out of order in the destination", "1 A\r\n1 B\r\n1 C\r\n1 E\r\n",
     "1 A\r\n1 B\r\n1 C\r\n1 B2\r\n", "dst.lst(4) : not sorted\r\n", true},
    {"lines the same in both, two entries on one, then a bad line", "1 A\r\n1 B 1 C\n1 D\r\n",
     "1 A\r\n1 B 1 C\n1 *\r\n", "dst.lst(3) : bad path\r\n", true},
    {"lines the same in both, every other one with a tab", "1 A\r\n1\tB\r\n1 C\r\n1\tD\r\n1 E\r\n",
     "1 A\r\n1\tB\r\n1 C\r\n1\tD\r\n1 E\r\n1 *\r\n", "dst.lst(6) : bad path\r\n", true},
    // The destination takes over all its reader knows of the path read
    // from the line: here where the last piece starts, for the device
    // check of the next path (com1 after com0, the piece after co\).
    {"lines the same in both, then a device name in the destination", "1 A\\\r\n2 A\\co\\X\r\n1 A\\com0\r\n",
     "1 A\\\r\n1 A\\co\\X\r\n1 A\\com0\r\n1 A\\com1\r\n",
     "dst.lst(4) : bad path\r\n", true},
    // After a path in both lists, the destination's next line with the
    // source's path and another stamp has only its stamp read.
    {"the source's path, then more of the name, is another path", "1 A\r\n2 B\r\n",
     "1 A\r\n1 Bc\r\n", "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\Bc\r\n", false},
    {"the source's path, then a lone carriage return and more", "1 A\r\n2 B\r\n",
     "1 A\r\n1 B\rc\r\n", "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\Bc\r\n", false},
    {"the source's path, then Ctrl-Z", "1 A\r\n2 B\r\n1 C\r\n", "1 A\r\n1 B\x1A" "1 C\r\n",
     "copy A:\\B C:\\BAK\\B\r\ncopy A:\\C C:\\BAK\\C\r\n", false},
    {"the source's path after a stamp too long", "1 A\r\n2 B\r\n", "1 A\r\n12345678901234567890 B\r\n",
     "dst.lst(2) : entry too long\r\n", true},
    {"the source's path with other stamps, then a bad line", "1 A\r\n2 B\r\n3 C\\\r\n1 D\r\n",
     "1 A\r\n1 B\r\n2 C\\\r\n1 D\r\n1 *\r\n", "dst.lst(5) : bad path\r\n",
     true},
    // The device check looks at the last piece, wherever the path before
    // it ended: in a folder further in, in the folder itself, or in one the
    // destination passed over or read only the stamp of.
    {"a device name one folder up", "1 A\\\r\n1 A\\B\\\r\n1 A\\B\\X\r\n1 A\\CON\r\n", "",
     "src.lst(4) : bad path\r\n",
     true},
    {"a device name right after its folder", "1 C\r\n1 D\\\r\n1 D\\NUL\r\n", "",
     "src.lst(3) : bad path\r\n", true},
    {"a device name after a folder whose stamp alone was read", "1 A\\\r\n2 A\\B\\\r\n1 A\\B\\D\r\n",
     "1 A\\\r\n1 A\\B\\\r\n1 A\\B\\CON\r\n", "dst.lst(3) : bad path\r\n", true},
    {"a path that ends the source's data is no line", "1 A\r\n1 B", "1 A\r\n1 B]\r\n",
     "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\B]\r\n", false},
    {"a path ended by a tab is no line", "1 A\r\n1 B\t\r\n", "1 A\r\n1 B]\r\n",
     "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\B]\r\n", false},
    // The entry after A starts in the first block and ends in the second,
    // one byte past where it started in the buffer: the same bytes there
    // in the destination's first block are no line.
    {"a line across the source's block edge", "1 A\r\n\n" + std::string(64 * 1024 - 6, ' ') + "1 AB\r\n1 C\r\n",
     "1 A\r\n\n" + std::string(64 * 1024 - 6, ' ') + "1 AB\r\n1 D\r\n",
     "copy A:\\C C:\\BAK\\C\r\ndel C:\\BAK\\D\r\n", false},
    {"a stopped run writes no held copy", "1 X\r\n", "1 X\\\r\n1 X\\A\r\n1 X\\*\r\n",
     "dst.lst(3) : bad path\r\n", true},
};

// MS-DOS cuts a batch line after 127 bytes: a longer command stops the
// script at the entry it comes from, with the line its path starts on.
inline std::string drive_of_length(std::size_t length)
{
    return "C:\\" + std::string(length - 4, 'D') + "\\";
}

struct length_case {
    const char* name;
    std::string source, destination;
    std::size_t dst_drive_length;
    std::string script;
};

const std::string file99(99, 'F');
const std::string file50(50, 'F');
const std::string percent_dir = std::string(40, '%') + "\\";   // written as 80 bytes

const std::vector<length_case> length_cases = {
    // del: 4 + drive + 99
    {"del of 127 bytes", "", "1 " + file99, 24, "del " + drive_of_length(24) + file99 + "\r\n"},
    {"del of 128 bytes", "", "1 A\r\n1\r\n" + file99, 25,
     "dst.lst(3) : command too long\r\n"},
    // copy: 5 + 3 + 50 + 1 + drive + 50
    {"copy of 127 bytes", "1 " + file50, "", 18,
     "copy A:\\" + file50 + " " + drive_of_length(18) + file50 + "\r\n"},
    {"copy of 128 bytes", "1 " + file50, "", 19, "src.lst(1) : command too long\r\n"},
    {"copy of a newer file too long", "2 " + file50, "1 " + file50, 19, "src.lst(1) : command too long\r\n"},
    {"copy not written is not checked", "1 " + file50, "1 " + file50, 19, ""},
    {"held copy checked when it is held", "1 " + file50, "1 " + file50 + "\\\r\n1 " + file50 + "\\A\r\n",
     19, "src.lst(1) : command too long\r\n"},
    // md and rd: 3 + drive + 80, every % counted twice
    {"md of 127 bytes", "1 " + percent_dir, "", 44,
     "md " + drive_of_length(44) + std::string(80, '%') + "\r\n"},
    {"md of 128 bytes", "1 " + percent_dir, "", 45, "src.lst(1) : command too long\r\n"},
    {"rd checked when the folder is met", "", "1 !\\\r\n1 " + percent_dir, 45,
     "dst.lst(2) : command too long\r\n"},
};

inline void PrintTo(const merge_case& c, std::ostream* os) { *os << c.name; }

inline void PrintTo(const length_case& c, std::ostream* os) { *os << c.name; }

} // namespace merge_tables

#endif
