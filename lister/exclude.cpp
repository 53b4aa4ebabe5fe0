// Exclude patterns: read and checked once, then matched against names as
// reports show them, by the matcher every host and DOS share, so that a
// pattern means the same on each; and written for the entries a run
// refused.
#include "exclude.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos_path.h"
#include "host.h"

bool add_pattern(exclusions& excluded, std::string_view pattern, const std::string& source,
                 std::string& why)
{
    pattern_shape shape;
    reason_text fault;
    if (!shape_pattern(pattern, excluded.shift_jis, shape, fault)) {
        why.assign(fault.text, fault.length);
        return false;
    }
    exclude_pattern added;
    added.written = pattern;
    added.source = source;
    added.text = shape.text;
    added.whole_path = shape.whole_path;
    added.folders_only = shape.folders_only;
    excluded.patterns.push_back(std::move(added));
    return true;
}

bool add_patterns_from(exclusions& excluded, const char* file, std::string& where,
                       std::string& why)
{
    where = file;
    bool standard_input = std::strcmp(file, "-") == 0;
    std::FILE* in = standard_input ? stdin : open_to_read(file);
    if (in == nullptr) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    bool read = std::ferror(in) == 0;
    int error = errno;
    if (!standard_input)
        std::fclose(in);
    if (!read) {
        why = std::string("cannot be read: ") + std::strerror(error);
        return false;
    }
    // A UTF-8 byte-order mark, as Windows' Notepad writes one, is no pattern.
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (std::size_t line = 1; start < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view pattern(bytes.data() + start, end - start);
        if (!pattern.empty() && pattern.back() == '\r')
            pattern.remove_suffix(1);
        start = end + 1;
        if (pattern.empty() || pattern[0] == '#')
            continue;
        std::string source = where + ":" + std::to_string(line);
        if (!add_pattern(excluded, pattern, source, why)) {
            where = source;
            return false;
        }
    }
    return true;
}

bool is_excluded(const exclusions& excluded, std::string_view path, std::size_t name_start,
                 bool is_folder, std::vector<bool>& matched)
{
    bool found = false;
    for (std::size_t i = 0; i < excluded.patterns.size(); ++i) {
        const exclude_pattern& pattern = excluded.patterns[i];
        // Once the entry is left out, only the patterns not yet known to
        // match anything are tried, for their warning.
        if ((pattern.folders_only && !is_folder) || (found && matched[i]))
            continue;
        if (!pattern_matches(pattern.text, pattern.whole_path ? path : path.substr(name_start),
                             excluded.shift_jis))
            continue;
        found = true;
        matched.resize(excluded.patterns.size());
        matched[i] = true;
    }
    return found;
}

bool has_folder_patterns(const exclusions& excluded)
{
    for (const exclude_pattern& pattern : excluded.patterns)
        if (pattern.folders_only)
            return true;
    return false;
}

std::string pattern_of_path(std::string_view path, bool shift_jis, char separator)
{
    // A `/` is no byte of a Shift_JIS character, as a `\` may be.
    if (shift_jis)
        separator = '/';
    std::string pattern(1, separator);
    bool after_lone_lead = false;
    for (std::size_t i = 0; i < path.size();) {
        std::uint32_t code;
        std::size_t length = character_at(path, i, shift_jis, code);
        char c = path[i];
        bool special = length == 1 && (c == '*' || c == '?' || c == '[' || c == '\\' || c == '\r');
        if (length == 1 && c == '/')
            pattern += separator;
        else if ((special || c == '\n') && after_lone_lead)
            // A `[` would be the second byte of the lead byte before it.
            // The character after a lone lead byte is one byte, and the
            // lead byte stays lone whatever it is: `?` matches only names
            // that are refused as this one is.
            pattern += '?';
        else if (special)
            pattern.append({'[', c, ']'});
        else if (c == '\n')
            // No line of a file of patterns holds a line feed: the range
            // of tab, line feed and vertical tab, all refused in a name.
            pattern += "[\t-\v]";
        else
            pattern.append(path.substr(i, length));
        after_lone_lead =
            shift_jis && length == 1 && is_lead_byte(static_cast<unsigned char>(c));
        i += length;
    }
    return pattern;
}
