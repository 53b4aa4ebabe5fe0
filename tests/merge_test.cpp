// The merge: which command each outcome writes, in which order, the held-back
// rd lines, the batch spelling of `%`, and a list that fails part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "list_from_bytes.h"
#include "merge.h"
#include "case_name.h"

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
     "del C:\\BAK\\OLD\\A\r\ndst.lst(3) : bad path\r\n", merge_status::list_failed},
    {"source out of order stops the script", "1 B\r\n1 A\r\n", "",
     "copy A:\\B C:\\BAK\\B\r\nsrc.lst(2) : not sorted\r\n", merge_status::list_failed},
    {"first entry too long", std::string(20, '1') + " A", "1 A",
     "src.lst(1) : entry too long\r\n", merge_status::list_failed},
};

void PrintTo(const merge_case& c, std::ostream* os) { *os << c.name; }

class merge_test : public ::testing::TestWithParam<merge_case> {};

TEST_P(merge_test, writes_the_script)
{
    const merge_case& c = GetParam();
    merge_result got = run_merge(c.source, c.destination);
    EXPECT_EQ(got.script, c.script);
    EXPECT_EQ(got.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(cases, merge_test, ::testing::ValuesIn(merge_cases),
                         case_name<merge_case>);

TEST(merge, prefixes_are_written_as_given)
{
    merge_result got = run_merge("1 D\\\r\n1 F\r\n", "1 G\r\n1 O\\\r\n", "A:", "%1");
    EXPECT_EQ(got.script, "md %1D\r\ncopy A:F %1F\r\ndel %1G\r\nrd %1O\r\n");
}

TEST(merge, line_longer_than_the_output_block)
{
    std::string drive(100000, 'D');
    merge_result got = run_merge("1 F\r\n", "", "A:", drive.c_str());
    EXPECT_EQ(got.script, "copy A:F " + drive + "F\r\n");
}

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
    std::size_t i = 0, j = 0;
    while (i < source.size() || j < destination.size()) {
        int order = i == source.size() ? 1 : j == destination.size() ? -1
                                            : source[i].path.compare(destination[j].path);
        if (order < 0) {
            const std::string& path = source[i++].path;
            script += is_dir(path) ? "md C:\\BAK\\" + name(path) + "\r\n"
                                   : "copy A:\\" + path + " C:\\BAK\\" + path + "\r\n";
        } else if (order > 0) {
            const std::string& path = destination[j++].path;
            if (is_dir(path))
                removals.push_back(name(path));
            else
                script += "del C:\\BAK\\" + path + "\r\n";
        } else {
            const model_entry& s = source[i++];
            const model_entry& d = destination[j++];
            if (!is_dir(s.path) && s.stamp.compare(d.stamp) > 0)
                script += "copy A:\\" + s.path + " C:\\BAK\\" + s.path + "\r\n";
        }
    }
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

TEST(merge, agrees_with_a_plain_model_on_random_lists)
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
        ASSERT_EQ(got.script, model_script(source, destination)) << "seed " << seed;
    }
}

} // namespace
