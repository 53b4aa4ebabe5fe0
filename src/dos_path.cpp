// The path rules of DOS: the bytes that never stand in a name and the
// marks that split pieces, found a vector at a time, then the checks on
// Shift_JIS pairs and on whole pieces.
#include "dos_path.h"

#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "entry.h"

TREVOLK_SCAN_BEGIN

namespace {

// The first fault in the Shift_JIS pairs of a path, read from its first
// byte as DOS reads it: a `|` or `^` that is not the second byte of a
// character, a lead byte with no second byte after it, or a final
// backslash that is one. A lead byte ending a folder's name takes the
// folder's backslash as its second byte: its md and rd would name another
// folder.
path_fault find_pair_fault(const char* path, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (is_lead_byte(c)) {
            if (!starts_double_byte(path, i, length))
                return {path_fault_kind::lone_lead_byte, i};
            if (i + 2 == length && path[i + 1] == '\\')
                return {path_fault_kind::trail_backslash, i};
            ++i;
        } else if (c == '|') {
            return {path_fault_kind::bare_pipe, i};
        } else if (c == '^') {
            return {path_fault_kind::bare_caret, i};
        }
    }
    return {path_fault_kind::none, length};
}

// One byte of `forbidden_bytes`, for the slow path that tells why.
bool is_forbidden_byte(unsigned char c)
{
    return c < 0x20 || c == 0x7F || (c != 0 && std::strchr("\"&*+,/:;<=>?", c) != nullptr);
}

// True when a piece is made only of full stops (`.`, `..`, ...).
bool is_dot_piece(const char* piece, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (piece[i] != '.')
            return false;
    return length != 0;
}

// True when the path, which can be read `field_slack` bytes past its end,
// holds a byte that cannot stand in a name from `from` on, or a fault in
// its Shift_JIS pairs that the bytes from `from` on may have made. Those
// are read from the path's first byte, once a byte asks for it.
bool has_bad_byte(const char* path, std::size_t length, std::size_t from)
{
    bool pairs = pairs_may_have_changed(path, length, from);
    std::size_t at = padded_find(path, from, length, odd_bytes);
    if (at < length && !is_forbidden_byte(static_cast<unsigned char>(path[at]))) {
        pairs = true;
        at = padded_find(path, at + 1, length, forbidden_bytes);
    }
    return at < length || (pairs && find_pair_fault(path, length).kind != path_fault_kind::none);
}

// True when some piece from `from` on, which starts a piece, is made only
// of full stops or names a device. Pieces are split at every backslash, a
// Shift_JIS trail byte too: DOS itself splits them so.
bool has_bad_piece(const char* path, std::size_t length, std::size_t from)
{
    for (std::size_t piece = from;;) {
        std::size_t base_end = padded_find(path, piece, length, base_ends);
        std::size_t end = base_end < length && path[base_end] == '\\'
                              ? base_end
                              : padded_find(path, base_end, length, backslashes);
        if (base_end == piece ? is_dot_piece(path + piece, end - piece)
                              : is_device_base(path + piece, base_end - piece))
            return true;
        if (end == length)
            return false;
        piece = end + 1;
    }
}

} // namespace

bool is_device_name(const char* name, std::size_t length)
{
    const char* stop = static_cast<const char*>(std::memchr(name, '.', length));
    std::size_t base = stop == nullptr ? length : static_cast<std::size_t>(stop - name);
    char padded[8] = {};
    std::memcpy(padded, name, base < sizeof padded ? base : sizeof padded);
    return is_device_base(padded, base);
}

bool path_is_safe(const char* path, std::size_t length)
{
    if (length > path_capacity)
        return false;
    char padded[path_capacity + 1 + field_slack] = {};
    std::memcpy(padded, path, length);
    return path_is_safe_after(padded, length, 0);
}

bool path_is_safe_from(const char* path, std::size_t length, std::size_t same, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (same == 0 && (p[0] == end_marker || p[0] == '\\'))
        return false;
    return !has_bad_byte(path, length, same) && !has_bad_piece(path, length, piece);
}

path_fault find_path_fault(const char* path, std::size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (p[0] == end_marker)
        return {path_fault_kind::end_marker, 0};
    if (p[0] == '\\')
        return {path_fault_kind::leading_backslash, 0};
    for (std::size_t i = 0; i < length; ++i)
        if (is_forbidden_byte(p[i]))
            return {path_fault_kind::forbidden_byte, i};
    path_fault pairs = find_pair_fault(path, length);
    if (pairs.kind != path_fault_kind::none)
        return pairs;
    // Pieces split at every backslash, as the fast check splits them.
    for (std::size_t piece = 0;;) {
        const char* mark = static_cast<const char*>(std::memchr(path + piece, '\\', length - piece));
        std::size_t end = mark == nullptr ? length : static_cast<std::size_t>(mark - path);
        if (is_dot_piece(path + piece, end - piece))
            return {path_fault_kind::dot_piece, piece};
        if (is_device_name(path + piece, end - piece))
            return {path_fault_kind::device_piece, piece};
        if (mark == nullptr)
            return {path_fault_kind::none, length};
        piece = end + 1;
    }
}

TREVOLK_SCAN_END
