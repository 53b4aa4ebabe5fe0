// What DOS makes of a path: Shift_JIS double-byte characters, the bytes the
// command interpreters (DOS's and Windows') read as something other than
// part of a name, pieces made of full stops, and the device names that
// exist in every folder.
// The reader checks every list path against these rules; the list maker
// checks every name it would write.
#ifndef TREVOLK_DOS_PATH_H
#define TREVOLK_DOS_PATH_H

#include <cstddef>
#include <cstdint>

#include "byte_scan.h"
#include "entry.h"

TREVOLK_SCAN_BEGIN

// Shift_JIS double-byte characters: a lead byte followed by a trail byte
// is one character, whatever the trail byte would mean on its own.
inline bool is_lead_byte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

inline bool is_trail_byte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// True when byte `i` of `text`, `length` bytes, starts a double-byte
// character: a lead byte with a trail byte after it.
inline bool starts_double_byte(const char* text, std::size_t i, std::size_t length)
{
    return is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < length &&
           is_trail_byte(static_cast<unsigned char>(text[i + 1]));
}

// True when a name (one piece of a path, no backslash and no control byte
// in it) is a DOS device with or without an extension: CON, PRN, AUX, NUL,
// COM1 to COM4, LPT1 to LPT3 or CLOCK$, ASCII letters in any case.
bool is_device_name(const char* name, std::size_t length);

// True when a path can stand in a DOS command as the one name it spells:
// no byte the command interpreter treats as an operator, wildcard, switch
// or separator, no Shift_JIS lead byte without its second byte (DOS would
// take the space or the line end after it), no piece of only full stops,
// no piece that names a device, no leading backslash, and not starting
// with the reader's end marker.
bool path_is_safe(const char* path, std::size_t length);

// The longer way of `path_is_safe_after`, from `piece`, the start of the
// piece that holds byte `same`: every byte from `same` on, then every piece
// from `piece` on.
bool path_is_safe_from(const char* path, std::size_t length, std::size_t same, std::size_t piece);

// A lead byte just before the first changed byte `same`, which may have
// lost its second byte, or one before a folder's final backslash, which
// would take it as its second byte: the pairs of Shift_JIS bytes need a
// look even where no changed byte is one of theirs.
inline bool pairs_may_have_changed(const char* path, std::size_t length, std::size_t same)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    return (same != 0 && p[same - 1] >= 0x80) ||
           (length >= 2 && p[length - 1] == '\\' && p[length - 2] >= 0x80);
}

// The bytes that never stand in a name: control bytes and 0x7F, the bytes
// DOS's command interpreter reads as a wildcard, a redirection, a switch, a
// separator or a drive (" * + , / : ; < = > ?), and `&`, which ends a
// command for Windows' command interpreter.
inline byte_vector forbidden_bytes(byte_vector v)
{
    return bytes_below(v, 0x20) | bytes_equal(v, '"') | bytes_equal(v, '&') |
           bytes_between(v, '*', ',') | bytes_equal(v, '/') | bytes_between(v, ':', '?') |
           bytes_equal(v, 0x7F);
}

// The bytes that need a closer look: the forbidden ones; `|`, a pipe, and
// `^`, Windows' escape, which can stand in a name only as the second byte
// of a Shift_JIS character; and the bytes from 0x80 on, which make those
// characters.
inline byte_vector odd_bytes(byte_vector v)
{
    return bytes_below_or_high(v, 0x20) | bytes_equal(v, '"') | bytes_equal(v, '&') |
           bytes_between(v, '*', ',') | bytes_equal(v, '/') | bytes_between(v, ':', '?') |
           bytes_equal(v, '^') | bytes_equal(v, '|') | bytes_equal(v, 0x7F);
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

// A name's base (the bytes before its first full stop) as one number: its
// first eight bytes, lowest first, with the bytes past the base zero and
// the 0x20 bit of every byte cleared. In a name with no control byte that
// makes a letter a capital and turns no other byte into a letter, or into
// a digit or `$` a device's name can hold: only control bytes clear to
// those.
constexpr std::uint64_t base_key(std::uint64_t bytes, std::size_t base)
{
    std::uint64_t kept = ((std::uint64_t(1) << (8 * (base & 7))) - 1) | (std::uint64_t(0) - (base >= 8));
    return bytes & kept & 0xDFDFDFDFDFDFDFDFu;
}

constexpr std::uint64_t base_key_of(const char* name)
{
    std::uint64_t bytes = 0;
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length)
        bytes |= std::uint64_t(static_cast<unsigned char>(name[length])) << (8 * length);
    return base_key(bytes, length);
}

// The devices' keys in a table of sixteen, each in the slot its key's
// hash names, so that one look tells whether a base is a device: a
// multiplier that sends the twelve to twelve slots, and in the other slots
// a key no base has.
constexpr std::uint64_t device_hash = 0x859DCAC8B0F3E5FDu;

constexpr unsigned device_slot(std::uint64_t key)
{
    return static_cast<unsigned>((key * device_hash) >> 60);
}

struct device_table {
    std::uint64_t key[16];
    bool apart;    // no two devices in one slot
};

constexpr device_table make_device_table()
{
    const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                   "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    device_table table{};
    table.apart = true;
    for (std::uint64_t& key : table.key)
        key = ~std::uint64_t(0);   // no key has a 0x20 bit set
    for (const char* device : devices) {
        std::uint64_t key = base_key_of(device);
        table.apart = table.apart && table.key[device_slot(key)] == ~std::uint64_t(0);
        table.key[device_slot(key)] = key;
    }
    return table;
}

constexpr device_table device_keys = make_device_table();
static_assert(device_keys.apart, "every device has a slot of its own");

// True when the base of a name, `base` bytes at `name`, which can be read
// 8 bytes on and holds no control byte, is a device: CON, PRN, AUX, NUL,
// COM1 to COM4, LPT1 to LPT3 or CLOCK$, in any case. No branch: the
// lengths of bases come in no order.
inline bool is_device_base(const char* name, std::size_t base)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    // Compilers make this one load.
    std::uint64_t bytes = std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
                          std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 |
                          std::uint64_t(p[5]) << 40 | std::uint64_t(p[6]) << 48 |
                          std::uint64_t(p[7]) << 56;
    std::uint64_t key = base_key(bytes, base);
    return device_keys.key[device_slot(key)] == key;
}

// Where the piece that holds byte `at` of a path starts.
inline std::size_t piece_start(const char* path, std::size_t at)
{
    while (at > 0 && path[at - 1] != '\\')
        --at;
    return at;
}

// One vector of a changed name, `left` bytes of it before the path ends:
// true when none of them is odd and a backslash stands at most as the
// path's last byte. Fewer tests than `odd_bytes`, and a few bytes more:
// space and `!` as well, and with `|` the backslash, as only a `|` or a
// backslash is 0x5C once 0x20 is cleared. Every byte from 0x80 on is odd
// here: a name in Shift_JIS goes the longer way, which looks at its pairs.
inline bool plain_bytes(byte_vector bytes, std::size_t left, bool ends_in_backslash)
{
    byte_vector odd = bytes_below_or_high(bytes, 0x23) | bytes_equal(bytes, '&') |
                      bytes_between(bytes, '*', ',') | bytes_equal(bytes, '/') |
                      bytes_between(bytes, ':', '?') | bytes_equal(bytes, '^') |
                      bytes_equal(bytes, 0x7F) | bytes_equal(bits_kept(bytes, 0xDF), '\\');
    std::size_t first = first_match_before(matches(odd), left);
    return first >= left || (first == left - 1 && ends_in_backslash);
}

// Mostly only the last name of a path changed, perhaps with the backslash
// of a directory after it. True when the path from `piece`, where the
// piece that holds byte `same` starts, is such a name and a safe one: no
// odd byte from `same` on, no backslash before the last byte, a base that
// is not empty, and a device looked for only where the base has a
// device's length. The bytes before `same` were checked with the path
// before, and a `|` or a Shift_JIS character among them keeps what it was,
// unless a lead byte stands right before `same` or before a final
// backslash. False says nothing: a `|`, a byte from 0x80 on, a change in an
// earlier piece, a piece of full stops and the first byte of a path all go
// the longer way. The path can be read `field_slack` bytes past its end.
[[gnu::always_inline]] inline bool last_piece_is_plain(const char* path, std::size_t length,
                                                       std::size_t same, std::size_t piece)
{
    if (piece == 0 && (static_cast<unsigned char>(path[0]) == end_marker || path[0] == '\\'))
        return false;
    if (pairs_may_have_changed(path, length, same))
        return false;
    bool ends_in_backslash = path[length - 1] == '\\';
    // Mostly one vector holds them all.
    if (same < length && !plain_bytes(load_vector(path + same), length - same, ends_in_backslash))
        return false;
    for (std::size_t i = same + vector_size; i < length; i += vector_size)
        if (!plain_bytes(load_vector(path + i), length - i, ends_in_backslash))
            return false;
    // A base of a device's length ends in the piece's first vector; one
    // that does not is longer.
    std::size_t base = first_match_before(matches(base_ends(load_vector(path + piece))), length - piece);
    return base != 0 && !is_device_base(path + piece, base);
}

// `path_is_safe` for a path whose first `same` bytes were already checked
// as part of the path before it in a sorted list, and which can be read
// `field_slack` bytes past its end: only the bytes from `same` on are looked
// up, and pieces are looked at again only where they may have changed.
inline bool path_is_safe_after(const char* path, std::size_t length, std::size_t same)
{
    std::size_t piece = piece_start(path, same);
    return last_piece_is_plain(path, length, same, piece) || path_is_safe_from(path, length, same, piece);
}

// Why `path_is_safe` refuses a path.
enum class path_fault_kind {
    none,
    end_marker,          // the first byte is the reader's end marker
    leading_backslash,
    forbidden_byte,      // an operator, wildcard, switch or separator, or a control byte
    bare_pipe,           // a `|` that is not the trail byte of a Shift_JIS character
    bare_caret,          // a `^` that is not the trail byte of a Shift_JIS character
    lone_lead_byte,      // a Shift_JIS lead byte with no trail byte after it
    trail_backslash,     // a folder's final backslash that is the trail byte of a
                         // Shift_JIS character; `at` is the lead byte before it
    dot_piece,           // a piece made only of full stops
    device_piece,        // a piece that names a device
};

struct path_fault {
    path_fault_kind kind;
    std::size_t at;      // the byte at fault; for a piece, its first byte
};

// The first thing `path_is_safe` refuses in a path, in the order it looks:
// the first byte, then every byte, then the Shift_JIS pairs (the pipes and
// carets among them), then the pieces; kind
// `none` exactly when `path_is_safe` is true for a path of at most 99
// bytes. Slower than `path_is_safe`:
// for telling a person why, once a path is refused.
path_fault find_path_fault(const char* path, std::size_t length);

TREVOLK_SCAN_END

#endif
