// The Windows generator where the console comes in, under Wine: Ctrl-C in
// each phase of a run, the bytes it leaves behind and the temporary file it
// must not; the command line as the user typed it, in UTF-16; NUL; and the
// text that a Japanese console shows.
//
// A run is held in the phase a test wants by its source list, a named pipe
// that the test fills: the generator reads on while the test writes, and
// waits when the test stops writing. Wine turns SIGINT, sent to the
// program's process, into the console's Ctrl-C event, which Windows and
// Wine hand to a thread of their own while the main thread goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "generated_lists.h"
#include "run_command.h"
#include "skip_or_fail.h"
#include "windows_programs.h"

namespace fs = std::filesystem;

namespace {

const std::string wine_prefix = TREVOLK_WINE_PREFIX;

std::vector<std::string> wine_environment()
{
    return {"LC_ALL=C.UTF-8", "TZ=JST-9", "WINEPREFIX=" + wine_prefix, "WINEDEBUG=-all"};
}

// Waits up to 20 seconds for `ready`; false if it never was.
bool wait_for(const std::function<bool()>& ready)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Starts `args` in `dir` with Wine's settings, standard output into the
// descriptor `out`, the error stream into the file `err`.
pid_t start_wine(const std::string& dir, const std::vector<std::string>& args, int out, const std::string& err)
{
    pid_t pid = fork();
    if (pid == 0) {
        int err_file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (err_file < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err_file, 2) < 0 || dup2(in, 0) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(127);
        for (const std::string& variable : wine_environment())
            putenv(strdup(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>("wine")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp("wine", argv.data());
        _exit(127);
    }
    return pid;
}

// What the descriptor `fd` gives until its end, which it then closes.
std::string read_to_end(int fd)
{
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return got;
}

int exit_status(pid_t pid)
{
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The Linux process of the running trevolk.exe in the tests' prefix, or
// -1: its first argument names the program, whether Wine or cmd started it.
pid_t generator_process()
{
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = read_bytes(entry.path().string() + "/cmdline");
        std::string first = command.substr(0, command.find('\0'));
        std::transform(first.begin(), first.end(), first.begin(), ::tolower);
        if (first.size() < 11 || first.compare(first.size() - 11, 11, "trevolk.exe") != 0)
            continue;
        std::string environment = read_bytes(entry.path().string() + "/environ");
        if (environment.find(std::string("WINEPREFIX=") + wine_prefix + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// The generator's temporary files in the prefix's folders for them: each
// user's, and Windows' own.
std::vector<std::string> temporary_files()
{
    std::vector<fs::path> folders{fs::path(wine_prefix) / "drive_c/windows/temp"};
    std::error_code error;
    for (const fs::directory_entry& user : fs::directory_iterator(wine_prefix + "/drive_c/users", error)) {
        folders.push_back(user.path() / "Temp");
        folders.push_back(user.path() / "AppData/Local/Temp");
    }
    std::vector<std::string> found;
    for (const fs::path& folder : folders)
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("trevolk-", 0) == 0 && entry.path().extension() == ".tmp")
                found.push_back(entry.path().string());
        }
    return found;
}

// How many bytes the pipe `fd` holds, not yet read.
bool ioctl_bytes(int fd, int& held)
{
    return ioctl(fd, FIONREAD, &held) == 0;
}

// Wine removes a file that goes when its last handle closes just after
// the process has ended, as far as a waiting parent can see.
bool no_temporary_file()
{
    return wait_for([] { return temporary_files().empty(); });
}

// A named pipe for the source list, opened for reading and writing here
// first: the program that opens it then waits for what the test writes,
// and reads the list's end once the test closes it.
struct list_pipe {
    int fd = -1;
    explicit list_pipe(const std::string& path)
    {
        if (mkfifo(path.c_str(), 0600) == 0)
            fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~list_pipe() { close_it(); }
    bool write_all(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
            if (put <= 0)
                return false;
            at += static_cast<std::size_t>(put);
        }
        return true;
    }
    void close_it()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// Whether `got` is `expected`, shown by their lengths and where they part:
// a file of megabytes is not printed whole.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first apart at byte " << at << ": \""
                                         << got.substr(at, 80) << "\"";
}

// What Wine passes on to Linux of STATUS_CONTROL_C_EXIT, the status of a
// process that Ctrl-C ended: its lowest byte.
constexpr int ctrl_c_status = 0x3A;

// 20000 files make a list of 220 kilobytes, which the generator reads in
// blocks of 64: it has three blocks whole, 530 kilobytes of script, more
// than its buffer holds, so that some of that is in the file, or in the
// temporary file, while it waits for the fourth.
constexpr int held_copies = 20000;

class windows_console_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (skip_or_fail(missing_windows_run()))
            return;
        write_bytes(work.file("DST.LST"), "");
        fs::copy_file(TREVOLK_WINDOWS_TOOL, work.file("trevolk.exe"));
        ASSERT_TRUE(no_temporary_file()) << "left by an earlier run";
    }
    // A run that a failed test left waiting is ended, so that the next
    // test finds no temporary file of it.
    void TearDown() override
    {
        for (pid_t left; (left = generator_process()) > 0 && kill(left, SIGKILL) == 0;)
            wait_for([&] { return generator_process() != left; });
    }
    scratch_dir work;
    scratch_dir capture;
};

// Ctrl-C while the script is written into the file it goes to, which cmd
// opened as Windows opens it, so that the file can be cut back: the file
// holds what it held before, and the run's status is Ctrl-C's. The run is
// held by its list, or goes on writing as the console's event comes: a
// write after the cut would leave commands past a gap of zeros.
struct in_place_case {
    const char* name;
    const char* redirection;
    std::string earlier;   // the file before the run; "<none>": no file
    bool flowing;          // the list a whole file, of 60 megabytes of script
};

void PrintTo(const in_place_case& c, std::ostream* os) { *os << c.name; }

class windows_ctrl_c_in_place_test : public windows_console_test,
                                     public ::testing::WithParamInterface<in_place_case> {};

TEST_P(windows_ctrl_c_in_place_test, leaves_the_file_as_it_was)
{
    const in_place_case& c = GetParam();
    if (c.earlier != "<none>")
        write_bytes(work.file("SYNC.BAT"), c.earlier);
    std::unique_ptr<list_pipe> source;
    if (c.flowing)
        write_bytes(work.file("SRC.LST"), many_files(2000000));
    else
        source = std::make_unique<list_pipe>(work.file("SRC.LST"));
    int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t run = start_wine(work.path,
                           {"cmd", "/c", std::string("trevolk.exe A:\\ SRC.LST C:\\ DST.LST ") + c.redirection},
                           out, capture.file("err"));
    close(out);
    if (source) {
        ASSERT_GE(source->fd, 0);
        ASSERT_TRUE(source->write_all(many_files(held_copies)));
    }
    const std::size_t before = c.earlier == "<none>" ? 0 : c.earlier.size();
    std::error_code error;
    ASSERT_TRUE(wait_for([&] { return fs::file_size(work.file("SYNC.BAT"), error) > before && !error; }))
        << "no command was written in place";
    pid_t generator = generator_process();
    ASSERT_GT(generator, 0);
    kill(generator, SIGINT);
    EXPECT_EQ(exit_status(run), ctrl_c_status);
    EXPECT_TRUE(same_bytes(read_bytes(work.file("SYNC.BAT")), c.earlier == "<none>" ? "" : c.earlier));
    EXPECT_TRUE(no_temporary_file());
}

INSTANTIATE_TEST_SUITE_P(
    cases, windows_ctrl_c_in_place_test,
    ::testing::Values(in_place_case{"appended", ">> SYNC.BAT", "earlier\r\n", false},
                      in_place_case{"new file", "> SYNC.BAT", "<none>", false},
                      in_place_case{"appended while writing", ">> SYNC.BAT", "earlier\r\n", true},
                      in_place_case{"new file while writing", "> SYNC.BAT", "<none>", true}),
    case_name<in_place_case>);

// Ctrl-C while the script waits in the temporary file, bound for a pipe:
// nothing reaches the pipe, and the temporary file goes with the process.
TEST_F(windows_console_test, ctrl_c_while_the_temporary_file_fills)
{
    list_pipe source(work.file("SRC.LST"));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    pid_t run = start_wine(work.path, {TREVOLK_WINDOWS_TOOL, "A:\\", "SRC.LST", "C:\\", "DST.LST"}, ends[1],
                           capture.file("err"));
    close(ends[1]);
    ASSERT_GE(source.fd, 0);
    ASSERT_TRUE(source.write_all(many_files(held_copies)));
    ASSERT_TRUE(wait_for([] { return !temporary_files().empty(); })) << "no temporary file was made";
    pid_t generator = generator_process();
    ASSERT_GT(generator, 0);
    kill(generator, SIGINT);
    std::string got = read_to_end(ends[0]);
    EXPECT_EQ(exit_status(run), ctrl_c_status);
    EXPECT_TRUE(same_bytes(got, ""));
    EXPECT_TRUE(no_temporary_file());
}

// Ctrl-C while the held script is copied out to a pipe that its reader
// has stopped reading: what is in the pipe cannot be taken back, but no
// more is written once the console's event has come, the temporary file
// goes, and the status is Ctrl-C's, not that of a run that ended well.
TEST_F(windows_console_test, ctrl_c_while_the_script_goes_to_a_stalled_pipe)
{
    list_pipe source(work.file("SRC.LST"));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    pid_t run = start_wine(work.path, {TREVOLK_WINDOWS_TOOL, "A:\\", "SRC.LST", "C:\\", "DST.LST"}, ends[1],
                           capture.file("err"));
    close(ends[1]);
    ASSERT_GE(source.fd, 0);
    ASSERT_TRUE(source.write_all(many_files(held_copies)));
    source.close_it();
    pollfd readable{ends[0], POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 20000), 1) << "the copy never began";
    // The pipe is full once it holds its size: the copy waits on it.
    ASSERT_TRUE(wait_for([&] {
        int held = 0;
        return ioctl_bytes(ends[0], held) && held >= 4096;
    }));
    pid_t generator = generator_process();
    ASSERT_GT(generator, 0);
    kill(generator, SIGINT);
    ASSERT_TRUE(wait_for([] { return generator_process() < 0; }));
    std::string got = read_to_end(ends[0]);
    EXPECT_EQ(exit_status(run), ctrl_c_status);
    const std::string script = many_copies(held_copies);
    EXPECT_LT(got.size(), script.size());
    EXPECT_EQ(script.compare(0, got.size(), got), 0) << "not the script's start";
    EXPECT_TRUE(no_temporary_file());
}

// Ctrl-C while the held script is copied out to a file that cannot be cut
// back, as Wine makes every file that a POSIX shell opened: the copy, once
// begun, goes whole, and the file holds what it held before and either
// none of the script or all of it, never a part that would run.
TEST_F(windows_console_test, ctrl_c_during_the_copy_into_a_file_that_cannot_be_cut)
{
    // 30 megabytes of script, which takes Wine a while to copy.
    const int copies = 1000000;
    write_bytes(work.file("SRC.LST"), many_files(copies));
    const std::string earlier = "earlier\r\n";
    write_bytes(work.file("LOG.BAT"), earlier);
    int out = open(work.file("LOG.BAT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    pid_t run = start_wine(work.path, {TREVOLK_WINDOWS_TOOL, "A:\\", "SRC.LST", "C:\\", "DST.LST"}, out,
                           capture.file("err"));
    close(out);
    ASSERT_TRUE(wait_for([&] { return fs::file_size(work.file("LOG.BAT")) > earlier.size(); }))
        << "the copy never began";
    pid_t generator = generator_process();
    if (generator > 0)
        kill(generator, SIGINT);
    int status = exit_status(run);
    std::string log = read_bytes(work.file("LOG.BAT"));
    EXPECT_TRUE(status == ctrl_c_status || status == 0) << status;
    EXPECT_TRUE(same_bytes(log, earlier + many_copies(copies))) << "a part of the script";
    EXPECT_TRUE(no_temporary_file());
}

// The command line read in UTF-16: a prefix is spelt in Shift_JIS exactly,
// whatever Windows' code page (Wine's is 1252 here), and a list is opened
// by the name typed; a prefix with a character that Shift_JIS cannot spell
// is refused, its place and code point named, as a look-alike would name
// another folder and a question mark is a wildcard.
struct argument_case {
    const char* name;
    std::string src_drive;
    std::string list;
    std::string out;
    int status;
};

void PrintTo(const argument_case& c, std::ostream* os) { *os << c.name; }

const std::string katakana_ba_utf8 = "\xE3\x83\x90";   // バ
const std::string katakana_ba_sjis = "\x83\x6F";
const std::string list_utf8 = "\xE4\xB8\x80\xE8\xA6\xA7.LST";   // 一覧.LST

const std::vector<argument_case> argument_cases = {
    {"Japanese prefix and list name", "C:\\" + katakana_ba_utf8 + "\\", list_utf8,
     "copy C:\\" + katakana_ba_sjis + "\\A.TXT D:\\A.TXT\r\n", 0},
    {"accented letter refused", "C:\\Caf\xC3\xA9\\", list_utf8,
     "src_drive : character 7 (U+00E9) has no Shift_JIS spelling\r\n", 1},
    // Shift_JIS spells a yen sign as the byte of a backslash.
    {"yen sign refused", "C:\\\xC2\xA5\\", list_utf8,
     "src_drive : character 4 (U+00A5) has no Shift_JIS spelling\r\n", 1},
    {"character past 16 bits refused", "C:\\\xF0\x9F\x98\x80", list_utf8,
     "src_drive : character 4 (U+1F600) has no Shift_JIS spelling\r\n", 1},
    {"list name that Shift_JIS cannot spell opened", "C:\\", "Caf\xC3\xA9.LST",
     "copy C:\\A.TXT D:\\A.TXT\r\n", 0},
    // Split as the C library splits a command line: in quotes, one argument.
    {"list name with spaces", "C:\\", "MY  LIST.LST", "copy C:\\A.TXT D:\\A.TXT\r\n", 0},
};

class windows_argument_test : public windows_console_test,
                              public ::testing::WithParamInterface<argument_case> {};

TEST_P(windows_argument_test, spelt_as_typed)
{
    const argument_case& c = GetParam();
    write_bytes(work.file(c.list), "1 A.TXT\r\n");
    int out = open(capture.file("out").c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_TRUNC, 0600);
    pid_t run = start_wine(work.path, {TREVOLK_WINDOWS_TOOL, c.src_drive, c.list, "D:\\", "DST.LST"}, out,
                           capture.file("err"));
    close(out);
    EXPECT_EQ(exit_status(run), c.status);
    EXPECT_EQ(read_bytes(capture.file("out")), c.out);
    EXPECT_EQ(read_bytes(capture.file("err")), c.status == 0 ? "" : c.out);
}

INSTANTIATE_TEST_SUITE_P(cases, windows_argument_test, ::testing::ValuesIn(argument_cases),
                         case_name<argument_case>);

// NUL takes the script as it comes, as the null device keeps nothing: with
// no folder for temporary files, a run into NUL still ends well, where
// one into a pipe cannot hold its script.
struct null_case {
    const char* name;
    std::string redirection;   // inside cmd
    bool to_pipe;              // else cmd's standard output is /dev/null
    int status;
};

void PrintTo(const null_case& c, std::ostream* os) { *os << c.name; }

class windows_null_device_test : public windows_console_test,
                                 public ::testing::WithParamInterface<null_case> {};

TEST_P(windows_null_device_test, takes_the_script_as_it_comes)
{
    const null_case& c = GetParam();
    write_bytes(work.file("SRC.LST"), many_files(held_copies));
    // trevolk.exe never ends with a status but 0 without a word on its
    // error stream: such a run is Wine's, which the machine cut short
    // before the program started, and is tried again.
    std::string got;
    std::string err;
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        int out = c.to_pipe ? ends[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_t run = start_wine(work.path,
                               {"cmd", "/c",
                                "set TMP=C:\\NO-SUCH-FOLDER& set TEMP=C:\\NO-SUCH-FOLDER& "
                                "trevolk.exe A:\\ SRC.LST C:\\ DST.LST " + c.redirection},
                               out, capture.file("err"));
        close(out);
        if (!c.to_pipe)
            close(ends[1]);
        got = read_to_end(ends[0]);
        status = exit_status(run);
        err = read_bytes(capture.file("err"));
        if (status == 0 || !err.empty() || !got.empty())
            break;
        std::fprintf(stderr, "run again: Wine ended with status %d and wrote nothing\n", status);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(same_bytes(got, ""));
    EXPECT_EQ(err, c.status == 0 ? "" : "write error\r\n");
}

INSTANTIATE_TEST_SUITE_P(cases, windows_null_device_test,
                         ::testing::Values(null_case{"NUL", "> NUL", false, 0},
                                           null_case{"nul in small letters", ">nul", false, 0},
                                           null_case{"dev null from the shell", "", false, 0},
                                           null_case{"a pipe", "", true, 1}),
                         case_name<null_case>);

// A Japanese console: Wine's, on a terminal that `script` gives it, in
// code page 932, which Wine takes from a ja_JP.UTF-8 locale, and which
// shows the terminal what it is sent in UTF-8. Each write to the console
// comes to the terminal between the codes that hide and show the cursor.
std::string missing_console()
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        return "script is not installed (Debian package bsdutils)";
    if (!suite_made_locale(TREVOLK_LOCALE_DIR) &&
        std::system("LC_ALL=ja_JP.UTF-8 locale charmap 2>/dev/null | grep -q UTF-8") != 0)
        return "there is no ja_JP.UTF-8 locale (the test japanese_locale makes one with localedef, "
               "Debian package locales)";
    return "";
}

// What the terminal got from a command run on the console in `dir`: each
// write, its codes and carriage returns taken out (the console breaks a
// line at the terminal's width).
std::vector<std::string> console_writes(const std::string& dir, const std::string& command)
{
    std::string environment = "LC_ALL=ja_JP.UTF-8 TZ=JST-9 WINEPREFIX=" + shell_quoted(wine_prefix) +
                              " WINEDEBUG=-all";
    if (suite_made_locale(TREVOLK_LOCALE_DIR))
        environment += " LOCPATH=" + shell_quoted(TREVOLK_LOCALE_DIR);
    scratch_dir capture;
    command_run run = run_command("script", dir, {"-qec", environment + " " + command, "/dev/null"},
                                  ">" + shell_quoted(capture.file("out")) + " </dev/null");
    run.out = read_bytes(capture.file("out"));
    std::vector<std::string> writes;
    const std::string hide = "\x1B[?25l";
    const std::string show = "\x1B[?25h";
    for (std::size_t at = run.out.find(hide); at != std::string::npos; at = run.out.find(hide, at)) {
        at += hide.size();
        std::size_t end = run.out.find(show, at);
        std::string text;
        for (std::size_t i = at; i < std::min(end, run.out.size()); ++i) {
            if (run.out[i] == '\x1B') {
                while (i < run.out.size() && !std::isalpha(static_cast<unsigned char>(run.out[i])))
                    ++i;
            } else if (run.out[i] != '\r') {
                text += run.out[i];
            }
        }
        writes.push_back(text);
    }
    return writes;
}

class windows_japanese_console_test : public windows_console_test {
protected:
    void SetUp() override
    {
        windows_console_test::SetUp();
        if (!IsSkipped() && !HasFailure())
            skip_or_fail(missing_console());
    }
};

// The script on the console, a write for each line: no double-byte
// character comes in two writes, which a console shows as two others.
TEST_F(windows_japanese_console_test, script_shown_a_line_at_a_time)
{
    // テスト\ and テスト\表.TXT; 表 ends in the byte of a backslash.
    write_bytes(work.file("SRC.LST"), "1 \x83\x65\x83\x58\x83\x67\\\r\n1 \x83\x65\x83\x58\x83\x67\\\x95\x5C.TXT\r\n");
    std::vector<std::string> writes =
        console_writes(work.path, "wine trevolk.exe 'A:\\' SRC.LST 'C:\\' DST.LST");
    const std::string test = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";   // テスト
    const std::string table = "\xE8\xA1\xA8";                              // 表
    EXPECT_EQ(writes, (std::vector<std::string>{"md C:\\" + test + "\n",
                                                "copy A:\\" + test + "\\" + table + ".TXT C:\\" + test + "\\" +
                                                    table + ".TXT\n"}));
}

// A stop's message, the script gone to a file, on the console in one
// write, the list named as typed.
TEST_F(windows_japanese_console_test, message_shown_in_one_write)
{
    write_bytes(work.file(list_utf8), "1 A.TXT\r\n1 G*\r\n");
    std::vector<std::string> writes = console_writes(
        work.path, "wine trevolk.exe 'A:\\' " + list_utf8 + " 'C:\\' DST.LST >SYNC.BAT");
    EXPECT_EQ(writes, std::vector<std::string>{list_utf8 + "(2) : bad path\n"});
    EXPECT_EQ(read_bytes(work.file("SYNC.BAT")), "\x88\xEA\x97\x97.LST(2) : bad path\r\n");
}

// The list maker's reports on the console in UTF-16: a Japanese name shows
// as it is, not as its UTF-8 bytes read in code page 932.
TEST_F(windows_japanese_console_test, list_maker_reports_names_as_they_are)
{
    const std::string name = "\xE3\x83\x86 \xE3\x82\xB9";   // テ ス, with a space
    fs::create_directories(work.file("TREE/" + name));
    std::vector<std::string> writes =
        console_writes(work.path, "wine " + shell_quoted(TREVOLK_WINDOWS_LIST_TOOL) + " TREE -");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].rfind("trevolk-list: TREE\\" + name + ": byte 3 (0x20) is white space", 0), 0u)
        << writes[0];
    EXPECT_EQ(writes[1], "trevolk-list: 1 problem, no list written\n");
}

} // namespace
