// The whole round trip on real trees: list both with trevolk-list, write the
// script with trevolk, run it in DOSBox's command interpreter, and check that
// the destination became the source, but for the files that were newer
// there; then a second run must write nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

using file_time = fs::file_time_type;

file_time day(int d)
{
    return file_time::clock::from_sys(
        std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2020} / 1 / d}});
}

// What one tree holds: relative paths with '/', a directory's contents empty.
struct tree_entry {
    bool directory;
    std::string contents;
    file_time written;
};
using tree = std::map<std::string, tree_entry>;

void make_tree(const fs::path& top, const tree& entries)
{
    fs::create_directories(top);
    for (const auto& [path, entry] : entries) {
        if (entry.directory)
            fs::create_directories(top / path);
        else
            write_bytes((top / path).string(), entry.contents);
    }
    // Times last, deepest first: making an entry changes its folder's time.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        fs::last_write_time(top / it->first, it->second.written);
}

// Everything below `top` as names and contents, times left out.
std::map<std::string, std::string> read_tree(const fs::path& top)
{
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        std::string path = fs::relative(entry.path(), top).generic_string();
        found[path] = entry.is_directory() ? "<dir>" : read_bytes(entry.path().string());
    }
    return found;
}

// 8.3 names with the punctuation DOS allows, never a device name.
struct name_maker {
    std::mt19937 random;
    std::set<std::string> used;

    std::string pick(const char* from, std::size_t count)
    {
        std::string text;
        std::size_t size = std::char_traits<char>::length(from);
        for (std::size_t i = 0; i < count; ++i)
            text += from[random() % size];
        return text;
    }

    std::string make(bool with_extension)
    {
        static const char* const devices[] = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "LPT1",
                                              "LPT2", "CLOCK$"};
        for (;;) {
            std::string name = pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1) +
                               pick("ABCXYZ0189%~!{}'-_@#$()", random() % 7);
            std::string base = name;
            if (with_extension)
                name += "." + pick("TXT%!{}'~", 1 + random() % 3);
            bool device = false;
            for (const char* d : devices)
                device = device || base == d;
            // A tilde before a digit reads as a shortened long name in DOSBox.
            bool short_form = false;
            for (std::size_t i = 0; i + 1 < name.size(); ++i)
                short_form = short_form || (name[i] == '~' && std::isdigit(static_cast<unsigned char>(name[i + 1])));
            if (!device && !short_form && used.insert(name).second)
                return name;
        }
    }
};

struct round_trip_plan {
    tree source;
    tree destination;
    tree expected;   // the destination after the script
};

// A pair of trees that differ in every way the tool handles, each kind at
// least once (a folder replaced by a file and a file by a folder among
// them), the rest chosen by `seed`.
round_trip_plan plan_trees(unsigned seed)
{
    name_maker names{std::mt19937(seed), {}};
    std::mt19937& random = names.random;
    round_trip_plan plan;
    auto both = [&](const std::string& path, const tree_entry& entry) {
        plan.source[path] = plan.destination[path] = plan.expected[path] = entry;
    };
    auto source_only = [&](const std::string& path, const tree_entry& entry) {
        plan.source[path] = plan.expected[path] = entry;
    };
    auto file = [&](const std::string& text, file_time when) { return tree_entry{false, text, when}; };
    const tree_entry folder{true, "", day(2)};

    std::vector<std::string> shared_dirs = {""};
    for (int i = 0; i < 3; ++i) {
        std::string dir = names.make(false) + "/";
        both(dir, folder);
        shared_dirs.push_back(dir);
        if (random() % 2) {
            std::string sub = dir + names.make(false) + "/";
            both(sub, folder);
            shared_dirs.push_back(sub);
        }
    }
    for (std::size_t i = 0; i < shared_dirs.size() * 4; ++i) {
        const std::string& dir = shared_dirs[random() % shared_dirs.size()];
        std::string path = dir + names.make(true);
        std::string text = "file " + path + " " + std::to_string(random());
        switch (i < 5 ? i : random() % 5) {
        case 0:   // the same in both
            both(path, file(text, day(2)));
            break;
        case 1:   // only in the source: copied
            source_only(path, file(text, day(2)));
            break;
        case 2:   // only in the destination: deleted
            plan.destination[path] = file(text, day(2));
            break;
        case 3:   // newer in the source: copied over
            source_only(path, file(text, day(3)));
            plan.destination[path] = file("older " + text, day(2));
            break;
        case 4:   // newer in the destination: left as it is
            plan.source[path] = file(text, day(2));
            plan.destination[path] = plan.expected[path] = file("newer " + text, day(3));
            break;
        }
    }
    // Destination-only folders two deep, with files: deleted, then removed.
    std::string old_dir = names.make(false) + "/";
    std::string old_sub = old_dir + names.make(false) + "/";
    plan.destination[old_dir] = plan.destination[old_sub] = folder;
    plan.destination[old_dir + names.make(true)] = file("old", day(1));
    plan.destination[old_sub + names.make(true)] = file("old", day(1));
    // A source folder where the destination has a file of that name.
    std::string clash = names.make(false);
    plan.destination[clash] = file("a file in the way", day(1));
    source_only(clash + "/", folder);
    source_only(clash + "/" + names.make(true), file("in the new folder", day(2)));
    // A source file where the destination has a folder of that name, with a
    // file and a folder holding a file in it, and a file between the two in
    // list order: the copy must wait until the folder is gone.
    std::string replaced = names.make(false);
    std::string sub = replaced + "/" + names.make(false) + "/";
    plan.destination[replaced + "/"] = plan.destination[sub] = folder;
    plan.destination[replaced + "/" + names.make(true)] = file("inside", day(1));
    plan.destination[sub + names.make(true)] = file("deeper", day(1));
    if (names.used.insert(replaced + ".OLD").second)
        plan.destination[replaced + ".OLD"] = file("beside", day(1));
    source_only(replaced, file("now a file", day(2)));
    return plan;
}

bool under_ci()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool have_dosbox()
{
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

// Runs `script` (a file in `dir`) in DOSBox with `dir` as drive C:.
void run_in_dosbox(const scratch_dir& dir, const std::string& script)
{
    write_bytes(dir.file("dosbox.conf"),
                "[sdl]\nfullscreen=false\noutput=surface\n"
                "[mixer]\nnosound=true\n"
                "[cpu]\ncycles=max\n"
                "[autoexec]\nmount C " + dir.path + "\nC:\ncall " + script + "\nexit\n");
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf " +
                          shell_quoted(dir.file("dosbox.conf")) + " >" +
                          shell_quoted(dir.file("dosbox.log")) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_bytes(dir.file("dosbox.log"));
}

// Lists both trees and writes the script; returns it.
std::string write_script(const scratch_dir& dir)
{
    for (const std::string tree_name : {"SRC", "BAK"}) {
        command_run listed =
            run_command(TREVOLK_LIST_TOOL, dir.path, {tree_name, tree_name + ".LST"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, "");
    }
    command_run script =
        run_command(TREVOLK_TOOL, dir.path, {"C:\\SRC\\", "SRC.LST", "C:\\BAK\\", "BAK.LST"});
    EXPECT_EQ(script.status, 0) << script.out;
    return script.out;
}

std::map<std::string, std::string> contents_of(const tree& entries)
{
    std::map<std::string, std::string> contents;
    for (const auto& [path, entry] : entries) {
        std::string name = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        contents[name] = entry.directory ? "<dir>" : entry.contents;
    }
    return contents;
}

class round_trip : public ::testing::TestWithParam<unsigned> {};

TEST_P(round_trip, dosbox_makes_the_destination_the_source)
{
    if (!have_dosbox()) {
        if (under_ci())
            FAIL() << "dosbox is not installed, and CI must run this test";
        GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
    }
    round_trip_plan plan = plan_trees(GetParam());
    scratch_dir dir;
    make_tree(dir.file("SRC"), plan.source);
    make_tree(dir.file("BAK"), plan.destination);

    std::string script = write_script(dir);
    for (const char* command : {"copy ", "del ", "md ", "rd "})
        EXPECT_NE(script.find(command), std::string::npos) << command << "in:\n" << script;
    write_bytes(dir.file("SYNC.BAT"), script);
    run_in_dosbox(dir, "SYNC.BAT");

    EXPECT_EQ(read_tree(dir.file("BAK")), contents_of(plan.expected)) << script;
    EXPECT_EQ(read_tree(dir.file("SRC")), contents_of(plan.source));
    EXPECT_EQ(write_script(dir), "");
}

INSTANTIATE_TEST_SUITE_P(seeds, round_trip, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
