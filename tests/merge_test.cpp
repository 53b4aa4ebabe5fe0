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
#include "merge_cases.h"
#include "variant.h"

namespace {

using namespace merge_tables;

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

class VARIANT(merge_test) : public ::testing::TestWithParam<merge_case> {};

TEST_P(VARIANT(merge_test), writes_the_script)
{
    const merge_case& c = GetParam();
    merge_result got = run_merge(c.source, c.destination);
    EXPECT_EQ(got.script, c.script);
    EXPECT_EQ(got.status, c.stops ? merge_status::list_failed : merge_status::done);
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
        ASSERT_EQ(got.script, model_script(source, destination)) << "seed " << seed;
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
