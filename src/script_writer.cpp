// The script's writer: a block buffer over standard output, `%` doubled in
// paths, and message lines that are echoed where the user can see them.
#include "script_writer.h"

#include <cstring>
#include <new>

void write_buffer(script_output& out)
{
    if (out.used != 0 && !out.failed &&
        std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
        out.failed = true;
    out.used = 0;
}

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
        write_buffer(out);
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
    write_buffer(out);
    if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0)
        out.failed = true;
    return !out.failed;
}

command_text make_command_text(const char* word, const char* drive)
{
    command_text text;
    std::size_t word_length = std::strlen(word);
    std::size_t drive_length = std::strlen(drive);
    text.length = word_length + drive_length;
    if (text.length <= batch_line_limit) {
        std::memcpy(text.bytes, word, word_length);
        std::memcpy(text.bytes + word_length, drive, drive_length);
    } else {
        text.length = batch_line_limit + 1;
    }
    return text;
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
    put_message(out, out_of_memory_text);
}
