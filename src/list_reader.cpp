// List reader: block-buffered tokenizer, entry checks and the sort check.
//
// Token ends are found a vector at a time: every byte that can end or
// interrupt a token (white space, carriage return, Ctrl-Z, the zero bytes
// placed after the data) is below 0x21, so one test tells whether a vector
// holds any of them. Bytes 0x80 and above are ordinary token bytes.
#include "list_reader.h"

#include <cstring>
#include <new>

#include "byte_scan.h"
#include "compare.h"
#include "dos_path.h"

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

// Reads the next block. False when there is no more data (end of file,
// Ctrl-Z seen before, or a failed read, which sets `read_failed`).
bool refill(list_file& list)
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

void end_data(list_file& list)
{
    list.data_ended = true;
    list.next = list.limit;
}

// Skips white space and carriage returns. False at the end of the data.
// Out of line, as `read_token_rest`: the common path through the reader
// then keeps its values in fewer registers.
[[gnu::noinline]] bool skip_space_rest(list_file& list)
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
inline bool skip_space(list_file& list)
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
[[gnu::noinline]] bool read_token_rest(list_file& list, char* field, std::size_t capacity, std::size_t used,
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
inline bool read_token(list_file& list, char* field, std::size_t capacity, std::size_t& length)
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

read_status fail(list_file& list, list_entry& entry, read_status status, unsigned long line)
{
    entry.path[0] = static_cast<char>(end_marker);
    entry.path_length = 1;
    list.shared_length = 0;
    list.failure_line = line;
    return status;
}

// Reads the next token of an entry into `field` and sets `line` to the
// line it starts on; `read_status::entry` when it fits.
inline read_status read_field(list_file& list, list_entry& entry, char* field, std::size_t capacity,
                              std::size_t& length, unsigned long& line)
{
    if (!skip_space(list))
        return fail(list, entry, list.read_failed ? read_status::read_error : read_status::end_of_list, 0);
    line = list.line;
    if (!read_token(list, field, capacity, length))
        return fail(list, entry, list.read_failed ? read_status::read_error : read_status::too_long, line);
    return read_status::entry;
}

} // namespace

list_file::~list_file()
{
    if (file != nullptr)
        std::fclose(file);
}

bool attach_list(list_file& list, std::FILE* file, const char* name)
{
    list.buffer.reset(new (std::nothrow) unsigned char[block_size + field_slack]);
    if (!list.buffer)
        return false;
    list.file = file;
    list.name = name;
    list.next = list.limit = list.buffer.get();
    std::memset(list.limit, 0, field_slack);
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
    std::FILE* file = list.file;
    list.file = nullptr;
    return file == nullptr || std::fclose(file) == 0;
}

read_status read_entry_rest(list_file& list, list_entry& entry)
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
        return fail(list, entry, read_status::bad_path, line);
    if (order_after(list.previous_path, list.previous_length, entry.path, length, same) >= 0)
        return fail(list, entry, read_status::not_sorted, line);
    remember_path(list, entry.path, same, length, piece_start(entry.path, length), line);
    return read_status::entry;
}
