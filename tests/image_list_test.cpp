// The list maker on FAT disk images: made here with mtools and dosfstools,
// their folder entries then set byte by byte where mtools cannot write what
// a DOS disk holds (Shift_JIS short names, bad dates, damage); and the
// image Debian's forensics-samples-vfat installs. Each list is compared as
// bytes, with the error stream and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dosbox_session.h"
#include "fat_image.h"
#include "run_command.h"
#include "skip_or_fail.h"

namespace fs = std::filesystem;

namespace {

// What a run needs that the machine may lack.
std::string missing_tools()
{
    std::string missing = fat_tools_missing();
    if (missing.empty() && std::system("command -v xz >/dev/null 2>&1") != 0)
        missing = "xz is not installed (Debian: xz-utils)";
    return missing;
}

#define NEED_TOOLS()                          \
    do {                                      \
        if (skip_or_fail(missing_tools()))    \
            return;                           \
    } while (0)

// Runs a shell command of the test's own; fails the test when it fails.
void shell(const std::string& command)
{
    ASSERT_TRUE(fat_tool(command)) << command;
}

// An image file being made: its bytes read and changed in place.
struct image {
    std::string path;

    std::string bytes() const { return read_bytes(path); }

    void write_at(std::uint64_t offset, const std::string& data) const
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    // Where the folder entry whose 11 stored name bytes are `name` starts:
    // the only such entry on 32-byte boundaries that is no long-name one.
    std::uint64_t entry(const std::string& name) const
    {
        std::string all = bytes();
        std::uint64_t found = std::string::npos;
        for (std::size_t at = 0; at + 32 <= all.size(); at += 32) {
            if (all.compare(at, 11, name) == 0 && all[at + 11] != 0x0F) {
                EXPECT_EQ(found, std::string::npos) << "two entries named " << name;
                found = at;
            }
        }
        EXPECT_NE(found, std::string::npos) << "no entry named " << name;
        return found;
    }

    // Sets byte `offset` of the entry named `name` on to `data`.
    void set_entry(const std::string& name, std::size_t offset, const std::string& data) const
    {
        write_at(entry(name) + offset, data);
    }
};

// The 11 stored bytes of a short name: "A.TXT" is "A       TXT".
std::string stored(const std::string& base, const std::string& extension = "")
{
    return base + std::string(8 - base.size(), ' ') + extension +
           std::string(3 - extension.size(), ' ');
}

std::string le16(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

std::string le32(std::uint32_t value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// The stored date and time of 2024-05-06 07:08:10, at entry bytes 22-25.
const std::string stamp_bytes = le16(7 << 11 | 8 << 5 | 10 / 2) + le16((2024 - 1980) << 9 | 5 << 5 | 6);
const std::string stamp = "20240506070810";

// Sets the stamp of every named entry.
void set_stamps(const image& disk, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        disk.set_entry(name, 22, stamp_bytes);
}

// A 1.44 MB FAT12 floppy with label DOSDISK, in `dir`.
image floppy(const scratch_dir& dir, const std::string& name = "A.IMG")
{
    image disk{dir.file(name)};
    EXPECT_TRUE(make_fat_volume(disk.path, fat_bits::fat12, 1440, "-n DOSDISK"));
    return disk;
}

// A file of `contents` put on the image as `target` (mtools' path), written
// at the time `stamp` shows.
void put_file(const image& disk, const std::string& target, const std::string& contents = "x")
{
    EXPECT_TRUE(fat_write(fat_place{disk.path}, target, contents)) << target;
}

void make_folder(const image& disk, const std::string& target)
{
    EXPECT_TRUE(fat_make_folder(fat_place{disk.path}, target)) << target;
}

// The first cluster of the entry named `name`.
unsigned first_cluster(const image& disk, const std::string& name)
{
    std::string all = disk.bytes();
    std::uint64_t at = disk.entry(name) + 26;
    return static_cast<unsigned char>(all[at]) | static_cast<unsigned char>(all[at + 1]) << 8;
}

// Sets the FAT entry of `cluster` on the volume at the image's start.
void set_fat(const image& disk, unsigned cluster, unsigned value)
{
    std::string all = disk.bytes();
    set_fat_entry(all, layout_of(all), cluster, value);
    write_bytes(disk.path, all);
}

// Lists DIR of the image `disk` with `options` (and -j 4), in Japan's
// time zone, which no FAT stamp is converted by.
command_run list_image(const image& disk, const std::string& dir,
                       const std::vector<std::string>& options = {},
                       const std::string& list = "-")
{
    std::vector<std::string> args = {"-j", "4", "--image", disk.path};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir);
    args.push_back(list);
    return run_command(TREVOLK_LIST_TOOL, fs::path(disk.path).parent_path().string(), args, "",
                       "TZ=JST-9");
}

std::string line(const std::string& path, const std::string& at = stamp)
{
    return at + " " + path + "\r\n";
}

// A floppy as Windows leaves a DOS disk: folders, long names beside their
// short aliases, a long name on a name that is 8.3 already, a stale
// long-name entry, the label, a deleted file, and Japanese short names
// written as DOS writes them.
struct japanese_floppy {
    scratch_dir dir;
    image disk = floppy(dir);

    japanese_floppy()
    {
        make_folder(disk, "BAK");
        make_folder(disk, "BAK/OLD");
        make_folder(disk, "JA");
        put_file(disk, "BAK/OLD/NOTE.TXT");
        put_file(disk, "LongFileName.txt");
        // A long name whose alias was renamed by a program that knows no
        // long names: its checksum no longer matches.
        put_file(disk, "AnotherLongName.txt");
        disk.set_entry(stored("ANOTHE~1", "TXT"), 0, stored("STALE", "TXT"));
        put_file(disk, "readme.txt");
        put_file(disk, "GONE.TXT");
        EXPECT_TRUE(fat_delete(fat_place{disk.path}, "GONE.TXT"));
        // Names mtools cannot spell, set in the entries it made.
        put_file(disk, "JA/TESUTO.TXT");
        put_file(disk, "JA/HYO.TXT");
        put_file(disk, "JA/JUN.TXT");
        put_file(disk, "JA/KANA.TXT");
        make_folder(disk, "JA/HYOJI");
        put_file(disk, "JA/HYOJI/IN.TXT");
        disk.set_entry(stored("TESUTO", "TXT"), 0, stored("\x83\x65\x83\x58\x83\x67", "TXT"));
        disk.set_entry(stored("HYO", "TXT"), 0, stored("\x95\x5C", "TXT"));
        disk.set_entry(stored("JUN", "TXT"), 0, stored("\x05\x40", "TXT"));
        disk.set_entry(stored("KANA", "TXT"), 0, stored("\xB1\xB2", "TXT"));
        disk.set_entry(stored("HYOJI"), 0, stored("\x95\x5C\x8E\xA6"));
        set_stamps(disk, {stored("BAK"), stored("OLD"), stored("JA"), stored("NOTE", "TXT"),
                          stored("LONGFI~1", "TXT"), stored("README", "TXT"),
                          stored("STALE", "TXT"),
                          stored("\x83\x65\x83\x58\x83\x67", "TXT"), stored("\x95\x5C", "TXT"),
                          stored("\x05\x40", "TXT"), stored("\xB1\xB2", "TXT"),
                          stored("\x95\x5C\x8E\xA6"), stored("IN", "TXT")});
    }
};

} // namespace

// Every name as its stored bytes, in the list's order; no long name, no
// label, no deleted entry; stamps as stored whatever the time zone.
TEST(image_list, lists_names_and_stamps_as_dos_stored_them)
{
    NEED_TOOLS();
    japanese_floppy made;
    const std::string expected =
        line("BAK\\") + line("BAK\\OLD\\") + line("BAK\\OLD\\NOTE.TXT") + line("JA\\") +
        line("JA\\\x83\x65\x83\x58\x83\x67.TXT") + line("JA\\\x95\x5C.TXT") +
        line("JA\\\x95\x5C\x8E\xA6\\") + line("JA\\\x95\x5C\x8E\xA6\\IN.TXT") +
        line("JA\\\xB1\xB2.TXT") + line("JA\\\xE5\x40.TXT") + line("LONGFI~1.TXT") +
        line("README.TXT") + line("STALE.TXT");
    for (const char* threads : {"1", "4"}) {
        command_run got = list_image(made.disk, "\\", {"-j", threads});
        EXPECT_EQ(got.out, expected) << threads << " threads";
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status, 0);
    }
}

// DIR is a folder inside the volume, found case-blind, either separator.
TEST(image_list, lists_a_folder_inside_the_volume)
{
    NEED_TOOLS();
    japanese_floppy made;
    for (const char* dir : {"BAK", "bak", "/bak/"}) {
        command_run got = list_image(made.disk, dir);
        EXPECT_EQ(got.out, line("OLD\\") + line("OLD\\NOTE.TXT")) << dir;
        EXPECT_EQ(got.status, 0) << dir;
    }
    for (const char* dir : {"BAK\\OLD", "bak/old", "Bak\\Old\\"}) {
        command_run got = list_image(made.disk, dir);
        EXPECT_EQ(got.out, line("NOTE.TXT")) << dir;
        EXPECT_EQ(got.status, 0) << dir;
    }
    EXPECT_EQ(list_image(made.disk, "/").out, list_image(made.disk, "\\").out);
    // A Japanese folder by its name in UTF-8, as the user types it.
    command_run japanese = list_image(made.disk, "ja/表示");
    EXPECT_EQ(japanese.out, line("IN.TXT"));
    struct refused {
        const char* dir;
        const char* why;
    };
    for (const refused& r : {refused{"NONE", "no such directory"},
                             refused{"BAK/OLD/NOTE.TXT", "not a directory"},
                             refused{"LongFileName.txt", "no such directory"}}) {
        command_run got = list_image(made.disk, r.dir);
        EXPECT_EQ(got.err, "trevolk-list: " + made.disk.path + ": " + r.dir + ": " + r.why +
                               "\ntrevolk-list: 1 problem, no list written\n")
            << r.dir;
        EXPECT_EQ(got.out, "") << r.dir;
        EXPECT_EQ(got.status, 1) << r.dir;
    }
}

// Each name or entry DOS would misread, or its copy and del would not see,
// is refused with its reason, and no list is made; what DOS reads as it is
// stored but should be told of is listed with a warning.
TEST(image_list, refuses_what_dos_cannot_take_and_warns_of_the_rest)
{
    NEED_TOOLS();
    struct refusal {
        const char* name;             // set on the file A.TXT's entry, 11 bytes
        std::uint8_t attributes;      // set on it
        const char* err;              // after "trevolk-list: \"
        bool listed;
    };
    const std::string no_list = "trevolk-list: 1 problem, no list written\n";
    const refusal refusals[] = {
        {"A       TXT", 0x21,
         "A.TXT: read-only, which DOS can neither delete nor copy over (attrib -r clears it)\n",
         true},
        {"A       TXT", 0x22,
         "A.TXT: it is hidden, which DOS's copy and del do not see: exclude it, or clear the "
         "attribute (attrib -h)\n",
         false},
        {"A       TXT", 0x24,
         "A.TXT: it is system, which DOS's copy and del do not see: exclude it, or clear the "
         "attribute (attrib -s)\n",
         false},
        {"A       TXT", 0x27,
         "A.TXT: it is hidden and system, which DOS's copy and del do not see: exclude it, or "
         "clear the attribute (attrib -h -s)\n",
         false},
        {"a       TXT", 0x20,
         "a.TXT: byte 1 ('a') is a lower-case letter in a short name, which DOS cannot name: it "
         "reads every name it is given in capitals\n",
         false},
        {"A&B     TXT", 0x20,
         "A&B.TXT: byte 2 ('&', 0x26) ends a command for Windows' command interpreter\n",
         false},
        {"CON     TXT", 0x20,
         "CON.TXT: it names the device CON, which DOS has in every folder\n", false},
        {"A\x81      TXT", 0x20,
         "A\\x81.TXT: byte 2 (0x81) starts a Shift_JIS character that has no second byte\n",
         false},
        {"B       TXT", 0x20,
         "B.TXT: it is B.TXT to DOS, as is B.TXT\ntrevolk-list: \\B.TXT: it is B.TXT to DOS, as "
         "is B.TXT\n",
         false},
    };
    for (const refusal& r : refusals) {
        scratch_dir dir;
        image disk = floppy(dir);
        put_file(disk, "A.TXT");
        put_file(disk, "B.TXT");
        disk.set_entry(stored("A", "TXT"), 11, std::string(1, static_cast<char>(r.attributes)));
        set_stamps(disk, {stored("A", "TXT"), stored("B", "TXT")});
        disk.set_entry(stored("A", "TXT"), 0, r.name);
        command_run got = list_image(disk, "\\", {}, "T.LST");
        std::string list = read_bytes(dir.file("T.LST"));
        std::string report = "trevolk-list: \\" + std::string(r.err);
        if (!r.listed)
            report += r.err[0] == 'B' ? "trevolk-list: 2 problems, no list written\n" : no_list;
        EXPECT_EQ(got.err, report)
            << r.name;
        EXPECT_EQ(got.status, r.listed ? 0 : 1) << r.name;
        EXPECT_EQ(list, r.listed ? line("A.TXT") + line("B.TXT") : "") << r.name;
    }
}

// A hidden system file is listed as DOS sees the rest once excluded; a
// pattern matches a Japanese short name in UTF-8, as a host tree's names.
TEST(image_list, excludes_see_names_in_utf8)
{
    NEED_TOOLS();
    japanese_floppy made;
    put_file(made.disk, "IO.SYS");
    EXPECT_TRUE(fat_attributes(fat_place{made.disk.path}, "+h +s", "IO.SYS"));
    command_run got =
        list_image(made.disk, "JA", {"--exclude", "テスト.TXT", "--exclude", "表示/"});
    EXPECT_EQ(got.out, line("\x95\x5C.TXT") + line("\xB1\xB2.TXT") + line("\xE5\x40.TXT"));
    EXPECT_EQ(got.err, "trevolk-list: 2 entries excluded\n");
    command_run hidden = list_image(made.disk, "\\", {"--exclude", "JA/"});
    EXPECT_EQ(hidden.status, 1);
    EXPECT_NE(hidden.err.find("trevolk-list: \\IO.SYS: it is hidden and system"), std::string::npos)
        << hidden.err;
    EXPECT_EQ(list_image(made.disk, "\\", {"--exclude", "JA/", "--exclude", "IO.SYS"}).status, 0);
}

// A date or time that no clock shows is listed as the lowest stamp, so
// that the script copies the source's file again, with a warning.
TEST(image_list, lists_a_stamp_no_clock_shows_as_the_lowest)
{
    NEED_TOOLS();
    const std::string bad[] = {
        le16(0) + le16(0),                                      // date 0, as some writers leave it
        stamp_bytes.substr(0, 2) + le16(44 << 9 | 13 << 5 | 1), // month 13
        stamp_bytes.substr(0, 2) + le16(44 << 9 | 2 << 5 | 30), // 30 February
        le16(24 << 11) + stamp_bytes.substr(2),                  // hour 24
        le16(60 << 5) + stamp_bytes.substr(2),                   // minute 60
        le16(30) + stamp_bytes.substr(2),                        // second 60
    };
    for (const std::string& bytes : bad) {
        scratch_dir dir;
        image disk = floppy(dir);
        put_file(disk, "A.TXT");
        disk.set_entry(stored("A", "TXT"), 22, bytes);
        command_run got = list_image(disk, "\\");
        EXPECT_EQ(got.out, line("A.TXT", "19800101000000"));
        EXPECT_EQ(got.err, "trevolk-list: \\A.TXT: its date or time is one no clock shows, listed "
                           "as 19800101000000\n");
        EXPECT_EQ(got.status, 0);
    }
}

// Damage: a clear error naming the path and what is wrong, no list.
TEST(image_list, refuses_a_damaged_volume)
{
    NEED_TOOLS();
    struct damage {
        const char* what;
        void (*make)(const image&);
        const char* where;   // the path the error names
    };
    const damage damages[] = {
        {"a folder's chain loops",
         [](const image& d) { set_fat(d, first_cluster(d, stored("BAK")), first_cluster(d, stored("BAK"))); },
         "\\BAK"},
        {"a file's chain runs into a free cluster",
         [](const image& d) { set_fat(d, first_cluster(d, stored("BIG", "TXT")), 2000); },
         "\\BIG.TXT"},
        {"a file's chain runs past the volume",
         [](const image& d) { set_fat(d, first_cluster(d, stored("BIG", "TXT")), 3000); },
         "\\BIG.TXT"},
        {"a file larger than its chain",
         [](const image& d) { d.set_entry(stored("A", "TXT"), 28, le32(5000)); },
         "\\A.TXT"},
        {"a folder that holds its own parent",
         [](const image& d) {
             d.set_entry(stored("OLD"), 26, le16(first_cluster(d, stored("BAK"))));
         },
         "\\BAK\\OLD"},
        {"a folder that holds the root",
         [](const image& d) { d.set_entry(stored("OLD"), 26, le16(0)); },
         "\\BAK\\OLD"},
        {"a volume cut short", [](const image& d) { fs::resize_file(d.path, 512 * 1024); }, ""},
    };
    for (const damage& d : damages) {
        scratch_dir dir;
        image disk = floppy(dir);
        put_file(disk, "A.TXT");
        put_file(disk, "BIG.TXT", std::string(2000, 'x'));
        make_folder(disk, "BAK");
        make_folder(disk, "BAK/OLD");
        d.make(disk);
        command_run got = list_image(disk, "\\", {}, "T.LST");
        std::string where = d.where[0] != 0 ? "trevolk-list: " + std::string(d.where) + ": "
                                             : "trevolk-list: " + disk.path + ": ";
        EXPECT_EQ(got.err.substr(0, where.size()), where) << d.what << ": " << got.err;
        EXPECT_NE(got.err.find("\ntrevolk-list: 1 problem, no list written\n"), std::string::npos)
            << d.what << ": " << got.err;
        EXPECT_EQ(got.status, 1) << d.what;
        EXPECT_FALSE(fs::exists(dir.file("T.LST"))) << d.what;
    }
}

namespace {

// A 13 MiB disk with an MBR: partition 1 a FAT16 volume PART1, partition 2
// an extended one whose logical drive (5) is a FAT12 volume LOGIC, and
// partition 3 a Linux one.
image partitioned_disk(const scratch_dir& dir)
{
    image disk{dir.file("DISK.IMG")};
    write_bytes(disk.path, "");
    fs::resize_file(disk.path, 26624 * 512);
    shell("mkfs.fat -F 16 -s 1 -n PART1 --offset 2048 " + shell_quoted(disk.path) + " 8192");
    shell("mkfs.fat -F 12 -n LOGIC --offset 20480 " + shell_quoted(disk.path) + " 2048");
    std::string all = disk.bytes();
    write_partition_table(all, 0, {{0x06, 2048, 16384}, {0x05, 18432, 6144}, {0x83, 24576, 2048}});
    write_partition_table(all, 18432 * 512, {{0x01, 2048, 4096}});
    write_bytes(disk.path, all);
    put_file(image{disk.path + "@@1048576"}, "ONE.TXT");
    put_file(image{disk.path + "@@10485760"}, "FIVE.TXT");
    return disk;
}

command_run run_lister(const scratch_dir& dir, const std::vector<std::string>& args)
{
    return run_command(TREVOLK_LIST_TOOL, dir.path, args, "", "TZ=JST-9");
}

} // namespace

// The volumes of a disk: bare, in its partitions, or behind a header; the
// one that --partition or --offset names, or the only one there is.
TEST(image_list, finds_the_volumes_of_a_disk)
{
    NEED_TOOLS();
    scratch_dir dir;
    image disk = partitioned_disk(dir);
    const std::string volumes = "1 1048576 FAT16 8388608 PART1\n5 10485760 FAT12 2097152 LOGIC\n";
    command_run listed = run_lister(dir, {"--volumes", "DISK.IMG"});
    EXPECT_EQ(listed.out, volumes);
    EXPECT_EQ(listed.status, 0);

    auto files = [](const command_run& run) {
        std::string names;
        for (std::size_t at = 0; (at = run.out.find(' ', at)) != std::string::npos; ++at)
            names += run.out.substr(at + 1, run.out.find('\r', at) - at - 1) + ";";
        return names + std::to_string(run.status);
    };
    EXPECT_EQ(files(run_lister(dir, {"--image", "DISK.IMG", "--partition", "1", "\\", "-"})),
              "ONE.TXT;0");
    EXPECT_EQ(files(run_lister(dir, {"--image", "DISK.IMG", "--partition", "5", "\\", "-"})),
              "FIVE.TXT;0");
    EXPECT_EQ(files(run_lister(dir, {"--image", "DISK.IMG", "--offset", "10485760", "\\", "-"})),
              "FIVE.TXT;0");
    command_run two = run_lister(dir, {"--image", "DISK.IMG", "\\", "-"});
    EXPECT_EQ(two.err, "trevolk-list: DISK.IMG: holds 2 FAT volumes; name one with --partition or "
                       "--offset:\n" +
                           volumes + "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(two.status, 1);
    command_run linux = run_lister(dir, {"--image", "DISK.IMG", "--partition", "3", "\\", "-"});
    EXPECT_EQ(linux.status, 1);
    EXPECT_EQ(linux.err.substr(0, 38), "trevolk-list: DISK.IMG: partition 3 ho");

    // A floppy behind an emulator's header of 4,096 bytes.
    image floppy_image = floppy(dir, "F.IMG");
    put_file(floppy_image, "A.TXT");
    write_bytes(dir.file("H.IMG"), std::string(4096, '\0') + floppy_image.bytes());
    EXPECT_EQ(run_lister(dir, {"--volumes", "H.IMG"}).out, "- 4096 FAT12 1474560 DOSDISK\n");
    EXPECT_EQ(files(run_lister(dir, {"--image", "H.IMG", "--offset", "4096", "\\", "-"})),
              "A.TXT;0");
    command_run header = run_lister(dir, {"--image", "H.IMG", "\\", "-"});
    EXPECT_EQ(header.err, "trevolk-list: H.IMG: no FAT volume at its start nor in a partition "
                          "table; the one found by its boot sector alone is read with --offset:\n"
                          "- 4096 FAT12 1474560 DOSDISK\ntrevolk-list: 1 problem, no list written\n");

    // Bare FAT16 and FAT32 volumes, one with no label.
    shell("mkfs.fat -F 16 -s 1 -n SIXTEEN -C " + shell_quoted(dir.file("16.IMG")) + " 8192");
    shell("mkfs.fat -F 32 -s 1 -C " + shell_quoted(dir.file("32.IMG")) + " 40000");
    EXPECT_EQ(run_lister(dir, {"--volumes", "16.IMG"}).out, "- 0 FAT16 8388608 SIXTEEN\n");
    EXPECT_EQ(run_lister(dir, {"--volumes", "32.IMG"}).out, "- 0 FAT32 40960000 NO NAME\n");
    for (const char* name : {"16.IMG", "32.IMG"}) {
        image bare{dir.file(name)};
        make_folder(bare, "SUB");
        put_file(bare, "SUB/IN.TXT");
        set_stamps(bare, {stored("SUB"), stored("IN", "TXT")});
        command_run got = run_lister(dir, {"--image", name, "/", "-"});
        EXPECT_EQ(got.out, line("SUB\\") + line("SUB\\IN.TXT")) << name;
        EXPECT_EQ(got.status, 0) << name;
    }
}

// A PC-98 disk behind an HDI header, its partitions found by the table
// and numbered by it; a PC-98 floppy bare, behind an FDI header and in a
// D88 image, read with no offset; a D88 image with a track missing.
TEST(image_list, finds_a_pc98_disk_and_floppies_in_emulators_images)
{
    NEED_TOOLS();
    scratch_dir dir;
    std::string disk = make_pc98_disk(dir), floppy = make_pc98_floppy(dir);
    ASSERT_FALSE(disk.empty() || floppy.empty());
    image hdi{dir.file("DISK.HDI")};
    write_bytes(hdi.path, anex86_header(pc98_geometry) + disk);
    set_stamps(hdi, {stored("SUB"), stored("TWO", "TXT"), stored("ONE", "TXT")});
    const std::string volumes = "1 73728 FAT16 9052160 PART1\n2 9125888 FAT12 2088960 PART2\n";
    command_run listed = run_lister(dir, {"--volumes", "DISK.HDI"});
    EXPECT_EQ(listed.out, volumes);
    EXPECT_EQ(listed.status, 0);
    command_run two = run_lister(dir, {"--image", "DISK.HDI", "--partition", "2", "\\", "-"});
    EXPECT_EQ(two.out, line("SUB\\") + line("SUB\\TWO.TXT"));
    EXPECT_EQ(two.err, "");
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(run_lister(dir, {"--image", "DISK.HDI", "--offset", "73728", "\\", "-"}).out,
              line("ONE.TXT"));
    command_run both = run_lister(dir, {"--image", "DISK.HDI", "\\", "-"});
    EXPECT_EQ(both.err, "trevolk-list: DISK.HDI: holds 2 FAT volumes; name one with --partition "
                        "or --offset:\n" +
                            volumes + "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(both.status, 1);

    image bare{dir.file("FLOPPY.HDM")}, fdi{dir.file("FLOPPY.FDI")}, d88{dir.file("FLOPPY.D88")};
    write_bytes(bare.path, floppy);
    set_stamps(bare, {stored("A", "TXT"), stored("SUB"), stored("IN", "TXT")});
    write_bytes(fdi.path, anex86_header(pc98_floppy_geometry, 0x90) + bare.bytes());
    write_bytes(d88.path, d88_image(bare.bytes(), pc98_floppy_geometry, shuffled_sectors));
    for (const image& each : {bare, fdi, d88}) {
        std::string name = fs::path(each.path).filename().string();
        command_run got = run_lister(dir, {"--image", name, "/", "-"});
        EXPECT_EQ(got.out, line("A.TXT") + line("SUB\\") + line("SUB\\IN.TXT")) << name;
        EXPECT_EQ(got.err, "") << name;
        EXPECT_EQ(got.status, 0) << name;
    }
    EXPECT_EQ(run_lister(dir, {"--volumes", "FLOPPY.D88"}).out, "- 0 FAT12 1261568 FLOPPY98\n");

    std::string cut = d88.bytes();
    put_le32(cut, 0x20 + 4 * 5, 0);
    write_bytes(dir.file("CUT.D88"), cut);
    const std::string missing = "trevolk-list: CUT.D88: the D88 track table has no track 5, and "
                                "track 6 follows\n";
    command_run refused = run_lister(dir, {"--image", "CUT.D88", "/", "CUT.LST"});
    EXPECT_EQ(refused.err, missing + "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(fs::exists(dir.file("CUT.LST")));
    command_run not_listed = run_lister(dir, {"--volumes", "CUT.D88"});
    EXPECT_EQ(not_listed.out, "");
    EXPECT_EQ(not_listed.err, missing);
    EXPECT_EQ(not_listed.status, 1);
}

// The command line's mistakes about volumes.
TEST(image_list, refuses_a_volume_named_wrongly)
{
    scratch_dir dir;
    struct mistake {
        std::vector<std::string> args;
        const char* err;
    };
    const mistake mistakes[] = {
        {{"--partition", "1", "T", "-"},
         "trevolk-list: --partition names a volume of the --image FILE, and none was given\n"},
        {{"--image", "X", "--partition", "1", "--offset", "0", "T", "-"},
         "trevolk-list: --partition and --offset name a volume each: give one\n"},
        {{"--image", "X", "--partition", "0", "T", "-"},
         "trevolk-list: --partition '0': not a partition number from 1 to 255\n"},
        {{"--image", "X", "--offset", "-1", "T", "-"},
         "trevolk-list: --offset '-1': not a number of bytes\n"},
    };
    for (const mistake& m : mistakes) {
        command_run got = run_lister(dir, m.args);
        EXPECT_EQ(got.err, std::string(m.err) + "Try 'trevolk-list --help'.\n") << m.err;
        EXPECT_EQ(got.status, 1);
    }
    command_run none = run_lister(dir, {"--image", "NONE.IMG", "\\", "-"});
    EXPECT_EQ(none.err, "trevolk-list: NONE.IMG: No such file or directory\n"
                        "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(none.status, 1);
}

// An image made by others: Debian's forensics-samples-vfat, an MBR with
// one FAT32 partition, long names beside their aliases, deleted folders
// and a folder whose clusters are not contiguous, listed as DOS sees it.
TEST(image_list, lists_the_forensics_sample_as_dos_sees_it)
{
    const std::string packed = "/usr/share/forensics-samples/fs.vfat.xz";
    if (skip_or_fail(fs::exists(packed) ? missing_tools()
                                        : packed + " is missing (Debian: forensics-samples-vfat)"))
        return;
    const std::string unpacked = std::string(TREVOLK_SCRATCH) + "/fs.vfat";
    shell("xz -dc " + shell_quoted(packed) + " | tee " + shell_quoted(unpacked));
    command_run got = run_command(TREVOLK_LIST_TOOL, TREVOLK_SCRATCH,
                                  {"--image", "fs.vfat", "\\", "-"}, "", "TZ=JST-9");
    const std::string at = "20201027040100";
    EXPECT_EQ(got.out,
              line("AUDIO1\\", at) + line("AUDIO1\\DEBIAN.MP3", at) + line("AUDIO1\\DEBIAN.OGG", at) +
                  line("AUDIO1\\DEBIAN.WAV", at) + line("MOVIE1\\", at) +
                  line("MOVIE1\\VID_20~1.MP4", at) + line("PIC1\\", "20201027045030") +
                  line("PIC1\\DEBIAN.PNG", at) + line("PIC1\\DEBIAN.PPM", at) +
                  line("PIC1\\DEBIAN.XCF", at) + line("PIC1\\DEBIAN~1.JPG", "20201027045022") +
                  line("PIC1\\DEBIAN~1.PNG", "20201027045022") +
                  line("PIC1\\EMPTY.JPG", "20201027045030") + line("PIC1\\IMG-20~1.JPG", at) +
                  line("PIC1\\IMG_1054.JPG", at) + line("PIC1\\IMG_20~1.JPG", at) +
                  line("TEXT1\\", "20201027041112") + line("TEXT1\\A-TEXT.ODT", at) +
                  line("TEXT1\\A-TEXT.PDF", at) + line("TEXT1\\A-TEXT~1.DOC", at) +
                  line("TEXT1\\A-TEXT~1.PDF", "20201027040808") +
                  line("TEXT1\\A-TEXT~2.PDF", "20201027040902"));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    command_run volumes = run_command(TREVOLK_LIST_TOOL, TREVOLK_SCRATCH, {"--volumes", "fs.vfat"});
    EXPECT_EQ(volumes.out, "1 1048576 FAT32 51380224 NO NAME\n");
    fs::remove(unpacked);
}

namespace {

// Every file below `top` with its contents, by its path from `top`; a
// folder as its path and a slash.
std::map<std::string, std::string> tree_contents(const std::string& top)
{
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        std::string path = fs::relative(entry.path(), top).string();
        contents[entry.is_directory() ? path + "/" : path] =
            entry.is_directory() ? "" : read_bytes(entry.path().string());
    }
    return contents;
}

} // namespace

// The round trip on DOS disks: a FAT12 floppy image the source, a FAT16
// partition of a hard disk image the destination, both listed with
// --image, the script run by DOSBox on both images, and the destination
// read back with mtools: the source's names and contents. DOSBox writes
// date 0 on what it copies, mounts neither a bare FAT16 volume nor FAT32,
// refuses name bytes of 0x80 and up, and leaves long-name entries behind
// when it deletes by the short name: so the trip is ASCII, with no long
// name, and checks names and contents.
TEST(image_list, dosbox_makes_the_destination_disk_the_source_disk)
{
    NEED_TOOLS();
    if (skip_or_fail(missing_dosbox()))
        return;
    scratch_dir dir;
    image source = floppy(dir, "A.IMG");
    make_folder(source, "DOC");
    make_folder(source, "NEW");
    make_folder(source, "NEW/DEEP");
    put_file(source, "DOC/A.TXT", "new\r\n");
    put_file(source, "DOC/B.TXT", "b\r\n");
    put_file(source, "NEW/DEEP/C.TXT", std::string(3000, 'c'));
    put_file(source, "TOP.TXT", "top\r\n");

    // 20 cylinders of 16 heads and 63 sectors, the partition from sector 63.
    image destination{dir.file("D.IMG")};
    write_bytes(destination.path, "");
    fs::resize_file(destination.path, 20 * 16 * 63 * 512);
    shell("mkfs.fat -F 16 -s 2 -h 63 --offset 63 -n DSTDISK " + shell_quoted(destination.path) +
          " 10048");
    std::string disk = destination.bytes();
    write_partition_table(disk, 0, {{0x04, 63, 20 * 16 * 63 - 63, 0x80}});
    write_bytes(destination.path, disk);
    fat_place partition{destination.path, 63 * 512};
    ASSERT_TRUE(fat_make_folder(partition, "DOC"));
    ASSERT_TRUE(fat_make_folder(partition, "OLD"));
    ASSERT_TRUE(fat_write(partition, "DOC/A.TXT", "old\r\n", "2020-01-01 00:00:00"));
    ASSERT_TRUE(fat_write(partition, "OLD/D.TXT", "gone\r\n"));
    ASSERT_TRUE(fat_write(partition, "TOP.TXT", "older\r\n", "2020-01-01 00:00:00"));

    fs::create_directory(dir.file("C"));
    for (const char* disk_image : {"A.IMG", "D.IMG"}) {
        command_run listed = run_lister(dir, {"--image", disk_image, "\\", std::string(disk_image) + ".LST"});
        ASSERT_EQ(listed.status, 0) << listed.err;
    }
    command_run script =
        run_command(TREVOLK_TOOL, dir.path, {"A:\\", "A.IMG.LST", "D:\\", "D.IMG.LST"});
    ASSERT_EQ(script.status, 0) << script.out;
    write_bytes(dir.file("C/SYNC.BAT"), script.out);
    run_dosbox_session(dir, "mount C " + dir.file("C") + "\nimgmount A " + source.path +
                                " -t floppy\nimgmount D " + destination.path +
                                " -t hdd -size 512,63,16,20\nC:\ncall SYNC.BAT\n");

    shell("mcopy -s -i " + fat_place{source.path}.mtools_image() + " :: " + shell_quoted(dir.file("SRC")));
    shell("mcopy -s -i " + partition.mtools_image() + " :: " + shell_quoted(dir.file("DST")));
    EXPECT_EQ(tree_contents(dir.file("DST")), tree_contents(dir.file("SRC"))) << script.out;
    EXPECT_EQ(tree_contents(dir.file("SRC")).size(), 7u);
}
