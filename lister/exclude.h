// The patterns of --exclude and --exclude-from: shell-style patterns of
// names, or of paths below DIR, whose entries the list leaves out.
#ifndef TREVOLK_LISTER_EXCLUDE_H
#define TREVOLK_LISTER_EXCLUDE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct exclude_pattern {
    std::string text;         // with no leading or trailing `/`
    bool whole_path = false;  // matched against the path below DIR, not each name
    bool folders_only = false;
};

struct exclusions {
    std::vector<exclude_pattern> patterns;
};

// Adds `pattern` as the user wrote it; false, with why, when it is none.
bool add_pattern(exclusions& excluded, std::string_view pattern, std::string& why);

// Adds every pattern of `file` (`-` for standard input), one a line;
// blank lines and lines starting with `#` are skipped. False, with where
// (the file, or its line) and why, when one cannot be read or is none.
bool add_patterns_from(exclusions& excluded, const char* file, std::string& where,
                       std::string& why);

// True when `path`, an entry's path below DIR with `/` between names and
// its last name from `name_start` on, is excluded. `is_folder` tells
// whether the entry is a folder; a pattern of folders only matches none
// when it is not.
bool is_excluded(const exclusions& excluded, std::string_view path, std::size_t name_start,
                 bool is_folder);

// True when any pattern matches folders only, which needs an entry's kind.
bool has_folder_patterns(const exclusions& excluded);

// True when `text` matches `pattern`: `*` any run of characters, `?` any
// one, `[...]` one of a set (`[!...]` or `[^...]` one not in it, `a-z` a
// range), `\` takes the next character as it is; none of them matches
// `/`. A character is a UTF-8 sequence, or one byte where the bytes are
// not UTF-8; letters match only in the same case.
bool pattern_matches(std::string_view pattern, std::string_view text);

#endif
