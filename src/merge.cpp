// The merge loop and the command lines it writes.
#include "merge.h"

#include <cstring>
#include <new>

#include "compare.h"

namespace {

// `word`, then a drive prefix as given and a path as the batch file spells it.
void put_command(script_output& out, const char* word, const char* drive, const char* path,
                 std::size_t length)
{
    put_text(out, word);
    put_text(out, drive);
    put_path(out, path, length);
}

void write_copy(script_output& out, const char* src_drive, const char* dst_drive,
                const list_entry& source)
{
    put_command(out, "copy ", src_drive, source.path, source.path_length);
    put_command(out, " ", dst_drive, source.path, source.path_length);
    end_line(out);
}

void write_line(script_output& out, const char* word, const char* drive, const list_entry& entry)
{
    put_command(out, word, drive, entry.path, entry.path_length);
    end_line(out);
}

// The stamp order of a file in both lists: true when the source is newer.
bool source_is_newer(const list_entry& source, const list_entry& destination)
{
    return padded_byte_order(source.stamp, source.stamp_length, destination.stamp,
                             destination.stamp_length) > 0;
}

// Reads the next entry; on a list that cannot be used writes its message.
bool advance(list_file& list, list_entry& entry, script_output& out)
{
    switch (read_entry(list, entry)) {
    case read_status::entry:
    case read_status::end_of_list:
        return true;
    case read_status::read_error:
        put_list_message(out, list.name, 0, "read error");
        return false;
    case read_status::too_long:
        put_list_message(out, list.name, list.failure_line, "entry too long");
        return false;
    case read_status::bad_path:
        put_list_message(out, list.name, list.failure_line, "bad path");
        return false;
    case read_status::not_sorted:
        put_list_message(out, list.name, list.failure_line, "not sorted");
        return false;
    }
    return false;
}

void write_removals(script_output& out, const char* dst_drive, const removal_stack& stack)
{
    for (const removal_node* node = stack.top; node != nullptr; node = node->next) {
        put_command(out, "rd ", dst_drive, node->name, std::strlen(node->name));
        end_line(out);
    }
}

} // namespace

removal_stack::~removal_stack()
{
    while (top != nullptr) {
        removal_node* below = top->next;
        delete[] top->name;
        delete top;
        top = below;
    }
}

bool push_removal(removal_stack& stack, const char* name, std::size_t length)
{
    removal_node* node = new (std::nothrow) removal_node;
    if (node == nullptr)
        return false;
    node->name = new (std::nothrow) char[length + 1];
    if (node->name == nullptr) {
        delete node;
        return false;
    }
    std::memcpy(node->name, name, length + 1);
    node->next = stack.top;
    stack.top = node;
    return true;
}

merge_status merge(list_file& source, list_file& destination, const char* src_drive,
                   const char* dst_drive, script_output& out)
{
    // Zeroed: the reader moves whole words, past a token's end too.
    list_entry src{};
    list_entry dst{};
    removal_stack removals;

    if (!advance(source, src, out) || !advance(destination, dst, out))
        return merge_status::list_failed;
    // Leading bytes the two current paths are known to share: after a path
    // found in both lists, each new path shares with that one what its
    // reader saw it share with the path before it.
    std::size_t known = 0;
    while (!at_end(src) || !at_end(dst)) {
        bool next_src = false;
        bool next_dst = false;
        switch (compare_entries(src, dst, known)) {
        case SRC_ONLY_FILE:
            write_copy(out, src_drive, dst_drive, src);
            next_src = true;
            break;
        case DST_ONLY_FILE:
            write_line(out, "del ", dst_drive, dst);
            next_dst = true;
            break;
        case SAME_FILE:
            if (source_is_newer(src, dst))
                write_copy(out, src_drive, dst_drive, src);
            next_src = next_dst = true;
            break;
        case SRC_ONLY_DIR:
            write_line(out, "md ", dst_drive, src);
            next_src = true;
            break;
        case DST_ONLY_DIR:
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
        if (next_src && !advance(source, src, out))
            return merge_status::list_failed;
        if (next_dst && !advance(destination, dst, out))
            return merge_status::list_failed;
        known = 0;
        if (next_src && next_dst)
            known = source.shared_length < destination.shared_length ? source.shared_length
                                                                      : destination.shared_length;
    }
    write_removals(out, dst_drive, removals);
    return merge_status::done;
}
