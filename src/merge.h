// Walks the two sorted lists in step and writes the batch script that makes
// the destination tree the same as the source tree: copy, del and md in list
// order as the merge meets them, then rd for every destination-only
// directory, the most recently found first.
//
// Also the script's output channel, a buffered writer of DOS text that the
// run's own messages share.
#ifndef TREVOLK_MERGE_H
#define TREVOLK_MERGE_H

#include <cstddef>
#include <cstdio>
#include <memory>

#include "list_reader.h"

// Standard output as the script sees it: bytes gathered in a large block
// and written in one call, with any failed write remembered.
struct script_output {
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    bool failed = false;
};

// Puts standard output and the error stream in binary mode where the
// platform has text streams (DOS, Windows), which would add a second
// carriage return to every CR LF the tool writes.
void use_binary_output();

// False when the buffer cannot be had.
bool open_output(script_output& out, std::FILE* file);
void put_bytes(script_output& out, const char* bytes, std::size_t length);
void put_text(script_output& out, const char* text);
// Ends a line as DOS text does: carriage return, line feed.
void end_line(script_output& out);
// Writes out what is buffered and flushes the stream; false when any
// write of the run failed.
bool finish_output(script_output& out);

// Reports a list the run cannot use: its name as typed, the line in
// parentheses when `line` is not 0, " : ", `what`, and a line end.
void put_list_message(script_output& out, const char* name, unsigned long line, const char* what);

// Reports memory that cannot be had.
void put_out_of_memory(script_output& out);

// Directory names held back for rd, newest on top. Each node owns a copy
// of its name.
struct removal_node {
    char* name;
    removal_node* next;
};

struct removal_stack {
    removal_node* top = nullptr;

    removal_stack() = default;
    removal_stack(const removal_stack&) = delete;
    removal_stack& operator=(const removal_stack&) = delete;
    ~removal_stack();
};

// Pushes a copy of `name`; false when the memory cannot be had.
bool push_removal(removal_stack& stack, const char* name, std::size_t length);

enum class merge_status {
    done,           // both lists read to their end, every command written
    list_failed,    // a list could not be used; its message is written
    out_of_memory,  // a held-back directory could not be stored
    output_failed,  // standard output failed; the rest was not written
};

// Writes the whole script for two open lists. Stops at the first list that
// cannot be used, with its message and without the held-back rd lines.
merge_status merge(list_file& source, list_file& destination, const char* src_drive,
                   const char* dst_drive, script_output& out);

#endif
