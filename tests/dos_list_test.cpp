// TREVLIST.COM in DOSBox, against trevolk-list on the same trees: a FAT12
// floppy image under imgmount against --image of it, a mounted host folder
// against the folder; the refusals, the earlier LIST kept after them and
// after a full disk, with nothing left behind; and the whole round on DOS,
// both trees listed by TREVLIST.COM, the script written by TREVOLK.COM and
// run with `call`, the destination read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dosbox_session.h"
#include "fat_image.h"
#include "run_command.h"
#include "skip_or_fail.h"

namespace fs = std::filesystem;

namespace {

// Why these tests cannot run here, or empty.
std::string missing_tools()
{
    if (std::string(TREVOLK_DOS_LIST_TOOL).empty() || std::string(TREVOLK_DOS_TOOL).empty())
        return "the DOS programs are not built (clang, ld.lld and g++-multilib needed)";
    if (std::string missing = missing_dosbox(); !missing.empty())
        return missing;
    return fat_tools_missing();
}

#define NEED_TOOLS()                          \
    do {                                      \
        if (skip_or_fail(missing_tools()))    \
            return;                           \
    } while (0)

// A DOSBox session: drive C: the folder C of the scratch folder, holding
// both DOS programs, and the floppy image `floppy` as drive A:, if any.
// Each command's output goes to C:\OUTn.TXT, unless it is redirected
// already, and its status to C:\STn.TXT.
struct dos_session {
    const scratch_dir& dir;
    std::string floppy;
    std::vector<std::string> commands;

    std::string out(std::size_t n) const
    {
        return read_bytes(dir.file("C/OUT" + std::to_string(n) + ".TXT"));
    }
    // 0 or 1, as errorlevel tells; -1 when the command did not run.
    int status(std::size_t n) const
    {
        std::string file = dir.file("C/ST" + std::to_string(n) + ".TXT");
        if (!fs::exists(file))
            return -1;
        std::string said = read_bytes(file);
        return said.empty() ? 0 : said == "failed\r\n" ? 1 : -1;
    }
};

void make_drive_c(const scratch_dir& dir)
{
    fs::create_directories(dir.file("C"));
    fs::copy_file(TREVOLK_DOS_LIST_TOOL, dir.file("C/TREVLIST.COM"), fs::copy_options::overwrite_existing);
    fs::copy_file(TREVOLK_DOS_TOOL, dir.file("C/TREVOLK.COM"), fs::copy_options::overwrite_existing);
}

// Runs the session's commands, in a batch file on C:, in DOSBox.
void run_session(const dos_session& session)
{
    const scratch_dir& dir = session.dir;
    std::string batch;
    for (std::size_t n = 0; n < session.commands.size(); ++n) {
        std::string number = std::to_string(n);
        const std::string& command = session.commands[n];
        batch += command;
        if (command.find('>') == std::string::npos)
            batch += " > C:\\OUT" + number + ".TXT";
        batch += "\r\n";
        // DOSBox opens the redirected file of an `if` whose test fails.
        batch += "if errorlevel 1 echo failed>C:\\ST" + number + ".TXT\r\n";
    }
    write_bytes(dir.file("C/RUN.BAT"), batch);
    std::string mounts = "mount C " + dir.file("C") + "\n";
    if (!session.floppy.empty())
        mounts += "imgmount A " + session.floppy + " -t floppy\n";
    run_dosbox_session(dir, mounts + "C:\ncall RUN.BAT\n");
}

command_run run_lister(const scratch_dir& dir, const std::vector<std::string>& arguments)
{
    return run_command(TREVOLK_LIST_TOOL, dir.path, arguments);
}

void shell(const std::string& command)
{
    ASSERT_TRUE(fat_tool(command)) << command;
}

// Sets the 11 stored bytes of the entry now named `eleven` in the image.
void rename_entry(const std::string& image, const std::string& eleven, const std::string& to)
{
    std::string bytes = read_bytes(image);
    std::size_t at = find_entry(bytes, eleven);
    ASSERT_NE(at, std::string::npos) << eleven;
    bytes.replace(at, 11, to);
    write_bytes(image, bytes);
}

// The reason of each problem or warning line, past its program and path,
// and the count line as it is: what both list makers must say alike.
std::vector<std::string> reasons(const std::string& messages, const std::string& program)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < messages.size()) {
        std::size_t end = messages.find('\n', at);
        std::string line = messages.substr(at, end - at);
        at = end == std::string::npos ? messages.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(line.compare(0, program.size(), program), 0) << line;
        line.erase(0, program.size());
        std::size_t path_end = line.find(": ");
        lines.push_back(path_end == std::string::npos ? line : line.substr(path_end + 2));
    }
    return lines;
}

// Names in each folder, from the host, a folder's with its slash.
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

// A floppy with folders, a Shift_JIS name (テスト.TXT and ソ.TXT, whose
// second byte is a backslash), a read-only file, an old and a new stamp,
// and a file a pattern leaves out.
std::string listed_floppy(const scratch_dir& dir)
{
    std::string image = dir.file("A.IMG");
    EXPECT_TRUE(make_fat_volume(image, fat_bits::fat12, 1440));
    fat_place floppy{image};
    EXPECT_TRUE(fat_make_folder(floppy, "DOC"));
    EXPECT_TRUE(fat_make_folder(floppy, "DOC/SUB"));
    EXPECT_TRUE(fat_make_folder(floppy, "EMPTY"));
    EXPECT_TRUE(fat_write(floppy, "DOC/A.TXT", "a\r\n", "2001-02-03 04:05:06"));
    EXPECT_TRUE(fat_write(floppy, "DOC/SUB/B.DAT", std::string(5000, 'b')));
    EXPECT_TRUE(fat_write(floppy, "DOC.TXT", "doc\r\n", "2107-12-31 23:59:58"));
    EXPECT_TRUE(fat_write(floppy, "RO.TXT", "ro\r\n"));
    EXPECT_TRUE(fat_attributes(floppy, "+r", "RO.TXT"));
    EXPECT_TRUE(fat_write(floppy, "OLD.BAK", "bak\r\n"));
    EXPECT_TRUE(fat_write(floppy, "PLACE1.TXT", "t\r\n"));
    EXPECT_TRUE(fat_write(floppy, "PLACE2.TXT", "s\r\n"));
    rename_entry(image, stored_name("PLACE1.TXT"), "\x83\x65\x83\x58\x83\x67  TXT");
    rename_entry(image, stored_name("PLACE2.TXT"), "\x83\x5C      TXT");
    return image;
}

TEST(dos_list, a_floppy_image_listed_as_trevolk_list_image_lists_it)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    std::string image = listed_floppy(dir);
    command_run native = run_lister(dir, {"--image", image, "--exclude", "*.bak", "\\", "NATIVE.LST"});
    ASSERT_EQ(native.status, 0) << native.err;
    run_session({dir, image, {"TREVLIST --exclude *.bak A:\\ C:\\A.LST", "TREVLIST --exclude *.bak A: C:\\B.LST"}});
    EXPECT_EQ(read_bytes(dir.file("C/A.LST")), read_bytes(dir.file("NATIVE.LST")));
    EXPECT_EQ(read_bytes(dir.file("C/B.LST")), read_bytes(dir.file("NATIVE.LST")));
    EXPECT_NE(read_bytes(dir.file("NATIVE.LST")).find("\x83\x5C.TXT\r\n"), std::string::npos);
    dos_session session{dir, "", {}};
    EXPECT_EQ(session.out(0),
              "trevlist: A:\\RO.TXT: read-only, which DOS can neither delete nor copy over "
              "(attrib -r clears it)\r\n"
              "trevlist: 1 entry excluded\r\n");
    EXPECT_EQ(reasons(session.out(0), "trevlist: "), reasons(native.err, "trevolk-list: "));
    EXPECT_EQ(session.status(0), 0);
    EXPECT_EQ(session.status(1), 0);
}

// What DOS shows that the list refuses: hidden and system entries, a
// lower-case stored name, a device's name, a byte of the command
// interpreter's; every one reported in list order, as --image reports
// them, and the earlier LIST left as it was, with nothing beside it.
TEST(dos_list, refuses_as_trevolk_list_image_and_keeps_the_earlier_list)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    std::string image = dir.file("A.IMG");
    ASSERT_TRUE(make_fat_volume(image, fat_bits::fat12, 1440));
    fat_place floppy{image};
    for (const char* name : {"HID.TXT", "SYS.TXT", "LOW.TXT", "PLACE.TXT", "A&B.TXT", "OK.TXT"})
        ASSERT_TRUE(fat_write(floppy, name, "x\r\n"));
    ASSERT_TRUE(fat_make_folder(floppy, "DIR"));
    ASSERT_TRUE(fat_write(floppy, "DIR/IN.TXT", "in\r\n"));
    ASSERT_TRUE(fat_attributes(floppy, "+h", "HID.TXT"));
    ASSERT_TRUE(fat_attributes(floppy, "+s", "DIR/IN.TXT"));
    ASSERT_TRUE(fat_attributes(floppy, "+h +s", "SYS.TXT"));
    rename_entry(image, stored_name("LOW.TXT"), "Low     TXT");
    rename_entry(image, stored_name("PLACE.TXT"), "AUX     TXT");
    command_run native = run_lister(dir, {"--image", image, "\\", "NATIVE.LST"});
    ASSERT_EQ(native.status, 1);
    write_bytes(dir.file("C/A.LST"), "the earlier list\r\n");
    run_session({dir, image, {"TREVLIST A:\\ A.LST"}});
    dos_session session{dir, "", {}};
    EXPECT_EQ(reasons(session.out(0), "trevlist: "), reasons(native.err, "trevolk-list: "))
        << session.out(0) << native.err;
    EXPECT_EQ(session.status(0), 1);
    EXPECT_EQ(reasons(session.out(0), "trevlist: ").size(), 7u) << session.out(0);
    EXPECT_EQ(read_bytes(dir.file("C/A.LST")), "the earlier list\r\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.file("C")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.LST", "OUT0.TXT", "RUN.BAT", "ST0.TXT",
                                               "TREVLIST.COM", "TREVOLK.COM"}));
}

// A host folder as DOSBox shows it: its names in capitals, the host's
// times in local time; LIST inside the tree, whose earlier file is listed
// as it was and whose new one is not.
TEST(dos_list, a_mounted_folder_listed_as_trevolk_list_lists_it)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    for (const char* folder : {"C/SRC/DOC/DEEP", "C/SRC/EMPTY", "C/SRC/OBJ"})
        fs::create_directories(dir.file(folder));
    std::vector<std::pair<std::string, std::string>> files = {
        {"C/SRC/A.TXT", "2003-04-05 06:07:08"}, {"C/SRC/B", "2019-12-31 23:59:59"},
        {"C/SRC/DOC/X.DAT", "1999-01-01 00:00:00"}, {"C/SRC/DOC/DEEP/Y.Z", "2024-02-29 12:00:00"},
        {"C/SRC/DOC.TXT", "2010-06-15 08:30:00"}, {"C/SRC/OBJ/M.OBJ", "2010-06-15 08:30:00"},
        {"C/SRC/LIST.TXT", "2020-01-01 10:10:10"}};
    for (const auto& [file, stamp] : files) {
        write_bytes(dir.file(file), file);
        ASSERT_EQ(std::system(("touch -d '" + stamp + "' " + shell_quoted(dir.file(file))).c_str()), 0);
    }
    for (const char* folder : {"C/SRC/DOC/DEEP", "C/SRC/EMPTY", "C/SRC/OBJ", "C/SRC/DOC"})
        ASSERT_EQ(std::system(("touch -d '2022-02-02 02:02:02' " + shell_quoted(dir.file(folder))).c_str()), 0);
    command_run native = run_lister(dir, {"--exclude", "obj/", "C/SRC", "NATIVE.LST"});
    ASSERT_EQ(native.status, 0) << native.err;
    run_session({dir, "", {"TREVLIST --exclude=obj/ SRC SRC\\LIST.TXT"}});
    EXPECT_EQ(read_bytes(dir.file("C/SRC/LIST.TXT")), read_bytes(dir.file("NATIVE.LST")));
    EXPECT_EQ((dos_session{dir, "", {}}.out(0)), "trevlist: 1 entry excluded\r\n");
    EXPECT_EQ(tree_contents(dir.file("C/SRC")).size(), 11u);
}

// A disk that fills while the list is written: the write error reported,
// the earlier list as it was and nothing left on the disk beside it.
TEST(dos_list, a_full_disk_keeps_the_earlier_list)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    std::string image = dir.file("A.IMG");
    ASSERT_TRUE(make_fat_volume(image, fat_bits::fat12, 360));
    fat_place floppy{image};
    ASSERT_TRUE(fat_write(floppy, "A.LST", "the earlier list\r\n"));
    ASSERT_TRUE(fat_write(floppy, "FILL.BIN", std::string(350 * 1024, 'f')));
    fs::create_directories(dir.file("C/SRC"));
    for (int i = 0; i < 300; ++i)
        write_bytes(dir.file("C/SRC/F" + std::to_string(i) + ".TXT"), "f");
    run_session({dir, image, {"TREVLIST C:\\SRC A:\\A.LST"}});
    dos_session session{dir, "", {}};
    EXPECT_EQ(session.out(0),
              "trevlist: A:\\A.LST: write error: the disk is full\r\n"
              "trevlist: 1 problem, no list written\r\n");
    EXPECT_EQ(session.status(0), 1);
    shell("mcopy -i " + floppy.mtools_image() + " ::A.LST " + shell_quoted(dir.file("BACK.LST")));
    EXPECT_EQ(read_bytes(dir.file("BACK.LST")), "the earlier list\r\n");
    command_run listed = run_command("/bin/sh", dir.path,
                                     {"-c", "MTOOLS_SKIP_CHECK=1 mdir -b -i " + floppy.mtools_image() + " ::"});
    EXPECT_EQ(listed.out, "::/A.LST\n::/FILL.BIN\n");
}

// The command line as DOS gives it: /? and the options of trevolk-list,
// its mistakes, a DIR that is missing or a file, files of patterns.
TEST(dos_list, command_lines_as_dos_programs_take_them)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    fs::create_directories(dir.file("C/T"));
    write_bytes(dir.file("C/T/A.BAK"), "a");
    write_bytes(dir.file("C/T/B.TXT"), "b");
    write_bytes(dir.file("C/BAD.TXT"), "# a comment\r\n\r\n*.[\r\n");
    write_bytes(dir.file("C/SKIP.TXT"), "\xEF\xBB\xBF# skip\r\n*.bak\r\n*.ZIP\n");
    run_session({dir, "", {"TREVLIST /?", "TREVLIST --bogus T X.LST", "TREVLIST T", "TREVLIST NONE X.LST",
                           "TREVLIST TREVLIST.COM X.LST", "TREVLIST --exclude a[b T X.LST",
                           "TREVLIST --exclude-from BAD.TXT T X.LST",
                           "TREVLIST --exclude-from SKIP.TXT T Y.LST"}});
    dos_session session{dir, "", {}};
    EXPECT_EQ(session.out(0).substr(0, 16), "usage: TREVLIST ");
    EXPECT_EQ(session.status(0), 0);
    EXPECT_EQ(session.out(1), "trevlist: unrecognized option '--bogus'\r\nTry 'trevlist /?'.\r\n");
    EXPECT_EQ(session.out(2), session.out(0));
    EXPECT_EQ(session.out(3), "trevlist: NONE: no such directory\r\ntrevlist: 1 problem, no list written\r\n");
    EXPECT_EQ(session.out(4),
              "trevlist: TREVLIST.COM: not a directory\r\ntrevlist: 1 problem, no list written\r\n");
    EXPECT_EQ(session.out(5),
              "trevlist: --exclude 'a[b': byte 2 ('[') opens a set that no ] closes\r\n"
              "Try 'trevlist /?'.\r\n");
    EXPECT_EQ(session.out(6),
              "trevlist: BAD.TXT:3: byte 3 ('[') opens a set that no ] closes\r\n"
              "trevlist: 1 problem, no list written\r\n");
    for (std::size_t n = 1; n < 7; ++n)
        EXPECT_EQ(session.status(n), 1) << n;
    EXPECT_FALSE(fs::exists(dir.file("C/X.LST")));
    EXPECT_EQ(session.out(7), "trevlist: SKIP.TXT:3 '*.ZIP': matched nothing\r\ntrevlist: 1 entry excluded\r\n");
    EXPECT_EQ(session.status(7), 0);
    EXPECT_EQ(read_bytes(dir.file("C/Y.LST")).substr(14), " B.TXT\r\n");
}

// The whole round on DOS: both trees listed by TREVLIST.COM, the script
// written by TREVOLK.COM and run with `call`, the destination read back.
// DOSBox writes date 0 on what it copies, so a second round copies again;
// names and contents are the source's.
TEST(dos_list, the_whole_round_on_dos)
{
    NEED_TOOLS();
    scratch_dir dir;
    make_drive_c(dir);
    std::map<std::string, std::string> source = {
        {"A.TXT", "new a\r\n"}, {"KEEP.TXT", "kept\r\n"}, {"DOC/B.TXT", "b\r\n"},
        {"NEW/DEEP/C.TXT", std::string(3000, 'c')}, {"NEW/D", "d"}};
    std::map<std::string, std::string> destination = {
        {"A.TXT", "old a\r\n"}, {"KEEP.TXT", "kept\r\n"}, {"OLD/E.TXT", "gone\r\n"},
        {"OLD/SUB/F.TXT", "gone\r\n"}, {"DOC", "a file where the source has a folder"}};
    for (const auto& [tree, files] : {std::pair{"SRC", source}, std::pair{"BAK", destination}}) {
        for (const auto& [path, contents] : files) {
            std::string file = dir.file("C/" + std::string(tree) + "/" + path);
            fs::create_directories(fs::path(file).parent_path());
            write_bytes(file, contents);
        }
    }
    ASSERT_EQ(std::system(("touch -d '2001-01-01 00:00:00' " + shell_quoted(dir.file("C/BAK/A.TXT"))).c_str()), 0);
    run_session({dir, "", {"TREVLIST C:\\SRC SRC.LST", "TREVLIST C:\\BAK BAK.LST",
                           "TREVOLK C:\\SRC\\ SRC.LST C:\\BAK\\ BAK.LST >SYNC.BAT", "call SYNC.BAT"}});
    dos_session session{dir, "", {}};
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_EQ(session.status(n), 0) << n << ": " << session.out(n);
    std::string script = read_bytes(dir.file("C/SYNC.BAT"));
    for (const char* command : {"copy ", "del ", "md ", "rd "})
        EXPECT_NE(script.find(command), std::string::npos) << command << " in:\n" << script;
    EXPECT_EQ(tree_contents(dir.file("C/BAK")), tree_contents(dir.file("C/SRC"))) << script;
}

} // namespace

namespace {

// The DOS zip: the two programs as built and README.TXT, 8.3 names, the
// README in CR LF and ASCII, no line wider than a DOS screen.
TEST(dos_zip, holds_the_programs_and_a_readme_for_dos)
{
    NEED_TOOLS();
    scratch_dir dir;
    std::string unpack = "cd " + shell_quoted(dir.path) + " && " + shell_quoted(TREVOLK_CMAKE) +
                         " -E tar xf " + shell_quoted(TREVOLK_DOS_ZIP);
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "TREVLIST.COM", "TREVOLK.COM"}));
    EXPECT_TRUE(read_bytes(dir.file("TREVOLK.COM")) == read_bytes(TREVOLK_DOS_TOOL))
        << "TREVOLK.COM is not the one built";
    EXPECT_TRUE(read_bytes(dir.file("TREVLIST.COM")) == read_bytes(TREVOLK_DOS_LIST_TOOL))
        << "TREVLIST.COM is not the one built";
    std::string readme = read_bytes(dir.file("README.TXT"));
    ASSERT_FALSE(readme.empty());
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < readme.size(); ++i) {
        auto c = static_cast<unsigned char>(readme[i]);
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && readme[i - 1] == '\r') << "a line feed alone at byte " << i;
            EXPECT_LE(i - 1 - line_start, 79u) << readme.substr(line_start, i - line_start);
            line_start = i + 1;
        } else if (c == '\r') {
            ASSERT_TRUE(i + 1 < readme.size() && readme[i + 1] == '\n') << "a CR alone at byte " << i;
        }
    }
    EXPECT_NE(readme.find("Tested on"), std::string::npos);
}

} // namespace
