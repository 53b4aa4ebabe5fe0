// The list file's life: a new file made beside LIST under a name no file
// has, written whole, then renamed over LIST; or standard output.
#include "list_output.h"

#include <cerrno>
#include <cstring>

namespace {

// Names to try for the new file before giving up: another run beside the
// same LIST, or a file left by one, may hold a name already.
constexpr int temporary_attempts = 100;

bool create_beside(list_output& out, const std::string& list, std::string& why)
{
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::string path = list + "." + std::to_string(process_number()) + "-" +
                           std::to_string(attempt) + ".tmp";
        switch (create_new_file(path, out.file, out.temporary_id, why)) {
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
    if (std::strcmp(list, "-") == 0) {
        out.file = stdout;
        return true;
    }
    if (!create_beside(out, list, why))
        return false;
    std::size_t piece = out.temporary.find_last_of(path_separators);
    out.temporary_name = out.temporary.substr(piece == std::string::npos ? 0 : piece + 1);
    std::setvbuf(out.file, nullptr, _IOFBF, 1 << 16);
    return true;
}

bool to_standard_output(const list_output& out)
{
    return out.file == stdout;
}

bool finish_output(list_output& out, const char* list, std::string& why)
{
    bool standard = to_standard_output(out);
    bool written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
    if (!standard) {
        written = std::fclose(out.file) == 0 && written;
        out.file = nullptr;
    }
    if (!written) {
        why = std::string("write error: ") + std::strerror(errno);
        return false;
    }
    if (standard)
        return true;
    if (!replace_file(out.temporary, list, why))
        return false;
    out.temporary.clear();
    return true;
}
