// The path rules of DOS: the bytes that never stand in a name and the
// marks that split pieces, found a vector at a time, then the checks on
// Shift_JIS pairs and on whole pieces.
#include "dos_path.h"

#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "entry.h"

namespace {

// The bytes that need a closer look: control bytes and 0x7F, the bytes the
// command interpreter reads as a wildcard, a redirection, a switch, a
// separator or a drive (" * + , / : ; < = > ?), none of which can stand in
// a name, and `|`, which can, as the second byte of a Shift_JIS character.
inline byte_vector odd_bytes(byte_vector v)
{
    return bytes_below(v, 0x20) | bytes_equal(v, '"') | bytes_between(v, '*', ',') |
           bytes_equal(v, '/') | bytes_between(v, ':', '?') | bytes_equal(v, '|') |
           bytes_equal(v, 0x7F);
}

// Where the base of a name ends: its first full stop, or the backslash
// that ends the piece.
inline byte_vector base_ends(byte_vector v)
{
    return bytes_equal(v, '.') | bytes_equal(v, '\\');
}

inline byte_vector backslashes(byte_vector v)
{
    return bytes_equal(v, '\\');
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

// One byte of `odd_bytes` but `|`, for the slow path that tells why.
bool is_forbidden_byte(unsigned char c)
{
    return c < 0x20 || c == 0x7F || (c != 0 && std::strchr("\"*+,/:;<=>?", c) != nullptr);
}

// True when a piece is made only of full stops (`.`, `..`, ...).
bool is_dot_piece(const char* piece, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (piece[i] != '.')
            return false;
    return length != 0;
}

// The first four bytes of a name as one number, each byte masked by its
// byte of `fold`: 0xDF makes a letter a capital and turns no other byte
// into one, 0xFF keeps a byte as it is.
inline std::uint32_t name_key(const unsigned char* p, std::uint32_t fold)
{
    return (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24) & fold;
}

// The same for a device's name, at most four bytes and its zero.
constexpr std::uint32_t key_of(const char* name, std::uint32_t fold)
{
    return (static_cast<unsigned char>(name[0]) | static_cast<unsigned char>(name[1]) << 8 |
            static_cast<unsigned char>(name[2]) << 16 |
            std::uint32_t(static_cast<unsigned char>(name[3])) << 24) &
           fold;
}

constexpr std::uint32_t three_letters = 0x00DFDFDF;
constexpr std::uint32_t letters_digit = 0xFFDFDFDF;
constexpr std::uint32_t four_letters = 0xDFDFDFDF;

// True when the base of a name (the bytes before its first full stop),
// `base` bytes at `name`, which can be read 8 bytes on, is a device:
// CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3 or CLOCK$, in any case.
[[gnu::always_inline]] inline bool is_device_base(const char* name, std::size_t base)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    switch (base) {
    case 3: {
        std::uint32_t key = name_key(p, three_letters);
        return key == key_of("CON", three_letters) || key == key_of("PRN", three_letters) ||
               key == key_of("AUX", three_letters) || key == key_of("NUL", three_letters);
    }
    case 4: {
        std::uint32_t key = name_key(p, letters_digit);
        std::uint32_t letters = key & three_letters;
        unsigned char digit = p[3];
        return (letters == key_of("COM", three_letters) && digit >= '1' && digit <= '4') ||
               (letters == key_of("LPT", three_letters) && digit >= '1' && digit <= '3');
    }
    case 6:
        return name_key(p, four_letters) == key_of("CLOC", four_letters) &&
               (p[4] & 0xDF) == 'K' && p[5] == '$';
    default:
        return false;
    }
}

// True when the path, which can be read `field_slack` bytes past its end,
// holds a byte that cannot stand in a name from `from` on.
bool has_bad_byte(const char* path, std::size_t length, std::size_t from)
{
    bool saw_pipe = false;
    for (std::size_t at = padded_find(path, from, length, odd_bytes); at < length;
         at = padded_find(path, at + 1, length, odd_bytes)) {
        if (path[at] != '|')
            return true;
        saw_pipe = true;
    }
    return saw_pipe && has_bare_pipe(path, length);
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

bool path_is_safe_after(const char* path, std::size_t length, std::size_t same)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (same == 0 && (p[0] == end_marker || p[0] == '\\'))
        return false;
    // Every piece from the one holding byte `same` on may have changed.
    std::size_t piece = same;
    while (piece > 0 && path[piece - 1] != '\\')
        --piece;
    // Mostly that is one name, perhaps with the backslash of a directory,
    // within one vector: one load tells all. The bytes from `piece` to
    // `same` are looked at again, and only a `|` among them could call for
    // the longer way.
    std::size_t rest = length - piece;
    if (rest <= vector_size) {
        byte_vector bytes = load_vector(path + piece);
        std::size_t odd = first_match_before(matches(odd_bytes(bytes)), rest);
        std::size_t base = first_match_before(matches(base_ends(bytes)), rest);
        std::size_t end = first_match_before(matches(backslashes(bytes)), rest);
        if (odd == rest && end + 1 >= rest)
            return base == 0 ? !is_dot_piece(path + piece, end) : !is_device_base(path + piece, base);
    }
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
    std::size_t pipe = find_bare_pipe(path, length);
    if (pipe != length)
        return {path_fault_kind::bare_pipe, pipe};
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
