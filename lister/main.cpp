// trevolk-list: writes the list of a directory tree that trevolk reads,
// every name as DOS will show it.
//
//     trevolk-list [--sjis] [--exclude PATTERN] [--exclude-from FILE] [-j N] [--] DIR LIST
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
// once whole; LIST `-` is standard output. The folders are read by N
// threads (-j), by default one for each processor it may run on, up to a
// few; the list is the same whatever their number.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos_name.h"
#include "exclude.h"
#include "host.h"
#include "list_output.h"
#include "walk.h"

namespace {

constexpr char usage_text[] =
    "usage: trevolk-list [--sjis] [--exclude PATTERN] [--exclude-from FILE]\n"
    "                    [-j N | --jobs N] [--] DIR LIST\n"
    "       trevolk-list -h | --help | --version\n"
    "Writes the list of the tree below DIR to LIST (- for standard output),\n"
    "names as DOS shows them; --sjis takes names as Shift_JIS already.\n"
    "--exclude leaves out each name, or path below DIR, that PATTERN matches\n"
    "(a trailing / matches folders only); --exclude-from FILE, the patterns\n"
    "of FILE, one a line. -j reads the tree with N threads.\n";

// Threads beyond this many read a tree no faster, and take processors
// from the rest of the machine: the default is at most this many.
constexpr unsigned best_threads = 8;

// The most threads -j takes.
constexpr unsigned most_threads = 256;

struct command_line {
    const char* dir = nullptr;
    const char* list = nullptr;
    bool keep_bytes = false;   // --sjis
    exclusions excluded;       // --exclude
    std::vector<const char*> exclude_files;   // --exclude-from
    bool excludes = false;     // either was given
    unsigned threads = 0;      // -j; 0, as many as help
};

enum class request { list, help, version, usage, mistake };

// Says what is wrong with an option, as other command-line tools say it.
request mistaken(const std::string& what)
{
    put_report("trevolk-list: " + what + "\nTry 'trevolk-list --help'.\n");
    return request::mistake;
}

// Reads the number of threads of -j or --jobs, as `option` names it.
request read_threads(const std::string& option, const char* argument, command_line& line)
{
    unsigned long threads = 0;
    const char* c = argument;
    for (; *c >= '0' && *c <= '9' && threads <= most_threads; ++c)
        threads = threads * 10 + static_cast<unsigned long>(*c - '0');
    if (c == argument || *c != 0 || threads < 1 || threads > most_threads)
        return mistaken(option + " '" + escaped(argument, false) + "': not a number of threads from 1 to " +
                        std::to_string(most_threads));
    line.threads = static_cast<unsigned>(threads);
    return request::list;
}

// Reads a cluster of short options, `argv[at]`: -h, and -j with its
// number, the rest of the cluster or the next argument; moves `at` past
// that argument.
request read_short_options(int argc, char** argv, int& at, command_line& line)
{
    bool help = false;
    for (const char* c = argv[at] + 1; *c != 0; ++c) {
        if (*c == 'h') {
            help = true;
            continue;
        }
        if (*c != 'j')
            return mistaken("invalid option -- '" + escaped(std::string(1, *c), false) + "'");
        if (c[1] == 0 && at + 1 == argc)
            return mistaken("option requires an argument -- 'j'");
        request read = read_threads("-j", c[1] != 0 ? c + 1 : argv[++at], line);
        if (read != request::list)
            return read;
        break;
    }
    return help ? request::help : request::list;
}

// Reads one option, `argv[at]`, which starts with `-`; moves `at` past
// the argument it takes, if any.
request read_option(int argc, char** argv, int& at, command_line& line)
{
    const char* option = argv[at];
    if (option[1] != '-')
        return read_short_options(argc, argv, at, line);
    const char* value = std::strchr(option, '=');
    std::string name = value == nullptr ? option : std::string(option, value);
    bool takes_value = name == "--exclude" || name == "--exclude-from" || name == "--jobs";
    if (name == "--sjis" && keep_bytes_refusal() != nullptr)
        return mistaken("option '--sjis' cannot be used here: " + std::string(keep_bytes_refusal()));
    if (name == "--sjis")
        line.keep_bytes = true;
    else if (name != "--help" && name != "--version" && !takes_value)
        return mistaken("unrecognized option '" + escaped(option, false) + "'");
    if (value != nullptr && !takes_value)
        return mistaken("option '" + name + "' doesn't allow an argument");
    if (takes_value && value == nullptr && at + 1 == argc)
        return mistaken("option '" + name + "' requires an argument");
    if (takes_value) {
        const char* argument = value != nullptr ? value + 1 : argv[++at];
        std::string why;
        if (name == "--jobs")
            return read_threads(name, argument, line);
        line.excludes = true;
        if (name == "--exclude-from")
            line.exclude_files.push_back(argument);
        else if (!add_pattern(line.excluded, shown_argument(argument), why))
            return mistaken(name + " '" + escaped(argument, false) + "': " + why);
    }
    if (name == "--help")
        return request::help;
    if (name == "--version")
        return request::version;
    return request::list;
}

// Options stand in any order, before DIR and LIST or among them, up to
// `--`; the first --help, --version or mistake ends the reading.
request read_command_line(int argc, char** argv, command_line& line)
{
    std::vector<const char*> operands;
    bool options_ended = false;
    for (int at = 1; at < argc; ++at) {
        const char* arg = argv[at];
        if (options_ended || arg[0] != '-' || arg[1] == 0) {
            operands.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else {
            request read = read_option(argc, argv, at, line);
            if (read != request::list)
                return read;
        }
    }
    if (operands.size() != 2)
        return request::usage;
    line.dir = operands[0];
    line.list = operands[1];
    return request::list;
}

// Flushes standard output after --help or --version: its status decides.
int finish_standard_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        put_report("trevolk-list: write error\n");
        return 1;
    }
    return 0;
}

// Reads the patterns, opens DIR and LIST, walks the tree and puts the
// list in LIST's place, stopping at the first step that fails.
walk_outcome make_list(command_line& line, list_output& out, problem_report& report)
{
    walk_outcome walked;
    std::string where;
    std::string why;
    for (const char* file : line.exclude_files) {
        if (!add_patterns_from(line.excluded, file, where, why)) {
            report_problem(report, where, why);
            return walked;
        }
    }
    host_folder top;
    file_id top_id;
    if (!open_top_folder(line.dir, top, top_id, why)) {
        report_problem(report, line.dir, why);
        return walked;
    }
    if (!open_output(out, line.list, why)) {
        report_problem(report, line.list, "cannot be made: " + why);
        return walked;
    }
    walk_settings settings;
    settings.keep_bytes = line.keep_bytes;
    settings.threads = line.threads != 0 ? line.threads : std::min(usable_processors(), best_threads);
    settings.excluded = &line.excluded;
    walked = walk_tree(top, top_id, line.dir, settings, out, report);
    if (report.problems == 0 && !finish_output(out, why))
        report_problem(report, line.list, why);
    return walked;
}

} // namespace

int main(int argc, char** argv)
{
    read_arguments(argc, argv);
    command_line line;
    switch (read_command_line(argc, argv, line)) {
    case request::usage:
        put_report(usage_text);
        return 1;
    case request::mistake:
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
    list_output out;
    walk_outcome walked = make_list(line, out, report);
    if (report.problems != 0) {
        put_report("trevolk-list: " + std::to_string(report.problems) + " problem" +
                   (report.problems == 1 ? "" : "s") + ", " + unfinished_list(out, walked.wrote) + "\n");
        return 1;
    }
    if (line.excludes)
        put_report("trevolk-list: " + std::to_string(walked.excluded) +
                   (walked.excluded == 1 ? " entry" : " entries") + " excluded\n");
    return 0;
}
