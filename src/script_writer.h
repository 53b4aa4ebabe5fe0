// The script's writer: standard output as DOS text, gathered in a large
// block and written in one call, the batch spelling of paths, and the run's
// messages, which share the channel with the commands.
#ifndef TREVOLK_SCRIPT_WRITER_H
#define TREVOLK_SCRIPT_WRITER_H

#include <cstddef>
#include <cstdio>
#include <memory>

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

// How many bytes `put_path` writes for a path: each `%` counts twice.
std::size_t batch_length(const char* path, std::size_t length);
// A path as the batch file must spell it: `%` starts a variable there, so
// each one is written twice.
void put_path(script_output& out, const char* path, std::size_t length);

// One message line, `text` then `more`, written to the script and echoed.
void put_message(script_output& out, const char* text, const char* more = "");
// Reports a list the run cannot use: its name as typed, the line in
// parentheses when `line` is not 0, " : ", `what`, and a line end.
void put_list_message(script_output& out, const char* name, unsigned long line, const char* what);
// Reports memory that cannot be had.
void put_out_of_memory(script_output& out);

#endif
