// The script's writer: standard output as DOS text, gathered in a large
// block and written in one call, the batch spelling of paths, and the run's
// messages, which share the channel with the commands.
#ifndef TREVOLK_SCRIPT_WRITER_H
#define TREVOLK_SCRIPT_WRITER_H

#include <cstddef>
#include <cstdio>
#include <memory>

#include "byte_scan.h"
#include "entry.h"

struct script_output {
    std::FILE* file = nullptr;
    // Where messages go as well, or null: the error stream when the script
    // does not go to a terminal, so that whoever typed the command sees why
    // the script stopped.
    std::FILE* echo = nullptr;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    bool failed = false;
};

// False when the buffer cannot be had.
bool open_output(script_output& out, std::FILE* file, std::FILE* echo = nullptr);
void put_bytes(script_output& out, const char* bytes, std::size_t length);
void put_text(script_output& out, const char* text);
// Ends a line as DOS text does: carriage return, line feed.
void end_line(script_output& out);
// Writes out what is buffered and flushes the stream; false when any
// write of the run failed.
bool finish_output(script_output& out);

// MS-DOS cuts every batch line longer than this before it runs it, and a
// cut line names another file.
constexpr std::size_t batch_line_limit = 127;

// One command line, built whole before it is written so that its length
// is known: at most `batch_line_limit` bytes, then its CR LF, with room for
// a vector past them. A piece that would pass the limit marks the line too
// long instead.
struct command_line {
    char bytes[batch_line_limit + 2 + field_slack];
    std::size_t length = 0;
    bool too_long = false;
};

// True when `length` more bytes fit the line; otherwise marks it too long.
inline bool room_for(command_line& line, std::size_t length)
{
    if (line.too_long || length > batch_line_limit - line.length) {
        line.too_long = true;
        return false;
    }
    return true;
}

// Appends `length` bytes of `field`, which can be read `field_slack` bytes
// past them.
inline void add_field(command_line& line, const char* field, std::size_t length)
{
    if (!room_for(line, length))
        return;
    padded_copy(line.bytes + line.length, field, 0, length);
    line.length += length;
}

// Appends another line's bytes, and its being too long.
inline void add_line(command_line& line, const command_line& piece)
{
    line.too_long = line.too_long || piece.too_long;
    add_field(line, piece.bytes, piece.length);
}

// Appends a path field as the batch file must spell it: `%` starts a
// variable there, so each one is written twice.
inline void add_path(command_line& line, const char* path, std::size_t length)
{
    auto percent_signs = [](byte_vector v) { return bytes_equal(v, '%'); };
    std::size_t from = 0;
    for (std::size_t at = 0;;) {
        std::size_t percent = padded_find(path, at, length, percent_signs);
        if (percent == length) {
            add_field(line, path + from, length - from);
            return;
        }
        // Up to and with the `%`, which starts the next piece again.
        add_field(line, path + from, percent + 1 - from);
        from = percent;
        at = percent + 1;
    }
}

// Appends `text`, which need not be a field: for the parts of a command
// that are the same in every line, built once.
void add_text(command_line& line, const char* text);

// Writes a line that is not too long, and its CR LF.
void put_line(script_output& out, command_line& line);

// One message line, `text` then `more`, written to the script and echoed.
void put_message(script_output& out, const char* text, const char* more = "");
// Reports a list the run cannot use: its name as typed, the line in
// parentheses when `line` is not 0, " : ", `what`, and a line end.
void put_list_message(script_output& out, const char* name, unsigned long line, const char* what);
// Reports memory that cannot be had.
void put_out_of_memory(script_output& out);

#endif
