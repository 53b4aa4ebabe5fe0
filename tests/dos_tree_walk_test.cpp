// The DOS list maker's walk over a fake of DOS's directory calls: the
// list's bytes and order whatever the records that hold a folder's
// entries, the refusals and warnings in list order, the exclusions, the
// new list left out, a folder of more entries than FAT holds, a write
// that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tree_walk.h"

namespace {

// A tree as DOS would give it: each folder's pattern prefix (`A:\DOC\`)
// and its entries in the order find next gives them.
struct fake_dos {
    std::map<std::string, std::vector<found_entry>> folders;
    std::vector<found_entry> records;
    std::string list;
    std::string errors;
    std::string new_list;           // the path is_new_list answers true for
    std::size_t writes_allowed = static_cast<std::size_t>(-1);
};

found_entry entry(const std::string& name, std::uint8_t attributes = 0x20,
                  std::uint16_t date = (44 << 9) | (3 << 5) | 7, std::uint16_t time = (13 << 11) | (5 << 5) | 10)
{
    found_entry e{};
    std::memcpy(e.name, name.data(), name.size());
    e.length = static_cast<std::uint8_t>(name.size());
    e.attributes = attributes;
    e.date = date;
    e.time = time;
    return e;
}

found_entry folder(const std::string& name) { return entry(name, 0x10); }

int read_folder(void* context, const char* pattern, bool (*take)(void*, const found_entry&), void* taker)
{
    auto& dos = *static_cast<fake_dos*>(context);
    std::string prefix(pattern);
    EXPECT_EQ(prefix.substr(prefix.size() - 3), "*.*");
    prefix.resize(prefix.size() - 3);
    auto found = dos.folders.find(prefix);
    if (found == dos.folders.end())
        return 3;
    bool is_root = prefix.size() == 3;
    if (!is_root && (!take(taker, folder(".")) || !take(taker, folder(".."))))
        return 0;
    for (const found_entry& e : found->second)
        if (!take(taker, e))
            return 0;
    return found->second.empty() && is_root ? 18 : 0;
}

void keep(void* context, std::size_t at, const found_entry& e)
{
    auto& dos = *static_cast<fake_dos*>(context);
    ASSERT_LT(at, dos.records.size());
    dos.records[at] = e;
}

void fetch(void* context, std::size_t at, found_entry& e)
{
    auto& dos = *static_cast<fake_dos*>(context);
    ASSERT_LT(at, dos.records.size());
    e = dos.records[at];
}

bool write(void* context, const char* bytes, std::size_t length)
{
    auto& dos = *static_cast<fake_dos*>(context);
    if (dos.writes_allowed == 0) {
        dos.errors += "write refused\r\n";
        return false;
    }
    --dos.writes_allowed;
    dos.list.append(bytes, length);
    return true;
}

void report(void* context, const char* line, std::size_t length)
{
    auto& dos = *static_cast<fake_dos*>(context);
    dos.errors.append(line, length);
    dos.errors += "\r\n";
}

bool is_new_list(void* context, const char* path)
{
    return static_cast<fake_dos*>(context)->new_list == path;
}

walk_outcome walk(fake_dos& dos, std::size_t records, std::vector<walk_pattern> patterns = {},
                  std::vector<walk_pattern>* matched = nullptr)
{
    dos.records.assign(records, found_entry{});
    walk_machine machine;
    machine.context = &dos;
    machine.read_folder = read_folder;
    machine.records = records;
    machine.keep = keep;
    machine.fetch = fetch;
    machine.write = write;
    machine.report = report;
    machine.is_new_list = is_new_list;
    walk_settings settings;
    settings.dir = "A:\\";
    settings.patterns = patterns.data();
    settings.pattern_count = patterns.size();
    walk_outcome outcome = walk_tree(machine, settings);
    if (matched != nullptr)
        *matched = patterns;
    return outcome;
}

walk_pattern pattern(const char* text)
{
    walk_pattern p;
    reason_text why;
    EXPECT_TRUE(shape_pattern(text, true, p.shape, why)) << why.text;
    return p;
}

// A tree whose order differs from the order DOS gives it: a folder after
// the file of its name and one of that name with an extension, Shift_JIS
// names whose second byte is a backslash or a letter.
fake_dos mixed_tree()
{
    fake_dos dos;
    dos.folders["A:\\"] = {entry("B"), folder("A"), entry("A.TXT"), entry("A"), entry("\x83\x5C.TXT"),
                           entry("Z"), folder("\x83\x61"), entry("0")};
    dos.folders["A:\\A\\"] = {entry("Y.DAT"), folder("SUB"), entry("X.DAT")};
    dos.folders["A:\\A\\SUB\\"] = {};
    dos.folders["A:\\\x83\x61\\"] = {entry("\x83\x5C" "B")};
    return dos;
}

const char mixed_list[] =
    "20240307130520 0\r\n"
    "20240307130520 A\r\n"
    "20240307130520 A.TXT\r\n"
    "20240307130520 A\\\r\n"
    "20240307130520 A\\SUB\\\r\n"
    "20240307130520 A\\X.DAT\r\n"
    "20240307130520 A\\Y.DAT\r\n"
    "20240307130520 B\r\n"
    "20240307130520 Z\r\n"
    "20240307130520 \x83\x5C.TXT\r\n"
    "20240307130520 \x83\x61\\\r\n"
    "20240307130520 \x83\x61\\\x83\x5C" "B\r\n";

TEST(dos_tree_walk, lists_in_list_order_whatever_the_records)
{
    for (std::size_t records : {1, 2, 3, 5, 100}) {
        fake_dos dos = mixed_tree();
        walk_outcome outcome = walk(dos, records);
        EXPECT_EQ(dos.list, mixed_list) << records << " records";
        EXPECT_EQ(dos.errors, "") << records << " records";
        EXPECT_EQ(outcome.problems, 0u);
        EXPECT_TRUE(outcome.whole);
        EXPECT_TRUE(outcome.wrote);
        // One read a folder when they all fit; more batches when not.
        if (records == 100)
            EXPECT_EQ(outcome.reads, 4u);
        else
            EXPECT_GT(outcome.reads, 4u);
    }
}

TEST(dos_tree_walk, a_folder_of_many_entries_in_batches)
{
    fake_dos dos;
    std::vector<found_entry>& top = dos.folders["A:\\"];
    std::string expected;
    for (int i = 2999; i >= 0; --i)
        top.push_back(entry("F" + std::to_string(i)));
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("F" + std::to_string(i));
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        expected += "20240307130520 " + name + "\r\n";
    walk_outcome outcome = walk(dos, 256);
    EXPECT_EQ(dos.list, expected);
    EXPECT_EQ(outcome.reads, 12u);
}

TEST(dos_tree_walk, refuses_and_warns_in_list_order)
{
    fake_dos dos;
    dos.folders["A:\\"] = {entry("HIDE.SYS", 0x22), entry("LOW.txt"), entry("CON.TXT"),
                           entry("A&B.TXT"), entry("RO.TXT", 0x21), entry("BAD", 0x20, 0x01FF, 0),
                           folder("SYS.DIR"), entry("OK")};
    dos.folders["A:\\SYS.DIR\\"] = {entry("IN.TXT", 0x24)};
    walk_outcome outcome = walk(dos, 3);
    EXPECT_EQ(dos.errors,
              "trevlist: A:\\A&B.TXT: byte 2 ('&', 0x26) ends a command for Windows' command "
              "interpreter\r\n"
              "trevlist: A:\\BAD: its date or time is one no clock shows, listed as 19800101000000\r\n"
              "trevlist: A:\\CON.TXT: it names the device CON, which DOS has in every folder\r\n"
              "trevlist: A:\\HIDE.SYS: it is hidden, which DOS's copy and del do not see: exclude "
              "it, or clear the attribute (attrib -h)\r\n"
              "trevlist: A:\\LOW.txt: byte 5 ('t') is a lower-case letter in a short name, which DOS "
              "cannot name: it reads every name it is given in capitals\r\n"
              "trevlist: A:\\RO.TXT: read-only, which DOS can neither delete nor copy over (attrib -r "
              "clears it)\r\n"
              "trevlist: A:\\SYS.DIR\\IN.TXT: it is system, which DOS's copy and del do not see: "
              "exclude it, or clear the attribute (attrib -s)\r\n");
    EXPECT_EQ(outcome.problems, 5u);
    EXPECT_EQ(dos.list, "");
}

TEST(dos_tree_walk, refuses_a_path_over_99_bytes_and_walks_no_further)
{
    fake_dos dos;
    std::string prefix = "A:\\";
    std::string list_path;
    for (int depth = 0; depth < 12; ++depth) {
        dos.folders[prefix] = {folder("ABCDEFGH")};
        prefix += "ABCDEFGH\\";
        list_path += "ABCDEFGH\\";
    }
    dos.folders[prefix] = {entry("DEEP")};
    walk_outcome outcome = walk(dos, 4);
    EXPECT_EQ(outcome.problems, 1u);
    EXPECT_EQ(dos.errors, "trevlist: A:\\" + list_path.substr(0, 107) +
                              ": its path is 108 bytes on DOS, over the 99 a list holds\r\n");
}

TEST(dos_tree_walk, leaves_out_what_patterns_match_counted_once)
{
    fake_dos dos;
    dos.folders["A:\\"] = {entry("A.BAK"), folder("OBJ"), entry("OBJ.TXT"), folder("DOC"), entry("K")};
    dos.folders["A:\\OBJ\\"] = {entry("X.O")};
    dos.folders["A:\\DOC\\"] = {folder("OLD"), entry("OLD.TXT"), entry("B.BAK")};
    dos.folders["A:\\DOC\\OLD\\"] = {entry("Q")};
    std::vector<walk_pattern> matched;
    walk_outcome outcome =
        walk(dos, 1, {pattern("*.bak"), pattern("OBJ/"), pattern("\\DOC\\OLD"), pattern("*.ZIP")}, &matched);
    EXPECT_EQ(dos.list,
              "20240307130520 DOC\\\r\n"
              "20240307130520 DOC\\OLD.TXT\r\n"
              "20240307130520 K\r\n"
              "20240307130520 OBJ.TXT\r\n");
    EXPECT_EQ(outcome.excluded, 4u);
    ASSERT_EQ(matched.size(), 4u);
    EXPECT_TRUE(matched[0].matched && matched[1].matched && matched[2].matched);
    EXPECT_FALSE(matched[3].matched);
}

TEST(dos_tree_walk, leaves_out_the_new_list)
{
    fake_dos dos;
    dos.folders["A:\\"] = {entry("LIST.TXT"), folder("SUB")};
    dos.folders["A:\\SUB\\"] = {entry("0A1B2C3D"), entry("KEEP")};
    dos.new_list = "A:\\SUB\\0A1B2C3D";
    walk(dos, 8);
    EXPECT_EQ(dos.list,
              "20240307130520 LIST.TXT\r\n"
              "20240307130520 SUB\\\r\n"
              "20240307130520 SUB\\KEEP\r\n");
}

TEST(dos_tree_walk, refuses_a_folder_of_more_entries_than_fat_holds)
{
    fake_dos dos;
    dos.folders["A:\\"] = {folder("BIG")};
    std::vector<found_entry>& big = dos.folders["A:\\BIG\\"];
    for (int i = 0; i < 65535; ++i)
        big.push_back(entry(std::to_string(i)));
    walk_outcome outcome = walk(dos, 70000);
    EXPECT_EQ(outcome.problems, 1u);
    EXPECT_EQ(dos.errors,
              "trevlist: A:\\BIG: it holds more than the 65,536 entries, . and .. among them, of a FAT "
              "folder\r\n");
}

TEST(dos_tree_walk, a_folder_that_cannot_be_read_is_a_problem)
{
    fake_dos dos;
    dos.folders["A:\\"] = {folder("GONE"), entry("X")};
    walk_outcome outcome = walk(dos, 8);
    EXPECT_EQ(outcome.problems, 1u);
    EXPECT_EQ(dos.errors, "trevlist: A:\\GONE: cannot be read: DOS error 3\r\n");
    EXPECT_EQ(dos.list, "");
}

TEST(dos_tree_walk, a_write_that_fails_stops_the_walk)
{
    fake_dos dos;
    std::vector<found_entry>& top = dos.folders["A:\\"];
    for (int i = 0; i < 400; ++i)
        top.push_back(entry(std::to_string(i)));
    dos.writes_allowed = 1;
    walk_outcome outcome = walk(dos, 1000);
    EXPECT_FALSE(outcome.whole);
    EXPECT_EQ(dos.list.size(), 2048u);
    EXPECT_EQ(dos.errors, "write refused\r\n");
}

} // namespace
