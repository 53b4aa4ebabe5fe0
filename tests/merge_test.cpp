// The merge: which command each outcome writes, in which order, the held-back
// rd lines, the batch spelling of `%`, and a list that fails part way, which
// leaves its message alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_path.h"
#include "generated_lists.h"
#include "list_from_bytes.h"
#include "merge.h"
#include "variant.h"

namespace {

struct merge_result {
    std::string script;
    merge_status status;
};

merge_result run_merge(const std::string& source_bytes, const std::string& destination_bytes,
                       const char* src_drive = "A:\\", const char* dst_drive = "C:\\BAK\\")
{
    list_file source;
    list_file destination;
    EXPECT_TRUE(open_list_bytes(source, source_bytes, "src.lst"));
    EXPECT_TRUE(open_list_bytes(destination, destination_bytes, "dst.lst"));
    std::FILE* sink = std::tmpfile();
    script_output out;
    EXPECT_TRUE(open_output(out, sink));
    merge_status status = merge(source, destination, src_drive, dst_drive, out);
    EXPECT_TRUE(finish_output(out));
    std::string script;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;)
        script += static_cast<char>(c);
    std::fclose(sink);
    return {script, status};
}

struct merge_case {
    const char* name;
    std::string source, destination, script;
    merge_status status;
};

const std::vector<merge_case> merge_cases = {
    {"both lists empty", "", "", "", merge_status::done},
    {"source empty", "",
     "1 A\\\r\n1 A\\B.TXT\r\n1 A\\C\\\r\n1 A\\C\\D\r\n1 Z.TXT\r\n",
     "del C:\\BAK\\A\\B.TXT\r\ndel C:\\BAK\\A\\C\\D\r\ndel C:\\BAK\\Z.TXT\r\n"
     "rd C:\\BAK\\A\\C\r\nrd C:\\BAK\\A\r\n",
     merge_status::done},
    {"destination empty", "1 A\\\r\n1 A\\B.TXT\r\n1 C.TXT\r\n", "",
     "md C:\\BAK\\A\r\ncopy A:\\A\\B.TXT C:\\BAK\\A\\B.TXT\r\ncopy A:\\C.TXT C:\\BAK\\C.TXT\r\n",
     merge_status::done},
    {"stamps decide a file in both",
     "5 A_EQUAL\r\n4 B_OLDER\r\n6 C_NEWER\r\n12 D_PREFIX\r\n123 E_LONGER\r\n",
     "5 A_EQUAL\r\n5 B_OLDER\r\n5 C_NEWER\r\n123 D_PREFIX\r\n12 E_LONGER\r\n",
     "copy A:\\C_NEWER C:\\BAK\\C_NEWER\r\ncopy A:\\E_LONGER C:\\BAK\\E_LONGER\r\n",
     merge_status::done},
    // After a path in both lists, the next two share only what both share
    // with it; after one list moves alone, nothing is known.
    {"next paths part where the first one does", "1 DIR\\A1\r\n1 DIR\\C\r\n",
     "1 DIR\\A1\r\n1 DIR\\AB\r\n", "del C:\\BAK\\DIR\\AB\r\ncopy A:\\DIR\\C C:\\BAK\\DIR\\C\r\n",
     merge_status::done},
    {"one list moves on alone", "1 AAA\r\n1 AAB\r\n1 AB\r\n", "1 AAA\r\n1 AAC\r\n",
     "copy A:\\AAB C:\\BAK\\AAB\r\ndel C:\\BAK\\AAC\r\ncopy A:\\AB C:\\BAK\\AB\r\n",
     merge_status::done},
    {"directory in both, whatever the stamps", "9 D\\\r\n", "1 D\\\r\n", "", merge_status::done},
    {"nested destination-only directories, deepest first",
     "1 A\r\n1 Z\r\n", "1 OLD\\\r\n1 OLD\\SUB\\\r\n1 OLD\\SUB\\F\r\n1 Z\r\n",
     "copy A:\\A C:\\BAK\\A\r\ndel C:\\BAK\\OLD\\SUB\\F\r\nrd C:\\BAK\\OLD\\SUB\r\nrd C:\\BAK\\OLD\r\n",
     merge_status::done},
    {"source directory over a destination file", "1 DIR\\\r\n1 DIR\\F\r\n", "1 DIR\r\n",
     "del C:\\BAK\\DIR\r\nmd C:\\BAK\\DIR\r\ncopy A:\\DIR\\F C:\\BAK\\DIR\\F\r\n",
     merge_status::done},
    {"Shift_JIS bytes pass through", "2 \x83\x7C\x95\\\\\r\n2 \x83\x7C\x95\\\\\x82\xA0\r\n", "",
     "md C:\\BAK\\\x83\x7C\x95\\\r\ncopy A:\\\x83\x7C\x95\\\\\x82\xA0 C:\\BAK\\\x83\x7C\x95\\\\\x82\xA0\r\n",
     merge_status::done},
    {"percent written twice in every command", "1 %D%\\\r\n1 %D%\\%F\r\n", "1 %O\\\r\n1 %O\\%P%\r\n",
     "md C:\\BAK\\%%D%%\r\ncopy A:\\%%D%%\\%%F C:\\BAK\\%%D%%\\%%F\r\ndel C:\\BAK\\%%O\\%%P%%\r\n"
     "rd C:\\BAK\\%%O\r\n",
     merge_status::done},
    {"bad path stops the script, no rd", "", "1 OLD\\\r\n1 OLD\\A\r\n1 OLD\\*.*\r\n",
     "dst.lst(3) : bad path\r\n", merge_status::list_failed},
    {"source out of order stops the script", "1 B\r\n1 A\r\n", "",
     "src.lst(2) : not sorted\r\n", merge_status::list_failed},
    {"first entry too long", std::string(20, '1') + " A", "1 A",
     "src.lst(1) : entry too long\r\n", merge_status::list_failed},
    {"device name stops the script", "1 A\r\n1 COM4.X\r\n", "", "src.lst(2) : bad path\r\n",
     merge_status::list_failed},
    // Windows' command interpreter would run X&DEL as two commands.
    {"ampersand stops the script", "1 A\r\n1 X&DEL\r\n", "1 X\r\n",
     "src.lst(2) : bad path\r\n", merge_status::list_failed},
    {"lead byte ending a folder's name stops the script", "", "1 OLD\\\r\n1 OLD\\A\x81\\\r\n",
     "dst.lst(2) : bad path\r\n", merge_status::list_failed},
    {"byte-order mark is not part of the first stamp", "\xEF\xBB\xBF" "1 A\r\n", "1 A\r\n", "",
     merge_status::done},
    // A source file where the destination has a folder of that name: the
    // copy waits until the folder and everything in it are gone.
    {"file replaces a folder", "1 REPORT\r\n",
     "1 REPORT\\\r\n1 REPORT\\R1.TXT\r\n1 REPORT\\SUB\\\r\n1 REPORT\\SUB\\R2\r\n1 ZOLD\\\r\n",
     "del C:\\BAK\\REPORT\\R1.TXT\r\ndel C:\\BAK\\REPORT\\SUB\\R2\r\nrd C:\\BAK\\REPORT\\SUB\r\n"
     "rd C:\\BAK\\REPORT\r\ncopy A:\\REPORT C:\\BAK\\REPORT\r\nrd C:\\BAK\\ZOLD\r\n",
     merge_status::done},
    {"held copy with no folder behind it only moves later", "1 X\r\n1 X.B\r\n", "1 X.C\r\n1 Y\r\n",
     "copy A:\\X.B C:\\BAK\\X.B\r\ndel C:\\BAK\\X.C\r\ncopy A:\\X C:\\BAK\\X\r\ndel C:\\BAK\\Y\r\n",
     merge_status::done},
    {"held copies in a chain, newest first", "1 X\r\n1 X.A\r\n",
     "1 X.A\\\r\n1 X.A\\F\r\n1 X\\\r\n1 X\\G\r\n",
     "del C:\\BAK\\X.A\\F\r\nrd C:\\BAK\\X.A\r\ncopy A:\\X.A C:\\BAK\\X.A\r\n"
     "del C:\\BAK\\X\\G\r\nrd C:\\BAK\\X\r\ncopy A:\\X C:\\BAK\\X\r\n",
     merge_status::done},
    {"folder that only begins with the held name keeps its rd for the end", "1 X\r\n",
     "1 X!\\\r\n1 X!\\F\r\n1 X\\\r\n",
     "del C:\\BAK\\X!\\F\r\nrd C:\\BAK\\X\r\ncopy A:\\X C:\\BAK\\X\r\nrd C:\\BAK\\X!\r\n",
     merge_status::done},
    {"a byte above the backslash cannot hide the folder", "1 X\r\n", "1 X]\r\n",
     "copy A:\\X C:\\BAK\\X\r\ndel C:\\BAK\\X]\r\n", merge_status::done},
    // After a path in both lists, a line the same in both is read once.
    {"lines the same in both, then a bad line in the destination", "1 A\r\n1 B\r\n1\r\nC\r\n",
     "1 A\r\n1 B\r\n1\r\nC\r\n1 *\r\n", "dst.lst(5) : bad path\r\n", merge_status::list_failed},
    {"lines the same in both, then one out of order in both", "1 A\r\n1 C\r\n1 B\r\n",
     "1 A\r\n1 C\r\n1 B\r\n", "src.lst(3) : not sorted\r\n", merge_status::list_failed},
    // Passed over in the destination, the last of such lines is the path
    // its next one must sort after.
    {"lines the same in both, then one out of order in the destination", "1 A\r\n1 B\r\n1 C\r\n1 E\r\n",
     "1 A\r\n1 B\r\n1 C\r\n1 B2\r\n", "dst.lst(4) : not sorted\r\n", merge_status::list_failed},
    {"lines the same in both, two entries on one, then a bad line", "1 A\r\n1 B 1 C\n1 D\r\n",
     "1 A\r\n1 B 1 C\n1 *\r\n", "dst.lst(3) : bad path\r\n", merge_status::list_failed},
    {"lines the same in both, every other one with a tab", "1 A\r\n1\tB\r\n1 C\r\n1\tD\r\n1 E\r\n",
     "1 A\r\n1\tB\r\n1 C\r\n1\tD\r\n1 E\r\n1 *\r\n", "dst.lst(6) : bad path\r\n", merge_status::list_failed},
    // The destination takes over all its reader knows of the path read
    // from the line: here where the last piece starts, for the device
    // check of the next path (com1 after com0, the piece after co\).
    {"lines the same in both, then a device name in the destination", "1 A\\\r\n2 A\\co\\X\r\n1 A\\com0\r\n",
     "1 A\\\r\n1 A\\co\\X\r\n1 A\\com0\r\n1 A\\com1\r\n",
     "dst.lst(4) : bad path\r\n", merge_status::list_failed},
    // After a path in both lists, the destination's next line with the
    // source's path and another stamp has only its stamp read.
    {"the source's path, then more of the name, is another path", "1 A\r\n2 B\r\n",
     "1 A\r\n1 Bc\r\n", "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\Bc\r\n", merge_status::done},
    {"the source's path, then a lone carriage return and more", "1 A\r\n2 B\r\n",
     "1 A\r\n1 B\rc\r\n", "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\Bc\r\n", merge_status::done},
    {"the source's path, then Ctrl-Z", "1 A\r\n2 B\r\n1 C\r\n", "1 A\r\n1 B\x1A" "1 C\r\n",
     "copy A:\\B C:\\BAK\\B\r\ncopy A:\\C C:\\BAK\\C\r\n", merge_status::done},
    {"the source's path after a stamp too long", "1 A\r\n2 B\r\n", "1 A\r\n12345678901234567890 B\r\n",
     "dst.lst(2) : entry too long\r\n", merge_status::list_failed},
    {"the source's path with other stamps, then a bad line", "1 A\r\n2 B\r\n3 C\\\r\n1 D\r\n",
     "1 A\r\n1 B\r\n2 C\\\r\n1 D\r\n1 *\r\n", "dst.lst(5) : bad path\r\n",
     merge_status::list_failed},
    // The device check looks at the last piece, wherever the path before
    // it ended: in a folder further in, in the folder itself, or in one the
    // destination passed over or read only the stamp of.
    {"a device name one folder up", "1 A\\\r\n1 A\\B\\\r\n1 A\\B\\X\r\n1 A\\CON\r\n", "",
     "src.lst(4) : bad path\r\n",
     merge_status::list_failed},
    {"a device name right after its folder", "1 C\r\n1 D\\\r\n1 D\\NUL\r\n", "",
     "src.lst(3) : bad path\r\n", merge_status::list_failed},
    {"a device name after a folder whose stamp alone was read", "1 A\\\r\n2 A\\B\\\r\n1 A\\B\\D\r\n",
     "1 A\\\r\n1 A\\B\\\r\n1 A\\B\\CON\r\n", "dst.lst(3) : bad path\r\n", merge_status::list_failed},
    {"a path that ends the source's data is no line", "1 A\r\n1 B", "1 A\r\n1 B]\r\n",
     "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\B]\r\n", merge_status::done},
    {"a path ended by a tab is no line", "1 A\r\n1 B\t\r\n", "1 A\r\n1 B]\r\n",
     "copy A:\\B C:\\BAK\\B\r\ndel C:\\BAK\\B]\r\n", merge_status::done},
    // The entry after A starts in the first block and ends in the second,
    // one byte past where it started in the buffer: the same bytes there
    // in the destination's first block are no line.
    {"a line across the source's block edge", "1 A\r\n\n" + std::string(64 * 1024 - 6, ' ') + "1 AB\r\n1 C\r\n",
     "1 A\r\n\n" + std::string(64 * 1024 - 6, ' ') + "1 AB\r\n1 D\r\n",
     "copy A:\\C C:\\BAK\\C\r\ndel C:\\BAK\\D\r\n", merge_status::done},
    // After an entry found in one list alone, that list's next line with
    // the path the other list holds now takes that path's checks, but for
    // its order in its own list.
    {"the other list's path, out of order in this one", "1 B\r\n1 A\r\n", "1 A\r\n",
     "src.lst(2) : not sorted\r\n", merge_status::list_failed},
    {"the other list's path, then more of the name", "1 A\r\n1 Bc\r\n", "1 B\r\n",
     "copy A:\\A C:\\BAK\\A\r\ndel C:\\BAK\\B\r\ncopy A:\\Bc C:\\BAK\\Bc\r\n", merge_status::done},
    {"the other list's Shift_JIS path in a list saved as UTF-8", "\xEF\xBB\xBF" "1 A\r\n1 \x82\xA0\r\n",
     "1 \x82\xA0\r\n", "src.lst(2) : saved as UTF-8\r\n", merge_status::list_failed},
    // The device check of the next path starts at the piece after the
    // folders of this one: NUL after NU, not UL.
    {"the other list's path, then a device name that begins with it",
     "1 A\\\r\n1 A\\B\\\r\n1 A\\B\\NU\r\n1 A\\B\\NUL\r\n", "1 A\\\r\n1 A\\B\\NU\r\n",
     "src.lst(4) : bad path\r\n", merge_status::list_failed},
    {"a stopped run writes no held copy", "1 X\r\n", "1 X\\\r\n1 X\\A\r\n1 X\\*\r\n",
     "dst.lst(3) : bad path\r\n", merge_status::list_failed},
};

void PrintTo(const merge_case& c, std::ostream* os) { *os << c.name; }

class VARIANT(merge_test) : public ::testing::TestWithParam<merge_case> {};

TEST_P(VARIANT(merge_test), writes_the_script)
{
    const merge_case& c = GetParam();
    merge_result got = run_merge(c.source, c.destination);
    EXPECT_EQ(got.script, c.script);
    EXPECT_EQ(got.status, c.status);
}

VARIANT_INSTANTIATE(cases, VARIANT(merge_test), ::testing::ValuesIn(merge_cases),
                         case_name<merge_case>);

// A list that reads as `bytes`, then fails as a damaged disk does.
struct failing_bytes {
    std::string bytes;
    std::size_t at = 0;
};

ssize_t read_then_fail(void* cookie, char* into, std::size_t size)
{
    failing_bytes& data = *static_cast<failing_bytes*>(cookie);
    if (data.at == data.bytes.size()) {
        errno = EIO;
        return -1;
    }
    std::size_t count = std::min(size, data.bytes.size() - data.at);
    data.bytes.copy(into, count, data.at);
    data.at += count;
    return static_cast<ssize_t>(count);
}

struct read_error_case {
    const char* name;
    std::string source, destination;
    bool source_fails;
    std::string script;
};

// A read error after commands were written, with the script in a regular
// file (cut back) and in a stream with no file under it (held back).
TEST(VARIANT(merge), a_read_error_after_commands_writes_the_message_alone)
{
    const read_error_case cases[] = {
        {"after copies", "1 A\r\n1 B\r\n", "", true, "src.lst : read error\r\n"},
        {"after a held copy and a del", "1 X\r\n", "1 X\\\r\n1 X\\A\r\n", false, "dst.lst : read error\r\n"},
        {"after a million copies", many_files(1000000), "", true, "src.lst : read error\r\n"},
    };
    for (const read_error_case& c : cases) {
        for (bool into_file : {true, false}) {
            failing_bytes data{c.source_fails ? c.source : c.destination};
            std::FILE* failing = fopencookie(&data, "r", {read_then_fail, nullptr, nullptr, nullptr});
            list_file source;
            list_file destination;
            ASSERT_TRUE(c.source_fails ? attach_list(source, failing, "src.lst")
                                       : open_list_bytes(source, c.source, "src.lst"));
            ASSERT_TRUE(c.source_fails ? open_list_bytes(destination, c.destination, "dst.lst")
                                       : attach_list(destination, failing, "dst.lst"));
            char* bytes = nullptr;
            std::size_t size = 0;
            std::FILE* sink = into_file ? std::tmpfile() : open_memstream(&bytes, &size);
            script_output out;
            ASSERT_TRUE(open_output(out, sink));
            EXPECT_EQ(merge(source, destination, "A:\\", "C:\\BAK\\", out), merge_status::list_failed) << c.name;
            EXPECT_TRUE(finish_output(out));
            std::string script;
            if (into_file) {
                std::rewind(sink);
                for (int byte; (byte = std::fgetc(sink)) != EOF;)
                    script += static_cast<char>(byte);
            }
            std::fclose(sink);
            if (!into_file) {
                script.assign(bytes, size);
                std::free(bytes);
            }
            EXPECT_EQ(script, c.script) << c.name << (into_file ? ", into a file" : ", held back");
        }
    }
}

TEST(VARIANT(merge), prefixes_are_written_as_given)
{
    merge_result got = run_merge("1 D\\\r\n1 F\r\n", "1 G\r\n1 O\\\r\n", "A:", "%1");
    EXPECT_EQ(got.script, "md %1D\r\ncopy A:F %1F\r\ndel %1G\r\nrd %1O\r\n");
}

// A tree inside the other: where one prefix names a folder inside the
// other's tree and the outer tree's list holds that folder or anything in
// it, the run stops at that entry; prefixes read as DOS reads paths, and
// prefixes it cannot read are written as given.
struct nested_case {
    const char* name;
    const char* src_drive;
    const char* dst_drive;
    std::string source, destination, script;
};

const std::string inner_source = "1 DOC\\\r\n1 DOC\\A.TXT\r\n";
const std::string backup_holding_source = "1 A.TXT\r\n1 SRC\\\r\n1 SRC\\DOC\\\r\n1 SRC\\DOC\\A.TXT\r\n";
const std::string source_refused_at_2 =
    " lies inside dst_drive C:\\BAK\\ as SRC\\, which this list holds: "
    "the script would delete or overwrite its own source\r\n";
const std::string apart_script =
    "del C:\\BAK\\A.TXT\r\nmd C:\\BAK\\DOC\r\ncopy DRIVEDOC\\A.TXT C:\\BAK\\DOC\\A.TXT\r\n"
    "del C:\\BAK\\SRC\\DOC\\A.TXT\r\nrd C:\\BAK\\SRC\\DOC\r\nrd C:\\BAK\\SRC\r\n";

std::string apart_from(const std::string& drive)
{
    std::string script = apart_script;
    script.replace(script.find("DRIVE"), 5, drive);
    return script;
}

const std::vector<nested_case> nested_cases = {
    {"source inside the destination", "C:\\BAK\\SRC\\", "C:\\BAK\\", inner_source, backup_holding_source,
     "dst.lst(2) : src_drive C:\\BAK\\SRC\\" + source_refused_at_2},
    {"read case-blind, with . and ..", "c:\\bak\\.\\X\\..\\\\src\\", "C:\\BAK\\", inner_source,
     backup_holding_source, "dst.lst(2) : src_drive c:\\bak\\.\\X\\..\\\\src\\" + source_refused_at_2},
    {"the folder spelt as the list spells it", "C:\\BAK\\SRC\\", "C:\\BAK\\", inner_source, "1 src\\\r\n",
     "dst.lst(1) : src_drive C:\\BAK\\SRC\\ lies inside dst_drive C:\\BAK\\ as src\\, which this list "
     "holds: the script would delete or overwrite its own source\r\n"},
    {"a file inside the folder, the folder not listed", "C:\\BAK\\SRC\\", "C:\\BAK\\", inner_source,
     "1 SRC\\DOC\\A.TXT\r\n",
     "dst.lst(1) : src_drive C:\\BAK\\SRC\\ lies inside dst_drive C:\\BAK\\ as SRC\\, which this list "
     "holds: the script would delete or overwrite its own source\r\n"},
    {"a server's share", "\\\\NAS\\SHARE\\BAK\\SRC\\", "\\\\nas\\share\\bak\\", inner_source,
     "1 SRC\\\r\n",
     "dst.lst(1) : src_drive \\\\NAS\\SHARE\\BAK\\SRC\\ lies inside dst_drive \\\\nas\\share\\bak\\ as "
     "SRC\\, which this list holds: the script would delete or overwrite its own source\r\n"},
    // 表 is 95 5C: its second byte is no folder's end.
    {"a Shift_JIS folder whose second byte is a backslash", "C:\\\x95\\\\SRC\\", "C:\\\x95\\\\",
     inner_source, "1 SRC\\\r\n",
     "dst.lst(1) : src_drive C:\\\x95\\\\SRC\\ lies inside dst_drive C:\\\x95\\\\ as SRC\\, which this "
     "list holds: the script would delete or overwrite its own source\r\n"},
    // The lines both lists share are read once; each is looked at all the
    // same.
    {"the destination inside the source, among lines both lists share", "C:\\", "C:\\BAK\\",
     "1 A\r\n1 B\r\n1 BAK\\\r\n1 BAK\\X\r\n", "1 A\r\n1 B\r\n1 BAK\\\r\n1 BAK\\X\r\n",
     "src.lst(3) : dst_drive C:\\BAK\\ lies inside src_drive C:\\ as BAK\\, which this list holds: "
     "the script would copy the backup into itself\r\n"},
    {"the folder left out of the outer list", "C:\\BAK\\SRC\\", "C:\\BAK\\", inner_source,
     "1 A.TXT\r\n1 SRCX\\\r\n1 SRC_\r\n",
     "del C:\\BAK\\A.TXT\r\nmd C:\\BAK\\DOC\r\ncopy C:\\BAK\\SRC\\DOC\\A.TXT C:\\BAK\\DOC\\A.TXT\r\n"
     "del C:\\BAK\\SRC_\r\nrd C:\\BAK\\SRCX\r\n"},
    {"a folder beside, not inside", "C:\\BAK2\\SRC\\", "C:\\BAK\\", inner_source, backup_holding_source,
     apart_from("C:\\BAK2\\SRC\\")},
    {"another drive", "D:\\BAK\\SRC\\", "C:\\BAK\\", inner_source, backup_holding_source,
     apart_from("D:\\BAK\\SRC\\")},
    {"a batch parameter", "%1\\SRC\\", "C:\\BAK\\", inner_source, backup_holding_source,
     apart_from("%1\\SRC\\")},
    {"a relative prefix", "BAK\\SRC\\", "C:\\BAK\\", inner_source, backup_holding_source,
     apart_from("BAK\\SRC\\")},
    {"a prefix that names no folder its paths lie in", "C:\\BAK\\SRC", "C:\\BAK\\", inner_source,
     backup_holding_source, apart_from("C:\\BAK\\SRC")},
    // 83 61 and 83 41 are two characters: the second byte is no letter.
    {"Shift_JIS second bytes are not folded", "C:\\\x83" "a\\SRC\\", "C:\\\x83" "A\\", inner_source,
     "1 SRC\\\r\n",
     "md C:\\\x83" "A\\DOC\r\ncopy C:\\\x83" "a\\SRC\\DOC\\A.TXT C:\\\x83" "A\\DOC\\A.TXT\r\n"
     "rd C:\\\x83" "A\\SRC\r\n"},
    {"the same folder", "C:\\BAK\\", "c:\\bak\\", "1 A\r\n", "1 A\r\n1 SRC\\\r\n", "rd c:\\bak\\SRC\r\n"},
};

void PrintTo(const nested_case& c, std::ostream* os) { *os << c.name; }

class VARIANT(nested_test) : public ::testing::TestWithParam<nested_case> {};

TEST_P(VARIANT(nested_test), stops_where_the_outer_list_holds_the_inner_tree)
{
    const nested_case& c = GetParam();
    merge_result got = run_merge(c.source, c.destination, c.src_drive, c.dst_drive);
    EXPECT_EQ(got.script, c.script);
    bool refused = c.script.find(" lies inside ") != std::string::npos;
    EXPECT_EQ(got.status, refused ? merge_status::list_failed : merge_status::done);
}

VARIANT_INSTANTIATE(cases, VARIANT(nested_test), ::testing::ValuesIn(nested_cases),
                    case_name<nested_case>);

// MS-DOS cuts a batch line after 127 bytes: a longer command stops the
// script at the entry it comes from, with the line its path starts on.
std::string drive_of_length(std::size_t length)
{
    return "C:\\" + std::string(length - 4, 'D') + "\\";
}

struct length_case {
    const char* name;
    std::string source, destination;
    std::size_t dst_drive_length;
    std::string script;
};

void PrintTo(const length_case& c, std::ostream* os) { *os << c.name; }

const std::string file99(99, 'F');
const std::string file50(50, 'F');
const std::string percent_dir = std::string(40, '%') + "\\";   // written as 80 bytes

const std::vector<length_case> length_cases = {
    // del: 4 + drive + 99
    {"del of 127 bytes", "", "1 " + file99, 24, "del " + drive_of_length(24) + file99 + "\r\n"},
    {"del of 128 bytes", "", "1 A\r\n1\r\n" + file99, 25,
     "dst.lst(3) : command too long\r\n"},
    // copy: 5 + 3 + 50 + 1 + drive + 50
    {"copy of 127 bytes", "1 " + file50, "", 18,
     "copy A:\\" + file50 + " " + drive_of_length(18) + file50 + "\r\n"},
    {"copy of 128 bytes", "1 " + file50, "", 19, "src.lst(1) : command too long\r\n"},
    {"copy of a newer file too long", "2 " + file50, "1 " + file50, 19, "src.lst(1) : command too long\r\n"},
    {"copy not written is not checked", "1 " + file50, "1 " + file50, 19, ""},
    {"held copy checked when it is held", "1 " + file50, "1 " + file50 + "\\\r\n1 " + file50 + "\\A\r\n",
     19, "src.lst(1) : command too long\r\n"},
    // md and rd: 3 + drive + 80, every % counted twice
    {"md of 127 bytes", "1 " + percent_dir, "", 44,
     "md " + drive_of_length(44) + std::string(80, '%') + "\r\n"},
    {"md of 128 bytes", "1 " + percent_dir, "", 45, "src.lst(1) : command too long\r\n"},
    {"rd checked when the folder is met", "", "1 !\\\r\n1 " + percent_dir, 45,
     "dst.lst(2) : command too long\r\n"},
};

class VARIANT(length_test) : public ::testing::TestWithParam<length_case> {};

TEST_P(VARIANT(length_test), stops_before_a_line_dos_would_cut)
{
    const length_case& c = GetParam();
    std::string drive = drive_of_length(c.dst_drive_length);
    merge_result got = run_merge(c.source, c.destination, "A:\\", drive.c_str());
    EXPECT_EQ(got.script, c.script);
    bool stopped = c.script.find("command too long") != std::string::npos;
    EXPECT_EQ(got.status, stopped ? merge_status::list_failed : merge_status::done);
}

VARIANT_INSTANTIATE(cases, VARIANT(length_test), ::testing::ValuesIn(length_cases),
                         case_name<length_case>);

// The merge against a plain model of it on seeded random list pairs: paths
// of few letters, so that they share long prefixes that end anywhere in a
// word, and lists drawn from one pool, so that most paths are in both.
struct model_entry {
    std::string stamp, path;
};

std::string model_script(const std::vector<model_entry>& source,
                         const std::vector<model_entry>& destination)
{
    std::string script;
    std::vector<std::string> removals;
    auto is_dir = [](const std::string& path) { return path.back() == '\\'; };
    auto name = [&](const std::string& path) { return is_dir(path) ? path.substr(0, path.size() - 1) : path; };
    auto copy = [](const std::string& path) { return "copy A:\\" + path + " C:\\BAK\\" + path + "\r\n"; };
    std::size_t i = 0, j = 0;
    // A source-only file waits while the destination's entry is its name
    // followed by a byte up to the backslash; if that destination lists the
    // name as a folder, the copy follows the rd of it and of all in it.
    struct held { std::string path; std::size_t folder_at; };
    const std::size_t no_folder = std::string::npos;
    std::vector<held> holds;
    auto may_follow = [&](const std::string& path) {
        if (j == destination.size())
            return false;
        const std::string& d = destination[j].path;
        return d.size() > path.size() && d.compare(0, path.size(), path) == 0 &&
               static_cast<unsigned char>(d[path.size()]) <= '\\';
    };
    auto release = [&] {
        while (!holds.empty() && !may_follow(holds.back().path)) {
            if (holds.back().folder_at != no_folder) {
                while (removals.size() > holds.back().folder_at) {
                    script += "rd C:\\BAK\\" + removals.back() + "\r\n";
                    removals.pop_back();
                }
            }
            script += copy(holds.back().path);
            holds.pop_back();
        }
    };
    while (i < source.size() || j < destination.size()) {
        int order = i == source.size() ? 1 : j == destination.size() ? -1
                                            : source[i].path.compare(destination[j].path);
        if (order < 0) {
            const std::string& path = source[i++].path;
            if (is_dir(path))
                script += "md C:\\BAK\\" + name(path) + "\r\n";
            else if (may_follow(path))
                holds.push_back({path, no_folder});
            else
                script += copy(path);
        } else if (order > 0) {
            const std::string& path = destination[j++].path;
            if (is_dir(path)) {
                if (!holds.empty() && holds.back().path == name(path))
                    holds.back().folder_at = removals.size();
                removals.push_back(name(path));
            } else {
                script += "del C:\\BAK\\" + path + "\r\n";
            }
            release();
        } else {
            const model_entry& s = source[i++];
            const model_entry& d = destination[j++];
            if (!is_dir(s.path) && s.stamp.compare(d.stamp) > 0)
                script += copy(s.path);
            release();
        }
    }
    release();
    for (auto r = removals.rbegin(); r != removals.rend(); ++r)
        script += "rd C:\\BAK\\" + *r + "\r\n";
    return script;
}

std::string list_bytes(const std::vector<model_entry>& entries)
{
    std::string bytes;
    for (const model_entry& e : entries)
        bytes += e.stamp + " " + e.path + "\r\n";
    return bytes;
}

// Each byte in a changed name, at the start of what changed and further in,
// across vector edges: the merge takes the path exactly when the byte at a
// time check that tells why finds nothing at fault.
TEST(VARIANT(merge), every_byte_in_a_changed_name_is_judged_as_the_path_check_does)
{
    const std::string separators = "\t\n\v\f\r\x1A ";
    for (int byte = 1; byte < 256; ++byte) {
        if (separators.find(static_cast<char>(byte)) != std::string::npos)
            continue;
        for (std::size_t shared : {1, 14, 31}) {
            for (std::size_t further : {0, 5, 15, 20}) {
                std::string before = "A" + std::string(shared - 1, 'B');
                std::string path = before + std::string(further, 'C') + static_cast<char>(byte) + "C";
                merge_result got = run_merge("1 " + before + "\r\n1 " + path + "\r\n", "");
                bool safe = find_path_fault(path.c_str(), path.size()).kind == path_fault_kind::none;
                EXPECT_EQ(got.status, safe ? merge_status::done : merge_status::list_failed)
                    << "byte " << byte << ", " << shared << " shared, " << further << " further";
            }
        }
    }
}

TEST(VARIANT(merge), agrees_with_a_plain_model_on_random_lists)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
        std::vector<std::string> pool;
        for (int k = 0; k < 60; ++k) {
            std::string path;
            for (unsigned piece = below(4) + 1; piece > 0; --piece) {
                path += std::string(below(12) + 1, 'A');
                path.back() = "AB"[below(2)];
                path += piece > 1 || below(3) == 0 ? "\\" : "";
            }
            pool.push_back(path);
        }
        std::sort(pool.begin(), pool.end());
        pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
        std::vector<model_entry> source, destination;
        for (const std::string& path : pool) {
            unsigned where = below(10);   // 0: source only, 1: destination only, else both
            if (where != 1)
                source.push_back({std::string(1, "123"[below(3)]), path});
            if (where != 0)
                destination.push_back({std::string(1, "123"[below(3)]), path});
        }
        merge_result got = run_merge(list_bytes(source), list_bytes(destination));
        ASSERT_EQ(got.status, merge_status::done) << "seed " << seed;
        std::string expected = model_script(source, destination);
        ASSERT_EQ(got.script, expected) << "seed " << seed;
        // The destination inside the source, in a folder neither list
        // holds: every entry is read on its own, to the same script.
        merge_result nested = run_merge(list_bytes(source), list_bytes(destination), "A:\\", "A:\\Z\\");
        for (std::size_t at = 0; (at = expected.find("C:\\BAK\\", at)) != std::string::npos; at += 5)
            expected.replace(at, 7, "A:\\Z\\");
        ASSERT_EQ(nested.status, merge_status::done) << "seed " << seed;
        ASSERT_EQ(nested.script, expected) << "seed " << seed;
    }
}

// Lists of a few thousand lines, mostly the same in both, with names of
// every length up to the longest a line holds: twin lines run across the
// reader's block edges and across the stretches its index is made in,
// and lines end anywhere in the word of token ends a line is read from,
// or past it.
TEST(VARIANT(merge), agrees_with_a_plain_model_on_long_lists)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
        std::vector<std::string> pool;
        while (pool.size() < 4000) {
            std::string path;
            for (unsigned piece = below(3) + 1; piece > 0; --piece) {
                std::string name(below(piece > 1 ? 8 : 30) + 1, 'A');
                for (char& c : name)
                    c = "ABCDEFGH_-~!"[below(12)];
                path += name + (piece > 1 || below(6) == 0 ? "\\" : "");
            }
            if (path.size() <= 99 && path[0] != '~')
                pool.push_back(path);
        }
        std::sort(pool.begin(), pool.end());
        pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
        std::vector<model_entry> source, destination;
        for (const std::string& path : pool) {
            unsigned where = below(40);   // 0: source only, 1: destination only, else both
            std::string stamp = "2024" + std::to_string(1000 + below(9000));
            if (where != 1)
                source.push_back({stamp, path});
            if (where != 0)
                destination.push_back({where == 2 ? "2020" + stamp.substr(4) : stamp, path});
        }
        merge_result got = run_merge(list_bytes(source), list_bytes(destination));
        ASSERT_EQ(got.status, merge_status::done) << "seed " << seed;
        ASSERT_EQ(got.script, model_script(source, destination)) << "seed " << seed;
    }
}

} // namespace
