// One entry of a list as the reader, the comparison and the merge share it,
// and the limits the list format puts on its fields.
#ifndef TREVOLK_ENTRY_H
#define TREVOLK_ENTRY_H

#include <cstddef>

constexpr std::size_t stamp_capacity = 19;
constexpr std::size_t path_capacity = 99;
constexpr unsigned char end_marker = 0xFF;
// The byte scanner reads fields a vector at a time, up to a vector past a
// field's end, so every field it reads has room for a whole vector beyond
// its zero (the widest, SSE2's and Advanced SIMD's, is 16 bytes), and
// moves them the same way, so every field it writes has that room too.
constexpr std::size_t field_slack = 32;

// The current entry of one list: its stamp and path, each seen where the
// reader keeps it (mostly in the block it read, not copied), valid until
// the list is read again. A path whose first byte is `end_marker` means
// the list has no more entries. Both can be read `field_slack` bytes past
// their ends.
struct list_entry {
    const char* stamp;
    std::size_t stamp_length;
    const char* path;
    std::size_t path_length;
    std::size_t shared_length;   // leading bytes the path shares with the
                                 // one before it in its list
    unsigned long line;          // the line its path starts on
};

inline bool at_end(const list_entry& entry)
{
    return static_cast<unsigned char>(entry.path[0]) == end_marker;
}

#endif
