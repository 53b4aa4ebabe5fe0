// Runs a built program as a user runs it, from a shell, and captures its
// standard output, error stream and exit status; scratch folders and byte
// files for the lists and trees the tests make.
#ifndef TREVOLK_TESTS_RUN_COMMAND_H
#define TREVOLK_TESTS_RUN_COMMAND_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string shell_quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A folder of its own, removed with everything in it.
struct scratch_dir {
    std::string path;
    scratch_dir()
    {
        char name[] = "/tmp/trevolk-test-XXXXXX";
        path = mkdtemp(name);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir()
    {
        // A folder left behind is no fault of the test that made it.
        int status = std::system(("rm -rf " + shell_quoted(path)).c_str());
        static_cast<void>(status);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The status of a run whose shell could not be started.
constexpr int not_started = -1;

struct command_run {
    int status;   // the exit status, 128 + the signal that ended it, or `not_started`
    std::string out;
    std::string err;
};

// Runs `program` with `args` in folder `dir`. `output` is a shell
// redirection of standard output, by default to a file that is read back;
// `environment` is put before the command (NAME=value ...).
inline command_run run_command(const std::string& program, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& output = "",
                               const std::string& environment = "")
{
    scratch_dir capture;
    std::string command = "cd " + shell_quoted(dir) + " && " + environment + " exec " +
                          shell_quoted(program);
    for (const std::string& arg : args)
        command += " " + shell_quoted(arg);
    command += output.empty() ? " >" + shell_quoted(capture.file("out")) : " " + output;
    command += " 2>" + shell_quoted(capture.file("err"));
    // std::system gives -1 when it could not start the shell at all: on a
    // loaded machine a fork can fail for want of memory. That is no status
    // of the program's (taken as one it would read 255, which the tool
    // gives when a list cannot be closed), so the start is tried again,
    // and a run that never started shows as `not_started`.
    int raw = -1;
    for (int attempt = 0; attempt < 5 && raw == -1; ++attempt) {
        if (attempt != 0)
            usleep(200000);
        raw = std::system(command.c_str());
    }
    if (raw == -1)
        return {not_started, "", ""};
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, read_bytes(capture.file("out")), read_bytes(capture.file("err"))};
}

#endif
