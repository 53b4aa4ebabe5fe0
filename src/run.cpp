// TREVOLK: writes the DOS batch script that makes a destination tree the
// same as a source tree, from one sorted list of each.
//
//     trevolk SRC_DRIVE SRC_LIST DST_DRIVE DST_LIST > SYNC.BAT
//
// Everything the tool says goes to standard output, where the script goes,
// in place of the script: a run that stops writes its message alone. When
// standard output is not a terminal, the message goes to the error stream
// as well, unless that is the same file; a failure of standard output
// itself is reported on the error stream alone. A whole script sent to a
// file or a pipe is summed up on the error stream when that is a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "list_reader.h"
#include "merge.h"
#include "platform.h"
#include "script_writer.h"

namespace {

// "using : TREVOLK <copy-source drive> <copy-source list> <copy-destination
// drive> <copy-destination list>", in Shift_JIS half-width katakana and kanji.
constexpr char usage_text[] =
    "using : TREVOLK "
    "<\xBA\xCB\xDF\xB0\x8C\xB3\xC4\xDE\xD7\xB2\xCC\xDE> "
    "<\xBA\xCB\xDF\xB0\x8C\xB3KOBLI> "
    "<\xBA\xCB\xDF\xB0\x90\xE6\xC4\xDE\xD7\xB2\xCC\xDE> "
    "<\xBA\xCB\xDF\xB0\x90\xE6KOBLI>";

// Opens one list or reports why it cannot be opened.
bool open_or_report(list_file& list, const char* name, script_output& out)
{
    bool out_of_memory = false;
    if (open_list(list, name, out_of_memory))
        return true;
    if (out_of_memory)
        put_out_of_memory(out);
    else
        put_list_message(out, name, 0, "open error");
    return false;
}

int run(int argc, char** argv, script_output& out)
{
    if (argc != 5) {
        put_message(out, usage_text);
        return 1;
    }
    const char* src_drive = argv[1];
    const char* dst_drive = argv[3];
    list_file source;
    list_file destination;
    if (!open_or_report(source, argv[2], out) || !open_or_report(destination, argv[4], out))
        return 1;

    merge_status status = merge(source, destination, src_drive, dst_drive, out);
    close_list(source);
    bool destination_closed = close_list(destination);
    if (status != merge_status::done)
        return 1;
    return destination_closed ? 0 : 255;
}

// On Windows, a prefix that holds a character with no Shift_JIS spelling
// is refused: DOS would find another folder, or read the `?` put in its
// place as a wildcard. A list's name needs none: it is opened by the name
// typed.
bool prefixes_spelt(int argc, script_output& out)
{
    if (argc != 5)
        return true;
    for (int index = 1; index <= 3; index += 2) {
        std::size_t place = 0;
        std::uint32_t code = 0;
        if (unspelt_character(index, place, code)) {
            char text[96];
            std::snprintf(text, sizeof text, "argument %d : character %zu (U+%04lX) has no Shift_JIS spelling",
                          index, place, static_cast<unsigned long>(code));
            put_message(out, text);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    read_command_line(argc, argv);
    prepare_output_streams();
    // A script redirected into a file would take every message with it;
    // the error stream shows them to whoever typed the command as well,
    // unless it goes into that file too (> SYNC.BAT 2>&1).
    bool script_to_terminal = is_terminal(stdout);
    std::FILE* echo = script_to_terminal || same_open_file(stdout, stderr) ? nullptr : stderr;
    script_output out;
    if (!open_output(out, stdout, echo)) {
        std::fputs("out of memory\r\n", stdout);
        if (echo != nullptr)
            std::fputs("out of memory\r\n", echo);
        return 1;
    }
    int status = prefixes_spelt(argc, out) ? run(argc, argv, out) : 1;
    if (!finish_output(out)) {
        std::fputs("write error\r\n", stderr);
        return 1;
    }
    // Whoever typed the command sees what the script will do before
    // running it: a swapped pair of lists shows as all del and rd.
    if (status == 0 && !script_to_terminal && is_terminal(stderr))
        put_summary(out, stderr);
    return status;
}
