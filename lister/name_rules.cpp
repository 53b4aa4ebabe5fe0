// The naming rules of both list makers: a name checked as an 8.3 name,
// against the bytes the list and DOS refuse and against the shared path
// rules, with the reason for its first fault; a stored name's letters, an
// entry's attributes, a stored stamp.
#include "name_rules.h"

#include <cstring>

#include "dos_path.h"
#include "entry.h"

namespace {

constexpr std::size_t no_fault = static_cast<std::size_t>(-1);

const char hex_digits[] = "0123456789ABCDEF";

void add_hex_byte(reason_text& reason, unsigned char c)
{
    const char hex[2] = {hex_digits[c >> 4], hex_digits[c & 0x0F]};
    add_bytes(reason, hex, 2);
}

// A name's first fault and its reason: of faults at one byte, the one of a
// lower rank wins: a byte no name may hold, then a piece DOS misreads,
// then the 8.3 form; the length of the whole path comes last.
struct name_fault {
    std::size_t at = no_fault;
    int rank = 0;
    reason_text& reason;
};

enum fault_rank { byte_rank, piece_rank, short_name_rank, path_rank };

// True when a fault at `at` of rank `rank` comes before the one found so
// far; its reason is then to be written afresh.
bool comes_first(name_fault& first, std::size_t at, int rank)
{
    if (!(at < first.at || (at == first.at && rank < first.rank)))
        return false;
    first.at = at;
    first.rank = rank;
    first.reason.length = 0;
    first.reason.text[0] = 0;
    return true;
}

std::size_t find_byte(const char* name, std::size_t length, char c, std::size_t from)
{
    for (std::size_t i = from; i < length; ++i)
        if (name[i] == c)
            return i;
    return no_fault;
}

void short_name_fault(name_fault& first, std::size_t at, const char* name, const char* why)
{
    if (!comes_first(first, at, short_name_rank))
        return;
    add_text(first.reason, "not an 8.3 name: ");
    if (name != nullptr)
        add_byte_named(first.reason, name, at);
    add_text(first.reason, why);
}

// The first fault of the 8.3 form: 1 to 8 bytes, then optionally a full
// stop and 1 to 3 bytes, counted in Shift_JIS bytes. No byte of a
// double-byte character is a full stop.
void find_short_name_fault(const char* name, std::size_t length, name_fault& first)
{
    std::size_t stop = find_byte(name, length, '.', 0);
    std::size_t base = stop == no_fault ? length : stop;
    if (base == 0)
        return short_name_fault(first, 0, nullptr, "byte 1 is a full stop with nothing before it");
    if (base > 8)
        return short_name_fault(first, 8, name, " is past the 8 before the full stop");
    if (stop == no_fault)
        return;
    if (length == stop + 1)
        return short_name_fault(first, stop, name, " is a full stop with nothing after it");
    std::size_t second = find_byte(name, length, '.', stop + 1);
    if (length > stop + 4 && (second == no_fault || stop + 4 < second))
        return short_name_fault(first, stop + 4, name, " is past the 3 after the full stop");
    if (second != no_fault)
        short_name_fault(first, second, name, " is a second full stop");
}

// The faults of the bytes that only the list and DOS's own names refuse:
// white space ends a path in the list, a backslash a folder, and DOS
// refuses brackets in a name. A byte of a Shift_JIS character is none of
// these.
void find_list_byte_fault(const char* name, std::size_t length, name_fault& first)
{
    for (std::size_t i = 0; i < length && i < first.at; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        const char* why = nullptr;
        if (starts_double_byte(name, i, length))
            ++i;
        else if ((c >= 0x09 && c <= 0x0D) || c == 0x20)
            why = " is white space, which ends a path in the list";
        else if (c == '\\')
            why = " is a backslash, which the list reads as a folder's end";
        else if (c == '[' || c == ']')
            why = " is a bracket, which DOS refuses in a name";
        if (why != nullptr && comes_first(first, i, byte_rank)) {
            add_byte_named(first.reason, name, i);
            add_text(first.reason, why);
        }
    }
}

// Writes the reason for a fault the shared path rules find in the name
// (`name`, `length` bytes, at `start` of the path) into `reason`; its
// place in the name in `at`.
void path_fault_reason(const char* name, std::size_t length, std::size_t start, bool is_folder,
                       const path_fault& fault, std::size_t& at, reason_text& reason)
{
    at = fault.at > start ? fault.at - start : 0;
    switch (fault.kind) {
    case path_fault_kind::end_marker:
        add_byte_named(reason, name, at);
        return add_text(reason, " is the byte trevolk reads as the end of a list");
    case path_fault_kind::forbidden_byte:
    case path_fault_kind::bare_pipe:
    case path_fault_kind::bare_caret:
        add_byte_named(reason, name, at);
        add_text(reason, " ");
        return add_text(reason, refused_byte_reason(static_cast<unsigned char>(name[at])));
    case path_fault_kind::lone_lead_byte:
        add_byte_named(reason, name, at);
        return add_text(reason, " starts a Shift_JIS character that has no second byte");
    case path_fault_kind::trail_backslash:
        if (!is_folder) {
            at = length - 1;
            return add_text(reason, "its DOS name ends in byte 0x5C, which the list reads as a "
                                    "folder's backslash");
        }
        add_byte_named(reason, name, at);
        return add_text(reason, " starts a Shift_JIS character that would take the folder's "
                                "backslash as its second byte");
    case path_fault_kind::dot_piece:
        return add_text(reason,
                        "it is made of full stops only, which DOS reads as this folder or one above");
    case path_fault_kind::device_piece: {
        std::size_t end = find_byte(name, length, '.', at);
        if (at == 0) {
            add_text(reason, "it");
        } else {
            add_text(reason, "from ");
            add_byte_named(reason, name, at);
            add_text(reason, " on it");
        }
        add_text(reason, " names the device ");
        add_bytes(reason, name + at, (end == no_fault ? length : end) - at);
        return add_text(reason, ", which DOS has in every folder");
    }
    case path_fault_kind::leading_backslash:
    case path_fault_kind::none:
        break;
    }
    add_text(reason, "a name the DOS command interpreter would misread");
}

// The first fault that the shared path rules, which trevolk reads every
// list path by, find in the name at `start` of `path`. They tell one
// fault of a path, by kind before place: each fault of a byte found is
// made a plain byte and the path asked again, until a piece's fault or
// none is left.
void find_path_rule_fault(const char* path, std::size_t length, std::size_t start, bool is_folder,
                          name_fault& first)
{
    // The check reads a path as a list entry's field, a vector past its end.
    char asked[longest_checked_path + field_slack + 1];
    std::memcpy(asked, path, length);
    std::memset(asked + length, 0, field_slack + 1);
    if (path_is_safe_after(asked, length, start))
        return;
    const char* name = path + start;
    std::size_t name_length = length - start - (is_folder ? 1 : 0);
    for (std::size_t round = 0; round <= length; ++round) {
        path_fault fault = find_path_fault(asked, length);
        if (fault.kind == path_fault_kind::none)
            return;
        bool of_a_piece = fault.kind == path_fault_kind::dot_piece ||
                          fault.kind == path_fault_kind::device_piece;
        reason_text reason;
        std::size_t at;
        path_fault_reason(name, name_length, start, is_folder, fault, at, reason);
        if (comes_first(first, at, of_a_piece ? piece_rank : byte_rank))
            add_bytes(first.reason, reason.text, reason.length);
        if (of_a_piece || fault.kind == path_fault_kind::leading_backslash || fault.at < start)
            return;
        // A digit is no fault of any kind, no half of a Shift_JIS
        // character, and keeps the pieces as they were.
        asked[fault.at] = '0';
    }
}

} // namespace

void add_bytes(reason_text& reason, const char* bytes, std::size_t length)
{
    std::size_t room = reason_text::capacity - 1 - reason.length;
    if (length > room)
        length = room;
    std::memcpy(reason.text + reason.length, bytes, length);
    reason.length += length;
    reason.text[reason.length] = 0;
}

void add_text(reason_text& reason, const char* text)
{
    add_bytes(reason, text, std::strlen(text));
}

void add_number(reason_text& reason, std::size_t number)
{
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    add_bytes(reason, digits + at, sizeof digits - at);
}

void add_byte_named(reason_text& reason, const char* name, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(name[i]);
    add_text(reason, "byte ");
    add_number(reason, i + 1);
    add_text(reason, " (");
    if (c > 0x20 && c < 0x7F && c != '\\') {
        const char shown[4] = {'\'', static_cast<char>(c), '\'', ','};
        add_bytes(reason, shown, 4);
        add_text(reason, " ");
    }
    add_text(reason, "0x");
    add_hex_byte(reason, c);
    add_text(reason, ")");
}

bool find_name_fault(const char* path, std::size_t length, std::size_t start, bool is_folder,
                     reason_text& reason)
{
    const char* name = path + start;
    std::size_t name_length = length - start - (is_folder ? 1 : 0);
    reason_text found;
    name_fault first{no_fault, 0, found};
    find_list_byte_fault(name, name_length, first);
    if (length <= longest_checked_path)
        find_path_rule_fault(path, length, start, is_folder, first);
    find_short_name_fault(name, name_length, first);
    if (length > path_capacity && comes_first(first, name_length, path_rank)) {
        add_text(found, "its path is ");
        add_number(found, length);
        add_text(found, " bytes on DOS, over the ");
        add_number(found, path_capacity);
        add_text(found, " a list holds");
    }
    if (first.at == no_fault)
        return false;
    reason.length = 0;
    add_bytes(reason, found.text, found.length);
    return true;
}

bool find_lower_case(const char* name, std::size_t length, reason_text& reason)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (starts_double_byte(name, i, length)) {
            ++i;
        } else if (name[i] >= 'a' && name[i] <= 'z') {
            reason.length = 0;
            add_text(reason, "byte ");
            add_number(reason, i + 1);
            add_text(reason, " ('");
            add_bytes(reason, name + i, 1);
            add_text(reason, "') is a lower-case letter in a short name, which DOS cannot name: "
                             "it reads every name it is given in capitals");
            return true;
        }
    }
    return false;
}

bool find_attribute_fault(std::uint8_t attributes, reason_text& reason)
{
    bool hidden = (attributes & fat_hidden) != 0;
    bool system = (attributes & fat_system) != 0;
    if (!hidden && !system)
        return false;
    static const char* const what[] = {"system", "hidden", "hidden and system"};
    static const char* const flags[] = {"-s", "-h", "-h -s"};
    int kind = (hidden ? 1 : 0) + (hidden && system ? 1 : 0);
    reason.length = 0;
    add_text(reason, "it is ");
    add_text(reason, what[kind]);
    add_text(reason, ", which DOS's copy and del do not see: exclude it, or clear the attribute "
                     "(attrib ");
    add_text(reason, flags[kind]);
    add_text(reason, ")");
    return true;
}

bool decode_stamp(std::uint16_t date, std::uint16_t time, char* stamp)
{
    static const unsigned char month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned year = 1980 + (date >> 9), month = date >> 5 & 0x0F, day = date & 0x1F;
    unsigned hour = time >> 11, minute = time >> 5 & 0x3F, second = (time & 0x1F) * 2;
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    bool shown = month >= 1 && month <= 12 && day >= 1 && day <= month_days[month - 1] &&
                 !(month == 2 && day == 29 && !leap) && hour <= 23 && minute <= 59 && second <= 58;
    if (!shown) {
        std::memcpy(stamp, "19800101000000", 15);
        return false;
    }
    unsigned fields[6] = {year, month, day, hour, minute, second};
    char* at = stamp;
    for (unsigned i = 0; i < 6; ++i) {
        unsigned digits = i == 0 ? 4 : 2;
        for (unsigned d = digits; d-- > 0;) {
            at[d] = static_cast<char>('0' + fields[i] % 10);
            fields[i] /= 10;
        }
        at += digits;
    }
    *at = '\0';
    return true;
}
