// Where the script goes, run as a user runs the tool: into a file, a file
// opened for appending, a pipe, the same file as the error stream, and a
// terminal. A run that stops leaves its message alone on standard output,
// wherever that goes and whatever was written before the stop, a signal
// cuts a file back, no temporary file is left behind, and a terminal on
// the error stream gets the script's summary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "generated_lists.h"
#include "run_command.h"
#include "stop_cases.h"
#include "worked_example.h"

namespace fs = std::filesystem;

namespace {

using namespace stop_tables;

const std::string examples = TREVOLK_EXAMPLES;
const std::string earlier = "earlier line\r\n";

// Where standard output goes, and whether the error stream goes there too.
enum class sink { file, appended, pipe };

struct sink_case {
    const char* name;
    sink kind;
    bool errors_too;
};

void PrintTo(const sink_case& c, std::ostream* os) { *os << c.name; }

const std::vector<sink_case> sinks = {
    {"file", sink::file, false},
    {"appended", sink::appended, false},
    {"pipe", sink::pipe, false},
    {"file with errors", sink::file, true},
    {"appended with errors", sink::appended, true},
    {"pipe with errors", sink::pipe, true},
};

struct sink_run {
    int status;
    std::string out;          // for `appended`, after the line it held before
    std::string err;
    bool temporary_left;      // a file left in the temporary folder
};

// Runs the tool on `args` in `dir` as a shell runs `TOOL ARGS > OUT`,
// `>> OUT` (OUT holding a line before) or `| cat > OUT`, with `2> ERR` or
// `2>&1`; `limit` goes before it in the shell (a ulimit). The temporary
// folder is one of its own.
sink_run run_into(const sink_case& to, const std::string& dir, const std::vector<std::string>& args,
                  const std::string& limit = "")
{
    scratch_dir capture;
    scratch_dir temporary;
    std::string out = shell_quoted(capture.file("out"));
    std::string status = shell_quoted(capture.file("status"));
    std::string tool = "(" + limit + " exec " + shell_quoted(TREVOLK_TOOL);
    for (const std::string& arg : args)
        tool += " " + shell_quoted(arg);
    tool += ")";
    std::string errors = to.errors_too ? " 2>&1" : " 2>" + shell_quoted(capture.file("err"));
    std::string command = "cd " + shell_quoted(dir) + " && export TMPDIR=" + shell_quoted(temporary.path) +
                          " && ";
    switch (to.kind) {
    case sink::file:
        command += tool + " >" + out + errors + "; echo $? >" + status;
        break;
    case sink::appended:
        write_bytes(capture.file("out"), earlier);
        command += tool + " >>" + out + errors + "; echo $? >" + status;
        break;
    case sink::pipe:
        command += "{ " + tool + errors + "; echo $? >" + status + "; } | cat >" + out;
        break;
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string written = read_bytes(capture.file("out"));
    if (to.kind == sink::appended) {
        EXPECT_EQ(written.substr(0, earlier.size()), earlier) << "the line held before is lost";
        written.erase(0, earlier.size());
    }
    return {std::stoi(read_bytes(capture.file("status"))), written, read_bytes(capture.file("err")),
            !fs::is_empty(temporary.path)};
}

// Lists written in a folder of their own.
struct lists {
    scratch_dir dir;
    lists(const std::string& source, const std::string& destination)
    {
        write_bytes(dir.file("src.lst"), source);
        write_bytes(dir.file("dst.lst"), destination);
    }
};

class stop_test : public ::testing::TestWithParam<std::tuple<stop_case, sink_case>> {};

TEST_P(stop_test, writes_the_message_alone)
{
    const auto& [stop, to] = GetParam();
    lists made(many_files(stop.files_before_source) + stop.source,
               many_files(stop.files_before_destination) + stop.destination);
    sink_run got = run_into(to, made.dir.path, stop.args);
    EXPECT_EQ(got.out, stop.message);
    EXPECT_EQ(got.err, to.errors_too ? "" : stop.message);
    EXPECT_EQ(got.status, 1);
    EXPECT_FALSE(got.temporary_left);
}

std::string stop_and_sink_name(const ::testing::TestParamInfo<std::tuple<stop_case, sink_case>>& info)
{
    std::string name = std::string(std::get<0>(info.param).name) + " into " + std::get<1>(info.param).name;
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(cases, stop_test,
                         ::testing::Combine(::testing::ValuesIn(stop_cases()), ::testing::ValuesIn(sinks)),
                         stop_and_sink_name);

// A whole script reaches every sink byte for byte, the million-line one
// through the temporary file where it goes to a pipe.
class whole_script_test : public ::testing::TestWithParam<sink_case> {};

TEST_P(whole_script_test, arrives_as_written)
{
    const sink_case& to = GetParam();
    sink_run example = run_into(to, examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"});
    EXPECT_EQ(example.out, worked_example_script);
    EXPECT_EQ(example.err, "");
    EXPECT_EQ(example.status, 0);

    lists made(many_files(1000000), "");
    sink_run big = run_into(to, made.dir.path, scratch_args);
    EXPECT_TRUE(big.out == many_copies(1000000)) << big.out.size() << " bytes";
    EXPECT_EQ(big.err, "");
    EXPECT_EQ(big.status, 0);
    EXPECT_FALSE(big.temporary_left);
}

// The warning of a drive that runs into its paths goes to the error
// stream, and never into the script's file or pipe.
TEST_P(whole_script_test, warning_stays_out_of_the_script)
{
    const sink_case& to = GetParam();
    sink_run got = run_into(to, examples, {"A:\\", "source.lst", "C:\\BAK", "destination.lst"});
    EXPECT_EQ(got.out, unmarked_example_script);
    EXPECT_EQ(got.err, to.errors_too ? "" : unmarked_example_warning);
    EXPECT_EQ(got.status, 0);
}

INSTANTIATE_TEST_SUITE_P(sinks, whole_script_test, ::testing::ValuesIn(sinks), case_name<sink_case>);

// Memory runs out for the held-back directories after a copy was
// written: the message alone, wherever the script goes.
TEST(output, out_of_memory_after_a_copy_writes_the_message_alone)
{
#ifdef TREVOLK_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    lists made("1 A\r\n", many_directories(1000000));
    for (const sink_case& to : sinks) {
        sink_run got = run_into(to, made.dir.path, scratch_args, "ulimit -v 40000 &&");
        EXPECT_EQ(got.out, "out of memory\r\n") << to.name;
        EXPECT_EQ(got.err, to.errors_too ? "" : "out of memory\r\n") << to.name;
        EXPECT_EQ(got.status, 1) << to.name;
    }
}

// The tool, started on a source list that is a named pipe which this test
// fills, its standard output in `out`, which is opened for appending when
// it holds a line already, or `out_pipe`'s write end when that is open.
struct fed_run {
    pid_t pid;
    int feed;   // the source list's write end
};

fed_run start_fed(const scratch_dir& dir, const std::string& temporary, int out_pipe)
{
    mkfifo(dir.file("src.lst").c_str(), 0600);
    write_bytes(dir.file("dst.lst"), "");
    pid_t pid = fork();
    if (pid == 0) {
        int out = out_pipe >= 0 ? out_pipe
                                : open(dir.file("out").c_str(),
                                       O_WRONLY | O_CREAT | (fs::exists(dir.file("out")) ? O_APPEND : O_TRUNC),
                                       0600);
        int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(dir.path.c_str()) != 0 || setenv("TMPDIR", temporary.c_str(), 1) != 0)
            _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        execl(TREVOLK_TOOL, TREVOLK_TOOL, "A:\\", "src.lst", "C:\\", "dst.lst", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Opening blocks until the tool opens the list.
    return {pid, open(dir.file("src.lst").c_str(), O_WRONLY)};
}

// Waits, up to a minute, until `ready` holds.
template <typename Ready>
bool eventually(Ready ready)
{
    for (int i = 0; i < 6000 && !ready(); ++i)
        usleep(10000);
    return ready();
}

// Writes `count` entries to the feed, without blocking for longer than the
// tool takes to read them: the tool reads them, writes their commands, and
// waits for more. False when it stopped reading.
bool feed_entries(int feed, int count)
{
    std::string entries = many_files(count);
    fcntl(feed, F_SETFL, fcntl(feed, F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    eventually([&] {
        ssize_t written = write(feed, entries.data() + sent, entries.size() - sent);
        if (written > 0)
            sent += static_cast<std::size_t>(written);
        return sent == entries.size();
    });
    return sent == entries.size();
}

int ended_by(pid_t pid)
{
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFSIGNALED(raw) ? WTERMSIG(raw) : -1;
}

// A signal that ends the run while the script goes into a file cuts the
// file back to what it held before: nothing, or the lines before `>>`.
TEST(output, a_signal_cuts_the_file_back)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        for (bool appended : {false, true}) {
            scratch_dir dir;
            scratch_dir temporary;
            if (appended)
                write_bytes(dir.file("out"), earlier);
            std::string before = appended ? earlier : "";
            fed_run run = start_fed(dir, temporary.path, -1);
            ASSERT_GE(run.feed, 0);
            EXPECT_TRUE(feed_entries(run.feed, 20000));
            EXPECT_TRUE(eventually([&] { return fs::file_size(dir.file("out")) > before.size() + 64 * 1024; }))
                << "no script came";
            kill(run.pid, signal_number);
            EXPECT_EQ(ended_by(run.pid), signal_number);
            close(run.feed);
            EXPECT_EQ(read_bytes(dir.file("out")), before) << "signal " << signal_number;
            EXPECT_TRUE(fs::is_empty(temporary.path));
        }
    }
}

// The descriptors of a process that name a file in `folder`.
bool holds_file_in(pid_t pid, const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.compare(0, folder.size() + 1, folder + "/") == 0)
            return true;
    }
    return false;
}

// A run killed while the script bound for a pipe waits in its temporary
// file leaves neither the file nor a byte in the pipe.
TEST(output, a_killed_run_leaves_no_temporary_file)
{
    for (int signal_number : {SIGTERM, SIGKILL}) {
        scratch_dir dir;
        scratch_dir temporary;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        fed_run run = start_fed(dir, temporary.path, out[1]);
        close(out[1]);
        ASSERT_GE(run.feed, 0);
        EXPECT_TRUE(feed_entries(run.feed, 20000));
        EXPECT_TRUE(eventually([&] { return holds_file_in(run.pid, temporary.path); }))
            << "no temporary file was opened";
        kill(run.pid, signal_number);
        EXPECT_EQ(ended_by(run.pid), signal_number);
        close(run.feed);
        char byte;
        EXPECT_EQ(read(out[0], &byte, 1), 0) << "the pipe holds part of a script";
        close(out[0]);
        EXPECT_TRUE(fs::is_empty(temporary.path));
    }
}

// The tool with its error stream, and standard input, on a pseudo-terminal
// that passes bytes unchanged, and standard output into a file, or onto the
// terminal as well: what the terminal got, byte for byte.
struct terminal_run {
    int status;
    std::string terminal;
    std::string out;
};

terminal_run run_on_terminal(const std::string& dir, const std::vector<std::string>& args,
                             bool script_to_terminal)
{
    scratch_dir capture;
    std::string out_path = capture.file("out");
    struct termios raw {};
    cfmakeraw(&raw);
    int terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!script_to_terminal) {
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0)
                _exit(127);
            dup2(out, 1);
        }
        std::vector<char*> argv{const_cast<char*>(TREVOLK_TOOL)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TREVOLK_TOOL, argv.data());
        _exit(127);
    }
    terminal_run got{-1, "", ""};
    if (pid < 0)
        return got;
    // The terminal reads as ended (EIO) once the tool has closed it.
    char bytes[4096];
    for (ssize_t count; (count = read(terminal, bytes, sizeof bytes)) > 0 || (count < 0 && errno == EINTR);)
        if (count > 0)
            got.terminal.append(bytes, static_cast<std::size_t>(count));
    close(terminal);
    int raw_status = 0;
    waitpid(pid, &raw_status, 0);
    got.status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1;
    got.out = read_bytes(out_path);
    return got;
}

struct terminal_case {
    const char* name;
    std::vector<std::string> args;
    bool script_to_terminal;
    int status;
    std::string terminal;
    std::string out;   // the file's bytes, when the script goes there
};

void PrintTo(const terminal_case& c, std::ostream* os) { *os << c.name; }

const std::vector<terminal_case> terminal_cases = {
    {"summary of a whole script", {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"}, false, 0,
     "3 copy, 1 del, 1 md, 1 rd\r\n", worked_example_script},
    {"summary of swapped lists", {"A:\\", "destination.lst", "C:\\BAK\\", "source.lst"}, false, 0,
     "1 copy, 2 del, 1 md, 1 rd\r\n",
     "del C:\\BAK\\DOC\\B.TXT\r\ndel C:\\BAK\\NEW\\C.TXT\r\nmd C:\\BAK\\OLD\r\n"
     "copy A:\\OLD\\D.TXT C:\\BAK\\OLD\\D.TXT\r\nrd C:\\BAK\\NEW\r\n"},
    {"summary of an empty script", {"A:\\", "source.lst", "C:\\BAK\\", "source.lst"}, false, 0,
     "0 copy, 0 del, 0 md, 0 rd\r\n", ""},
    {"no summary after a stop", {"A:\\", "source.lst", "C:\\BAK\\", "NO.LST"}, false, 1,
     "NO.LST : open error\r\n", "NO.LST : open error\r\n"},
    {"no summary when the script is on the terminal", {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"},
     true, 0, worked_example_script, ""},
    {"no summary after the version", {"--version"}, false, 0, "", "trevolk " TREVOLK_VERSION "\r\n"},
    {"warning before the summary", {"A:\\", "source.lst", "C:\\BAK", "destination.lst"}, false, 0,
     unmarked_example_warning + "3 copy, 1 del, 1 md, 1 rd\r\n", unmarked_example_script},
    {"warning before a script on the terminal", {"A:\\", "source.lst", "C:\\BAK", "destination.lst"}, true,
     0, unmarked_example_warning + unmarked_example_script, ""},
};

class terminal_test : public ::testing::TestWithParam<terminal_case> {};

TEST_P(terminal_test, error_stream_on_a_terminal)
{
    const terminal_case& c = GetParam();
    terminal_run got = run_on_terminal(examples, c.args, c.script_to_terminal);
    EXPECT_EQ(got.terminal, c.terminal);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(cases, terminal_test, ::testing::ValuesIn(terminal_cases),
                         case_name<terminal_case>);

} // namespace
