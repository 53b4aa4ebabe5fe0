// One folder's entries in steps: read, left out by the patterns, looked
// at, named as DOS shows them and sorted, with the reasons that keep some
// out of the list.
#include "folder_listing.h"

#include <algorithm>
#include <utility>

namespace {

// Entries one thread looks at in turn: a large folder's looks are shared
// out in steps of this many.
constexpr std::size_t look_step = 256;

void refuse(std::vector<std::string>& problems, listed_entry& e, std::string problem)
{
    problems.push_back(std::move(problem));
    e.problem = static_cast<std::uint32_t>(problems.size());
}

sorted_name sorted(const folder_listing& names, const listed_entry& e)
{
    return {names.key(e), e.length, names.host(e)};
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
void leave_out_the_list(const listing_settings& settings, const source_folder& folder,
                        folder_listing& names)
{
    const list_output& output = *settings.output;
    if (output.temporary.empty() || settings.source->volume != nullptr)
        return;
    for (std::size_t i = 0; i < names.listed.size(); ++i) {
        file_id id;
        const listed_entry& e = names.listed[i];
        if (names.status(e).kind == host_kind::file &&
            shown_name(names.host(e)) == output.temporary_name &&
            identify(folder.host, names.found, e.entry, id) && id == output.temporary_id) {
            names.listed.erase(names.listed.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// The path below DIR, as patterns match it, of entry `e` of the folder at
// `place`, and where its name starts.
std::string path_below(const folder_place& place, const folder_listing& names,
                       const listed_entry& e, std::size_t& name_start)
{
    std::string path = place.below;
    if (!path.empty())
        path += '/';
    name_start = path.size();
    return path + shown_name(names.host(e));
}

// Leaves out every entry that a pattern excludes; before an entry is
// looked at (`looked_at` false) only the patterns that need no kind.
void leave_out_excluded(const listing_settings& settings, const folder_place& place,
                        folder_listing& names, bool looked_at)
{
    const exclusions* excluded = settings.excluded;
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
        std::string path = path_below(place, names, e, name_start);
        return is_excluded(*excluded, path, name_start, is_folder, names.matched);
    };
    auto kept = std::remove_if(names.listed.begin(), names.listed.end(), left_out);
    names.excluded += static_cast<std::size_t>(names.listed.end() - kept);
    names.listed.erase(kept, names.listed.end());
}

// Spells the name of `e` as DOS shows it into `spelt`, and finds what
// keeps it out of the list: `problem`, what its look found, first.
void spell_entry(const listing_settings& settings, const folder_place& place,
                 const source_folder& folder, const folder_listing& names, listed_entry& e,
                 step_names& spelt, std::string problem)
{
    const entry_status& status = names.status(e);
    bool is_folder = status.kind == host_kind::folder;
    dos_spelling spelling =
        spell_source_entry(*settings.source, folder, names.found, e.entry, settings.keep_bytes);
    if (problem.empty())
        problem = spelling.problem;
    if (spelling.spelled && problem.empty())
        problem = kind_problem(status);
    if (spelling.spelled && problem.empty())
        problem = dos_name_problem(place.path, spelling.name, is_folder, names.host(e));
    e.key = static_cast<std::uint32_t>(spelt.keys.size());
    e.length = static_cast<std::uint16_t>(spelling.name.size());
    spelt.keys += spelling.name;
    if (spelling.spelled && is_folder)
        spelt.keys += '\\';
    e.key_length = static_cast<std::uint16_t>(spelt.keys.size() - e.key);
    e.problem = 0;
    e.spelled = spelling.spelled;
    if (!problem.empty())
        refuse(spelt.problems, e, std::move(problem));
}

// Adds the names and problems of `spelt` to the folder's, for the
// entries from `begin` to `end` of its listing, which were spelt into it.
void join_names(folder_listing& names, step_names& spelt, std::size_t begin, std::size_t end)
{
    auto key_base = static_cast<std::uint32_t>(names.keys.size());
    auto problem_base = static_cast<std::uint32_t>(names.problems.size());
    names.keys += spelt.keys;
    for (std::string& problem : spelt.problems)
        names.problems.push_back(std::move(problem));
    for (std::size_t i = begin; i < end; ++i) {
        names.listed[i].key += key_base;
        if (names.listed[i].problem != 0)
            names.listed[i].problem += problem_base;
    }
}

// Joins the names and problems of every step into the folder's.
void join_steps(folder_listing& names)
{
    for (std::size_t step = 0; step < names.steps.size(); ++step) {
        std::size_t end = std::min(names.listed.size(), (step + 1) * look_step);
        join_names(names, names.steps[step], step * look_step, end);
    }
    names.steps = std::vector<step_names>();
}

// Looks at entry `at` of the listing once more, its name spelt anew for
// what that look finds.
void look_again(const listing_settings& settings, const folder_place& place,
                const source_folder& folder, folder_listing& names, std::size_t at)
{
    listed_entry& e = names.listed[at];
    entry_status& status = names.found.entries[e.entry];
    status.kind = host_kind::not_looked_at;
    status.error = 0;
    std::string problem = look_at_source_entry(*settings.source, folder, names.found, e.entry);
    step_names spelt;
    spell_entry(settings, place, folder, names, e, spelt, std::move(problem));
    join_names(names, spelt, at, at + 1);
}

// Settles the entries that could not be looked at: while a read of the
// folder again holds one, it is looked at again as that read finds it,
// and listed as that look finds it; one that a read no longer holds (a
// folder removed itself holds none) was removed, and is left out, noted
// for its warning; one still held and not found after the last read is
// refused, since it is there and cannot be listed. True when a later look
// found a folder, which the patterns for folders have not seen.
bool settle_unfound(const listing_settings& settings, const folder_place& place,
                    const source_folder& folder, folder_listing& names)
{
    std::vector<std::size_t> unfound;
    for (std::size_t i = 0; i < names.listed.size(); ++i)
        if (names.status(names.listed[i]).kind == host_kind::gone)
            unfound.push_back(i);
    if (unfound.empty())
        return false;
    std::vector<bool> left_out(names.found.entries.size());
    bool found_folder = false;
    for (int read = 1; !unfound.empty(); ++read) {
        std::vector<host_name> wanted;
        for (std::size_t at : unfound)
            wanted.emplace_back(names.host(names.listed[at]));
        std::vector<bool> held;
        std::string why;
        bool read_again =
            read_again_and_look(folder.host, host_name_view(), wanted, held,
                                [&](std::size_t i) {
                                    look_again(settings, place, folder, names, unfound[i]);
                                },
                                why) != reading::failed;
        std::size_t still = 0;
        for (std::size_t i = 0; i < unfound.size(); ++i) {
            listed_entry& e = names.listed[unfound[i]];
            host_kind kind = names.status(e).kind;
            std::string looked = "cannot be looked at: " + error_text(names.status(e).error);
            if (kind != host_kind::gone) {
                found_folder = found_folder || kind == host_kind::folder;
            } else if (!read_again) {
                refuse(names.problems, e,
                       looked + ", and its folder cannot be read again to tell whether it was "
                                "removed: " + why);
            } else if (!held[i]) {
                names.gone.push_back(e.entry);
                left_out[e.entry] = true;
            } else if (read == most_reads_again) {
                refuse(names.problems, e, "its folder lists it, but it " + looked);
            } else {
                unfound[still++] = unfound[i];
            }
        }
        unfound.resize(still);
    }
    std::sort(names.gone.begin(), names.gone.end());
    auto gone = [&](const listed_entry& e) { return left_out[e.entry]; };
    names.listed.erase(std::remove_if(names.listed.begin(), names.listed.end(), gone),
                       names.listed.end());
    return found_folder;
}

void sort_entries(folder_listing& names)
{
    std::sort(names.listed.begin(), names.listed.end(),
              [&](const listed_entry& a, const listed_entry& b) {
                  return list_order(sorted(names, a), sorted(names, b));
              });
}

// Two names that DOS takes as one are both refused; the names are in list
// order.
void refuse_clashes(folder_listing& names)
{
    std::vector<std::uint32_t> spelled;
    for (std::size_t i = 0; i < names.listed.size(); ++i)
        if (names.listed[i].spelled)
            spelled.push_back(static_cast<std::uint32_t>(i));
    auto name = [&](std::size_t at) { return sorted(names, names.listed[spelled[at]]); };
    for (auto& [at, problem] : find_clashes(spelled.size(), name)) {
        listed_entry& e = names.listed[spelled[at]];
        if (e.problem == 0)
            refuse(names.problems, e, std::move(problem));
    }
}

} // namespace

std::size_t take_entries(folder_listing& names, const listing_settings& settings,
                         const folder_place& place)
{
    names.listed.resize(names.found.entries.size());
    for (std::size_t i = 0; i < names.listed.size(); ++i)
        names.listed[i].entry = static_cast<std::uint32_t>(i);
    leave_out_excluded(settings, place, names, false);
    names.steps.resize((names.listed.size() + look_step - 1) / look_step);
    return names.steps.size();
}

void look_at_entries(const source_folder& folder, folder_listing& names,
                     const listing_settings& settings, const folder_place& place,
                     std::size_t step)
{
    std::size_t end = std::min(names.listed.size(), (step + 1) * look_step);
    for (std::size_t i = step * look_step; i < end; ++i) {
        listed_entry& e = names.listed[i];
        std::string problem = look_at_source_entry(*settings.source, folder, names.found, e.entry);
        spell_entry(settings, place, folder, names, e, names.steps[step], std::move(problem));
    }
}

void name_entries(const source_folder& folder, folder_listing& names,
                  const listing_settings& settings, const folder_place& place)
{
    join_steps(names);
    leave_out_excluded(settings, place, names, true);
    if (settle_unfound(settings, place, folder, names))
        leave_out_excluded(settings, place, names, true);
    leave_out_the_list(settings, folder, names);
    sort_entries(names);
    refuse_clashes(names);
}

reading read_again_and_look(const host_folder& folder, host_name_view path,
                            const std::vector<host_name>& wanted, std::vector<bool>& held,
                            const std::function<void(std::size_t)>& look, std::string& why)
{
    const host_name here(1, host_char('.'));
    host_folder again;
    held.assign(wanted.size(), false);
    switch (open_folder(folder, path.empty() ? host_name_view(here) : path, again, why)) {
    case opening::opened:
        break;
    case opening::gone:
        return reading::gone;
    case opening::failed:
        return reading::failed;
    }
    std::vector<std::size_t> by_name(wanted.size());
    for (std::size_t i = 0; i < by_name.size(); ++i)
        by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
    // A few names at a time, each looked for among the wanted as it comes.
    constexpr std::size_t names_at_a_time = 64;
    std::size_t count = 0;
    folder_entries found;
    for (;;) {
        found.names.clear();
        found.entries.clear();
        reading read = read_folder(again, names_at_a_time, found, why);
        count += found.entries.size();
        for (const entry_status& entry : found.entries) {
            host_name_view name = found.name(entry);
            auto at = std::lower_bound(by_name.begin(), by_name.end(), name,
                                       [&](std::size_t i, host_name_view n) { return wanted[i] < n; });
            if (at != by_name.end() && wanted[*at] == name && !held[*at]) {
                held[*at] = true;
                look(*at);
            }
        }
        if (read == reading::gone) {
            held.assign(wanted.size(), false);
            return reading::gone;
        }
        if (count > most_entries) {
            why = "it holds more entries than a FAT folder";
            return reading::failed;
        }
        if (read != reading::more)
            return read;
    }
}

folder_place place_inside(const folder_place& place, const folder_listing& names,
                          const listed_entry& e)
{
    folder_place inside;
    inside.path = place.path;
    inside.path += names.key(e);
    inside.below = place.below;
    if (!inside.below.empty())
        inside.below += '/';
    inside.below += shown_name(names.host(e));
    inside.host_path = place.host_path;
    if (!inside.host_path.empty())
        inside.host_path += host_separator;
    inside.host_path += names.host(e);
    return inside;
}
