// The DOS naming rules of the list maker: a name spelt in Shift_JIS and
// capitals, checked as an 8.3 name and against the shared path rules, and
// each refusal's reason, naming the byte at fault.
#include "dos_name.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compare.h"
#include "dos_path.h"
#include "name_rules.h"

namespace {

std::string hex_byte(unsigned char c)
{
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    return hex;
}

// The length of the UTF-8 sequence at byte `i` of `bytes`, with its code
// point in `code`; 0 where the bytes there are not UTF-8: a stray or
// missing continuation byte, an overlong form, a surrogate, or beyond
// U+10FFFF.
std::size_t utf8_sequence(const std::string& bytes, std::size_t i, std::uint32_t& code)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
    std::size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2
                         : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                         : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || bytes.size() - i < length)
        return 0;
    code = p[0] & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[k] & 0x3Fu);
    }
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// False for the characters beyond ASCII that a terminal does not show as
// themselves: the C1 controls, and the format characters that hide text,
// join it or turn its direction (a name could seem to be another).
bool is_printable(std::uint32_t code)
{
    return !(code <= 0x9F || code == 0xAD || code == 0x061C || code == 0x180E ||
             (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
             (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF ||
             (code >= 0xFFF9 && code <= 0xFFFB) || (code >= 0xE0000 && code <= 0xE007F));
}

// ASCII letters in capitals, as DOS shows every name. The two bytes of a
// Shift_JIS character are left alone: a trail byte may be a letter.
void to_capitals(std::string& name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (starts_double_byte(name.data(), i, name.size()))
            ++i;
        else if (c >= 'a' && c <= 'z')
            name[i] = static_cast<char>(c - 'a' + 'A');
    }
}

std::string spelling_problem(const name_spelling& spelling)
{
    char text[64];
    switch (spelling.fault) {
    case spelling_fault::not_utf8:
        std::snprintf(text, sizeof text, "byte %zu (0x%02X) is not UTF-8", spelling.position,
                      static_cast<unsigned>(spelling.code));
        return std::string(text) + "; --sjis takes names as Shift_JIS bytes";
    case spelling_fault::no_shift_jis:
        std::snprintf(text, sizeof text, "character %zu (U+%04X) has no Shift_JIS spelling",
                      spelling.position, static_cast<unsigned>(spelling.code));
        return text;
    case spelling_fault::no_converter:
        return "no converter from UTF-8 to code page 932 here; --sjis takes names as Shift_JIS "
               "bytes";
    case spelling_fault::none:
        break;
    }
    return "";
}

// Why DOS or the list cannot hold the name at `start` of `path`, the whole
// list path of the entry, or empty: its first fault. The path before
// `start` was checked as the folder's own.
std::string name_problem(const std::string& path, std::size_t start, bool is_folder)
{
    reason_text reason;
    if (!find_name_fault(path.data(), path.size(), start, is_folder, reason))
        return "";
    return std::string(reason.text, reason.length);
}

// The DOS spelling of a name, when it is more than the host's name in
// capitals, for a report that counts its bytes.
std::string dos_spelling_note(const std::string& dos, host_name_view host)
{
    std::string capitals = shown_name(host);
    to_capitals(capitals);
    return capitals == dos ? "" : " (DOS name " + escaped_bytes(dos) + ")";
}

} // namespace

std::string escaped(const std::string& bytes, bool is_name)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::uint32_t code;
        std::size_t length = c < 0x80 ? 1 : utf8_sequence(bytes, i, code);
        bool shown_as_is = c < 0x80 ? c >= 0x20 && c < 0x7F && !(is_name && c == '\\')
                                    : length != 0 && is_printable(code);
        if (shown_as_is) {
            text.append(bytes, i, length);
            i += length;
        } else {
            text += hex_byte(c);
            ++i;
        }
    }
    return text;
}

std::string escaped_bytes(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes)
        text += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c))
                                                   : hex_byte(c);
    return text;
}

std::string shown(host_name_view name)
{
    return escaped(shown_name(name), true);
}

dos_spelling spell_for_dos(host_name_view host, bool keep_bytes)
{
    dos_spelling spelling;
    name_spelling shift_jis = spell_in_shift_jis(host, keep_bytes);
    if (shift_jis.fault != spelling_fault::none) {
        spelling.name = shown_name(host);
        spelling.problem = spelling_problem(shift_jis);
    } else {
        spelling.name = std::move(shift_jis.dos);
        spelling.spelled = true;
    }
    to_capitals(spelling.name);
    return spelling;
}

std::string dos_name_problem(const std::string& folder_path, const std::string& name,
                             bool is_folder, host_name_view host)
{
    std::string path = folder_path + name;
    if (is_folder)
        path += '\\';
    std::string problem = name_problem(path, folder_path.size(), is_folder);
    if (!problem.empty())
        problem += dos_spelling_note(name, host);
    return problem;
}

bool list_order(const sorted_name& a, const sorted_name& b)
{
    int order = byte_order(a.key.data(), a.key.size(), b.key.data(), b.key.size());
    return order != 0 ? order < 0 : a.host < b.host;
}

// In list order, names that DOS takes as one stand side by side, but for a
// file and a folder of one name: `AB`, `AB-C`, `AB\`. The file is found
// for the first folder of each name, by its key, before it.
std::vector<std::pair<std::size_t, std::string>> find_clashes(
    std::size_t count, const std::function<sorted_name(std::size_t)>& name)
{
    std::vector<std::pair<std::size_t, std::string>> clashes;
    auto clash = [&](std::size_t first, std::size_t second) {
        sorted_name a = name(first);
        sorted_name b = name(second);
        std::string dos = escaped_bytes(std::string(a.key.substr(0, a.length)));
        clashes.emplace_back(first, "it is " + dos + " to DOS, as is " + shown(b.host));
        clashes.emplace_back(second, "it is " + dos + " to DOS, as is " + shown(a.host));
    };
    auto key_before = [](std::string_view key, std::string_view wanted) {
        return byte_order(key.data(), key.size(), wanted.data(), wanted.size()) <= 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        sorted_name here = name(i);
        bool is_folder = here.key.size() != here.length;
        if (is_folder && (i == 0 || name(i - 1).key != here.key)) {
            // The last name before it whose key is the file's.
            std::string_view file = here.key.substr(0, here.length);
            std::size_t low = 0;
            std::size_t high = i;
            while (low < high) {
                std::size_t middle = low + (high - low) / 2;
                if (key_before(name(middle).key, file))
                    low = middle + 1;
                else
                    high = middle;
            }
            if (low > 0 && name(low - 1).key == file)
                clash(low - 1, i);
        }
        if (i + 1 < count && name(i + 1).key == here.key)
            clash(i, i + 1);
    }
    return clashes;
}
