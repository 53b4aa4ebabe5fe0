// The vector build of the tool and the portable word build write the same
// bytes: on every pair of fixture lists, on the fuzz corpus, and on seeded
// random pairs made to reach the scanner's edges (long shared prefixes,
// tokens of every length, the bytes the checks look for, names in
// Shift_JIS).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

struct list_pair {
    std::string name, source, destination;
};

std::vector<list_pair> fixture_pairs()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(TREVOLK_FIXTURES))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<list_pair> pairs;
    for (const std::string& a : names)
        for (const std::string& b : names)
            pairs.push_back({a + " with " + b, read_bytes(std::string(TREVOLK_FIXTURES) + "/" + a),
                             read_bytes(std::string(TREVOLK_FIXTURES) + "/" + b)});
    return pairs;
}

// A fuzz input is the source list, a zero byte, and the destination list.
std::vector<list_pair> corpus_pairs()
{
    std::vector<list_pair> pairs;
    for (const fs::directory_entry& entry : fs::directory_iterator(TREVOLK_FUZZ_CORPUS)) {
        std::string bytes = read_bytes(entry.path().string());
        std::size_t split = bytes.find('\0');
        pairs.push_back({entry.path().filename().string(), bytes.substr(0, split),
                         split == std::string::npos ? "" : bytes.substr(split + 1)});
    }
    return pairs;
}

// Sorted lists from one pool of paths, most of them in both with a stamp
// that often agrees, the paths alike so that they share prefixes
// that end anywhere in a vector, with now and then a byte that a check
// refuses or the writer doubles.
std::string random_list(std::mt19937& random, const std::vector<std::string>& pool, bool source)
{
    std::string list;
    for (const std::string& path : pool) {
        unsigned where = random() % 8;
        if ((source && where == 0) || (!source && where == 1))
            continue;
        list += std::string(1, "12"[random() % 2]) + (random() % 2 ? " " : "\t") + path +
                (random() % 4 ? "\r\n" : "\n");
    }
    return list;
}

std::vector<list_pair> random_pairs()
{
    static const std::string odd[] = {"%", "*", "?", ",", "+", ":", ";", "<", "=", ">", "/", "\"",
                                      "\x7F", "\x01", "|", "\x83\x7C", "\x95\\", ".", "..", "NUL",
                                      "con.x", "COM4", "\x1A", "\r", "\xEF\xBB\xBF"};
    // Shift_JIS characters of every kind: second bytes 0x5C and 0x7C, lead
    // bytes as second bytes, half-width katakana, runs of lead bytes.
    static const std::string japanese[] = {"\x83\x5C", "\x95\x7C", "\x82\xA0", "\x88\x9F", "\xE0\x40",
                                           "\xB1", "\xB1\xDF", "\x9F\xE0\x81\x40", "\x83\x83\x83\x7C"};
    std::vector<list_pair> pairs;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        std::set<std::string> paths;
        while (paths.size() < 40) {
            std::string path;
            for (unsigned piece = random() % 4 + 1; piece > 0; --piece) {
                path += std::string(random() % 12 + 1, 'A');
                path.back() = "ABC"[random() % 3];
                // Every other seed names its files in Japanese as well.
                if (seed % 2 == 0 && random() % 2 == 0)
                    path += japanese[random() % std::size(japanese)];
                if (random() % 100 == 0)
                    path += odd[random() % std::size(odd)];
                path += piece > 1 || random() % 3 == 0 ? "\\" : "";
            }
            paths.insert(path.substr(0, random() % 400 == 0 ? 120 : 99));
        }
        std::vector<std::string> pool(paths.begin(), paths.end());
        pairs.push_back({"seed " + std::to_string(seed), random_list(random, pool, true),
                         random_list(random, pool, false)});
    }
    return pairs;
}

// A run that the machine cut short: never started, or killed (SIGKILL
// is what the kernel's out-of-memory killer sends, and the tool sends it
// never). Its empty streams say nothing of the build.
bool cut_short(const command_run& run)
{
    return run.status == not_started || run.status == 128 + SIGKILL;
}

// Runs `program` on the lists in `dir`, up to three times more while the
// machine cuts its run short; each rerun noted in the test's log.
command_run run_build(const char* program, const std::string& dir)
{
    const std::vector<std::string> args = {"A:\\", "src.lst", "C:\\BAK\\", "dst.lst"};
    command_run run = run_command(program, dir, args);
    for (int attempt = 0; attempt < 3 && cut_short(run); ++attempt) {
        std::fprintf(stderr, "run again: %s ended with status %d\n", program, run.status);
        run = run_command(program, dir, args);
    }
    return run;
}

// Both runs whole, for a failure that says which build did what.
std::string shown(const command_run& vector, const command_run& word)
{
    std::ostringstream text;
    for (const auto& [name, run] : {std::pair{"vector", &vector}, std::pair{"word", &word}})
        text << "\n" << name << " build: status " << run->status << "\n  out: "
             << ::testing::PrintToString(run->out) << "\n  err: " << ::testing::PrintToString(run->err);
    return text.str();
}

TEST(builds_agree, on_fixtures_corpus_and_random_lists)
{
    std::vector<list_pair> pairs = fixture_pairs();
    for (std::vector<list_pair> more : {corpus_pairs(), random_pairs()})
        pairs.insert(pairs.end(), more.begin(), more.end());
    scratch_dir dir;
    for (const list_pair& pair : pairs) {
        write_bytes(dir.file("src.lst"), pair.source);
        write_bytes(dir.file("dst.lst"), pair.destination);
        command_run vector = run_build(TREVOLK_TOOL, dir.path);
        command_run word = run_build(TREVOLK_PORTABLE_TOOL, dir.path);
        ASSERT_FALSE(cut_short(vector) || cut_short(word)) << pair.name << shown(vector, word);
        ASSERT_TRUE(vector.out == word.out && vector.err == word.err && vector.status == word.status)
            << pair.name << shown(vector, word);
    }
}

} // namespace
