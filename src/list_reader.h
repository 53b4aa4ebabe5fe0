// Reads a list file, one `stamp path` entry at a time.
//
// A list is DOS text: carriage returns vanish wherever they stand, Ctrl-Z
// ends the data, and the rest is a stream of white-space separated tokens
// taken in pairs (stamp, then path). The reader is a fast form of this
// loop, and reads every list exactly as it would:
//
//     for (;;) {
//         skip white space and carriage returns;   // Ctrl-Z or the end: no entry
//         read the stamp token;                    // over 19 bytes: too long
//         skip white space and carriage returns;   // Ctrl-Z or the end: no entry
//         read the path token;                     // over 99 bytes: too long
//         check the path as DOS would read it;     // bad path
//         check it sorts after the path before;    // not sorted
//         hand out the entry;
//     }
//
// Its shortcuts, each with what it rests on:
//
// - The stamp and the path of an entry are seen where they lie in the
//   block read, not copied: nothing else writes there until the list is
//   read again. A token the loop's way reads (across a block's end, or
//   with a carriage return inside) is copied once, into a field of the
//   list's own; the path before is copied only when the block or that
//   field is about to be overwritten.
// - A line of a stamp, one space and a path, ending in CR LF, LF or a
//   space and lying whole in the block, is read in one pass of vectors that
//   find its tokens' ends: the loop above finds the same tokens in such a
//   line, and any other line goes the loop's way, from its start.
// - Only the bytes of a path from where it first differs from the path
//   before are checked, and its pieces only from the piece that holds
//   that byte: the bytes before were checked as the path before's, and in
//   a sorted list they are the same bytes. Its Shift_JIS pairs are read
//   from the last byte before that one that is not a lead byte: a
//   character starts right after every such byte. A line read in one
//   pass is checked where it lies, the quick way or the longer one; only
//   a path that fails goes the loop's way, which reports it.
// - After a path found in both lists (`read_after_same`), the bytes that
//   follow are compared in both at once; the lines that lie whole in the
//   bytes the same are read and checked once, from the source, in one
//   loop that makes no entry of them, and passed over in the destination:
//   the same bytes after the same path are the same entries, with the same
//   verdict of every check, and each is a file with equal stamps or a
//   folder in both, which writes nothing. A destination line with the
//   source's path and another stamp has only its stamp read.
//
// A list that starts with the UTF-8 byte-order mark, as Notepad saves
// one, is read the loop's way alone, where every token is looked at: its
// lines are read as in any list while they are ASCII, and its first token
// with a byte from 0x80 on, which is UTF-8 and not Shift_JIS, stops it.
//
// The reader streams the file through a block buffer of its own and holds
// only the current entry and the path before it.
#ifndef TREVOLK_LIST_READER_H
#define TREVOLK_LIST_READER_H

#include <cstddef>
#include <cstdio>
#include <memory>

#include "byte_scan.h"
#include "entry.h"

TREVOLK_SCAN_BEGIN

enum class read_status {
    entry,          // a complete entry was read
    end_of_list,    // no more entries; the entry shows the end marker
    read_error,     // the file could not be read
    too_long,       // a stamp over 19 bytes or a path over 99 bytes
    bad_path,       // a path the DOS command interpreter would misread
    not_sorted,     // a path that does not sort after the one before it
    saved_as_utf8,  // a token with a byte from 0x80 on in a list that starts
                    // with the UTF-8 byte-order mark
};

// What the run says of a list that stops it, after the list's name and
// the entry's line, for each status from `read_error` on.
constexpr const char* read_failure_text[] = {"read error", "entry too long", "bad path", "not sorted",
                                             "saved as UTF-8"};

inline bool read_failed(read_status status)
{
    return status >= read_status::read_error;
}

inline const char* failure_text(read_status status)
{
    return read_failure_text[static_cast<int>(status) - static_cast<int>(read_status::read_error)];
}

struct list_state;

// One open list. Its reading state is the reader's own.
struct list_file {
    std::unique_ptr<list_state> state;

    list_file();
    list_file(const list_file&) = delete;
    list_file& operator=(const list_file&) = delete;
    ~list_file();
};

// Opens `name` for reading. False when it cannot be opened or its buffer
// cannot be had (`out_of_memory` tells which).
bool open_list(list_file& list, const char* name, bool& out_of_memory);

// The bytes the reader reads from a list at once; on DOS, where both
// lists' blocks, the script's and the program share one 64 KiB segment,
// fewer.
#ifdef TREVOLK_DOS
constexpr std::size_t list_block = 4 * 1024;
#else
constexpr std::size_t list_block = 64 * 1024;
#endif

// Takes over an already open stream (tests, fuzzing), read `block` bytes
// at once (at least 3). False only when the buffer cannot be had.
bool attach_list(list_file& list, std::FILE* file, const char* name, std::size_t block = list_block);

// Closes the list; false when the close fails.
bool close_list(list_file& list);

// The list's name, as the user typed it.
const char* list_name(const list_file& list);

// Reads the next entry into `entry`. On `read_status::entry`, `entry.line`
// is the line its path starts on and `entry.shared_length` how many of its
// leading bytes it shares with the path before it. On anything else the
// entry shows the end marker and shares nothing; on a failure `entry.line`
// names the line of the offending token (0 for a read error).
read_status read_entry(list_file& list, list_entry& entry);

struct both_status {
    read_status source;
    read_status destination;   // not read when the source failed
};

// Reads the next entry of both lists after a path found in both: the
// source's, then the destination's. Lines the same in both after that
// path are read once and passed over, and never handed out: each is a
// file in both with equal stamps or a directory in both, which writes
// nothing.
both_status read_after_same(list_file& source, list_entry& src, list_file& destination,
                            list_entry& dst);

TREVOLK_SCAN_END

#endif
