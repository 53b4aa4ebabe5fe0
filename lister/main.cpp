// trevolk-list: writes the list of a directory tree that trevolk reads,
// every name as DOS will show it.
//
//     trevolk-list [--sjis] DIR LIST
//
// One entry a line, `STAMP PATH` and CR LF, for everything below DIR: PATH
// relative to DIR with backslashes, a directory with its trailing backslash,
// sorted in trevolk's byte order; STAMP the modification time in local time
// as YYYYMMDDhhmmss, rounded down to an even second as DOS keeps it. PATH
// is spelt as DOS shows it: in Shift_JIS (converted from the host's UTF-8,
// or with --sjis the bytes as they are), ASCII letters in capitals, every
// name an 8.3 name.
//
// A name that DOS or trevolk could not take exactly as it is, or anything
// else that cannot be listed, is reported on the error stream and LIST is
// left as it was: an entry left out of a source list would become a `del`.
// So the list is written to a new file beside LIST and renamed over it only
// once whole; LIST `-` is standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "host.h"
#include "list_output.h"
#include "walk.h"

namespace {

constexpr char usage_text[] =
    "usage: trevolk-list [--sjis] DIR LIST\n"
    "       trevolk-list --help | --version\n"
    "Writes the list of the tree below DIR to LIST (- for standard output),\n"
    "names as DOS shows them; --sjis takes names as Shift_JIS already.\n";

struct command_line {
    const char* dir = nullptr;
    const char* list = nullptr;
    bool keep_bytes = false;   // --sjis
};

enum class request { list, help, version, usage };

request read_command_line(int argc, char** argv, command_line& line)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return request::help;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return request::version;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--sjis") == 0) {
        line.keep_bytes = true;
        first = 2;
    }
    if (argc - first != 2)
        return request::usage;
    line.dir = argv[first];
    line.list = argv[first + 1];
    // Anything else that starts with `-` is an option mistyped; `./-X`
    // names such a file.
    if (line.dir[0] == '-' || (line.list[0] == '-' && line.list[1] != 0))
        return request::usage;
    return request::list;
}

// Flushes standard output after --help or --version: its status decides.
int finish_standard_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("trevolk-list: write error\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    use_binary_output();
    command_line line;
    switch (read_command_line(argc, argv, line)) {
    case request::usage:
        std::fputs(usage_text, stderr);
        return 1;
    case request::help:
        std::fputs(usage_text, stdout);
        return finish_standard_output();
    case request::version:
        std::fputs("trevolk-list " TREVOLK_VERSION "\n", stdout);
        return finish_standard_output();
    case request::list:
        break;
    }

    problem_report report;
    host_folder top;
    file_id top_id;
    list_output out;
    bool wrote = false;
    std::string why;
    if (!open_top_folder(line.dir, top, top_id, why))
        report_problem(report, line.dir, why);
    else if (!open_output(out, line.list, why))
        report_problem(report, line.list, "cannot be made: " + why);
    else
        wrote = walk_tree(top, top_id, line.dir, line.keep_bytes, out, report);
    if (report.problems == 0 && !finish_output(out, line.list, why))
        report_problem(report, line.list, why);
    if (report.problems != 0) {
        bool partial = to_standard_output(out) && wrote;
        std::fprintf(stderr, "trevolk-list: %u problem%s, %s\n", report.problems,
                     report.problems == 1 ? "" : "s",
                     partial ? "the list on standard output is not whole" : "no list written");
        return 1;
    }
    return 0;
}
