// Exclude patterns: read and checked once, then matched against names as
// they are on disk, by one matcher on every host, so that a pattern means
// the same on each.
#include "exclude.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host.h"

namespace {

// The length of the character at `i`: a whole UTF-8 sequence, else one
// byte. Its code point in `code`, or for a byte that is not UTF-8 the
// byte above every code point, so that ranges order it after them.
std::size_t character_at(std::string_view text, std::size_t i, std::uint32_t& code)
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

// The character of a pattern at `i`, `\` taking the next as it is; moves
// `i` past it.
std::uint32_t pattern_character(std::string_view pattern, std::size_t& i)
{
    if (pattern[i] == '\\' && i + 1 < pattern.size())
        ++i;
    std::uint32_t code;
    i += character_at(pattern, i, code);
    return code;
}

// Where the set that starts at `open` ends (past its `]`), or npos when no
// `]` closes it.
std::size_t set_end(std::string_view pattern, std::size_t open)
{
    std::size_t i = open + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^'))
        ++i;
    // A `]` first is one of the set.
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first)
            return i + 1;
        pattern_character(pattern, i);
    }
    return std::string_view::npos;
}

// True when `code` is one of the set that starts at `open` and ends
// before `end`.
bool in_set(std::string_view pattern, std::size_t open, std::size_t end, std::uint32_t code)
{
    std::size_t i = open + 1;
    bool negated = pattern[i] == '!' || pattern[i] == '^';
    if (negated)
        ++i;
    bool found = false;
    while (i < end - 1) {
        std::uint32_t low = pattern_character(pattern, i);
        std::uint32_t high = low;
        if (i + 1 < end - 1 && pattern[i] == '-') {
            ++i;
            high = pattern_character(pattern, i);
        }
        found = found || (code >= low && code <= high);
    }
    return found != negated;
}

std::string byte_at(std::string_view pattern, std::size_t i)
{
    return "byte " + std::to_string(i + 1) + " ('" + pattern[i] + "')";
}

// Why `text` is not a pattern, or empty.
std::string pattern_fault(std::string_view text)
{
    if (text.empty())
        return "it holds no name";
    if (text.find("//") != std::string_view::npos)
        return "two / with no name between them";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 == text.size())
            return byte_at(text, i) + " takes nothing after it as it is";
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '[' && set_end(text, i) == std::string_view::npos)
            return byte_at(text, i) + " opens a set that no ] closes";
    }
    return "";
}

} // namespace

bool pattern_matches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star_p = std::string_view::npos;   // the pattern after the last `*`
    std::size_t star_t = 0;                        // where that `*` stopped in the text
    while (t < text.size()) {
        std::uint32_t code;
        std::size_t length = character_at(text, t, code);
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
            if (pattern[p] == '[' && (end = set_end(pattern, p)) != std::string_view::npos) {
                if (in_set(pattern, p, end, code)) {
                    p = end;
                    t += length;
                    continue;
                }
            } else {
                std::size_t next = p;
                std::uint32_t wanted = pattern_character(pattern, next);
                if (wanted == code) {
                    p = next;
                    t += length;
                    continue;
                }
            }
        } else if (p < pattern.size() && pattern[p] == '/') {
            ++p;
            ++t;
            continue;
        }
        // A `*` takes one more character, never a `/`.
        if (star_p == std::string_view::npos || text[star_t] == '/')
            return false;
        star_t += character_at(text, star_t, code);
        t = star_t;
        p = star_p;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool add_pattern(exclusions& excluded, std::string_view pattern, std::string& why)
{
    exclude_pattern added;
    std::string_view text = pattern;
    if (!text.empty() && text.back() == '/') {
        added.folders_only = true;
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '/') {
        added.whole_path = true;
        text.remove_prefix(1);
    }
    why = pattern_fault(text);
    if (!why.empty())
        return false;
    added.whole_path = added.whole_path || text.find('/') != std::string_view::npos;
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
        if (!add_pattern(excluded, pattern, why)) {
            where += ":" + std::to_string(line);
            return false;
        }
    }
    return true;
}

bool is_excluded(const exclusions& excluded, std::string_view path, std::size_t name_start,
                 bool is_folder)
{
    for (const exclude_pattern& pattern : excluded.patterns) {
        if (pattern.folders_only && !is_folder)
            continue;
        if (pattern_matches(pattern.text, pattern.whole_path ? path : path.substr(name_start)))
            return true;
    }
    return false;
}

bool has_folder_patterns(const exclusions& excluded)
{
    for (const exclude_pattern& pattern : excluded.patterns)
        if (pattern.folders_only)
            return true;
    return false;
}
