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

#endif
