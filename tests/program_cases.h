// The whole program's case table: the command lines, the lists they name
// (in the examples or the fixtures) and what the tool writes for them:
// outcomes, usage, stops, prefixes. The program tests run them with the
// native tool; the DOS tests with TREVOLK.COM in DOSBox against it.
// TREVOLK_EXAMPLES, TREVOLK_FIXTURES and TREVOLK_VERSION name the folders
// and the version.
#ifndef TREVOLK_TESTS_PROGRAM_CASES_H
#define TREVOLK_TESTS_PROGRAM_CASES_H

#include <ostream>
#include <string>
#include <vector>

#include "worked_example.h"

namespace program_tables {

// Each entry of the table below becomes one run of the tool, whose standard output, error stream
// and exit status are then compared with it byte for byte. The strings and folder names stand
// before the table because its entries copy them during initialization, which follows the order of
// definition within a translation unit. This text stays in raw bytes, 75 with its CR LF, a size
// that program_test.cpp checks too. A hex escape swallows every hex digit after it, so `\xB3KOBLI`
// ends where it should only because K is not one.
const std::string usage =
    "using : TREVOLK <\xBA\xCB\xDF\xB0\x8C\xB3\xC4\xDE\xD7\xB2\xCC\xDE> <\xBA\xCB\xDF\xB0\x8C\xB3KOBLI> "
    "<\xBA\xCB\xDF\xB0\x90\xE6\xC4\xDE\xD7\xB2\xCC\xDE> <\xBA\xCB\xDF\xB0\x90\xE6KOBLI>\r\n";

// Expected after the usage text when the argument count is wrong and an argument holds a quotation
// mark; wrong counts without one expect the usage text alone. The backslash before the closing
// mark makes that mark part of the argument, which then runs on over the next ones, so the table's
// case passes a single argument where four were typed.
const std::string quotation_hint =
    "an argument holds a quotation mark: Windows reads \"C:\\DIR\\\" as C:\\DIR\" and the arguments after "
    "it; give the drives without quotation marks\r\n";

// Entries fill the fields by position. `out` and `err` have the same type, so swapping them still
// compiles and shows only as a failing test.
struct program_case {
    // Also the source of the GoogleTest parameter name, which must be unique within the suite, so
    // no two entries may share a name.
    const char* name;
    // The lists in `args` are named relative to this folder. Messages repeat a list's name as it
    // was given, so the expected bytes do not depend on where the folder lies.
    std::string dir;
    std::vector<std::string> args;
    // Shell syntax, operator included: `>/dev/full` makes writes fail for lack of space, and `>&-`
    // starts the tool with descriptor 1 closed. Entries that set it expect an empty `out` and
    // status 1.
    std::string output;     // redirection of standard output, or empty
    // A warning alone leaves this 0; usage errors, stops and failed writes give 1.
    int status;
    std::string out;
    // Repeats `out` when a run stops with a message or a usage error. Warnings and `write error`
    // appear here alone, and usage that was asked for with `--help` leaves it empty.
    std::string err;
};

// The macro has to be defined by the build for every target that includes this header.
const std::string examples = TREVOLK_EXAMPLES;
const std::string fixtures = TREVOLK_FIXTURES;

// Byte positions in prefix messages count from 1: in `C:\My Backup\` the space is byte 6.
// Shift_JIS pairs are taken whole, so after 0x83 the byte 0x7C passes and the caret behind it,
// byte 6, is reported, while a caret directly after 0x83 stands. Likewise the last backslash of
// `C:\` 0x95 `\` belongs to the pair and marks no folder, hence the warning. Percent signs are
// doubled in list paths but not in prefixes: `%1` joined to `%TEMP%` is written `%1%%TEMP%%`,
// whereas warnings show paths undoubled.
const std::vector<program_case> program_cases = {
    {"worked example", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"}, "", 0,
     worked_example_script, ""},
    {"no arguments", fixtures, {}, "", 1, usage, usage},
    {"three arguments", fixtures, {"A:", "empty.lst", "C:"}, "", 1, usage, usage},
    {"five arguments", fixtures, {"A:", "empty.lst", "C:", "empty.lst", "X"}, "", 1, usage, usage},
    {"neither list exists", fixtures, {"A:", "NO1.LST", "C:", "NO2.LST"}, "", 1,
     "NO1.LST : open error\r\n", "NO1.LST : open error\r\n"},
    {"destination list missing", fixtures, {"A:", "percent.lst", "C:", "NO2.LST"}, "", 1,
     "NO2.LST : open error\r\n", "NO2.LST : open error\r\n"},
    {"both lists empty", fixtures, {"A:\\", "empty.lst", "C:\\", "empty.lst"}, "", 0, "", ""},
    {"prefixes used as given", fixtures, {"A:", "percent.lst", "%1", "empty.lst"}, "", 0,
     "md %1%%TEMP%%\r\ncopy A:%%TEMP%%\\A%%B%%C.TXT %1%%TEMP%%\\A%%B%%C.TXT\r\n", ""},
    {"Shift_JIS names and Ctrl-Z", fixtures, {"A:\\", "sjis_ctrl_z.lst", "C:\\", "empty.lst"}, "",
     0,
     "md C:\\\x83\x7C\x81\x5B\x83\x67\r\n"
     "copy A:\\\x83\x7C\x81\x5B\x83\x67\\\x95\x5C.TXT C:\\\x83\x7C\x81\x5B\x83\x67\\\x95\x5C.TXT\r\n",
     ""},
    {"list that is a directory", fixtures, {"A:\\", "empty.lst", "C:\\", "."}, "", 1,
     ". : read error\r\n", ". : read error\r\n"},
    {"path too long", fixtures, {"A:\\", "too_long.lst", "C:\\", "empty.lst"}, "", 1,
     "too_long.lst(2) : entry too long\r\n", "too_long.lst(2) : entry too long\r\n"},
    {"bad path stops before rd", fixtures, {"A:\\", "empty.lst", "C:\\", "bad_path.lst"}, "", 1,
     "bad_path.lst(3) : bad path\r\n", "bad_path.lst(3) : bad path\r\n"},
    {"list not sorted", fixtures, {"A:\\", "empty.lst", "C:\\", "not_sorted.lst"}, "", 1,
     "not_sorted.lst(2) : not sorted\r\n", "not_sorted.lst(2) : not sorted\r\n"},
    {"standard output full", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"},
     ">/dev/full", 1, "", "write error\r\n"},
    {"standard output closed", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"},
     ">&-", 1, "", "write error\r\n"},
    {"usage on a full output", fixtures, {}, ">/dev/full", 1, "", usage + "write error\r\n"},
    // The usage text asked for, and the version; a script needs four
    // arguments.
    {"help", fixtures, {"--help"}, "", 0, usage, ""},
    {"help, short", fixtures, {"-h"}, "", 0, usage, ""},
    {"version", fixtures, {"--version"}, "", 0, "trevolk " TREVOLK_VERSION "\r\n", ""},
    {"help among other arguments", fixtures, {"--help", "empty.lst"}, "", 1, usage, usage},
    // Windows reads "C:\WORK\SRC\" SRC.LST ... as one argument.
    {"argument run on by a quotation mark", fixtures, {"C:\\WORK\\SRC\" empty.lst C:\\BAK\\ empty.lst"}, "", 1,
     usage + quotation_hint, usage + quotation_hint},
    // Prefixes that would change what a command means stop the run before
    // any list is opened, the source's first; `%`, `:` and `\`, and a pipe
    // or caret as a Shift_JIS character's second byte, stand.
    {"prefix with a space", fixtures, {"A:\\", "empty.lst", "C:\\My Backup\\", "NO.LST"}, "", 1,
     "dst_drive : byte 6 (0x20) is a space, which ends an argument to the DOS command interpreter\r\n",
     "dst_drive : byte 6 (0x20) is a space, which ends an argument to the DOS command interpreter\r\n"},
    {"prefix with a slash, source first", fixtures, {"C:/WORK/", "NO.LST", "C:\\My Backup\\", "NO.LST"},
     "", 1, "src_drive : byte 3 ('/', 0x2F) is a switch to the DOS command interpreter\r\n",
     "src_drive : byte 3 ('/', 0x2F) is a switch to the DOS command interpreter\r\n"},
    {"prefix with a tab", fixtures, {"A:\\", "empty.lst", "C:\\\tBAK\\", "empty.lst"}, "", 1,
     "dst_drive : byte 4 (0x09) is a control byte, which no DOS name holds\r\n",
     "dst_drive : byte 4 (0x09) is a control byte, which no DOS name holds\r\n"},
    {"prefix with an ampersand", fixtures, {"A:\\R&D\\", "empty.lst", "C:\\", "empty.lst"}, "", 1,
     "src_drive : byte 5 ('&', 0x26) ends a command for Windows' command interpreter\r\n",
     "src_drive : byte 5 ('&', 0x26) ends a command for Windows' command interpreter\r\n"},
    {"prefix with a bare caret", fixtures, {"A:\\", "empty.lst", "C:\\\x83\x7C^\\", "empty.lst"}, "", 1,
     "dst_drive : byte 6 ('^', 0x5E) is an escape to Windows' command interpreter\r\n",
     "dst_drive : byte 6 ('^', 0x5E) is an escape to Windows' command interpreter\r\n"},
    {"prefix ending in a lead byte", fixtures, {"A:\\", "empty.lst", "C:\\\x95", "empty.lst"}, "", 1,
     "dst_drive : byte 4 (0x95) is a Shift_JIS lead byte that would take the first byte of each path as "
     "its second\r\n",
     "dst_drive : byte 4 (0x95) is a Shift_JIS lead byte that would take the first byte of each path as "
     "its second\r\n"},
    {"prefix with a lead byte before a colon", fixtures, {"\x95:\\", "empty.lst", "C:\\", "empty.lst"}, "",
     1, "src_drive : byte 1 (0x95) is a Shift_JIS lead byte with no second byte after it\r\n",
     "src_drive : byte 1 (0x95) is a Shift_JIS lead byte with no second byte after it\r\n"},
    {"Shift_JIS prefixes stand", fixtures, {"A:\\\x83\x7C\\", "percent.lst", "C:\\\x83^\\", "empty.lst"},
     "", 0,
     "md C:\\\x83^\\%%TEMP%%\r\n"
     "copy A:\\\x83\x7C\\%%TEMP%%\\A%%B%%C.TXT C:\\\x83^\\%%TEMP%%\\A%%B%%C.TXT\r\n",
     ""},
    {"variable prefixes stand", fixtures, {"%SRC%", "percent.lst", "%1\\", "empty.lst"}, "", 0,
     "md %1\\%%TEMP%%\r\ncopy %SRC%%%TEMP%%\\A%%B%%C.TXT %1\\%%TEMP%%\\A%%B%%C.TXT\r\n", ""},
    // A prefix that runs into its paths is shown with the first path each
    // joins; the script is as it was.
    {"prefix without a backslash", examples, {"A:\\", "source.lst", "C:\\BAK", "destination.lst"}, "", 0,
     unmarked_example_script, unmarked_example_warning},
    {"both prefixes without a folder mark", fixtures, {"A:%TEMP", "percent.lst", "C:\\\x95\\", "empty.lst"},
     "", 0,
     "md C:\\\x95\\%%TEMP%%\r\n"
     "copy A:%TEMP%%TEMP%%\\A%%B%%C.TXT C:\\\x95\\%%TEMP%%\\A%%B%%C.TXT\r\n",
     "warning: dst_drive C:\\\x95\\ is joined to each path as it is: C:\\\x95\\ + %TEMP% reads "
     "C:\\\x95\\%TEMP%\r\n"
     "warning: src_drive A:%TEMP is joined to each path as it is: A:%TEMP + %TEMP%\\A%B%C.TXT reads "
     "A:%TEMP%TEMP%\\A%B%C.TXT\r\n"},
    {"prefix joined to no path", fixtures, {"A:\\", "empty.lst", "C:\\BAK", "empty.lst"}, "", 0, "",
     "warning: dst_drive C:\\BAK is joined to each path as it is, with no \\ put between\r\n"},
    {"list name longer than the output block", fixtures,
     {"A:", std::string(100000, 'N'), "C:", "empty.lst"}, "", 1,
     std::string(100000, 'N') + " : open error\r\n", std::string(100000, 'N') + " : open error\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `program_case`; without it a failure would print the entry's raw bytes. `inline` lets several
// translation units include the header.
inline void PrintTo(const program_case& c, std::ostream* os) { *os << c.name; }

} // namespace program_tables

#endif
