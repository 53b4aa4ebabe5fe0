// A test that cannot run here for want of a tool: skipped with the reason,
// or failed under CI (CI=true), which installs every tool the suite needs.
#ifndef TREVOLK_TESTS_SKIP_OR_FAIL_H
#define TREVOLK_TESTS_SKIP_OR_FAIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool under_ci()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Skips the test, or fails it under CI, when `missing` says why it cannot
// run; true when it did either. Either keeps a test body from running
// after SetUp; a test body that calls it returns itself.
inline bool skip_or_fail(const std::string& missing)
{
    if (missing.empty())
        return false;
    if (under_ci())
        [&] { FAIL() << missing << ", and CI must run this test"; }();
    else
        [&] { GTEST_SKIP() << missing; }();
    return true;
}

#endif
