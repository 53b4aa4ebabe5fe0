// The list file's life: LIST followed through its links to the file they
// lead to; a new file made beside that one under a name no file has,
// written whole, then renamed over it, so that it keeps its place, its
// links and its permissions; or, for standard output and for a LIST that
// is no regular file, every entry written into it as it comes.
#include "list_output.h"

#include <cerrno>
#include <cstring>

#include "dos_name.h"

namespace {

// Names to try for the new file before giving up: another run beside the
// same LIST, or a file left by one, may hold a name already.
constexpr int temporary_attempts = 100;

bool create_beside(list_output& out, const std::string& earlier, std::string& why)
{
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string path = out.target + "." + std::to_string(process_number()) + "-" +
                           std::to_string(attempt) + ".tmp";
        switch (create_new_file(path, earlier, out.file, out.temporary_id, why)) {
        case creation::made:
            out.temporary = path;
            return true;
        case creation::exists:
            continue;
        case creation::failed:
            return false;
        }
    }
    return false;
}

} // namespace

list_output::~list_output()
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
    if (!temporary.empty())
        std::remove(temporary.c_str());
}

bool open_output(list_output& out, const char* list, std::string& why)
{
    out.list = list;
    if (std::strcmp(list, "-") == 0) {
        out.file = stdout;
        out.straight = true;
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
        if (!create_beside(out, kind == list_target_kind::file ? out.target : "", why))
            return false;
        std::size_t piece = out.temporary.find_last_of(path_separators);
        out.temporary_name = out.temporary.substr(piece == std::string::npos ? 0 : piece + 1);
        break;
    }
    std::setvbuf(out.file, nullptr, _IOFBF, 1 << 16);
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
    if (out.straight)
        return true;
    if (!replace_file(out.temporary, out.target, why))
        return false;
    out.temporary.clear();
    return true;
}

std::string unfinished_list(const list_output& out, bool wrote)
{
    if (!out.straight || !wrote)
        return "no list written";
    if (out.list == "-")
        return "the list on standard output is not whole";
    return "the list written to " + escaped(out.list, false) + " is not whole";
}
