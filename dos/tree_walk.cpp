// The walk of a DOS tree in list order. Each read of a folder keeps, of
// the entries after the last one listed, the first ones in list order
// that its records hold (a heap with the greatest on top); they are
// sorted, and listed from the first, the records of those listed given
// to the folders inside. A folder of more entries than its records is
// read again for the next batch. The records of a folder are those the
// folders above it do not hold, so that a tree as deep as DOS allows is
// walked in any memory, and a folder of 65,534 entries in one read where
// the memory holds them.
#include "tree_walk.h"

#include <cstring>

#include "compare.h"
#include "dos_path.h"
#include "entry.h"
#include "name_rules.h"

namespace {

// A FAT folder holds at most 65,536 entries, `.` and `..` among them.
constexpr std::size_t most_entries = 65536 - 2;

// DOS's codes for a search that found nothing.
constexpr int no_more_files = 18;
constexpr int file_not_found = 2;

// The list is written in blocks of this size.
constexpr std::size_t block_size = 2048;

struct walk_state {
    const walk_machine* machine = nullptr;
    const walk_settings* settings = nullptr;
    walk_outcome outcome;
    bool stopped = false;                  // the list cannot be written
    char pattern[longest_dir + path_capacity + 8] = {};   // DIR and its separator, then the path
    std::size_t prefix_length = 0;
    char path[path_capacity + 16] = {};    // the list path of the entry being listed
    std::size_t path_length = 0;
    char below[2 * path_capacity + 16] = {};   // its path below DIR as patterns match it
    std::size_t below_length = 0;
    char shown_dir[4 * longest_dir + 4] = {};   // DIR as reports show it, with its separator
    std::size_t shown_dir_length = 0;
    std::size_t shown_given_length = 0;    // without the separator added
    char block[block_size + path_capacity + 32] = {};
    std::size_t block_length = 0;
};

bool is_folder(const found_entry& e) { return (e.attributes & fat_folder) != 0; }

// The order of the list: the names, a folder's with its backslash, in
// byte order; one name found twice in the order DOS gave it.
int entry_order(const found_entry& a, const found_entry& b)
{
    char a_key[13];
    char b_key[13];
    std::memcpy(a_key, a.name, a.length);
    std::memcpy(b_key, b.name, b.length);
    std::size_t a_length = a.length;
    std::size_t b_length = b.length;
    if (is_folder(a))
        a_key[a_length++] = '\\';
    if (is_folder(b))
        b_key[b_length++] = '\\';
    int order = byte_order(a_key, a_length, b_key, b_length);
    if (order != 0)
        return order;
    return a.place < b.place ? -1 : (a.place > b.place ? 1 : 0);
}

void put_report(walk_state& state, const char* line, std::size_t length)
{
    state.machine->report(state.machine->context, line, length);
}

// Reports what keeps the entry being listed, whose list path is
// `state.path` (empty: DIR itself), out of the list.
void report_problem(walk_state& state, const char* what, std::size_t what_length)
{
    char line[4 * (path_capacity + 16) + sizeof walk_state::shown_dir + reason_text::capacity + 16];
    std::size_t at = 0;
    std::memcpy(line, "trevlist: ", 10);
    at += 10;
    // The top is named as DIR was given.
    std::size_t dir = state.path_length == 0 ? state.shown_given_length : state.shown_dir_length;
    std::memcpy(line + at, state.shown_dir, dir);
    at += dir;
    std::size_t path = state.path_length;
    // A folder is named without its backslash.
    if (path > 0 && state.path[path - 1] == '\\' &&
        !(path >= 2 && starts_double_byte(state.path, path - 2, path)))
        --path;
    at += shown_bytes(state.path, path, line + at, sizeof line - at);
    line[at++] = ':';
    line[at++] = ' ';
    at += shown_bytes(what, what_length, line + at, sizeof line - at);
    put_report(state, line, at);
    ++state.outcome.problems;
}

void report_reason(walk_state& state, const reason_text& reason)
{
    report_problem(state, reason.text, reason.length);
}

void report_text(walk_state& state, const char* text)
{
    report_problem(state, text, std::strlen(text));
}

// A warning about the entry being listed, which keeps it in the list.
void warn(walk_state& state, const char* text)
{
    std::size_t problems = state.outcome.problems;
    report_text(state, text);
    state.outcome.problems = static_cast<unsigned>(problems);
}

void write_bytes(walk_state& state, const char* bytes, std::size_t length)
{
    if (!state.machine->write(state.machine->context, bytes, length))
        state.stopped = true;
}

// Adds the entry being listed to the block, and writes the block once it
// is whole, unless a problem has made the list useless already.
void write_entry(walk_state& state, const char* stamp)
{
    if (state.outcome.problems != 0)
        return;
    char* line = state.block + state.block_length;
    std::memcpy(line, stamp, 14);
    line[14] = ' ';
    std::memcpy(line + 15, state.path, state.path_length);
    line[15 + state.path_length] = '\r';
    line[16 + state.path_length] = '\n';
    state.block_length += 17 + state.path_length;
    state.outcome.wrote = true;
    if (state.block_length >= block_size) {
        write_bytes(state, state.block, block_size);
        state.block_length -= block_size;
        std::memmove(state.block, state.block + block_size, state.block_length);
    }
}

// The path below DIR of the entry being listed, as patterns match it: its
// folder's, then its name.
std::size_t add_below(walk_state& state, const found_entry& e)
{
    std::size_t start = state.below_length;
    std::memcpy(state.below + start, e.name, e.length);
    return start;
}

// True when a pattern leaves `e` out; each pattern that matches it is
// marked, but a pattern marked already is not tried once it is left out.
bool is_excluded(walk_state& state, const found_entry& e)
{
    const walk_settings& settings = *state.settings;
    if (settings.pattern_count == 0)
        return false;
    std::size_t name_start = add_below(state, e);
    std::string_view path(state.below, name_start + e.length);
    std::string_view name(state.below + name_start, e.length);
    bool found = false;
    for (std::size_t i = 0; i < settings.pattern_count; ++i) {
        walk_pattern& pattern = settings.patterns[i];
        if ((pattern.shape.folders_only && !is_folder(e)) || (found && pattern.matched))
            continue;
        if (!pattern_matches(pattern.shape.text,
                             pattern.shape.whole_path ? path : name, true))
            continue;
        found = true;
        pattern.matched = true;
    }
    return found;
}

// True when the file `e` of the folder being read is the new list.
bool is_the_new_list(walk_state& state, const found_entry& e)
{
    if (is_folder(e) || state.machine->is_new_list == nullptr)
        return false;
    char full[sizeof walk_state::pattern + 16];
    std::size_t folder = state.prefix_length + state.path_length;
    std::memcpy(full, state.pattern, folder);
    std::memcpy(full + folder, e.name, e.length);
    full[folder + e.length] = 0;
    return state.machine->is_new_list(state.machine->context, full);
}

// One read of a folder: the records from `base` on hold, as a heap, the
// first entries after `after` (all, when `after` is null) in list order.
struct folder_pass {
    walk_state* state;
    std::size_t base;
    std::size_t room;          // records it may take
    const found_entry* after;
    bool first;                // the folder's first read: exclusions are counted
    std::size_t held = 0;
    std::size_t placed = 0;    // entries read, `.` and `..` left out
    std::size_t later = 0;     // entries after `after`, held or not
};

void keep(folder_pass& pass, std::size_t at, const found_entry& e)
{
    pass.state->machine->keep(pass.state->machine->context, pass.base + at, e);
}

void fetch(folder_pass& pass, std::size_t at, found_entry& e)
{
    pass.state->machine->fetch(pass.state->machine->context, pass.base + at, e);
}

// Moves the entry `e` at `at` of the heap of `count` down to its place.
void sift_down(folder_pass& pass, std::size_t at, std::size_t count, const found_entry& e)
{
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= count)
            break;
        found_entry larger;
        fetch(pass, child, larger);
        if (child + 1 < count) {
            found_entry right;
            fetch(pass, child + 1, right);
            if (entry_order(right, larger) > 0) {
                larger = right;
                ++child;
            }
        }
        if (entry_order(larger, e) <= 0)
            break;
        keep(pass, at, larger);
        at = child;
    }
    keep(pass, at, e);
}

void sift_up(folder_pass& pass, std::size_t at, const found_entry& e)
{
    while (at > 0) {
        std::size_t parent = (at - 1) / 2;
        found_entry above;
        fetch(pass, parent, above);
        if (entry_order(above, e) >= 0)
            break;
        keep(pass, at, above);
        at = parent;
    }
    keep(pass, at, e);
}

bool take_entry(void* taker, const found_entry& read)
{
    folder_pass& pass = *static_cast<folder_pass*>(taker);
    walk_state& state = *pass.state;
    if (read.name[0] == '.' && (read.length == 1 || (read.length == 2 && read.name[1] == '.')))
        return true;
    if (++pass.placed > most_entries)
        return false;
    found_entry e = read;
    e.place = static_cast<std::uint16_t>(pass.placed - 1);
    if (is_the_new_list(state, e))
        return true;
    if (is_excluded(state, e)) {
        if (pass.first)
            ++state.outcome.excluded;
        return true;
    }
    if (pass.after != nullptr && entry_order(e, *pass.after) <= 0)
        return true;
    ++pass.later;
    if (pass.held < pass.room) {
        sift_up(pass, pass.held++, e);
        return true;
    }
    found_entry top;
    fetch(pass, 0, top);
    if (entry_order(e, top) < 0)
        sift_down(pass, 0, pass.held, e);
    return true;
}

// Sorts the heap in list order.
void sort_held(folder_pass& pass)
{
    for (std::size_t count = pass.held; count > 1; --count) {
        found_entry top;
        found_entry last;
        fetch(pass, 0, top);
        fetch(pass, count - 1, last);
        keep(pass, count - 1, top);
        sift_down(pass, 0, count - 1, last);
    }
}

// Reads the folder whose list path is `state.path` for the batch of
// `pass`; false, with its problem reported, when it cannot be read.
bool read_batch(walk_state& state, folder_pass& pass)
{
    std::memcpy(state.pattern + state.prefix_length, state.path, state.path_length);
    std::memcpy(state.pattern + state.prefix_length + state.path_length, "*.*", 4);
    int error = state.machine->read_folder(state.machine->context, state.pattern, take_entry, &pass);
    state.pattern[state.prefix_length + state.path_length] = 0;
    ++state.outcome.reads;
    if (pass.placed > most_entries) {
        report_text(state, "it holds more than the 65,536 entries, . and .. among them, of a FAT folder");
        return false;
    }
    if (error != 0 && error != no_more_files && error != file_not_found) {
        reason_text reason;
        add_text(reason, "cannot be read: DOS error ");
        add_number(reason, static_cast<std::size_t>(error));
        report_reason(state, reason);
        return false;
    }
    sort_held(pass);
    return true;
}

void walk_folder(walk_state& state, std::size_t base);

// What keeps `e`, whose list path is `state.path`, out of the list, in
// the order trevolk-list --image looks: its attributes, a lower-case
// letter, then the naming rules.
bool find_entry_problem(walk_state& state, const found_entry& e, reason_text& reason)
{
    if (find_attribute_fault(e.attributes, reason) || find_lower_case(e.name, e.length, reason))
        return true;
    return find_name_fault(state.path, state.path_length, state.path_length - e.length -
                                                              (is_folder(e) ? 1 : 0),
                           is_folder(e), reason);
}

// Lists `e`, an entry of the folder whose list path is `state.path`, and
// everything in it if it is a folder, inside the records from `base` on.
void list_entry(walk_state& state, const found_entry& e, std::size_t base)
{
    const std::size_t path_length = state.path_length;
    const std::size_t below_length = state.below_length;
    std::memcpy(state.path + path_length, e.name, e.length);
    state.path_length += e.length;
    if (is_folder(e))
        state.path[state.path_length++] = '\\';
    reason_text reason;
    if (find_entry_problem(state, e, reason)) {
        report_reason(state, reason);
    } else {
        char stamp[15];
        bool known = decode_stamp(e.date, e.time, stamp);
        if (!known)
            warn(state, unknown_stamp_warning);
        if ((e.attributes & fat_read_only) != 0 && !is_folder(e))
            warn(state, read_only_warning);
        write_entry(state, stamp);
        if (is_folder(e)) {
            add_below(state, e);
            state.below_length += e.length;
            state.below[state.below_length++] = '/';
            walk_folder(state, base);
        }
    }
    state.path_length = path_length;
    state.below_length = below_length;
}

// Lists everything in the folder whose list path is `state.path`, its
// batches in the records from `base` on.
void walk_folder(walk_state& state, std::size_t base)
{
    found_entry last{};
    bool any_listed = false;
    for (bool first = true;; first = false) {
        folder_pass pass{&state, base, state.machine->records - base, any_listed ? &last : nullptr,
                         first};
        if (!read_batch(state, pass))
            return;
        // Listed from the first, the records of those listed free for the
        // folders inside: the batch is turned over, its first entry last.
        for (std::size_t i = 0, j = pass.held; i + 1 < j; ++i, --j) {
            found_entry low;
            found_entry high;
            fetch(pass, i, low);
            fetch(pass, j - 1, high);
            keep(pass, i, high);
            keep(pass, j - 1, low);
        }
        for (std::size_t left = pass.held; left > 0 && !state.stopped; --left) {
            fetch(pass, left - 1, last);
            any_listed = true;
            list_entry(state, last, base + left - 1);
        }
        if (state.stopped || pass.later <= pass.held)
            return;
    }
}

// DIR as the folder reads start it: with a backslash after it, unless it
// ends in one or in a drive's colon.
bool set_dir(walk_state& state, const char* dir)
{
    std::size_t length = std::strlen(dir);
    if (length > longest_dir)
        return false;
    std::memcpy(state.pattern, dir, length);
    state.shown_dir_length = shown_bytes(dir, length, state.shown_dir, sizeof state.shown_dir);
    state.shown_given_length = state.shown_dir_length;
    bool ends = length > 0 && (dir[length - 1] == ':' || dir[length - 1] == '/' ||
                               (dir[length - 1] == '\\' &&
                                !(length >= 2 && starts_double_byte(dir, length - 2, length))));
    if (length > 0 && !ends) {
        state.pattern[length++] = '\\';
        state.shown_dir[state.shown_dir_length++] = '\\';
    }
    state.pattern[length] = 0;
    state.prefix_length = length;
    return true;
}

} // namespace

std::size_t shown_bytes(const char* bytes, std::size_t length, char* into, std::size_t room)
{
    static const char hex[] = "0123456789ABCDEF";
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != 0x7F) {
            if (at + 1 > room)
                break;
            into[at++] = static_cast<char>(c);
        } else {
            if (at + 4 > room)
                break;
            into[at++] = '\\';
            into[at++] = 'x';
            into[at++] = hex[c >> 4];
            into[at++] = hex[c & 0x0F];
        }
    }
    return at;
}

walk_outcome walk_tree(const walk_machine& machine, const walk_settings& settings)
{
    static walk_state state;
    state = walk_state();
    state.machine = &machine;
    state.settings = &settings;
    if (!set_dir(state, settings.dir)) {
        report_text(state, "its path is too long for DOS");
        return state.outcome;
    }
    walk_folder(state, 0);
    if (!state.stopped && state.block_length != 0 &&
        (state.outcome.problems == 0 || settings.straight))
        write_bytes(state, state.block, state.block_length);
    state.outcome.whole = !state.stopped;
    return state.outcome;
}
