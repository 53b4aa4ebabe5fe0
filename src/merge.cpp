// The merge loop, the command lines it writes, and the script's writer.
#include "merge.h"

#include <cstring>
#include <new>

#include "compare.h"

#if defined(_WIN32) || defined(__MSDOS__) || defined(__DJGPP__)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr std::size_t output_block = 64 * 1024;

void flush_buffer(script_output& out)
{
    if (out.used != 0 && !out.failed &&
        std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
        out.failed = true;
    out.used = 0;
}

// A path as the batch file must spell it: `%` starts a variable there, so
// each one is written twice.
void put_path(script_output& out, const char* path, std::size_t length)
{
    const char* end = path + length;
    for (;;) {
        const char* percent =
            static_cast<const char*>(std::memchr(path, '%', static_cast<std::size_t>(end - path)));
        if (percent == nullptr) {
            put_bytes(out, path, static_cast<std::size_t>(end - path));
            return;
        }
        put_bytes(out, path, static_cast<std::size_t>(percent + 1 - path));
        put_bytes(out, "%", 1);
        path = percent + 1;
    }
}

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

void use_binary_output()
{
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#elif defined(__MSDOS__) || defined(__DJGPP__)
    setmode(fileno(stdout), O_BINARY);
    setmode(fileno(stderr), O_BINARY);
#endif
}

bool open_output(script_output& out, std::FILE* file)
{
    out.buffer.reset(new (std::nothrow) char[output_block]);
    out.file = file;
    out.used = 0;
    out.failed = false;
    return out.buffer != nullptr;
}

void put_bytes(script_output& out, const char* bytes, std::size_t length)
{
    if (length > output_block - out.used) {
        flush_buffer(out);
        if (length > output_block) {
            if (!out.failed && std::fwrite(bytes, 1, length, out.file) != length)
                out.failed = true;
            return;
        }
    }
    std::memcpy(out.buffer.get() + out.used, bytes, length);
    out.used += length;
}

void put_text(script_output& out, const char* text)
{
    put_bytes(out, text, std::strlen(text));
}

void end_line(script_output& out)
{
    put_bytes(out, "\r\n", 2);
}

bool finish_output(script_output& out)
{
    flush_buffer(out);
    if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0)
        out.failed = true;
    return !out.failed;
}

void put_list_message(script_output& out, const char* name, unsigned long line, const char* what)
{
    put_text(out, name);
    if (line != 0) {
        char number[24];
        std::snprintf(number, sizeof number, "(%lu)", line);
        put_text(out, number);
    }
    put_text(out, " : ");
    put_text(out, what);
    end_line(out);
}

void put_out_of_memory(script_output& out)
{
    put_text(out, "out of memory");
    end_line(out);
}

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
