// The stops after commands that would have been written: early, after a
// held copy, after a million commands (`files_before_*` lines of
// many_files in front of a list, made when the case runs). The output
// tests run them into every kind of sink; the DOS tests into a file that
// DOS redirects to, in DOSBox.
#ifndef TREVOLK_TESTS_STOP_CASES_H
#define TREVOLK_TESTS_STOP_CASES_H

#include <ostream>
#include <string>
#include <vector>

namespace stop_tables {

const std::vector<std::string> scratch_args = {"A:\\", "src.lst", "C:\\", "dst.lst"};

// A stop after commands that would have been written: early, after a
// held copy, after a million commands. The million files in front of a
// list are made when the case runs, not when the cases are listed.
struct stop_case {
    const char* name;
    std::string source, destination;
    std::vector<std::string> args;
    std::string message;
    int files_before_source = 0;
    int files_before_destination = 0;
};

inline std::vector<stop_case> stop_cases()
{
    const std::string drive_25 = "C:\\" + std::string(21, 'D') + "\\";
    return {
        {"bad path after a copy", "1 A\r\n1 B*\r\n", "", scratch_args, "src.lst(2) : bad path\r\n"},
        // X waits for the folder X\ to be removed, then the destination
        // goes back in its order.
        {"not sorted after a held copy", "1 X\r\n", "1 X\\\r\n1 X\\B\r\n1 X\\A\r\n", scratch_args,
         "dst.lst(3) : not sorted\r\n"},
        {"command too long after deletes", "", "1 A\r\n1 B\r\n1 " + std::string(99, 'F') + "\r\n",
         {"A:\\", "src.lst", drive_25, "dst.lst"}, "dst.lst(3) : command too long\r\n"},
        {"entry too long after a million copies", "1 " + std::string(100, 'P'), "", scratch_args,
         "src.lst(1000001) : entry too long\r\n", 1000000, 0},
        {"bad path after a million deletes", "", "1 G*\r\n", scratch_args, "dst.lst(1000001) : bad path\r\n",
         0, 1000000},
    };
}

inline void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

} // namespace stop_tables

#endif
