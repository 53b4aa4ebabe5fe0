// The list maker: entries, order and stamps of a real tree, names as DOS
// shows them, every name or file it must refuse rather than leave out and
// the report that says why, and a LIST that only a whole list replaces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "run_command.h"
#include "seeded_tree.h"
#include "started_run.h"

namespace fs = std::filesystem;

namespace {

// 2024-05-06 07:08:09 UTC, an odd second: 16:08:08 in Japan once rounded.
const auto odd_second = fs::file_time_type::clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{7} +
    std::chrono::minutes{8} + std::chrono::seconds{9});
// 07:08:09 UTC plus nine hours is 16:08:09, and FAT keeps even seconds only, so the list shows
// 16:08:08. The stamp is fourteen digits, and in a list line one space follows it before the path.
const std::string japan_stamp = "20240506160808";

const std::string usage =
    "usage: trevolk-list [--sjis] [--exclude PATTERN] [--exclude-from FILE]\n"
    "                    [--refused FILE] [-j N | --jobs N]\n"
    "                    [--image FILE [--partition N | --offset BYTES]] [--] DIR LIST\n"
    "       trevolk-list --volumes FILE\n"
    "       trevolk-list -h | --help | --version\n"
    "Writes the list of the tree below DIR to LIST (- for standard output),\n"
    "names as DOS shows them; --sjis takes names as Shift_JIS already.\n"
    "--exclude leaves out each name, or path below DIR, that PATTERN matches\n"
    "(\\ or / between names, a trailing one for folders only, letters in\n"
    "either case); --exclude-from FILE, the patterns of FILE, one a line.\n"
    "--refused FILE writes a pattern there for each entry refused. -j reads\n"
    "the tree with N threads.\n"
    "--image reads DIR from the FAT volume of the disk image or device FILE,\n"
    "as DOS stored it: the bare volume or its one FAT partition, partition N\n"
    "(of an MBR 1-4 primary, 5 on logical; of a PC-98 table 1-16), or the\n"
    "volume at byte BYTES; --volumes prints the FAT volumes of FILE. HDI,\n"
    "FDI and NHD images are read behind their headers, D88 through its tracks.\n";

// What a mistyped option prints on the error stream.
std::string mistake(const std::string& what)
{
    // The mistake itself and the pointer to `--help` are two lines. The full usage text is kept
    // for a wrong number of operands, so a row of `command_line_cases` expects either this or
    // `usage`, not both.
    return "trevolk-list: " + what + "\nTry 'trevolk-list --help'.\n";
}

// Lists the tree `T` of `dir` into `list` (by default `T.LST`, beside the
// tree), in Japan's time zone.
command_run list_tree(const scratch_dir& dir, const std::vector<std::string>& options = {},
                      const std::string& list = "T.LST", const std::string& output = "")
{
    // The options go ahead of the two operands. Tests that need another order, another DIR than
    // `T` or another environment call `run_command` themselves.
    std::vector<std::string> args = options;
    args.push_back("T");
    args.push_back(list);
    // In a POSIX zone the sign counts westward, so `JST-9` is nine hours east of UTC. Setting it
    // here makes the stamps match `japan_stamp` whatever zone the host is in.
    return run_command(TREVOLK_LIST_TOOL, dir.path, args, output, "TZ=JST-9");
}

// What the folder holds beside the tree: the list, if one was made, and no
// temporary file left behind.
std::set<std::string> beside_tree(const scratch_dir& dir)
{
    // A directory is read in no promised order, so the names go into a set before they are
    // compared. The iterator does not descend: the tree shows as the single name `T`, whatever it
    // holds, while a leftover whose name starts with a full stop would still show.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        names.insert(entry.path().filename().string());
    return names;
}

// Makes the folders above the file as well, so a case can name a path at any depth in one call.
// Each file made also changes the time of the folder it lands in, which is why tests that compare
// stamps set them only after the last file is made.
void make_file(const fs::path& path, const std::string& contents = "x")
{
    fs::create_directories(path.parent_path());
    write_bytes(path.string(), contents);
}

// Ten times nine bytes is 90, the separators counted. With `FFFFFFF.T` (9 bytes) the path is 99
// bytes, the most a list holds, and with `FFFFFFFF.TXT` (12 bytes) it is 102 and refused. It must
// stay above `spelling_cases` and `refusal_cases`: objects in one source file are initialised in
// the order they are defined, and both tables read it while they are built.
const std::string ten_folders = [] {
    std::string path;
    for (int i = 0; i < 10; ++i)
        path += "DDDDDDDD/";
    return path;
}();

TEST(list_maker, lists_every_entry_sorted_with_even_local_stamps)
{
    scratch_dir dir;
    const fs::path top = dir.file("T");
    // Two of the Japanese characters have awkward second bytes in Shift_JIS: U+30DD is 0x83 0x7C,
    // ending in the byte of a pipe, and U+8868 is 0x95 0x5C, ending in the byte of a backslash.
    // Neither may be taken for the ASCII character. The folder `A` holds a name made almost wholly
    // of punctuation that DOS allows.
    for (const char* file : {"A-B", "a.txt", "A/%x%!{}.'~", "\u30DD/\u8868.txt",
                             "\u30C6\u30B9\u30C8"})
        make_file(top / file);
    fs::create_symlink("a.txt", top / "LINK.TXT");
    // Runs after the files and the link are made, since making an entry in a folder would change
    // the folder's time again. LINK.TXT is not stamped: `last_write_time` follows links, and the
    // list is expected to show the time of the file the link leads to.
    for (const char* entry : {"A-B", "a.txt", "A/%x%!{}.'~", "\u30DD/\u8868.txt",
                              "\u30C6\u30B9\u30C8", "A", "\u30DD"})
        fs::last_write_time(top / entry, odd_second);
    write_bytes(dir.file("T.LST"), "an earlier list\r\n");

    command_run got = list_tree(dir);
    // A folder sorts by its name with the backslash: after `A-B` and `A.TXT`.
    const std::string s = japan_stamp + " ";
    EXPECT_EQ(read_bytes(dir.file("T.LST")),
              s + "A-B\r\n" + s + "A.TXT\r\n" + s + "A\\\r\n" + s + "A\\%X%!{}.'~\r\n" + s +
                  "LINK.TXT\r\n" + s + "\x83\x65\x83\x58\x83\x67\r\n" + s + "\x83\x7C\\\r\n" + s +
                  "\x83\x7C\\\x95\x5C.TXT\r\n");
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(beside_tree(dir), (std::set<std::string>{"T", "T.LST"}));
}

TEST(list_maker, empty_directory_gives_an_empty_list)
{
    scratch_dir dir;
    fs::create_directory(dir.file("T"));
    command_run got = list_tree(dir);
    EXPECT_EQ(got.status, 0);
    // Checked apart from the contents, because an empty string is also what the tests of failed
    // runs below get when they read a list that was not made.
    EXPECT_TRUE(fs::exists(dir.file("T.LST")));
    EXPECT_EQ(read_bytes(dir.file("T.LST")), "");
}

// One file and the path it must have in the list. The folders above it are listed too, but only
// the line of the file is looked for.
struct spelling_case {
    const char* name;
    std::vector<std::string> options;
    std::string host;   // the file's path below the tree, as the host spells it
    std::string dos;    // its list path
};

void PrintTo(const spelling_case& c, std::ostream* os) { *os << c.name; }

// Capitals must be made character by character, not byte by byte. U+30C2 is 0x83 0x61 in
// Shift_JIS, and its second byte, which is also the letter `a`, has to stay while the real `a`
// after it becomes `A`. In the `--sjis` row with UTF-8 bytes, 0xE3 0x83 and 0x86 0x78 are read as
// two double-byte characters, so the final `x` is a second byte and stays small. Literals are
// split, as in "\x83\x61" "A", because a hex escape would otherwise take the next letter as a
// further digit.
const std::vector<spelling_case> spelling_cases = {
    {"Japanese UTF-8 becomes Shift_JIS", {}, "\u30C6\u30B9\u30C8", "\x83\x65\x83\x58\x83\x67"},
    {"lower case becomes capitals", {}, "low/er.txt", "LOW\\ER.TXT"},
    {"a trail byte that is a letter stays", {}, "\u30C2a", "\x83\x61" "A"},
    {"a trail byte that is a caret stays", {}, "\u30BF.txt", "\x83^.TXT"},
    {"a trail byte that is a bracket stays", {}, "\u30FC.txt", "\x81[.TXT"},
    {"half-width katakana", {}, "\uFF71\uFF72.txt", "\xB1\xB2.TXT"},
    {"sjis keeps the bytes", {"--sjis"}, "\x83\x65\x83\x58", "\x83\x65\x83\x58"},
    {"sjis keeps a trail byte and capitals the rest", {"--sjis"}, "\x83\x61" "b", "\x83\x61" "B"},
    {"sjis takes UTF-8 bytes as they are", {"--sjis"}, "\u30C6x", "\xE3\x83\x86x"},
    {"a full 8.3 name", {}, "ABCDEFGH.IJK", "ABCDEFGH.IJK"},
    {"a path of 99 bytes", {}, ten_folders + "FFFFFFF.T",
     [] {
         // The same ten folders as `ten_folders`, with the separator of the list: 90 bytes and 9
         // more for the name make exactly the 99 allowed.
         std::string path;
         for (int i = 0; i < 10; ++i)
             path += "DDDDDDDD\\";
         return path + "FFFFFFF.T";
     }()},
};

class spelling_test : public ::testing::TestWithParam<spelling_case> {};

TEST_P(spelling_test, lists_the_name_as_dos_shows_it)
{
    scratch_dir dir;
    make_file(fs::path(dir.file("T")) / GetParam().host);
    command_run got = list_tree(dir, GetParam().options);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    std::string list = read_bytes(dir.file("T.LST"));
    // The space before the path is the one that ends the stamp, and the line end closes the match,
    // so a path that merely contains the expected one does not pass. The stamp is left out of the
    // comparison because the file was made just now.
    EXPECT_NE(list.find(" " + GetParam().dos + "\r\n"), std::string::npos) << list;
}

INSTANTIATE_TEST_SUITE_P(cases, spelling_test, ::testing::ValuesIn(spelling_cases),
                         case_name<spelling_case>);

// `make` is a plain function pointer, so the lambdas in the table can capture nothing and reach
// only their argument and objects at namespace scope such as `ten_folders`. The closing line of
// the report is worked out from the size of `reported`, so each problem must be exactly one string
// there.
struct refusal_case {
    const char* name;
    std::vector<std::string> options;
    void (*make)(const fs::path& top);
    std::vector<std::string> reported;   // the report's lines, in order, each after "trevolk-list: "
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// `make` is called on a tree that already holds GOOD.TXT and an empty folder `D`, so a row may put
// links into `D` without making it. The positions in the messages count from 1, in bytes for most
// rows but in characters where a character has no Shift_JIS spelling: in `café` the fourth
// character is the one named. Control bytes, backslashes and bytes that are not valid text are
// expected as `\x` and two hex digits, so a name cannot break the report's lines.
const std::vector<refusal_case> refusal_cases = {
    {"space in a name", {}, [](const fs::path& t) { make_file(t / "A B.TXT"); },
     {"T/A B.TXT: byte 2 (0x20) is white space, which ends a path in the list"}},
    {"refused folder reported once and not walked", {},
     [](const fs::path& t) { make_file(t / "A\tB" / "C D"); },
     {"T/A\\x09B: byte 2 (0x09) is white space, which ends a path in the list"}},
    {"line feed shown escaped", {}, [](const fs::path& t) { make_file(t / "A\nB"); },
     {"T/A\\x0AB: byte 2 (0x0A) is white space, which ends a path in the list"}},
    {"control sequence shown escaped", {}, [](const fs::path& t) { make_file(t / "A\x1B[2J"); },
     {"T/A\\x1B[2J: byte 2 (0x1B) is a control byte, which no DOS name holds"}},
    {"wildcard", {}, [](const fs::path& t) { make_file(t / "*.TXT"); },
     {"T/*.TXT: byte 1 ('*', 0x2A) is a wildcard to the DOS command interpreter"}},
    {"bracket", {}, [](const fs::path& t) { make_file(t / "A[1"); },
     {"T/A[1: byte 2 ('[', 0x5B) is a bracket, which DOS refuses in a name"}},
    {"pipe", {}, [](const fs::path& t) { make_file(t / "A|B"); },
     {"T/A|B: byte 2 ('|', 0x7C) is a pipe to the DOS command interpreter"}},
    {"sjis lead byte ending a folder's name", {"--sjis"},
     [](const fs::path& t) { make_file(t / "A\x81" / "B"); },
     {"T/A\\x81: byte 2 (0x81) starts a Shift_JIS character that would take the folder's backslash "
      "as its second byte"}},
    {"name of full stops", {}, [](const fs::path& t) { make_file(t / "..."); },
     {"T/...: it is made of full stops only, which DOS reads as this folder or one above"}},
    {"backslash in a name", {}, [](const fs::path& t) { make_file(t / "A\\B"); },
     {"T/A\\x5CB: byte 2 (0x5C) is a backslash, which the list reads as a folder's end"}},
    {"file ending in byte 0x5C", {}, [](const fs::path& t) { make_file(t / "\u8868"); },
     {"T/\u8868: its DOS name ends in byte 0x5C, which the list reads as a folder's "
      "backslash (DOS name \\x95\\x5C)"}},
    {"sjis file ending in byte 0x5C", {"--sjis"}, [](const fs::path& t) { make_file(t / "\x95\x5C"); },
     {"T/\\x95\\x5C: its DOS name ends in byte 0x5C, which the list reads as a folder's backslash"}},
    {"sjis end marker", {"--sjis"}, [](const fs::path& t) { make_file(t / "\xFF" "A"); },
     {"T/\\xFFA: byte 1 (0xFF) is the byte trevolk reads as the end of a list"}},
    {"device names", {},
     [](const fs::path& t) {
         // The device is recognised in either case and with an extension, as in con.txt and
         // COM4.X. The folder `aux` is reported by itself and the file in it is not. In the last
         // name the first character takes bytes 1 and 2, 0x95 0x5C, so NUL starts at byte 3. The
         // report follows the order of the names in capitals, not the order they are made in.
         for (const char* name : {"NUL", "con.txt", "COM4.X", "clock$", "LPT3", "aux/A.TXT",
                                  "\u8868NUL"})
             make_file(t / name);
     },
     {"T/aux: it names the device AUX, which DOS has in every folder",
      "T/clock$: it names the device CLOCK$, which DOS has in every folder",
      "T/COM4.X: it names the device COM4, which DOS has in every folder",
      "T/con.txt: it names the device CON, which DOS has in every folder",
      "T/LPT3: it names the device LPT3, which DOS has in every folder",
      "T/NUL: it names the device NUL, which DOS has in every folder",
      // DOS splits a path at a trail byte 0x5C too.
      "T/\u8868NUL: from byte 3 ('N', 0x4E) on it names the device NUL, which DOS has "
      "in every folder (DOS name \\x95\\x5CNUL)"}},
    {"not UTF-8", {}, [](const fs::path& t) { make_file(t / "A\xFF.TXT"); },
     {"T/A\\xFF.TXT: byte 2 (0xFF) is not UTF-8; --sjis takes names as Shift_JIS bytes"}},
    {"no Shift_JIS spelling", {}, [](const fs::path& t) { make_file(t / "caf\u00E9"); },
     {"T/caf\u00E9: character 4 (U+00E9) has no Shift_JIS spelling"}},
    // Code page 932 takes a yen sign to 0x5C, which DOS reads as a backslash.
    {"yen sign", {}, [](const fs::path& t) { make_file(t / "A\u00A5" "B"); },
     {"T/A\u00A5B: character 2 (U+00A5) has no Shift_JIS spelling"}},
    {"names longer than 8.3", {},
     [](const fs::path& t) {
         // Each name breaks the 8.3 form at a different place. In A.HTML the full stop is byte 2
         // and bytes 3 to 5 are allowed, so `L` at byte 6 is the first too many. In README.md.gz
         // the second full stop, at byte 10, is what is reported.
         for (const char* name : {"ChangeLog", "README.md.gz", "A.HTML", ".PROFILE", "A.",
                                  "\u30C6\u30B9\u30C8\u30C6" "a"})
             make_file(t / name);
     },
     {"T/.PROFILE: not an 8.3 name: byte 1 is a full stop with nothing before it",
      "T/A.: not an 8.3 name: byte 2 ('.', 0x2E) is a full stop with nothing after it",
      "T/A.HTML: not an 8.3 name: byte 6 ('L', 0x4C) is past the 3 after the full stop",
      "T/ChangeLog: not an 8.3 name: byte 9 ('G', 0x47) is past the 8 before the full stop",
      "T/README.md.gz: not an 8.3 name: byte 10 ('.', 0x2E) is a second full stop",
      // Counted in Shift_JIS bytes: five characters, nine bytes.
      "T/\u30C6\u30B9\u30C8\u30C6" "a: not an 8.3 name: byte 9 ('A', "
      "0x41) is past the 8 before the full stop (DOS name \\x83e\\x83X\\x83g\\x83eA)"}},
    {"path over 99 bytes", {}, [](const fs::path& t) { make_file(t / ten_folders / "FFFFFFFF.TXT"); },
     {"T/" + ten_folders + "FFFFFFFF.TXT: its path is 102 bytes on DOS, over the 99 a list holds"}},
    {"names the same but for case", {},
     [](const fs::path& t) {
         // Both files can exist because the host's file system tells the cases apart. Neither is
         // preferred: each is reported and names the other, which makes two problems of one clash.
         make_file(t / "ab.txt");
         make_file(t / "AB.TXT");
     },
     {"T/AB.TXT: it is AB.TXT to DOS, as is ab.txt", "T/ab.txt: it is AB.TXT to DOS, as is AB.TXT"}},
    // DOC-A sorts between the file DOC and the folder DOC\.
    {"file and folder the same but for case", {},
     [](const fs::path& t) {
         // By list order the three are DOC, DOC-A and DOC\, so a check that compared only
         // neighbouring entries would not see this clash. The folder is refused, and so the bad
         // name `A B` inside it gets no line of its own.
         make_file(t / "doc");
         make_file(t / "DOC-A");
         make_file(t / "DOC" / "A B");
     },
     {"T/doc: it is DOC to DOS, as is DOC", "T/DOC: it is DOC to DOS, as is doc"}},
    {"named pipe", {}, [](const fs::path& t) { mkfifo((t / "FIFO").c_str(), 0600); },
     {"T/FIFO: neither a file nor a directory"}},
    {"links to nothing", {},
     [](const fs::path& t) {
         // The two links fail for different reasons, and the system's reason is part of the
         // report: GONE does not exist, and LOOP leads to itself.
         fs::create_symlink("GONE", t / "LINK");
         fs::create_symlink("LOOP", t / "LOOP");
     },
     {"T/LINK: link to nothing: No such file or directory",
      "T/LOOP: link to nothing: Too many levels of symbolic links"}},
    // A folder walked again through each of two links would double with
    // each level of such links.
    {"folder reached twice through links", {},
     [](const fs::path& t) {
         // L1 sorts before REAL, so the contents are listed under the link's name and the real
         // folder is the one refused when the walk comes to it.
         make_file(t / "REAL" / "A.TXT");
         fs::create_directory_symlink("REAL", t / "L1");
         // The link is met first, and the folder itself is refused.
         make_file(t / "E" / "B.TXT");
         // The text of a link is read from the folder the link is in, so `../E` in `D` leads to
         // `E` at the top of the tree.
         fs::create_directory_symlink("../E", t / "D" / "L2");
     },
     {"T/E: the same folder as T/D/L2, reached again through a link",
      "T/REAL: the same folder as T/L1, reached again through a link"}},
    {"link to a folder that contains it", {},
     [](const fs::path& t) { fs::create_directory_symlink("..", t / "D" / "UP"); },
     {"T/D/UP: link to a folder that holds it, which would be walked for ever"}},
    {"every problem reported in list order", {},
     [](const fs::path& t) {
         // Made in an order unlike the expected one, so that the report cannot be right merely by
         // following the order of creation. The name without a Shift_JIS spelling still takes its
         // place between `A B` and `M`, and the problem inside `M` comes before `Z B`.
         make_file(t / "Z B");
         make_file(t / "M" / "X Y");
         make_file(t / "caf\u00E9");
         make_file(t / "A B");
     },
     {"T/A B: byte 2 (0x20) is white space, which ends a path in the list",
      "T/caf\u00E9: character 4 (U+00E9) has no Shift_JIS spelling",
      "T/M/X Y: byte 2 (0x20) is white space, which ends a path in the list",
      "T/Z B: byte 2 (0x20) is white space, which ends a path in the list"}},
};

class refusal_test : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refusal_test, reports_each_problem_and_makes_no_list)
{
    scratch_dir dir;
    const fs::path top = dir.file("T");
    // An entry with nothing wrong, so that the tree has something to list in each case and the
    // lack of a list is due to the problem alone.
    make_file(top / "GOOD.TXT");
    fs::create_directories(top / "D");
    GetParam().make(top);
    command_run got = list_tree(dir, GetParam().options);

    std::string expected;
    for (const std::string& line : GetParam().reported)
        expected += "trevolk-list: " + line + "\n";
    std::size_t problems = GetParam().reported.size();
    // The total is in the singular for one problem only. The whole error stream is compared below,
    // so a further, unexpected report fails the test too.
    expected += "trevolk-list: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
                ", no list written\n";
    EXPECT_EQ(got.err, expected);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 1);
    // Neither the list nor a temporary file may remain: the folder holds the tree and nothing
    // else.
    EXPECT_EQ(beside_tree(dir), std::set<std::string>{"T"});
}

INSTANTIATE_TEST_SUITE_P(cases, refusal_test, ::testing::ValuesIn(refusal_cases),
                         case_name<refusal_case>);

// The counterpart of the refusal cases, where no list existed beforehand: here the old contents
// must survive byte for byte and the new file must be gone.
TEST(list_maker, failed_run_leaves_an_earlier_list_as_it_was)
{
    scratch_dir dir;
    make_file(dir.file("T/A B"));
    write_bytes(dir.file("T.LST"), "an earlier list\r\n");
    command_run got = list_tree(dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(read_bytes(dir.file("T.LST")), "an earlier list\r\n");
    EXPECT_EQ(beside_tree(dir), (std::set<std::string>{"T", "T.LST"}));
}

// The top of the tree is the folder that the list itself goes into. The new file is there, under
// some name or none, while the folder is being read, and it must not become an entry of its own
// list.
TEST(list_maker, list_inside_the_tree_leaves_out_its_new_file)
{
    scratch_dir dir;
    make_file(dir.file("A.TXT"));
    fs::last_write_time(dir.file("A.TXT"), odd_second);
    command_run got = run_command(TREVOLK_LIST_TOOL, dir.path, {".", "T.LST"}, "", "TZ=JST-9");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read_bytes(dir.file("T.LST")), japan_stamp + " A.TXT\r\n");
}

TEST(list_maker, refuses_a_top_that_is_not_a_directory)
{
    scratch_dir dir;
    make_file(dir.file("FILE"));
    for (const std::string top : {"FILE", "MISSING"}) {
        // `list_tree` cannot be used because the operand for DIR varies. No time zone is given
        // since no stamp is ever written.
        command_run got = run_command(TREVOLK_LIST_TOOL, dir.path, {top, "T.LST"});
        EXPECT_EQ(got.err, "trevolk-list: " + top + ": " +
                               (top == "FILE" ? "not a directory" : "no such directory") +
                               "\ntrevolk-list: 1 problem, no list written\n");
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(beside_tree(dir), std::set<std::string>{"FILE"});
    }
}

// Found before the tree is walked: the name refused in it is never
// reached.
TEST(list_maker, refuses_a_list_it_cannot_make)
{
    // The second string is the system's own text for the error. The folder OUT is made for both
    // rows, though only the second uses it as LIST, so that the check of what is left behind can
    // be the same for the two.
    for (const auto& [list, why] : std::vector<std::pair<std::string, std::string>>{
             {"NONE/T.LST", "No such file or directory"},
             {"OUT", "Is a directory"},
         }) {
        scratch_dir dir;
        make_file(dir.file("T/A B"));
        fs::create_directory(dir.file("OUT"));
        command_run got = list_tree(dir, {}, list);
        EXPECT_EQ(got.err, "trevolk-list: " + list + ": cannot be made: " + why +
                               "\ntrevolk-list: 1 problem, no list written\n");
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(beside_tree(dir), (std::set<std::string>{"OUT", "T"}));
    }
}

TEST(list_maker, refuses_a_directory_it_cannot_read)
{
    // Permission bits do not hold root back, so the run would succeed and the expected report
    // could not appear.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every directory";
    scratch_dir dir;
    fs::create_directories(dir.file("T/LOCKED"));
    fs::permissions(dir.file("T/LOCKED"), fs::perms::none);
    command_run got = list_tree(dir);
    // Given back before anything is checked, so that a failed check does not leave behind a folder
    // that cannot be read.
    fs::permissions(dir.file("T/LOCKED"), fs::perms::owner_all);
    EXPECT_EQ(got.err,
              "trevolk-list: T/LOCKED: cannot be read: Permission denied\n"
              "trevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(beside_tree(dir), std::set<std::string>{"T"});
}

// `-` must mean the stream and not a file of that name, so the folder is also checked to hold only
// the tree.
TEST(list_maker, dash_writes_the_list_to_standard_output)
{
    scratch_dir dir;
    make_file(dir.file("T/A.TXT"));
    fs::last_write_time(dir.file("T/A.TXT"), odd_second);
    command_run got = list_tree(dir, {}, "-");
    EXPECT_EQ(got.out, japan_stamp + " A.TXT\r\n");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(beside_tree(dir), std::set<std::string>{"T"});
}

// On standard output the entries before a problem are gone already: the
// status and the last line say the list is not whole.
TEST(list_maker, dash_says_when_its_list_is_not_whole)
{
    // A.TXT sorts before `B B`, so its line has gone out by the time the bad name is met. With a
    // named LIST the same tree would leave no list at all.
    scratch_dir dir;
    make_file(dir.file("T/A.TXT"));
    make_file(dir.file("T/B B"));
    fs::last_write_time(dir.file("T/A.TXT"), odd_second);
    command_run got = list_tree(dir, {}, "-");
    EXPECT_EQ(got.out, japan_stamp + " A.TXT\r\n");
    EXPECT_EQ(got.err,
              "trevolk-list: T/B B: byte 2 (0x20) is white space, which ends a path in the list\n"
              "trevolk-list: 1 problem, the list on standard output is not whole\n");
    EXPECT_EQ(got.status, 1);
}

TEST(list_maker, dash_reports_a_failed_standard_output)
{
    scratch_dir dir;
    make_file(dir.file("T/A.TXT"));
    // Writes to `/dev/full` fail as on a full disk. The report names the list as it was given,
    // `-`, while the closing line calls it standard output.
    command_run got = list_tree(dir, {}, "-", ">/dev/full");
    EXPECT_EQ(got.err,
              "trevolk-list: -: write error: No space left on device\n"
              "trevolk-list: 1 problem, the list on standard output is not whole\n");
    EXPECT_EQ(got.status, 1);
}

// Once a write fails, nothing more is written or reported, with one thread
// or several: the name refused after more entries than one block of the
// list holds is never reached.
TEST(list_maker, list_that_cannot_be_written_stops_the_walk)
{
    scratch_dir dir;
    // The names run from F1000 to F4999, all of one length and all sorting before `Z B`. A line is
    // 14 digits, a space, 5 bytes of name and a line end, 22 bytes, so about 88,000 bytes come
    // before the bad name.
    for (int i = 0; i < 4000; ++i)
        make_file(dir.file("T/F" + std::to_string(1000 + i)));
    make_file(dir.file("T/Z B"));
    for (const char* threads : {"1", "4"}) {
        command_run got = list_tree(dir, {"-j", threads}, "-", ">/dev/full");
        EXPECT_EQ(got.err,
                  "trevolk-list: -: write error: No space left on device\n"
                  "trevolk-list: 1 problem, the list on standard output is not whole\n")
            << threads << " threads";
        EXPECT_EQ(got.status, 1) << threads << " threads";
    }
}

// The tree changes while it is listed: a folder removed after its own
// folder was read, while the list maker waits to write the entries before
// it into a full pipe, is left out with a warning, and the list is made.
// With one thread: others would read the folder ahead of the list.
TEST(list_maker, folder_removed_while_the_tree_is_read_is_left_out)
{
    scratch_dir dir;
    // Far more than a pipe holds.
    for (int i = 0; i < 10000; ++i)
        make_file(dir.file("T/A/F" + std::to_string(10000 + i)));
    make_file(dir.file("T/B/GONE.TXT"));
    make_file(dir.file("T/C.TXT"));
    // A folder of its own for the error stream, which is read only after the run is over. Standard
    // output is the one pipe the test holds back.
    scratch_dir capture;
    // Started through `popen` rather than `run_command`, because the test has to act between the
    // first byte of output and the rest. `exec` puts the list maker in the shell's place.
    std::string command = "cd " + shell_quoted(dir.path) + " && TZ=JST-9 exec " +
                          shell_quoted(TREVOLK_LIST_TOOL) + " -j 1 T - 2>" +
                          shell_quoted(capture.file("err"));
    std::FILE* list = popen(command.c_str(), "r");
    ASSERT_NE(list, nullptr);
    // The first byte shows that the top folder has been read and the list begun. The entries of
    // `A` come to 10,000 lines of 25 bytes, 250,000 in all, far more than the pipe and this
    // stream's buffer take together, so the list maker is stuck before `B` when `B` is removed on
    // the next line. Reading further first would let it go on and lose that order.
    std::string out(1, static_cast<char>(std::fgetc(list)));
    fs::remove_all(dir.file("T/B"));
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, list)) > 0;)
        out.append(block, got);
    int status = pclose(list);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_bytes(capture.file("err")),
              "trevolk-list: T/B: removed while its folder was read, left out\n");
    // Neither `B` nor anything in it is listed, the last entry of `A` is there, and C.TXT ends the
    // list: the walk goes on past the removed folder.
    EXPECT_EQ(out.find("B\\"), std::string::npos);
    EXPECT_NE(out.find(" A\\F19999\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "C.TXT\r\n");
}

// The lines of a list, each with its stamp and the space after it left
// out.
std::string paths_of(const std::string& list)
{
    std::string paths;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = std::min(list.find('\n', at), list.size() - 1) + 1;
        std::size_t path = std::min(at + 15, end);
        paths.append(list, path, end - path);
        at = end;
    }
    return paths;
}

// A name that its folder's read returns but that cannot then be looked at
// (a folder opened, or read) is looked at again while a read of its
// folder again still holds it, three reads again at most, and left out as
// removed only when such a read no longer holds it: a file system that
// lists a name it cannot reach would otherwise make a source list whose
// script deletes that file.
TEST(list_maker, name_listed_but_out_of_reach_is_looked_at_again_then_refused)
{
    const std::string environment = "LD_PRELOAD=" + shell_quoted(TREVOLK_LOOK_FAULT_SHIM) +
                                    " ASAN_OPTIONS=verify_asan_link_order=0 TZ=JST-9";
    struct fault {
        const char* made;   // below T; a trailing / a folder, with B.TXT in it
        const char* err;
        const char* listed;   // the list's paths; none when it is refused
    };
    const std::string no_list = "trevolk-list: 1 problem, no list written\n";
    const fault faults[] = {
        {"VANISH.TXT", "trevolk-list: T/VANISH.TXT: removed while its folder was read, left out\n",
         "A.TXT\r\n"},
        {"SUB/RMDIR.TXT",
         "trevolk-list: T/SUB/RMDIR.TXT: removed while its folder was read, left out\n",
         "A.TXT\r\nSUB\\\r\n"},
        {"UNLOOK.TXT",
         "trevolk-list: T/UNLOOK.TXT: its folder lists it, but it cannot be looked at: No such "
         "file or directory\n",
         nullptr},
        {"SUB/UNLOOK/",
         "trevolk-list: T/SUB/UNLOOK: its folder lists it, but it cannot be looked at: No such "
         "file or directory\n",
         nullptr},
        {"UNOPEN/",
         "trevolk-list: T/UNOPEN: cannot be read: its folder lists it, but it cannot be opened: "
         "No such file or directory\n",
         nullptr},
        {"LOOK3.TXT", "", "A.TXT\r\nLOOK3.TXT\r\n"},
        {"LOOK3/", "", "A.TXT\r\nLOOK3\\\r\nLOOK3\\B.TXT\r\n"},
        {"SUB/OPEN3/", "", "A.TXT\r\nSUB\\\r\nSUB\\OPEN3\\\r\nSUB\\OPEN3\\B.TXT\r\n"},
        {"READ3/", "", "A.TXT\r\nREAD3\\\r\nREAD3\\B.TXT\r\n"},
        {"LOOK4.TXT",
         "trevolk-list: T/LOOK4.TXT: its folder lists it, but it cannot be looked at: No such "
         "file or directory\n",
         nullptr},
        {"OPEN4/",
         "trevolk-list: T/OPEN4: cannot be read: its folder lists it, but it cannot be opened: "
         "No such file or directory\n",
         nullptr},
        {"READ4/",
         "trevolk-list: T/READ4: cannot be read: its folder lists it, but its read fails: No such "
         "file or directory\n",
         nullptr},
    };
    for (const fault& f : faults) {
        for (const char* threads : {"1", "4"}) {
            scratch_dir dir;
            make_file(dir.file("T/A.TXT"));
            std::string made = f.made;
            if (made.back() == '/')
                make_file(dir.file("T/" + made + "B.TXT"));
            else
                make_file(dir.file("T/" + made));
            command_run got = run_command(TREVOLK_LIST_TOOL, dir.path,
                                          {"-j", threads, "T", "T.LST"}, "", environment);
            EXPECT_EQ(got.err, f.listed != nullptr ? f.err : f.err + no_list)
                << f.made << ", " << threads << " threads";
            EXPECT_EQ(got.status, f.listed != nullptr ? 0 : 1)
                << f.made << ", " << threads << " threads";
            EXPECT_EQ(paths_of(read_bytes(dir.file("T.LST"))), f.listed != nullptr ? f.listed : "")
                << f.made << ", " << threads << " threads";
        }
    }
}

// A folder with the number of one walked before it is that folder reached
// again only while the first is still there: a folder removed while the
// tree is read gives its number to one made since (RENUM, made by the
// shim), and one folder mounted at two places stays refused (TWIN).
TEST(list_maker, folder_given_a_removed_folders_number_is_listed)
{
    const std::string environment = "LD_PRELOAD=" + shell_quoted(TREVOLK_LOOK_FAULT_SHIM) +
                                    " ASAN_OPTIONS=verify_asan_link_order=0 TZ=JST-9";
    struct numbered {
        const char* second;
        const char* err;
        const char* listed;   // none when it is refused
    };
    const numbered cases[] = {
        {"RENUM", "", "A\\\r\nA\\GONE\\\r\nB\\\r\nB\\RENUM\\\r\nB\\RENUM\\X.TXT\r\n"},
        {"TWIN",
         "trevolk-list: T/B/TWIN: the same folder as T/A/GONE, reached again through a link\n"
         "trevolk-list: 1 problem, no list written\n",
         nullptr},
    };
    for (const numbered& c : cases) {
        scratch_dir dir;
        fs::create_directories(dir.file("T/A/GONE"));
        make_file(dir.file(std::string("T/B/") + c.second + "/X.TXT"));
        command_run got = run_command(TREVOLK_LIST_TOOL, dir.path, {"-j", "1", "T", "T.LST"}, "", environment);
        EXPECT_EQ(got.err, c.err) << c.second;
        EXPECT_EQ(got.status, c.listed != nullptr ? 0 : 1) << c.second;
        EXPECT_EQ(paths_of(read_bytes(dir.file("T.LST"))), c.listed != nullptr ? c.listed : "") << c.second;
    }
}

// Makes and removes names in a folder again and again, as a build or an
// editor does with its temporary files, until it goes: files T0000.TXT
// on, half of them there at a time, each there and gone for a few steps
// in turn, and a folder D0, there and gone every two steps. One folder
// only: two would take each other's inode numbers as they come and go.
struct names_coming_and_going {
    static constexpr int files = 8;
    std::string folder;
    std::atomic<bool> stopping{false};
    std::thread changer;

    explicit names_coming_and_going(std::string in) : folder(std::move(in))
    {
        changer = std::thread([this] { change(); });
    }
    ~names_coming_and_going()
    {
        stopping = true;
        changer.join();
    }

    static std::string file(int i) { return "T" + std::to_string(10000 + i).substr(1) + ".TXT"; }

    void change()
    {
        const std::string subfolder = folder + "/D0";
        for (int step = 0; !stopping; ++step) {
            std::string made = folder + "/" + file(step % files);
            std::string removed = folder + "/" + file((step + files / 2) % files);
            close(open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            unlink(removed.c_str());
            if (step % 4 == 0)
                mkdir(subfolder.c_str(), 0755);
            else if (step % 4 == 2)
                rmdir(subfolder.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
};

// A tree that another program changes while several threads read it: a
// name made and removed again and again is listed or left out as removed,
// as each look and read finds it, and never stops the run, however often
// it is missed by one look and found again by its folder's second read.
// Those moments come in some runs, not all, so the tree is listed many
// times.
TEST(list_maker, lists_a_tree_whose_names_come_and_go_as_it_is_read)
{
    scratch_dir dir;
    // A folder of a few steps of looks, shared among the threads.
    std::string steady;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "F" + std::to_string(10000 + i).substr(1);
        make_file(dir.file("T/W/" + name));
        steady += "W\\" + name + "\r\n";
    }
    make_file(dir.file("T/A.TXT"));
    steady = "A.TXT\r\nW\\\r\n" + steady;
    // Their lines in the list, and the warnings that leave them out.
    std::set<std::string> coming_and_going;
    std::set<std::string> warnings;
    auto may_come_and_go = [&](const std::string& name, const std::string& line) {
        coming_and_going.insert("W\\" + line);
        warnings.insert("trevolk-list: T/W/" + name + ": removed while its folder was read, left out");
    };
    for (int i = 0; i < names_coming_and_going::files; ++i)
        may_come_and_go(names_coming_and_going::file(i), names_coming_and_going::file(i));
    may_come_and_go("D0", "D0\\");

    names_coming_and_going changing(dir.file("T/W"));
    for (int run = 0; run < 30; ++run) {
        command_run got = list_tree(dir, {"-j", "4"}, "-");
        ASSERT_EQ(got.status, 0) << "run " << run << ":\n" << got.err;
        std::istringstream err(got.err);
        for (std::string line; std::getline(err, line);)
            EXPECT_TRUE(warnings.contains(line)) << "run " << run << ": " << line;
        std::string kept;
        std::istringstream paths(paths_of(got.out));
        for (std::string line; std::getline(paths, line);)
            if (!coming_and_going.contains(line.substr(0, line.size() - 1)))
                kept += line + "\n";
        EXPECT_EQ(kept, steady) << "run " << run;
    }
}

// 65,536 entries with . and .., and not one more.
TEST(list_maker, refuses_a_folder_larger_than_fat_holds)
{
    scratch_dir dir;
    fs::create_directories(dir.file("T/BIG"));
    // With `.` and `..`, 65,534 files make exactly 65,536 entries. The names are the numbers from
    // 0 to 65533, five digits at most, so nothing but the count can be refused.
    for (int i = 0; i < 65534; ++i)
        write_bytes(dir.file("T/BIG/" + std::to_string(i)), "");
    command_run whole = list_tree(dir, {}, "-");
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);
    // One line for each of the 65,534 files and one for the folder BIG itself.
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 65535);

    // The 65,535th file, and with it the first entry too many. The folder as a whole is then the
    // one problem reported.
    write_bytes(dir.file("T/BIG/65534"), "");
    command_run refused = list_tree(dir);
    EXPECT_EQ(refused.err,
              "trevolk-list: T/BIG: it holds more than the 65,536 entries, . and .. among them, of "
              "a FAT folder\ntrevolk-list: 1 problem, no list written\n");
    EXPECT_EQ(refused.status, 1);
}

// A tree that cannot be listed whole is listed with the right excludes:
// dot files, long names, a device and two names DOS takes as one, by
// name, by path and folders only, given on the command line and in a file
// (Windows line ends, a comment, a blank line).
TEST(list_maker, lists_a_real_tree_with_excludes)
{
    scratch_dir dir;
    const fs::path top = dir.file("T");
    // Pairs that look alike separate the kinds of pattern. `build` is a folder at the top and a
    // file in `sub`, and only the folder may go. `doc/AB.TXT` also exists below `sub`, and only
    // the one at the top may go.
    for (const char* file : {"GOOD.TXT", "ChangeLog", ".profile", ".git/config", "con.txt",
                             "doc/ab.txt", "doc/AB.TXT", "build/OUT.O", "sub/build",
                             "sub/doc/AB.TXT"})
        make_file(top / file);
    for (const char* entry : {"GOOD.TXT", "doc/ab.txt", "sub/build", "sub/doc/AB.TXT", "doc",
                              "sub", "sub/doc"})
        fs::last_write_time(top / entry, odd_second);
    write_bytes(dir.file("EXCLUDE"), "# made for DOS\r\n.*\r\n\r\nChange*\r\nbuild/\r\n");

    // Gives the patterns in three ways: an option with a separate argument, a file, and an option
    // joined by `=`. Letters match in either case, so `doc/AB.TXT` leaves out both files of that
    // spelling and with them the clash that would be refused.
    command_run got = list_tree(dir, {"--exclude", "con.*", "--exclude-from", "EXCLUDE",
                                      "--exclude=doc/AB.TXT"});
    std::string list;
    for (const char* path : {"DOC\\", "GOOD.TXT", "SUB\\", "SUB\\BUILD", "SUB\\DOC\\",
                             "SUB\\DOC\\AB.TXT"})
        list += japan_stamp + " " + path + "\r\n";
    EXPECT_EQ(read_bytes(dir.file("T.LST")), list);
    // .profile, .git, ChangeLog, con.txt, build, doc/ab.txt and doc/AB.TXT;
    // .git/config and build/OUT.O are not walked into.
    EXPECT_EQ(got.err, "trevolk-list: 7 entries excluded\n");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(beside_tree(dir), (std::set<std::string>{"EXCLUDE", "T", "T.LST"}));
}

// Patterns as DOS and Windows users write paths, as the reports and the
// script show them: backslashes, a leading one for the top, capitals.
TEST(list_maker, takes_patterns_written_as_paths_are)
{
    scratch_dir dir;
    const fs::path top = dir.file("T");
    for (const char* file : {"GOOD.TXT", "LOCAL/notes.txt", "LOCAL/KEEP.TXT", "doc/a.txt",
                             "sub/doc/a.txt", "Long Name Document.docx"})
        make_file(top / file);
    for (const char* entry : {"GOOD.TXT", "LOCAL", "LOCAL/KEEP.TXT", "doc", "sub", "sub/doc",
                              "sub/doc/a.txt"})
        fs::last_write_time(top / entry, odd_second);
    std::string list;
    for (const char* path : {"DOC\\", "GOOD.TXT", "LOCAL\\", "LOCAL\\KEEP.TXT", "SUB\\",
                             "SUB\\DOC\\", "SUB\\DOC\\A.TXT"})
        list += japan_stamp + " " + path + "\r\n";
    // The leading backslash ties `\DOC\A.TXT` to the top, so the file of the same name below `sub`
    // stays. LOCAL keeps its other file and is itself still listed. `*.DOCX` matches a host name
    // that has no 8.3 form and would otherwise be refused, so the match comes before the refusal.
    command_run got = list_tree(dir, {"--exclude", "LOCAL\\NOTES.TXT", "--exclude", "\\DOC\\A.TXT",
                                      "--exclude", "*.DOCX"},
                                "-");
    EXPECT_EQ(got.out, list);
    EXPECT_EQ(got.err, "trevolk-list: 3 entries excluded\n");
    EXPECT_EQ(got.status, 0);
}

// A pattern that left out nothing is named, where it was given, whether
// misspelt or only inside a folder already left out.
TEST(list_maker, names_each_pattern_that_matched_nothing)
{
    scratch_dir dir;
    // `--exclude=OLD\` leaves out the whole folder, so B.TXT in it is never compared with any
    // pattern, and the one written for it counts as unused. The two entries counted are A.TXT and
    // OLD.
    for (const char* file : {"A.TXT", "C.TXT", "OLD/B.TXT"})
        make_file(dir.file("T/") + file);
    fs::last_write_time(dir.file("T/C.TXT"), odd_second);
    write_bytes(dir.file("SKIP"), "# old\nA.TXT\nOLD\\B.TXT\n");
    command_run got =
        list_tree(dir, {"--exclude", "*.BAK", "--exclude-from", "SKIP", "--exclude=OLD\\"}, "-");
    EXPECT_EQ(got.out, japan_stamp + " C.TXT\r\n");
    // The unused patterns come in the order they were given, and they do not change the status.
    EXPECT_EQ(got.err, "trevolk-list: --exclude '*.BAK': matched nothing\n"
                       "trevolk-list: SKIP:3 'OLD\\B.TXT': matched nothing\n"
                       "trevolk-list: 2 entries excluded\n");
    EXPECT_EQ(got.status, 0);
}

// Each refused entry becomes a pattern that leaves it out alone, in list
// order, though LIST is left as it was: given back, the file lists the
// rest of the tree, and is emptied once nothing is refused.
TEST(list_maker, lists_cleanly_without_the_refused_entries_it_wrote)
{
    scratch_dir dir;
    const fs::path top = dir.file("T");
    // Eleven of these names are refused for themselves. The folder `My Docs` is the twelfth, and
    // its file adds none because the folder is not walked. The link made below is the thirteenth.
    for (const char* file : {"GOOD.TXT", "A B.TXT", "a*b", "x?", "[y]", "sub/back\\slash",
                             "con.txt", "LONGNAME9.TXT", "doc/ab.txt", "doc/AB.TXT",
                             "My Docs/IN.TXT", "sub/OK.TXT", "new\nline", "\xF0\x9F\x98\x80.TXT"})
        make_file(top / file);
    // `..` seen from `sub` is the top of the tree, so the link leads to a folder that holds it. It
    // is made before the stamps are set, because it changes the time of `sub`.
    fs::create_directory_symlink("..", top / "sub/up");
    for (const char* entry : {"GOOD.TXT", "doc", "sub", "sub/OK.TXT"})
        fs::last_write_time(top / entry, odd_second);
    const std::string earlier = "20000101000000 EARLIER.TXT\r\n";
    write_bytes(dir.file("T.LST"), earlier);

    command_run refused = list_tree(dir, {"--refused", "R"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("trevolk-list: 13 problems, no list written\n"), std::string::npos);
    EXPECT_EQ(read_bytes(dir.file("T.LST")), earlier);
    // The leading slash ties each pattern to the top. Characters with a meaning in patterns stand
    // in brackets: `*` becomes `[*]` and `[` becomes `[[]`, while a lone `]` needs none. A line
    // feed would break the pattern over two lines, so it is written as the range from tab to
    // vertical tab, bytes 0x09 to 0x0B, which contains it.
    EXPECT_EQ(read_bytes(dir.file("R")),
              "/A B.TXT\r\n/a[*]b\r\n/con.txt\r\n/doc/AB.TXT\r\n/doc/ab.txt\r\n"
              "/LONGNAME9.TXT\r\n/My Docs\r\n/new[\t-\v]line\r\n/sub/back[\\]slash\r\n"
              "/sub/up\r\n/x[?]\r\n/[[]y]\r\n/\xF0\x9F\x98\x80.TXT\r\n");

    // R is both read and written in one run, so its patterns have to be taken in before it is
    // emptied.
    command_run clean = list_tree(dir, {"--exclude-from", "R", "--refused", "R"});
    // Either pattern for the two spellings of `doc/ab.txt` matches both files, yet no pattern is
    // named as having matched nothing: one that fits an entry already left out by another counts
    // as used.
    EXPECT_EQ(clean.err, "trevolk-list: 13 entries excluded\n");
    EXPECT_EQ(clean.status, 0);
    std::string list;
    for (const char* path : {"DOC\\", "GOOD.TXT", "SUB\\", "SUB\\OK.TXT"})
        list += japan_stamp + " " + path + "\r\n";
    EXPECT_EQ(read_bytes(dir.file("T.LST")), list);
    EXPECT_EQ(read_bytes(dir.file("R")), "");
    EXPECT_EQ(beside_tree(dir), (std::set<std::string>{"R", "T", "T.LST"}));
}

// With --sjis the patterns are Shift_JIS, read back as such: 表 and ー
// end in the bytes of \ and [, which stay as they are, and a lead byte
// with no second byte before a star takes no bracket.
TEST(list_maker, refused_shift_jis_names_read_back_with_sjis)
{
    scratch_dir dir;
    const std::string table = "\x95\x5C";
    // The first name has 12 bytes before the full stop and is too long. The second fits and must
    // be listed. In the third, 0x83 opens a double-byte character but `*` cannot be its second
    // byte.
    for (const std::string& file : {table + "\x81\x5BLONGNAME.TXT", table + ".TXT", std::string("a\x83*")})
        make_file(dir.file("T/" + file));
    fs::last_write_time(dir.file("T/" + table + ".TXT"), odd_second);
    command_run refused = list_tree(dir, {"--sjis", "--refused", "R"});
    EXPECT_EQ(refused.status, 1);
    // The star is written as `?`, which matches it as any single character. In the second pattern
    // the bytes 0x5C and 0x5B belong to Japanese characters, so they are neither bracketed nor
    // turned into a separator.
    EXPECT_EQ(read_bytes(dir.file("R")), "/a\x83?\r\n/" + table + "\x81\x5BLONGNAME.TXT\r\n");
    command_run clean = list_tree(dir, {"--sjis", "--exclude-from", "R"}, "-");
    EXPECT_EQ(clean.out, japan_stamp + " " + table + ".TXT\r\n");
    EXPECT_EQ(clean.err, "trevolk-list: 2 entries excluded\n");
    EXPECT_EQ(clean.status, 0);
}

// The file of refused entries is written once the tree is walked, or the
// run fails though the list is whole; a run that stops before the walk
// leaves it as it was.
TEST(list_maker, refused_file_written_only_after_the_walk)
{
    scratch_dir dir;
    make_file(dir.file("T/A.TXT"));
    fs::create_directory(dir.file("FOLDER"));
    // The list is finished and kept, but the status is still 1, and the closing line calls the
    // list whole so that the failure is not taken for its own.
    command_run into_folder = list_tree(dir, {"--refused", "FOLDER"});
    EXPECT_EQ(into_folder.err, "trevolk-list: FOLDER: cannot be made: Is a directory\n"
                               "trevolk-list: 1 problem, the list written to T.LST is whole\n");
    EXPECT_EQ(into_folder.status, 1);
    EXPECT_TRUE(fs::exists(dir.file("T.LST")));

    write_bytes(dir.file("R"), "/KEPT\r\n");
    // NONE does not exist, so the run ends before any walk. Emptying R at that point would lose
    // the patterns of an earlier run.
    command_run no_tree = run_command(TREVOLK_LIST_TOOL, dir.path, {"--refused", "R", "NONE", "N.LST"});
    EXPECT_EQ(no_tree.status, 1);
    EXPECT_EQ(read_bytes(dir.file("R")), "/KEPT\r\n");
}

TEST(list_maker, refuses_an_exclude_file_it_cannot_use)
{
    for (const auto& [contents, reported] : std::vector<std::pair<std::string, std::string>>{
             {"<none>", "NONE: cannot be read: No such file or directory"},
             {"*.BAK\n\n[A-\n", "EXCLUDE:3: byte 1 ('[') opens a set that no ] closes"},
         }) {
        scratch_dir dir;
        make_file(dir.file("T/A.TXT"));
        std::string file = "NONE";
        if (contents != "<none>") {
            file = "EXCLUDE";
            write_bytes(dir.file(file), contents);
        }
        command_run got = list_tree(dir, {"--exclude-from", file});
        EXPECT_EQ(got.err, "trevolk-list: " + reported + "\ntrevolk-list: 1 problem, no list written\n");
        EXPECT_EQ(got.status, 1);
        EXPECT_FALSE(fs::exists(dir.file("T.LST")));
    }
}

// The two streams are kept apart because the same usage text belongs on one or the other: on `out`
// when it was asked for, on `err` when the command line was wrong.
struct command_line_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const command_line_case& c, std::ostream* os) { *os << c.name; }

// Options are acted on from left to right, and the first that ends the run decides: `--help
// --bogus` prints the help, `--bogus -h` reports the mistake, and in `-hj4` the `h` is met before
// the threads. They are also found among and after the operands, until `--`, after which `-h` is
// taken as DIR and reported as no such directory. The thread counts 0 and 257 lie just outside the
// range from 1 to 256, and `4x` must not be read as 4.
const std::vector<command_line_case> command_line_cases = {
    {"no arguments", {}, 1, "", usage},
    {"one argument", {"T"}, 1, "", usage},
    {"three arguments", {"T", "T.LST", "X"}, 1, "", usage},
    {"sjis and one argument", {"--sjis", "T"}, 1, "", usage},
    {"unknown option", {"--utf8", "T", "T.LST"}, 1, "", mistake("unrecognized option '--utf8'")},
    {"unknown option after the operands", {"T", "T.LST", "--list=x"}, 1, "",
     mistake("unrecognized option '--list=x'")},
    {"unknown short option", {"-x", "T.LST"}, 1, "", mistake("invalid option -- 'x'")},
    {"argument to an option that takes none", {"--sjis=yes", "T", "T.LST"}, 1, "",
     mistake("option '--sjis' doesn't allow an argument")},
    {"option without its argument", {"T", "T.LST", "--exclude"}, 1, "",
     mistake("option '--exclude' requires an argument")},
    {"not a pattern", {"--exclude", "a[b", "T", "T.LST"}, 1, "",
     mistake("--exclude 'a[b': byte 2 ('[') opens a set that no ] closes")},
    {"refused without its file", {"T", "T.LST", "--refused"}, 1, "",
     mistake("option '--refused' requires an argument")},
    {"refused into the list", {"--refused=T.LST", "T", "T.LST"}, 1, "",
     mistake("--refused 'T.LST': the same as LIST")},
    {"help among operands", {"T", "--help", "T.LST"}, 0, usage, ""},
    {"help", {"--help"}, 0, usage, ""},
    {"h is help", {"-h"}, 0, usage, ""},
    {"help before a mistake", {"--help", "--bogus"}, 0, usage, ""},
    {"a mistake before help", {"--bogus", "-h"}, 1, "", mistake("unrecognized option '--bogus'")},
    {"double dash ends the options", {"--", "-h", "T.LST"}, 1, "",
     "trevolk-list: -h: no such directory\ntrevolk-list: 1 problem, no list written\n"},
    {"version", {"--version"}, 0, "trevolk-list " TREVOLK_VERSION "\n", ""},
    {"no threads", {"-j", "0", "T", "T.LST"}, 1, "",
     mistake("-j '0': not a number of threads from 1 to 256")},
    {"threads beyond the most", {"--jobs=257", "T", "T.LST"}, 1, "",
     mistake("--jobs '257': not a number of threads from 1 to 256")},
    {"threads not a number", {"-j4x", "T", "T.LST"}, 1, "",
     mistake("-j '4x': not a number of threads from 1 to 256")},
    {"threads not given", {"T", "T.LST", "-j"}, 1, "", mistake("option requires an argument -- 'j'")},
    {"jobs not given", {"T", "T.LST", "--jobs"}, 1, "",
     mistake("option '--jobs' requires an argument")},
    {"help and threads in one", {"-hj4"}, 0, usage, ""},
};

class command_line_test : public ::testing::TestWithParam<command_line_case> {};

TEST_P(command_line_test, prints_usage_or_version_and_lists_nothing)
{
    scratch_dir dir;
    // A tree that can be listed, so that a run which went on in spite of its arguments would leave
    // a list beside it.
    make_file(dir.file("T/A.TXT"));
    command_run got = run_command(TREVOLK_LIST_TOOL, dir.path, GetParam().args);
    EXPECT_EQ(got.status, GetParam().status);
    EXPECT_EQ(got.out, GetParam().out);
    EXPECT_EQ(got.err, GetParam().err);
    EXPECT_EQ(beside_tree(dir), std::set<std::string>{"T"});
}

INSTANTIATE_TEST_SUITE_P(cases, command_line_test, ::testing::ValuesIn(command_line_cases),
                         case_name<command_line_case>);

// `status` is what the run with one thread must return. The runs with more threads are compared
// with that run and not with this value.
struct parallel_case {
    const char* name;
    seeded_tree::shape shape;
    std::vector<std::string> options;
    int status;
};

void PrintTo(const parallel_case& c, std::ostream* os) { *os << c.name; }

const std::vector<parallel_case> parallel_cases = {
    // seed, folders, deepest, files, big folder, Japanese, refused, links
    {"deep", {1, 400, 12, 4000, 0, false, 0, 0}, {}, 0},
    {"wide", {2, 2000, 1, 20000, 0, false, 0, 0}, {}, 0},
    {"a folder of 60 thousand entries", {3, 200, 3, 2000, 60000, false, 0, 0}, {}, 0},
    {"Japanese names", {4, 400, 4, 4000, 0, true, 0, 0}, {}, 0},
    {"refusals in many folders at once", {5, 400, 4, 4000, 0, true, 500, 0}, {}, 1},
    {"links that reach folders twice", {6, 400, 4, 3000, 0, false, 0, 80}, {}, 1},
    {"refusals excluded", {7, 400, 4, 4000, 0, true, 500, 0},
     {"--exclude", "* *", "--exclude", "LONGNAME9.TXT", "--exclude", "CON.*", "--exclude=A;B",
      "--exclude", "*.HTML", "--exclude", ".*"},
     0},
};

class parallel_test : public ::testing::TestWithParam<parallel_case> {};

// Whatever the threads, the same list and the same report, byte for byte:
// with a problem, the same entries before it.
TEST_P(parallel_test, lists_what_one_thread_lists)
{
    const parallel_case& c = GetParam();
    scratch_dir dir;
    seeded_tree::make(dir.file("T"), c.shape);
    std::vector<std::string> options = c.options;
    // The number must be the last element, since the loop below replaces only `options.back()` for
    // each further run.
    options.insert(options.end(), {"-j", "1"});
    // The list goes to standard output because there the entries before a problem are written too,
    // so the partial lists of failing runs can be compared as well.
    command_run alone = list_tree(dir, options, "-");
    EXPECT_EQ(alone.status, c.status) << alone.err.substr(0, 1000);
    // Keeps the comparison from passing on next to nothing: with 4,000 files, lines of list and
    // report together must number more than 400.
    EXPECT_GT(std::count(alone.out.begin(), alone.out.end(), '\n') +
                  std::count(alone.err.begin(), alone.err.end(), '\n'),
              c.shape.files / 10);
    for (const char* threads : {"2", "3", "8"}) {
        options.back() = threads;
        command_run got = list_tree(dir, options, "-");
        EXPECT_EQ(got.out, alone.out) << threads << " threads";
        EXPECT_EQ(got.err, alone.err) << threads << " threads";
        EXPECT_EQ(got.status, alone.status) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(cases, parallel_test, ::testing::ValuesIn(parallel_cases),
                         case_name<parallel_case>);

struct threads_case {
    const char* name;
    std::vector<std::string> options;
    unsigned processors;   // it may run on; 0: as many as the test may
    unsigned threads;      // it runs, the main one among them
};

void PrintTo(const threads_case& c, std::ostream* os) { *os << c.name; }

// The rows that give a number leave the processors alone, since the number alone decides. Without
// one, the count follows the processors the run may use, up to 8, which is why the last row asks
// for 10.
const std::vector<threads_case> threads_cases = {
    {"one thread starts none", {"-j", "1"}, 0, 1},
    {"as many as asked", {"--jobs", "4"}, 0, 4},
    {"by default one a processor", {}, 3, 3},
    {"by default none on one processor", {}, 1, 1},
    {"by default no more than 8", {}, 10, 8},
};

// The processors this process may run on, the first `count` of them, as
// taskset takes them; empty when it may run on fewer.
std::string first_processors(unsigned count)
{
    // The set may have gaps, so its members are looked for one by one. With processors 2, 3 and 6
    // usable, a count of 2 gives `2,3`, while a count of 4 leaves 1 over at the end and gives the
    // empty string. A failed call gives the empty string too.
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return "";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (!CPU_ISSET(cpu, &usable))
            continue;
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        --count;
    }
    return count == 0 ? list : "";
}

class threads_test : public ::testing::TestWithParam<threads_case> {};

// Counted while the run is certainly in its walk: its reports fill the
// error stream's pipe, which the test does not read.
TEST_P(threads_test, runs_the_threads_it_is_given)
{
    const threads_case& c = GetParam();
    std::vector<std::string> command;
    // With 0 the list maker is started directly. Otherwise `taskset` is put in front; it sets the
    // processors and then becomes the list maker under the same process number, so the number
    // returned by `start_run` still leads to the right entry in `/proc`.
    if (c.processors != 0) {
        std::string processors = first_processors(c.processors);
        if (processors.empty())
            GTEST_SKIP() << "this test may run on fewer than " << c.processors << " processors";
        if (std::system("command -v taskset >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "taskset is not installed (Debian package util-linux)";
        command = {"taskset", "-c", processors};
    }
    command.push_back(TREVOLK_LIST_TOOL);
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.insert(command.end(), {"T", "-"});
    scratch_dir dir;
    // Each of these names has a space and is refused with a report of its own, which is what fills
    // the pipe.
    for (int i = 0; i < 200; ++i)
        make_file(dir.file("T/A B" + std::to_string(i)));

    std::vector<std::string> args(command.begin() + 1, command.end());
    started_run run = start_run(command[0], dir.path, args, {}, dir.file("out"));
    ASSERT_GT(run.pid, 0);
    // Must come before the status is read: earlier, the threads might not have been started yet.
    ASSERT_TRUE(under_way(run));
    // Read while the process is held up in its walk. Only then is it ended and its pipe drained,
    // because a drained pipe would let it run on and its threads finish.
    std::string status = read_bytes("/proc/" + std::to_string(run.pid) + "/status");
    kill(run.pid, SIGTERM);
    drain_and_wait(run);
    std::size_t at = status.find("\nThreads:\t");
    ASSERT_NE(at, std::string::npos) << status;
    // The text searched for is 10 characters long: the line feed, the 8 of `Threads:` and the tab.
    // The number starts right after it, and `stoul` stops at the end of the line.
    EXPECT_EQ(std::stoul(status.substr(at + 10)), c.threads);
}

INSTANTIATE_TEST_SUITE_P(cases, threads_test, ::testing::ValuesIn(threads_cases),
                         case_name<threads_case>);

TEST(list_maker, options_stand_in_any_order)
{
    scratch_dir dir;
    // These two bytes are one Shift_JIS character but not valid UTF-8, so the name would be
    // refused without `--sjis`. A run that succeeds has therefore taken the option, wherever it
    // stood. The file is not touched between the runs, so their stamps agree.
    make_file(dir.file("T/\x83\x65"));
    command_run first = list_tree(dir, {"--sjis"}, "-");
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.out, "");
    // The first run has the option ahead of the operands. These two put it between DIR and LIST
    // and after both, which `list_tree` cannot do.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"T", "--sjis", "-"}, {"T", "-", "--sjis"}}) {
        command_run got = run_command(TREVOLK_LIST_TOOL, dir.path, args, "", "TZ=JST-9");
        EXPECT_EQ(got.out, first.out);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status, 0);
    }
}

} // namespace
