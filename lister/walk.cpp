// The walk: the tree in list order, each folder's entries written or
// reported as they are reached, the folders read ahead of it by the
// reading threads, so that every report comes in the place it has in the
// list whatever thread read the folder. Links are followed, as a DOS
// program sees the tree through them; what a link reaches twice is
// refused here, in list order, whatever was read ahead.
#include "walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos_name.h"
#include "entry.h"
#include "folder_listing.h"
#include "name_rules.h"
#include "read_ahead.h"

namespace {

// The list goes out in blocks of this size: a stream's own buffer is a
// page or a pipe's size, one write for every few dozen entries.
constexpr std::size_t block_size = 1 << 16;

// A folder walked: its path for reports, and as the host opens it.
struct seen_folder {
    std::string shown;
    host_name host_path;
};

struct listing {
    const tree_source* source = nullptr;
    char separator = shown_separator;   // between the names of a path in a report
    std::size_t excluded = 0;
    const list_output* output = nullptr;
    problem_report* report = nullptr;
    reader_pool* pool = nullptr;
    bool wrote = false;               // any entry went out
    bool stopped = false;             // the list cannot be written: nothing more is done
    std::vector<file_id> walked;      // the folders from DIR down to the one being listed
    std::map<file_id, seen_folder> seen;   // every folder walked
    std::string path;                 // the list path of the entry being listed
    std::string shown;                // its path on the host, for reports, once asked for
    host_name_view unshown;           // the entry's name, not yet added to `shown`
    bool shown_whole = true;          // `shown` holds the entry's name
    std::int64_t stamp_seconds = 0;   // the last stamp worked out, kept for the next entry
    char stamp[15] = {};
    std::string block;                // entries not yet written, less than a block
    // The entry being listed and each folder holding it below DIR, by its
    // folder and its place there.
    std::vector<std::pair<const folder_listing*, std::size_t>> trail;
    std::vector<std::string> refused;   // the paths below DIR of refused entries
    std::vector<bool> matched;          // the patterns that left out any entry walked
};

bool ends_in_separator(const listing& list, const std::string& path);

// The path of the entry being listed, for a report: most entries need none,
// and it is made only when one is needed.
const std::string& shown_path(listing& list)
{
    if (!list.shown_whole) {
        if (!ends_in_separator(list, list.shown))
            list.shown += list.separator;
        list.shown += shown(list.unshown);
        list.shown_whole = true;
    }
    return list.shown;
}

// The path below DIR of the entry being listed, as patterns match it.
std::string path_below(const listing& list)
{
    std::string path;
    for (const auto& [names, at] : list.trail) {
        if (!path.empty())
            path += '/';
        path += shown_name(names->host(names->listed[at]));
    }
    return path;
}

// Reports what keeps the entry being listed, or DIR itself, from the
// list; an entry is noted among the refused once.
void report(listing& list, const std::string& what)
{
    report_problem(*list.report, shown_path(list), what);
    if (list.trail.empty())
        return;
    std::string path = path_below(list);
    if (list.refused.empty() || list.refused.back() != path)
        list.refused.push_back(std::move(path));
}

// Names each pattern that left out nothing: a misspelt pattern is
// otherwise silent until the script deletes what it meant to keep.
void warn_unmatched(const exclusions& excluded, const std::vector<bool>& matched)
{
    for (std::size_t i = 0; i < excluded.patterns.size(); ++i) {
        const exclude_pattern& pattern = excluded.patterns[i];
        if (i < matched.size() && matched[i])
            continue;
        put_report("trevolk-list: " + escaped(pattern.source, false) + " '" +
                   escaped(pattern.written, false) + "': matched nothing\n");
    }
}

// An entry removed while the tree is read was not in the tree to list.
void report_gone(const std::string& where)
{
    put_report("trevolk-list: " + escaped(where, false) + ": removed while its folder was read, left out\n");
}

bool ends_in_separator(const listing& list, const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == list.separator);
}

// The modification time as 14 digits of local time, seconds rounded down
// to even (on a FAT volume, as stored), in `list.stamp`; false when it has
// no such spelling.
bool work_out_stamp(listing& list, std::int64_t written)
{
    if (written == list.stamp_seconds && list.stamp[0] != 0)
        return true;
    if (!source_stamp(*list.source, written, list.stamp))
        return false;
    list.stamp_seconds = written;
    return true;
}

// What DOS will make of a FAT entry that is listed all the same, one
// warning line each.
void warn_of(listing& list, const entry_status& entry)
{
    if (entry.stamp_unknown)
        put_report("trevolk-list: " + escaped(shown_path(list), false) +
                   ": " + unknown_stamp_warning + "\n");
    if (entry.read_only && entry.kind == host_kind::file)
        put_report("trevolk-list: " + escaped(shown_path(list), false) +
                   ": " + read_only_warning + "\n");
}

// Writes `length` bytes of the list; after a failed write nothing more
// is done.
void write_bytes(listing& list, const char* bytes, std::size_t length)
{
    std::string why;
    if (!write_list(*list.output, bytes, length, why)) {
        report_problem(*list.report, list.output->list, why);
        list.stopped = true;
        stop_reading(*list.pool);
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
    warn_of(list, entry);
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

void walk(listing& list, folder_job& job, const folder_listing& names);

// Lists the folder of `job`, whose list path is `list.path`, read as
// `read` says, with every problem of its read in the place it has in the
// list.
void list_folder(listing& list, folder_job& job, const folder_read& read)
{
    if (list.stopped)
        return;
    switch (read.outcome) {
    case read_outcome::listed:
        break;
    case read_outcome::too_many:
        report(list, "it holds more than the 65,536 entries, . and .. among them, of a FAT folder");
        return;
    case read_outcome::unread:
        report(list, "cannot be read: " + read.why);
        return;
    case read_outcome::gone:
    case read_outcome::unopened:
        return;
    }
    const folder_listing& names = read.names;
    list.excluded += names.excluded;
    for (std::size_t i = 0; i < names.matched.size(); ++i)
        if (names.matched[i])
            list.matched[i] = true;
    std::string where = shown_path(list);
    if (!ends_in_separator(list, where))
        where += list.separator;
    for (std::uint32_t gone : names.gone)
        report_gone(where + shown(names.found.name(names.found.entries[gone])));
    walk(list, job, names);
}

// Lists entry `at` of the folder of `job`, and everything in it if it is
// a folder.
void list_entry(listing& list, folder_job& job, const folder_listing& names, std::size_t at)
{
    const listed_entry& e = names.listed[at];
    const entry_status& status = names.status(e);
    if (e.problem != 0) {
        report(list, names.problem(e));
        return;
    }
    if (status.kind != host_kind::folder) {
        write_entry(list, status);
        return;
    }
    if (std::find(list.walked.begin(), list.walked.end(), status.id) != list.walked.end()) {
        report(list, folder_inside_itself(*list.source));
        let_go(*list.pool, job, at);
        return;
    }
    // A folder removed while the tree is read may give its number to one
    // made since: only a folder still there under its first path is this
    // one reached again.
    auto first = list.seen.find(status.id);
    if (first != list.seen.end() && same_folder_still(*list.source, first->second.host_path, status.id)) {
        report(list, folder_reached_again(*list.source, first->second.shown));
        let_go(*list.pool, job, at);
        return;
    }
    folder_job& inside = job_inside(*list.pool, job, at);
    const folder_read& read = wait_for(*list.pool, inside);
    switch (read.outcome) {
    case read_outcome::gone:
        report_gone(shown_path(list));
        let_go(*list.pool, job, at);
        return;
    case read_outcome::unopened:
        report(list, "cannot be read: " + read.why);
        let_go(*list.pool, job, at);
        return;
    case read_outcome::listed:
    case read_outcome::too_many:
    case read_outcome::unread:
        break;
    }
    list.seen.insert_or_assign(status.id, seen_folder{shown_path(list), host_name(job_host_path(inside))});
    write_entry(list, status);
    list.walked.push_back(status.id);
    list_folder(list, inside, read);
    list.walked.pop_back();
    let_go(*list.pool, job, at);
}

// Lists everything in the folder of `job`, whose list path is
// `list.path`: each entry written or reported as it is reached.
void walk(listing& list, folder_job& job, const folder_listing& names)
{
    const std::size_t path_length = list.path.size();
    const std::size_t shown_length = list.shown.size();
    for (std::size_t at = 0; at < names.listed.size(); ++at) {
        if (list.stopped)
            return;
        const listed_entry& e = names.listed[at];
        list.path += names.key(e);
        list.unshown = names.host(e);
        list.shown_whole = false;
        list.trail.emplace_back(&names, at);
        list_entry(list, job, names, at);
        list.trail.pop_back();
        list.path.resize(path_length);
        list.shown.resize(shown_length);
        list.shown_whole = true;
    }
}

} // namespace

void report_problem(problem_report& report, const std::string& where, const std::string& what)
{
    put_report("trevolk-list: " + escaped(where, false) + ": " + escaped(what, false) + "\n");
    ++report.problems;
}

walk_outcome walk_tree(tree_source& source, const char* dir, const walk_settings& settings,
                       const list_output& out, problem_report& report)
{
    const file_id top_id = source.top_id;
    listing list;
    list.source = &source;
    list.separator = source_separator(source);
    list.output = &out;
    list.report = &report;
    list.shown = dir;
    list.walked.push_back(top_id);
    list.seen.emplace(top_id, seen_folder{list.shown, host_name()});
    list.block.reserve(block_size + 16 + path_capacity + 2);
    if (settings.excluded != nullptr)
        list.matched.resize(settings.excluded->patterns.size());
    listing_settings reading;
    reading.source = &source;
    reading.keep_bytes = settings.keep_bytes;
    reading.excluded = settings.excluded;
    reading.output = &out;
    reader_pool pool(source, reading, settings.threads);
    list.pool = &pool;
    folder_job& top_job = top_folder(pool);
    list_folder(list, top_job, wait_for(pool, top_job));
    stop_reading(pool);
    write_last_block(list);
    walk_outcome outcome;
    outcome.wrote = list.wrote;
    outcome.whole = !list.stopped;
    outcome.excluded = list.excluded;
    outcome.refused = std::move(list.refused);
    if (outcome.whole && settings.excluded != nullptr)
        warn_unmatched(*settings.excluded, list.matched);
    return outcome;
}
