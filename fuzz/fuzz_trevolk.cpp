// Fuzz target: the bytes before the first zero byte are the source list, the
// bytes after it the destination list (empty when there is no zero byte).
// The reader and the merge run on them, and every line of the script must
// be a command, on paths that every command interpreter reads as the names
// they spell, or the script the one message of a run that stopped. The
// lists are read in blocks of 13 bytes, so that tokens cross the reader's
// block edges all the time, and in blocks of the tool's own size, which
// hold whole lines; where the native scan is a vector one, the merge built
// over the word scan runs as well. Every run must write the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos_path.h"
#include "list_reader.h"
#include "merge.h"
#include "run_merge.h"
#include "script_writer.h"

namespace {

bool starts_with(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_in(const std::string& line, const std::string& ending)
{
    return line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
}

// The line a stopped run ends with: a list's name and line and what
// stopped it, or memory that could not be had.
bool is_message(const std::string& line)
{
    if (line == out_of_memory_text || ends_in(line, std::string(" : ") + command_too_long_text))
        return true;
    for (const char* text : read_failure_text)
        if (ends_in(line, std::string(" : ") + text))
            return true;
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

// Every line ends in CR LF, fits a DOS batch line and is a command; a run
// that stopped writes its message alone.
void check_script(const std::string& text, bool done)
{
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
        if (!done) {
            if (!last || !is_message(line))
                std::abort();
        } else if (!starts_with(line, "copy A:") && !starts_with(line, "del C:") &&
                   !starts_with(line, "md C:") && !starts_with(line, "rd C:")) {
            std::abort();
        } else {
            check_paths(line);
        }
    }
    if (!done && text.empty())
        std::abort();
}


} // namespace

#ifdef TREVOLK_FUZZ_WORD_VARIANT
namespace scan_word {
bool run_merge(const std::uint8_t* source, std::size_t source_size, const std::uint8_t* destination,
               std::size_t destination_size, std::size_t block, std::string& script);
}
#endif

namespace {

using run_merge_function = bool (*)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, std::size_t,
                                    std::string&);

const run_merge_function variants[] = {
    run_merge,
#ifdef TREVOLK_FUZZ_WORD_VARIANT
    scan_word::run_merge,
#endif
};

const std::size_t blocks[] = {13, list_block};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t source_size = split ? static_cast<std::size_t>(split - data) : size;
    const std::uint8_t* destination = split ? split + 1 : data + size;
    std::size_t destination_size = split ? size - source_size - 1 : 0;

    std::string script;
    bool done = run_merge(data, source_size, destination, destination_size, blocks[0], script);
    check_script(script, done);
    for (run_merge_function variant : variants) {
        for (std::size_t block : blocks) {
            std::string again;
            if (variant(data, source_size, destination, destination_size, block, again) != done || again != script)
                std::abort();
        }
    }
    return 0;
}
