// The patterns of --exclude and --exclude-from: shell-style patterns of
// names, or of paths below DIR, written as users write paths (`\` or `/`
// between names, letters in either case), whose entries the list leaves
// out; and the patterns that leave out one refused entry each.
#ifndef TREVOLK_LISTER_EXCLUDE_H
#define TREVOLK_LISTER_EXCLUDE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "name_pattern.h"

struct exclude_pattern {
    std::string text;         // with no leading or trailing separator
    bool whole_path = false;  // matched against the path below DIR, not each name
    bool folders_only = false;
    std::string written;      // as the user wrote it, for a warning
    std::string source;       // where: "--exclude", or a file and its line
};

struct exclusions {
    // Names, and so patterns, are Shift_JIS bytes (--sjis), not UTF-8:
    // set before any pattern is added.
    bool shift_jis = false;
    std::vector<exclude_pattern> patterns;
};

// Adds `pattern` as the user wrote it, from `source`; false, with why,
// when it is none.
bool add_pattern(exclusions& excluded, std::string_view pattern, const std::string& source,
                 std::string& why);

// Adds every pattern of `file` (`-` for standard input), one a line;
// blank lines and lines starting with `#` are skipped. False, with where
// (the file, or its line) and why, when one cannot be read or is none.
bool add_patterns_from(exclusions& excluded, const char* file, std::string& where,
                       std::string& why);

// True when `path`, an entry's path below DIR with `/` between names and
// its last name from `name_start` on, is excluded. `is_folder` tells
// whether the entry is a folder; a pattern of folders only matches none
// when it is not. Each pattern that matches it is marked in `matched`
// (one flag a pattern, sized at the first match), but a pattern that it
// already marks need not be tried again.
bool is_excluded(const exclusions& excluded, std::string_view path, std::size_t name_start,
                 bool is_folder, std::vector<bool>& matched);

// True when any pattern matches folders only, which needs an entry's kind.
bool has_folder_patterns(const exclusions& excluded);

// The pattern that matches `path`, a path below DIR with `/` between
// names, and no other path: from the top, names joined by `separator`,
// each `*`, `?`, `[` and `\` in a name taken as it is, and no byte that
// would end its line in a file of patterns.
std::string pattern_of_path(std::string_view path, bool shift_jis, char separator);

#endif
