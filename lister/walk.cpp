// The walk: one folder at a time, each in steps (its entries read, looked
// at, named as DOS shows them and sorted), then each entry written or
// reported as it is reached, so memory grows with the depth of the tree and
// its widest folder, not with its size. Links are followed, as a DOS
// program sees the tree through them.
#include "walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "dos_name.h"
#include "entry.h"

namespace {

// A FAT folder holds at most 65,536 entries, `.` and `..` among them.
constexpr std::size_t most_entries = 65536 - 2;

// The list goes out in blocks of this size: a stream's own buffer is a
// page or a pipe's size, one write for every few dozen entries.
constexpr std::size_t block_size = 1 << 16;

struct listing {
    walk_settings settings;
    std::size_t excluded = 0;
    const list_output* output = nullptr;   // the new list file, to be left out of the tree
    problem_report* report = nullptr;
    bool wrote = false;               // any entry went out
    bool stopped = false;             // the list cannot be written: nothing more is done
    std::vector<file_id> walked;      // the folders from DIR down to the one being read
    std::map<file_id, std::string> seen;   // every folder walked, with its path for reports
    std::string path;                 // the list path of the folder being read
    std::string shown;                // its path on the host, for reports
    std::string below;                // its path below DIR as patterns match it
    std::int64_t stamp_seconds = 0;   // the last stamp worked out, kept for the next entry
    char stamp[16] = {};
    std::string block;                // entries not yet written, less than a block
};

// One entry of a folder as the list will hold it.
struct listed_entry {
    std::uint32_t entry;          // its place in the folder's entries
    std::uint32_t key;            // where its key starts in the folder's keys
    std::uint16_t key_length;     // the DOS name, a folder's with its backslash
    std::uint16_t length;         // of the DOS name; unspelt, of the host's name in capitals
    std::uint32_t problem;        // 1 + its place in the folder's problems; 0, none
    bool spelled;                 // it has a DOS name
};

// One folder as it is read and named: every name kept once in the host's
// spelling and once in DOS's, so that a folder takes about what its names
// need.
struct folder_listing {
    folder_entries found;
    std::vector<listed_entry> listed;
    std::string keys;
    std::vector<std::string> problems;

    const entry_status& status(const listed_entry& e) const { return found.entries[e.entry]; }
    host_name_view host(const listed_entry& e) const { return found.name(status(e)); }
    std::string_view key(const listed_entry& e) const
    {
        return std::string_view(keys.data() + e.key, e.key_length);
    }
    sorted_name sorted(const listed_entry& e) const { return {key(e), e.length, host(e)}; }
    void refuse(listed_entry& e, std::string problem)
    {
        problems.push_back(std::move(problem));
        e.problem = static_cast<std::uint32_t>(problems.size());
    }
};

void report(listing& list, const std::string& what)
{
    report_problem(*list.report, list.shown, what);
}

// An entry removed while the tree is read was not in the tree to list.
void report_gone(const std::string& where)
{
    std::fprintf(stderr, "trevolk-list: %s: removed while its folder was read, left out\n",
                 escaped(where, false).c_str());
}

bool ends_in_separator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == shown_separator);
}

std::string kind_problem(const entry_status& entry)
{
    switch (entry.kind) {
    case host_kind::other:
        return "neither a file nor a directory";
    case host_kind::link_to_nothing:
        return "link to nothing: " + error_text(entry.error);
    case host_kind::unreadable:
        return "cannot be read: " + error_text(entry.error);
    case host_kind::gone:
    case host_kind::not_looked_at:
    case host_kind::file:
    case host_kind::folder:
        break;
    }
    return "";
}

// The new list file is not part of the tree, even when LIST is inside DIR:
// it is not there before the run, nor after it under that name.
void leave_out_the_list(const listing& list, const host_folder& folder, folder_listing& names)
{
    if (list.output->temporary.empty())
        return;
    for (std::size_t i = 0; i < names.listed.size(); ++i) {
        file_id id;
        const listed_entry& e = names.listed[i];
        if (names.status(e).kind == host_kind::file &&
            shown_name(names.host(e)) == list.output->temporary_name &&
            identify(folder, names.found, e.entry, id) && id == list.output->temporary_id) {
            names.listed.erase(names.listed.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// The path below DIR, as patterns match it, of entry `e` of the folder
// being read, and where its name starts.
std::string path_below(const listing& list, const folder_listing& names, const listed_entry& e,
                       std::size_t& name_start)
{
    std::string path = list.below;
    if (!path.empty())
        path += '/';
    name_start = path.size();
    return path + shown_name(names.host(e));
}

// Leaves out every entry that a pattern excludes; before an entry is
// looked at (`looked_at` false) only the patterns that need no kind.
void leave_out_excluded(listing& list, folder_listing& names, bool looked_at)
{
    const exclusions* excluded = list.settings.excluded;
    if (excluded == nullptr || excluded->patterns.empty() ||
        (looked_at && !has_folder_patterns(*excluded)))
        return;
    auto left_out = [&](const listed_entry& e) {
        const entry_status& status = names.status(e);
        // A folder that cannot be looked at is still a folder to a
        // pattern, where its folder's read says so.
        bool unknown = status.kind == host_kind::gone || status.kind == host_kind::unreadable;
        bool is_folder =
            looked_at && (status.kind == host_kind::folder || (status.read_as_folder && unknown));
        if (looked_at && !is_folder)
            return false;
        std::size_t name_start;
        std::string path = path_below(list, names, e, name_start);
        return is_excluded(*excluded, path, name_start, is_folder);
    };
    auto kept = std::remove_if(names.listed.begin(), names.listed.end(), left_out);
    list.excluded += static_cast<std::size_t>(names.listed.end() - kept);
    names.listed.erase(kept, names.listed.end());
}

// Leaves out, with a warning each, the entries removed since the folder
// was read.
void leave_out_gone(const listing& list, folder_listing& names)
{
    auto gone = [&](const listed_entry& e) {
        if (names.status(e).kind != host_kind::gone)
            return false;
        std::string where = list.shown;
        if (!ends_in_separator(where))
            where += shown_separator;
        report_gone(where + shown(names.host(e)));
        return true;
    };
    names.listed.erase(std::remove_if(names.listed.begin(), names.listed.end(), gone),
                       names.listed.end());
}

// Asks the file system about every entry of the folder.
void look_at_entries(const host_folder& folder, folder_listing& names)
{
    for (const listed_entry& e : names.listed)
        look_at_entry(folder, names.found, e.entry);
}

// Spells every name of the folder as DOS shows it and finds what keeps
// each out of the list.
void name_entries(const listing& list, folder_listing& names)
{
    for (listed_entry& e : names.listed) {
        const entry_status& status = names.status(e);
        bool is_folder = status.kind == host_kind::folder;
        dos_spelling spelling = spell_for_dos(names.host(e), list.settings.keep_bytes);
        std::string problem = spelling.problem;
        if (spelling.spelled)
            problem = kind_problem(status);
        if (spelling.spelled && problem.empty())
            problem = dos_name_problem(list.path, spelling.name, is_folder, names.host(e));
        e.key = static_cast<std::uint32_t>(names.keys.size());
        e.length = static_cast<std::uint16_t>(spelling.name.size());
        names.keys += spelling.name;
        if (spelling.spelled && is_folder)
            names.keys += '\\';
        e.key_length = static_cast<std::uint16_t>(names.keys.size() - e.key);
        e.problem = 0;
        e.spelled = spelling.spelled;
        if (!problem.empty())
            names.refuse(e, std::move(problem));
    }
}

// Two names that DOS takes as one are both refused; the names are in list
// order.
void refuse_clashes(folder_listing& names)
{
    std::vector<std::uint32_t> spelled;
    for (std::size_t i = 0; i < names.listed.size(); ++i)
        if (names.listed[i].spelled)
            spelled.push_back(static_cast<std::uint32_t>(i));
    auto name = [&](std::size_t at) { return names.sorted(names.listed[spelled[at]]); };
    for (auto& [at, problem] : find_clashes(spelled.size(), name)) {
        listed_entry& e = names.listed[spelled[at]];
        if (e.problem == 0)
            names.refuse(e, std::move(problem));
    }
}

void sort_entries(folder_listing& names)
{
    std::sort(names.listed.begin(), names.listed.end(),
              [&](const listed_entry& a, const listed_entry& b) {
                  return list_order(names.sorted(a), names.sorted(b));
              });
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

// Writes `length` bytes of the list; after a failed write nothing more
// is done.
void write_bytes(listing& list, const char* bytes, std::size_t length)
{
    std::string why;
    if (!write_list(*list.output, bytes, length, why)) {
        report_problem(*list.report, list.output->list, why);
        list.stopped = true;
    }
}

// Adds the entry whose list path is `list.path` to the block, and writes
// the block once it is whole, unless a problem has made the list useless
// already.
void write_entry(listing& list, const entry_status& entry)
{
    if (!work_out_stamp(list, entry.written)) {
        report(list, "its modification time has no 14-digit stamp");
        return;
    }
    if (list.report->problems != 0)
        return;
    list.block.append(list.stamp, 14);
    list.block += ' ';
    list.block += list.path;
    list.block += "\r\n";
    list.wrote = true;
    if (list.block.size() >= block_size) {
        write_bytes(list, list.block.data(), block_size);
        list.block.erase(0, block_size);
    }
}

// Writes the last block. After a problem, only a list that goes out as it
// is written gets the entries before it, as they were reached.
void write_last_block(listing& list)
{
    if (list.stopped || list.block.empty())
        return;
    if (list.report->problems == 0) {
        write_bytes(list, list.block.data(), list.block.size());
    } else if (list.output->straight) {
        std::string ignored;
        write_list(*list.output, list.block.data(), list.block.size(), ignored);
    }
}

void walk(listing& list, host_folder& folder);

// Lists one entry of `folder`, and everything in it if it is a folder.
void list_entry(listing& list, host_folder& folder, const folder_listing& names,
                const listed_entry& e)
{
    const entry_status& status = names.status(e);
    if (e.problem != 0) {
        report(list, names.problems[e.problem - 1]);
        return;
    }
    if (status.kind != host_kind::folder) {
        write_entry(list, status);
        return;
    }
    if (std::find(list.walked.begin(), list.walked.end(), status.id) != list.walked.end()) {
        report(list, "link to a folder that holds it, which would be walked for ever");
        return;
    }
    auto first = list.seen.find(status.id);
    if (first != list.seen.end()) {
        report(list, "the same folder as " + first->second + ", reached again through a link");
        return;
    }
    host_folder inside;
    std::string why;
    switch (open_folder(folder, names.host(e), inside, why)) {
    case opening::opened:
        break;
    case opening::gone:
        report_gone(list.shown);
        return;
    case opening::failed:
        report(list, "cannot be read: " + why);
        return;
    }
    list.seen.emplace(status.id, list.shown);
    write_entry(list, status);
    const std::size_t below_length = list.below.size();
    if (!list.below.empty())
        list.below += '/';
    list.below += shown_name(names.host(e));
    list.walked.push_back(status.id);
    walk(list, inside);
    list.walked.pop_back();
    list.below.resize(below_length);
}

// Reads, looks at and names the entries of `folder`; false when it cannot
// be read to its end.
bool read_entries(listing& list, host_folder& folder, folder_listing& names)
{
    std::string why;
    switch (read_folder(folder, most_entries, names.found, why)) {
    case reading::whole:
        break;
    case reading::too_many:
        report(list, "it holds more than the 65,536 entries, . and .. among them, of a FAT folder");
        return false;
    case reading::failed:
        report(list, "cannot be read: " + why);
        return false;
    }
    names.listed.resize(names.found.entries.size());
    for (std::size_t i = 0; i < names.listed.size(); ++i)
        names.listed[i].entry = static_cast<std::uint32_t>(i);
    leave_out_excluded(list, names, false);
    look_at_entries(folder, names);
    leave_out_excluded(list, names, true);
    leave_out_gone(list, names);
    leave_out_the_list(list, folder, names);
    name_entries(list, names);
    sort_entries(names);
    refuse_clashes(names);
    return true;
}

// Lists everything in `folder`, whose list path is `list.path`: its
// entries read, sorted, and each written or reported as it is reached.
void walk(listing& list, host_folder& folder)
{
    if (list.stopped)
        return;
    folder_listing names;
    if (!read_entries(list, folder, names))
        return;
    const std::size_t path_length = list.path.size();
    const std::size_t shown_length = list.shown.size();
    for (const listed_entry& e : names.listed) {
        if (list.stopped)
            return;
        list.path += names.key(e);
        if (!ends_in_separator(list.shown))
            list.shown += shown_separator;
        list.shown += shown(names.host(e));
        list_entry(list, folder, names, e);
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

walk_outcome walk_tree(host_folder& top, const file_id& top_id, const char* dir,
                       const walk_settings& settings, const list_output& out,
                       problem_report& report)
{
    listing list;
    list.settings = settings;
    list.output = &out;
    list.report = &report;
    list.shown = dir;
    list.walked.push_back(top_id);
    list.seen.emplace(top_id, list.shown);
    list.block.reserve(block_size + 16 + path_capacity + 2);
    walk(list, top);
    write_last_block(list);
    walk_outcome outcome;
    outcome.wrote = list.wrote;
    outcome.excluded = list.excluded;
    return outcome;
}
