// The whole round trip on real trees: list both with trevolk-list, write the
// script with trevolk, run it in DOSBox's command interpreter, and check that
// the destination became the source, but for the files that were newer
// there; then a second run must write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dosbox_session.h"
#include "round_trip_trees.h"
#include "run_command.h"
#include "skip_or_fail.h"

namespace {

using namespace round_trip_trees;

// Runs `script` (a file in `dir`) in DOSBox with `dir` as drive C:.
void run_in_dosbox(const scratch_dir& dir, const std::string& script)
{
    run_dosbox_session(dir, "mount C " + dir.path + "\nC:\ncall " + script + "\n");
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

class round_trip : public ::testing::TestWithParam<unsigned> {};

TEST_P(round_trip, dosbox_makes_the_destination_the_source)
{
    if (skip_or_fail(missing_dosbox()))
        return;
    round_trip_plan plan = plan_trees(GetParam(), false);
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
