// The path rules of DOS: a byte table for the bytes that need a closer
// look, then the checks on Shift_JIS pairs and on whole pieces.
#include "dos_path.h"

#include <cstring>

#include "entry.h"

namespace {

// Path bytes that need a closer look.
enum path_flag : unsigned char {
    path_plain = 0,
    path_forbidden = 1,   // never allowed
    path_pipe = 2,        // allowed only as a Shift_JIS trail byte
    path_backslash = 4,   // starts a new piece, which must be checked whole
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
        flag[static_cast<unsigned char>('\\')] = path_backslash;
    }
};
constexpr path_table path_flags;

// The flags of two bytes at once, indexed by the first byte plus 256 times
// the second.
struct path_pair_table {
    unsigned char flag[256 * 256];
    constexpr path_pair_table() : flag()
    {
        for (int second = 0; second < 256; ++second)
            for (int first = 0; first < 256; ++first)
                flag[first + 256 * second] = path_flags.flag[first] | path_flags.flag[second];
    }
};
constexpr path_pair_table path_pair_flags;

inline unsigned pair_flags(const unsigned char* p)
{
    return path_pair_flags.flag[p[0] | p[1] << 8];
}

// Where the first `|` outside a Shift_JIS double-byte character stands,
// or `length`.
std::size_t find_bare_pipe(const char* path, std::size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    for (std::size_t i = 0; i < length; ++i) {
        if (is_lead_byte(p[i]) && i + 1 < length && is_trail_byte(p[i + 1]))
            ++i;
        else if (p[i] == '|')
            return i;
    }
    return length;
}

bool has_bare_pipe(const char* path, std::size_t length)
{
    return find_bare_pipe(path, length) != length;
}

// True when a piece is made only of full stops (`.`, `..`, ...).
bool is_dot_piece(const char* piece, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (piece[i] != '.')
            return false;
    return length != 0;
}

// The first piece from `from` on, which starts a piece, that is made only
// of full stops or names a device: its kind and first byte, or kind `none`.
// Pieces are split at every backslash, a Shift_JIS trail byte too: DOS
// itself splits them so.
path_fault find_bad_piece(const char* path, std::size_t length, std::size_t from)
{
    const char* end = path + length;
    for (const char* piece = path + from;;) {
        const char* mark = static_cast<const char*>(
            std::memchr(piece, '\\', static_cast<std::size_t>(end - piece)));
        const char* piece_end = mark == nullptr ? end : mark;
        std::size_t piece_length = static_cast<std::size_t>(piece_end - piece);
        std::size_t at = static_cast<std::size_t>(piece - path);
        if (is_dot_piece(piece, piece_length))
            return {path_fault_kind::dot_piece, at};
        if (is_device_name(piece, piece_length))
            return {path_fault_kind::device_piece, at};
        if (mark == nullptr)
            return {path_fault_kind::none, length};
        piece = mark + 1;
    }
}

bool has_bad_piece(const char* path, std::size_t length, std::size_t from)
{
    return find_bad_piece(path, length, from).kind != path_fault_kind::none;
}

char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool is_device_name(const char* name, std::size_t length)
{
    static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    const char* stop = static_cast<const char*>(std::memchr(name, '.', length));
    std::size_t base = stop == nullptr ? length : static_cast<std::size_t>(stop - name);
    if (base < 3 || base > 6)
        return false;
    char upper[6];
    for (std::size_t i = 0; i < base; ++i)
        upper[i] = ascii_upper(name[i]);
    for (const char* device : devices)
        if (std::strlen(device) == base && std::memcmp(upper, device, base) == 0)
            return true;
    return false;
}

bool path_is_safe(const char* path, std::size_t length)
{
    return path_is_safe_after(path, length, 0);
}

bool path_is_safe_after(const char* path, std::size_t length, std::size_t same)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (same == 0 && (p[0] == end_marker || p[0] == '\\'))
        return false;
    unsigned flags = 0;
    if (length >= 4) {
        // Groups of four bytes from `same` on, the first three without a
        // loop. A group that would pass the end is moved back to end there;
        // the bytes before `same` it looks at again were checked before and
        // can only call for the closer look below.
        std::size_t last = length - 4;
        auto group = [&](std::size_t i) {
            i = i < last ? i : last;
            flags |= pair_flags(p + i) | pair_flags(p + i + 2);
        };
        group(same);
        group(same + 4);
        group(same + 8);
        for (std::size_t i = same + 12; i < length; i += 4)
            group(i);
    } else {
        for (std::size_t i = same; i < length; ++i)
            flags |= path_flags.flag[p[i]];
    }
    if (flags & path_forbidden)
        return false;
    if ((flags & path_pipe) && has_bare_pipe(path, length))
        return false;
    // Every piece from the one holding byte `same` on may have changed.
    std::size_t piece = same;
    while (piece > 0 && path[piece - 1] != '\\')
        --piece;
    return !has_bad_piece(path, length, piece);
}

path_fault find_path_fault(const char* path, std::size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (p[0] == end_marker)
        return {path_fault_kind::end_marker, 0};
    if (p[0] == '\\')
        return {path_fault_kind::leading_backslash, 0};
    for (std::size_t i = 0; i < length; ++i)
        if (path_flags.flag[p[i]] & path_forbidden)
            return {path_fault_kind::forbidden_byte, i};
    std::size_t pipe = find_bare_pipe(path, length);
    if (pipe != length)
        return {path_fault_kind::bare_pipe, pipe};
    return find_bad_piece(path, length, 0);
}
