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

// True where the test japanese_locale made the ja_JP.UTF-8 locale in
// `suite_dir`, as it does where the system has none: only then is Wine
// pointed at it with LOCPATH, which would hide the system's own from glibc.
inline bool suite_made_locale(const char* suite_dir)
{
    return std::filesystem::exists(std::filesystem::path(suite_dir) / "ja_JP.UTF-8");
}

#endif
