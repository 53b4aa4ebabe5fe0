// Fuzz target: the bytes before the first zero byte are the source list, the
// bytes after it the destination list (empty when there is no zero byte).
// The reader and the merge run on them, and every line of the script must
// be a command, on paths that every command interpreter reads as the names
// they spell, or the one closing message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos_path.h"
#include "list_reader.h"
#include "merge.h"

namespace {

bool starts_with(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_message(const std::string& line)
{
    static const char* const endings[] = {" : read error", " : entry too long", " : bad path",
                                          " : not sorted", " : command too long"};
    if (line == "out of memory")
        return true;
    for (const char* ending : endings) {
        std::size_t length = std::strlen(ending);
        if (line.size() > length && line.compare(line.size() - length, length, ending) == 0)
            return true;
    }
    return false;
}

// A path as a command writes it, each `%` twice, and a folder's without
// its backslash: the path it was in the list passes the path check.
void check_path(const std::string& written, bool folder)
{
    std::string path;
    for (std::size_t i = 0; i < written.size(); ++i) {
        path += written[i];
        if (written[i] == '%' && (++i == written.size() || written[i] != '%'))
            std::abort();
    }
    if (folder)
        path += '\\';
    if (path.empty() || find_path_fault(path.data(), path.size()).kind != path_fault_kind::none)
        std::abort();
}

// The paths of one command line.
void check_paths(const std::string& line)
{
    if (starts_with(line, "copy A:")) {
        std::size_t middle = line.find(" C:");
        if (middle == std::string::npos || line.substr(7, middle - 7) != line.substr(middle + 3))
            std::abort();
        check_path(line.substr(middle + 3), false);
    } else if (starts_with(line, "del C:")) {
        check_path(line.substr(6), false);
    } else {
        check_path(line.substr(5), true);   // md C: and rd C:
    }
}

// Every line ends in CR LF, fits a DOS batch line and is a command, except
// a message at the end of a run that stopped.
void check_script(const char* script, std::size_t size, merge_status status)
{
    std::string text(script, size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            std::abort();
        std::string line = text.substr(start, end - start);
        start = end + 2;
        bool last = start == text.size();
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            std::abort();
        if (line.size() > 127)   // DOS would cut the line
            std::abort();
        if (last && status != merge_status::done) {
            if (!is_message(line))
                std::abort();
        } else if (!starts_with(line, "copy A:") && !starts_with(line, "del C:") &&
                   !starts_with(line, "md C:") && !starts_with(line, "rd C:")) {
            std::abort();
        } else {
            check_paths(line);
        }
    }
    if (status != merge_status::done && text.empty())
        std::abort();
}


// Runs the merge of the two lists; the script in `script`.
merge_status run_merge(const std::uint8_t* source_data, std::size_t source_size,
                       const std::uint8_t* destination_data, std::size_t destination_size,
                       std::string& script)
{
    // fmemopen refuses a size of zero; one space reads as an empty list.
    static char blank[] = " ";
    std::FILE* source_file = source_size ? fmemopen(const_cast<std::uint8_t*>(source_data), source_size, "rb")
                                         : fmemopen(blank, 1, "rb");
    std::FILE* destination_file =
        destination_size ? fmemopen(const_cast<std::uint8_t*>(destination_data), destination_size, "rb")
                         : fmemopen(blank, 1, "rb");

    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* sink = open_memstream(&bytes, &size);
    merge_status status;
    {
        list_file source;
        list_file destination;
        script_output out;
        if (!attach_list(source, source_file, "src") || !attach_list(destination, destination_file, "dst") ||
            !open_output(out, sink))
            std::abort();
        status = merge(source, destination, "A:", "C:", out);
        if (!finish_output(out))
            std::abort();
    }
    std::fclose(sink);
    script.assign(bytes, size);
    std::free(bytes);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t source_size = split ? static_cast<std::size_t>(split - data) : size;
    const std::uint8_t* destination = split ? split + 1 : data + size;
    std::size_t destination_size = split ? size - source_size - 1 : 0;

    std::string script;
    merge_status status = run_merge(data, source_size, destination, destination_size, script);
    check_script(script.data(), script.size(), status);
    return 0;
}
