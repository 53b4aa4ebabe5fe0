// The list maker's host calls in process, where a test can change the
// tree between two of them: entries removed after their folder was read.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host.h"
#include "run_command.h"

namespace fs = std::filesystem;

namespace {

TEST(host, tells_an_entry_removed_since_its_folder_was_read)
{
    scratch_dir dir;
    write_bytes(dir.file("KEPT"), "x");
    write_bytes(dir.file("GONE"), "x");
    fs::create_directory(dir.file("FOLDER"));
    fs::create_directory_symlink("NOWHERE", dir.file("LINK"));

    host_folder folder;
    file_id id;
    std::string why;
    ASSERT_TRUE(open_top_folder(dir.path.c_str(), folder, id, why)) << why;
    folder_entries found;
    ASSERT_EQ(read_folder(folder, 100, found, why), reading::whole) << why;
    ASSERT_EQ(found.entries.size(), 4u);
    fs::remove(dir.file("GONE"));
    fs::remove(dir.file("FOLDER"));

    for (std::size_t i = 0; i < found.entries.size(); ++i) {
        look_at_entry(folder, found, i);
        const entry_status& entry = found.entries[i];
        host_name name(found.name(entry));
        host_kind expected = name == "KEPT" ? host_kind::file
                             : name == "LINK" ? host_kind::link_to_nothing
                                              : host_kind::gone;
        EXPECT_EQ(entry.kind, expected) << name;
    }
    host_folder inside;
    EXPECT_EQ(open_folder(folder, "FOLDER", inside, why), opening::gone);
    EXPECT_EQ(open_folder(folder, "KEPT/INSIDE", inside, why), opening::failed);
}

// Each read stops at its bound, and the next goes on where it stopped:
// every entry once.
TEST(host, reads_a_folder_a_step_at_a_time)
{
    scratch_dir dir;
    for (const char* name : {"A", "B", "C"})
        write_bytes(dir.file(name), "");
    host_folder folder;
    file_id id;
    std::string why;
    ASSERT_TRUE(open_top_folder(dir.path.c_str(), folder, id, why)) << why;
    folder_entries found;
    EXPECT_EQ(read_folder(folder, 2, found, why), reading::more);
    EXPECT_EQ(found.entries.size(), 2u);
    EXPECT_EQ(read_folder(folder, 2, found, why), reading::more);
    EXPECT_EQ(found.entries.size(), 2u);
    EXPECT_EQ(read_folder(folder, 4, found, why), reading::whole) << why;
    std::set<host_name> names;
    for (const entry_status& entry : found.entries)
        names.emplace(found.name(entry));
    EXPECT_EQ(names, (std::set<host_name>{"A", "B", "C"}));
}

// A disk image is read at the offsets asked, wholly or not at all, and
// only a file or a device opens as one.
TEST(host, reads_an_image_at_offsets)
{
    scratch_dir dir;
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i * 7);
    write_bytes(dir.file("disk.img"), bytes);

    image_file image;
    std::string why;
    ASSERT_TRUE(open_image(dir.file("disk.img").c_str(), image, why)) << why;
    EXPECT_EQ(image_size(image), 3000u);
    char part[600];
    ASSERT_TRUE(read_image(image, 2400, part, sizeof part, why)) << why;
    EXPECT_EQ(std::string(part, sizeof part), bytes.substr(2400));
    ASSERT_TRUE(read_image(image, 5, part, 10, why)) << why;
    EXPECT_EQ(std::string(part, 10), bytes.substr(5, 10));
    EXPECT_FALSE(read_image(image, 2401, part, sizeof part, why));
    EXPECT_EQ(why, "the file ends before byte 3001");

    image_file other;
    EXPECT_FALSE(open_image(dir.file("none.img").c_str(), other, why));
    EXPECT_EQ(why, "No such file or directory");
    image_file folder;
    EXPECT_FALSE(open_image(dir.path.c_str(), folder, why));
    EXPECT_EQ(why, "Is a directory");
}

} // namespace
