// The whole program, run as a user runs it: standard output, the error
// stream and the exit status, compared as bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "generated_lists.h"
#include "program_cases.h"
#include "run_command.h"

namespace {

using namespace program_tables;

// Starts the built tool as a separate process and checks the bytes and exit status that come back.
// Fixed command lines sit in one table and run against stored lists, while damaged or very large
// lists are generated from fixed seeds and written to a scratch folder first. Both kinds pass
// through run_tool, which hands folder, arguments and redirection to run_command. Two tests call
// run_command themselves, because they need another program around the tool: a terminal, or a
// shell that sets a memory limit. The expected result follows one pattern: a script comes with
// status 0, a stop with status 1 and its message.
command_run run_tool(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& output = "")
{
    return run_command(TREVOLK_TOOL, dir, args, output);
}

class program_test : public ::testing::TestWithParam<program_case> {};

// The three checks are EXPECT, not ASSERT, so one failing run reports output, error stream and
// status together.
TEST_P(program_test, output_and_status)
{
    const program_case& c = GetParam();
    command_run got = run_tool(c.dir, c.args, c.output);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
}

// Google Test refuses two tests of one name in a suite, so a new case needs a name that stays
// distinct after case_name has turned it into a test name.
INSTANTIATE_TEST_SUITE_P(cases, program_test, ::testing::ValuesIn(program_cases),
                         case_name<program_case>);

// A list Notepad saved as UTF-8: its ASCII lines are read as in any list,
// the lines both lists hold alike too, and its first line with a byte
// from 0x80 on stops the run.
TEST(program, list_saved_as_utf8)
{
    scratch_dir dir;
    // The UTF-8 byte order mark. Its own bytes are above 0x7F, yet they must not count as the
    // first such byte: the run on ascii.lst has to end with status 0.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string shared = "1 DOC\\\r\n1 DOC\\A.TXT\r\n";
    // Stamp 2 here against stamp 1 in ascii.lst makes B.TXT the one file that differs, hence the
    // single copy line expected.
    write_bytes(dir.file("src.lst"), mark + shared + "2 DOC\\B.TXT\r\n");
    write_bytes(dir.file("ascii.lst"), mark + shared + "1 DOC\\B.TXT\r\n");
    write_bytes(dir.file("notepad.lst"), mark + shared + "1 DOC\\\xE8\xA1\xA8.DOC\r\n");
    command_run ascii = run_tool(dir.path, {"A:\\", "src.lst", "C:\\", "ascii.lst"});
    EXPECT_EQ(ascii.out, "copy A:\\DOC\\B.TXT C:\\DOC\\B.TXT\r\n");
    EXPECT_EQ(ascii.status, 0);
    command_run utf8 = run_tool(dir.path, {"A:\\", "src.lst", "C:\\", "notepad.lst"});
    // The comparison is exact, so it also proves that no command for B.TXT is left in front of the
    // message.
    EXPECT_EQ(utf8.out, "notepad.lst(3) : saved as UTF-8\r\n");
    EXPECT_EQ(utf8.err, "notepad.lst(3) : saved as UTF-8\r\n");
    EXPECT_EQ(utf8.status, 1);
}

// On a terminal a message is seen once, so it is not echoed.
TEST(program, messages_on_a_terminal_are_not_echoed)
{
    // Without the script utility there is no terminal to run on, so the test is skipped rather
    // than failed.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    scratch_dir dir;
    // The utility runs the -c command on a pseudo-terminal: -q drops its own start and end lines,
    // -e passes on the command's exit status, and /dev/null takes the recording. The command is
    // parsed by a shell, so the tool's path is quoted. The error stream goes to a file, apart from
    // the terminal, where an echo would show.
    command_run got = run_command("script", dir.path,
                                  {"-q", "-e", "-c", shell_quoted(TREVOLK_TOOL) + " 2>err", "/dev/null"});
    EXPECT_EQ(got.status, 1);
    // Searched for rather than compared whole, since a terminal may change line ends on their way
    // out, for example by adding a carriage return before a line feed.
    EXPECT_NE(got.out.find("using : TREVOLK"), std::string::npos) << got.out;
    EXPECT_EQ(read_bytes(dir.file("err")), "");
}

TEST(program, usage_text_is_75_bytes)
{
    // Counts the bytes independently of the tool, so a mistyped escape that swallows or adds a
    // byte is caught here.
    EXPECT_EQ(usage.size(), 75u);
}

// Hostile lists: whatever a list holds, the tool ends with status 0, or with
// status 1 and one of its messages alone; it never crashes.
std::string random_bytes(std::size_t size, unsigned seed)
{
    // The C++ standard fixes the sequence of mt19937 for a given seed, so a failing case can be
    // repeated with the same bytes on another machine.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Bytes from a small alphabet, so that many tokens form entries and reach
// the merge before something stops the run.
std::string random_tokens(std::size_t size, unsigned seed)
{
    // The space stands twice and so is drawn twice as often as the other bytes, which helps stamps
    // and paths to be split apart. The last two bytes can also come up singly or in the wrong
    // order.
    static const char alphabet[] = "ABCD\\.%1 \r\n \x83\x7C";
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // The array holds 14 characters and the terminating zero, 15 bytes in all; taking one off
    // gives indexes 0 to 13 and keeps zero bytes out of the list.
    for (char& c : bytes)
        c = alphabet[random() % (sizeof alphabet - 1)];
    return bytes;
}

struct hostile_case {
    const char* name;
    std::string source;
    std::string destination;
    // A value of -1 means that the outcome is not fixed: status 0 and 1 are both accepted, and
    // last_line is not compared.
    int status;
    std::string last_line;   // exact, or empty for "any message of the tool"
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

std::vector<hostile_case> hostile_cases()
{
    // 10,485,760 digits without a space or line end, used once as a path and once as a stamp.
    const std::string ten_mb(10 * 1024 * 1024, '7');
    return {
        {"random 1 byte", random_bytes(1, 1), random_bytes(1, 2), -1, ""},
        {"random 100 bytes", random_bytes(100, 3), random_bytes(100, 4), -1, ""},
        {"random 64 KiB", random_bytes(65536, 5), random_bytes(65536, 6), -1, ""},
        {"random 1 MiB", random_bytes(1 << 20, 7), random_bytes(1 << 20, 8), -1, ""},
        {"random tokens", random_tokens(20000, 9), random_tokens(20000, 10), -1, ""},
        {"0xFF bytes", "", std::string(4096, '\xFF'), 1, "dst.lst(1) : entry too long\r\n"},
        {"0xFF pair", "1 \xFF\xFF\r\n", "", 1, "src.lst(1) : bad path\r\n"},
        {"10 MB path", "1 " + ten_mb, "", 1, "src.lst(1) : entry too long\r\n"},
        {"10 MB stamp", "", "\n" + ten_mb + " A", 1, "dst.lst(2) : entry too long\r\n"},
        {"200 thousand destination-only directories", "", many_directories(200000), 0,
         "rd C:\\D000000\r\n"},
    };
}

class hostile_test : public ::testing::TestWithParam<hostile_case> {};

TEST_P(hostile_test, ends_with_a_message_or_a_script)
{
    const hostile_case& c = GetParam();
    scratch_dir dir;
    write_bytes(dir.file("src.lst"), c.source);
    write_bytes(dir.file("dst.lst"), c.destination);
    command_run got = run_tool(dir.path, {"A:\\", "src.lst", "C:\\", "dst.lst"});
    // The search starts one byte before the final line feed, to find the one that ends the
    // previous line. For "ab\r\ncd\r\n", 8 bytes long, it starts at 6 and finds 3, so the last
    // line starts at 4. Output shorter than two bytes starts at 0, because the unsigned
    // subtraction would wrap.
    std::size_t last_start = got.out.rfind('\n', got.out.size() < 2 ? 0 : got.out.size() - 2);
    // With no earlier line feed the whole output is the last line; empty output gives an empty
    // one.
    std::string last_line = got.out.substr(last_start == std::string::npos ? 0 : last_start + 1);
    // A message is echoed on the error stream, and nothing else goes there;
    // it stands alone on standard output.
    EXPECT_EQ(got.err, got.status == 1 ? last_line : "");
    if (got.status == 1) {
        // Equal only if the output is a single line, so commands left in front of a message fail
        // here.
        EXPECT_EQ(got.out, last_line);
    }
    // Cases with a fixed outcome end in this block; what follows is for the random ones.
    if (c.status >= 0) {
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(last_line, c.last_line);
        return;
    }
    // A crash or another status stops the test here, before the text is looked at.
    ASSERT_TRUE(got.status == 0 || got.status == 1) << got.status;
    if (got.status == 1) {
        // Static, so the pattern is compiled once for the process. regex_match needs the whole
        // line to fit; the line number is optional because a read error names only the list.
        static const std::regex message(
            "(src|dst)\\.lst(\\([0-9]+\\))? : (read error|entry too long|bad path|not sorted)\r\n");
        EXPECT_TRUE(std::regex_match(last_line, message)) << last_line;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, hostile_test, ::testing::ValuesIn(hostile_cases()),
                         case_name<hostile_case>);

// More destination-only directories than the memory the tool may have: it
// says so, writes no rd line, and ends with status 1.
TEST(program, out_of_memory_for_held_back_directories)
{
#ifdef TREVOLK_SANITIZED
    // Returns from the test at once, so nothing below runs in a sanitized build.
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    scratch_dir dir;
    write_bytes(dir.file("src.lst"), "");
    // Rewrites dst.lst on each call while src.lst stays empty, so every directory listed exists on
    // the destination side only.
    auto run_limited = [&](int directories) {
        write_bytes(dir.file("dst.lst"), many_directories(directories));
        // The shell limits its own address space to 40000 KiB, and the tool inherits that. The
        // first argument after the command string becomes $0, which passes the tool's path without
        // quoting it into the text. exec puts the tool in the shell's place, so the status is the
        // tool's own, and && keeps it from running unlimited if the limit cannot be set.
        return run_command("/bin/sh", dir.path,
                           {"-c", "ulimit -v 40000 && exec \"$0\" 'A:\\' src.lst 'C:\\' dst.lst",
                            TREVOLK_TOOL});
    };
    // Within the limit the tool starts and holds a thousand directories.
    EXPECT_EQ(run_limited(1000).status, 0);
    // The run with a thousand directories comes first, so a failure here cannot simply mean that
    // the tool is unable to start under the limit.
    command_run got = run_limited(1000000);
    EXPECT_EQ(got.out, "out of memory\r\n");
    EXPECT_EQ(got.err, "out of memory\r\n");
    EXPECT_EQ(got.status, 1);
}

} // namespace
