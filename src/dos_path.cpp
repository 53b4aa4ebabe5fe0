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
        if (is_lead_byte(static_cast<unsigned char>(c)))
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

// The lead bytes, every match exact. Flipping bit 0x20 moves their two
// ranges, and no other byte, to one: 0x81-0x9F to 0xA1-0xBF, 0xE0-0xFC to
// 0xC0-0xDC.
constexpr unsigned char lead_flip = 0x20;
static_assert((lead_low_first ^ lead_flip) == 0xA1 && (lead_low_last ^ lead_flip) + 1 == (lead_high_first ^ lead_flip),
              "the lead ranges meet once flipped");

inline byte_vector lead_bytes(byte_vector v)
{
    return high_bytes_between(bits_flipped(v, lead_flip), lead_low_first ^ lead_flip, lead_high_last ^ lead_flip);
}

bool is_lead_byte(unsigned char c)
{
    return in_class(c, lead);
}

// The bytes a second byte can be, every match exact.
inline byte_vector trail_bytes(byte_vector v)
{
    return bytes_between(v, 0x40, 0x7E) | high_bytes_between(v, 0x80, 0xFC);
}

// A `|` or a `^`, every match exact.
inline byte_vector trail_only_bytes(byte_vector v)
{
    return bytes_one_of(v, '|', '^');
}

// The lowest bit of the lanes of a mask, of every lane, of the even ones
// (byte 0, 2, ...) or of the odd ones.
constexpr match_mask lane_lows(bool even, bool odd)
{
    match_mask lows = 0;
    for (std::size_t i = 0; i < vector_size; ++i)
        if (i % 2 == 0 ? even : odd)
            lows |= match_mask(1) << (i * lane_bits);
    return lows;
}

// The faults of the pairs among the `n` bytes of `v`, where a character
// starts, at most `vector_size` of them, read with no branch. When
// `to_end` they end the path and are fewer than `vector_size`, and
// `ends_in_backslash` says whether the last is a backslash; else the run
// of lead bytes they may end in is left to be read with the bytes after
// it. The lanes just after a run of lead bytes of odd length, from
// wherever it starts, are those of second bytes outside a run: adding a
// run's first lane carries through the run to the lane after it, whose
// parity against the run's start is the run's length.
inline bool pairs_in_vector_are_sound(byte_vector v, std::size_t n, bool to_end, bool ends_in_backslash)
{
    constexpr match_mask lows = lane_lows(true, true);
    constexpr match_mask even_lows = lane_lows(true, false);
    constexpr match_mask odd_lows = lane_lows(false, true);
    match_mask inside = n < vector_size ? (match_mask(1) << (n * lane_bits)) - 1 : ~match_mask(0);
    match_mask leads = match_lanes(lead_bytes(v)) & inside;
    match_mask starts = leads & ~(leads << lane_bits) & lows;
    match_mask after_even = (leads + (starts & even_lows)) & ~leads;
    match_mask after_odd = (leads + (starts & odd_lows)) & ~leads;
    match_mask seconds = (after_even & odd_lows) | (after_odd & even_lows);
    seconds &= to_end ? ~match_mask(0) : inside;
    match_mask bad_second = seconds & ~(match_lanes(trail_bytes(v)) & inside);
    match_mask lone = match_lanes(trail_only_bytes(v)) & inside & lows & ~seconds;
    bool final_backslash = to_end && ends_in_backslash && (seconds >> ((n - 1) * lane_bits) & 1) != 0;
    return (bad_second | lone) == 0 && !final_backslash;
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

// True when the Shift_JIS pairs of a path, which can be read `field_slack`
// bytes past its end, hold no fault that `find_pair_fault` finds at byte
// `from` or later, or that a change from `from` on may have made in the
// character before it, or in the last character, which a final backslash
// may end. A character starts right after every byte that is not a lead
// byte, a single byte and a second byte alike, so the reading starts after
// the last such byte before `from` and before the last byte, and goes a
// vector at a time. Each vector after the first starts after the last
// byte before the last of the one before that is not a lead byte, so that
// the last vector holds at least the path's last byte.
bool pairs_are_sound_from(const char* path, std::size_t length, std::size_t from)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    std::size_t at = from < length ? from : length - 1;
    while (at > 0 && is_lead_byte(p[at - 1]))
        --at;
    while (length - at >= vector_size) {
        if (!pairs_in_vector_are_sound(load_vector(path + at), vector_size, false, false))
            return false;
        std::size_t next = at + vector_size - 1;
        while (next > at && is_lead_byte(p[next - 1]))
            --next;
        // Lead bytes alone are pairs two by two.
        at = next > at ? next : at + vector_size - 2;
    }
    return pairs_in_vector_are_sound(load_vector(path + at), length - at, true, p[length - 1] == '\\');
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
// its Shift_JIS pairs that the bytes from `from` on may have made. The
// pairs are read once a byte asks for it.
bool has_bad_byte(const char* path, std::size_t length, std::size_t from)
{
    bool pairs = pairs_may_have_changed(path, length, from);
    std::size_t at = padded_find(path, from, length, odd_bytes);
    if (at < length && !is_forbidden_byte(static_cast<unsigned char>(path[at]))) {
        pairs = true;
        at = padded_find(path, at + 1, length, forbidden_bytes);
    }
    return at < length || (pairs && !pairs_are_sound_from(path, length, from));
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

// The bytes of a changed name that need a closer look, or stand only as a
// last byte: every one that does in `odd_bytes`, and the backslash.
inline byte_vector unplain_bytes(byte_vector v)
{
    return bytes_in<forbidden | trail_only | high | piece_end>(v);
}

// Of those, the ones a Shift_JIS name holds no more of than a plain one:
// the bytes that never stand in a name, and the backslash.
inline byte_vector stop_bytes(byte_vector v)
{
    return bytes_in<forbidden | piece_end>(v);
}

// The first byte from `from` on, before `length`, that needs a closer look
// or is a backslash, or `length`: out of line, for a change longer than a
// vector of 16 bytes, which is rare, so that the check of a short one keeps
// no register for its loop. A vector of 8 bytes holds the change of a name
// less often, and keeps its loop in line.
[[gnu::noinline]] std::size_t unplain_from(const char* path, std::size_t from, std::size_t length)
{
    return padded_find(path, from, length, unplain_bytes);
}

// The name of a plain last piece that starts at `piece`: not at the
// path's start where the first byte is refused, a base that is not empty,
// and a device looked for only where the base has a device's length.
inline bool name_is_plain(const char* path, std::size_t length, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    bool first = piece == 0 && (p[0] == end_marker || p[0] == '\\');
    // A base of a device's length ends in the piece's first vector; one
    // that does not is longer.
    std::size_t base = first_match_or_size(matches(base_ends(load_vector(path + piece))));
    base = base < length - piece ? base : length - piece;
    return !first && base != 0 && !is_device_base(path + piece, base);
}

// True when the byte of a change `unplain` bytes in that needs a closer
// look and every one after it that does are Shift_JIS bytes, a `|` or a
// `^` (or a final backslash), the name is plain and the pairs are sound:
// each found by a scan of its own.
inline bool change_is_plain_by_scans(const char* path, std::size_t length, std::size_t same,
                                     std::size_t piece, std::size_t unplain)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    bool ends_in_backslash = p[length - 1] == '\\';
    std::size_t left = length - same;
    if (unplain < left && !(unplain == left - 1 && ends_in_backslash)) {
        if (!in_class(p[same + unplain], trail_only | high))
            return false;
        std::size_t stop = padded_find(path, same + unplain + 1, length, stop_bytes) - same;
        if (stop < left && !(stop == left - 1 && ends_in_backslash))
            return false;
    }
    return name_is_plain(path, length, piece) && pairs_are_sound_from(path, length, same);
}

// The rest of `last_piece_is_plain`, for a change whose first byte that
// needs a closer look is `unplain` bytes in, or whose pairs need a look,
// and whose first vector's lanes of those bytes are `unplain_lanes`: as
// `change_is_plain_by_scans`. Where every match is exact, and one vector
// from the last byte before `same` that is not a lead byte holds the rest
// of the path, as it mostly does, that vector alone is read: the bytes
// refused there are those of `unplain_lanes` neither from 0x80 on nor a
// `|` or `^`, and its pairs are read as `pairs_are_sound_from` reads them.
// Out of line, and called last: a plain name never comes here, and its
// check saves no register for it.
[[gnu::noinline]] bool shift_jis_piece_is_plain(const char* path, std::size_t length, std::size_t same,
                                                std::size_t piece, std::size_t unplain,
                                                match_mask unplain_lanes)
{
    if (!every_match_exact)
        return change_is_plain_by_scans(path, length, same, piece, unplain);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    std::size_t at = same < length ? same : length - 1;
    while (at > 0 && is_lead_byte(p[at - 1]))
        --at;
    std::size_t n = length - at;
    if (n >= vector_size)
        return change_is_plain_by_scans(path, length, same, piece, unplain);
    bool ends_in_backslash = p[length - 1] == '\\';
    byte_vector v = load_vector(path + at);
    constexpr match_mask lane = (match_mask(1) << lane_bits) - 1;
    match_mask inside = (match_mask(1) << (n * lane_bits)) - 1;
    match_mask kept_end = ends_in_backslash ? ~(lane << ((n - 1) * lane_bits)) : ~match_mask(0);
    match_mask refused = (unplain_lanes << ((same - at) * lane_bits)) & inside & kept_end &
                         ~match_lanes(high_bytes_between(v, 0x80, 0xFF) | trail_only_bytes(v));
    return refused == 0 && pairs_in_vector_are_sound(v, n, true, ends_in_backslash) &&
           name_is_plain(path, length, piece);
}

} // namespace

bool path_is_safe_from(const char* path, std::size_t length, std::size_t same, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    if (same == 0 && (p[0] == end_marker || p[0] == '\\'))
        return false;
    return !has_bad_byte(path, length, same) && !has_bad_piece(path, length, piece);
}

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
// byte from `same` on that never stands in a name, no backslash before the
// last byte, sound Shift_JIS pairs, a base that is not empty, and a device
// looked for only where the base has a device's length. The bytes before
// `same` were checked with the path before, and a `|` or a Shift_JIS
// character among them keeps what it was, unless a byte from 0x80 on
// stands right before `same` or before a final backslash: then, or when
// the change holds a byte from 0x80 on, a `|` or a `^`, the pairs are read
// from the last byte before the change that is not a lead byte. A
// backslash in the change (a second byte 0x5C too, where DOS splits the
// name), a piece of full stops and the first byte of a path go the longer
// way. For a plain name each test is made whatever the others find, with
// no branch on the name's length: the lines of a list bring names of every
// length in no order.
bool last_piece_is_plain(const char* path, std::size_t length, std::size_t same, std::size_t piece)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    bool ends_in_backslash = p[length - 1] == '\\';
    // Mostly one vector holds the whole change.
    std::size_t left = length - same;
    match_mask first_lanes = matches(unplain_bytes(load_vector(path + same)));
    std::size_t unplain = first_match_or_size(first_lanes);
    if (vector_size >= 16) {
        if (unplain == vector_size && left > vector_size)
            unplain = unplain_from(path, same + vector_size, length) - same;
    } else {
        for (std::size_t i = vector_size; unplain == i && i < left; i += vector_size)
            unplain = i + first_match_or_size(matches(unplain_bytes(load_vector(path + same + i))));
    }
    bool plain = unplain >= left || (unplain == left - 1 && ends_in_backslash);
    bool pairs = (same != 0 && in_class(p[same - 1], high)) ||
                 (ends_in_backslash && length >= 2 && in_class(p[length - 2], high));
    if (!plain || pairs)
        return shift_jis_piece_is_plain(path, length, same, piece, unplain, first_lanes);
    return name_is_plain(path, length, piece);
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
