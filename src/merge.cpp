// The merge loop, the command lines it writes, the copies it holds back,
// the length check on every line, and the stack of directories held back
// for rd.
#include "merge.h"

#include <cstring>

#include "compare.h"
#include "nested_tree.h"

TREVOLK_SCAN_BEGIN

namespace {

// The parts of each command that are the same in every line: the command
// word and a drive prefix as given, built once.
struct command_writer {
    script_output& out;
    command_text copy_head;     // "copy " and the source drive
    command_text copy_middle;   // " " and the destination drive
    command_text del_head;
    command_text md_head;
    command_text rd_head;
};

// Writes the copy of `path` from the source to the destination; false,
// and nothing written, when DOS would cut the line.
bool put_copy(const command_writer& w, const char* path, std::size_t length)
{
    return put_command(w.out, w.copy_head, &w.copy_middle, path, length);
}

bool copy_fits(const command_writer& w, const char* path, std::size_t length)
{
    return path_command_fits(w.copy_head, &w.copy_middle, path, length);
}

// The stamp order of a file in both lists: true when the source is newer.
bool source_is_newer(const list_entry& source, const list_entry& destination)
{
    return padded_byte_order(source.stamp, source.stamp_length, destination.stamp,
                             destination.stamp_length) > 0;
}

// Writes the message for a list that cannot be used. Out of line: the
// merge loop that reads every entry keeps fewer values live for it.
[[gnu::noinline]] bool report_list(const list_file& list, const list_entry& entry, read_status status,
                                   script_output& out)
{
    put_list_message(out, list_name(list), entry.line, {failure_text(status)});
    return false;
}

// True when `status` lets the merge go on; on a list that cannot be used
// writes its message.
[[gnu::always_inline]] inline bool usable(const list_file& list, const list_entry& entry, read_status status,
                                          script_output& out)
{
    return !read_failed(status) || report_list(list, entry, status, out);
}

// Reads the next entry; on a list that cannot be used writes its message.
[[gnu::always_inline]] inline bool advance(list_file& list, list_entry& entry, script_output& out)
{
    return usable(list, entry, read_entry(list, entry), out);
}

// Reads the next entry of `list` after an entry found in it alone: mostly
// the path the other list holds now.
[[gnu::always_inline]] inline bool advance_beside(list_file& list, list_entry& entry, const list_file& other,
                                                  script_output& out)
{
    return usable(list, entry, read_entry_beside(list, entry, other), out);
}

// Reads the next entry of both lists after a path found in both.
bool advance_both(list_file& source, list_entry& src, list_file& destination, list_entry& dst,
                  script_output& out)
{
    both_status status = read_after_same(source, src, destination, dst);
    return usable(source, src, status.source, out) && usable(destination, dst, status.destination, out);
}

// Stops the run at the current entry of `list`, whose command DOS would cut.
merge_status refuse_command(script_output& out, const list_file& list, const list_entry& entry)
{
    put_list_message(out, list_name(list), entry.line, {command_too_long_text});
    return merge_status::list_failed;
}

// What the run says of an entry of one tree's list that lies in the
// folder the other tree's prefix names.
constexpr const char* source_in_destination_text = "the script would delete or overwrite its own source";
constexpr const char* destination_in_source_text = "the script would copy the backup into itself";

// Stops the run at an entry of the outer tree's list that lies in the inner
// tree's folder: "src_drive C:\BAK\SRC\ lies inside dst_drive C:\BAK\ as
// SRC\, which this list holds: ...", the folder as the list spells it.
[[gnu::noinline]] merge_status refuse_nested(script_output& out, const nested_tree& tree, const list_file& list,
                                             const list_entry& entry, const char* src_drive, const char* dst_drive)
{
    bool source_inside = tree.nesting == tree_nesting::source_in_destination;
    put_list_message(out, list_name(list), entry.line,
                     {source_inside ? "src_drive " : "dst_drive ", source_inside ? src_drive : dst_drive,
                      source_inside ? " lies inside dst_drive " : " lies inside src_drive ",
                      source_inside ? dst_drive : src_drive, " as ", text_piece(entry.path, tree.length),
                      ", which this list holds: ",
                      source_inside ? source_in_destination_text : destination_in_source_text});
    return merge_status::list_failed;
}

// Writes the rd of the newest held-back folder and lets it go. Its length
// was checked when the folder was met. Out of line, as report_list.
[[gnu::noinline]] void write_removal(const command_writer& w, removal_stack& removals)
{
    char field[removal_field];
    std::size_t length = 0;
    const char* name = top_removal(removals, field, length);
    put_command(w.out, w.rd_head, nullptr, name, length);
    pop_removal(removals);
}

// Source-only files whose copy waits. While the destination's current
// entry begins with such a file's path followed by a byte at or below the
// backslash, the destination may yet list a folder of that name, and a copy
// written now would land inside it. A file held while another is held
// sorts between it and the destination's entry, so it begins with that
// one's path: the newest path holds every held path as a prefix, each kept
// as its length, and no more can be held than a path has bytes.
constexpr std::size_t no_folder = static_cast<std::size_t>(-1);

struct held_copies {
    char path[path_capacity + 1 + field_slack];
    std::size_t count = 0;
    std::size_t length[path_capacity];
    // The removal stack's size before the destination-only folder of the
    // same name was pushed, or `no_folder`.
    std::size_t folder_depth[path_capacity];
};

bool folder_may_follow(const char* path, std::size_t length, const list_entry& destination)
{
    return !at_end(destination) && destination.path_length > length &&
           static_cast<unsigned char>(destination.path[length]) <= '\\' &&
           std::memcmp(destination.path, path, length) == 0;
}

void hold_copy(held_copies& held, const list_entry& source)
{
    std::memcpy(held.path, source.path, source.path_length);
    held.length[held.count] = source.path_length;
    held.folder_depth[held.count] = no_folder;
    ++held.count;
}

// Called for a destination-only folder, before it is pushed: when it has
// the newest held file's name, the file's copy waits for its removal.
void note_folder(held_copies& held, const list_entry& destination, const removal_stack& removals)
{
    if (held.count == 0)
        return;
    std::size_t top = held.count - 1;
    if (destination.path_length == held.length[top] &&
        std::memcmp(destination.path, held.path, held.length[top]) == 0)
        held.folder_depth[top] = removals.size;
}

// Writes the held copies that the destination's current entry no longer
// keeps waiting, the newest first, each right after the rd of its folder
// and of every folder found inside it; those get no rd at the end.
void release_copies(const command_writer& w, held_copies& held, removal_stack& removals,
                    const list_entry& destination)
{
    while (held.count != 0 && !folder_may_follow(held.path, held.length[held.count - 1], destination)) {
        --held.count;
        std::size_t depth = held.folder_depth[held.count];
        while (depth != no_folder && removals.size > depth)
            write_removal(w, removals);
        // Its length was checked when it was held.
        put_copy(w, held.path, held.length[held.count]);
    }
}

void write_removals(const command_writer& w, removal_stack& removals)
{
    while (removals.size != 0)
        write_removal(w, removals);
}

} // namespace

merge_status merge(list_file& source, list_file& destination, const char* src_drive,
                   const char* dst_drive, script_output& out)
{
    const command_writer w{out, make_command_text("copy ", src_drive), make_command_text(" ", dst_drive),
                           make_command_text("del ", dst_drive), make_command_text("md ", dst_drive),
                           make_command_text("rd ", dst_drive)};
    // Zeroed: the reader moves whole words, past a token's end too.
    list_entry src{};
    list_entry dst{};
    removal_stack removals;
    held_copies held{};
    // Where one tree lies inside the other, every entry of the outer tree's
    // list is looked at on its own, for the inner tree's folder.
    const nested_tree nested = find_nested_tree(src_drive, dst_drive);
    const bool watch_source = nested.nesting == tree_nesting::destination_in_source;
    const bool watch_destination = nested.nesting == tree_nesting::source_in_destination;
    const bool watching = watch_source || watch_destination;
    auto holds_inner_tree = [&](bool read_src, bool read_dst) {
        return (watch_source && read_src && lies_in_folder(src.path, src.path_length, nested)) ||
               (watch_destination && read_dst && lies_in_folder(dst.path, dst.path_length, nested));
    };
    auto refuse_inner_tree = [&] {
        return watch_source ? refuse_nested(out, nested, source, src, src_drive, dst_drive)
                            : refuse_nested(out, nested, destination, dst, src_drive, dst_drive);
    };

    if (!advance(source, src, out) || !advance(destination, dst, out))
        return merge_status::list_failed;
    if (watching && holds_inner_tree(true, true))
        return refuse_inner_tree();
    // Leading bytes the two current paths are known to share: after a path
    // found in both lists, each new path shares with that one what its
    // reader saw it share with the path before it.
    std::size_t known = 0;
    while (!at_end(src) || !at_end(dst)) {
        bool next_src = false;
        bool next_dst = false;
        switch (compare_entries(src, dst, known)) {
        case SRC_ONLY_FILE:
            if (folder_may_follow(src.path, src.path_length, dst)) {
                if (!copy_fits(w, src.path, src.path_length))
                    return refuse_command(out, source, src);
                hold_copy(held, src);
            } else if (!put_copy(w, src.path, src.path_length)) {
                return refuse_command(out, source, src);
            }
            next_src = true;
            break;
        case DST_ONLY_FILE:
            if (!put_command(out, w.del_head, nullptr, dst.path, dst.path_length))
                return refuse_command(out, destination, dst);
            next_dst = true;
            break;
        case SAME_FILE:
            if (source_is_newer(src, dst) && !put_copy(w, src.path, src.path_length))
                return refuse_command(out, source, src);
            next_src = next_dst = true;
            break;
        case SRC_ONLY_DIR:
            if (!put_command(out, w.md_head, nullptr, src.path, src.path_length))
                return refuse_command(out, source, src);
            next_src = true;
            break;
        case DST_ONLY_DIR:
            // Checked now, so that a run that stops writes no rd at all.
            if (!path_command_fits(w.rd_head, nullptr, dst.path, dst.path_length))
                return refuse_command(out, destination, dst);
            note_folder(held, dst, removals);
            if (!push_removal(removals, dst.path, dst.path_length)) {
                put_out_of_memory(out);
                return merge_status::out_of_memory;
            }
            next_dst = true;
            break;
        case SAME_DIR:
            next_src = next_dst = true;
            break;
        }
        if (out.failed)
            return merge_status::output_failed;
        // With copies held, every destination entry is looked at on its own.
        bool read;
        if (next_src && next_dst)
            read = held.count == 0 && !watching ? advance_both(source, src, destination, dst, out)
                                                : advance(source, src, out) && advance(destination, dst, out);
        else if (next_src)
            read = advance_beside(source, src, destination, out);
        else
            read = advance_beside(destination, dst, source, out);
        if (!read)
            return merge_status::list_failed;
        if (watching && holds_inner_tree(next_src, next_dst))
            return refuse_inner_tree();
        if (next_dst && held.count != 0)
            release_copies(w, held, removals, dst);
        known = 0;
        if (next_src && next_dst)
            known = src.shared_length < dst.shared_length ? src.shared_length : dst.shared_length;
    }
    write_removals(w, removals);
    return out.failed ? merge_status::output_failed : merge_status::done;
}

TREVOLK_SCAN_END
