// Decides which of the two current entries comes first in path order and
// whether that one is a file or a directory. The same byte order is the
// order in which every list must be sorted.
#ifndef TREVOLK_COMPARE_H
#define TREVOLK_COMPARE_H

#include <cstddef>
#include <cstring>

#include "list_reader.h"

enum outcome {
    SRC_ONLY_FILE = 1,
    DST_ONLY_FILE = 2,
    SAME_FILE = 3,
    SRC_ONLY_DIR = 4,
    DST_ONLY_DIR = 5,
    SAME_DIR = 6,
};

// Unsigned byte order, a proper prefix first: negative when `a` sorts
// first, zero when equal, positive when `b` sorts first.
inline int byte_order(const char* a, std::size_t a_length, const char* b, std::size_t b_length)
{
    int order = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (order != 0)
        return order;
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Compares the source path with the destination path. For SRC_ONLY_DIR and
// DST_ONLY_DIR the path that sorted first loses its trailing backslash, as
// the script writes it. At most one of the two may be at its end.
outcome compare_entries(list_entry& source, list_entry& destination);

#endif
