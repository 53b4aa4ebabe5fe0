// List reader: the block buffer, the one-pass form of most lines, the
// loop's way for the rest, the entry checks and the sort check, and the
// lines passed over after a path found in both lists.
//
// Every byte that can end or interrupt a token (white space, carriage
// return, Ctrl-Z, the zero bytes placed after the data) is below 0x21, so
// one test finds them all, a vector at a time. Bytes 0x80 and above are
// ordinary token bytes.
//
// An entry's stamp and path are seen where they lie in the block, not
// copied; a token that the loop's way reads (one across a block's end, or
// with a carriage return inside) is copied once, into a field of the
// list's own. The path before, which every path is checked against, is
// copied only when the block or field it lies in is about to be
// overwritten.
#include "list_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "byte_scan.h"
#include "compare.h"
#include "dos_path.h"
#include "platform.h"

TREVOLK_SCAN_BEGIN

namespace {

// The bytes of a line's path whose end is looked for at once: three vectors,
// which hold most paths of a list in a vector scan.
constexpr std::size_t path_span = 3 * vector_size;

// Zeros after a block's data, where every scan stops: a path token can be
// read a whole vector past the longest path, from the data's last byte.
constexpr std::size_t block_slack = path_capacity + 1 + field_slack;
static_assert(path_span + vector_size <= block_slack, "a path's span can be read from the data's end");

// The path of an entry that shows the end of its list.
constexpr char end_path[1 + field_slack] = {static_cast<char>(end_marker)};

} // namespace

// One open list and the reading state that goes with it.
struct list_state {
    std::FILE* file = nullptr;
    const char* name = "";               // as the user typed it, for messages
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t block = 0;               // the bytes read into it at once
    unsigned char* next = nullptr;       // first byte not yet looked at
    unsigned char* limit = nullptr;      // end of the bytes read into buffer
    bool data_ended = false;             // end of file or Ctrl-Z reached
    bool read_failed = false;
    bool at_start = true;                // no block read yet: a byte-order mark may follow
    bool utf8_marked = false;            // it started with the UTF-8 byte-order mark
    unsigned long line = 1;              // line of `next`, counted by line feeds
    // The path before the current one, in the block, in `path_field` or
    // in `previous_copy`; its length is 0 before the first entry.
    const char* previous_path = previous_copy;
    std::size_t previous_length = 0;
    std::size_t previous_folder_end = 0; // bytes of the path before up to and
                                         // with its last backslash
    char previous_copy[path_capacity + 1 + field_slack] = {};
    // Where the loop's way puts the tokens it reads.
    char stamp_field[stamp_capacity + 1 + field_slack] = {};
    char path_field[path_capacity + 1 + field_slack] = {};
};

namespace {

// What a byte below 0x21 does in the data.
enum byte_role : unsigned char {
    token_byte,     // a control byte that is part of a token
    space,          // separates tokens
    line_feed,      // separates tokens and counts a line
    carriage_return,// discarded wherever it stands
    control_z,      // ends the data
};

struct role_table {
    byte_role role[0x21];
    constexpr role_table() : role()
    {
        for (int c = 0; c < 0x21; ++c)
            role[c] = token_byte;
        role[0x09] = role[0x0B] = role[0x0C] = role[0x20] = space;
        role[0x0A] = line_feed;
        role[0x0D] = carriage_return;
        role[0x1A] = control_z;
    }
};
constexpr role_table roles;

// The bytes of a line end at `p`: 2 for CR LF, 1 for LF, 0 for anything
// else.
inline std::size_t line_end_at(const unsigned char* p)
{
    return p[0] == '\r' && p[1] == '\n' ? 2 : (p[0] == '\n' ? 1 : 0);
}

// The path before, as a line read in one pass is checked against it.
struct path_before {
    const char* path;
    std::size_t length;
    std::size_t folder_end;   // bytes up to and with its last backslash
};

inline path_before previous_of(const list_state& list)
{
    return {list.previous_path, list.previous_length, list.previous_folder_end};
}

// Everything the reader knows of the path before is set here alone, and
// copied by `keep_previous`.
inline void keep_as_previous(list_state& list, const path_before& path)
{
    list.previous_path = path.path;
    list.previous_length = path.length;
    list.previous_folder_end = path.folder_end;
}

// Keeps the path before in a field of its own, when it lies where the
// next read may write: in the block, about to be read again, or in the
// field the loop's way reads a path into.
void keep_previous(list_state& list)
{
    if (list.previous_path != list.previous_copy) {
        std::memcpy(list.previous_copy, list.previous_path, list.previous_length);
        list.previous_path = list.previous_copy;
    }
}

// Reads the next block. False when there is no more data (end of file,
// Ctrl-Z seen before, or a failed read, which sets `read_failed`).
bool refill(list_state& list)
{
    if (list.data_ended)
        return false;
    keep_previous(list);
    std::size_t count = std::fread(list.buffer.get(), 1, list.block, list.file);
    if (count == 0) {
        list.data_ended = true;
        list.read_failed = std::ferror(list.file) != 0;
        return false;
    }
    list.next = list.buffer.get();
    list.limit = list.next + count;
    std::memset(list.limit, 0, block_slack);
    if (list.at_start) {
        // Notepad puts a UTF-8 byte-order mark before the text; only at the
        // very start is it not part of a token. A block holds at least its
        // three bytes unless the file is shorter.
        list.at_start = false;
        if (count >= 3 && std::memcmp(list.next, "\xEF\xBB\xBF", 3) == 0) {
            list.next += 3;
            list.utf8_marked = true;
        }
    }
    return true;
}

void end_data(list_state& list)
{
    list.data_ended = true;
    list.next = list.limit;
}

// Skips white space and carriage returns. False at the end of the data.
// Out of line, as `read_token_rest`: the common path through the reader
// then keeps its values in fewer registers.
[[gnu::noinline]] bool skip_space_rest(list_state& list)
{
    for (;;) {
        unsigned char c = *list.next;
        if (c >= 0x21)
            return true;
        if (list.next == list.limit) {
            if (!refill(list))
                return false;
            continue;
        }
        switch (roles.role[c]) {
        case token_byte:
            return true;
        case line_feed:
            ++list.line;
            break;
        case control_z:
            end_data(list);
            return false;
        case space:
        case carriage_return:
            break;
        }
        ++list.next;
    }
}

// Most tokens follow their separator at once.
inline bool skip_space(list_state& list)
{
    return *list.next >= 0x21 || skip_space_rest(list);
}

// Moves token bytes from `p` into `field` from `used` on, a vector at a
// time, up to the first byte below 0x21 or until the token is too long.
// The buffer ends in a vector of zeros, so a run always stops at its end.
inline void copy_token_run(char* field, std::size_t capacity, std::size_t& used, unsigned char*& p)
{
    while (used <= capacity) {
        byte_vector bytes = load_vector(p);
        store_vector(field + used, bytes);
        match_mask ends = matches(bytes_below(bytes, 0x21));
        if (ends != 0) {
            std::size_t run = first_match(ends);
            p += run;
            used += run;
            return;
        }
        p += vector_size;
        used += vector_size;
    }
}

bool end_token(char* field, std::size_t capacity, std::size_t used, std::size_t& length)
{
    if (used > capacity)
        return false;
    field[used] = '\0';
    length = used;
    return true;
}

// The rest of a token whose bytes so far end at `p`, where a byte below
// 0x21 other than a plain separator stands: the end of the buffer, a
// carriage return, a control byte, Ctrl-Z or other white space.
[[gnu::noinline]] bool read_token_rest(list_state& list, char* field, std::size_t capacity, std::size_t used,
                     unsigned char* p, std::size_t& length)
{
    for (; used <= capacity; copy_token_run(field, capacity, used, p)) {
        if (p == list.limit) {
            list.next = p;
            if (!refill(list))
                return !list.read_failed && end_token(field, capacity, used, length);
            p = list.next;
            continue;
        }
        switch (roles.role[*p]) {
        case token_byte:
            field[used++] = static_cast<char>(*p++);
            break;
        case carriage_return:
            ++p;
            break;
        case control_z:
            end_data(list);
            return end_token(field, capacity, used, length);
        case space:
        case line_feed:
            list.next = p;
            return end_token(field, capacity, used, length);
        }
    }
    list.next = p;
    return false;
}

// Reads one token into `field`, which holds `capacity` bytes, its zero and
// `field_slack` more. Sets `length`; false when the token is longer or the
// file could not be read to its end (`list.read_failed`). A
// token that ends in a space or a line end (LF or CR LF) takes the
// separator with it; anything else goes the long way.
inline bool read_token(list_state& list, char* field, std::size_t capacity, std::size_t& length)
{
    unsigned char* p = list.next;
    std::size_t used = 0;
    copy_token_run(field, capacity, used, p);
    if (used <= capacity) {
        if (*p == ' ') {
            list.next = p + 1;
            return end_token(field, capacity, used, length);
        }
        std::size_t line_end = line_end_at(p);
        if (line_end != 0) {
            list.next = p + line_end;
            ++list.line;
            return end_token(field, capacity, used, length);
        }
    }
    return read_token_rest(list, field, capacity, used, p, length);
}

read_status fail(list_entry& entry, read_status status, unsigned long line)
{
    entry.path = end_path;
    entry.path_length = 1;
    entry.shared_length = 0;
    entry.line = line;
    return status;
}

// True when a token of a list saved as UTF-8 holds a byte from 0x80 on
// among its first `length` bytes.
bool holds_utf8(const list_state& list, const char* token, std::size_t length)
{
    if (!list.utf8_marked)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(token[i]) >= 0x80)
            return true;
    return false;
}

// Reads the next token of an entry into `field` and sets `line` to the
// line it starts on; `read_status::entry` when it fits. In a list saved as
// UTF-8 a token with a byte from 0x80 on stops the list, a token too long
// too, by what it holds of its bytes.
inline read_status read_field(list_state& list, list_entry& entry, char* field, std::size_t capacity,
                              std::size_t& length, unsigned long& line)
{
    if (!skip_space(list))
        return fail(entry, list.read_failed ? read_status::read_error : read_status::end_of_list, 0);
    line = list.line;
    bool read = read_token(list, field, capacity, length);
    if (!read && list.read_failed)
        return fail(entry, read_status::read_error, line);
    if (holds_utf8(list, field, read ? length : capacity))
        return fail(entry, read_status::saved_as_utf8, line);
    if (!read)
        return fail(entry, read_status::too_long, line);
    return read_status::entry;
}

// Keeps the entry's path, which passed every check, as the one the next
// path is checked against, and tells the entry what it shares with the
// path before and where it starts. Its first `folder_end` bytes are the
// folders it is in.
inline void remember_path(list_state& list, list_entry& entry, std::size_t same, std::size_t folder_end,
                          unsigned long line)
{
    keep_as_previous(list, {entry.path, entry.path_length, folder_end});
    entry.shared_length = same;
    entry.line = line;
}

// Reads the next entry the loop's way: the first one, a token that crosses
// the end of a block, other white space or a control byte in a line, a
// field too long, and every entry that fails.
[[gnu::noinline]] read_status read_entry_rest(list_state& list, list_entry& entry)
{
    keep_previous(list);
    unsigned long line = 0;   // where the token last read starts
    std::size_t length = 0;
    read_status status = read_field(list, entry, list.stamp_field, stamp_capacity, length, line);
    if (status != read_status::entry)
        return status;
    entry.stamp = list.stamp_field;
    entry.stamp_length = length;
    status = read_field(list, entry, list.path_field, path_capacity, length, line);
    if (status != read_status::entry)
        return status;
    // The bytes shared with the previous path need no second check. Before
    // the first entry the previous path is empty: nothing is shared and
    // every path sorts after it.
    const char* path = list.path_field;
    std::size_t same = padded_common_prefix(list.previous_path, path,
                                            length < list.previous_length ? length : list.previous_length);
    if (!path_is_safe_after(path, length, same))
        return fail(entry, read_status::bad_path, line);
    if (order_after(list.previous_path, list.previous_length, path, length, same) >= 0)
        return fail(entry, read_status::not_sorted, line);
    entry.path = path;
    entry.path_length = length;
    remember_path(list, entry, same, piece_start(path, length), line);
    return read_status::entry;
}

// The length of the token at `p`, found a vector at a time: the first
// byte below 0x21 among its first `limit` bytes, or `limit`.
inline std::size_t token_length(const unsigned char* p, std::size_t limit)
{
    return padded_find(reinterpret_cast<const char*>(p), 0, limit,
                       [](byte_vector v) { return bytes_below(v, 0x21); });
}

// The length of the path token at `q`, or more than `path_capacity`: its
// end is looked for in the first `path_span` bytes at once, with no branch
// between their vectors, as paths of every length come mixed in a list.
inline std::size_t path_token_length(const unsigned char* q)
{
    std::size_t length = path_span;
    for (std::size_t i = path_span; i != 0;) {
        i -= vector_size;
        std::size_t end = first_match_or_size(matches(bytes_below(load_vector(q + i), 0x21)));
        length = end < vector_size ? i + end : length;
    }
    return length < path_span ? length : token_length(q, path_capacity + 1);
}

// A line read in one pass: a stamp, one space and a path, then CR LF, LF or
// one space.
struct plain_line {
    std::size_t stamp_length;
    const char* path;
    std::size_t length;
    std::size_t same;         // leading bytes shared with the path before
    std::size_t folder_end;
    unsigned char* next;      // the first byte after the line
    bool line_feed;
};

// Finds the tokens of the line at `p` in one pass, when it is a stamp, one
// space and a path, then CR LF, LF or one space, all of it in the block.
// False for anything else, which the loop's way reads.
inline bool find_plain_line(unsigned char* p, plain_line& line)
{
    std::size_t stamp_length = token_length(p, stamp_capacity + 1);
    if (stamp_length - 1 >= stamp_capacity || p[stamp_length] != ' ')
        return false;
    unsigned char* q = p + stamp_length + 1;
    std::size_t length = path_token_length(q);
    std::size_t line_end = line_end_at(q + length);
    if (length - 1 >= path_capacity || (line_end == 0 && q[length] != ' '))
        return false;
    line.stamp_length = stamp_length;
    line.path = reinterpret_cast<const char*>(q);
    line.length = length;
    line.next = q + length + (line_end != 0 ? line_end : 1);
    line.line_feed = line_end != 0;
    return true;
}

// Checks the path of a line found in one pass against `before`, where
// they lie, nothing copied or kept: true when it sorts after it and is
// safe, with what it shares with the path before and where its folders
// end. False for anything else, which the loop's way reads and reports.
inline bool check_plain_line(const path_before& before, plain_line& line)
{
    const char* path = line.path;
    std::size_t length = line.length;
    std::size_t same =
        padded_common_prefix_wide(before.path, path, length < before.length ? length : before.length);
    // Mostly the path is in the folder of the one before or in one inside
    // it: then its last piece starts where the folders of that one end.
    std::size_t piece = before.folder_end <= same ? before.folder_end : piece_start(path, same);
    if (order_after(before.path, before.length, path, length, same) >= 0)
        return false;
    line.same = same;
    if (last_piece_is_plain(path, length, same, piece)) {
        // A plain last piece holds no backslash but perhaps as its last byte.
        line.folder_end = path[length - 1] == '\\' ? length : piece;
        return true;
    }
    // A change in a folder, or a second byte 0x5C, which splits a name.
    line.folder_end = piece_start(path, length);
    return path_is_safe_from(path, length, same, piece);
}

// `read_entry`: a line read in one pass, or the loop's way.
inline read_status read_line(list_state& list, list_entry& entry)
{
    plain_line line;
    if (list.utf8_marked || !find_plain_line(list.next, line) || !check_plain_line(previous_of(list), line))
        return read_entry_rest(list, entry);
    entry.stamp = reinterpret_cast<const char*>(list.next);
    entry.stamp_length = line.stamp_length;
    entry.path = line.path;
    entry.path_length = line.length;
    entry.shared_length = line.same;
    entry.line = list.line;
    keep_as_previous(list, {line.path, line.length, line.folder_end});
    list.next = line.next;
    list.line += line.line_feed;
    return read_status::entry;
}

// Lines that one list has read in one pass and another holds byte for
// byte next: `bytes` of them, `line_feeds` line feeds, the last one's path
// at `last_path` from their start, where its folders end at `folder_end`.
struct passed_lines {
    std::size_t bytes = 0;
    unsigned long line_feeds = 0;
    std::size_t last_path = 0;
    std::size_t last_length = 0;
    std::size_t folder_end = 0;
};

// Reads on, in one pass, the lines of `list` that lie whole within its next
// `span` bytes, each checked as `read_line` checks it, and stops before the
// first that does not or is not such a line; the last one read is kept as
// the path before. No entry is made of them: they are the lines the other
// list holds as well, which write nothing. The loop keeps what it knows of
// the path before in registers, not in the list.
inline passed_lines read_plain_lines(list_state& list, std::size_t span)
{
    unsigned char* start = list.next;
    unsigned char* end = start + span;
    unsigned char* p = start;
    path_before before = previous_of(list);
    passed_lines lines;
    plain_line line;
    while (find_plain_line(p, line) && line.next <= end && check_plain_line(before, line)) {
        before = {line.path, line.length, line.folder_end};
        lines.line_feeds += line.line_feed;
        p = line.next;
    }
    if (p != start) {
        lines.bytes = static_cast<std::size_t>(p - start);
        lines.last_path = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(before.path) - start);
        lines.last_length = before.length;
        lines.folder_end = before.folder_end;
        keep_as_previous(list, before);
        list.next = p;
        list.line += lines.line_feeds;
    }
    return lines;
}

// Reads the next entry of `list` when its line is a stamp, one space and
// the path of `twin`, just read from the other list, ending in a space or
// a line end, all of it in the block: when `list` held the same path
// before as the other list did, the same path passes the same checks, so
// only the stamp is read. `twin_folder_end` is where the folders of
// `twin`'s path end. False, with nothing of the list changed, for any
// other line.
bool read_twin_path(list_state& list, list_entry& entry, const list_entry& twin, std::size_t twin_folder_end)
{
    unsigned char* p = list.next;
    std::size_t stamp_length = token_length(p, stamp_capacity + 1);
    if (stamp_length - 1 >= stamp_capacity || p[stamp_length] != ' ')
        return false;
    unsigned char* q = p + stamp_length + 1;
    std::size_t length = twin.path_length;
    // The zeros after the block's data end the comparison there: no path
    // byte is zero.
    if (padded_common_prefix(reinterpret_cast<const char*>(q), twin.path, length) != length)
        return false;
    // The path's bytes are all above 0x20: a separator after them ends it.
    std::size_t line_end = line_end_at(q + length);
    if (line_end == 0 && q[length] != ' ')
        return false;
    entry.stamp = reinterpret_cast<const char*>(p);
    entry.stamp_length = stamp_length;
    entry.path = reinterpret_cast<const char*>(q);
    entry.path_length = length;
    remember_path(list, entry, twin.shared_length, twin_folder_end, list.line);
    list.next = q + length + (line_end != 0 ? line_end : 1);
    list.line += line_end != 0;
    return true;
}

// Reads the next entry of `list` when its line is a stamp, one space and
// `other`'s path before, ending in a space or a line end, all of it in the
// block, and that path sorts after `list`'s own path before: the other
// list's path passed every check of a path, which look at the path alone,
// so only its order here is checked. False, with nothing of the list
// changed, for any other line.
bool read_path_of_other(list_state& list, list_entry& entry, const list_state& other)
{
    std::size_t length = other.previous_length;
    if (length == 0)
        return false;
    unsigned char* p = list.next;
    std::size_t stamp_length = token_length(p, stamp_capacity + 1);
    if (stamp_length - 1 >= stamp_capacity || p[stamp_length] != ' ')
        return false;
    const char* path = reinterpret_cast<const char*>(p + stamp_length + 1);
    // The zeros after the block's data end the comparison there: no path
    // byte is zero.
    if (padded_common_prefix_wide(path, other.previous_path, length) != length)
        return false;
    unsigned char* after = p + stamp_length + 1 + length;
    std::size_t line_end = line_end_at(after);
    if (line_end == 0 && *after != ' ')
        return false;
    std::size_t same = padded_common_prefix_wide(list.previous_path, path,
                                                 length < list.previous_length ? length : list.previous_length);
    if (order_after(list.previous_path, list.previous_length, path, length, same) >= 0)
        return false;
    entry.stamp = reinterpret_cast<const char*>(p);
    entry.stamp_length = stamp_length;
    entry.path = path;
    entry.path_length = length;
    remember_path(list, entry, same, other.previous_folder_end, list.line);
    list.next = after + (line_end != 0 ? line_end : 1);
    list.line += line_end != 0;
    return true;
}

// Moves `list` past the lines, as if it had read them: it held the same
// path before them as the list that read them.
inline void pass_lines(list_state& list, const passed_lines& lines)
{
    keep_as_previous(list, {reinterpret_cast<const char*>(list.next + lines.last_path), lines.last_length,
                            lines.folder_end});
    list.next += lines.bytes;
    list.line += lines.line_feeds;
}

} // namespace

list_file::list_file() = default;

list_file::~list_file()
{
    if (state != nullptr && state->file != nullptr)
        std::fclose(state->file);
}

bool attach_list(list_file& list, std::FILE* file, const char* name, std::size_t block)
{
    list.state.reset(new (std::nothrow) list_state);
    if (!list.state)
        return false;
    list_state& s = *list.state;
    // The first block holds a whole byte-order mark.
    s.block = block < 3 ? 3 : block;
    s.buffer.reset(new (std::nothrow) unsigned char[s.block + block_slack]);
    if (!s.buffer) {
        list.state.reset();
        return false;
    }
    s.file = file;
    s.name = name;
    s.next = s.limit = s.buffer.get();
    std::memset(s.limit, 0, block_slack);
    return true;
}

bool open_list(list_file& list, const char* name, bool& out_of_memory)
{
    out_of_memory = false;
    // Binary: the reader itself drops carriage returns and stops at Ctrl-Z,
    // so every platform reads the same bytes.
    std::FILE* file = open_to_read(name);
    if (file == nullptr)
        return false;
    if (!attach_list(list, file, name)) {
        std::fclose(file);
        out_of_memory = true;
        return false;
    }
    return true;
}

bool close_list(list_file& list)
{
    std::FILE* file = list.state->file;
    list.state->file = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

const char* list_name(const list_file& list)
{
    return list.state->name;
}

read_status read_entry(list_file& list, list_entry& entry)
{
    return read_line(*list.state, entry);
}

read_status read_entry_beside(list_file& list, list_entry& entry, const list_file& other)
{
    list_state& state = *list.state;
    if (!state.utf8_marked && read_path_of_other(state, entry, *other.state))
        return read_status::entry;
    return read_line(state, entry);
}

both_status read_after_same(list_file& source, list_entry& src, list_file& destination, list_entry& dst)
{
    list_state& from = *source.state;
    list_state& to = *destination.state;
    if (from.utf8_marked || to.utf8_marked) {
        read_status status = read_line(from, src);
        return {status, read_failed(status) ? read_status::entry : read_line(to, dst)};
    }
    for (;;) {
        // How far the bytes after the path found in both are the same.
        std::size_t span = static_cast<std::size_t>(from.limit - from.next);
        std::size_t room = static_cast<std::size_t>(to.limit - to.next);
        std::size_t same = padded_common_prefix(reinterpret_cast<const char*>(from.next),
                                                reinterpret_cast<const char*>(to.next), room < span ? room : span);
        // Each line read in one pass and whole within those bytes is in the
        // destination as well; the source's next entry is the first that
        // is not.
        passed_lines lines = read_plain_lines(from, same);
        read_status status = read_line(from, src);
        if (read_failed(status))
            return {status, read_status::entry};
        if (lines.bytes != 0)
            pass_lines(to, lines);
        if (status == read_status::end_of_list || !read_twin_path(to, dst, src, from.previous_folder_end))
            return {status, read_line(to, dst)};
        if (src.stamp_length != dst.stamp_length ||
            padded_common_prefix(src.stamp, dst.stamp, src.stamp_length) != src.stamp_length)
            return {status, read_status::entry};
    }
}

TREVOLK_SCAN_END
