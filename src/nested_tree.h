// Where one tree lies inside the other. The two drive prefixes are read as
// DOS reads a path (a drive or a server's share, then names between
// backslashes, ASCII letters case-blind, Shift_JIS pairs whole); where one
// names a folder inside the other's tree, the outer tree's list must not
// hold that folder: the script would delete or overwrite its own source,
// or copy the backup into itself, one level deeper on every run.
#ifndef TREVOLK_NESTED_TREE_H
#define TREVOLK_NESTED_TREE_H

#include <cstddef>

#include "entry.h"

enum class tree_nesting : unsigned char {
    apart,                    // neither inside the other, the same folder, or
                              // a prefix not read as a path (`%1`, `BAK\`)
    source_in_destination,    // the destination's list must not hold `folder`
    destination_in_source,    // the source's list must not hold `folder`
};

struct nested_tree {
    tree_nesting nesting = tree_nesting::apart;
    // The inner tree's folder as a path of the outer tree's list: its names
    // after the outer prefix, in capitals, each ending in a backslash.
    char folder[path_capacity + 1] = {};
    std::size_t length = 0;
};

nested_tree find_nested_tree(const char* src_drive, const char* dst_drive);

// True when a path of the outer tree's list is `tree.folder` or lies
// inside it, as DOS compares them.
bool lies_in_folder(const char* path, std::size_t length, const nested_tree& tree);

#endif
