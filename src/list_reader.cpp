// List reader: block-buffered tokenizer, entry checks and the sort check.
//
// Token ends are found a vector at a time: every byte that can end or
// interrupt a token (white space, carriage return, Ctrl-Z, the zero bytes
// placed after the data) is below 0x21, so one test tells whether a vector
// holds any of them. Bytes 0x80 and above are ordinary token bytes.
#include "list_reader.h"

#include <cstring>
#include <memory>
#include <new>

#include "byte_scan.h"
#include "compare.h"
#include "dos_path.h"

TREVOLK_SCAN_BEGIN

// One open list and the reading state that goes with it.
struct list_state {
    std::FILE* file = nullptr;
    const char* name = "";               // as the user typed it, for messages
    std::unique_ptr<unsigned char[]> buffer;
    unsigned char* next = nullptr;       // first byte not yet looked at
    unsigned char* limit = nullptr;      // end of the bytes read into buffer
    bool data_ended = false;             // end of file or Ctrl-Z reached
    bool read_failed = false;
    unsigned long line = 1;              // line of `next`, counted by line feeds
    bool at_start = true;                // no block read yet: a byte-order mark may follow
    char previous_path[path_capacity + 1 + field_slack] = {};
    std::size_t previous_length = 0;     // 0: no entry read yet
    std::size_t previous_folder_end = 0; // bytes of the path before up to and
                                         // with its last backslash
    // The bytes the current entry was read from, up to and with the space
    // or line end after its path, when they are a stamp, one space and the
    // path, all in the buffer; `line_length` 0 otherwise.
    const unsigned char* line_start = nullptr;
    std::size_t line_length = 0;
};

namespace {

// The fuzz build makes blocks tiny, so that tokens cross block edges all
// the time.
#ifdef TREVOLK_BLOCK_SIZE
constexpr std::size_t block_size = TREVOLK_BLOCK_SIZE;
#else
constexpr std::size_t block_size = 64 * 1024;
#endif
static_assert(block_size >= 3, "the first block holds a whole byte-order mark");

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

// Reads the next block. False when there is no more data (end of file,
// Ctrl-Z seen before, or a failed read, which sets `read_failed`).
bool refill(list_state& list)
{
    if (list.data_ended)
        return false;
    std::size_t count = std::fread(list.buffer.get(), 1, block_size, list.file);
    if (count == 0) {
        list.data_ended = true;
        list.read_failed = std::ferror(list.file) != 0;
        return false;
    }
    list.next = list.buffer.get();
    list.limit = list.next + count;
    std::memset(list.limit, 0, field_slack);
    if (list.at_start) {
        // Notepad puts a UTF-8 byte-order mark before the text; only at the
        // very start is it not part of a token. A block holds at least its
        // three bytes unless the file is shorter.
        list.at_start = false;
        if (count >= 3 && std::memcmp(list.next, "\xEF\xBB\xBF", 3) == 0)
            list.next += 3;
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
    entry.path[0] = static_cast<char>(end_marker);
    entry.path_length = 1;
    entry.shared_length = 0;
    entry.line = line;
    return status;
}

// Reads the next token of an entry into `field` and sets `line` to the
// line it starts on; `read_status::entry` when it fits.
inline read_status read_field(list_state& list, list_entry& entry, char* field, std::size_t capacity,
                              std::size_t& length, unsigned long& line)
{
    if (!skip_space(list))
        return fail(entry, list.read_failed ? read_status::read_error : read_status::end_of_list, 0);
    line = list.line;
    if (!read_token(list, field, capacity, length))
        return fail(entry, list.read_failed ? read_status::read_error : read_status::too_long, line);
    return read_status::entry;
}

// Keeps an entry's path, which passed every check, as the one the next
// path is checked against, and tells the entry what it shares with the
// path before: its first `same` bytes, which are in the path kept already.
// Its first `folder_end` bytes are the folders it is in. Everything the
// reader knows of the path before is set here alone.
inline void remember_path(list_state& list, list_entry& entry, const char* path, std::size_t same,
                          std::size_t length, std::size_t folder_end, unsigned long line)
{
    static_assert(sizeof list.previous_path == sizeof(list_entry::path), "the fields have the same room");
    padded_copy(list.previous_path, path, same, length);
    list.previous_length = length;
    list.previous_folder_end = folder_end;
    entry.shared_length = same;
    entry.line = line;
}

// Reads the next entry the loop's way: the first one, a token that crosses
// the end of a block, other white space or a control byte in a line, a
// field too long, and every entry that fails.
[[gnu::noinline]] read_status read_entry_rest(list_state& list, list_entry& entry)
{
    list.line_length = 0;
    unsigned long line = 0;   // where the token last read starts
    read_status status =
        read_field(list, entry, entry.stamp, stamp_capacity, entry.stamp_length, line);
    if (status != read_status::entry)
        return status;
    status = read_field(list, entry, entry.path, path_capacity, entry.path_length, line);
    if (status != read_status::entry)
        return status;
    // The bytes shared with the previous path need no second check. Before
    // the first entry the previous path is empty: nothing is shared and
    // every path sorts after it.
    std::size_t length = entry.path_length;
    std::size_t same = padded_common_prefix(list.previous_path, entry.path,
                                            length < list.previous_length ? length : list.previous_length);
    if (!path_is_safe_after(entry.path, length, same))
        return fail(entry, read_status::bad_path, line);
    if (order_after(list.previous_path, list.previous_length, entry.path, length, same) >= 0)
        return fail(entry, read_status::not_sorted, line);
    remember_path(list, entry, entry.path, same, length, piece_start(entry.path, length), line);
    return read_status::entry;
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
inline void pass_line(list_state& list, unsigned char* path_end, std::size_t line_end)
{
    unsigned char* next = path_end + (line_end != 0 ? line_end : 1);
    list.line += line_end != 0;
    list.line_start = list.next;
    list.line_length = static_cast<std::size_t>(next - list.next);
    list.next = next;
}

// `read_entry` for a line of a stamp, one space and a path, ending in CR
// LF, LF or a space, all of it in the block already read, whose path needs
// no more than the check of its last piece: read in one pass, the vectors
// that find the path's end and move it into the entry also finding where
// it first differs from the path before it. Nothing of the list changes
// until the entry has passed every check, and anything else is read again
// from its start by `read_entry_rest`: no value then lives across a call.
inline read_status read_line(list_state& list, list_entry& entry)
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
    remember_path(list, entry, entry.path, same, length,
                  entry.path[length - 1] == '\\' ? length : piece, list.line);
    pass_line(list, path_end, line_end);
    return read_status::entry;
}

// Reads the next entry of `list` when its line is a stamp, one space and
// the path that `twin` has just read into `twin_entry`, ending in a space
// or a line end, all of it in the buffer: when `list` held the same path
// before as `twin` did, the same path passes the same checks, so only the
// stamp is read and the path is `twin_entry`'s. False, with nothing of the
// list changed, for any other line; the entry's stamp may then be
// overwritten.
bool read_twin_path(list_state& list, list_entry& entry, const list_state& twin,
                    const list_entry& twin_entry)
{
    // As in `read_line`, the zeros after the buffer's data end every scan:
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
    padded_copy(entry.path, twin_entry.path, 0, length + 1);
    entry.path_length = length;
    remember_path(list, entry, twin.previous_path, twin_entry.shared_length, length,
                  twin.previous_folder_end, list.line);
    pass_line(list, path_end, line_end);
    return true;
}

// Whole lines that one list has read and another holds byte for byte
// next, each read by `read_line`: after the same path the same bytes are
// the same entries, with the same verdict of every check, so the other
// list can pass over them unread, and learns of them once, after the last.
struct twin_lines {
    std::size_t length = 0;            // bytes of the lines taken
    unsigned long line_feeds = 0;
    std::size_t last_path_start = 0;   // the last line's path, from the
    std::size_t last_path_length = 0;  // first line's start
    std::size_t last_folder_end = 0;   // and where its folders end
};

// Takes the line `twin` has just read `entry` from, when `list` holds the
// same bytes after the lines taken so far.
inline bool take_twin_line(twin_lines& lines, const list_state& list, const list_state& twin,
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
inline void skip_twin_lines(list_state& list, twin_lines& lines)
{
    if (lines.length != 0) {
        const char* path = reinterpret_cast<const char*>(list.next + lines.last_path_start);
        list.next += lines.length;
        list.line += lines.line_feeds;
        static_assert(sizeof list.previous_path >= path_capacity + 1 + field_slack, "a path's room");
        padded_copy(list.previous_path, path, 0, lines.last_path_length);
        list.previous_length = lines.last_path_length;
        list.previous_folder_end = lines.last_folder_end;
        list.line_length = 0;
    }
    lines = {};
}

} // namespace

list_file::list_file() = default;

list_file::~list_file()
{
    if (state != nullptr && state->file != nullptr)
        std::fclose(state->file);
}

bool attach_list(list_file& list, std::FILE* file, const char* name)
{
    list.state.reset(new (std::nothrow) list_state);
    if (!list.state)
        return false;
    list_state& s = *list.state;
    s.buffer.reset(new (std::nothrow) unsigned char[block_size + field_slack]);
    if (!s.buffer) {
        list.state.reset();
        return false;
    }
    s.file = file;
    s.name = name;
    s.next = s.limit = s.buffer.get();
    std::memset(s.limit, 0, field_slack);
    return true;
}

bool open_list(list_file& list, const char* name, bool& out_of_memory)
{
    out_of_memory = false;
    // Binary: the reader itself drops carriage returns and stops at Ctrl-Z,
    // so every platform reads the same bytes.
    std::FILE* file = std::fopen(name, "rb");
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

both_status read_after_same(list_file& source, list_entry& src, list_file& destination, list_entry& dst)
{
    list_state& from = *source.state;
    list_state& to = *destination.state;
    twin_lines lines;
    for (;;) {
        read_status status = read_line(from, src);
        if (read_failed(status))
            return {status, read_status::entry};
        if (status == read_status::entry && take_twin_line(lines, to, from, src))
            continue;
        skip_twin_lines(to, lines);
        if (status == read_status::end_of_list || !read_twin_path(to, dst, from, src))
            return {status, read_line(to, dst)};
        if (src.stamp_length != dst.stamp_length ||
            padded_common_prefix(src.stamp, dst.stamp, src.stamp_length) != src.stamp_length)
            return {status, read_status::entry};
    }
}

TREVOLK_SCAN_END
