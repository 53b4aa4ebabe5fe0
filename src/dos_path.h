// What DOS makes of a path: Shift_JIS double-byte characters, the bytes the
// command interpreter reads as something other than part of a name, pieces
// made of full stops, and the device names that exist in every folder.
// The reader checks every list path against these rules; the list maker
// checks every name it would write.
#ifndef TREVOLK_DOS_PATH_H
#define TREVOLK_DOS_PATH_H

#include <cstddef>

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

// True when a name (one piece of a path, no backslash in it) is a DOS
// device with or without an extension: CON, PRN, AUX, NUL, COM1 to COM4,
// LPT1 to LPT3 or CLOCK$, ASCII letters in any case.
bool is_device_name(const char* name, std::size_t length);

// True when a path can stand in a DOS command as the one name it spells:
// no byte the command interpreter treats as an operator, wildcard, switch
// or separator, no piece of only full stops, no piece that names a device,
// no leading backslash, and not starting with the reader's end marker.
bool path_is_safe(const char* path, std::size_t length);

// `path_is_safe` for a path whose first `same` bytes were already checked
// as part of the path before it in a sorted list: only the bytes from
// `same` on are looked up, and pieces are looked at again only where they
// may have changed.
bool path_is_safe_after(const char* path, std::size_t length, std::size_t same);

// Why `path_is_safe` refuses a path.
enum class path_fault_kind {
    none,
    end_marker,          // the first byte is the reader's end marker
    leading_backslash,
    forbidden_byte,      // an operator, wildcard, switch or separator, or a control byte
    bare_pipe,           // a `|` that is not the trail byte of a Shift_JIS character
    dot_piece,           // a piece made only of full stops
    device_piece,        // a piece that names a device
};

struct path_fault {
    path_fault_kind kind;
    std::size_t at;      // the byte at fault; for a piece, its first byte
};

// The first thing `path_is_safe` refuses in a path, in the order it looks:
// the first byte, then every byte, then the pipes, then the pieces; kind
// `none` exactly when `path_is_safe` is true for a path of at most 99
// bytes. Slower than `path_is_safe`:
// for telling a person why, once a path is refused.
path_fault find_path_fault(const char* path, std::size_t length);

#endif
