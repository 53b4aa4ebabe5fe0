// The Windows build, run under Wine, against the native build: the same
// command lines must give the same standard output, error stream and exit
// status, byte for byte. What only Windows can get wrong shows here: a
// stream left in text mode writes CR CR LF, the console test, the C
// library's file opening, the file names as Windows hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "generated_lists.h"
#include "run_command.h"
#include "seeded_tree.h"
#include "skip_or_fail.h"
#include "started_run.h"
#include "windows_programs.h"
#include "worked_example.h"

namespace fs = std::filesystem;

namespace {

// The same locale and time zone for both builds; Wine in the prefix made
// for these tests, its own messages off.
const std::string shared_environment = "LC_ALL=C.UTF-8 TZ=JST-9";
const std::string wine_environment = shared_environment +
                                     " WINEPREFIX=" + shell_quoted(TREVOLK_WINE_PREFIX) +
                                     " WINEDEBUG=-all";

command_run run_native(const std::string& program, const std::string& dir,
                       const std::vector<std::string>& args, const std::string& output = "")
{
    return run_command(program, dir, args, output, shared_environment);
}

command_run run_windows(const std::string& program, const std::string& dir,
                        const std::vector<std::string>& args, const std::string& output = "")
{
    std::vector<std::string> wine_args{program};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    return run_command("wine", dir, wine_args, output, wine_environment);
}

// Runs `command` (and `args`) as "$@" of the shell command `wrapper`.
command_run run_wrapped(const std::string& wrapper, const std::string& dir, const std::string& command,
                        const std::vector<std::string>& args, const std::string& environment)
{
    std::vector<std::string> shell_args{"-c", wrapper, "sh", command};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run_command("/bin/sh", dir, shell_args, "", environment);
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The generator: the whole-program cases and a few more lists, made here,
// for what the script must get right on every platform.
struct generator_case {
    const char* name;
    std::string dir;                  // where the lists are; empty: a scratch
                                      // folder holding `source` and `destination`
    std::vector<std::string> args;
    std::string output = "";          // redirection of standard output, or empty
    std::string source = "";          // src.lst, when `dir` is empty
    std::string destination = "";     // dst.lst, when `dir` is empty
    // Windows opens no directory as a file: where the native build opens the
    // list and then cannot read it, the Windows build cannot open it.
    bool directory_as_list = false;
    // A shell command that runs the program as "$@" in the scratch folder,
    // for what a redirection alone cannot show; empty: none.
    std::string wrapper = "";
};

void PrintTo(const generator_case& c, std::ostream* os) { *os << c.name; }

const std::string examples = TREVOLK_EXAMPLES;
const std::string fixtures = TREVOLK_FIXTURES;
const std::vector<std::string> scratch_lists = {"A:\\", "src.lst", "C:\\", "dst.lst"};

// 57 bytes: six folders of eight and a name of three.
const std::string path_57 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\A.B";

const std::vector<generator_case> generator_cases = {
    {"worked example", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"}},
    {"no arguments", fixtures, {}},
    {"five arguments", fixtures, {"A:", "empty.lst", "C:", "empty.lst", "X"}},
    {"neither list exists", fixtures, {"A:", "NO1.LST", "C:", "NO2.LST"}},
    {"destination list missing", fixtures, {"A:", "percent.lst", "C:", "NO2.LST"}},
    {"both lists empty", fixtures, {"A:\\", "empty.lst", "C:\\", "empty.lst"}},
    {"prefixes used as given", fixtures, {"A:", "percent.lst", "%1", "empty.lst"}},
    {"Shift_JIS names and Ctrl-Z", fixtures, {"A:\\", "sjis_ctrl_z.lst", "C:\\", "empty.lst"}},
    {"list that is a directory", fixtures, {"A:\\", "empty.lst", "C:\\", "."}, "", "", "", true},
    {"path too long", fixtures, {"A:\\", "too_long.lst", "C:\\", "empty.lst"}},
    {"bad path stops before rd", fixtures, {"A:\\", "empty.lst", "C:\\", "bad_path.lst"}},
    {"list not sorted", fixtures, {"A:\\", "empty.lst", "C:\\", "not_sorted.lst"}},
    {"standard output full", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"},
     ">/dev/full"},
    {"standard output closed", examples, {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"},
     ">&-"},
    {"usage on a full output", fixtures, {}, ">/dev/full"},
    {"copy line of 127 bytes", "", {"A:\\", "src.lst", "C:\\X", "dst.lst"}, "", "1 " + path_57, ""},
    {"copy line of 128 bytes", "", {"A:\\", "src.lst", "C:\\XY", "dst.lst"}, "", "1 " + path_57, ""},
    {"device name", "", scratch_lists, "", "1 DOC\\\r\n1 DOC\\nul.txt\r\n", ""},
    {"byte-order mark", "", scratch_lists, "", "\xEF\xBB\xBF" "1 A.TXT\r\n", "1 A.TXT\r\n"},
    {"list saved as UTF-8", "", scratch_lists, "", "\xEF\xBB\xBF" "1 A.TXT\r\n1 \xE8\xA1\xA8.DOC\r\n", ""},
    {"help", fixtures, {"--help"}},
    {"version", fixtures, {"--version"}},
    {"prefix with a space", fixtures, {"A:\\", "empty.lst", "C:\\My Backup\\", "empty.lst"}},
    {"prefix without a backslash", examples, {"A:\\", "source.lst", "C:\\BAK", "destination.lst"}},
    {"file replaces a folder", "", scratch_lists, "", "2 REPORT\r\n",
     "1 REPORT\\\r\n1 REPORT\\R1.TXT\r\n1 REPORT\\SUB\\\r\n"},
    {"script of 300 kilobytes", "", scratch_lists, "", "", many_directories(20000)},
    // A stopped run writes its message alone: the file is cut back, a script
    // bound for a pipe waits in a temporary file and goes at the end.
    {"bad path after 600 kilobytes of script", "", scratch_lists, "", many_files(20000) + "1 G*\r\n", ""},
    {"600 kilobytes of script through a pipe", "", scratch_lists, "", many_files(20000), "", false,
     "{ \"$@\" 2>&3; echo $? >STATUS; } 3>&2 | cat; exit $(cat STATUS)"},
    {"bad path after 600 kilobytes through a pipe", "", scratch_lists, "", many_files(20000) + "1 G*\r\n", "",
     false, "{ \"$@\" 2>&3; echo $? >STATUS; } 3>&2 | cat; exit $(cat STATUS)"},
    {"bad path into a file that held a line", "", scratch_lists, "", "1 A\r\n1 G*\r\n", "", false,
     "printf 'earlier\\r\\n' >LOG; \"$@\" >>LOG; s=$?; cat LOG; exit $s"},
    // The message once where both streams go into one file.
    {"bad path with both streams in one file", "", scratch_lists, "", "1 A\r\n1 G*\r\n", "", false,
     "\"$@\" >LOG 2>&1; s=$?; cat LOG; exit $s"},
    // And where both go into one pipe (2>&1 | more).
    {"bad path with both streams in one pipe", "", scratch_lists, "", "1 A\r\n1 G*\r\n", "", false,
     "{ \"$@\" 2>&1; echo $? >STATUS; } | cat; exit $(cat STATUS)"},
};

// A native run that the machine cut short: never started, or killed
// (SIGKILL is the out-of-memory killer's, and the tool sends it never).
bool native_cut_short(const command_run& run)
{
    return run.status == not_started || run.status == 128 + SIGKILL;
}

// A run of Wine that a signal ended: Wine's own failure, not the
// program's, whose every end, a crash included, is an exit code. Wine
// aborts as it starts when it cannot map its memory, and the kernel kills
// it when memory runs out; on a loaded machine either can happen to one
// run.
bool wine_cut_short(const command_run& run)
{
    return run.status == not_started || (run.status > 128 && run.status <= 128 + 64);
}

// Runs `run` again, up to three times, while `cut_short` says the machine
// ended it; each rerun noted in the test's log.
template <typename Run>
command_run run_until_whole(bool (*cut_short)(const command_run&), Run run)
{
    command_run result = run();
    for (int attempt = 0; attempt < 3 && cut_short(result); ++attempt) {
        std::fprintf(stderr, "run again: the last one ended with status %d\n", result.status);
        result = run();
    }
    return result;
}

class windows_generator_test : public ::testing::TestWithParam<generator_case> {
protected:
    void SetUp() override { skip_or_fail(missing_windows_run()); }
};

TEST_P(windows_generator_test, same_bytes_and_status_as_native)
{
    const generator_case& c = GetParam();
    scratch_dir scratch;
    std::string dir = c.dir;
    if (dir.empty()) {
        write_bytes(scratch.file("src.lst"), c.source);
        write_bytes(scratch.file("dst.lst"), c.destination);
        dir = scratch.path;
    }
    command_run native = run_until_whole(native_cut_short, [&] {
        return c.wrapper.empty() ? run_native(TREVOLK_TOOL, dir, c.args, c.output)
                                 : run_wrapped(c.wrapper, dir, TREVOLK_TOOL, c.args, shared_environment);
    });
    std::vector<std::string> wine_args{TREVOLK_WINDOWS_TOOL};
    wine_args.insert(wine_args.end(), c.args.begin(), c.args.end());
    command_run windows = run_until_whole(wine_cut_short, [&] {
        return c.wrapper.empty() ? run_windows(TREVOLK_WINDOWS_TOOL, dir, c.args, c.output)
                                 : run_wrapped(c.wrapper, dir, "wine", wine_args, wine_environment);
    });
    ASSERT_FALSE(native_cut_short(native)) << "the native run was cut short: status " << native.status;
    ASSERT_FALSE(wine_cut_short(windows)) << "Wine was cut short: status " << windows.status << ", "
                                          << ::testing::PrintToString(windows.err);
    if (c.directory_as_list) {
        replace_all(native.out, "read error", "open error");
        replace_all(native.err, "read error", "open error");
    }
    EXPECT_EQ(windows.out.find("\r\r"), std::string::npos) << "CR LF written in text mode";
    EXPECT_EQ(windows.out, native.out);
    EXPECT_EQ(windows.err, native.err);
    EXPECT_EQ(windows.status, native.status);
}

INSTANTIATE_TEST_SUITE_P(cases, windows_generator_test, ::testing::ValuesIn(generator_cases),
                         case_name<generator_case>);

// The list maker on the same tree, listed by each build in a folder of its
// own: standard output, the error stream, status and the list file must
// match, but that on Windows every message line ends in CR LF, as Windows'
// own do. A list's lines end in CR LF on both.
const auto odd_second = fs::file_time_type::clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{7} +
    std::chrono::minutes{8} + std::chrono::seconds{9});

// `paths` use '/', a folder with its trailing one and before what it holds;
// times are set deepest first,
// since making an entry changes its folder's time.
void make_tree(const fs::path& top, const std::vector<std::string>& paths)
{
    fs::create_directories(top);
    for (const std::string& path : paths) {
        if (path.back() == '/')
            fs::create_directories(top / path);
        else
            write_bytes((top / path).string(), "x");
    }
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        fs::last_write_time(top / *it, odd_second);
}

// `text` with a CR before each LF that has none.
std::string with_cr_lf(const std::string& text)
{
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines += '\r';
        lines += text[i];
    }
    return lines;
}

struct lister_case {
    const char* name;
    std::vector<std::string> args;
    bool earlier_list;   // SRC.LST exists before the run
};

void PrintTo(const lister_case& c, std::ostream* os) { *os << c.name; }

const std::vector<lister_case> lister_cases = {
    {"to standard output", {"TREE", "-"}, false},
    {"to a new list", {"TREE", "SRC.LST"}, false},
    {"over an earlier list", {"TREE", "SRC.LST"}, true},
    {"missing tree keeps the earlier list", {"MISSING", "SRC.LST"}, true},
    // One matcher on both: by name, by path, folders only.
    {"excludes", {"--exclude", "OLD/", "--exclude=DOC/A*", "TREE", "-", "--exclude", "?.TXT"},
     false},
    {"no arguments", {}, false},
    {"unknown option", {"--bogus", "TREE", "-"}, false},
    {"help", {"--help"}, false},
    {"version", {"--version"}, false},
};

struct lister_run {
    command_run run;
    std::string list;   // SRC.LST afterwards, or "<none>"
};

lister_run list_in_fresh_folder(bool windows, const lister_case& c)
{
    scratch_dir work;
    make_tree(work.file("TREE"), {"B.TXT", "DOC/", "DOC/A.TXT", "DOC/OLD/", "DOC/OLD/C.TXT"});
    if (c.earlier_list)
        write_bytes(work.file("SRC.LST"), "20000101000000 EARLIER.TXT\r\n");
    lister_run result;
    result.run = windows ? run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, c.args)
                         : run_native(TREVOLK_LIST_TOOL, work.path, c.args);
    result.list = fs::exists(work.file("SRC.LST")) ? read_bytes(work.file("SRC.LST")) : "<none>";
    return result;
}

class windows_lister_test : public ::testing::TestWithParam<lister_case> {
protected:
    void SetUp() override { skip_or_fail(missing_windows_run()); }
};

TEST_P(windows_lister_test, same_list_and_status_as_native)
{
    lister_run native = list_in_fresh_folder(false, GetParam());
    lister_run windows = list_in_fresh_folder(true, GetParam());
    EXPECT_EQ(windows.run.out, with_cr_lf(native.run.out));
    EXPECT_EQ(windows.list, native.list);
    EXPECT_EQ(windows.run.status, native.run.status);
    EXPECT_EQ(windows.run.err, with_cr_lf(native.run.err));
}

INSTANTIATE_TEST_SUITE_P(cases, windows_lister_test, ::testing::ValuesIn(lister_cases),
                         case_name<lister_case>);

class windows_test : public ::testing::Test {
protected:
    void SetUp() override { skip_or_fail(missing_windows_run()); }
};

// Windows hands the list maker each name in UTF-16; it must write it in
// Shift_JIS, code page 932, whatever Windows' own code page.
TEST_F(windows_test, japanese_names_listed_in_shift_jis)
{
    // The folder テスト and the file 表.TXT, named in UTF-8 on this side;
    // 表 ends in byte 0x5C in Shift_JIS.
    const std::string test_utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
    const std::string table_utf8 = "\xE8\xA1\xA8";
    scratch_dir work;
    make_tree(work.file("TREE"), {test_utf8 + "/", test_utf8 + "/" + table_utf8 + ".TXT"});

    command_run windows = run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"TREE", "-"});
    const std::string stamp = "20240506160808 ";
    const std::string test_sjis = "\x83\x65\x83\x58\x83\x67";
    EXPECT_EQ(windows.out, stamp + test_sjis + "\\\r\n" + stamp + test_sjis + "\\\x95\x5C.TXT\r\n");
    EXPECT_EQ(windows.err, "");
    EXPECT_EQ(windows.status, 0);
    EXPECT_EQ(windows.out, run_native(TREVOLK_LIST_TOOL, work.path, {"TREE", "-"}).out);
}

// On Windows the refused entries' patterns are spelt as its paths are,
// with backslashes, and read back as such: the tree then lists cleanly.
TEST_F(windows_test, refused_entries_written_with_backslashes)
{
    scratch_dir work;
    make_tree(work.file("TREE"), {"A B.TXT", "DOC/", "DOC/LONGNAME9.TXT", "DOC/OK.TXT", "My Docs/",
                                  "My Docs/IN.TXT"});
    command_run refused =
        run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"--refused", "R", "TREE", "SRC.LST"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(read_bytes(work.file("R")), "\\A B.TXT\r\n\\DOC\\LONGNAME9.TXT\r\n\\My Docs\r\n");
    EXPECT_FALSE(fs::exists(work.file("SRC.LST")));

    command_run clean =
        run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"--exclude-from", "R", "TREE", "SRC.LST"});
    EXPECT_EQ(clean.err, "trevolk-list: 3 entries excluded\r\n");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(read_bytes(work.file("SRC.LST")),
              "20240506160808 DOC\\\r\n20240506160808 DOC\\OK.TXT\r\n");
}

// The Windows build's threads read a tree as its one thread does, and list
// it as the native build does: seeded trees of many folders, Japanese
// names, and names refused in many folders at once, reported alike.
TEST_F(windows_test, threads_list_what_one_thread_lists)
{
    // seed, folders, deepest, files, big folder, Japanese, refused, links
    for (const seeded_tree::shape& shape :
         {seeded_tree::shape{8, 300, 4, 3000, 0, true, 0, 0}, {9, 300, 4, 3000, 0, true, 300, 0}}) {
        scratch_dir work;
        seeded_tree::make(work.file("TREE"), shape);
        command_run native = run_native(TREVOLK_LIST_TOOL, work.path, {"-j", "1", "TREE", "-"});
        EXPECT_EQ(native.status, shape.refused == 0 ? 0 : 1);
        command_run alone =
            run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"-j", "1", "TREE", "-"});
        EXPECT_EQ(alone.out, native.out);
        EXPECT_EQ(alone.status, native.status);
        EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'),
                  std::count(native.err.begin(), native.err.end(), '\n'));
        for (const char* threads : {"2", "8"}) {
            command_run got =
                run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"-j", threads, "TREE", "-"});
            EXPECT_EQ(got.out, alone.out) << threads << " threads";
            EXPECT_EQ(got.err, alone.err) << threads << " threads";
            EXPECT_EQ(got.status, alone.status) << threads << " threads";
        }
    }
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// DIR, LIST and a file of patterns named in Japanese on the command line,
// with Windows' code page 1252 (Wine's for this locale), which spells none
// of them: the list maker reads its command line as UTF-16, so all are
// found, and a report shows DIR as it shows names, in UTF-8.
TEST_F(windows_test, japanese_dir_and_list_in_another_code_page)
{
    const std::string test_utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";   // テスト
    const std::string list_utf8 = "\xE4\xB8\x80\xE8\xA6\xA7.LST";           // 一覧.LST
    const std::string patterns_utf8 = "\xE9\x99\xA4\xE5\xA4\x96.TXT";       // 除外.TXT
    scratch_dir work;
    make_tree(work.file(test_utf8), {"DOC/", "DOC/A.TXT", "X.TXT"});
    write_bytes(work.file(patterns_utf8), "X.TXT\r\n");

    command_run listed = run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path,
                                     {"--exclude-from", patterns_utf8, test_utf8, list_utf8});
    EXPECT_EQ(listed.err, "trevolk-list: 1 entry excluded\r\n");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(read_bytes(work.file(list_utf8)),
              "20240506160808 DOC\\\r\n20240506160808 DOC\\A.TXT\r\n");

    write_bytes(work.file(test_utf8 + "/A B"), "x");
    command_run refused = run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {test_utf8, list_utf8});
    EXPECT_EQ(refused.err, "trevolk-list: " + test_utf8 +
                               "\\A B: byte 2 (0x20) is white space, which ends a path in the "
                               "list\r\ntrevolk-list: 1 problem, no list written\r\n");
    EXPECT_EQ(refused.status, 1);
}

// Windows hands over names in UTF-16 alone: --sjis, bytes taken as they
// are, is refused with the reason, not taken and ignored.
TEST_F(windows_test, sjis_option_refused_with_its_reason)
{
    scratch_dir work;
    make_tree(work.file("TREE"), {"A.TXT"});
    command_run refused = run_windows(TREVOLK_WINDOWS_LIST_TOOL, work.path, {"--sjis", "TREE", "-"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "trevolk-list: option '--sjis' cannot be used here: Windows names files in "
                           "UTF-16, which is always converted to Shift_JIS\r\nTry 'trevolk-list --help'.\r\n");
    EXPECT_EQ(refused.status, 1);
}

// The state letter of process `pid` as Linux shows it: 'Z' once it has
// ended, for Wine's first thread as soon as the process begins to end.
char process_state(pid_t pid)
{
    std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    std::size_t name_end = stat.rfind(") ");
    return name_end == std::string::npos ? '?' : stat[name_end + 2];
}

// Ctrl-C in the middle of a run removes the new list, named on Windows from
// the start. Wine turns SIGINT into the console's Ctrl-C event. The run is
// held in its walk by a full error stream; Wine can end a thread waiting
// on it only once the stream is read, so it is read once the process has
// begun to end, and no sooner: by then the handler has done its work, or
// failed to, and the walk cannot reach its own end and remove the file.
TEST_F(windows_test, ctrl_c_removes_the_new_list)
{
    scratch_dir work;
    std::vector<std::string> tree;
    for (int i = 0; i < 200; ++i)
        tree.push_back("A B" + std::to_string(i));
    make_tree(work.file("TREE"), tree);
    write_bytes(work.file("SRC.LST"), "20000101000000 EARLIER.TXT\r\n");
    scratch_dir capture;
    started_run run = start_run(
        "wine", work.path, {TREVOLK_WINDOWS_LIST_TOOL, "TREE", "SRC.LST"},
        {"LC_ALL=C.UTF-8", "WINEPREFIX=" + std::string(TREVOLK_WINE_PREFIX), "WINEDEBUG=-all"},
        capture.file("out"));
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(under_way(run));
    std::vector<std::string> during = names_in(work.path);
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[0], "SRC.LST");
    EXPECT_EQ(during[1].rfind("SRC.LST.", 0), 0u) << "no new list beside the earlier one";

    kill(run.pid, SIGINT);
    while (process_state(run.pid) != 'Z')
        usleep(10000);
    drain_and_wait(run);
    EXPECT_EQ(names_in(work.path), (std::vector<std::string>{"SRC.LST", "TREE"}));
    EXPECT_EQ(read_bytes(work.file("SRC.LST")), "20000101000000 EARLIER.TXT\r\n");
}

// The zip a Windows user unpacks: the two programs, stripped, each with its
// version resource; the README, the licence and the changes as Notepad
// reads them; the manual pages as HTML; and the programs run from there.
const std::string release_folder = std::string("trevolk-") + TREVOLK_VERSION + "-win64";
const std::string byte_order_mark = "\xEF\xBB\xBF";

std::string utf16(const std::string& ascii)
{
    std::string wide;
    for (char c : ascii)
        wide += std::string{c, '\0'};
    return wide;
}

// The value of `key` in a program's version resource, or "<none>". Each
// string there is its key in UTF-16 ending in a zero, zeros up to a 4-byte
// boundary, then its value in UTF-16 ending in a zero.
std::string version_value(const std::string& program, const std::string& key)
{
    const std::string wide_key = utf16(key) + std::string(2, '\0');
    std::size_t at = program.find(wide_key);
    if (at == std::string::npos)
        return "<none>";
    at += wide_key.size();
    while (at + 1 < program.size() && program[at] == '\0' && program[at + 1] == '\0')
        at += 2;
    std::string value;
    for (; at + 1 < program.size() && (program[at] != '\0' || program[at + 1] != '\0'); at += 2)
        value += program[at + 1] == '\0' ? program[at] : '?';
    return value;
}

std::uint32_t little_endian_32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// A PE file's COFF header, after "PE\0\0" where the DOS header's word at
// 0x3C points, holds the place and the count of its symbols: both zero once
// stripped.
bool pe_symbols_stripped(const std::string& program)
{
    const std::size_t pe = little_endian_32(program, 0x3C);
    return program.compare(pe, 4, std::string("PE\0\0", 4)) == 0 &&
           little_endian_32(program, pe + 12) == 0 && little_endian_32(program, pe + 16) == 0;
}

std::string as_windows_text(const std::string& text)
{
    std::string windows = byte_order_mark;
    for (char c : text)
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return windows;
}

class windows_zip_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (skip_or_fail(missing_windows_run()))
            return;
        command_run unpack = run_command(TREVOLK_CMAKE, work.path, {"-E", "tar", "xf", TREVOLK_WINDOWS_ZIP});
        ASSERT_EQ(unpack.status, 0) << TREVOLK_WINDOWS_ZIP << ": " << unpack.err;
    }
    std::string held(const std::string& name) const { return work.file(release_folder + "/" + name); }
    scratch_dir work;
};

TEST_F(windows_zip_test, holds_the_programs_and_their_documents_in_one_folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(work.path))
        names.push_back(fs::relative(entry.path(), work.path).generic_string());
    std::sort(names.begin(), names.end());
    const std::string f = release_folder + "/";
    EXPECT_EQ(names, (std::vector<std::string>{release_folder, f + "CHANGELOG.txt", f + "LICENSE.txt",
                                               f + "README.txt", f + "sync.bat", f + "trevolk-list.exe",
                                               f + "trevolk-list.html", f + "trevolk.exe",
                                               f + "trevolk.html"}));

    const std::string source = TREVOLK_SOURCE_DIR;
    EXPECT_EQ(read_bytes(held("README.txt")),
              as_windows_text(read_bytes(source + "/packaging/README-windows.txt")));
    EXPECT_EQ(read_bytes(held("LICENSE.txt")), as_windows_text(read_bytes(source + "/LICENSE")));
    EXPECT_EQ(read_bytes(held("CHANGELOG.txt")), as_windows_text(read_bytes(source + "/CHANGELOG.md")));
    for (const char* page : {"trevolk", "trevolk-list"}) {
        std::string html = read_bytes(held(std::string(page) + ".html"));
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << page;
        EXPECT_NE(html.find("<code class=\"Nm\">" + std::string(page) + "</code>"), std::string::npos) << page;
    }
}

// The batch file as cmd.exe reads it: CR LF, which its labels need, and
// no byte-order mark, which cmd would take for the start of a command.
TEST_F(windows_zip_test, sync_batch_in_cr_lf_without_a_byte_order_mark)
{
    const std::string batch = read_bytes(held("sync.bat"));
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(batch.rfind("@echo off\r\n", 0), 0u) << batch.substr(0, 20);
    std::size_t bare_line_feeds = 0;
    for (std::size_t at = 0; at < batch.size(); ++at)
        bare_line_feeds += batch[at] == '\n' && (at == 0 || batch[at - 1] != '\r');
    EXPECT_EQ(bare_line_feeds, 0u);
    EXPECT_EQ(batch.back(), '\n');
}

// The README of the zip speaks cmd.exe: none of a POSIX shell's quoting,
// prompt, variables or folders.
TEST_F(windows_zip_test, readme_holds_no_posix_shell_syntax)
{
    const std::string readme = read_bytes(held("README.txt"));
    ASSERT_FALSE(readme.empty());
    const std::regex posix_only[] = {
        std::regex(R"((^|[\s(=])'[^']*')"),  // 'quoted words'
        std::regex(R"(^\s*\$ )"),            // a $ prompt
        std::regex(R"(\$[A-Za-z_{(])"),       // $VARIABLE, ${...}, $(...)
        std::regex("/usr"),
    };
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);)
        for (const std::regex& pattern : posix_only)
            EXPECT_FALSE(std::regex_search(line, pattern)) << line;
}

TEST_F(windows_zip_test, programs_stripped_and_versioned)
{
    for (const char* name : {"trevolk", "trevolk-list"}) {
        SCOPED_TRACE(name);
        const std::string program = read_bytes(held(std::string(name) + ".exe"));
        EXPECT_TRUE(pe_symbols_stripped(program));
        // The fixed part of the resource: its signature and layout version,
        // then the file's and the product's version, 1.0.0.0 as two pairs of
        // 16-bit numbers, most significant pair first.
        const std::string fixed_version = std::string("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8) +
                                          std::string("\x00\x00\x01\x00\x00\x00\x00\x00", 8) +
                                          std::string("\x00\x00\x01\x00\x00\x00\x00\x00", 8);
        EXPECT_NE(program.find(fixed_version), std::string::npos);
        EXPECT_EQ(version_value(program, "FileVersion"), TREVOLK_VERSION);
        EXPECT_EQ(version_value(program, "ProductVersion"), TREVOLK_VERSION);
        EXPECT_EQ(version_value(program, "ProductName"), "TREVOLK");
        EXPECT_EQ(version_value(program, "OriginalFilename"), std::string(name) + ".exe");
        EXPECT_EQ(version_value(program, "FileDescription").rfind(std::string(name) + ": ", 0), 0u);
    }
}

TEST_F(windows_zip_test, programs_run_from_it)
{
    command_run script = run_windows(held("trevolk.exe"), examples,
                                     {"A:\\", "source.lst", "C:\\BAK\\", "destination.lst"});
    EXPECT_EQ(script.out, worked_example_script);
    EXPECT_EQ(script.err, "");
    EXPECT_EQ(script.status, 0);

    make_tree(work.file("TREE"), {"B.TXT", "DOC/", "DOC/A.TXT"});
    command_run list = run_windows(held("trevolk-list.exe"), work.path, {"TREE", "-"});
    EXPECT_EQ(list.out, run_native(TREVOLK_LIST_TOOL, work.path, {"TREE", "-"}).out);
    EXPECT_EQ(list.out.empty(), false);
    EXPECT_EQ(list.status, 0);
}

} // namespace
