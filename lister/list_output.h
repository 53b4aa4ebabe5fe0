// Where the list goes: a new file beside the file LIST leads to, put in
// its place only once the list is whole; or, for LIST `-` and for a LIST
// that is a device or a pipe, straight into it as it is written.
#ifndef TREVOLK_LISTER_LIST_OUTPUT_H
#define TREVOLK_LISTER_LIST_OUTPUT_H

#include <cstdio>
#include <string>

#include "host.h"

// A new file never finished is removed when this goes.
struct list_output {
    std::FILE* file = nullptr;
    std::string list;             // LIST as the user typed it
    bool straight = false;        // entries go out as they are written
    bool unnamed = false;         // the new file has no name yet
    std::string target;           // the file the new one replaces, every link followed
    std::string temporary;        // the new file's path while it has one, until it is LIST
    std::string temporary_name;   // its last piece, to know it when LIST is inside DIR
    file_id temporary_id{};
    bool finished = false;        // the list is whole in its place
    list_output() = default;
    list_output(const list_output&) = delete;
    list_output& operator=(const list_output&) = delete;
    ~list_output();
};

// Opens where the list of `list`, as the user typed it, goes.
bool open_output(list_output& out, const char* list, std::string& why);

// Writes `length` bytes of the list; false, with why, when they cannot all
// be written.
bool write_list(const list_output& out, const char* bytes, std::size_t length, std::string& why);

// Writes out the whole list and puts it in LIST's place.
bool finish_output(list_output& out, std::string& why);

// Closes a list never finished, and removes its new file, as its end does.
void abandon_output(list_output& out);

// What a run that stopped leaves of the list, for its last line: nothing,
// or, written straight, a list that is not whole; or the whole list, when
// what stopped the run came after it. `wrote`: any entry went out.
std::string unfinished_list(const list_output& out, bool wrote);

#endif
