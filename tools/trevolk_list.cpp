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
// once whole; LIST `-` is standard output. One folder is read at a time,
// its names sorted and written as they are reached, so memory grows with
// the depth of the tree and its widest folder, not with its size. Links are
// followed, as a DOS program sees the tree through them.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "compare.h"
#include "dos_path.h"
#include "entry.h"
#include "host.h"
#include "platform.h"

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

// Where the list goes: a new file beside LIST until the list is whole, or
// standard output. A new file never finished is removed when this goes.
struct list_output {
    std::FILE* file = nullptr;
    std::string temporary;
    std::string temporary_name;   // its last piece, to know it when LIST is inside DIR
    file_id temporary_id{};
    list_output() = default;
    list_output(const list_output&) = delete;
    list_output& operator=(const list_output&) = delete;
    ~list_output()
    {
        if (file != nullptr && file != stdout)
            std::fclose(file);
        if (!temporary.empty())
            std::remove(temporary.c_str());
    }
};

bool open_output(list_output& out, const char* list, std::string& why)
{
    if (std::strcmp(list, "-") == 0) {
        out.file = stdout;
        return true;
    }
    out.file = create_beside(list, out.temporary, out.temporary_id, why);
    if (out.file == nullptr)
        return false;
    std::size_t piece = out.temporary.find_last_of(shown_separator == '/' ? "/" : "/\\:");
    out.temporary_name = out.temporary.substr(piece == std::string::npos ? 0 : piece + 1);
    std::setvbuf(out.file, nullptr, _IOFBF, 1 << 16);
    return true;
}

// Writes out the whole list and puts it in LIST's place.
bool finish_output(list_output& out, const char* list, std::string& why)
{
    bool to_standard_output = out.file == stdout;
    bool written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
    if (!to_standard_output) {
        written = std::fclose(out.file) == 0 && written;
        out.file = nullptr;
    }
    if (!written) {
        why = std::string("write error: ") + std::strerror(errno);
        return false;
    }
    if (to_standard_output)
        return true;
    if (!replace_file(out.temporary, list, why))
        return false;
    out.temporary.clear();
    return true;
}

struct listing {
    bool keep_bytes = false;
    const list_output* output = nullptr;   // the new list file, to be left out of the tree
    std::FILE* out = nullptr;         // where entries go; null once a problem makes the list useless
    bool wrote = false;               // any entry went out
    unsigned problems = 0;
    std::vector<file_id> walked;      // the folders from DIR down to the one being read
    std::string path;                 // the list path of the folder being read
    std::string shown;                // its path on the host, for reports
    std::int64_t stamp_seconds = 0;   // the last stamp worked out, kept for the next entry
    char stamp[16] = {};
};

// `bytes` with every byte that is not printable ASCII as \xHH, so that no
// name reaches a terminal as a control sequence or splits a report's line;
// in a name the backslash as well, so that the escapes read one way only.
std::string escaped(const std::string& bytes, bool is_name)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && !(is_name && c == '\\')) {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

std::string shown(const host_name& name)
{
    return escaped(shown_name(name), true);
}

// `where` and `what` hold names only as `shown` and `escaped` give them.
void report(listing& list, const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "trevolk-list: %s: %s\n", escaped(where, false).c_str(),
                 escaped(what, false).c_str());
    ++list.problems;
    list.out = nullptr;
}

bool ends_in_separator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == shown_separator);
}

// "byte 3 ('*', 0x2A)": the byte at `i` of a name, counting from 1.
std::string byte_named(const std::string& name, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(name[i]);
    char text[48];
    if (c > 0x20 && c < 0x7F && c != '\\')
        std::snprintf(text, sizeof text, "byte %zu ('%c', 0x%02X)", i + 1, c, c);
    else
        std::snprintf(text, sizeof text, "byte %zu (0x%02X)", i + 1, c);
    return text;
}

// What the DOS command interpreter makes of a byte that no name may hold.
const char* forbidden_byte_meaning(unsigned char c)
{
    switch (c) {
    case '*':
    case '?':
        return "a wildcard";
    case '<':
    case '>':
        return "a redirection";
    case '|':
        return "a pipe";
    case ',':
    case ';':
    case '=':
    case '+':
        return "an argument separator";
    case '/':
        return "a switch";
    case ':':
        return "a drive's mark";
    }
    return "a quotation mark";
}

// ASCII letters in capitals, as DOS shows every name. The two bytes of a
// Shift_JIS character are left alone: a trail byte may be a letter.
void to_capitals(std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (starts_double_byte(name.data(), i, name.size()))
            ++i;
        else if (c >= 'a' && c <= 'z')
            name[i] = static_cast<char>(c - 'a' + 'A');
    }
}

std::string spelling_problem(const name_spelling& spelling)
{
    char text[64];
    switch (spelling.fault) {
    case spelling_fault::not_utf8:
        std::snprintf(text, sizeof text, "byte %zu (0x%02X) is not UTF-8", spelling.position,
                      static_cast<unsigned>(spelling.code));
        return std::string(text) + "; --sjis takes names as Shift_JIS bytes";
    case spelling_fault::no_shift_jis:
        std::snprintf(text, sizeof text, "character %zu (U+%04X) has no Shift_JIS spelling",
                      spelling.position, static_cast<unsigned>(spelling.code));
        return text;
    case spelling_fault::no_converter:
        return "no converter from UTF-8 to code page 932 here; --sjis takes names as Shift_JIS "
               "bytes";
    case spelling_fault::none:
        break;
    }
    return "";
}

std::string kind_problem(const host_entry& entry)
{
    switch (entry.kind) {
    case host_kind::other:
        return "neither a file nor a directory";
    case host_kind::link_to_nothing:
        return "link to nothing: " + entry.error;
    case host_kind::unreadable:
        return "cannot be read: " + entry.error;
    case host_kind::file:
    case host_kind::folder:
        break;
    }
    return "";
}

// Why a name is not a DOS short name, or empty: 1 to 8 bytes, then
// optionally a full stop and 1 to 3 bytes, counted in Shift_JIS bytes. No
// byte of a double-byte character is a full stop.
std::string short_name_problem(const std::string& name)
{
    std::size_t stop = name.find('.');
    std::size_t base = stop == std::string::npos ? name.size() : stop;
    if (base == 0)
        return "not an 8.3 name: byte 1 is a full stop with nothing before it";
    if (base > 8)
        return "not an 8.3 name: " + byte_named(name, 8) + " is past the 8 before the full stop";
    if (stop == std::string::npos)
        return "";
    std::size_t second = name.find('.', stop + 1);
    if (second != std::string::npos)
        return "not an 8.3 name: " + byte_named(name, second) + " is a second full stop";
    if (name.size() == stop + 1)
        return "not an 8.3 name: " + byte_named(name, stop) + " is a full stop with nothing after it";
    if (name.size() > stop + 4)
        return "not an 8.3 name: " + byte_named(name, stop + 4) + " is past the 3 after the full stop";
    return "";
}

// Why DOS or the list cannot hold the name at `start` of `path`, the whole
// list path of the entry, or empty. The path before `start` was checked as
// the folder's own.
std::string name_problem(const std::string& path, std::size_t start, bool is_folder)
{
    const std::string name = path.substr(start, path.size() - start - (is_folder ? 1 : 0));
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (starts_double_byte(name.data(), i, name.size()))
            ++i;
        else if ((c >= 0x09 && c <= 0x0D) || c == 0x20)
            return byte_named(name, i) + " is white space, which ends a path in the list";
        else if (c == '\\')
            return byte_named(name, i) + " is a backslash, which the list reads as a folder's end";
    }
    // The check reads a path as a list entry's field, a vector past its end.
    std::string field = path;
    field.append(field_slack + 1, '\0');
    if (!path_is_safe_after(field.data(), path.size(), start)) {
        path_fault fault = find_path_fault(path.data(), path.size());
        std::size_t at = fault.at - start;
        switch (fault.kind) {
        case path_fault_kind::end_marker:
            return byte_named(name, at) + " is the byte trevolk reads as the end of a list";
        case path_fault_kind::forbidden_byte:
        case path_fault_kind::bare_pipe: {
            unsigned char c = static_cast<unsigned char>(name[at]);
            if (c < 0x20 || c == 0x7F)
                return byte_named(name, at) + " is a control byte, which no DOS name holds";
            return byte_named(name, at) + " is " + forbidden_byte_meaning(c) +
                   " to the DOS command interpreter";
        }
        case path_fault_kind::dot_piece:
            return "it is made of full stops only, which DOS reads as this folder or one above";
        case path_fault_kind::device_piece: {
            std::size_t end = name.find('.', at);
            std::string device = name.substr(at, (end == std::string::npos ? name.size() : end) - at);
            return (at == 0 ? std::string("it") : "from " + byte_named(name, at) + " on it") +
                   " names the device " + device + ", which DOS has in every folder";
        }
        case path_fault_kind::leading_backslash:
        case path_fault_kind::none:
            break;
        }
        return "a name the DOS command interpreter would misread";
    }
    std::string problem = short_name_problem(name);
    if (!problem.empty())
        return problem;
    if (path.size() > path_capacity)
        return "its path is " + std::to_string(path.size()) + " bytes on DOS, over the " +
               std::to_string(path_capacity) + " a list holds";
    if (!is_folder && name.back() == '\\')
        return "its DOS name ends in byte 0x5C, which the list reads as a folder's backslash";
    return "";
}

// One entry of the folder being read, as the list will hold it.
struct listed_name {
    host_entry host;
    std::string key;            // the DOS name, a folder's with its backslash; else the host's name
    std::size_t length = 0;     // of the DOS name in `key`
    bool spelled = false;       // it has a DOS name
    std::string problem;        // why it cannot be listed, or empty
};

int name_order(const listed_name& a, const listed_name& b)
{
    return byte_order(a.key.data(), a.length, b.key.data(), b.length);
}

// The order of the list, which is that of the keys; the host's names only
// settle the order of reports between names that DOS sees as one.
bool key_order(const listed_name& a, const listed_name& b)
{
    int order = byte_order(a.key.data(), a.key.size(), b.key.data(), b.key.size());
    return order != 0 ? order < 0 : a.host.name < b.host.name;
}

// Two names that DOS takes as one are both refused. Sorted by DOS name,
// such names stand side by side; sorted by key they may not (`AB`, `AB-C`,
// `AB\`).
void refuse_clashes(std::vector<listed_name>& names)
{
    std::vector<listed_name*> spelled;
    for (listed_name& name : names)
        if (name.spelled)
            spelled.push_back(&name);
    std::sort(spelled.begin(), spelled.end(), [](const listed_name* a, const listed_name* b) {
        int order = name_order(*a, *b);
        return order != 0 ? order < 0 : key_order(*a, *b);
    });
    for (std::size_t i = 0; i + 1 < spelled.size(); ++i) {
        listed_name& a = *spelled[i];
        listed_name& b = *spelled[i + 1];
        if (name_order(a, b) != 0)
            continue;
        std::string dos = a.key.substr(0, a.length);
        if (a.problem.empty())
            a.problem = "it is " + escaped(dos, true) + " to DOS, as is " + shown(b.host.name);
        if (b.problem.empty())
            b.problem = "it is " + escaped(dos, true) + " to DOS, as is " + shown(a.host.name);
    }
}

// The DOS spelling of a name, when it is more than the host's name in
// capitals, for a report that counts its bytes.
std::string dos_spelling_note(const listed_name& name)
{
    std::string host = shown_name(name.host.name);
    to_capitals(host);
    std::string dos = name.key.substr(0, name.length);
    return host == dos ? "" : " (DOS name " + escaped(dos, true) + ")";
}

// Spells every name of the folder being read as DOS shows it and finds
// what keeps each out of the list.
std::vector<listed_name> look_at_names(listing& list, std::vector<host_entry>& found)
{
    std::vector<listed_name> names(found.size());
    std::string path = list.path;
    for (std::size_t i = 0; i < found.size(); ++i) {
        listed_name& name = names[i];
        name.host = std::move(found[i]);
        bool is_folder = name.host.kind == host_kind::folder;
        name_spelling spelling = spell_in_shift_jis(name.host.name, list.keep_bytes);
        if (spelling.fault != spelling_fault::none) {
            // Sorted, for the report, by the host's bytes in capitals.
            name.key = shown_name(name.host.name);
            to_capitals(name.key);
            name.length = name.key.size();
            name.problem = spelling_problem(spelling);
            continue;
        }
        name.key = std::move(spelling.dos);
        to_capitals(name.key);
        name.length = name.key.size();
        name.spelled = true;
        if (is_folder)
            name.key += '\\';
        name.problem = kind_problem(name.host);
        if (name.problem.empty()) {
            path.resize(list.path.size());
            path += name.key;
            name.problem = name_problem(path, list.path.size(), is_folder);
            if (!name.problem.empty())
                name.problem += dos_spelling_note(name);
        }
    }
    refuse_clashes(names);
    std::sort(names.begin(), names.end(), key_order);
    return names;
}

void put_digits(char* at, int value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The modification time as 14 digits of local time, seconds rounded down
// to even, in `list.stamp`; false when it has no such spelling.
bool work_out_stamp(listing& list, std::int64_t written)
{
    if (written == list.stamp_seconds && list.stamp[0] != 0)
        return true;
    std::tm local;
    if (!local_time(written, local) || local.tm_year + 1900 < 1000 || local.tm_year + 1900 > 9999)
        return false;
    put_digits(list.stamp, local.tm_year + 1900, 4);
    put_digits(list.stamp + 4, local.tm_mon + 1, 2);
    put_digits(list.stamp + 6, local.tm_mday, 2);
    put_digits(list.stamp + 8, local.tm_hour, 2);
    put_digits(list.stamp + 10, local.tm_min, 2);
    put_digits(list.stamp + 12, local.tm_sec / 2 * 2, 2);
    list.stamp[14] = 0;
    list.stamp_seconds = written;
    return true;
}

// Writes the entry whose list path is `list.path`.
void write_entry(listing& list, const host_entry& entry)
{
    if (!work_out_stamp(list, entry.written)) {
        report(list, list.shown, "its modification time has no 14-digit stamp");
        return;
    }
    if (list.out == nullptr)
        return;
    char line[16 + path_capacity + 2];
    std::memcpy(line, list.stamp, 14);
    line[14] = ' ';
    std::memcpy(line + 15, list.path.data(), list.path.size());
    std::memcpy(line + 15 + list.path.size(), "\r\n", 2);
    std::fwrite(line, 1, 15 + list.path.size() + 2, list.out);
    list.wrote = true;
}

void walk(listing& list, host_folder& folder);

// The new list file is not part of the tree, even when LIST is inside DIR:
// it is not there before the run, nor after it under that name.
void leave_out_the_list(const listing& list, const host_folder& folder,
                        std::vector<host_entry>& found)
{
    if (list.output == nullptr || list.output->temporary.empty())
        return;
    for (std::size_t i = 0; i < found.size(); ++i) {
        file_id id;
        if (found[i].kind == host_kind::file &&
            shown_name(found[i].name) == list.output->temporary_name &&
            identify(folder, found[i], id) && id == list.output->temporary_id) {
            found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Lists one entry of `folder`, and everything in it if it is a folder.
void list_entry(listing& list, host_folder& folder, const listed_name& name)
{
    if (!name.problem.empty()) {
        report(list, list.shown, name.problem);
        return;
    }
    if (name.host.kind != host_kind::folder) {
        write_entry(list, name.host);
        return;
    }
    if (std::find(list.walked.begin(), list.walked.end(), name.host.id) != list.walked.end()) {
        report(list, list.shown, "link to a folder that holds it, which would be walked for ever");
        return;
    }
    host_folder inside;
    std::string why;
    if (!open_folder(folder, name.host, inside, why)) {
        report(list, list.shown, "cannot be read: " + why);
        return;
    }
    write_entry(list, name.host);
    list.walked.push_back(name.host.id);
    walk(list, inside);
    list.walked.pop_back();
}

// Lists everything in `folder`, whose list path is `list.path`: its
// entries read, sorted, and each written or reported as it is reached.
void walk(listing& list, host_folder& folder)
{
    std::vector<host_entry> found;
    std::string why;
    if (!read_folder(folder, found, why)) {
        report(list, list.shown, "cannot be read: " + why);
        return;
    }
    leave_out_the_list(list, folder, found);
    std::vector<listed_name> names = look_at_names(list, found);
    found = std::vector<host_entry>();
    const std::size_t path_length = list.path.size();
    const std::size_t shown_length = list.shown.size();
    for (const listed_name& name : names) {
        list.path += name.key;
        if (!ends_in_separator(list.shown))
            list.shown += shown_separator;
        list.shown += shown(name.host.name);
        list_entry(list, folder, name);
        list.path.resize(path_length);
        list.shown.resize(shown_length);
    }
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

    listing list;
    list.keep_bytes = line.keep_bytes;
    list.shown = line.dir;
    host_folder top;
    file_id top_id;
    list_output out;
    std::string why;
    if (!open_top_folder(line.dir, top, top_id, why)) {
        report(list, line.dir, why);
    } else if (!open_output(out, line.list, why)) {
        report(list, line.list, "cannot be made: " + why);
    } else {
        list.out = out.file;
        list.output = &out;
        list.walked.push_back(top_id);
        walk(list, top);
    }
    if (list.problems == 0 && !finish_output(out, line.list, why))
        report(list, line.list, why);
    if (list.problems != 0) {
        bool partial = out.file == stdout && list.wrote;
        std::fprintf(stderr, "trevolk-list: %u problem%s, %s\n", list.problems,
                     list.problems == 1 ? "" : "s",
                     partial ? "the list on standard output is not whole" : "no list written");
        return 1;
    }
    return 0;
}
