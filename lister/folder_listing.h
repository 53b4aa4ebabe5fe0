// One folder's entries as the list needs them: read, looked at, spelt and
// checked as DOS shows them, and sorted in list order, each with what
// keeps it out of the list. Any thread may take a folder through these
// steps, one step after another, and threads may share its looks.
#ifndef TREVOLK_LISTER_FOLDER_LISTING_H
#define TREVOLK_LISTER_FOLDER_LISTING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_name.h"
#include "exclude.h"
#include "host.h"
#include "list_output.h"
#include "tree_source.h"

struct listing_settings {
    const tree_source* source = nullptr;   // where the folders come from
    bool keep_bytes = false;               // --sjis
    const exclusions* excluded = nullptr;  // what to leave out
    const list_output* output = nullptr;   // the new list file, left out of the tree
};

// Where a folder stands in the tree; all empty for the top.
struct folder_place {
    std::string path;      // its list path, with its backslash
    std::string below;     // its path below DIR as patterns match it
    host_name host_path;   // its path below DIR as the host opens it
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

// The DOS names and the problems of one step of entries, spelt by the
// thread that looked at them, until the folder's are joined.
struct step_names {
    std::string keys;
    std::vector<std::string> problems;
};

// One folder's entries: every name kept once in the host's spelling and
// once in DOS's, so that a folder takes about what its names need.
struct folder_listing {
    folder_entries found;
    std::vector<listed_entry> listed;   // once named, in list order
    std::string keys;
    std::vector<std::string> problems;
    std::vector<std::uint32_t> gone;    // entries removed since the read, in the order read
    std::size_t excluded = 0;           // entries a pattern left out
    std::vector<bool> matched;          // the patterns that left out any; empty, none
    std::vector<step_names> steps;      // while its entries are looked at

    const entry_status& status(const listed_entry& e) const { return found.entries[e.entry]; }
    host_name_view host(const listed_entry& e) const { return found.name(status(e)); }
    std::string_view key(const listed_entry& e) const
    {
        return std::string_view(keys.data() + e.key, e.key_length);
    }
    const std::string& problem(const listed_entry& e) const { return problems[e.problem - 1]; }
};

// A FAT folder holds at most 65,536 entries, `.` and `..` among them.
constexpr std::size_t most_entries = 65536 - 2;

// Takes the entries read into `names.found` as the folder's, leaving out
// those that a pattern leaves out by their name alone, in steps to look
// at; the number of steps.
std::size_t take_entries(folder_listing& names, const listing_settings& settings,
                         const folder_place& place);

// Asks the file system about the entries of step `step`, read from
// `folder`, and spells their names as DOS shows them, with what keeps each
// out of the list; threads may take other steps of the same folder at the
// same time.
void look_at_entries(const source_folder& folder, folder_listing& names,
                     const listing_settings& settings, const folder_place& place,
                     std::size_t step);

// Once every step is done: leaves out the folders that a pattern leaves
// out, looks again at the entries that could not be looked at while the
// folder still holds them, leaves out those removed since the read and
// the new list file, sorts the rest in list order, and refuses names that
// DOS takes as one.
void name_entries(const source_folder& folder, folder_listing& names,
                  const listing_settings& settings, const folder_place& place);

// An entry that a read returned but that cannot then be looked at (a
// folder that cannot be opened) is taken as removed only when a second
// read of its folder no longer holds it: a file system that lists a name
// it cannot reach is at fault, and the name is no removal. While a second
// read holds it, it is looked at again as soon as that read finds it, and
// the folder is read again, this many times at most, before it is such a
// fault: a name that another program makes and removes again and again
// is found by one of those looks, or missed by one of those reads.
constexpr int most_reads_again = 3;

// Reads the folder at `path` below `folder` (`folder` itself when empty)
// again, and calls `look(i)` for each name `wanted[i]` as soon as the read
// finds it, so that the look follows the read closely; `held[i]` says
// whether the read held it. `whole` once read to its end; `gone` when the
// folder itself is no longer there, and holds none of them; `failed`,
// with `why`, when it cannot be read again.
reading read_again_and_look(const host_folder& folder, host_name_view path,
                         const std::vector<host_name>& wanted, std::vector<bool>& held,
                         const std::function<void(std::size_t)>& look, std::string& why);

// Where the folder `e` of the folder at `place` stands.
folder_place place_inside(const folder_place& place, const folder_listing& names,
                          const listed_entry& e);

#endif
