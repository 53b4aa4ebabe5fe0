// Lists made by the tests themselves, too large to keep as fixtures.
#ifndef TREVOLK_TESTS_GENERATED_LISTS_H
#define TREVOLK_TESTS_GENERATED_LISTS_H

#include <cstdio>
#include <string>

// `count` directories D000000\, D000001\, ..., one a line, in list order.
inline std::string many_directories(int count)
{
    std::string list;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "1 D%06d\\\r\n", i);
        list += line;
    }
    return list;
}

// `count` files F0000000, F0000001, ..., one a line, in list order.
inline std::string many_files(int count)
{
    std::string list;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "1 F%07d\r\n", i);
        list += line;
    }
    return list;
}

// The script that copies the files of `many_files(count)` from A:\ to C:\.
inline std::string many_copies(int count)
{
    std::string script;
    char line[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "copy A:\\F%07d C:\\F%07d\r\n", i, i);
        script += line;
    }
    return script;
}

#endif
