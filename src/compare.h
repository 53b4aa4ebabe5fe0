// Decides which of the two current entries comes first in path order and
// whether that one is a file or a directory. The same byte order is the
// order in which every list must be sorted.
#ifndef TREVOLK_COMPARE_H
#define TREVOLK_COMPARE_H

#include <cstddef>
#include <cstring>

#include "byte_scan.h"
#include "entry.h"

TREVOLK_SCAN_BEGIN

enum outcome {
    SRC_ONLY_FILE = 1,
    DST_ONLY_FILE = 2,
    SAME_FILE = 3,
    SRC_ONLY_DIR = 4,
    DST_ONLY_DIR = 5,
    SAME_DIR = 6,
};

// The order of two byte strings that share their first `same` bytes and
// differ at byte `same` unless one ends there: negative when `a` sorts
// first, zero when equal, positive when `b` sorts first.
inline int order_after(const char* a, std::size_t a_length, const char* b, std::size_t b_length,
                       std::size_t same)
{
    if (same < a_length && same < b_length)
        return static_cast<unsigned char>(a[same]) - static_cast<unsigned char>(b[same]);
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Unsigned byte order, a proper prefix first, for strings of any length.
inline int byte_order(const char* a, std::size_t a_length, const char* b, std::size_t b_length)
{
    int order = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (order != 0)
        return order;
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// `byte_order` for fields that can be read `field_slack` bytes past their
// ends, as the fields of a `list_entry`, that share their first `known`
// bytes.
inline int padded_byte_order(const char* a, std::size_t a_length, const char* b, std::size_t b_length,
                             std::size_t known = 0)
{
    std::size_t n = a_length < b_length ? a_length : b_length;
    return order_after(a, a_length, b, b_length, padded_common_prefix(a, b, n, known));
}

// Leaves a trailing backslash out of the entry's path, which keeps its
// bytes where they lie; true when there was one.
inline bool strip_directory_mark(list_entry& entry)
{
    std::size_t last = entry.path_length - 1;
    if (entry.path[last] != '\\')
        return false;
    entry.path_length = last;
    return true;
}

// Compares the source path with the destination path, which are known to
// share their first `known` bytes. For SRC_ONLY_DIR and DST_ONLY_DIR the
// path that sorted first loses its trailing backslash, as the script writes
// it. At most one of the two may be at its end.
inline outcome compare_entries(list_entry& source, list_entry& destination, std::size_t known = 0)
{
    int order = padded_byte_order(source.path, source.path_length, destination.path,
                                  destination.path_length, known);
    if (order < 0)
        return strip_directory_mark(source) ? SRC_ONLY_DIR : SRC_ONLY_FILE;
    if (order > 0)
        return strip_directory_mark(destination) ? DST_ONLY_DIR : DST_ONLY_FILE;
    return source.path[source.path_length - 1] == '\\' ? SAME_DIR : SAME_FILE;
}

TREVOLK_SCAN_END

#endif
