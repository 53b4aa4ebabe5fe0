// The two sources of a tree's folders: a host tree through the host
// calls, and a FAT volume through its reader, whose entries tell all of
// themselves when their folder is read.
#include "tree_source.h"

#include <cstring>
#include <utility>

#include "dos_path.h"
#include "name_rules.h"

namespace {

// Fills `at` from its last place to its first, so a short number gets leading zeros: 7 with a
// count of 2 becomes "07". Digits beyond `count` are dropped, and no ending zero is written.
// `value` must not be negative, since the remainder would then give characters below '0'.
void put_digits(char* at, std::int64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The stored stamp, 14 digits, as one number.
std::int64_t stamp_number(const char* stamp)
{
    // Fourteen digits don't fit in 32 bits. Stamps read as numbers this way keep their order in
    // time, and source_stamp turns them back into the same digits.
    std::int64_t number = 0;
    for (int i = 0; i < 14; ++i)
        number = number * 10 + (stamp[i] - '0');
    return number;
}

// ASCII letters in capitals, in UTF-8, where every byte below 0x80 is a
// character of its own.
std::string in_capitals(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// A FAT entry's name as reports show it and patterns match it.
std::string shown_stored_name(const std::string& stored)
{
    host_name name;
    name_from_shift_jis(stored, name);
    return shown_name(name);
}

// Why DOS cannot name the stored name `name`, or empty.
std::string lower_case_problem(const std::string& name)
{
    reason_text reason;
    if (!find_lower_case(name.data(), name.size(), reason))
        return "";
    return std::string(reason.text, reason.length);
}

// Why an entry with these attributes is not listed, or empty.
std::string attribute_problem(std::uint8_t attributes)
{
    reason_text reason;
    if (!find_attribute_fault(attributes, reason))
        return "";
    return std::string(reason.text, reason.length);
}

} // namespace

bool open_host_tree(tree_source& source, const char* dir, std::string& why)
{
    // A null volume is what each later call tests to take the host's way.
    source.volume = nullptr;
    return open_top_folder(dir, source.top.host, source.top_id, why);
}

bool open_fat_tree(tree_source& source, const fat_volume& volume, const char* dir,
                   std::string& why)
{
    // Only the pointer is kept, so `volume` must outlive `source`.
    source.volume = &volume;
    std::uint32_t cluster = 0;
    std::vector<fat_dir_entry> entries;
    const char* name = dir;
    // Each round reads the folder reached so far, then looks up the next name in it. For `BAK\OLD`
    // the rounds read the root, BAK and OLD, and the third finds no name left, so `entries` then
    // holds the top folder's own entries. A `dir` of nothing but separators stops after the root,
    // cluster 0.
    for (;;) {
        name += std::strspn(name, "\\/");
        std::size_t length = std::strcspn(name, "\\/");
        if (!read_folder(volume, cluster, entries, why))
            return false;
        if (length == 0)
            break;
        // Both sides of the comparison are in their shown form and in capitals, so `bak` finds
        // BAK.
        std::string wanted = in_capitals(shown_argument(std::string(name, length).c_str()));
        const fat_dir_entry* found = nullptr;
        for (const fat_dir_entry& entry : entries)
            if (in_capitals(shown_stored_name(entry.name)) == wanted)
                found = &entry;
        if (found == nullptr) {
            why = "no such directory";
            return false;
        }
        if (!found->folder) {
            why = "not a directory";
            return false;
        }
        // `found` points into `entries`, which the next round's read fills anew, so the cluster is
        // copied out first.
        cluster = found->first_cluster;
        name += length;
    }
    source.top.stored = std::move(entries);
    source.top.handed = 0;
    // On a FAT volume a folder's identity is its first cluster, made here as read_source_folder
    // makes it for entries; open_source_folder takes the cluster back out of it.
    source.top_id = {0, cluster};
    return true;
}

opening open_source_folder(const tree_source& source, host_name_view place_path,
                           const file_id& id, source_folder& folder, std::string& why)
{
    if (source.volume == nullptr)
        return open_folder(source.top.host, place_path, folder.host, why);
    if (!read_folder(*source.volume, static_cast<std::uint32_t>(id.inode), folder.stored, why))
        return opening::failed;
    folder.handed = 0;
    return opening::opened;
}

bool same_folder_still(const tree_source& source, host_name_view place_path, const file_id& id)
{
    if (source.volume != nullptr)
        return true;
    // A folder that can no longer be identified counts as not the same one.
    file_id now{};
    return identify_folder(source.top.host, place_path, now) && now == id;
}

reading read_source_folder(const tree_source& source, source_folder& folder, std::size_t most,
                           folder_entries& found, std::string& why)
{
    if (source.volume == nullptr)
        return read_folder(folder.host, most, found, why);
    host_name name;
    // `handed` lasts from call to call, and `most` limits the whole of `found`, not what one call
    // adds. With 5 stored and `most` 2, an empty `found` gets entries 0 and 1 and the answer is
    // `more`; a call with `most` 4 then goes on at entry 2. With just 2 stored, the loop ends
    // before the limit is tested and the answer is `whole`.
    for (; folder.handed < folder.stored.size(); ++folder.handed) {
        if (found.entries.size() >= most)
            return reading::more;
        const fat_dir_entry& stored = folder.stored[folder.handed];
        name_from_shift_jis(stored.name, name);
        entry_status& entry = found.entries.emplace_back();
        // The name's place is the length of `names` before it is added; the zero put after it is
        // not counted in `name_length`.
        entry.name = static_cast<std::uint32_t>(found.names.size());
        entry.name_length = static_cast<std::uint32_t>(name.size());
        found.names.append(name);
        found.names += host_char(0);
        entry.kind = stored.folder ? host_kind::folder : host_kind::file;
        entry.read_as_folder = stored.folder;
        entry.read_only = (stored.attributes & fat_read_only) != 0;
        entry.stamp_unknown = !stored.stamp_valid;
        // Here `written` is the 14 digits as a number, not a host time, so only source_stamp can
        // read it.
        entry.written = stamp_number(stored.stamp);
        entry.id = {0, stored.first_cluster};
    }
    return reading::whole;
}

std::string look_at_source_entry(const tree_source& source, const source_folder& folder,
                                 folder_entries& found, std::size_t at)
{
    if (source.volume == nullptr) {
        look_at_entry(folder.host, found, at);
        return "";
    }
    // The same index serves `stored` and `found` only while `found` began empty and took this
    // folder's entries alone, in order.
    const fat_dir_entry& stored = folder.stored[at];
    std::string problem;
    // A broken chain is told before an attribute fault. A folder's clusters are not checked here
    // but read when it is opened.
    if (!stored.folder && !check_file_chain(*source.volume, stored, problem))
        return problem;
    return attribute_problem(stored.attributes);
}

dos_spelling spell_source_entry(const tree_source& source, const source_folder& folder,
                                const folder_entries& found, std::size_t at, bool keep_bytes)
{
    if (source.volume == nullptr)
        return spell_for_dos(found.name(found.entries[at]), keep_bytes);
    dos_spelling spelling;
    spelling.name = folder.stored[at].name;
    spelling.spelled = true;
    // The stored bytes are kept even when they have a lower-case problem, which is told beside
    // them.
    spelling.problem = lower_case_problem(spelling.name);
    return spelling;
}

bool source_stamp(const tree_source& source, std::int64_t written, char (&stamp)[15])
{
    if (source.volume != nullptr) {
        put_digits(stamp, written, 14);
        stamp[14] = 0;
        return true;
    }
    std::tm local;
    // The year must fill exactly four digits. Returning before anything is written leaves `stamp`
    // as it was, which work_out_stamp in the walk needs, as it keeps the last stamp for the next
    // entry.
    if (!local_time(written, local) || local.tm_year + 1900 < 1000 || local.tm_year + 1900 > 9999)
        return false;
    put_digits(stamp, local.tm_year + 1900, 4);
    put_digits(stamp + 4, local.tm_mon + 1, 2);
    put_digits(stamp + 6, local.tm_mday, 2);
    put_digits(stamp + 8, local.tm_hour, 2);
    put_digits(stamp + 10, local.tm_min, 2);
    // FAT keeps seconds in steps of two, so 59 becomes 58.
    put_digits(stamp + 12, local.tm_sec / 2 * 2, 2);
    stamp[14] = 0;
    return true;
}

char source_separator(const tree_source& source)
{
    return source.volume != nullptr ? '\\' : shown_separator;
}

std::string folder_inside_itself(const tree_source& source)
{
    if (source.volume != nullptr)
        return "damaged: this folder's entry leads to a folder that holds it, which would be "
               "walked for ever";
    return "link to a folder that holds it, which would be walked for ever";
}

std::string folder_reached_again(const tree_source& source, const std::string& first)
{
    // A FAT volume has no links, so two entries leading to one cluster can only be damage.
    if (source.volume != nullptr)
        return "damaged: its clusters are those of " + first + " as well";
    return "the same folder as " + first + ", reached again through a link";
}
