// Reads the drive prefixes as DOS paths and finds where one tree lies
// inside the other.
#include "nested_tree.h"

#include <cstring>

#include "dos_path.h"

namespace {

// Room for a prefix read as a folder. A longer one makes every command
// longer than DOS reads a batch line, and the run stops at the first.
constexpr std::size_t prefix_capacity = 128;

// A prefix as DOS reads it: its root ("C:" or "\\SERVER\SHARE") and its
// names, each in capitals and ending in a backslash, joined. "." is no
// name and ".." takes the one before it away, as DOS has no links that
// would make them mean more.
struct dos_folder {
    char root[prefix_capacity];
    std::size_t root_length = 0;
    char names[prefix_capacity];
    std::size_t names_length = 0;
    unsigned char name_ends[prefix_capacity];   // where each name's backslash is
    std::size_t name_count = 0;
};

char capital(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Copies `text` in capitals, a Shift_JIS pair as it is; false when it
// does not fit.
bool put_capitals(char* to, std::size_t& used, const char* text, std::size_t length)
{
    if (length > prefix_capacity - used)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        bool pair = is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < length;
        to[used++] = capital(text[i]);
        if (pair)
            to[used++] = text[++i];
    }
    return true;
}

bool add_name(dos_folder& folder, const char* name, std::size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.'))
        return true;
    if (length == 2 && name[0] == '.' && name[1] == '.') {
        if (folder.name_count != 0) {
            --folder.name_count;
            folder.names_length = folder.name_count == 0 ? 0 : folder.name_ends[folder.name_count - 1] + 1;
        }
        return true;
    }
    if (!put_capitals(folder.names, folder.names_length, name, length) ||
        folder.names_length == prefix_capacity)
        return false;
    folder.name_ends[folder.name_count++] = static_cast<unsigned char>(folder.names_length);
    folder.names[folder.names_length++] = '\\';
    return true;
}

// Where the root of `prefix` ends, or 0 when it has none the generator
// reads: a drive's letter and colon, or a server and its share, each
// followed by a backslash.
std::size_t root_end(const char* prefix, std::size_t length)
{
    if (length >= 3 && is_letter(prefix[0]) && prefix[1] == ':' && prefix[2] == '\\')
        return 2;
    if (length < 2 || prefix[0] != '\\' || prefix[1] != '\\')
        return 0;
    std::size_t separators = 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (is_lead_byte(static_cast<unsigned char>(prefix[i])) && i + 1 < length)
            ++i;
        else if (prefix[i] == '\\' && ++separators == 2)
            return i;
    }
    return 0;
}

// Reads a prefix that names a folder: a root, names, and a backslash at
// its end, so that the paths joined to it lie in that folder. `%` makes it
// the batch file's to read, and a prefix without its last backslash names
// no folder its paths lie in.
bool read_folder(const char* prefix, dos_folder& folder)
{
    std::size_t length = std::strlen(prefix);
    std::size_t root = root_end(prefix, length);
    if (root == 0 || prefix[length - 1] != '\\' || std::memchr(prefix, '%', length) != nullptr)
        return false;
    if (!put_capitals(folder.root, folder.root_length, prefix, root))
        return false;
    std::size_t name_start = root + 1;
    for (std::size_t i = name_start; i < length; ++i) {
        if (is_lead_byte(static_cast<unsigned char>(prefix[i])) && i + 1 < length) {
            ++i;
        } else if (prefix[i] == '\\') {
            if (!add_name(folder, prefix + name_start, i - name_start))
                return false;
            name_start = i + 1;
        }
    }
    // A pair whose second byte is the last backslash leaves a name unended.
    return name_start == length;
}

// True when `inner` lies in a folder inside `outer` that a list path can
// name; then gives its names past the outer's. Both are read in pairs
// from their first byte, so equal bytes up to the outer's last backslash
// end the same name in the inner.
bool inside(const dos_folder& inner, const dos_folder& outer, nested_tree& tree)
{
    std::size_t rest = inner.names_length - outer.names_length;
    if (inner.root_length != outer.root_length ||
        std::memcmp(inner.root, outer.root, outer.root_length) != 0 ||
        inner.names_length <= outer.names_length || rest > path_capacity ||
        std::memcmp(inner.names, outer.names, outer.names_length) != 0)
        return false;
    tree.length = rest;
    std::memcpy(tree.folder, inner.names + outer.names_length, rest);
    return true;
}

} // namespace

nested_tree find_nested_tree(const char* src_drive, const char* dst_drive)
{
    nested_tree tree;
    dos_folder source;
    dos_folder destination;
    if (!read_folder(src_drive, source) || !read_folder(dst_drive, destination))
        return tree;
    if (inside(source, destination, tree))
        tree.nesting = tree_nesting::source_in_destination;
    else if (inside(destination, source, tree))
        tree.nesting = tree_nesting::destination_in_source;
    return tree;
}

bool lies_in_folder(const char* path, std::size_t length, const nested_tree& tree)
{
    if (tree.nesting == tree_nesting::apart || length < tree.length)
        return false;
    for (std::size_t i = 0; i < tree.length; ++i) {
        if (is_lead_byte(static_cast<unsigned char>(path[i])) && i + 1 < tree.length) {
            if (path[i] != tree.folder[i] || path[i + 1] != tree.folder[i + 1])
                return false;
            ++i;
        } else if (capital(path[i]) != tree.folder[i]) {
            return false;
        }
    }
    return true;
}
