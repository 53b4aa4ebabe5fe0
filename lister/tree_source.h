// Where the folders of a tree come from: a folder of the host, or a
// folder of a FAT volume read as DOS stored it. One face for both, so
// that the walk, its threads and every refusal are written once; each
// call is a host call for a host tree, and a read of the volume for a FAT
// one.
#ifndef TREVOLK_LISTER_TREE_SOURCE_H
#define TREVOLK_LISTER_TREE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos_name.h"
#include "fat_volume.h"
#include "host.h"

// An open folder of either: the host's, or a FAT folder's entries as
// stored, read whole when it opens and handed out as they are asked for.
struct source_folder {
    host_folder host;
    std::vector<fat_dir_entry> stored;
    std::size_t handed = 0;
};

// The tree below DIR: its top folder, open, and on a FAT volume the
// volume it is on.
struct tree_source {
    const fat_volume* volume = nullptr;   // null: a host tree
    source_folder top;
    file_id top_id{};
};

// Opens DIR, a host's folder, as the top of the tree; `why` as
// open_top_folder gives it.
bool open_host_tree(tree_source& source, const char* dir, std::string& why);

// Opens DIR, a folder of `volume` (`\` or `/` for its root, `BAK\OLD`,
// `bak/old`: each name found case-blind among the short names), as the
// top of the tree. `why` is "no such directory", "not a directory" or
// what is wrong with the volume.
bool open_fat_tree(tree_source& source, const fat_volume& volume, const char* dir,
                   std::string& why);

// Opens the folder at `place_path` below the top (its path as the host
// opens it), which the entry whose identity is `id` names.
opening open_source_folder(const tree_source& source, host_name_view place_path,
                           const file_id& id, source_folder& folder, std::string& why);

// True when the folder at `place_path` below the top is still the one
// whose identity is `id`; always on a FAT volume, which nothing changes
// while it is read.
bool same_folder_still(const tree_source& source, host_name_view place_path, const file_id& id);

// Reads entries of `folder` into `found`, as read_folder does.
reading read_source_folder(const tree_source& source, source_folder& folder, std::size_t most,
                           folder_entries& found, std::string& why);

// Looks at entry `at` of `found`, read from `folder`, where its read did
// not tell all; what keeps it out of the list that only the source knows
// of (a hidden file, a broken cluster chain), or empty.
std::string look_at_source_entry(const tree_source& source, const source_folder& folder,
                                 folder_entries& found, std::size_t at);

// The DOS name of entry `at` of `found`, read from `folder`: a host's
// name spelt as DOS shows it, a FAT entry's the bytes as stored.
dos_spelling spell_source_entry(const tree_source& source, const source_folder& folder,
                                const folder_entries& found, std::size_t at, bool keep_bytes);

// The stamp of an entry's `written` as 14 digits and a zero; false when
// it has none.
bool source_stamp(const tree_source& source, std::int64_t written, char (&stamp)[15]);

// The separator a report puts between the names of a path below DIR.
char source_separator(const tree_source& source);

// What the walk says of a folder it reaches again: inside itself, or
// through another path (the folder `first`).
std::string folder_inside_itself(const tree_source& source);
std::string folder_reached_again(const tree_source& source, const std::string& first);

#endif
