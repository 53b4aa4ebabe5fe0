// Seeded trees for the list maker, made on disk from a shape: folders
// deep or wide, one large folder, Japanese names, names refused in many
// folders at once, links that reach a folder a second time or one that
// holds them. The same seed makes the same tree.
#ifndef TREVOLK_TESTS_SEEDED_TREE_H
#define TREVOLK_TESTS_SEEDED_TREE_H

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run_command.h"

namespace seeded_tree {

namespace fs = std::filesystem;

struct shape {
    unsigned seed;
    int folders;      // each made in one made before it
    int deepest;      // folders at most this many below the top
    int files;        // spread over the folders
    int big_folder;   // files of one more folder, below the others; 0: none
    bool japanese;    // some names in Japanese
    int refused;      // names DOS cannot hold, spread over the folders
    int links;        // links to folders, anywhere
};

// Katakana and kanji whose Shift_JIS second byte is no backslash: テ ス ト
// ポ タ 日 本 漢.
inline const std::vector<std::string>& japanese_characters()
{
    static const std::vector<std::string> characters = {
        "\xE3\x83\x86", "\xE3\x82\xB9", "\xE3\x83\x88", "\xE3\x83\x9D",
        "\xE3\x82\xBF", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE6\xBC\xA2",
    };
    return characters;
}

// Names that DOS cannot hold, each for another reason.
inline const std::vector<std::string>& refused_names()
{
    static const std::vector<std::string> names = {"A B", "LONGNAME9.TXT", "CON.TXT", "A;B",
                                                   "A.HTML", ".PROFILE"};
    return names;
}

struct maker {
    std::mt19937 random;
    const shape& wanted;
    std::set<std::string> used;   // every path made, in capitals as DOS sees it

    std::string letters(std::size_t count)
    {
        static const char pool[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += pool[random() % (sizeof pool - 1)];
        return text;
    }

    // An 8.3 name, in small letters now and then, Japanese where asked:
    // never a device, never the same as another of its folder to DOS.
    std::string name(const std::string& folder, bool extension)
    {
        for (;;) {
            std::string base;
            if (wanted.japanese && random() % 3 == 0) {
                for (std::size_t i = 1 + random() % 3; i > 0; --i)
                    base += japanese_characters()[random() % japanese_characters().size()];
            } else {
                base = letters(3 + random() % 6);
            }
            std::string dos = base + (extension ? "." + letters(3) : "");
            if (!used.insert(folder + dos).second || dos.rfind("CON", 0) == 0 ||
                dos.rfind("PRN", 0) == 0 || dos.rfind("AUX", 0) == 0 || dos.rfind("NUL", 0) == 0 ||
                dos.rfind("COM", 0) == 0 || dos.rfind("LPT", 0) == 0 || dos.rfind("CLOCK", 0) == 0)
                continue;
            if (random() % 4 == 0)
                for (char& c : dos)
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c - 'A' + 'a');
            return dos;
        }
    }
};

inline int depth_of(const std::string& folder)
{
    int depth = 0;
    for (char c : folder)
        depth += c == '/';
    return depth;
}

// Makes the tree of `wanted` at `top`. Every time is one odd second of
// 2024, so that the stamps do not depend on when the test runs.
inline void make(const fs::path& top, const shape& wanted)
{
    maker make{std::mt19937(wanted.seed), wanted, {}};
    std::vector<std::string> folders{""};   // with their trailing '/'
    fs::create_directories(top);
    while (static_cast<int>(folders.size()) <= wanted.folders) {
        const std::string& parent = folders[make.random() % folders.size()];
        if (depth_of(parent) >= wanted.deepest)
            continue;
        std::string folder = parent + make.name(parent, false) + "/";
        fs::create_directory(top / folder);
        folders.push_back(folder);
    }
    for (int i = 0; i < wanted.files; ++i) {
        const std::string& folder = folders[make.random() % folders.size()];
        write_bytes((top / (folder + make.name(folder, true))).string(), "");
    }
    if (wanted.big_folder > 0) {
        std::string parent = folders[make.random() % folders.size()];
        while (!make.used.insert(parent + "BIG").second)
            parent = folders[make.random() % folders.size()];
        std::string big = parent + "BIG/";
        fs::create_directory(top / big);
        for (int i = 0; i < wanted.big_folder; ++i)
            write_bytes((top / big).string() + std::to_string(100000 + i), "");
    }
    for (int i = 0; i < wanted.refused; ++i) {
        const std::string& folder = folders[1 + make.random() % (folders.size() - 1)];
        const std::string& name = refused_names()[make.random() % refused_names().size()];
        if (make.used.insert(folder + name).second)
            write_bytes((top / (folder + name)).string(), "");
    }
    for (int i = 0; i < wanted.links; ++i) {
        const std::string& folder = folders[make.random() % folders.size()];
        const std::string& target = folders[make.random() % folders.size()];
        fs::path to = fs::relative(top / target, top / folder);
        fs::create_directory_symlink(to, top / (folder + make.name(folder, false)));
    }
    const auto odd_second = fs::file_time_type::clock::from_sys(
        std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::seconds{25689});
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
        if (!entry.is_symlink())
            fs::last_write_time(entry.path(), odd_second);
    fs::last_write_time(top, odd_second);
}

} // namespace seeded_tree

#endif
