// A program started with its error stream into a small pipe that the test
// reads only as far as it likes: once the pipe is full the program waits
// on it, so that a run with enough to report is certainly in progress for
// as long as the test wants, and a signal sent then comes in its middle.
#ifndef TREVOLK_TESTS_STARTED_RUN_H
#define TREVOLK_TESTS_STARTED_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

struct started_run {
    pid_t pid = -1;
    int err = -1;   // the read end of its error stream
};

// Starts `program` (looked up in PATH) with `args` in folder `dir`, with
// the variables `environment` (NAME=value) set and standard output into
// the file `output`. The pipe holds one page: a few dozen report lines.
inline started_run start_run(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& environment,
                             const std::string& output)
{
    started_run run;
    int ends[2];
    if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0)
        return run;
    run.pid = fork();
    if (run.pid == 0) {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0 || dup2(ends[1], 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        close(ends[0]);
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(ends[1]);
    run.err = ends[0];
    return run;
}

// Waits until the program has written its first byte to the error stream,
// and so is under way; false if it ended without one.
inline bool under_way(const started_run& run)
{
    char byte;
    return read(run.err, &byte, 1) == 1;
}

// Reads what is left of the error stream, into `rest` if given, which
// lets a program waiting on it go on, and waits for the program's end: the
// status as waitpid gives it.
inline int drain_and_wait(started_run& run, std::string* rest = nullptr)
{
    char buffer[4096];
    for (ssize_t got; (got = read(run.err, buffer, sizeof buffer)) > 0;)
        if (rest != nullptr)
            rest->append(buffer, static_cast<std::size_t>(got));
    close(run.err);
    run.err = -1;
    int status = 0;
    waitpid(run.pid, &status, 0);
    return status;
}

#endif
