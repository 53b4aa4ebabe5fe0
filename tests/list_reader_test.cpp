// The list reader: tokens, carriage returns, Ctrl-Z, the lone last token,
// block boundaries, and the checks that refuse an entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "list_from_bytes.h"
#include "dos_path.h"
#include "list_reader.h"
#include "case_name.h"
#include "variant.h"

namespace {

using namespace std::string_literals;

struct read_outcome {
    std::vector<std::string> entries;   // "stamp|path" for each entry read
    read_status last;                   // the status that ended the reading
    unsigned long line;                 // failure line, 0 for the end of the list
};

// Reads a whole list held in memory by calling read_entry on one entry object until it returns
// anything but read_status::entry. It also makes checks of its own on how the reading ended, so
// each test that calls it runs those too.
read_outcome read_all(const std::string& bytes)
{
    list_file list;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only stand in functions that
    // return void.
    EXPECT_TRUE(open_list_bytes(list, bytes));
    read_outcome result{{}, read_status::entry, 0};
    list_entry entry{};
    for (;;) {
        result.last = read_entry(list, entry);
        if (result.last != read_status::entry)
            break;
        // The strings are built from the stored lengths, not up to a terminator, so a zero byte
        // inside a stamp stays in the result and can be compared.
        result.entries.push_back(std::string(entry.stamp, entry.stamp_length) + "|" +
                                 std::string(entry.path, entry.path_length));
    }
    // This must hold after every kind of stop, failures included, and not just at the end of the
    // list.
    EXPECT_TRUE(at_end(entry));
    // Only a normal end is read a second time. The line is taken from the entry only after a
    // failure, so it keeps its 0 for a list that simply ended.
    if (result.last == read_status::end_of_list)
        EXPECT_EQ(read_entry(list, entry), read_status::end_of_list);   // and stays there
    else
        result.line = entry.line;
    return result;
}

// The bytes are a std::string because a list may hold zero bytes. A literal with one in it needs
// the s suffix, since building from a plain char pointer would stop at the first zero.
struct reader_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> entries;
    read_status last;
    unsigned long line;
};

// The longest stamp the reader takes: the cases accept these 19 bytes and expect too_long when one
// more digit follows.
const std::string stamp19(19, '9');
// The longest path, 98 letters and a backslash making 99 bytes. With an X added it is 100 bytes
// and refused.
const std::string path99 = std::string(98, 'P') + "\\";
// Whatever precedes the token, to put it across the reader's block edge.
const std::string to_block_edge(64 * 1024 - 3, ' ');

const std::vector<reader_case> reader_cases = {
    {"empty file", "", {}, read_status::end_of_list, 0},
    {"white space only", " \t\r\n\v\f \r\n", {}, read_status::end_of_list, 0},
    {"ctrl_z first", "\x1A" "1 A.TXT\r\n", {}, read_status::end_of_list, 0},
    {"one entry a line, CR LF", "1 A\r\n2 B\r\n", {"1|A", "2|B"}, read_status::end_of_list, 0},
    {"bare LF, no last line end", "1 A\n2 B", {"1|A", "2|B"}, read_status::end_of_list, 0},
    {"two entries on a line", "1 A 2 B\r\n", {"1|A", "2|B"}, read_status::end_of_list, 0},
    {"entry split over lines", "1\r\nA\r\n2\n\tB", {"1|A", "2|B"}, read_status::end_of_list, 0},
    {"lone last token", "1 A\r\n2", {"1|A"}, read_status::end_of_list, 0},
    {"CR inside tokens vanishes", "1\r2 A\rB\r\n", {"12|AB"}, read_status::end_of_list, 0},
    {"bytes after ctrl_z unread", "1 A\r\n\x1A" "2 B\r\n", {"1|A"}, read_status::end_of_list, 0},
    {"ctrl_z ends a token", "1 AB\x1A" "C 2 D", {"1|AB"}, read_status::end_of_list, 0},
    {"Shift_JIS path bytes", "1 \x83\x7C\x95\\\\\x82\xA0.TXT", {"1|\x83\x7C\x95\\\\\x82\xA0.TXT"},
     read_status::end_of_list, 0},
    {"control and zero bytes in a stamp", "1\x01\x00" "2 A"s, {"1\x01\x00" "2|A"s},
     read_status::end_of_list, 0},
    {"longest stamp and path", stamp19 + " " + path99, {stamp19 + "|" + path99},
     read_status::end_of_list, 0},
    {"tokens across the block edge", to_block_edge + "1234 AB\rCD\r\n5 E",
     {"1234|ABCD", "5|E"}, read_status::end_of_list, 0},
    {"carriage return first in a block", to_block_edge + "1 A\rB", {"1|AB"},
     read_status::end_of_list, 0},
    {"stamp too long", "1 A\r\n" + stamp19 + "0 B\r\n", {"1|A"}, read_status::too_long, 2},
    {"path too long", "1 A\n2\n" + path99 + "X\n", {"1|A"}, read_status::too_long, 3},
    {"long token across the block edge", to_block_edge + "1 " + path99 + "X", {},
     read_status::too_long, 1},
    {"bad path on its line", "1 A\r\n2 B\r\n3 *.*\r\n", {"1|A", "2|B"}, read_status::bad_path, 3},
    {"zero byte in a path", "1 A\x00" "B"s, {}, read_status::bad_path, 1},
    {"path out of order", "1 B\r\n2 A\r\n", {"1|B"}, read_status::not_sorted, 2},
    {"path repeated", "1 A\r\n2 A\r\n", {"1|A"}, read_status::not_sorted, 2},
    {"directory after its own name as a file", "1 A\\\r\n1 A\r\n", {"1|A\\"},
     read_status::not_sorted, 2},
    {"bytes compared unsigned", "1 \x82\xA0\r\n1 Z\r\n", {"1|\x82\xA0"}, read_status::not_sorted,
     2},
    {"length checked before the path", "1 B\n" + stamp19 + "9 *", {"1|B"}, read_status::too_long,
     2},
    // A path is checked where it differs from the one before it.
    {"full stops after a shared folder", "1 A\\\n1 A\\..\n", {"1|A\\"}, read_status::bad_path, 2},
    {"full stops after a shared name", "1 A\\B\n1 A\\B\\.\n", {"1|A\\B"}, read_status::bad_path, 2},
    {"full stops in a shared piece", "1 ..A\n1 ..\\\n", {"1|..A"}, read_status::bad_path, 2},
    {"full stops as a prefix, bad before unsorted", "1 A\\..X\n1 A\\..\n", {"1|A\\..X"},
     read_status::bad_path, 2},
    {"pipe after a shared Shift_JIS character", "1 \x83\x7C\n1 \x83\x7C|\n", {"1|\x83\x7C"},
     read_status::bad_path, 2},
    {"caret after a shared Shift_JIS character", "1 \x83^\n1 \x83^^\n", {"1|\x83^"},
     read_status::bad_path, 2},
    {"ampersand after a shared name", "1 A\n1 A&B\n", {"1|A"}, read_status::bad_path, 2},
    // A shared lead byte whose second byte changed, and one that the
    // folder's backslash follows.
    {"lead byte before a byte no second byte is", "1 A\x81\x40\n1 A\x81\xFD\n", {"1|A\x81\x40"},
     read_status::bad_path, 2},
    {"lead byte before a byte no second byte is, bad before unsorted", "1 A\x81\x40\n1 A\x81" "0\n",
     {"1|A\x81\x40"}, read_status::bad_path, 2},
    {"lead byte before a folder's backslash", "1 A\x81\x40\n1 A\x81\\\n", {"1|A\x81\x40"},
     read_status::bad_path, 2},
    {"lead byte before a folder's backslash, bad before unsorted", "1 \x95\\X\n1 \x95\\\n",
     {"1|\x95\\X"}, read_status::bad_path, 2},
    {"lead byte ending the path", "1 A\n1 B\x9F\n", {"1|A"}, read_status::bad_path, 2},
    {"full stops inside names pass", "1 A..\\\n1 A..\\B..C\n1 A.B\n",
     {"1|A..\\", "1|A..\\B..C", "1|A.B"}, read_status::end_of_list, 0},
    {"path checked before the order", "1 B\n1 *", {"1|B"}, read_status::bad_path, 2},
    {"device name after a shared folder", "1 A\\\n1 A\\NUL.TXT\n", {"1|A\\"},
     read_status::bad_path, 2},
    {"device name made by a new last byte", "1 A\\CO\n1 A\\COn\n", {"1|A\\CO"},
     read_status::bad_path, 2},
    {"device name as a folder in a shared prefix", "1 AUX\n1 AUX\\\n", {}, read_status::bad_path, 1},
    {"byte-order mark at the start skipped", "\xEF\xBB\xBF" "1 A\r\n", {"1|A"},
     read_status::end_of_list, 0},
    {"byte-order mark elsewhere is token bytes", "1 A\r\n\xEF\xBB\xBF" "2 B", {"1|A", "\xEF\xBB\xBF" "2|B"},
     read_status::end_of_list, 0},
    {"half a byte-order mark is token bytes", "\xEF\xBB" "1 A", {"\xEF\xBB" "1|A"},
     read_status::end_of_list, 0},
    // After the UTF-8 byte-order mark, ASCII is read as in any list and the
    // first token with a byte from 0x80 on stops the list.
    {"UTF-8 path after the mark", "\xEF\xBB\xBF" "1 A\r\n2 B\\\r\n3 B\\\xE8\xA1\xA8.DOC\r\n",
     {"1|A", "2|B\\"}, read_status::saved_as_utf8, 3},
    {"UTF-8 stamp after the mark", "\xEF\xBB\xBF" "1 A\n\n\xC3\xA9 B\n", {"1|A"}, read_status::saved_as_utf8,
     3},
    {"UTF-8 lone last token after the mark", "\xEF\xBB\xBF" "1 A\n\xE8\xA1\xA8", {"1|A"},
     read_status::saved_as_utf8, 2},
    {"UTF-8 path too long after the mark", "\xEF\xBB\xBF" "1 " + std::string(60, 'A') + std::string(60, '\xA8'),
     {}, read_status::saved_as_utf8, 1},
    {"UTF-8 before a path DOS misreads", "\xEF\xBB\xBF" "1 \xE3\x81\x82*\n", {}, read_status::saved_as_utf8,
     1},
    {"UTF-8 across the block edge after the mark", "\xEF\xBB\xBF" + to_block_edge.substr(3) + "1 A\xE8\xA1\xA8",
     {}, read_status::saved_as_utf8, 1},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of reader_case.
// Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

class VARIANT(reader_test) : public ::testing::TestWithParam<reader_case> {};

// The three checks do not stop one another, so a wrong case shows its entries, status and line
// together.
TEST_P(VARIANT(reader_test), reads_entries_in_order)
{
    const reader_case& c = GetParam();
    read_outcome got = read_all(c.bytes);
    EXPECT_EQ(got.entries, c.entries);
    EXPECT_EQ(got.last, c.last);
    EXPECT_EQ(got.line, c.line);
}

VARIANT_INSTANTIATE(cases, VARIANT(reader_test), ::testing::ValuesIn(reader_cases),
                         case_name<reader_case>);

// The first read gives 1 and A. The second finds 77 with no path after it, which ends the list but
// leaves 77 in the stamp as a terminated string. A caller therefore can't tell the end by an empty
// stamp and has to ask at_end.
TEST(VARIANT(reader), lone_last_token_stays_in_the_stamp)
{
    list_file list;
    ASSERT_TRUE(open_list_bytes(list, "1 A 77"));
    list_entry entry{};
    ASSERT_EQ(read_entry(list, entry), read_status::entry);
    EXPECT_EQ(read_entry(list, entry), read_status::end_of_list);
    EXPECT_STREQ(entry.stamp, "77");
    EXPECT_TRUE(at_end(entry));
}

// Opening the directory succeeds and the failure shows only at the first read. That read must not
// pass for an empty list, although at_end holds after it just as it does after a normal end.
TEST(VARIANT(reader), directory_is_a_read_error_not_an_end)
{
    list_file list;
    // Starts as true so that the check for false below proves open_list sets the flag itself.
    bool out_of_memory = true;
    ASSERT_TRUE(open_list(list, TREVOLK_TEST_DIRECTORY, out_of_memory));
    EXPECT_FALSE(out_of_memory);
    list_entry entry{};
    EXPECT_EQ(read_entry(list, entry), read_status::read_error);
    EXPECT_TRUE(at_end(entry));
}

// A false result with out_of_memory also false is how a caller tells a file that can't be opened
// from a lack of memory. The test needs a working directory without a file of this name.
TEST(VARIANT(reader), missing_file_does_not_open)
{
    list_file list;
    bool out_of_memory = true;
    EXPECT_FALSE(open_list(list, "no such list.lst", out_of_memory));
    EXPECT_FALSE(out_of_memory);
}

// Every byte that can stand in a token, at every position of a long path,
// checked whole and as the entry after one that shares the path up to a
// few bytes before it: the reader looks only at the part that differs.
TEST(VARIANT(reader), every_byte_at_every_position)
{
    // Thirty bytes, with backslashes at 10 and 20 and the digits 0 and 1 at the end. The digits
    // matter to the lead byte rule below, as they are too low to be a second byte.
    const std::string base = "ABCDEFGHIJ\\KLMNOPQRS\\TUVWXYZ01";
    for (int b = 0; b < 256; ++b) {
        // Carriage return falls in this range as well: inside a token it is dropped, so the path
        // read back would lack the byte under test.
        if ((b >= 0x09 && b <= 0x0D) || b == 0x1A || b == 0x20)
            continue;   // white space and Ctrl-Z end a token
        for (std::size_t at = 0; at < base.size(); ++at) {
            std::string path = base;
            path[at] = static_cast<char>(b);
            // A lead byte pairs with a letter or a backslash after it.
            bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            // A lead byte is alone at positions 27 and 28, where a digit follows, and at 29, where
            // the path ends. At 9 and 19 it pairs with the backslash after it and is accepted.
            bool lone_lead = lead && (at + 1 == base.size() || base[at + 1] < 0x40);
            // Works out the expected answer apart from the reader. The byte 0xFF and the backslash
            // are refused only at position 0; further in, both are accepted.
            bool safe = !(b < 0x20 || b == 0x7F || (b != 0 && std::strchr("\"&*+,/:;<=>?^|", b)) ||
                          (at == 0 && (b == 0xFF || b == '\\')) || lone_lead);
            EXPECT_EQ(path_is_safe(path.data(), path.size()), safe) << b << " at " << at;
            for (std::size_t before : {0, 5, 13, 20}) {
                // The earlier path would be empty here. Position 0 is therefore tested only by the
                // whole-path check above.
                if (before >= at)
                    continue;
                // The first entry is the path cut off before the byte under test, so it is
                // accepted itself and sorts before the full path. With at 12 and before 5 it is
                // the first 7 bytes, ABCDEFG. Only the second entry can fail, which gives two
                // entries or one.
                read_outcome got = read_all("1 " + path.substr(0, at - before) + "\r\n1 " + path + "\r\n");
                ASSERT_EQ(got.entries.size(), safe ? 2u : 1u) << b << " at " << at << " less " << before;
                if (!safe) {
                    EXPECT_EQ(got.last, read_status::bad_path) << b << " at " << at << " less " << before;
                }
            }
        }
    }
}

// Tokens of every length a field takes, so that they end anywhere in a
// vector, each followed by every way a token can end.
TEST(VARIANT(reader), token_ends_at_every_length)
{
    const std::vector<std::string> endings = {" ", "\n", "\r\n", "\t", "\v", "\r\r\n", "\x1A", ""};
    // Neither 0x80 nor 0xFF is a lead byte, so the repeated pattern can be cut at any length
    // without leaving half a character. It begins with A because 0xFF and a backslash can't come
    // first.
    const std::string path_bytes = "A\x80\xFF\\9~";
    for (std::size_t length = 1; length <= path_capacity; ++length) {
        // The remainder plus one stays between 1 and stamp_capacity, so the stamp is never empty
        // or too long while the path grows.
        std::string stamp(length % stamp_capacity + 1, '7');
        std::string path;
        for (std::size_t i = 0; i < length; ++i)
            path += path_bytes[i % path_bytes.size()];
        for (const std::string& ending : endings) {
            // Ctrl-Z and the empty ending finish the list, so no second entry can follow them.
            bool more = ending != "\x1A" && !ending.empty();
            // An ending that finishes the list can't stand between stamp and path, so a space
            // takes its place there. The entry added after the other endings has the path Z, which
            // sorts after every path here because they all begin with A.
            read_outcome got = read_all(stamp + (more ? ending : " ") + path + ending + (more ? "1 Z" : ""));
            std::vector<std::string> expected = {stamp + "|" + path};
            if (more)
                expected.push_back("1|Z");
            // The ending is shown as the number of its first byte, since most endings are control
            // characters; 0 stands for the empty one.
            EXPECT_EQ(got.entries, expected) << length << " " << int(ending.empty() ? 0 : ending[0]);
            EXPECT_EQ(got.last, read_status::end_of_list);
        }
    }
}

} // namespace
