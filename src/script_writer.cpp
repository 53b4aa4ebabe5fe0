// The script's writer: a block buffer over standard output, `%` doubled in
// paths, and message lines that are echoed where the user can see them.
#include "script_writer.h"

#include <cstring>
#include <new>

namespace {

constexpr std::size_t output_block = 64 * 1024;

void flush_buffer(script_output& out)
{
    if (out.used != 0 && !out.failed &&
        std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
        out.failed = true;
    out.used = 0;
}

} // namespace

bool open_output(script_output& out, std::FILE* file, std::FILE* echo)
{
    out.buffer.reset(new (std::nothrow) char[output_block]);
    out.file = file;
    out.echo = echo;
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

void add_text(command_line& line, const char* text)
{
    std::size_t length = std::strlen(text);
    if (!room_for(line, length))
        return;
    std::memcpy(line.bytes + line.length, text, length);
    line.length += length;
}

void put_line(script_output& out, command_line& line)
{
    line.bytes[line.length] = '\r';
    line.bytes[line.length + 1] = '\n';
    std::size_t length = line.length + 2;
    // Most lines go into the buffer a vector at a time.
    if (field_slack <= output_block - out.used && length <= output_block - out.used - field_slack) {
        padded_copy(out.buffer.get() + out.used, line.bytes, 0, length);
        out.used += length;
        return;
    }
    put_bytes(out, line.bytes, length);
}

void put_message(script_output& out, const char* text, const char* more)
{
    put_text(out, text);
    put_text(out, more);
    end_line(out);
    if (out.echo != nullptr) {
        std::fputs(text, out.echo);
        std::fputs(more, out.echo);
        std::fputs("\r\n", out.echo);
        std::fflush(out.echo);
    }
}

void put_list_message(script_output& out, const char* name, unsigned long line, const char* what)
{
    char tail[64];
    if (line != 0)
        std::snprintf(tail, sizeof tail, "(%lu) : %s", line, what);
    else
        std::snprintf(tail, sizeof tail, " : %s", what);
    put_message(out, name, tail);
}

void put_out_of_memory(script_output& out)
{
    put_message(out, "out of memory");
}
