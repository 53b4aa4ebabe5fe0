// Reads a list file, one `stamp path` entry at a time.
//
// A list is DOS text: carriage returns vanish wherever they stand, Ctrl-Z
// ends the data, and the rest is a stream of white-space separated tokens
// taken in pairs (stamp, then path). The reader streams the file through a
// block buffer of its own and holds only the current entry, and it refuses
// any entry that could make the written script name another file than the
// list means.
#ifndef TREVOLK_LIST_READER_H
#define TREVOLK_LIST_READER_H

#include <cstddef>
#include <cstdio>
#include <memory>

#include "entry.h"

enum class read_status {
    entry,          // a complete entry was read
    end_of_list,    // no more entries; the entry shows the end marker
    read_error,     // the file could not be read
    too_long,       // a stamp over 19 bytes or a path over 99 bytes
    bad_path,       // a path the DOS command interpreter would misread
    not_sorted,     // a path that does not sort after the one before it
};

// One open list and the reading state that goes with it.
struct list_file {
    std::FILE* file = nullptr;
    const char* name = "";               // as the user typed it, for messages
    std::unique_ptr<unsigned char[]> buffer;
    unsigned char* next = nullptr;       // first byte not yet looked at
    unsigned char* limit = nullptr;      // end of the bytes read into buffer
    bool data_ended = false;             // end of file or Ctrl-Z reached
    bool read_failed = false;
    unsigned long line = 1;              // line of `next`, counted by line feeds
    unsigned long failure_line = 0;      // line of the token a failure names
    unsigned long path_line = 0;         // line where the current entry's path starts
    bool at_start = true;                // no block read yet: a byte-order mark may follow
    char previous_path[path_capacity + 1 + field_slack];
    std::size_t previous_length = 0;     // 0: no entry read yet
    std::size_t shared_length = 0;       // leading bytes the current path shares
                                         // with the one before it
    unsigned long blocks_read = 0;       // tells whether `buffer` was refilled

    list_file() = default;
    list_file(const list_file&) = delete;
    list_file& operator=(const list_file&) = delete;
    ~list_file();
};

// Opens `name` for reading. False when it cannot be opened or its buffer
// cannot be had (`out_of_memory` tells which).
bool open_list(list_file& list, const char* name, bool& out_of_memory);

// Takes over an already open stream (tests, fuzzing). False only when the
// buffer cannot be had.
bool attach_list(list_file& list, std::FILE* file, const char* name);

// Closes the list; false when the close fails.
bool close_list(list_file& list);

// Reads the next entry into `entry`. On `read_status::entry`,
// `list.path_line` is the line its path starts on. On anything else the
// entry shows the end marker; `list.failure_line` names the line of the
// offending token for `too_long`, `bad_path` and `not_sorted`.
read_status read_entry(list_file& list, list_entry& entry);

// Where the next entry of a list starts, taken before it is read.
struct read_mark {
    const unsigned char* at;
    unsigned long blocks_read;
    unsigned long line;
};

inline read_mark mark_next_entry(const list_file& list)
{
    return {list.next, list.blocks_read, list.line};
}

// The raw bytes an entry was read from, up to and with the white space
// that ended its path.
struct entry_bytes {
    const unsigned char* start;
    std::size_t length;
    unsigned long lines;        // line feeds among them
    unsigned long path_lines;   // line feeds before the path
};

// The bytes the entry read since `mark` came from, when they lie whole in
// the buffer and end in the space or line feed that ended the path: then
// the same bytes in another list, read after the same path, are the same
// entry with the same verdict of every check.
bool bytes_since(const list_file& list, const read_mark& mark, entry_bytes& bytes);

// The bytes of `list` not yet looked at in its buffer, which can be read
// past their end as a field can.
inline std::size_t bytes_ahead(const list_file& list, const unsigned char*& at)
{
    at = list.next;
    return static_cast<std::size_t>(list.limit - list.next);
}

// Moves `list` past `bytes`, which its next bytes are the same as, as if it
// had read from them the entry that `twin` just read; `list`'s previous
// path must be the one `twin` had before. The entry itself is not copied:
// the caller knows it is the same.
void take_twin_entry(list_file& list, const list_file& twin, const entry_bytes& bytes);

#endif
