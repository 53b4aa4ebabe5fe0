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

#include "byte_scan.h"
#include "compare.h"
#include "dos_path.h"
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
    char previous_path[path_capacity + 1 + field_slack] = {};
    std::size_t previous_length = 0;     // 0: no entry read yet
    std::size_t shared_length = 0;       // leading bytes the current path shares
                                         // with the one before it
    std::size_t previous_folder_end = 0; // bytes of the path before up to and
                                         // with its last backslash
    // The bytes the current entry was read from, up to and with the space
    // or line end after its path, when they are a stamp, one space and the
    // path, all in the buffer; `line_length` 0 otherwise.
    const unsigned char* line_start = nullptr;
    std::size_t line_length = 0;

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

// `read_entry` for every entry: the first one, a token that crosses the
// end of a block, other white space or a control byte in a line, a field
// too long, and every entry that fails.
read_status read_entry_rest(list_file& list, list_entry& entry);

// The bytes of a line end at `p`: 2 for CR LF, 1 for LF, 0 for anything
// else.
inline std::size_t line_end_at(const unsigned char* p)
{
    return p[0] == '\r' && p[1] == '\n' ? 2 : (p[0] == '\n' ? 1 : 0);
}

TREVOLK_SCAN_BEGIN

// Keeps an entry's path, which passed every check, as the one the next
// path is checked against: its first `same` bytes, which it shares with
// the path kept before, are there already, and its first `folder_end` are
// the folders it is in. Everything the reader knows of the path before is
// set here alone.
inline void remember_path(list_file& list, const char* path, std::size_t same, std::size_t length,
                          std::size_t folder_end, unsigned long line)
{
    static_assert(sizeof list.previous_path == sizeof(list_entry::path), "the fields have the same room");
    padded_copy(list.previous_path, path, same, length);
    list.previous_length = length;
    list.shared_length = same;
    list.previous_folder_end = folder_end;
    list.path_line = line;
}

// Moves token bytes from `p` into `field`, a vector at a time, up to the
// first byte below 0x21; its index, or more than `capacity` when the token
// is longer.
inline std::size_t copy_short_token(char* field, std::size_t capacity, const unsigned char* p)
{
    std::size_t i = 0;
    for (; i <= capacity; i += vector_size) {
        byte_vector bytes = load_vector(p + i);
        store_vector(field + i, bytes);
        match_mask ends = matches(bytes_below(bytes, 0x21));
        if (ends != 0)
            return i + first_match(ends);
    }
    return i;
}

// Moves the stamp at `p` into `field` when one space follows it, as in
// most lines; its length, or 0 for anything else.
inline std::size_t copy_plain_stamp(char* field, const unsigned char* p)
{
    std::size_t length = copy_short_token(field, stamp_capacity, p);
    return length != 0 && length <= stamp_capacity && p[length] == ' ' ? length : 0;
}

// Moves `list` past an entry read whole from its buffer, whose path ends
// at `path_end`: past the line end (`line_end` bytes, CR LF or LF) or, with
// none, the one space after it. The bytes passed are kept as the entry's
// line.
inline void pass_line(list_file& list, unsigned char* path_end, std::size_t line_end)
{
    unsigned char* next = path_end + (line_end != 0 ? line_end : 1);
    list.line += line_end != 0;
    list.line_start = list.next;
    list.line_length = static_cast<std::size_t>(next - list.next);
    list.next = next;
}

// Reads the next entry into `entry`. On `read_status::entry`,
// `list.path_line` is the line its path starts on. On anything else the
// entry shows the end marker; `list.failure_line` names the line of the
// offending token for `too_long`, `bad_path` and `not_sorted`.
//
// Most entries are a line of a stamp, one space and a path, ending in CR LF
// or LF, and all of it in the block already read. Such an entry is read
// here in one pass: the vectors that find the path's end and move it into
// the entry also find where it first differs from the path before it.
// Nothing of the list changes until the entry has passed every check, and
// anything else, a path that needs the longer check too, is read again from
// its start by `read_entry_rest`: no value then lives across a call.
inline read_status read_entry(list_file& list, list_entry& entry)
{
    unsigned char* p = list.next;
    std::size_t stamp_length = copy_plain_stamp(entry.stamp, p);
    if (stamp_length == 0)
        return read_entry_rest(list, entry);
    p += stamp_length + 1;
    std::size_t differ = path_capacity + 1;
    std::size_t length = 0;
    for (;; length += vector_size) {
        if (length > path_capacity)
            return read_entry_rest(list, entry);
        byte_vector bytes = load_vector(p + length);
        store_vector(entry.path + length, bytes);
        if (differ > path_capacity) {
            match_mask changed = matches(bytes_differ(bytes, load_vector(list.previous_path + length)));
            if (changed != 0)
                differ = length + first_match(changed);
        }
        match_mask ends = matches(bytes_below(bytes, 0x21));
        if (ends != 0) {
            length += first_match(ends);
            break;
        }
    }
    std::size_t line_end = line_end_at(p + length);
    if (length == 0 || length > path_capacity || (line_end == 0 && p[length] != ' '))
        return read_entry_rest(list, entry);
    std::size_t same = length < list.previous_length ? length : list.previous_length;
    same = differ < same ? differ : same;
    entry.path[length] = '\0';
    // Mostly the path is in the folder of the one before or in one inside
    // it: then its last piece starts where the folders of that one end.
    std::size_t piece =
        list.previous_folder_end <= same ? list.previous_folder_end : piece_start(entry.path, same);
    if (!last_piece_is_plain(entry.path, length, same, piece) ||
        order_after(list.previous_path, list.previous_length, entry.path, length, same) >= 0)
        return read_entry_rest(list, entry);
    unsigned char* path_end = p + length;
    entry.stamp[stamp_length] = '\0';
    entry.stamp_length = stamp_length;
    entry.path_length = length;
    // A plain last piece holds no backslash but perhaps as its last byte.
    remember_path(list, entry.path, same, length, entry.path[length - 1] == '\\' ? length : piece,
                  list.line);
    pass_line(list, path_end, line_end);
    return read_status::entry;
}

// Reads the next entry of `list` when its line is a stamp, one space and
// the path that `twin` has just read into `twin_entry`, ending in a space
// or a line end, all of it in the buffer: when `list` held the same path
// before as `twin` did, the same path passes the same checks, so only the
// stamp is read. Sets the entry's stamp alone: its path is
// `twin_entry`'s. False, with nothing of the list changed, for any other
// line; the entry's stamp may then be overwritten.
inline bool read_twin_path(list_file& list, list_entry& entry, const list_file& twin,
                           const list_entry& twin_entry)
{
    // As in `read_entry`, the zeros after the buffer's data end every scan:
    // no path byte is zero.
    unsigned char* p = list.next;
    std::size_t length = twin_entry.path_length;
    std::size_t stamp_length = copy_plain_stamp(entry.stamp, p);
    if (stamp_length == 0)
        return false;
    p += stamp_length + 1;
    if (padded_common_prefix(reinterpret_cast<const char*>(p), twin_entry.path, length) != length)
        return false;
    // The path's bytes are all above 0x20: a separator after them ends it.
    std::size_t line_end = line_end_at(p + length);
    if (line_end == 0 && p[length] != ' ')
        return false;
    unsigned char* path_end = p + length;
    entry.stamp[stamp_length] = '\0';
    entry.stamp_length = stamp_length;
    remember_path(list, twin.previous_path, twin.shared_length, length, twin.previous_folder_end,
                  list.line);
    pass_line(list, path_end, line_end);
    return true;
}

TREVOLK_SCAN_END

// Whole lines that one list has read and another holds byte for byte
// next, each read by the reader's one-pass form: after the same path the
// same bytes are the same entries, with the same verdict of every check,
// so the other list can pass over them unread, and learns of them once,
// after the last.
struct twin_lines {
    std::size_t length = 0;            // bytes of the lines taken
    unsigned long line_feeds = 0;
    std::size_t last_path_start = 0;   // the last line's path, from the
    std::size_t last_path_length = 0;  // first line's start
    std::size_t last_folder_end = 0;   // and where its folders end
};

TREVOLK_SCAN_BEGIN

// Takes the line `twin` has just read `entry` from, when `list` holds the
// same bytes after the lines taken so far.
inline bool take_twin_line(twin_lines& lines, const list_file& list, const list_file& twin,
                           const list_entry& entry)
{
    std::size_t length = twin.line_length;
    const unsigned char* at = list.next + lines.length;
    if (length == 0 || length > static_cast<std::size_t>(list.limit - at) ||
        padded_common_prefix(reinterpret_cast<const char*>(at),
                             reinterpret_cast<const char*>(twin.line_start), length) != length)
        return false;
    lines.last_path_start = lines.length + entry.stamp_length + 1;
    lines.last_path_length = entry.path_length;
    lines.last_folder_end = twin.previous_folder_end;
    lines.line_feeds += twin.line_start[length - 1] == '\n';
    lines.length += length;
    return true;
}

// Moves `list` past the lines taken, as if it had read them, when it held
// the same path before them as the list that read them; then clears them.
inline void skip_twin_lines(list_file& list, twin_lines& lines)
{
    if (lines.length != 0) {
        const char* path = reinterpret_cast<const char*>(list.next + lines.last_path_start);
        list.next += lines.length;
        list.line += lines.line_feeds;
        remember_path(list, path, 0, lines.last_path_length, lines.last_folder_end,
                      list.line - (list.next[-1] == '\n'));
        list.line_length = 0;
    }
    lines = {};
}

TREVOLK_SCAN_END

#endif
