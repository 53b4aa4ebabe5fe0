// The list file's life: a LIST that is a link, a device or a pipe keeps
// what it is, an earlier list keeps its permissions, and nothing the run
// makes is left beside it when it fails or is ended by a signal. The new
// list is made as Linux makes it, with no name until it is whole, and as
// a host without such files makes it, named from the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "run_command.h"
#include "started_run.h"

namespace fs = std::filesystem;

namespace {

// 2024-05-06 07:08:09 UTC: 16:08:08 in Japan, rounded down to even.
const auto odd_second = fs::file_time_type::clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{7} +
    std::chrono::minutes{8} + std::chrono::seconds{9});

// The list of the tree every test makes.
const std::string tree_list = "20240506160808 A.TXT\r\n";

// A scratch folder holding the tree `T`, whose list is `tree_list`.
struct tree_dir : scratch_dir {
    tree_dir()
    {
        fs::create_directory(file("T"));
        write_bytes(file("T/A.TXT"), "x");
        fs::last_write_time(file("T/A.TXT"), odd_second);
    }
};

// The two builds of the list maker: its new list unnamed until whole, and
// named from the start.
const std::vector<std::string> list_tools = {TREVOLK_LIST_TOOL, TREVOLK_NAMED_LIST_TOOL};

command_run list_tree(const scratch_dir& dir, const std::string& list,
                      const std::string& tool = TREVOLK_LIST_TOOL)
{
    return run_command(tool, dir.path, {"T", list}, "", "TZ=JST-9");
}

// Every path below the folder but inside the tree, links shown with
// their text, so that a file left behind, or a link made a file, shows.
std::set<std::string> everything_in(const scratch_dir& dir)
{
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(dir.path);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string path = it->path().lexically_relative(dir.path).string();
        if (path == "T") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            path += " -> " + fs::read_symlink(it->path()).string();
        found.insert(path);
    }
    return found;
}

// Makes the character device `name` in `dir` with the numbers of a
// system device; false, with why, where this process may not.
bool make_device(const scratch_dir& dir, const std::string& name, unsigned major,
                 unsigned minor, std::string& why)
{
    if (mknod(dir.file(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0)
        return true;
    why = "cannot make a device node here (mknod: " + std::string(std::strerror(errno)) + ")";
    return false;
}

struct device_case {
    const char* name;
    unsigned major, minor;   // Linux's numbers for the device copied
    int status;
    std::string err;
};

void PrintTo(const device_case& c, std::ostream* os) { *os << c.name; }

const std::vector<device_case> device_cases = {
    {"null", 1, 3, 0, ""},
    {"full", 1, 7, 1,
     "trevolk-list: DEV: write error: No space left on device\n"
     "trevolk-list: 1 problem, the list written to DEV is not whole\n"},
};

class device_test : public ::testing::TestWithParam<device_case> {};

// A device is written into as it is: replaced by a file, it would be lost
// to everything that uses it.
TEST_P(device_test, is_written_into_and_stays_a_device)
{
    const device_case& c = GetParam();
    tree_dir dir;
    std::string why;
    if (!make_device(dir, "DEV", c.major, c.minor, why))
        GTEST_SKIP() << why;
    command_run got = list_tree(dir, "DEV");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
    struct stat status;
    ASSERT_EQ(lstat(dir.file("DEV").c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(status.st_rdev, makedev(c.major, c.minor));
    EXPECT_EQ(everything_in(dir), std::set<std::string>{"DEV"});
}

INSTANTIATE_TEST_SUITE_P(cases, device_test, ::testing::ValuesIn(device_cases),
                         case_name<device_case>);

TEST(list_file, pipe_is_written_into_and_read_whole)
{
    tree_dir dir;
    ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0600), 0);
    // Open for reading first, so that the list maker's open finds a reader
    // and the list waits in the pipe until the run is over.
    int reader = open(dir.file("PIPE").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    command_run got = list_tree(dir, "PIPE");
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(read, tree_list);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.file("PIPE"))));
    EXPECT_EQ(everything_in(dir), std::set<std::string>{"PIPE"});
}

// /dev/stderr, when the error stream is a pipe, leads through links of
// /proc to a pipe that has no path.
TEST(list_file, link_to_a_pipe_with_no_path_is_written_through)
{
    tree_dir dir;
    scratch_dir capture;
    started_run run = start_run(TREVOLK_LIST_TOOL, dir.path, {"T", "/dev/stderr"},
                                {"TZ=JST-9"}, capture.file("out"));
    ASSERT_GT(run.pid, 0);
    std::string written;
    int status = drain_and_wait(run, &written);
    EXPECT_EQ(written, tree_list);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(everything_in(dir), std::set<std::string>{});
}

struct link_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;   // path, text
    std::string list;                                         // the file the list lands in
    std::set<std::string> after;                              // everything beside the tree
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

// An earlier list is in OTHER/REAL.LST; LIST is L.LST.
const std::vector<link_case> link_cases = {
    {"link to a list in another folder", {{"L.LST", "OTHER/REAL.LST"}}, "OTHER/REAL.LST",
     {"L.LST -> OTHER/REAL.LST", "OTHER", "OTHER/REAL.LST"}},
    // Each relative link is read from its own folder.
    {"chain of links",
     {{"L.LST", "OTHER/HOP"}, {"OTHER/HOP", "../FAR/HOP"}, {"FAR/HOP", "../OTHER/REAL.LST"}},
     "OTHER/REAL.LST",
     {"L.LST -> OTHER/HOP", "OTHER", "OTHER/HOP -> ../FAR/HOP", "FAR",
      "FAR/HOP -> ../OTHER/REAL.LST", "OTHER/REAL.LST"}},
    {"dangling link", {{"L.LST", "OTHER/NEW.LST"}}, "OTHER/NEW.LST",
     {"L.LST -> OTHER/NEW.LST", "OTHER", "OTHER/REAL.LST", "OTHER/NEW.LST"}},
};

class link_test : public ::testing::TestWithParam<link_case> {};

// The file a link leads to is the list, and is what is replaced; the link
// itself stays a link.
TEST_P(link_test, replaces_the_file_the_links_lead_to)
{
    const link_case& c = GetParam();
    for (const std::string& tool : list_tools) {
        SCOPED_TRACE(tool);
        tree_dir dir;
        fs::create_directories(dir.file("OTHER"));
        write_bytes(dir.file("OTHER/REAL.LST"), "an earlier list\r\n");
        for (const auto& [path, text] : c.links) {
            fs::create_directories(fs::path(dir.file(path)).parent_path());
            fs::create_symlink(text, dir.file(path));
        }

        command_run got = list_tree(dir, "L.LST", tool);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(read_bytes(dir.file(c.list)), tree_list);
        EXPECT_EQ(everything_in(dir), c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, link_test, ::testing::ValuesIn(link_cases),
                         case_name<link_case>);

struct unusable_case {
    const char* name;
    void (*make)(const scratch_dir& dir);
    std::string err;
};

void PrintTo(const unusable_case& c, std::ostream* os) { *os << c.name; }

// Found before the walk: the tree's own problem is never reached.
const std::vector<unusable_case> unusable_cases = {
    {"folder", [](const scratch_dir& d) { fs::create_directory(d.file("L.LST")); },
     "trevolk-list: L.LST: cannot be made: Is a directory\n"},
    {"link to a folder",
     [](const scratch_dir& d) {
         fs::create_directory(d.file("OTHER"));
         fs::create_symlink("OTHER", d.file("L.LST"));
     },
     "trevolk-list: L.LST: cannot be made: Is a directory\n"},
    {"loop of links",
     [](const scratch_dir& d) {
         fs::create_symlink("L2", d.file("L.LST"));
         fs::create_symlink("L.LST", d.file("L2"));
     },
     "trevolk-list: L.LST: cannot be made: Too many levels of symbolic links\n"},
};

class unusable_test : public ::testing::TestWithParam<unusable_case> {};

TEST_P(unusable_test, is_refused_before_the_walk)
{
    tree_dir dir;
    write_bytes(dir.file("T/A B"), "x");
    GetParam().make(dir);
    std::set<std::string> before = everything_in(dir);
    command_run got = list_tree(dir, "L.LST");
    EXPECT_EQ(got.err, GetParam().err + "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(everything_in(dir), before);
}

INSTANTIATE_TEST_SUITE_P(cases, unusable_test, ::testing::ValuesIn(unusable_cases),
                         case_name<unusable_case>);

// Sets the process's file mode mask, which the list maker inherits, for as
// long as it lives.
struct file_mask {
    mode_t earlier;
    explicit file_mask(mode_t mask) : earlier(umask(mask)) {}
    ~file_mask() { umask(earlier); }
    file_mask(const file_mask&) = delete;
    file_mask& operator=(const file_mask&) = delete;
};

struct permission_case {
    const char* name;
    int earlier_mode;   // of the earlier list, or -1 for none
    mode_t mask;
    mode_t mode;        // of the list afterwards
};

void PrintTo(const permission_case& c, std::ostream* os) { *os << c.name; }

const std::vector<permission_case> permission_cases = {
    {"earlier list keeps 640", 0640, 022, 0640},
    {"earlier list keeps bits the mask would clear", 0664, 077, 0664},
    {"new list has what the mask allows", -1, 027, 0640},
};

class permission_test : public ::testing::TestWithParam<permission_case> {};

TEST_P(permission_test, list_has_the_earlier_permissions)
{
    const permission_case& c = GetParam();
    for (const std::string& tool : list_tools) {
        SCOPED_TRACE(tool);
        tree_dir dir;
        if (c.earlier_mode >= 0) {
            write_bytes(dir.file("T.LST"), "an earlier list\r\n");
            ASSERT_EQ(chmod(dir.file("T.LST").c_str(), static_cast<mode_t>(c.earlier_mode)), 0);
        }
        file_mask mask(c.mask);
        command_run got = list_tree(dir, "T.LST", tool);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(read_bytes(dir.file("T.LST")), tree_list);
        struct stat status;
        ASSERT_EQ(stat(dir.file("T.LST").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, permission_test, ::testing::ValuesIn(permission_cases),
                         case_name<permission_case>);

TEST(list_file, earlier_list_keeps_its_owner_and_group)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    for (const std::string& tool : list_tools) {
        SCOPED_TRACE(tool);
        tree_dir dir;
        write_bytes(dir.file("T.LST"), "an earlier list\r\n");
        ASSERT_EQ(chown(dir.file("T.LST").c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod(dir.file("T.LST").c_str(), 0640), 0);
        command_run got = list_tree(dir, "T.LST", tool);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(read_bytes(dir.file("T.LST")), tree_list);
        struct stat status;
        ASSERT_EQ(stat(dir.file("T.LST").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 8765u);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
}

struct interrupt_case {
    const char* name;
    int signal;
    bool named;   // the build whose new list is named from the start
};

void PrintTo(const interrupt_case& c, std::ostream* os) { *os << c.name; }

// SIGKILL cannot be caught: only a file with no name is sure to go.
const std::vector<interrupt_case> interrupt_cases = {
    {"unnamed SIGINT", SIGINT, false},   {"unnamed SIGTERM", SIGTERM, false},
    {"unnamed SIGHUP", SIGHUP, false},   {"unnamed SIGKILL", SIGKILL, false},
    {"named SIGINT", SIGINT, true},      {"named SIGTERM", SIGTERM, true},
    {"named SIGHUP", SIGHUP, true},
};

class interrupt_test : public ::testing::TestWithParam<interrupt_case> {};

// The run is stopped in its walk by a full error stream, with the new
// list made and more to report than the pipe holds.
TEST_P(interrupt_test, leaves_what_was_there_before)
{
    const interrupt_case& c = GetParam();
    tree_dir dir;
    for (int i = 0; i < 200; ++i)
        write_bytes(dir.file("T/A B" + std::to_string(i)), "x");
    write_bytes(dir.file("T.LST"), "an earlier list\r\n");
    const std::set<std::string> before = everything_in(dir);

    scratch_dir capture;
    started_run run = start_run(c.named ? TREVOLK_NAMED_LIST_TOOL : TREVOLK_LIST_TOOL, dir.path,
                                {"T", "T.LST"}, {}, capture.file("out"));
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(under_way(run));
    std::set<std::string> during = before;
    if (c.named)
        during.insert("T.LST." + std::to_string(run.pid) + "-0.tmp");
    EXPECT_EQ(everything_in(dir), during);
    kill(run.pid, c.signal);
    int status = drain_and_wait(run);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(everything_in(dir), before);
    EXPECT_EQ(read_bytes(dir.file("T.LST")), "an earlier list\r\n");
}

INSTANTIATE_TEST_SUITE_P(cases, interrupt_test, ::testing::ValuesIn(interrupt_cases),
                         case_name<interrupt_case>);

} // namespace
