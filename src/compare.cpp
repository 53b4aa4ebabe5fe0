// Entry comparison: path order first, then file or directory by the last byte.
#include "compare.h"

namespace {

// Removes a trailing backslash; true when there was one.
bool strip_directory_mark(list_entry& entry)
{
    std::size_t last = entry.path_length - 1;
    if (entry.path[last] != '\\')
        return false;
    entry.path[last] = '\0';
    entry.path_length = last;
    return true;
}

} // namespace

outcome compare_entries(list_entry& source, list_entry& destination, std::size_t known)
{
    int order = padded_byte_order(source.path, source.path_length, destination.path,
                                  destination.path_length, known);
    if (order < 0)
        return strip_directory_mark(source) ? SRC_ONLY_DIR : SRC_ONLY_FILE;
    if (order > 0)
        return strip_directory_mark(destination) ? DST_ONLY_DIR : DST_ONLY_FILE;
    return source.path[source.path_length - 1] == '\\' ? SAME_DIR : SAME_FILE;
}
