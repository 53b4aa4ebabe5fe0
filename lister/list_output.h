// Where the list goes: a new file beside LIST, put in LIST's place only
// once the list is whole, or standard output for LIST `-`.
#ifndef TREVOLK_LISTER_LIST_OUTPUT_H
#define TREVOLK_LISTER_LIST_OUTPUT_H

#include <cstdio>
#include <string>

#include "host.h"

// A new file never finished is removed when this goes.
struct list_output {
    std::FILE* file = nullptr;
    std::string temporary;        // the new file's path, until it is LIST
    std::string temporary_name;   // its last piece, to know it when LIST is inside DIR
    file_id temporary_id{};
    list_output() = default;
    list_output(const list_output&) = delete;
    list_output& operator=(const list_output&) = delete;
    ~list_output();
};

// Opens where the list of `list`, as the user typed it, goes.
bool open_output(list_output& out, const char* list, std::string& why);

// True when the list goes to standard output.
bool to_standard_output(const list_output& out);

// Writes out the whole list and puts it in LIST's place.
bool finish_output(list_output& out, const char* list, std::string& why);

#endif
