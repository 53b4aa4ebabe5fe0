// The trees of the round trips: a seeded pair of source and destination
// trees that differ in every way the tool handles, what the destination must
// hold after the script, and the trees made on disk and read back.
#ifndef TREVOLK_TESTS_ROUND_TRIP_TREES_H
#define TREVOLK_TESTS_ROUND_TRIP_TREES_H

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "run_command.h"

namespace round_trip_trees {

namespace fs = std::filesystem;
using file_time = fs::file_time_type;

inline file_time day(int d)
{
    return file_time::clock::from_sys(
        std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2020} / 1 / d}});
}

// What one tree holds: relative paths with '/' (UTF-8 on disk), a folder's
// with its trailing one and its contents empty.
struct tree_entry {
    bool directory;
    std::string contents;
    file_time written;
};
using tree = std::map<std::string, tree_entry>;

inline void make_tree(const fs::path& top, const tree& entries)
{
    fs::create_directories(top);
    for (const auto& [path, entry] : entries) {
        if (entry.directory)
            fs::create_directories(top / path);
        else
            write_bytes((top / path).string(), entry.contents);
    }
    // Times last, deepest first: making an entry changes its folder's time.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        fs::last_write_time(top / it->first, it->second.written);
}

// Everything below `top` as names and contents, times left out.
inline std::map<std::string, std::string> read_tree(const fs::path& top)
{
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        std::string path = fs::relative(entry.path(), top).generic_string();
        found[path] = entry.is_directory() ? "<dir>" : read_bytes(entry.path().string());
    }
    return found;
}

// What `entries` look like to read_tree.
inline std::map<std::string, std::string> contents_of(const tree& entries)
{
    std::map<std::string, std::string> contents;
    for (const auto& [path, entry] : entries) {
        std::string name = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        contents[name] = entry.directory ? "<dir>" : entry.contents;
    }
    return contents;
}

// A character of a name: its UTF-8 spelling on disk and how many bytes it
// takes in Shift_JIS, where the 8.3 limits count.
struct name_piece {
    const char* utf8;
    std::size_t sjis_bytes;
    bool ends_in_5c;   // its Shift_JIS second byte is 0x5C, a backslash to a byte reader
};

// Japanese characters whose Shift_JIS bytes a byte-minded reader misreads:
// second bytes that are a backslash (ソ 83 5C, 表 95 5C, 十 8F 5C), a pipe
// (ポ 83 7C), a bracket (ー 81 5B) or a small letter (ヂ 83 61), and
// half-width katakana, one byte of 0xA1 to 0xDF (ｱ B1, ﾃ C3).
inline const std::vector<name_piece>& japanese_pieces()
{
    static const std::vector<name_piece> pieces = {
        {"\xE3\x82\xBD", 2, true},  {"\xE8\xA1\xA8", 2, true},  {"\xE5\x8D\x81", 2, true},
        {"\xE3\x83\x9D", 2, false}, {"\xE3\x83\xBC", 2, false}, {"\xE3\x83\x82", 2, false},
        {"\xE6\xBC\xA2", 2, false}, {"\xEF\xBD\xB1", 1, false}, {"\xEF\xBE\x83", 1, false},
    };
    return pieces;
}

// ソ and ポ, which every Japanese plan holds in its names.
inline const std::string katakana_so = "\xE3\x82\xBD";
inline const std::string katakana_po = "\xE3\x83\x9D";

// 8.3 names with the punctuation DOS allows, never a device name; with
// `japanese`, Japanese characters among the letters (DOSBox refuses them).
struct name_maker {
    std::mt19937 random;
    bool japanese;
    std::set<std::string> used;

    std::string pick(const char* from, std::size_t count)
    {
        std::string text;
        std::size_t size = std::char_traits<char>::length(from);
        for (std::size_t i = 0; i < count; ++i)
            text += from[random() % size];
        return text;
    }

    // A base of 1 to 8 Shift_JIS bytes, a letter or a Japanese character
    // first. A file's name never ends in byte 0x5C (the list would read it
    // as a folder): a letter follows such a last character.
    std::string base(bool may_end_in_5c)
    {
        std::size_t room = 1 + random() % 7;
        std::string text;
        bool last_ends_in_5c = false;
        for (std::size_t bytes = 0; bytes < room;) {
            const name_piece* piece = nullptr;
            if (japanese && random() % 3 == 0)
                piece = &japanese_pieces()[random() % japanese_pieces().size()];
            if (piece != nullptr && bytes + piece->sjis_bytes <= room) {
                text += piece->utf8;
                bytes += piece->sjis_bytes;
                last_ends_in_5c = piece->ends_in_5c;
            } else {
                text += bytes == 0 ? pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1)
                                   : pick("ABCXYZ0189%~!{}'-_@#$()", 1);
                bytes += 1;
                last_ends_in_5c = false;
            }
        }
        if (last_ends_in_5c && !may_end_in_5c)
            text += "A";
        return text;
    }

    bool usable(const std::string& name, const std::string& base_name)
    {
        static const char* const devices[] = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "LPT1",
                                              "LPT2", "CLOCK$"};
        for (const char* d : devices)
            if (base_name == d)
                return false;
        // A tilde before a digit reads as a shortened long name.
        for (std::size_t i = 0; i + 1 < name.size(); ++i)
            if (name[i] == '~' && std::isdigit(static_cast<unsigned char>(name[i + 1])))
                return false;
        return used.insert(name).second;
    }

    std::string make(bool may_end_in_5c, bool with_extension)
    {
        for (;;) {
            std::string base_name = base(may_end_in_5c);
            std::string name = base_name;
            if (with_extension)
                name += "." + pick("TXT%!{}'~", 1 + random() % 3);
            if (usable(name, base_name))
                return name;
        }
    }

    std::string folder() { return make(true, false); }
    std::string file() { return make(false, true); }
    // A name with no extension for a file in one tree and a folder in the other.
    std::string bare_file() { return make(false, false); }
};

struct round_trip_plan {
    tree source;
    tree destination;
    tree expected;   // the destination after the script
};

// A pair of trees that differ in every way the tool handles, each kind at
// least once (a folder replaced by a file and a file by a folder among
// them), the rest chosen by `seed`. With `japanese`, names hold Japanese
// characters too, ソ and ポ among them in every kind of command.
inline round_trip_plan plan_trees(unsigned seed, bool japanese)
{
    name_maker names{std::mt19937(seed), japanese, {}};
    std::mt19937& random = names.random;
    round_trip_plan plan;
    auto both = [&](const std::string& path, const tree_entry& entry) {
        plan.source[path] = plan.destination[path] = plan.expected[path] = entry;
    };
    auto source_only = [&](const std::string& path, const tree_entry& entry) {
        plan.source[path] = plan.expected[path] = entry;
    };
    auto file = [&](const std::string& text, file_time when) { return tree_entry{false, text, when}; };
    const tree_entry folder{true, "", day(2)};

    if (japanese) {
        // ソ and ポ in a folder made (its name ending in byte 0x5C), a file
        // copied into it, a file copied over, a file deleted and a folder
        // removed; their names kept from the random ones.
        const std::string so = katakana_so, po = katakana_po;
        for (const std::string& name : {po + so, so + po + ".TXT", so + ".TXT", so + po, po + ".TXT"})
            names.used.insert(name);
        source_only(po + so + "/", folder);
        source_only(po + so + "/" + so + po + ".TXT", file("so po", day(2)));
        source_only(so + ".TXT", file("so, newer", day(3)));
        plan.destination[so + ".TXT"] = file("so, older", day(2));
        plan.destination[so + po + "/"] = folder;
        plan.destination[so + po + "/" + po + ".TXT"] = file("po", day(1));
    }

    std::vector<std::string> shared_dirs = {""};
    for (int i = 0; i < 3; ++i) {
        std::string dir = names.folder() + "/";
        both(dir, folder);
        shared_dirs.push_back(dir);
        if (random() % 2) {
            std::string sub = dir + names.folder() + "/";
            both(sub, folder);
            shared_dirs.push_back(sub);
        }
    }
    for (std::size_t i = 0; i < shared_dirs.size() * 4; ++i) {
        const std::string& dir = shared_dirs[random() % shared_dirs.size()];
        std::string path = dir + names.file();
        std::string text = "file " + path + " " + std::to_string(random());
        switch (i < 5 ? i : random() % 5) {
        case 0:   // the same in both
            both(path, file(text, day(2)));
            break;
        case 1:   // only in the source: copied
            source_only(path, file(text, day(2)));
            break;
        case 2:   // only in the destination: deleted
            plan.destination[path] = file(text, day(2));
            break;
        case 3:   // newer in the source: copied over
            source_only(path, file(text, day(3)));
            plan.destination[path] = file("older " + text, day(2));
            break;
        case 4:   // newer in the destination: left as it is
            plan.source[path] = file(text, day(2));
            plan.destination[path] = plan.expected[path] = file("newer " + text, day(3));
            break;
        }
    }
    // Destination-only folders two deep, with files: deleted, then removed.
    std::string old_dir = names.folder() + "/";
    std::string old_sub = old_dir + names.folder() + "/";
    plan.destination[old_dir] = plan.destination[old_sub] = folder;
    plan.destination[old_dir + names.file()] = file("old", day(1));
    plan.destination[old_sub + names.file()] = file("old", day(1));
    // A source folder where the destination has a file of that name.
    std::string clash = names.bare_file();
    plan.destination[clash] = file("a file in the way", day(1));
    source_only(clash + "/", folder);
    source_only(clash + "/" + names.file(), file("in the new folder", day(2)));
    // A source file where the destination has a folder of that name, with a
    // file and a folder holding a file in it, and a file between the two in
    // list order: the copy must wait until the folder is gone.
    std::string replaced = names.bare_file();
    std::string sub = replaced + "/" + names.folder() + "/";
    plan.destination[replaced + "/"] = plan.destination[sub] = folder;
    plan.destination[replaced + "/" + names.file()] = file("inside", day(1));
    plan.destination[sub + names.file()] = file("deeper", day(1));
    if (names.used.insert(replaced + ".OLD").second)
        plan.destination[replaced + ".OLD"] = file("beside", day(1));
    source_only(replaced, file("now a file", day(2)));
    return plan;
}

} // namespace round_trip_trees

#endif
