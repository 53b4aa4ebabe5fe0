// What DOS makes of a path: Shift_JIS double-byte characters, the bytes the
// command interpreters (DOS's and Windows') read as something other than
// part of a name, pieces made of full stops, and the device names that
// exist in every folder.
// The reader checks every list path against these rules; the list maker
// checks every name it would write.
#ifndef TREVOLK_DOS_PATH_H
#define TREVOLK_DOS_PATH_H

#include <cstddef>

#include "byte_scan.h"
#include "entry.h"

// The lead bytes of Shift_JIS double-byte characters.
constexpr unsigned char lead_low_first = 0x81, lead_low_last = 0x9F;
constexpr unsigned char lead_high_first = 0xE0, lead_high_last = 0xFC;

constexpr bool is_lead_byte(unsigned char c)
{
    return (c >= lead_low_first && c <= lead_low_last) || (c >= lead_high_first && c <= lead_high_last);
}

TREVOLK_SCAN_BEGIN

// True when byte `i` of `text`, `length` bytes, starts a Shift_JIS
// double-byte character: a lead byte with a trail byte after it, one
// character whatever the trail byte would mean on its own.
bool starts_double_byte(const char* text, std::size_t i, std::size_t length);

// True when a path can stand in a DOS command as the one name it spells:
// no byte the command interpreter treats as an operator, wildcard, switch
// or separator, no Shift_JIS lead byte without its second byte (DOS would
// take the space or the line end after it), no piece of only full stops,
// no piece that names a device, no leading backslash, and not starting
// with the reader's end marker.
bool path_is_safe(const char* path, std::size_t length);

// `path_is_safe` for a path whose first `same` bytes were already checked
// as part of the path before it in a sorted list, and which can be read
// `field_slack` bytes past its end: only the bytes from `same` on are looked
// at, and pieces only where they may have changed.
bool path_is_safe_after(const char* path, std::size_t length, std::size_t same);

// The quick form of `path_is_safe_after` for a path whose last piece alone
// changed, perhaps with the backslash of a directory after it, as in most
// lines of a list: `piece` is where the piece that holds byte `same`
// starts. True says the path is safe; false says nothing, and the path
// goes the longer way.
bool last_piece_is_plain(const char* path, std::size_t length, std::size_t same, std::size_t piece);

// The longer way of `path_is_safe_after`, from `piece`, the start of the
// piece that holds byte `same`: every byte from `same` on, then every piece
// from `piece` on, for a change anywhere in the path.
bool path_is_safe_from(const char* path, std::size_t length, std::size_t same, std::size_t piece);

// Where the piece that holds byte `at` of a path starts.
inline std::size_t piece_start(const char* path, std::size_t at)
{
    while (at > 0 && path[at - 1] != '\\')
        --at;
    return at;
}

// Why `path_is_safe` refuses a path.
enum class path_fault_kind {
    none,
    end_marker,          // the first byte is the reader's end marker
    leading_backslash,
    forbidden_byte,      // an operator, wildcard, switch or separator, or a control byte;
                         // in a prefix, a space too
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
// carets among them), then the pieces; kind `none` exactly when
// `path_is_safe` is true for a path of at most 99 bytes. Slower than
// `path_is_safe`: for telling a person why, once a path is refused.
path_fault find_path_fault(const char* path, std::size_t length);

// Why a byte that `find_path_fault` or `find_prefix_fault` names as a
// forbidden byte, a bare pipe or a bare caret cannot stand in a name, said
// of the byte: "is a wildcard to the DOS command interpreter". Empty for
// every other byte.
const char* refused_byte_reason(unsigned char c);

// The first thing that keeps a drive prefix from standing before the paths
// of a command as they are, read from its first byte: a byte the command
// interpreters read as something other than part of a name (a forbidden
// byte, a bare pipe or caret) or a Shift_JIS lead byte with no second byte
// after it, its last byte too, which would take a path's first. The
// drive's colon, `%` (the batch file's parameters and variables) and the
// backslash stand in a prefix. Kind `none`, at `length`, for a prefix that
// can stand.
path_fault find_prefix_fault(const char* prefix, std::size_t length);

// True when a drive prefix, which `find_prefix_fault` lets stand, ends
// where a path can follow as a name of its own: in a folder's backslash
// (not the second byte of a Shift_JIS character), a drive's colon, a
// batch parameter `%1` to `%9` or a variable `%NAME%`; an empty prefix
// too. Any other prefix runs into the first name of every path.
bool prefix_ends_in_mark(const char* prefix, std::size_t length);

TREVOLK_SCAN_END

#endif
