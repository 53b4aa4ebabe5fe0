// List reader: block-buffered tokenizer, entry checks and the sort check.
//
// Token ends are found eight bytes at a time: every byte that can end or
// interrupt a token (white space, carriage return, Ctrl-Z, the zero bytes
// placed after the data) is below 0x21, so one word test tells whether a
// word holds any of them. Bytes 0x80 and above are ordinary token bytes.
#include "list_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "compare.h"

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t word_size = 8;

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

// Path bytes a DOS command line would read as something else than a name.
enum path_flag : unsigned char {
    path_plain = 0,
    path_forbidden = 1,   // never allowed
    path_pipe = 2,        // allowed only as a Shift_JIS trail byte
    path_dot = 4,         // needs the piece check
};

struct path_table {
    unsigned char flag[256];
    constexpr path_table() : flag()
    {
        for (int c = 0; c < 256; ++c)
            flag[c] = c < 0x20 || c == 0x7F ? path_forbidden : path_plain;
        for (unsigned char c : "\"*+,/:;<=>?")
            if (c != 0)
                flag[c] = path_forbidden;
        flag[static_cast<unsigned char>('|')] = path_pipe;
        flag[static_cast<unsigned char>('.')] = path_dot;
    }
};
constexpr path_table path_flags;

// Eight bytes in memory order, lowest address in the lowest bits, whatever
// the machine's byte order; compilers turn this into one load.
inline std::uint64_t load_word(const unsigned char* p)
{
    return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
           std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 | std::uint64_t(p[5]) << 40 |
           std::uint64_t(p[6]) << 48 | std::uint64_t(p[7]) << 56;
}

// The high bit of each byte of `word` that is below 0x21. For a byte below
// 0x80 the addition sets the high bit exactly when it is 0x21 or more; no
// byte's sum carries into the next.
inline std::uint64_t low_bytes(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return ~(((word & (0x7F * ones)) + (0x5F * ones)) | word) & (0x80 * ones);
}

// Index of the lowest byte flagged in a non-zero `low_bytes` mask.
inline std::size_t first_flagged(std::uint64_t mask)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::uint64_t below = ((mask & (0 - mask)) >> 7) - 1;   // 0xFF for each earlier byte
    return static_cast<std::size_t>(((below & ones) * ones) >> 56);
}

// The first byte at or after `p` that is below 0x21. The zero bytes after
// the data guarantee one within the buffer.
inline unsigned char* find_low_byte(unsigned char* p)
{
    for (;;) {
        std::uint64_t mask = low_bytes(load_word(p));
        if (mask != 0)
            return p + first_flagged(mask);
        p += word_size;
    }
}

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
    std::memset(list.limit, 0, word_size);
    return true;
}

void end_data(list_file& list)
{
    list.data_ended = true;
    list.next = list.limit;
}

// Skips white space and carriage returns. False at the end of the data.
bool skip_space(list_file& list)
{
    for (;;) {
        if (list.next == list.limit) {
            if (!refill(list))
                return false;
            continue;
        }
        unsigned char c = *list.next;
        if (c >= 0x21)
            return true;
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

// Reads one token into `field`, which holds at most `capacity` bytes and
// its terminating zero. Sets `length`; false when the token is longer.
bool read_token(list_file& list, char* field, std::size_t capacity, std::size_t& length)
{
    std::size_t used = 0;
    for (;;) {
        unsigned char* stop = find_low_byte(list.next);
        std::size_t run = static_cast<std::size_t>(stop - list.next);
        if (run > capacity - used)
            return false;
        std::memcpy(field + used, list.next, run);
        used += run;
        list.next = stop;
        if (stop == list.limit) {
            if (!refill(list))
                break;
            continue;
        }
        byte_role role = roles.role[*stop];
        if (role == token_byte) {
            if (used == capacity)
                return false;
            field[used++] = static_cast<char>(*stop);
        } else if (role == control_z) {
            end_data(list);
            break;
        } else if (role != carriage_return) {
            break;
        }
        ++list.next;
    }
    field[used] = '\0';
    length = used;
    return true;
}

// True when some piece between backslashes is made only of full stops.
bool has_dot_piece(const char* path, std::size_t length)
{
    const char* end = path + length;
    for (const char* dot = path; (dot = static_cast<const char*>(
                                      std::memchr(dot, '.', static_cast<std::size_t>(end - dot))));) {
        bool starts_piece = dot == path || dot[-1] == '\\';
        const char* p = dot;
        while (p < end && *p == '.')
            ++p;
        if (starts_piece && (p == end || *p == '\\'))
            return true;
        dot = p;
    }
    return false;
}

bool is_lead_byte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool is_trail_byte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// True when a `|` stands outside a Shift_JIS double-byte character.
bool has_bare_pipe(const char* path, std::size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    for (std::size_t i = 0; i < length; ++i) {
        if (is_lead_byte(p[i]) && i + 1 < length && is_trail_byte(p[i + 1]))
            ++i;
        else if (p[i] == '|')
            return true;
    }
    return false;
}

read_status fail(list_file& list, list_entry& entry, read_status status, unsigned long line)
{
    entry.path[0] = static_cast<char>(end_marker);
    entry.path_length = 1;
    list.failure_line = line;
    return status;
}

} // namespace

list_file::~list_file()
{
    if (file != nullptr)
        std::fclose(file);
}

bool attach_list(list_file& list, std::FILE* file, const char* name)
{
    list.buffer.reset(new (std::nothrow) unsigned char[block_size + word_size]);
    if (!list.buffer)
        return false;
    list.file = file;
    list.name = name;
    list.next = list.limit = list.buffer.get();
    std::memset(list.limit, 0, word_size);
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

bool path_is_safe(const char* path, std::size_t length)
{
    unsigned char first = static_cast<unsigned char>(path[0]);
    if (first == end_marker || first == '\\')
        return false;
    unsigned flags = 0;
    for (std::size_t i = 0; i < length; ++i)
        flags |= path_flags.flag[static_cast<unsigned char>(path[i])];
    if (flags & path_forbidden)
        return false;
    if ((flags & path_pipe) && has_bare_pipe(path, length))
        return false;
    if ((flags & path_dot) && has_dot_piece(path, length))
        return false;
    return true;
}

read_status read_entry(list_file& list, list_entry& entry)
{
    entry.path[0] = static_cast<char>(end_marker);
    entry.path_length = 1;

    if (!skip_space(list))
        return list.read_failed ? read_status::read_error : read_status::end_of_list;
    unsigned long stamp_line = list.line;
    bool stamp_fits = read_token(list, entry.stamp, stamp_capacity, entry.stamp_length);
    if (list.read_failed)
        return fail(list, entry, read_status::read_error, stamp_line);
    if (!stamp_fits)
        return fail(list, entry, read_status::too_long, stamp_line);

    if (!skip_space(list))
        return list.read_failed ? read_status::read_error : read_status::end_of_list;
    unsigned long path_line = list.line;
    bool path_fits = read_token(list, entry.path, path_capacity, entry.path_length);
    if (list.read_failed)
        return fail(list, entry, read_status::read_error, path_line);
    if (!path_fits)
        return fail(list, entry, read_status::too_long, path_line);
    if (!path_is_safe(entry.path, entry.path_length))
        return fail(list, entry, read_status::bad_path, path_line);
    if (list.previous_length != 0 &&
        byte_order(list.previous_path, list.previous_length, entry.path, entry.path_length) >= 0)
        return fail(list, entry, read_status::not_sorted, path_line);

    std::memcpy(list.previous_path, entry.path, entry.path_length);
    list.previous_length = entry.path_length;
    return read_status::entry;
}
