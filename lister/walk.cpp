// The walk: one folder read at a time, its names spelt and sorted, and
// each entry written or reported as it is reached, so memory grows with the
// depth of the tree and its widest folder, not with its size. Links are
// followed, as a DOS program sees the tree through them.
#include "walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dos_name.h"
#include "entry.h"

namespace {

struct listing {
    bool keep_bytes = false;
    const list_output* output = nullptr;   // the new list file, to be left out of the tree
    std::FILE* out = nullptr;         // where entries go
    problem_report* report = nullptr;
    bool wrote = false;               // any entry went out
    std::vector<file_id> walked;      // the folders from DIR down to the one being read
    std::string path;                 // the list path of the folder being read
    std::string shown;                // its path on the host, for reports
    std::int64_t stamp_seconds = 0;   // the last stamp worked out, kept for the next entry
    char stamp[16] = {};
};

// One entry of the folder being read, as the list will hold it.
struct listed_name {
    host_entry host;   // its name moved into `name`
    dos_name name;
};

void report(listing& list, const std::string& what)
{
    report_problem(*list.report, list.shown, what);
}

bool ends_in_separator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == shown_separator);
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

// Spells every name of the folder being read as DOS shows it and finds
// what keeps each out of the list, in list order.
std::vector<listed_name> look_at_names(listing& list, std::vector<host_entry>& found)
{
    std::vector<listed_name> names(found.size());
    std::vector<dos_name*> folder_names;
    for (std::size_t i = 0; i < found.size(); ++i) {
        listed_name& entry = names[i];
        entry.host = std::move(found[i]);
        bool is_folder = entry.host.kind == host_kind::folder;
        entry.name = spell_for_dos(std::move(entry.host.name), is_folder, list.keep_bytes);
        if (entry.name.spelled)
            entry.name.problem = kind_problem(entry.host);
        check_dos_name(entry.name, list.path, is_folder);
        folder_names.push_back(&entry.name);
    }
    refuse_clashes(folder_names);
    std::sort(names.begin(), names.end(), [](const listed_name& a, const listed_name& b) {
        return list_order(a.name, b.name);
    });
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

// Writes the entry whose list path is `list.path`, unless a problem has
// made the list useless already.
void write_entry(listing& list, const host_entry& entry)
{
    if (!work_out_stamp(list, entry.written)) {
        report(list, "its modification time has no 14-digit stamp");
        return;
    }
    if (list.report->problems != 0)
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
    if (list.output->temporary.empty())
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
void list_entry(listing& list, host_folder& folder, const listed_name& entry)
{
    if (!entry.name.problem.empty()) {
        report(list, entry.name.problem);
        return;
    }
    if (entry.host.kind != host_kind::folder) {
        write_entry(list, entry.host);
        return;
    }
    if (std::find(list.walked.begin(), list.walked.end(), entry.host.id) != list.walked.end()) {
        report(list, "link to a folder that holds it, which would be walked for ever");
        return;
    }
    host_folder inside;
    std::string why;
    if (!open_folder(folder, entry.name.host, inside, why)) {
        report(list, "cannot be read: " + why);
        return;
    }
    write_entry(list, entry.host);
    list.walked.push_back(entry.host.id);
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
        report(list, "cannot be read: " + why);
        return;
    }
    leave_out_the_list(list, folder, found);
    std::vector<listed_name> names = look_at_names(list, found);
    found = std::vector<host_entry>();
    const std::size_t path_length = list.path.size();
    const std::size_t shown_length = list.shown.size();
    for (const listed_name& entry : names) {
        list.path += entry.name.key;
        if (!ends_in_separator(list.shown))
            list.shown += shown_separator;
        list.shown += shown(entry.name.host);
        list_entry(list, folder, entry);
        list.path.resize(path_length);
        list.shown.resize(shown_length);
    }
}

} // namespace

void report_problem(problem_report& report, const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "trevolk-list: %s: %s\n", escaped(where, false).c_str(),
                 escaped(what, false).c_str());
    ++report.problems;
}

bool walk_tree(host_folder& top, const file_id& top_id, const char* dir, bool keep_bytes,
               const list_output& out, problem_report& report)
{
    listing list;
    list.keep_bytes = keep_bytes;
    list.output = &out;
    list.out = out.file;
    list.report = &report;
    list.shown = dir;
    list.walked.push_back(top_id);
    walk(list, top);
    return list.wrote;
}
