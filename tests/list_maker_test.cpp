// The list maker: entries, order and stamps of a real tree, and every name
// or file it must refuse rather than leave out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "run_command.h"

namespace fs = std::filesystem;

namespace {

// 2024-05-06 07:08:09 UTC, an odd second: 16:08:08 in Japan once rounded.
const auto odd_second = fs::file_time_type::clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{7} +
    std::chrono::minutes{8} + std::chrono::seconds{9});
const std::string japan_stamp = "20240506160808";

command_run list_tree(const std::string& dir)
{
    return run_command(TREVOLK_LIST_TOOL, dir, {"."}, "", "TZ=JST-9");
}

void make_file(const fs::path& path, const std::string& contents = "x")
{
    write_bytes(path.string(), contents);
}

TEST(list_maker, lists_every_entry_sorted_with_even_local_stamps)
{
    scratch_dir tree;
    const fs::path top = tree.path;
    fs::create_directories(top / "A");
    fs::create_directories(top / "\x83\x7C");
    for (const char* file : {"A-B", "A.TXT", "A/%X%!&^{}'~.TXT", "a.txt", "\x83\x7C/\x95\x5C.TXT"})
        make_file(top / file);
    fs::create_symlink("A.TXT", top / "LINK.TXT");
    for (const char* entry : {"A-B", "A.TXT", "A/%X%!&^{}'~.TXT", "a.txt", "\x83\x7C/\x95\x5C.TXT",
                              "A", "\x83\x7C"})
        fs::last_write_time(top / entry, odd_second);

    command_run got = list_tree(tree.path);
    const std::string s = japan_stamp + " ";
    EXPECT_EQ(got.out, s + "A-B\r\n" + s + "A.TXT\r\n" + s + "A\\\r\n" + s +
                           "A\\%X%!&^{}'~.TXT\r\n" + s + "LINK.TXT\r\n" + s + "a.txt\r\n" + s +
                           "\x83\x7C\\\r\n" + s + "\x83\x7C\\\x95\x5C.TXT\r\n");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
}

TEST(list_maker, empty_directory_gives_an_empty_list)
{
    scratch_dir tree;
    command_run got = list_tree(tree.path);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 0);
}

struct refusal_case {
    const char* name;
    void (*make)(const fs::path& top);
    std::vector<std::string> reported;   // each must appear in the error stream
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

const std::vector<refusal_case> refusal_cases = {
    {"space in a name", [](const fs::path& t) { make_file(t / "A B.TXT"); }, {"A B.TXT"}},
    {"tab in a directory name", [](const fs::path& t) { fs::create_directory(t / "A\tB"); },
     {"A\tB"}},
    {"wildcard", [](const fs::path& t) { make_file(t / "*.TXT"); }, {"*.TXT"}},
    {"pipe", [](const fs::path& t) { make_file(t / "A|B"); }, {"A|B"}},
    {"name of full stops", [](const fs::path& t) { make_file(t / "..."); }, {"..."}},
    {"backslash in a name", [](const fs::path& t) { make_file(t / "A\\B"); }, {"A\\B"}},
    {"file ending in byte 0x5C", [](const fs::path& t) { make_file(t / "\x95\x5C"); }, {"\x95\x5C"}},
    {"path over 99 bytes",
     [](const fs::path& t) {
         fs::create_directory(t / std::string(60, 'D'));
         make_file(t / std::string(60, 'D') / std::string(39, 'F'));
     },
     {std::string(39, 'F')}},
    {"named pipe", [](const fs::path& t) { mkfifo((t / "FIFO").c_str(), 0600); }, {"FIFO"}},
    {"link to nothing", [](const fs::path& t) { fs::create_symlink("GONE", t / "LINK"); }, {"LINK"}},
    {"link to a directory that contains it",
     [](const fs::path& t) {
         fs::create_directory(t / "D");
         fs::create_directory_symlink("..", t / "D" / "UP");
     },
     {"UP"}},
    {"every problem reported",
     [](const fs::path& t) {
         make_file(t / "A B");
         fs::create_directory(t / "D");
         make_file(t / "D" / "C>D");
     },
     {"A B", "C>D", "2 problems"}},
};

class refusal_test : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refusal_test, reports_and_writes_no_list)
{
    scratch_dir tree;
    make_file(fs::path(tree.path) / "GOOD.TXT");
    GetParam().make(tree.path);
    command_run got = list_tree(tree.path);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 1);
    for (const std::string& what : GetParam().reported)
        EXPECT_NE(got.err.find(what), std::string::npos) << what << " not in: " << got.err;
}

INSTANTIATE_TEST_SUITE_P(cases, refusal_test, ::testing::ValuesIn(refusal_cases),
                         case_name<refusal_case>);

TEST(list_maker, refuses_a_top_that_is_not_a_directory)
{
    scratch_dir tree;
    make_file(tree.file("FILE"));
    for (const char* top : {"FILE", "MISSING"}) {
        command_run got = run_command(TREVOLK_LIST_TOOL, tree.path, {top});
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.status, 1);
        EXPECT_NE(got.err.find(top), std::string::npos) << got.err;
    }
}

TEST(list_maker, refuses_a_directory_it_cannot_read)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every directory";
    scratch_dir tree;
    fs::create_directory(tree.file("LOCKED"));
    fs::permissions(tree.file("LOCKED"), fs::perms::none);
    command_run got = list_tree(tree.path);
    fs::permissions(tree.file("LOCKED"), fs::perms::owner_all);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 1);
    EXPECT_NE(got.err.find("LOCKED"), std::string::npos) << got.err;
}

} // namespace
