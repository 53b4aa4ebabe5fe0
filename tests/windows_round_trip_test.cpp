// The round trip under Windows' command interpreter: both trees listed by
// the Windows list maker, the script written by the Windows generator and
// run by Wine's cmd in code page 932, then the destination checked against
// the source and a second run expected to write nothing. Japanese names
// show here what DOSBox cannot take: Shift_JIS characters whose second byte
// is a backslash or a pipe, which cmd must read as parts of the character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "round_trip_trees.h"
#include "run_command.h"
#include "skip_or_fail.h"
#include "windows_programs.h"

namespace {

using namespace round_trip_trees;

// Wine's settings for every run: the prefix made for the tests, its own
// messages off, the Japanese locale it takes code page 932 from (made for
// the tests where the system has none), Japan's time zone, and no COPYCMD
// from whoever runs the tests: the script must not need one.
std::vector<std::string> wine_settings()
{
    std::vector<std::string> settings = {"-u", "COPYCMD", "LC_ALL=ja_JP.UTF-8", "TZ=JST-9",
                                         "WINEPREFIX=" TREVOLK_WINE_PREFIX, "WINEDEBUG=-all"};
    if (suite_made_locale(TREVOLK_LOCALE_DIR))
        settings.push_back("LOCPATH=" TREVOLK_LOCALE_DIR);
    return settings;
}

// Runs `command` in `dir` with Wine's settings, standard input from
// `input` (by default /dev/null) and a time limit: a program that asks a
// question would wait for ever.
command_run run_with_wine_settings(const std::string& dir, const std::vector<std::string>& command,
                                   const std::string& input = "/dev/null")
{
    std::vector<std::string> line = wine_settings();
    for (const char* word : {"timeout", "--kill-after=10", "120"})
        line.push_back(word);
    line.insert(line.end(), command.begin(), command.end());
    scratch_dir capture;
    command_run run = run_command("env", dir, line,
                                  ">" + shell_quoted(capture.file("out")) + " <" + shell_quoted(input));
    run.out = read_bytes(capture.file("out"));
    return run;
}

command_run run_wine(const std::string& dir, std::vector<std::string> command,
                     const std::string& input = "/dev/null")
{
    command.insert(command.begin(), "wine");
    return run_with_wine_settings(dir, command, input);
}

// Why the round trip cannot run here, or empty.
std::string missing_wine_run()
{
    std::string programs = missing_windows_run();
    if (!programs.empty())
        return programs;
    if (run_with_wine_settings("/", {"locale", "charmap"}).out != "UTF-8\n")
        return "there is no ja_JP.UTF-8 locale (the test japanese_locale makes one with "
               "localedef, Debian package locales)";
    // chcp tells a console's code page, so it runs on a terminal; the
    // script runs with none, and cmd reads it in the ANSI code page, which
    // the same locale makes 932.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        return "script is not installed (Debian package bsdutils)";
    command_run chcp = run_with_wine_settings("/", {"script", "-qec", "wine cmd /c chcp", "/dev/null"});
    if (chcp.out.find(": 932") == std::string::npos)
        return "Wine's cmd does not run in code page 932 under ja_JP.UTF-8; chcp said: " + chcp.out;
    return "";
}

// A drive letter of the Wine prefix that stands for a folder here, for as
// long as it lives.
struct wine_drive {
    fs::path link;

    wine_drive(char letter, const std::string& folder)
        : link(fs::path(TREVOLK_WINE_PREFIX) / "dosdevices" / (std::string(1, letter) + ":"))
    {
        fs::remove(link);
        fs::create_directory_symlink(folder, link);
    }
    wine_drive(const wine_drive&) = delete;
    wine_drive& operator=(const wine_drive&) = delete;
    ~wine_drive() { fs::remove(link); }
};

// The scratch folder `dir` as drive T:, its trees SRC and BAK, the source
// also as drive S:, as a Windows user would keep them.
struct wine_drives {
    wine_drive source;
    wine_drive work;

    explicit wine_drives(const scratch_dir& dir) : source('s', dir.file("SRC")), work('t', dir.path) {}
};

// Lists both trees and writes the script, all with the Windows programs;
// returns the script.
std::string write_script(const scratch_dir& dir)
{
    for (const auto& [tree_name, list] : {std::pair{"S:\\", "SRC.LST"}, {"T:\\BAK", "BAK.LST"}}) {
        command_run listed = run_wine(dir.path, {TREVOLK_WINDOWS_LIST_TOOL, tree_name, list});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, "");
    }
    command_run script =
        run_wine(dir.path, {TREVOLK_WINDOWS_TOOL, "S:\\", "SRC.LST", "T:\\BAK\\", "BAK.LST"});
    EXPECT_EQ(script.status, 0) << script.out;
    return script.out;
}

class windows_round_trip : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { skip_or_fail(missing_wine_run()); }
};

TEST_P(windows_round_trip, cmd_makes_the_destination_the_source)
{
    round_trip_plan plan = plan_trees(GetParam(), true);
    scratch_dir dir;
    make_tree(dir.file("SRC"), plan.source);
    make_tree(dir.file("BAK"), plan.destination);
    wine_drives drives(dir);

    std::string script = write_script(dir);
    for (const char* command : {"copy ", "del ", "md ", "rd "})
        EXPECT_NE(script.find(command), std::string::npos) << command << "in:\n" << script;
    // The folder made, ポソ, ends in ソ's second byte, 0x5C; the one removed,
    // ソポ, in ポ's, 0x7C.
    EXPECT_NE(script.find("md T:\\BAK\\\x83\x7C\x83\x5C\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("rd T:\\BAK\\\x83\x5C\x83\x7C\r\n"), std::string::npos) << script;
    write_bytes(dir.file("SYNC.BAT"), script);
    command_run ran = run_wine(dir.path, {"cmd", "/c", "T:\\SYNC.BAT"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;

    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(plan.expected)) << script;
    EXPECT_EQ(read_tree(dir.file("SRC")), contents_of(plan.source));
    EXPECT_EQ(write_script(dir), "");
}

INSTANTIATE_TEST_SUITE_P(seeds, windows_round_trip, ::testing::Values(1u, 2u, 3u));

class windows_refusal : public ::testing::Test {
protected:
    void SetUp() override { skip_or_fail(missing_wine_run()); }
};

// cmd reads `&` as the end of a command: no list is made of a tree that
// holds one in a name, so no script is ever written from it.
TEST_F(windows_refusal, name_with_ampersand_stops_the_list_maker)
{
    scratch_dir dir;
    make_tree(dir.file("SRC"), {{"A&B.TXT", {false, "a and b", day(2)}},
                                {"B.TXT", {false, "b", day(2)}}});
    wine_drives drives(dir);

    command_run listed = run_wine(dir.path, {TREVOLK_WINDOWS_LIST_TOOL, "S:\\", "SRC.LST"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err.find("A&B.TXT"), std::string::npos) << listed.err;
    EXPECT_FALSE(fs::exists(dir.file("SRC.LST")));
}

// examples/sync.bat, the whole sync in one batch file, run by Wine's cmd
// as a Windows user runs it from the zip: beside the two programs, on the
// scratch folder as drive T:, with its trees SRC and BAK and the folder
// LISTS for the lists and the script.
class windows_sync_batch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (skip_or_fail(missing_wine_run()))
            return;
        fs::create_directory(dir.file("PROGRAMS"));
        for (const char* program : {TREVOLK_WINDOWS_TOOL, TREVOLK_WINDOWS_LIST_TOOL, TREVOLK_SYNC_BATCH})
            fs::copy_file(program, fs::path(dir.file("PROGRAMS")) / fs::path(program).filename());
    }

    // sync.bat SOURCE BACKUP LISTS, then `more` arguments, with `input`
    // for its pause.
    command_run sync(const std::string& source, std::vector<std::string> more = {},
                     const std::string& input = "")
    {
        write_bytes(dir.file("INPUT"), input);
        std::vector<std::string> line = {"cmd", "/c", "T:\\PROGRAMS\\sync.bat", source, "T:\\BAK",
                                         "T:\\LISTS"};
        line.insert(line.end(), more.begin(), more.end());
        return run_wine(dir.path, line, dir.file("INPUT"));
    }

    scratch_dir dir;
    std::optional<wine_drive> drive;
};

TEST_F(windows_sync_batch, syncs_japanese_names_and_then_has_nothing_to_do)
{
    round_trip_plan plan = plan_trees(4, true);
    make_tree(dir.file("SRC"), plan.source);
    make_tree(dir.file("BAK"), plan.destination);
    drive.emplace('t', dir.path);

    // Any key after the summary runs the script.
    command_run first = sync("T:\\SRC", {}, "\r\n");
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("press Ctrl-C"), std::string::npos) << first.out;
    std::string script = read_bytes(dir.file("LISTS/SYNC.BAT"));
    for (const char* command : {"copy ", "del ", "md ", "rd "})
        EXPECT_NE(script.find(command), std::string::npos) << command << "in:\n" << script;
    EXPECT_NE(script.find("md T:\\BAK\\\x83\x7C\x83\x5C\r\n"), std::string::npos) << script;
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(plan.expected)) << script;
    EXPECT_EQ(read_tree(dir.file("SRC")), contents_of(plan.source));

    command_run second = sync("T:\\SRC", {"/Y"});
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("nothing to do"), std::string::npos) << second.out;
    EXPECT_EQ(read_bytes(dir.file("LISTS/SYNC.BAT")), "");
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(plan.expected));
}

// On a console, the generator's count of the script's commands shows
// before the pause. Wine's console draws each character in escape
// sequences of its own, spaces as cursor moves: compared without them.
TEST_F(windows_sync_batch, shows_the_summary_on_a_console)
{
    make_tree(dir.file("SRC"), {{"A.TXT", {false, "a", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD.TXT", {false, "old", day(2)}}});
    drive.emplace('t', dir.path);

    const std::string on_a_console =
        "wine cmd /c 'T:\\PROGRAMS\\sync.bat' 'T:\\SRC' 'T:\\BAK' 'T:\\LISTS' /Y";
    command_run run = run_with_wine_settings(dir.path, {"script", "-qec", on_a_console, "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string shown = std::regex_replace(run.out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|[ \r]"), "");
    EXPECT_NE(shown.find("WritingT:\\LISTS\\SYNC.BAT\n1copy,1del,0md,0rd\n"), std::string::npos) << shown;
    EXPECT_EQ(read_tree(dir.file("BAK")), (std::map<std::string, std::string>{{"A.TXT", "a"}}));
}

// What LISTS\EXCLUDE.TXT names is left out of both lists: neither copied
// from the source nor deleted from the backup.
TEST_F(windows_sync_batch, leaves_out_what_the_exclude_file_names_in_both_trees)
{
    make_tree(dir.file("SRC"), {{".git/", {true, "", day(2)}},
                                {".git/HEAD", {false, "source", day(2)}},
                                {"A.TXT", {false, "a", day(2)}}});
    make_tree(dir.file("BAK"), {{".git/", {true, "", day(2)}},
                                {".git/INDEX", {false, "backup", day(2)}}});
    fs::create_directory(dir.file("LISTS"));
    write_bytes(dir.file("LISTS/EXCLUDE.TXT"), "# version control\r\n.git\r\n");
    drive.emplace('t', dir.path);

    command_run run = sync("T:\\SRC", {"/Y"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_bytes(dir.file("LISTS/SYNC.BAT")), "copy T:\\SRC\\A.TXT T:\\BAK\\A.TXT\r\n");
    const std::map<std::string, std::string> backup = {
        {".git", "<dir>"}, {".git/INDEX", "backup"}, {"A.TXT", "a"}};
    EXPECT_EQ(read_tree(dir.file("BAK")), backup);
}

// A name the list maker refuses stops the batch file before any script is
// written, and a script left from an earlier run is gone, not to be run
// by mistake; a folder whose path holds a space, which the script would
// split, is refused before anything is listed.
TEST_F(windows_sync_batch, stops_before_any_script_at_a_refusal)
{
    const tree backup = {{"OLD.TXT", {false, "old", day(2)}}};
    make_tree(dir.file("SRC"), {{"A&B.TXT", {false, "a and b", day(2)}}, {"B.TXT", {false, "b", day(2)}}});
    make_tree(dir.file("BAK"), backup);
    make_tree(dir.file("MY SRC"), {{"B.TXT", {false, "b", day(2)}}});
    make_tree(dir.file("LISTS"), {{"SYNC.BAT", {false, "del T:\\BAK\\OLD.TXT\r\n", day(2)}}});
    drive.emplace('t', dir.path);

    command_run refused = sync("T:\\SRC", {"/Y"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("A&B.TXT"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("sync.bat: stopped, status 1"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SYNC.BAT")));
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SOURCE.LST")));
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(backup));

    command_run spaced = sync("T:\\MY SRC", {"/Y"});
    EXPECT_EQ(spaced.status, 1);
    EXPECT_NE(spaced.err.find("sync.bat: T:\\MY SRC holds a space"), std::string::npos) << spaced.err;
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SOURCE.LST")));
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(backup));
}

} // namespace
