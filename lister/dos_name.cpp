// The DOS naming rules of the list maker: a name spelt in Shift_JIS and
// capitals, checked as an 8.3 name and against the shared path rules, and
// each refusal's reason, naming the byte at fault.
#include "dos_name.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "compare.h"
#include "dos_path.h"
#include "entry.h"

namespace {

// "byte 3 ('*', 0x2A)": the byte at `i` of a name, counting from 1.
std::string byte_named(const std::string& name, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(name[i]);
    char text[48];
    if (c > 0x20 && c < 0x7F && c != '\\')
        std::snprintf(text, sizeof text, "byte %zu ('%c', 0x%02X)", i + 1, c, c);
    else
        std::snprintf(text, sizeof text, "byte %zu (0x%02X)", i + 1, c);
    return text;
}

// What the DOS command interpreter makes of a byte that no name may hold.
const char* forbidden_byte_meaning(unsigned char c)
{
    switch (c) {
    case '*':
    case '?':
        return "a wildcard";
    case '<':
    case '>':
        return "a redirection";
    case '|':
        return "a pipe";
    case ',':
    case ';':
    case '=':
    case '+':
        return "an argument separator";
    case '/':
        return "a switch";
    case ':':
        return "a drive's mark";
    }
    return "a quotation mark";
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

// Why a name is not a DOS short name, or empty: 1 to 8 bytes, then
// optionally a full stop and 1 to 3 bytes, counted in Shift_JIS bytes. No
// byte of a double-byte character is a full stop.
std::string short_name_problem(const std::string& name)
{
    std::size_t stop = name.find('.');
    std::size_t base = stop == std::string::npos ? name.size() : stop;
    if (base == 0)
        return "not an 8.3 name: byte 1 is a full stop with nothing before it";
    if (base > 8)
        return "not an 8.3 name: " + byte_named(name, 8) + " is past the 8 before the full stop";
    if (stop == std::string::npos)
        return "";
    std::size_t second = name.find('.', stop + 1);
    if (second != std::string::npos)
        return "not an 8.3 name: " + byte_named(name, second) + " is a second full stop";
    if (name.size() == stop + 1)
        return "not an 8.3 name: " + byte_named(name, stop) + " is a full stop with nothing after it";
    if (name.size() > stop + 4)
        return "not an 8.3 name: " + byte_named(name, stop + 4) + " is past the 3 after the full stop";
    return "";
}

// Why DOS or the list cannot hold the name at `start` of `path`, the whole
// list path of the entry, or empty. The path before `start` was checked as
// the folder's own.
std::string name_problem(const std::string& path, std::size_t start, bool is_folder)
{
    const std::string name = path.substr(start, path.size() - start - (is_folder ? 1 : 0));
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (starts_double_byte(name.data(), i, name.size()))
            ++i;
        else if ((c >= 0x09 && c <= 0x0D) || c == 0x20)
            return byte_named(name, i) + " is white space, which ends a path in the list";
        else if (c == '\\')
            return byte_named(name, i) + " is a backslash, which the list reads as a folder's end";
    }
    // The check reads a path as a list entry's field, a vector past its end.
    std::string field = path;
    field.append(field_slack + 1, '\0');
    if (!path_is_safe_after(field.data(), path.size(), start)) {
        path_fault fault = find_path_fault(path.data(), path.size());
        std::size_t at = fault.at - start;
        switch (fault.kind) {
        case path_fault_kind::end_marker:
            return byte_named(name, at) + " is the byte trevolk reads as the end of a list";
        case path_fault_kind::forbidden_byte:
        case path_fault_kind::bare_pipe:
        case path_fault_kind::bare_caret: {
            unsigned char c = static_cast<unsigned char>(name[at]);
            if (c < 0x20 || c == 0x7F)
                return byte_named(name, at) + " is a control byte, which no DOS name holds";
            if (c == '&')
                return byte_named(name, at) + " ends a command for Windows' command interpreter";
            if (c == '^')
                return byte_named(name, at) + " is an escape to Windows' command interpreter";
            return byte_named(name, at) + " is " + forbidden_byte_meaning(c) +
                   " to the DOS command interpreter";
        }
        case path_fault_kind::lone_lead_byte:
            return byte_named(name, at) + " starts a Shift_JIS character that has no second byte";
        case path_fault_kind::trail_backslash:
            if (!is_folder)
                return "its DOS name ends in byte 0x5C, which the list reads as a folder's backslash";
            return byte_named(name, at) +
                   " starts a Shift_JIS character that would take the folder's backslash as its "
                   "second byte";
        case path_fault_kind::dot_piece:
            return "it is made of full stops only, which DOS reads as this folder or one above";
        case path_fault_kind::device_piece: {
            std::size_t end = name.find('.', at);
            std::string device = name.substr(at, (end == std::string::npos ? name.size() : end) - at);
            return (at == 0 ? std::string("it") : "from " + byte_named(name, at) + " on it") +
                   " names the device " + device + ", which DOS has in every folder";
        }
        case path_fault_kind::leading_backslash:
        case path_fault_kind::none:
            break;
        }
        return "a name the DOS command interpreter would misread";
    }
    std::string problem = short_name_problem(name);
    if (!problem.empty())
        return problem;
    if (path.size() > path_capacity)
        return "its path is " + std::to_string(path.size()) + " bytes on DOS, over the " +
               std::to_string(path_capacity) + " a list holds";
    return "";
}

int name_order(const sorted_name& a, const sorted_name& b)
{
    return byte_order(a.key.data(), a.length, b.key.data(), b.length);
}

// The DOS spelling of a name, when it is more than the host's name in
// capitals, for a report that counts its bytes.
std::string dos_spelling_note(const std::string& dos, host_name_view host)
{
    std::string capitals = shown_name(host);
    to_capitals(capitals);
    return capitals == dos ? "" : " (DOS name " + escaped(dos, true) + ")";
}

} // namespace

std::string escaped(const std::string& bytes, bool is_name)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && !(is_name && c == '\\')) {
            text += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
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

// Sorted by DOS name, names that DOS takes as one stand side by side;
// sorted by key they may not (`AB`, `AB-C`, `AB\`).
std::vector<std::pair<std::size_t, std::string>> find_clashes(
    const std::vector<sorted_name>& names)
{
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int by_name = name_order(names[a], names[b]);
        return by_name != 0 ? by_name < 0 : list_order(names[a], names[b]);
    });
    std::vector<std::pair<std::size_t, std::string>> clashes;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const sorted_name& a = names[order[i]];
        const sorted_name& b = names[order[i + 1]];
        if (name_order(a, b) != 0)
            continue;
        std::string dos = escaped(std::string(a.key.substr(0, a.length)), true);
        clashes.emplace_back(order[i], "it is " + dos + " to DOS, as is " + shown(b.host));
        clashes.emplace_back(order[i + 1], "it is " + dos + " to DOS, as is " + shown(a.host));
    }
    return clashes;
}
