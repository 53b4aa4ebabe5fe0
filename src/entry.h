// One entry of a list as the reader, the comparison and the merge share it,
// and the limits the list format puts on its fields.
#ifndef TREVOLK_ENTRY_H
#define TREVOLK_ENTRY_H

#include <cstddef>

constexpr std::size_t stamp_capacity = 19;
constexpr std::size_t path_capacity = 99;
constexpr unsigned char end_marker = 0xFF;
// The reader moves tokens a word at a time and may write up to a word past
// a token's end, so each field has that much room beyond its zero.
constexpr std::size_t word_slack = 8;

// The current entry of one list. A path whose first byte is `end_marker`
// means the list has no more entries. Lengths are kept beside the
// zero-terminated bytes so that no later step has to measure them again.
// Start one zeroed (`list_entry entry{};`): comparisons read its fields a
// word at a time, past their ends too.
struct list_entry {
    char stamp[stamp_capacity + 1 + word_slack];
    char path[path_capacity + 1 + word_slack];
    std::size_t stamp_length;
    std::size_t path_length;
};

inline bool at_end(const list_entry& entry)
{
    return static_cast<unsigned char>(entry.path[0]) == end_marker;
}

#endif
