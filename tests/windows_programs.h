// Whether the Windows programs, cross-built by the test windows_build, can
// be run here under Wine. For a suite that defines TREVOLK_WINDOWS_TOOL and
// TREVOLK_WINDOWS_LIST_TOOL.
#ifndef TREVOLK_TESTS_WINDOWS_PROGRAMS_H
#define TREVOLK_TESTS_WINDOWS_PROGRAMS_H

#include <cstdlib>
#include <filesystem>
#include <string>

// Why the Windows programs cannot be run here, or empty.
inline std::string missing_windows_run()
{
    if (std::system("command -v wine >/dev/null 2>&1") != 0)
        return "wine is not installed (Debian packages wine and wine64)";
    for (const char* program : {TREVOLK_WINDOWS_TOOL, TREVOLK_WINDOWS_LIST_TOOL})
        if (!std::filesystem::exists(program))
            return std::string(program) +
                   " is not built (the test windows_build makes it with x86_64-w64-mingw32-g++, "
                   "Debian package g++-mingw-w64-x86-64)";
    return "";
}

#endif
