// The path rules of DOS. Every class of bytes comes from one table: the
// bytes that never stand in a name, those that stand in one only as the
// second byte of a Shift_JIS character, the characters' lead and trail
// bytes, the marks that end a piece and a base, and why each refused byte
// is refused. The scans find a class's bytes a vector at a time, as the
// runs of the table's bytes; then come the checks on Shift_JIS pairs and on
// whole pieces.
#include "dos_path.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "byte_scan.h"
#include "entry.h"

TREVOLK_SCAN_BEGIN

namespace {

enum byte_class : unsigned char {
    forbidden = 1,     // never in a name
    trail_only = 2,    // in a name only as the second byte of a Shift_JIS character
    lead = 4,          // starts a Shift_JIS character
    trail = 8,         // ends one
    high = 16,         // 0x80 and above
    piece_end = 32,    // the backslash
    full_stop = 64,    // ends a name's base
    prefix_refused = 128,   // never in a drive prefix: a forbidden byte but
                            // the drive's mark, and the space
};

struct byte_rule {
    unsigned char classes;
    const char* reason;   // for a forbidden or trail-only byte
};

struct byte_rules {
    byte_rule rule[256];
};

constexpr byte_rules make_byte_rules()
{
    byte_rules rules{};
    for (int c = 0; c < 256; ++c) {
        byte_rule rule{0, ""};
        if (c < 0x20 || c == 0x7F)
            rule = {forbidden, "is a control byte, which no DOS name holds"};
        switch (c) {
        case '*':
        case '?':
            rule = {forbidden, "is a wildcard to the DOS command interpreter"};
            break;
        case '<':
        case '>':
            rule = {forbidden, "is a redirection to the DOS command interpreter"};
            break;
        case ',':
        case ';':
        case '=':
        case '+':
            rule = {forbidden, "is an argument separator to the DOS command interpreter"};
            break;
        case '/':
            rule = {forbidden, "is a switch to the DOS command interpreter"};
            break;
        case ':':
            rule = {forbidden, "is a drive's mark to the DOS command interpreter"};
            break;
        case '"':
            rule = {forbidden, "is a quotation mark to the DOS command interpreter"};
            break;
        case '&':
            rule = {forbidden, "ends a command for Windows' command interpreter"};
            break;
        case '|':
            rule = {trail_only, "is a pipe to the DOS command interpreter"};
            break;
        case '^':
            rule = {trail_only, "is an escape to Windows' command interpreter"};
            break;
        case ' ':
            rule = {0, "is a space, which ends an argument to the DOS command interpreter"};
            break;
        case '\\':
            rule.classes = piece_end;
            break;
        case '.':
            rule.classes = full_stop;
            break;
        }
        // A prefix names a drive or a folder: its colon is the drive's, and
        // the space that no list path can hold would end the argument.
        if (c == ' ' || (rule.classes == forbidden && c != ':'))
            rule.classes |= prefix_refused;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            rule.classes |= lead;
        if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC))
            rule.classes |= trail;
        if (c >= 0x80)
            rule.classes |= high;
        rules.rule[c] = rule;
    }
    return rules;
}

constexpr byte_rules rules = make_byte_rules();

// The classes alone, a byte each, for the checks that look bytes up one
// at a time.
struct byte_classes {
    unsigned char of[256];
};

constexpr byte_classes make_byte_classes()
{
    byte_classes classes{};
    for (int c = 0; c < 256; ++c)
        classes.of[c] = rules.rule[c].classes;
    return classes;
}

constexpr byte_classes classes_of = make_byte_classes();

constexpr bool in_class(unsigned char c, unsigned char classes)
{
    return (classes_of.of[c] & classes) != 0;
}

// A class of bytes as the scans test it: the runs of its bytes below 0x80,
// each a compare or two, and, when it holds every byte from 0x80 on, those
// with the first run, which must then start at 0x00.
struct byte_run {
    unsigned char low, high;
};

constexpr bool starts_run(int c, unsigned char classes)
{
    return in_class(static_cast<unsigned char>(c), classes) &&
           (c == 0 || !in_class(static_cast<unsigned char>(c - 1), classes));
}

constexpr std::size_t run_count(unsigned char classes)
{
    std::size_t count = 0;
    for (int c = 0; c < 0x80; ++c)
        count += starts_run(c, classes);
    return count;
}

constexpr bool holds_every_high_byte(unsigned char classes)
{
    for (int c = 0x80; c < 0x100; ++c)
        if (!in_class(static_cast<unsigned char>(c), classes))
            return false;
    return true;
}

constexpr bool holds_no_high_byte(unsigned char classes)
{
    for (int c = 0x80; c < 0x100; ++c)
        if (in_class(static_cast<unsigned char>(c), classes))
            return false;
    return true;
}

template <unsigned char Classes>
struct class_runs {
    static constexpr std::size_t count = run_count(Classes);
    static constexpr bool with_high = holds_every_high_byte(Classes);

    struct runs_array {
        byte_run run[count];
    };
    static constexpr runs_array make()
    {
        runs_array runs{};
        std::size_t n = 0;
        for (int c = 0; c < 0x80; ++c) {
            if (!starts_run(c, Classes))
                continue;
            int end = c;
            while (end + 1 < 0x80 && in_class(static_cast<unsigned char>(end + 1), Classes))
                ++end;
            runs.run[n++] = {static_cast<unsigned char>(c), static_cast<unsigned char>(end)};
        }
        return runs;
    }
    static constexpr runs_array runs = make();

    // Each run within what its test takes: below a value (up to 0x80, or
    // 0x7F with the high bytes), one byte, or between 0x01 and 0x7E.
    static constexpr bool testable()
    {
        if (!with_high && !holds_no_high_byte(Classes))
            return false;
        if (with_high && (count == 0 || runs.run[0].low != 0 || runs.run[0].high > 0x7E))
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            byte_run run = runs.run[i];
            if (run.low != 0 && run.low != run.high && run.high > 0x7E)
                return false;
        }
        return count != 0;
    }
    static_assert(testable(), "the class is tested as runs the scans take");
};

inline byte_vector run_bytes(byte_vector v, byte_run run, bool with_high)
{
    if (run.low == 0)
        return with_high ? bytes_below_or_high(v, static_cast<unsigned char>(run.high + 1))
                         : bytes_below(v, static_cast<unsigned char>(run.high + 1));
    if (run.low == run.high)
        return bytes_equal(v, run.low);
    return bytes_between(v, run.low, run.high);
}

template <unsigned char Classes, std::size_t... I>
inline byte_vector bytes_in(byte_vector v, std::index_sequence<I...>)
{
    using runs = class_runs<Classes>;
    return (run_bytes(v, runs::runs.run[I], runs::with_high && I == 0) | ...);
}

// The bytes of `v` in any of `Classes`.
template <unsigned char Classes>
inline byte_vector bytes_in(byte_vector v)
{
    return bytes_in<Classes>(v, std::make_index_sequence<class_runs<Classes>::count>());
}

// The bytes that never stand in a name.
inline byte_vector forbidden_bytes(byte_vector v)
{
    return bytes_in<forbidden>(v);
}

// The bytes that need a closer look: the forbidden ones, those that stand
// in a name only as the second byte of a Shift_JIS character, and the
// bytes from 0x80 on, which make those characters.
inline byte_vector odd_bytes(byte_vector v)
{
    return bytes_in<forbidden | trail_only | high>(v);
}

// Where the base of a name ends: its first full stop, or the backslash
// that ends the piece.
inline byte_vector base_ends(byte_vector v)
{
    return bytes_in<full_stop | piece_end>(v);
}

inline byte_vector backslashes(byte_vector v)
{
    return bytes_in<piece_end>(v);
}

bool is_lead_byte(unsigned char c)
{
    return in_class(c, lead);
}

bool is_forbidden_byte(unsigned char c)
{
    return in_class(c, forbidden);
}

// A name's base (the bytes before its first full stop) as one number: its
// first eight bytes, lowest first, with the bytes past the base zero and
// the 0x20 bit of every byte cleared. In a name with no control byte that
// makes a letter a capital and turns no other byte into a letter, or into
// a digit or `$` a device's name can hold: only control bytes clear to
// those.
struct base_masks {
    std::uint64_t kept[9];   // for a base of 0 to 8 bytes and more
};

constexpr base_masks make_base_masks()
{
    base_masks masks{};
    for (int base = 0; base <= 8; ++base)
        masks.kept[base] = base == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * base)) - 1;
    return masks;
}

constexpr base_masks base_kept = make_base_masks();

constexpr std::uint64_t base_key(std::uint64_t bytes, std::size_t base)
{
    return bytes & base_kept.kept[base < 8 ? base : 8] & 0xDFDFDFDFDFDFDFDFu;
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
    std::uint64_t key = base_key(load_little_endian_64(name), base);
    return device_keys.key[device_slot(key)] == key;
}

// True when a name (one piece of a path, no backslash and no control byte
// in it) is a DOS device with or without an extension.
bool is_device_name(const char* name, std::size_t length)
{
    const char* stop = static_cast<const char*>(std::memchr(name, '.', length));
    std::size_t base = stop == nullptr ? length : static_cast<std::size_t>(stop - name);
    char padded[8] = {};
    std::memcpy(padded, name, base < sizeof padded ? base : sizeof padded);
    return is_device_base(padded, base);
}

// A byte from 0x80 on just before the first changed byte `same`, which may
// be a lead byte that lost its second byte, or one before a folder's final
// backslash, which would take it as its second byte: the pairs of
// Shift_JIS bytes need a look even where no changed byte is one of theirs.
bool pairs_may_have_changed(const char* path, std::size_t length, std::size_t same)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    return (same != 0 && in_class(p[same - 1], high)) ||
           (length >= 2 && p[length - 1] == '\\' && in_class(p[length - 2], high));
}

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

// The longer way of `path_is_safe_after`, from `piece`, the start of the
// piece that holds byte `same`: every byte from `same` on, then every piece
// from `piece` on.
bool path_is_safe_from(const char* path, std::size_t length, std::size_t same, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (same == 0 && (p[0] == end_marker || p[0] == '\\'))
        return false;
    return !has_bad_byte(path, length, same) && !has_bad_piece(path, length, piece);
}

// The bytes of a changed name that need a closer look, or stand only as a
// last byte: every one that does in `odd_bytes`, and the backslash. Every
// byte from 0x80 on is one: a name in Shift_JIS goes the longer way, which
// looks at its pairs.
inline byte_vector unplain_bytes(byte_vector v)
{
    return bytes_in<forbidden | trail_only | high | piece_end>(v);
}

} // namespace

bool starts_double_byte(const char* text, std::size_t i, std::size_t length)
{
    return is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < length &&
           in_class(static_cast<unsigned char>(text[i + 1]), trail);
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
    std::size_t piece = piece_start(path, same);
    return last_piece_is_plain(path, length, same, piece) || path_is_safe_from(path, length, same, piece);
}

// True when the path from `piece` is a plain last name and a safe one: no
// byte from `same` on that needs a closer look, no backslash before the
// last byte, a base that is not empty, and a device looked for only where
// the base has a device's length. The bytes before `same` were checked
// with the path before, and a `|` or a Shift_JIS character among them
// keeps what it was, unless a byte from 0x80 on stands right before `same`
// or before a final backslash. A `|`, a byte from 0x80 on, a change in an
// earlier piece, a piece of full stops and the first byte of a path all go
// the longer way. Each test is made whatever the others find, with no
// branch on the name's length: the lines of a list bring names of every
// length in no order.
bool last_piece_is_plain(const char* path, std::size_t length, std::size_t same, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    bool ends_in_backslash = p[length - 1] == '\\';
    // Mostly one vector holds the whole change.
    std::size_t left = length - same;
    std::size_t unplain = first_match_or_size(matches(unplain_bytes(load_vector(path + same))));
    for (std::size_t i = vector_size; unplain == i && i < left; i += vector_size)
        unplain = i + first_match_or_size(matches(unplain_bytes(load_vector(path + same + i))));
    bool plain = unplain >= left || (unplain == left - 1 && ends_in_backslash);
    bool pairs = (same != 0 && in_class(p[same - 1], high)) ||
                 (ends_in_backslash && length >= 2 && in_class(p[length - 2], high));
    bool first = piece == 0 && (p[0] == end_marker || p[0] == '\\');
    // A base of a device's length ends in the piece's first vector; one
    // that does not is longer.
    std::size_t base = first_match_or_size(matches(base_ends(load_vector(path + piece))));
    base = base < length - piece ? base : length - piece;
    return plain && !pairs && !first && base != 0 && !is_device_base(path + piece, base);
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

const char* refused_byte_reason(unsigned char c)
{
    return rules.rule[c].reason;
}

path_fault find_prefix_fault(const char* prefix, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(prefix[i]);
        if (is_lead_byte(c)) {
            if (!starts_double_byte(prefix, i, length))
                return {path_fault_kind::lone_lead_byte, i};
            ++i;
        } else if (in_class(c, prefix_refused)) {
            return {path_fault_kind::forbidden_byte, i};
        } else if (c == '|') {
            return {path_fault_kind::bare_pipe, i};
        } else if (c == '^') {
            return {path_fault_kind::bare_caret, i};
        }
    }
    return {path_fault_kind::none, length};
}

// Read as the batch file reads it: `%%` is one `%`, `%` and a digit a
// parameter, `%NAME%` a variable; the second byte of a Shift_JIS
// character is never a mark, and never a `%`.
bool prefix_ends_in_mark(const char* prefix, std::size_t length)
{
    bool marked = length == 0;
    for (std::size_t i = 0; i < length;) {
        char c = prefix[i];
        std::size_t next = i + 1;
        marked = false;
        if (starts_double_byte(prefix, i, length)) {
            next = i + 2;
        } else if (c == '\\' || c == ':') {
            marked = true;
        } else if (c == '%' && next < length) {
            const char* close = static_cast<const char*>(std::memchr(prefix + next, '%', length - next));
            if (prefix[next] >= '0' && prefix[next] <= '9') {
                marked = prefix[next] != '0';
                next = i + 2;
            } else if (prefix[next] == '%') {
                next = i + 2;
            } else if (close != nullptr) {
                marked = true;
                next = static_cast<std::size_t>(close - prefix) + 1;
            }
        }
        i = next;
    }
    return marked;
}

TREVOLK_SCAN_END
