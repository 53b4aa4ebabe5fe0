// trevolk-list: writes the list of a directory tree that trevolk reads.
//
//     trevolk-list DIR > LIST
//
// One entry a line, `STAMP PATH` and CR LF, for everything below DIR: PATH
// relative to DIR with backslashes, a directory with its trailing backslash,
// sorted in trevolk's byte order; STAMP the modification time in local time
// as YYYYMMDDhhmmss, rounded down to an even second as DOS keeps it.
//
// A name that trevolk could not take exactly as it is, or anything else
// that cannot be listed, is reported on the error stream and no list is
// written at all: an entry left out of a source list would become a `del`.
// Links are followed, as a DOS program sees the tree through them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "compare.h"
#include "dos_path.h"
#include "entry.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

struct listed_entry {
    std::string path;    // as written: backslashes, a directory with its trailing one
    std::string stamp;
};

struct listing {
    std::vector<listed_entry> entries;
    unsigned problems = 0;
};

void report(listing& list, const fs::path& where, const std::string& what)
{
    std::fprintf(stderr, "trevolk-list: %s: %s\n", where.string().c_str(), what.c_str());
    ++list.problems;
}

bool is_white_space(unsigned char c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// What keeps one name (a single piece of a path) out of a list, or empty.
std::string name_problem(const std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (is_white_space(c))
            return "name holds white space";
        if (is_lead_byte(c) && i + 1 < name.size() &&
            is_trail_byte(static_cast<unsigned char>(name[i + 1])))
            ++i;
        else if (c == '\\')
            return "name holds a backslash, which the list reads as a directory separator";
    }
    return "";
}

// What keeps a whole list path out of a list, or empty.
std::string path_problem(const std::string& path, bool is_directory)
{
    if (path.size() > path_capacity)
        return "path longer than 99 bytes";
    if (!path_is_safe(path.data(), path.size()))
        return "name that the DOS command interpreter would misread";
    if (!is_directory && path.back() == '\\')
        return "file name ending in byte 0x5C, which the list reads as a directory";
    return "";
}

// The modification time as 14 digits of local time, seconds rounded down
// to even.
bool stamp_of(const fs::path& where, std::string& stamp, std::error_code& error)
{
    fs::file_time_type written = fs::last_write_time(where, error);
    if (error)
        return false;
    auto system_time = std::chrono::floor<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(written));
    std::time_t seconds = std::chrono::system_clock::to_time_t(system_time);
    const std::tm* local = std::localtime(&seconds);
    if (local == nullptr) {
        error = std::make_error_code(std::errc::value_too_large);
        return false;
    }
    char digits[64];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", local->tm_year + 1900,
                  local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                  local->tm_sec / 2 * 2);
    stamp = digits;
    return true;
}

// Lists everything below `directory`, whose list path is `prefix`.
// `ancestors` holds the real paths of the directories being walked, so
// that a link back up the tree is reported instead of walked for ever.
void walk(listing& list, const fs::path& directory, const std::string& prefix,
          std::set<fs::path>& ancestors)
{
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) {
        report(list, directory, "cannot be read: " + error.message());
        return;
    }
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        const fs::path where = entries->path();
        const std::string name = where.filename().string();
        fs::file_status status = fs::status(where, error);   // follows links
        if (error) {
            report(list, where, fs::is_symlink(fs::symlink_status(where))
                                    ? "link to nothing"
                                    : "cannot be read: " + error.message());
            error.clear();
            continue;
        }
        bool is_directory = fs::is_directory(status);
        if (!is_directory && !fs::is_regular_file(status)) {
            report(list, where, "neither a file nor a directory");
            continue;
        }
        std::string path = prefix + name + (is_directory ? "\\" : "");
        std::string problem = name_problem(name);
        if (problem.empty())
            problem = path_problem(path, is_directory);
        if (!problem.empty())
            report(list, where, problem);

        listed_entry entry{path, ""};
        if (!stamp_of(where, entry.stamp, error)) {
            report(list, where, "no modification time: " + error.message());
            error.clear();
        } else if (problem.empty()) {
            list.entries.push_back(entry);
        }

        if (is_directory) {
            fs::path real = fs::canonical(where, error);
            if (error) {
                report(list, where, "cannot be read: " + error.message());
                error.clear();
            } else if (!ancestors.insert(real).second) {
                report(list, where, "link to a directory that contains it");
            } else {
                walk(list, where, path, ancestors);
                ancestors.erase(real);
            }
        }
    }
    if (error)
        report(list, directory, "cannot be read: " + error.message());
}

bool write_list(const std::vector<listed_entry>& entries)
{
    for (const listed_entry& entry : entries) {
        std::string line = entry.stamp + " " + entry.path + "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
            return false;
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    use_binary_output();
    if (argc != 2) {
        std::fputs("usage: trevolk-list DIR > LIST\n", stderr);
        return 1;
    }
    const fs::path top = argv[1];
    std::error_code error;
    if (!fs::is_directory(top, error)) {
        std::fprintf(stderr, "trevolk-list: %s: not a directory\n", argv[1]);
        return 1;
    }
    listing list;
    std::set<fs::path> ancestors{fs::canonical(top, error)};
    walk(list, top, "", ancestors);
    if (list.problems != 0) {
        std::fprintf(stderr, "trevolk-list: %u problem%s, no list written\n", list.problems,
                     list.problems == 1 ? "" : "s");
        return 1;
    }
    std::sort(list.entries.begin(), list.entries.end(),
              [](const listed_entry& a, const listed_entry& b) {
                  return byte_order(a.path.data(), a.path.size(), b.path.data(), b.path.size()) < 0;
              });
    if (!write_list(list.entries)) {
        std::fputs("trevolk-list: write error\n", stderr);
        return 1;
    }
    return 0;
}
