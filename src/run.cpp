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
#include <cstring>
#include <string_view>

#include "dos_path.h"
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

// The runs that write no script: the usage text, asked for, and the
// version.
enum class request { script, help, version };

request read_request(int argc, char** argv)
{
    if (argc != 2)
        return request::script;
    std::string_view option = argv[1];
    if (option == "-h" || option == "--help")
        return request::help;
    return option == "--version" ? request::version : request::script;
}

// Writes a line that is not a message: nothing echoes it.
void put_line(script_output& out, const char* text)
{
    put_text(out, text);
    end_line(out);
}

// The usage text for a wrong number of arguments, and why, where a quotation
// mark suggests it: Windows takes the backslash before a closing quotation
// mark as asking for the mark itself, and the argument runs on.
void report_usage(int argc, char** argv, script_output& out)
{
    put_message(out, usage_text);
    for (int i = 1; i < argc; ++i) {
        if (std::strchr(argv[i], '"') != nullptr) {
            put_message_line(out, "an argument holds a quotation mark: Windows reads "
                                  "\"C:\\DIR\\\" as C:\\DIR\" and the arguments after it; "
                                  "give the drives without quotation marks");
            return;
        }
    }
}

// "byte 11 (0x20)", "byte 3 ('*', 0x2A)": the byte at `at` of a prefix,
// counted from 1.
void add_byte_named(message_text& message, const char* prefix, std::size_t at)
{
    unsigned char c = static_cast<unsigned char>(prefix[at]);
    add_text(message, "byte ");
    add_number(message, at + 1);
    add_text(message, " (");
    if (c > 0x20 && c < 0x7F) {
        const char quoted[] = {'\'', static_cast<char>(c), '\'', ',', ' ', '\0'};
        add_text(message, quoted);
    }
    add_text(message, "0x");
    add_hex(message, c, 2);
    add_text(message, ")");
}

// Checks a drive prefix, which `argument` names, before anything is
// written: one that would change what a command means stops the run; one
// that runs into the paths joined to it is shown with the first of them.
bool check_drive(const char* argument, const char* drive, script_output& out)
{
    std::size_t length = std::strlen(drive);
    path_fault fault = find_prefix_fault(drive, length);
    if (fault.kind == path_fault_kind::none) {
        if (!prefix_ends_in_mark(drive, length))
            warn_of_unmarked_drive(out, argument, drive);
        return true;
    }
    message_text why;
    add_text(why, argument);
    add_text(why, " : ");
    add_byte_named(why, drive, fault.at);
    add_text(why, " ");
    if (fault.kind != path_fault_kind::lone_lead_byte)
        add_text(why, refused_byte_reason(static_cast<unsigned char>(drive[fault.at])));
    else if (fault.at + 1 == length)
        add_text(why, "is a Shift_JIS lead byte that would take the first byte of each path as its second");
    else
        add_text(why, "is a Shift_JIS lead byte with no second byte after it");
    put_message(out, text_of(why));
    return false;
}

// Opens one list or reports why it cannot be opened.
bool open_or_report(list_file& list, const char* name, script_output& out)
{
    bool out_of_memory = false;
    if (open_list(list, name, out_of_memory))
        return true;
    if (out_of_memory)
        put_out_of_memory(out);
    else
        put_list_message(out, name, 0, {"open error"});
    return false;
}

int run(int argc, char** argv, script_output& out)
{
    switch (read_request(argc, argv)) {
    case request::help:
        put_line(out, usage_text);
        return 0;
    case request::version:
        put_line(out, "trevolk " TREVOLK_VERSION);
        return 0;
    case request::script:
        break;
    }
    if (argc != 5) {
        report_usage(argc, argv, out);
        return 1;
    }
    const char* src_drive = argv[1];
    const char* dst_drive = argv[3];
    if (!check_drive("src_drive", src_drive, out) || !check_drive("dst_drive", dst_drive, out))
        return 1;
    list_file source;
    list_file destination;
    if (!open_or_report(source, argv[2], out) || !open_or_report(destination, argv[4], out))
        return 1;

    merge_status status = merge(source, destination, src_drive, dst_drive, out);
    show_unjoined_drives(out);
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
            message_text text;
            add_text(text, index == 1 ? "src_drive" : "dst_drive");
            add_text(text, " : character ");
            add_number(text, place);
            add_text(text, " (U+");
            add_hex(text, code, 4);
            add_text(text, ") has no Shift_JIS spelling");
            put_message(out, text_of(text));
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
    bool streams_shared = !script_to_terminal && same_open_file(stdout, stderr);
    std::FILE* echo = script_to_terminal || streams_shared ? nullptr : stderr;
    script_output out;
    bool opened = open_output(out, stdout, echo);
    // Warnings go to the error stream, unless the script goes there too.
    out.warnings = streams_shared ? nullptr : stderr;
    if (!opened) {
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
    // running it: a swapped pair of lists shows as all del and rd. Only
    // four arguments make a script.
    if (status == 0 && argc == 5 && !script_to_terminal && is_terminal(stderr))
        put_summary(out, stderr);
    return status;
}
