// DOSBox for the tests: one headless session that runs its autoexec lines
// and exits, with DOSBox's own output kept in dosbox.log for a failure.
#ifndef TREVOLK_TESTS_DOSBOX_SESSION_H
#define TREVOLK_TESTS_DOSBOX_SESSION_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run_command.h"

// Why DOSBox cannot be run here, or empty.
inline std::string missing_dosbox()
{
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
        return "dosbox is not installed (Debian package dosbox)";
    return "";
}

// Runs one DOSBox session in `dir`: `autoexec` (its mounts, then its
// commands, a line each), then exit, within `seconds`.
inline void run_dosbox_session(const scratch_dir& dir, const std::string& autoexec, int seconds = 300)
{
    write_bytes(dir.file("dosbox.conf"),
                "[sdl]\nfullscreen=false\noutput=surface\n"
                "[mixer]\nnosound=true\n"
                "[cpu]\ncycles=max\n"
                "[autoexec]\n" + autoexec + "exit\n");
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " + std::to_string(seconds) +
                          " dosbox -conf " + shell_quoted(dir.file("dosbox.conf")) + " >" +
                          shell_quoted(dir.file("dosbox.log")) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_bytes(dir.file("dosbox.log"));
}

#endif
