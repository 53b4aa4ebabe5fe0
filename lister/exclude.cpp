// Exclude patterns: read and checked once, then matched against names as
// reports show them, by one matcher on every host, so that a pattern
// means the same on each; and written for the entries a run refused.
#include "exclude.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_shift_jis_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool is_shift_jis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The length of the character at `i`: a whole UTF-8 sequence, else one
// byte. Its code point in `code`, or for a byte that is not UTF-8 the
// byte above every code point, so that ranges order it after them.
std::size_t utf8_character_at(std::string_view text, std::size_t i, std::uint32_t& code)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    std::size_t left = text.size() - i;
    std::size_t length = p[0] < 0x80 ? 1 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2
                                     : p[0] >= 0xE0 && p[0] <= 0xEF   ? 3
                                     : p[0] >= 0xF0 && p[0] <= 0xF4   ? 4
                                                                      : 0;
    // The lead byte's own bits: 7, 5, 4 or 3 of them.
    static const unsigned char lead_bits[] = {0x07, 0x7F, 0x1F, 0x0F, 0x07};
    code = p[0] & lead_bits[length];
    bool whole = length != 0 && length <= left;
    for (std::size_t k = 1; whole && k < length; ++k) {
        whole = (p[k] & 0xC0) == 0x80;
        code = code << 6 | (p[k] & 0x3Fu);
    }
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!whole || code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0x110000u + p[0];
        return 1;
    }
    return length;
}

// The length of the character at `i`, in UTF-8 or, with `shift_jis`, in
// Shift_JIS: a lead byte and its second byte, else one byte; and its code
// in `code`, in the order of the encoding. An ASCII character is its byte.
std::size_t character_at(std::string_view text, std::size_t i, bool shift_jis, std::uint32_t& code)
{
    auto lead = static_cast<unsigned char>(text[i]);
    code = lead;
    // ASCII, most of every name, is one byte in either.
    if (lead < 0x80)
        return 1;
    if (!shift_jis)
        return utf8_character_at(text, i, code);
    if (!is_shift_jis_lead(lead) || i + 1 == text.size() ||
        !is_shift_jis_trail(static_cast<unsigned char>(text[i + 1])))
        return 1;
    code = 0x10000u | lead << 8 | static_cast<unsigned char>(text[i + 1]);
    return 2;
}

// The same ASCII letter in the other case, or `code` itself.
std::uint32_t other_case(std::uint32_t code)
{
    if (code >= 'a' && code <= 'z')
        return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    return code;
}

// True when `wanted` and `code` are the same character, an ASCII letter
// in either case.
bool same_character(std::uint32_t wanted, std::uint32_t code)
{
    return wanted == code || ((wanted ^ code) == 0x20 && (code | 0x20) - 'a' < 26u);
}

// The character of a pattern at `i`; moves `i` past it.
std::uint32_t pattern_character(std::string_view pattern, std::size_t& i, bool shift_jis)
{
    std::uint32_t code;
    i += character_at(pattern, i, shift_jis, code);
    return code;
}

// Where the set that starts at `open` ends (past its `]`), or npos when no
// `]` closes it.
std::size_t set_end(std::string_view pattern, std::size_t open, bool shift_jis)
{
    std::size_t i = open + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^'))
        ++i;
    // A `]` first is one of the set.
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first)
            return i + 1;
        pattern_character(pattern, i, shift_jis);
    }
    return std::string_view::npos;
}

// True when `code`, in either case, is one of the set that starts at
// `open` and ends before `end`.
bool in_set(std::string_view pattern, std::size_t open, std::size_t end, std::uint32_t code,
            bool shift_jis)
{
    std::size_t i = open + 1;
    bool negated = pattern[i] == '!' || pattern[i] == '^';
    if (negated)
        ++i;
    std::uint32_t other = other_case(code);
    bool found = false;
    while (i < end - 1) {
        std::uint32_t low = pattern_character(pattern, i, shift_jis);
        std::uint32_t high = low;
        if (i + 1 < end - 1 && pattern[i] == '-') {
            ++i;
            high = pattern_character(pattern, i, shift_jis);
        }
        found = found || (code >= low && code <= high) || (other >= low && other <= high);
    }
    return found != negated;
}

// Where the last character of `text`, which is not empty, starts.
std::size_t last_character(std::string_view text, bool shift_jis)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); last = i, pattern_character(text, i, shift_jis)) {
    }
    return last;
}

std::string byte_at(std::string_view pattern, std::size_t i)
{
    return "byte " + std::to_string(i + 1) + " ('" + pattern[i] + "')";
}

// Why `text`, a pattern with its leading and trailing separator taken
// off, is not a pattern, or empty; `separated` tells whether a separator
// stands between its names.
std::string pattern_fault(std::string_view text, bool shift_jis, bool& separated)
{
    if (text.empty())
        return "it holds no name";
    const std::string doubled = "two separators (\\ or /) with no name between them";
    bool after_separator = true;
    for (std::size_t i = 0; i < text.size();) {
        if (is_separator(text[i])) {
            if (after_separator)
                return doubled;
            separated = true;
            after_separator = true;
            ++i;
            continue;
        }
        after_separator = false;
        if (text[i] != '[') {
            pattern_character(text, i, shift_jis);
            continue;
        }
        std::size_t end = set_end(text, i, shift_jis);
        if (end == std::string_view::npos)
            return byte_at(text, i) + " opens a set that no ] closes";
        i = end;
    }
    return after_separator ? doubled : "";
}

} // namespace

bool pattern_matches(std::string_view pattern, std::string_view text, bool shift_jis)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star_p = std::string_view::npos;   // the pattern after the last `*`
    std::size_t star_t = 0;                        // where that `*` stopped in the text
    while (t < text.size()) {
        std::uint32_t code;
        std::size_t length = character_at(text, t, shift_jis, code);
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            star_p = p;
            star_t = t;
            continue;
        }
        if (p < pattern.size() && text[t] != '/') {
            std::size_t end;
            if (pattern[p] == '?') {
                ++p;
                t += length;
                continue;
            }
            if (pattern[p] == '[' &&
                (end = set_end(pattern, p, shift_jis)) != std::string_view::npos) {
                if (in_set(pattern, p, end, code, shift_jis)) {
                    p = end;
                    t += length;
                    continue;
                }
            } else if (!is_separator(pattern[p])) {
                std::size_t next = p;
                std::uint32_t wanted = pattern_character(pattern, next, shift_jis);
                if (same_character(wanted, code)) {
                    p = next;
                    t += length;
                    continue;
                }
            }
        } else if (p < pattern.size() && is_separator(pattern[p])) {
            ++p;
            ++t;
            continue;
        }
        // A `*` takes one more character, never a `/`.
        if (star_p == std::string_view::npos || text[star_t] == '/')
            return false;
        star_t += character_at(text, star_t, shift_jis, code);
        t = star_t;
        p = star_p;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool add_pattern(exclusions& excluded, std::string_view pattern, const std::string& source,
                 std::string& why)
{
    exclude_pattern added;
    added.written = pattern;
    added.source = source;
    std::string_view text = pattern;
    if (!text.empty() && is_separator(text[last_character(text, excluded.shift_jis)])) {
        added.folders_only = true;
        text.remove_suffix(1);
    }
    if (!text.empty() && is_separator(text.front())) {
        added.whole_path = true;
        text.remove_prefix(1);
    }
    bool separated = false;
    why = pattern_fault(text, excluded.shift_jis, separated);
    if (!why.empty())
        return false;
    added.whole_path = added.whole_path || separated;
    added.text = text;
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
            shift_jis && length == 1 && is_shift_jis_lead(static_cast<unsigned char>(c));
        i += length;
    }
    return pattern;
}
