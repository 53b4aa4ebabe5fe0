// Opens a list whose contents are given as bytes, through a temporary file.
#ifndef TREVOLK_TESTS_LIST_FROM_BYTES_H
#define TREVOLK_TESTS_LIST_FROM_BYTES_H

#include <cstdio>
#include <string>

#include "list_reader.h"

inline bool open_list_bytes(list_file& list, const std::string& bytes, const char* name = "list")
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return attach_list(list, file, name);
}

#endif
