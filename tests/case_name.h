// Turns a table case's `name` into a GoogleTest name: letters and digits
// kept, everything else an underscore.
#ifndef TREVOLK_TESTS_CASE_NAME_H
#define TREVOLK_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

#endif
