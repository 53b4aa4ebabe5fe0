// The list maker's naming rules that need no hosted library, so that
// trevolk-list and the DOS list maker hold one copy of them: a name's
// first fault as DOS, its command interpreter and the list see it, a
// stored name's lower-case letter, the attributes DOS's copy and del pass
// over, and a stored date and time as a stamp. Each reason is written into
// a buffer of its own, as bytes.
#ifndef TREVOLK_LISTER_NAME_RULES_H
#define TREVOLK_LISTER_NAME_RULES_H

#include <cstddef>
#include <cstdint>

// A reason's text, zero-terminated, cut at its capacity: every reason
// these rules write fits.
struct reason_text {
    static constexpr std::size_t capacity = 1024;
    char text[capacity];
    std::size_t length = 0;
};

void add_bytes(reason_text& reason, const char* bytes, std::size_t length);
void add_text(reason_text& reason, const char* text);
void add_number(reason_text& reason, std::size_t number);

// "byte 3 ('*', 0x2A)": byte `i` of `name`, counting from 1.
void add_byte_named(reason_text& reason, const char* name, std::size_t i);

// The longest list path whose name's fault is found by every rule: far
// beyond the list's own limit, and beyond any name a host holds.
constexpr std::size_t longest_checked_path = 1024;

// Why DOS or the list cannot hold the name at `start` of the list path
// `path` (`length` bytes, a folder's with its backslash), whose bytes
// before `start` were checked as its folder's own: its first fault, in
// `reason`. False, and `reason` untouched, when it can.
bool find_name_fault(const char* path, std::size_t length, std::size_t start, bool is_folder,
                     reason_text& reason);

// Why DOS cannot name the stored name `name`: a lower-case letter, which
// DOS turns into a capital in any name it is given. False when it has none.
bool find_lower_case(const char* name, std::size_t length, reason_text& reason);

// The attribute bits of a FAT entry, as DOS's directory calls give them.
constexpr std::uint8_t fat_read_only = 0x01;
constexpr std::uint8_t fat_hidden = 0x02;
constexpr std::uint8_t fat_system = 0x04;
constexpr std::uint8_t fat_volume_label = 0x08;
constexpr std::uint8_t fat_folder = 0x10;
constexpr std::uint8_t fat_archive = 0x20;

// Why an entry with these attributes is not listed: DOS's copy and del
// pass over hidden and system files, so that the script would miss or
// delete it. False when it is neither.
bool find_attribute_fault(std::uint8_t attributes, reason_text& reason);

// What the list maker warns of a read-only file it lists, and of an entry
// whose stored date or time no clock shows.
constexpr char read_only_warning[] =
    "read-only, which DOS can neither delete nor copy over (attrib -r clears it)";
constexpr char unknown_stamp_warning[] =
    "its date or time is one no clock shows, listed as 19800101000000";

// A FAT entry's write date and time as "YYYYMMDDhhmmss" and a zero in
// `stamp`; false, and the lowest stamp, where no clock shows them.
bool decode_stamp(std::uint16_t date, std::uint16_t time, char* stamp);

#endif
