// trevolk-list: writes the list of a directory tree that trevolk reads,
// every name as DOS will show it.
//
//     trevolk-list [--sjis] [--exclude PATTERN] [--exclude-from FILE]
//                  [--refused FILE] [-j N] [--] DIR LIST
//     trevolk-list --image FILE [--partition N | --offset BYTES] [options] DIR LIST
//     trevolk-list --volumes FILE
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
// few; the list is the same whatever their number. --refused writes a
// pattern for each entry refused, to list both trees without them.
//
// With --image, DIR is a folder of the FAT volume in the disk image or on
// the device FILE (behind an emulator's header, in an MBR's or a PC-98's
// partition), read as DOS stored it: names as their stored bytes, stamps
// as stored; --volumes lists the FAT volumes of FILE.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos_name.h"
#include "exclude.h"
#include "fat_volume.h"
#include "host.h"
#include "list_output.h"
#include "tree_source.h"
#include "walk.h"

namespace {

constexpr char usage_text[] =
    "usage: trevolk-list [--sjis] [--exclude PATTERN] [--exclude-from FILE]\n"
    "                    [--refused FILE] [-j N | --jobs N]\n"
    "                    [--image FILE [--partition N | --offset BYTES]] [--] DIR LIST\n"
    "       trevolk-list --volumes FILE\n"
    "       trevolk-list -h | --help | --version\n"
    "Writes the list of the tree below DIR to LIST (- for standard output),\n"
    "names as DOS shows them; --sjis takes names as Shift_JIS already.\n"
    "--exclude leaves out each name, or path below DIR, that PATTERN matches\n"
    "(\\ or / between names, a trailing one for folders only, letters in\n"
    "either case); --exclude-from FILE, the patterns of FILE, one a line.\n"
    "--refused FILE writes a pattern there for each entry refused. -j reads\n"
    "the tree with N threads.\n"
    "--image reads DIR from the FAT volume of the disk image or device FILE,\n"
    "as DOS stored it: the bare volume or its one FAT partition, partition N\n"
    "(of an MBR 1-4 primary, 5 on logical; of a PC-98 table 1-16), or the\n"
    "volume at byte BYTES; --volumes prints the FAT volumes of FILE. HDI,\n"
    "FDI and NHD images are read behind their headers, D88 through its tracks.\n";

// Threads beyond this many read a tree no faster, and take processors
// from the rest of the machine: the default is at most this many.
constexpr unsigned best_threads = 8;

// The most threads -j takes.
constexpr unsigned most_threads = 256;

struct command_line {
    const char* dir = nullptr;
    const char* list = nullptr;
    bool keep_bytes = false;   // --sjis
    exclusions excluded;       // --exclude, once the line is read
    std::vector<const char*> exclude_patterns;   // --exclude
    std::vector<const char*> exclude_files;   // --exclude-from
    const char* refused = nullptr;   // --refused
    bool excludes = false;     // either was given
    unsigned threads = 0;      // -j; 0, as many as help
    const char* image = nullptr;     // --image
    int partition = 0;               // --partition; 0, none
    bool at_offset = false;          // --offset was given
    std::uint64_t offset = 0;
    const char* volumes = nullptr;   // --volumes
};

enum class request { list, volumes, help, version, usage, mistake };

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

// Reads the number of --partition or --offset, at most `most`.
bool read_number(const char* argument, std::uint64_t most, std::uint64_t& number)
{
    number = 0;
    const char* c = argument;
    for (; *c >= '0' && *c <= '9'; ++c) {
        if (number > (most - static_cast<std::uint64_t>(*c - '0')) / 10)
            return false;
        number = number * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    return c != argument && *c == 0;
}

// Reads the argument of --image, --partition, --offset or --volumes.
request read_volume_option(const std::string& name, const char* argument, command_line& line)
{
    std::uint64_t number;
    if (name == "--image") {
        line.image = argument;
    } else if (name == "--volumes") {
        line.volumes = argument;
    } else if (name == "--partition") {
        if (!read_number(argument, 255, number) || number == 0)
            return mistaken(name + " '" + escaped(argument, false) +
                            "': not a partition number from 1 to 255");
        line.partition = static_cast<int>(number);
    } else {
        if (!read_number(argument, UINT64_MAX, number))
            return mistaken(name + " '" + escaped(argument, false) + "': not a number of bytes");
        line.at_offset = true;
        line.offset = number;
    }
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
    bool of_volumes = name == "--image" || name == "--partition" || name == "--offset" ||
                      name == "--volumes";
    bool takes_value = name == "--exclude" || name == "--exclude-from" || name == "--refused" ||
                       name == "--jobs" || of_volumes;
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
        if (name == "--jobs")
            return read_threads(name, argument, line);
        if (name == "--refused") {
            line.refused = argument;
            return request::list;
        }
        if (of_volumes)
            return read_volume_option(name, argument, line);
        line.excludes = true;
        (name == "--exclude" ? line.exclude_patterns : line.exclude_files).push_back(argument);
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
    // A pattern is read in the bytes of the names it is matched against.
    line.excluded.shift_jis = line.keep_bytes;
    for (const char* pattern : line.exclude_patterns) {
        std::string why;
        if (!add_pattern(line.excluded, shown_argument(pattern), "--exclude", why))
            return mistaken("--exclude '" + escaped(pattern, false) + "': " + why);
    }
    if (line.volumes != nullptr)
        return operands.empty() && line.image == nullptr ? request::volumes : request::usage;
    if (line.partition != 0 && line.at_offset)
        return mistaken("--partition and --offset name a volume each: give one");
    if ((line.partition != 0 || line.at_offset) && line.image == nullptr)
        return mistaken(std::string(line.at_offset ? "--offset" : "--partition") +
                        " names a volume of the --image FILE, and none was given");
    if (operands.size() != 2)
        return request::usage;
    line.dir = operands[0];
    line.list = operands[1];
    if (line.refused != nullptr && std::strcmp(line.refused, line.list) == 0)
        return mistaken("--refused '" + escaped(line.refused, false) + "': the same as LIST");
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

// Puts in `file` the pattern of each refused entry, one a line, so that
// --exclude-from can leave them all out: none when nothing was refused.
// LIST's new file, kept for a refused list, goes first: an interrupt
// removes one new file only, from then on this one's.
void write_refused(const char* file, bool shift_jis, const std::vector<std::string>& refused,
                   list_output& list, problem_report& report)
{
    abandon_output(list);
    std::string patterns;
    for (const std::string& path : refused)
        patterns += pattern_of_path(path, shift_jis, shown_separator) + "\r\n";
    list_output out;
    std::string why;
    if (!open_output(out, file, why)) {
        report_problem(report, file, "cannot be made: " + why);
        return;
    }
    if (!write_list(out, patterns.data(), patterns.size(), why) || !finish_output(out, why))
        report_problem(report, file, why);
}

// The --volumes lines of `found`, each ended by a line end; for a report,
// its bytes escaped.
std::string volume_lines(const std::vector<fat_volume_found>& found, bool for_report)
{
    std::string lines;
    for (const fat_volume_found& volume : found)
        lines += (for_report ? escaped(volume_line(volume), false) : volume_line(volume)) + "\n";
    return lines;
}

// Prints the FAT volumes of `path`; false, with its problem reported, when
// it cannot be read or holds none.
bool print_volumes(const char* path, problem_report& report)
{
    image_file image;
    std::vector<fat_volume_found> found;
    std::string why;
    if (!open_image(path, image, why) || !find_volumes(image, found, why)) {
        report_problem(report, shown_argument(path), why);
        return false;
    }
    if (found.empty()) {
        report_problem(report, shown_argument(path), "holds no FAT volume");
        return false;
    }
    std::fputs(volume_lines(found, false).c_str(), stdout);
    return true;
}

// Opens the volume of the --image FILE that the command line names: with
// neither --partition nor --offset, the bare volume at its start or the
// one FAT partition of its table; else the problem is reported, with the
// volumes to choose from.
bool open_named_volume(const command_line& line, image_file& image, fat_volume& volume,
                       problem_report& report)
{
    std::string why;
    std::vector<fat_volume_found> found;
    bool opened = false;
    if (!open_image(line.image, image, why))
        opened = false;
    else if (line.partition != 0)
        opened = open_partition(volume, image, line.partition, why);
    else if (line.at_offset)
        opened = open_volume(volume, image, line.offset, why);
    else if (!find_volumes(image, found, why))
        opened = false;
    else if (found.empty())
        // What is wrong with the volume at the disk's start, if it is one.
        opened = open_disk_volume(volume, image, why);
    else if (found.size() == 1 && (found[0].partition != 0 || found[0].at_disk_start))
        opened = found[0].partition != 0 ? open_partition(volume, image, found[0].partition, why)
                                         : open_disk_volume(volume, image, why);
    else if (found.size() == 1)
        why = "no FAT volume at its start nor in a partition table; the one found by its boot "
              "sector alone is read with --offset:";
    else
        why = "holds " + std::to_string(found.size()) +
              " FAT volumes; name one with --partition or --offset:";
    if (opened)
        return true;
    report_problem(report, shown_argument(line.image), why);
    if (found.size() > 1 || (found.size() == 1 && why.back() == ':'))
        put_report(volume_lines(found, true));
    return false;
}

// Opens DIR: a host's folder, or with --image a folder of the volume.
bool open_tree(const command_line& line, image_file& image, fat_volume& volume,
               tree_source& source, problem_report& report)
{
    std::string why;
    if (line.image == nullptr) {
        if (open_host_tree(source, line.dir, why))
            return true;
        report_problem(report, line.dir, why);
        return false;
    }
    if (!open_named_volume(line, image, volume, report))
        return false;
    if (open_fat_tree(source, volume, line.dir, why))
        return true;
    report_problem(report, shown_argument(line.image) + ": " + shown_argument(line.dir), why);
    return false;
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
    image_file image;
    fat_volume volume;
    tree_source source;
    if (!open_tree(line, image, volume, source, report))
        return walked;
    if (!open_output(out, line.list, why)) {
        report_problem(report, line.list, "cannot be made: " + why);
        return walked;
    }
    walk_settings settings;
    settings.keep_bytes = line.keep_bytes;
    settings.threads = line.threads != 0 ? line.threads : std::min(usable_processors(), best_threads);
    settings.excluded = &line.excluded;
    walked = walk_tree(source, line.dir, settings, out, report);
    if (report.problems == 0 && !finish_output(out, why))
        report_problem(report, line.list, why);
    if (line.refused != nullptr && walked.whole)
        write_refused(line.refused, line.excluded.shift_jis, walked.refused, out, report);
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
    case request::volumes: {
        problem_report report;
        if (!print_volumes(line.volumes, report))
            return 1;
        return finish_standard_output();
    }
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
