// The list file's life: LIST followed through its links to the file they
// lead to; a new file made in that one's folder, written whole, then
// renamed over it, so that it keeps its place, its links and its
// permissions; or, for standard output and for a LIST that is no regular
// file, every entry written into it as it comes. The new file has no name
// until it is whole where the host has such files; where it has a name,
// an interrupted run removes it. An earlier list is never touched but by
// the rename.
#include "list_output.h"

#include <cerrno>
#include <cstring>

#include "dos_name.h"

namespace {

// Names to try for the new file before giving up: another run beside the
// same LIST, or a file left by one, may hold a name already.
constexpr int temporary_attempts = 100;

// Tries names beside the file the list replaces until `make` makes a file
// of one: the new file's name from then on, removed if the run is
// interrupted, and with interrupts held while it is made, so that no
// interrupt comes between.
template <typename Make>
bool take_a_name_beside(list_output& out, Make make)
{
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string path = out.target + "." + std::to_string(process_number()) + "-" +
                           std::to_string(attempt) + ".tmp";
        hold_interrupts();
        creation made = make(path);
        if (made == creation::made) {
            out.temporary = path;
            remove_on_interrupt(path);
        }
        release_interrupts();
        if (made != creation::exists)
            return made == creation::made;
    }
    return false;
}

// The folder that holds `path`, spelt so that a path inside it can follow.
std::string folder_of(const std::string& path)
{
    std::size_t piece = path.find_last_of(path_separators);
    return piece == std::string::npos ? "." : path.substr(0, piece + 1);
}

// A new file for the list to replace `out.target`: one with no name where
// the host has such files, so that the list has none until it is whole;
// else one named beside the target.
bool create_new_list(list_output& out, const std::string& earlier, std::string& why)
{
    switch (create_unnamed_file(folder_of(out.target), earlier, out.file, why)) {
    case creation::made:
        out.unnamed = true;
        return true;
    case creation::refused:
        break;
    case creation::exists:
    case creation::failed:
        return false;
    }
    if (!take_a_name_beside(out, [&](const std::string& path) {
            return create_new_file(path, earlier, out.file, out.temporary_id, why);
        }))
        return false;
    std::size_t piece = out.temporary.find_last_of(path_separators);
    out.temporary_name = out.temporary.substr(piece == std::string::npos ? 0 : piece + 1);
    return true;
}

} // namespace

list_output::~list_output()
{
    abandon_output(*this);
}

void abandon_output(list_output& out)
{
    if (out.file != nullptr && out.file != stdout)
        std::fclose(out.file);
    out.file = nullptr;
    if (!out.temporary.empty()) {
        hold_interrupts();
        remove_file(out.temporary);
        remove_on_interrupt("");
        release_interrupts();
        out.temporary.clear();
    }
}

bool open_output(list_output& out, const char* list, std::string& why)
{
    out.list = list;
    if (std::strcmp(list, "-") == 0) {
        use_binary_standard_output();
        out.file = stdout;
        out.straight = true;
        std::setvbuf(out.file, nullptr, _IONBF, 0);
        return true;
    }
    list_target_kind kind;
    if (!follow_links(list, out.target, kind, why))
        return false;
    switch (kind) {
    case list_target_kind::folder:
        why = std::strerror(EISDIR);
        return false;
    case list_target_kind::other:
        // A device or a pipe cannot be replaced by a file: what reads it
        // would lose it.
        if (!open_existing(out.target, out.file, why))
            return false;
        out.straight = true;
        break;
    case list_target_kind::file:
    case list_target_kind::none:
        if (!create_new_list(out, kind == list_target_kind::file ? out.target : "", why))
            return false;
        break;
    }
    // The walk hands over the list in whole blocks: each is written at once.
    std::setvbuf(out.file, nullptr, _IONBF, 0);
    return true;
}

bool write_list(const list_output& out, const char* bytes, std::size_t length, std::string& why)
{
    if (std::fwrite(bytes, 1, length, out.file) == length)
        return true;
    why = std::string("write error: ") + std::strerror(errno);
    return false;
}

bool finish_output(list_output& out, std::string& why)
{
    bool written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
    int error = errno;
    // Whole, the unnamed file gets a name beside the target, to be renamed
    // over it: no call puts a file with no name in the place of another.
    if (written && out.unnamed && !take_a_name_beside(out, [&](const std::string& path) {
            return name_unnamed_file(out.file, path, why);
        }))
        return false;
    if (out.file != stdout) {
        if (std::fclose(out.file) != 0 && written) {
            written = false;
            error = errno;
        }
        out.file = nullptr;
    }
    if (!written) {
        why = std::string("write error: ") + std::strerror(error);
        return false;
    }
    if (out.straight) {
        out.finished = true;
        return true;
    }
    hold_interrupts();
    bool replaced = replace_file(out.temporary, out.target, why);
    if (replaced) {
        out.temporary.clear();
        remove_on_interrupt("");
    }
    release_interrupts();
    out.finished = replaced;
    return replaced;
}

std::string unfinished_list(const list_output& out, bool wrote)
{
    if (out.finished)
        return out.list == "-" ? "the list on standard output is whole"
                               : "the list written to " + escaped(out.list, false) + " is whole";
    if (!out.straight || !wrote)
        return "no list written";
    if (out.list == "-")
        return "the list on standard output is not whole";
    return "the list written to " + escaped(out.list, false) + " is not whole";
}
