// TREVLIST.COM: trevolk-list on DOS. Writes the list of a tree on a DOS
// drive that TREVOLK reads, by DOS's own directory calls.
//
//     TREVLIST [--exclude PATTERN] [--exclude-from FILE] [--sjis] [--] DIR LIST
//     TREVLIST /? | -h | --help | --version
//
// One `STAMP PATH` line for each entry below DIR, CR LF, names as DOS
// gives them (8.3, capitals, Shift_JIS bytes as stored), stamps from the
// entries' date and time, in TREVOLK's order, with the refusals of
// trevolk-list --image and its exclude rules. LIST is replaced only by a
// whole list: written to a new file beside it, which DOS names, then put
// in its place; after a refusal, a disk error or Ctrl-C the new file is
// removed and the earlier LIST is as it was. LIST `-` is standard output.
// Messages go to standard output, as DOS redirects no other stream, but
// for a list there.
#include <cstring>
#include <initializer_list>

#include "dos.h"
#include "dos_folder.h"
#include "dos_path.h"
#include "name_pattern.h"
#include "name_rules.h"
#include "tree_walk.h"

namespace {

constexpr char usage_text[] =
    "usage: TREVLIST [--exclude PATTERN] [--exclude-from FILE] [--sjis] [--] DIR LIST\r\n"
    "       TREVLIST /? | -h | --help | --version\r\n"
    "Writes the list of the tree below DIR to LIST (- for standard output),\r\n"
    "names as DOS shows them. --exclude leaves out each name, or path below\r\n"
    "DIR, that PATTERN matches (\\ or / between names, a trailing one for\r\n"
    "folders only, letters in either case); --exclude-from FILE, the patterns\r\n"
    "of FILE, one a line. --sjis is taken, as names on DOS are Shift_JIS.\r\n";

constexpr dos_handle standard_output = 1;

// Where messages go: standard output, which DOS can redirect (it
// redirects no error stream), but the error stream when the list goes out
// on standard output.
dos_handle messages = standard_output;

// The most patterns, and the largest file of patterns, a run takes.
constexpr std::size_t most_patterns = 64;
constexpr std::size_t largest_pattern_file = 8192;

// A record of the walk, as kept in the memory past the program.
constexpr std::size_t record_bytes = sizeof(found_entry);
static_assert(record_bytes == 20, "a record is 20 bytes");

// Where a pattern came from, for its warning.
struct pattern_source {
    const char* file = nullptr;   // null: --exclude
    std::size_t line = 0;
    const char* written = nullptr;
    std::size_t written_length = 0;
};

struct command_line {
    const char* dir = nullptr;
    const char* list = nullptr;
    const char* exclude_files[most_patterns] = {};
    std::size_t exclude_file_count = 0;
    bool excludes = false;
};

struct run_state {
    walk_pattern patterns[most_patterns];
    pattern_source sources[most_patterns];
    std::size_t pattern_count = 0;
    const char* list = nullptr;
    dos_handle out = dos_no_handle;
    bool straight = false;                 // standard output or a device
    char new_list[80 + 16] = {};           // the new file beside LIST
    char new_list_full[128] = {};          // its full name, as DOS gives it
    const char* new_list_name = nullptr;   // its name, in `new_list`
    std::uint16_t records_segment = 0;     // the records past the program
    unsigned char* near_records = nullptr; // or in its segment
    unsigned problems = 0;
};

run_state run;

void put(dos_handle handle, const char* text, std::size_t length)
{
    dos_write(handle, text, length);
}

void put_text(dos_handle handle, const char* text)
{
    put(handle, text, std::strlen(text));
}

// One message line: "trevlist: " and the parts, CR LF.
void report_line(std::initializer_list<const char*> parts)
{
    put_text(messages, "trevlist: ");
    for (const char* part : parts)
        put_text(messages, part);
    put_text(messages, "\r\n");
}

// A problem that keeps the list from being written: `where`, then what.
void report_problem(const char* where, const char* what)
{
    char shown[4 * 128];
    std::size_t length = shown_bytes(where, std::strlen(where), shown, sizeof shown - 1);
    shown[length] = 0;
    report_line({shown, ": ", what});
    ++run.problems;
}

// A mistake on the command line, named as other command-line tools name
// it.
void mistaken(std::initializer_list<const char*> parts)
{
    put_text(messages, "trevlist: ");
    for (const char* part : parts)
        put_text(messages, part);
    put_text(messages, "\r\nTry 'trevlist /?'.\r\n");
}

void add_shaped(std::string_view pattern, const pattern_shape& shape, const pattern_source& source)
{
    run.patterns[run.pattern_count].shape = shape;
    run.sources[run.pattern_count] = source;
    run.sources[run.pattern_count].written = pattern.data();
    run.sources[run.pattern_count].written_length = pattern.size();
    ++run.pattern_count;
}

enum class request { list, help, version, usage, mistake };

// Reads one option, `argv[at]`; moves `at` past the argument it takes.
request read_option(int argc, char** argv, int& at, command_line& line)
{
    const char* option = argv[at];
    if (std::strcmp(option, "/?") == 0 || std::strcmp(option, "-h") == 0 ||
        std::strcmp(option, "--help") == 0)
        return request::help;
    if (std::strcmp(option, "--version") == 0)
        return request::version;
    if (std::strcmp(option, "--sjis") == 0)
        return request::list;
    const char* value = std::strchr(option, '=');
    std::size_t name_length = value != nullptr ? static_cast<std::size_t>(value - option)
                                               : std::strlen(option);
    bool exclude = name_length == 9 && std::memcmp(option, "--exclude", 9) == 0;
    bool exclude_from = name_length == 14 && std::memcmp(option, "--exclude-from", 14) == 0;
    if (!exclude && !exclude_from) {
        mistaken({"unrecognized option '", option, "'"});
        return request::mistake;
    }
    const char* name = exclude ? "--exclude" : "--exclude-from";
    if (value == nullptr && at + 1 == argc) {
        mistaken({"option '", name, "' requires an argument"});
        return request::mistake;
    }
    const char* argument = value != nullptr ? value + 1 : argv[++at];
    line.excludes = true;
    if (exclude_from) {
        if (line.exclude_file_count == most_patterns) {
            mistaken({"more --exclude-from files than the 64 a run takes"});
            return request::mistake;
        }
        line.exclude_files[line.exclude_file_count++] = argument;
        return request::list;
    }
    pattern_shape shape;
    reason_text why;
    if (run.pattern_count == most_patterns) {
        mistaken({"more patterns than the 64 a run takes"});
        return request::mistake;
    }
    if (!shape_pattern(argument, true, shape, why)) {
        mistaken({"--exclude '", argument, "': ", why.text});
        return request::mistake;
    }
    add_shaped(argument, shape, pattern_source{});
    return request::list;
}

// Options stand in any order, before DIR and LIST or among them, up to
// `--`; the first help, version or mistake ends the reading.
request read_command_line(int argc, char** argv, command_line& line)
{
    const char* operands[2] = {};
    int count = 0;
    bool options_ended = false;
    for (int at = 1; at < argc; ++at) {
        const char* arg = argv[at];
        bool is_option = !options_ended && ((arg[0] == '-' && arg[1] != 0) || std::strcmp(arg, "/?") == 0);
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (is_option) {
            request read = read_option(argc, argv, at, line);
            if (read != request::list)
                return read;
        } else {
            if (count < 2)
                operands[count] = arg;
            ++count;
        }
    }
    if (count != 2)
        return request::usage;
    line.dir = operands[0];
    line.list = operands[1];
    return request::list;
}

// Adds the patterns of `file`, one a line: blank lines, lines starting
// with `#`, a carriage return at a line's end and a UTF-8 byte-order mark
// at the file's start are skipped. False, with the problem reported.
bool add_patterns_from(const char* file)
{
    dos_handle in = dos_open(file, 0);
    if (in == dos_no_handle) {
        report_problem(file, "cannot be read: DOS cannot open it");
        return false;
    }
    auto* bytes = static_cast<char*>(dos_near_allocate(largest_pattern_file + 1));
    if (bytes == nullptr) {
        dos_close(in);
        report_problem(file, "cannot be read: out of memory");
        return false;
    }
    long got = dos_read(in, bytes, largest_pattern_file + 1);
    dos_close(in);
    if (got < 0) {
        report_problem(file, "cannot be read: a disk error");
        return false;
    }
    if (static_cast<std::size_t>(got) > largest_pattern_file) {
        report_problem(file, "cannot be read: it is over the 8192 bytes a file of patterns may hold");
        return false;
    }
    std::size_t size = static_cast<std::size_t>(got);
    std::size_t start = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    for (std::size_t line = 1; start < size; ++line) {
        std::size_t end = start;
        while (end < size && bytes[end] != '\n')
            ++end;
        std::string_view pattern(bytes + start, end - start);
        if (!pattern.empty() && pattern.back() == '\r')
            pattern.remove_suffix(1);
        start = end + 1;
        if (pattern.empty() || pattern[0] == '#')
            continue;
        pattern_source source{file, line};
        reason_text where;
        add_text(where, file);
        add_text(where, ":");
        add_number(where, line);
        pattern_shape shape;
        reason_text why;
        if (run.pattern_count == most_patterns) {
            report_problem(where.text, "more patterns than the 64 a run takes");
            return false;
        }
        if (!shape_pattern(pattern, true, shape, why)) {
            report_problem(where.text, why.text);
            return false;
        }
        add_shaped(pattern, shape, source);
    }
    return true;
}

// Names each pattern that left out nothing.
void warn_unmatched()
{
    for (std::size_t i = 0; i < run.pattern_count; ++i) {
        if (run.patterns[i].matched)
            continue;
        const pattern_source& source = run.sources[i];
        char shown[4 * 256];
        std::size_t length =
            shown_bytes(source.written, source.written_length, shown, sizeof shown - 1);
        shown[length] = 0;
        if (source.file == nullptr) {
            report_line({"--exclude '", shown, "': matched nothing"});
            continue;
        }
        reason_text where;
        add_text(where, source.file);
        add_text(where, ":");
        add_number(where, source.line);
        report_line({where.text, " '", shown, "': matched nothing"});
    }
}

// DIR must be a folder: what is wrong with it, or null.
const char* dir_problem(const char* dir)
{
    std::uint8_t attributes = 0;
    int error = 0;
    if (dos_attributes(dir, attributes, error))
        return (attributes & fat_folder) != 0 ? nullptr : "not a directory";
    // A root folder has no attributes: it is one where its entries can be
    // searched.
    char pattern[longest_dir + 8];
    std::size_t length = std::strlen(dir);
    if (length > longest_dir)
        return "its path is too long for DOS";
    std::memcpy(pattern, dir, length);
    char last = length > 0 ? dir[length - 1] : ':';
    if (last != '\\' && last != '/' && last != ':')
        pattern[length++] = '\\';
    std::memcpy(pattern + length, "*.*", 4);
    auto first_only = [](void*, const found_entry&) { return false; };
    error = dos_read_folder(pattern, first_only, nullptr);
    if (error == 0 || error == 18 || error == 2)
        return nullptr;
    return "no such directory";
}

// What the walk asks of DOS.
int read_folder(void*, const char* pattern, bool (*take)(void*, const found_entry&), void* taker)
{
    return dos_read_folder(pattern, take, taker);
}

void keep(void*, std::size_t at, const found_entry& entry)
{
    if (run.near_records != nullptr) {
        std::memcpy(run.near_records + at * record_bytes, &entry, record_bytes);
        return;
    }
    std::uint32_t offset = static_cast<std::uint32_t>(at) * record_bytes;
    dos_far_write(static_cast<std::uint16_t>(run.records_segment + (offset >> 4)),
                  static_cast<std::uint16_t>(offset & 15), &entry, record_bytes);
}

void fetch(void*, std::size_t at, found_entry& entry)
{
    if (run.near_records != nullptr) {
        std::memcpy(&entry, run.near_records + at * record_bytes, record_bytes);
        return;
    }
    std::uint32_t offset = static_cast<std::uint32_t>(at) * record_bytes;
    dos_far_read(&entry, static_cast<std::uint16_t>(run.records_segment + (offset >> 4)),
                 static_cast<std::uint16_t>(offset & 15), record_bytes);
}

bool write_list(void*, const char* bytes, std::size_t length)
{
    long wrote = dos_write(run.out, bytes, length);
    if (wrote == static_cast<long>(length))
        return true;
    bool disk_error = dos_critical_error_seen();
    report_problem(run.list, disk_error || wrote < 0 ? "write error: a disk error"
                                           : "write error: the disk is full");
    return false;
}

void report_walk_line(void*, const char* line, std::size_t length)
{
    put(messages, line, length);
    put(messages, "\r\n", 2);
}

bool is_new_list(void*, const char* path)
{
    if (run.new_list_name == nullptr)
        return false;
    std::size_t length = std::strlen(path);
    std::size_t name = std::strlen(run.new_list_name);
    if (length < name || std::strcmp(path + length - name, run.new_list_name) != 0)
        return false;
    char full[128];
    return dos_full_name(path, full) && std::strcmp(full, run.new_list_full) == 0;
}

// Takes the memory for the walk's records: all that DOS gives past the
// program, or a little of its own segment where it gives none.
std::size_t take_records()
{
    std::uint16_t segment = 0;
    std::uint16_t largest = 0;
    if (!dos_allocate(0xFFFF, segment, largest) && largest >= 64 &&
        dos_allocate(largest, segment, largest)) {
        run.records_segment = segment;
        return static_cast<std::size_t>(largest) * 16 / record_bytes;
    }
    constexpr std::size_t near_records = 256;
    run.near_records = static_cast<unsigned char*>(dos_near_allocate(near_records * record_bytes));
    return run.near_records != nullptr ? near_records : 0;
}

// Removes the new list, on Ctrl-C and after any problem, until it is in
// LIST's place.
void abandon_new_list()
{
    if (run.new_list_name == nullptr)
        return;
    if (run.out != dos_no_handle)
        dos_close(run.out);
    run.out = dos_no_handle;
    dos_delete(run.new_list);
    run.new_list_name = nullptr;
}

// Where the new file beside LIST starts: past LIST's last backslash or
// drive colon, where its name starts.
std::size_t folder_length(const char* list)
{
    std::size_t length = std::strlen(list);
    std::size_t folder = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(list[i]);
        if (is_lead_byte(c)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':')
            folder = i + 1;
    }
    return folder;
}

// Opens LIST for the list: standard output, a device as it is, else a new
// file beside it. False, with the problem reported.
bool open_list(const char* list)
{
    run.list = list;
    if (std::strcmp(list, "-") == 0) {
        run.out = standard_output;
        run.straight = true;
        messages = 2;
        return true;
    }
    std::uint8_t attributes = 0;
    int error = 0;
    if (dos_attributes(list, attributes, error) && (attributes & fat_folder) != 0) {
        report_problem(list, "cannot be made: it is a directory");
        return false;
    }
    dos_handle existing = dos_open(list, 1);
    unsigned info = 0;
    if (existing != dos_no_handle && dos_device_info(existing, info) && (info & dos_is_device) != 0) {
        run.out = existing;
        run.straight = true;
        return true;
    }
    if (existing != dos_no_handle)
        dos_close(existing);
    std::size_t folder = folder_length(list);
    if (folder + 14 > sizeof run.new_list) {
        report_problem(list, "cannot be made: its path is too long for DOS");
        return false;
    }
    std::memcpy(run.new_list, list, folder);
    run.new_list[folder] = 0;
    run.out = dos_create_temporary(run.new_list);
    if (run.out == dos_no_handle) {
        report_problem(list, "cannot be made: DOS makes no new file in its folder");
        return false;
    }
    run.new_list_name = run.new_list + folder;
    if (!dos_full_name(run.new_list, run.new_list_full))
        run.new_list_full[0] = 0;
    dos_on_break(abandon_new_list);
    return true;
}

// Puts the whole new list in LIST's place: DOS renames over no file, so
// LIST goes first. Ctrl-C before the rename removes the new file still.
// False, with the problem reported.
bool finish_list()
{
    if (run.straight)
        return true;
    bool closed = dos_close(run.out);
    run.out = dos_no_handle;
    if (!closed || dos_critical_error_seen()) {
        report_problem(run.list, "write error: a disk error");
        abandon_new_list();
        return false;
    }
    dos_delete(run.list);
    if (!dos_rename(run.new_list, run.list)) {
        report_problem(run.list, "cannot be made: DOS cannot rename the new list to it");
        abandon_new_list();
        return false;
    }
    run.new_list_name = nullptr;
    return true;
}

// A count as its digits.
reason_text digits_of(std::size_t count)
{
    reason_text digits;
    add_number(digits, count);
    return digits;
}

// The count line of the problems, and what became of the list.
void report_unfinished(bool wrote)
{
    reason_text count = digits_of(run.problems);
    const char* problems = run.problems == 1 ? " problem, " : " problems, ";
    if (!run.straight || !wrote)
        report_line({count.text, problems, "no list written"});
    else if (std::strcmp(run.list, "-") == 0)
        report_line({count.text, problems, "the list on standard output is not whole"});
    else
        report_line({count.text, problems, "the list written to ", run.list, " is not whole"});
}

// Walks DIR into the list opened for LIST.
walk_outcome walk(const command_line& line, std::size_t records)
{
    walk_machine machine;
    machine.read_folder = read_folder;
    machine.records = records;
    machine.keep = keep;
    machine.fetch = fetch;
    machine.write = write_list;
    machine.report = report_walk_line;
    machine.is_new_list = is_new_list;
    walk_settings settings;
    settings.dir = line.dir;
    settings.patterns = run.patterns;
    settings.pattern_count = run.pattern_count;
    settings.straight = run.straight;
    return walk_tree(machine, settings);
}

// Reads the patterns, checks DIR, opens LIST, walks the tree and puts the
// list in LIST's place, stopping at the first step that fails.
walk_outcome make_list(const command_line& line)
{
    walk_outcome walked;
    for (std::size_t i = 0; i < line.exclude_file_count; ++i)
        if (!add_patterns_from(line.exclude_files[i]))
            return walked;
    if (const char* problem = dir_problem(line.dir)) {
        report_problem(line.dir, problem);
        return walked;
    }
    std::size_t records = take_records();
    if (records == 0) {
        report_line({"out of memory"});
        ++run.problems;
        return walked;
    }
    if (!open_list(line.list))
        return walked;
    walked = walk(line, records);
    run.problems += walked.problems;
    if (walked.whole)
        warn_unmatched();
    if (run.problems != 0)
        abandon_new_list();
    else
        finish_list();
    return walked;
}

} // namespace

int main(int argc, char** argv)
{
    command_line line;
    switch (read_command_line(argc, argv, line)) {
    case request::usage:
        put_text(messages, usage_text);
        return 1;
    case request::mistake:
        return 1;
    case request::help:
        put_text(standard_output, usage_text);
        return 0;
    case request::version:
        put_text(standard_output, "trevlist " TREVOLK_VERSION "\r\n");
        return 0;
    case request::list:
        break;
    }
    walk_outcome walked = make_list(line);
    if (run.problems != 0) {
        report_unfinished(walked.wrote);
        return 1;
    }
    if (line.excludes)
        report_line({digits_of(walked.excluded).text, walked.excluded == 1 ? " entry" : " entries",
                     " excluded"});
    return 0;
}
