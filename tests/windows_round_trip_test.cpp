// The round trip under Windows' command interpreter: both trees listed by
// the Windows list maker, the script written by the Windows generator and
// run by Wine's cmd in code page 932, then the destination checked against
// the source and a second run expected to write nothing. Japanese names
// show here what DOSBox cannot take: Shift_JIS characters whose second byte
// is a backslash or a pipe, which cmd must read as parts of the character.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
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

    // sync.bat with `arguments`, standard input from the file or pipe
    // `input`.
    command_run run_sync(const std::vector<std::string>& arguments, const std::string& input)
    {
        std::vector<std::string> line = {"cmd", "/c", "T:\\PROGRAMS\\sync.bat"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return run_wine(dir.path, line, input);
    }

    // sync.bat SOURCE T:\BAK T:\LISTS, then `more` arguments, with `input`
    // for its pause.
    command_run sync(const std::string& source, std::vector<std::string> more = {},
                     const std::string& input = "")
    {
        write_bytes(dir.file("INPUT"), input);
        std::vector<std::string> arguments = {source, "T:\\BAK", "T:\\LISTS"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_sync(arguments, dir.file("INPUT"));
    }

    // Runs `lines` as the batch file T:\RUN.BAT, echo off, on a console;
    // what the console showed is compared without Wine's escape sequences,
    // its spaces (which it draws as cursor moves) and its CRs.
    command_run on_a_console(const std::string& lines)
    {
        write_bytes(dir.file("RUN.BAT"), std::regex_replace("@echo off\n" + lines, std::regex("\n"), "\r\n"));
        command_run run =
            run_with_wine_settings(dir.path, {"script", "-qec", "wine cmd /c 'T:\\RUN.BAT'", "/dev/null"});
        run.out = std::regex_replace(run.out, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|[ \r]"), "");
        return run;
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
    EXPECT_NE(first.out.find("Listing T:\\BAK again\r\nWriting T:\\LISTS\\AFTER.BAT\r\n"
                             "Done: T:\\BAK is the same as T:\\SRC.\r\n"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(read_bytes(dir.file("LISTS/AFTER.BAT")), "");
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

    command_run run = on_a_console("call T:\\PROGRAMS\\sync.bat T:\\SRC T:\\BAK T:\\LISTS /Y\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("WritingT:\\LISTS\\SYNC.BAT\n1copy,1del,0md,0rd\n"), std::string::npos) << run.out;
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
// written, and the scripts left from an earlier run are gone, not to be run
// by mistake; a folder whose path holds a space, which the script would
// split, is refused before anything is listed.
TEST_F(windows_sync_batch, stops_before_any_script_at_a_refusal)
{
    const tree backup = {{"OLD.TXT", {false, "old", day(2)}}};
    make_tree(dir.file("SRC"), {{"A&B.TXT", {false, "a and b", day(2)}}, {"B.TXT", {false, "b", day(2)}}});
    make_tree(dir.file("BAK"), backup);
    make_tree(dir.file("MY SRC"), {{"B.TXT", {false, "b", day(2)}}});
    make_tree(dir.file("LISTS"), {{"SYNC.BAT", {false, "del T:\\BAK\\OLD.TXT\r\n", day(2)}},
                                  {"AFTER.BAT", {false, "del T:\\BAK\\OLD.TXT\r\n", day(2)}}});
    drive.emplace('t', dir.path);

    command_run refused = sync("T:\\SRC", {"/Y"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("A&B.TXT"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("sync.bat: stopped, status 1"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SYNC.BAT")));
    EXPECT_FALSE(fs::exists(dir.file("LISTS/AFTER.BAT")));
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SOURCE.LST")));
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(backup));

    command_run spaced = sync("T:\\MY SRC", {"/Y"});
    EXPECT_EQ(spaced.status, 1);
    EXPECT_NE(spaced.err.find("sync.bat: T:\\MY SRC holds a space"), std::string::npos) << spaced.err;
    EXPECT_FALSE(fs::exists(dir.file("LISTS/SOURCE.LST")));
    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(backup));
}

// A tree inside the other, or lists inside either, is refused before
// anything is listed, made or deleted, with one line naming both folders:
// compared whole, case-blind, at backslashes, a Japanese name as a name.
TEST_F(windows_sync_batch, refuses_a_tree_inside_the_other_and_lists_inside_either)
{
    make_tree(dir.file("SRC"), {{"A.TXT", {false, "a", day(2)}}, {"BAK/", {true, "", day(2)}},
                                {"BAK/C.TXT", {false, "c", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD.TXT", {false, "old", day(2)}}, {"SRC/", {true, "", day(2)}},
                                {"SRC/B.TXT", {false, "b", day(2)}}, {"LISTS/", {true, "", day(2)}}});
    make_tree(dir.file(katakana_so), {{"X.TXT", {false, "x", day(2)}}});
    make_tree(dir.file("LISTS"), {{"SYNC.BAT", {false, "del T:\\BAK\\OLD.TXT\r\n", day(2)}}});
    write_bytes(dir.file("INPUT"), "");
    drive.emplace('t', dir.path);
    const std::string so = "\x83\x5C";   // ソ in Shift_JIS, as cmd writes it

    struct refusal {
        std::vector<std::string> folders;
        std::string message;
    };
    const std::vector<refusal> refusals = {
        {{"T:\\BAK\\SRC", "T:\\BAK", "T:\\LISTS"},
         "the source T:\\BAK\\SRC lies inside the backup T:\\BAK: the script would delete or overwrite it."},
        {{"T:\\SRC", "T:\\SRC\\BAK", "T:\\LISTS"},
         "the backup T:\\SRC\\BAK lies inside the source T:\\SRC: the script would copy the backup into itself."},
        {{"T:\\SRC", "t:\\src\\", "T:\\LISTS"},
         "the source T:\\SRC is the backup t:\\src\\: the script would delete or overwrite it."},
        {{"T:\\SRC", "T:\\BAK", "T:\\BAK"},
         "the lists folder T:\\BAK is the backup T:\\BAK: name a folder outside both trees."},
        {{"T:\\SRC", "T:\\BAK", "t:\\bak\\lists"},
         "the lists folder t:\\bak\\lists lies inside the backup T:\\BAK: name a folder outside both trees."},
        {{"T:\\SRC", "T:\\BAK", "T:\\SRC\\NEW\\LISTS"},
         "the lists folder T:\\SRC\\NEW\\LISTS lies inside the source T:\\SRC: name a folder outside both "
         "trees."},
        {{"T:\\" + katakana_so, "T:\\BAK", "T:\\" + katakana_so + "\\LISTS"},
         "the lists folder T:\\" + so + "\\LISTS lies inside the source T:\\" + so +
             ": name a folder outside both trees."},
    };
    const std::map<std::string, std::string> before = read_tree(dir.path);
    for (const refusal& each : refusals) {
        std::vector<std::string> arguments = each.folders;
        arguments.push_back("/Y");
        command_run refused = run_sync(arguments, dir.file("INPUT"));
        EXPECT_EQ(refused.status, 1) << each.message;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "sync.bat: " + each.message + "\r\n");
        EXPECT_EQ(read_tree(dir.path), before) << each.message;
    }
}

// Folders whose names only begin alike lie beside each other: T:\BAK2 is
// not inside T:\BAK, nor T:\BAKL, so the sync runs.
TEST_F(windows_sync_batch, takes_folders_named_alike_as_apart)
{
    make_tree(dir.file("BAK2"), {{"A.TXT", {false, "a", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD.TXT", {false, "old", day(2)}}});
    write_bytes(dir.file("INPUT"), "");
    drive.emplace('t', dir.path);

    command_run run = run_sync({"T:\\BAK2", "T:\\BAK", "T:\\BAKL", "/Y"}, dir.file("INPUT"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Done: T:\\BAK is the same as T:\\BAK2.\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(read_tree(dir.file("BAK")), (std::map<std::string, std::string>{{"A.TXT", "a"}}));
}

// cmd reads & and ^ as its own wherever sync.bat names a folder unquoted:
// such a folder is refused before anything is listed, before a space is
// looked for, whose message names it too. The folders are given in
// quotation marks, as a user types them, by a batch file.
TEST_F(windows_sync_batch, refuses_a_folder_holding_an_ampersand_or_a_caret)
{
    make_tree(dir.file("R&D FILES"), {{"A.TXT", {false, "a", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD.TXT", {false, "old", day(2)}}});
    drive.emplace('t', dir.path);
    write_bytes(dir.file("RUN.BAT"), "@echo off\r\n"
                                     "call T:\\PROGRAMS\\sync.bat \"T:\\R&D FILES\" T:\\BAK T:\\LISTS /Y\r\n"
                                     "call T:\\PROGRAMS\\sync.bat T:\\BAK2 T:\\BAK \"T:\\L^ST\" /Y\r\n");
    const std::map<std::string, std::string> before = read_tree(dir.path);

    command_run refused = run_wine(dir.path, {"cmd", "/c", "T:\\RUN.BAT"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const std::string why = " holds an ampersand or a caret, which cmd.exe reads as its own; name a folder "
                            "without them, or give it a drive letter of its own (subst).\r\n";
    EXPECT_EQ(refused.err, "sync.bat: T:\\R&D FILES" + why + "sync.bat: T:\\L^ST" + why);
    EXPECT_EQ(read_tree(dir.path), before);
}

// A file made in a folder that the script removes, after the lists are
// made and while the batch file waits to run the script: its rd fails, so
// the backup listed again differs, and what is still needed is written to
// AFTER.BAT, not run, and summed up, status 1, with no "Done".
TEST_F(windows_sync_batch, reports_a_removal_that_failed_and_what_is_still_needed)
{
    make_tree(dir.file("SRC"), {{"A.TXT", {false, "a", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD/", {true, "", day(2)}}, {"OLD/D.TXT", {false, "d", day(2)}}});
    drive.emplace('t', dir.path);
    const std::string pause = dir.file("PAUSE");
    ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    // Opened for reading and writing, the pipe is never waited for, and
    // its end comes when the test closes it.
    int answer = open(pause.c_str(), O_RDWR);
    ASSERT_GE(answer, 0);

    std::atomic<bool> ended = false;
    command_run run;
    std::thread batch([&] {
        run = run_sync({"T:\\SRC", "T:\\BAK", "T:\\LISTS"}, pause);
        ended = true;
    });
    // The list maker renames its list into place when it is whole.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (!fs::exists(dir.file("LISTS/BACKUP.LST")) && !ended && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_bytes(dir.file("BAK/OLD/NEW.TXT"), "new");
    EXPECT_EQ(write(answer, "\r\n", 2), 2);
    close(answer);
    batch.join();

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(read_bytes(dir.file("LISTS/SYNC.BAT")),
              "copy T:\\SRC\\A.TXT T:\\BAK\\A.TXT\r\ndel T:\\BAK\\OLD\\D.TXT\r\nrd T:\\BAK\\OLD\r\n");
    EXPECT_EQ(read_bytes(dir.file("LISTS/AFTER.BAT")), "del T:\\BAK\\OLD\\NEW.TXT\r\nrd T:\\BAK\\OLD\r\n");
    EXPECT_NE(run.out.find("Listing T:\\BAK again\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Done"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("sync.bat: T:\\BAK is not the same as T:\\SRC: a command of T:\\LISTS\\SYNC.BAT "
                           "failed, or a tree changed while it ran.\r\n"
                           "sync.bat: still needed: 0 copy, 1 del, 0 md, 1 rd, in T:\\LISTS\\AFTER.BAT, which "
                           "was not run.\r\n"),
              std::string::npos)
        << run.err;
    const std::map<std::string, std::string> backup = {
        {"A.TXT", "a"}, {"OLD", "<dir>"}, {"OLD/NEW.TXT", "new"}};
    EXPECT_EQ(read_tree(dir.file("BAK")), backup);
}

// The console's code page, 437 here, is 932 while the script runs (its
// Japanese name is copied) and 437 again when the batch file ends, when the
// backup is left different (a file kept out of the lists keeps its folder
// from being removed) as when it is the same.
TEST_F(windows_sync_batch, puts_the_code_page_back_however_it_ends)
{
    make_tree(dir.file("SRC"), {{katakana_so + ".TXT", {false, "so", day(2)}}});
    make_tree(dir.file("BAK"), {{"OLD/", {true, "", day(2)}}, {"OLD/KEEP.TXT", {false, "keep", day(2)}}});
    fs::create_directory(dir.file("LISTS"));
    write_bytes(dir.file("LISTS/EXCLUDE.TXT"), "KEEP.TXT\r\n");
    drive.emplace('t', dir.path);
    const std::string run_and_show = "chcp 437 > nul\n"
                                     "call T:\\PROGRAMS\\sync.bat T:\\SRC T:\\BAK T:\\LISTS /Y\n"
                                     "echo status %errorlevel%\n"
                                     "chcp\n";
    // chcp's words are in Japanese; the number ends the line.
    const std::regex code_page_437_last(":437\n$");

    command_run left_different = on_a_console(run_and_show);
    EXPECT_NE(left_different.out.find("stillneeded:0copy,0del,0md,1rd"), std::string::npos) << left_different.out;
    EXPECT_NE(left_different.out.find("status1\n"), std::string::npos) << left_different.out;
    EXPECT_TRUE(std::regex_search(left_different.out, code_page_437_last)) << left_different.out;
    EXPECT_EQ(read_tree(dir.file("BAK")),
              (std::map<std::string, std::string>{
                  {katakana_so + ".TXT", "so"}, {"OLD", "<dir>"}, {"OLD/KEEP.TXT", "keep"}}));

    fs::remove(dir.file("LISTS/EXCLUDE.TXT"));
    command_run same = on_a_console(run_and_show);
    EXPECT_NE(same.out.find("Done:T:\\BAKisthesameasT:\\SRC.\nstatus0\n"), std::string::npos) << same.out;
    EXPECT_TRUE(std::regex_search(same.out, code_page_437_last)) << same.out;
    EXPECT_EQ(read_tree(dir.file("BAK")), (std::map<std::string, std::string>{{katakana_so + ".TXT", "so"}}));
}

} // namespace
