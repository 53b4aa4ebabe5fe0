// The exclude patterns' matcher and their form, written once for every
// host and for DOS: characters in UTF-8 or Shift_JIS, `*`, `?` and sets,
// ASCII letters in either case, `\\` or `/` between names.
#include "name_pattern.h"

#include "dos_path.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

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

// Writes "byte N ('C')" of the pattern into `why`.
void add_byte_at(reason_text& why, std::string_view pattern, std::size_t i)
{
    add_text(why, "byte ");
    add_number(why, i + 1);
    add_text(why, " ('");
    add_bytes(why, pattern.data() + i, 1);
    add_text(why, "')");
}

// Why `text`, a pattern with its leading and trailing separator taken
// off, is not a pattern, in `why`; false when it is one. `separated` tells
// whether a separator stands between its names.
bool find_pattern_fault(std::string_view text, bool shift_jis, bool& separated, reason_text& why)
{
    why.length = 0;
    if (text.empty()) {
        add_text(why, "it holds no name");
        return true;
    }
    const char* doubled = "two separators (\\ or /) with no name between them";
    bool after_separator = true;
    for (std::size_t i = 0; i < text.size();) {
        if (is_separator(text[i])) {
            if (after_separator) {
                add_text(why, doubled);
                return true;
            }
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
        if (end == std::string_view::npos) {
            add_byte_at(why, text, i);
            add_text(why, " opens a set that no ] closes");
            return true;
        }
        i = end;
    }
    if (after_separator)
        add_text(why, doubled);
    return after_separator;
}

} // namespace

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
    if (!is_lead_byte(lead) || i + 1 == text.size() ||
        !is_shift_jis_trail(static_cast<unsigned char>(text[i + 1])))
        return 1;
    code = 0x10000u | lead << 8 | static_cast<unsigned char>(text[i + 1]);
    return 2;
}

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

bool shape_pattern(std::string_view pattern, bool shift_jis, pattern_shape& shape,
                   reason_text& why)
{
    std::string_view text = pattern;
    shape.folders_only = false;
    shape.whole_path = false;
    if (!text.empty() && is_separator(text[last_character(text, shift_jis)])) {
        shape.folders_only = true;
        text.remove_suffix(1);
    }
    if (!text.empty() && is_separator(text.front())) {
        shape.whole_path = true;
        text.remove_prefix(1);
    }
    bool separated = false;
    if (find_pattern_fault(text, shift_jis, separated, why))
        return false;
    shape.whole_path = shape.whole_path || separated;
    shape.text = text;
    return true;
}
