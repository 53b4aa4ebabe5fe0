// The script's writer: standard output as DOS text, gathered in a large
// block and written in one call, the batch spelling of paths, the run's
// messages, which share the channel with the commands, and the warnings,
// which do not.
//
// A run that stops writes its message alone: a script cut short would do
// part of its work, and the commands before a bad entry may be wrong. So
// no command stays on standard output until the run has ended well. A
// regular file written at its end takes the script as it comes and is cut
// back to where it began on a stop, on a failed write and on a signal
// that ends the process; the null device takes it as it comes; anything
// else (a pipe, a terminal) gets it only at the end, held meanwhile in the
// buffer and, past the buffer, in an unnamed temporary file.
#ifndef TREVOLK_SCRIPT_WRITER_H
#define TREVOLK_SCRIPT_WRITER_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "byte_scan.h"
#include "entry.h"

// Where the script waits until the run ends.
enum class script_holding {
    in_place,   // a regular file, cut back to `start` on a stop
    direct,     // the null device, which keeps nothing
    spooled,    // the buffer, then an unnamed file, copied out at the end
};

// The commands of a script, counted as they are written.
enum class command_kind : unsigned char { copy, del, md, rd, none };
constexpr std::size_t command_kinds = 4;

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A drive prefix that ends in no folder mark, so that it runs into the
// first name of every path joined to it: `argument` names it.
struct unmarked_drive {
    const char* argument;
    const char* drive;
};

struct script_output {
    std::FILE* file = nullptr;
    // Where messages go as well, or null: the error stream when the script
    // does not go to a terminal, so that whoever typed the command sees why
    // the script stopped.
    std::FILE* echo = nullptr;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    bool failed = false;
    script_holding holding = script_holding::spooled;
    long long start = 0;                          // in place: the file's length before the run
    std::unique_ptr<std::FILE, file_closer> spool;   // spooled: the blocks past the buffer
    unsigned long long written[command_kinds + 1] = {};   // lines of each command_kind
    // Where warnings go, or null: the error stream, unless the script goes
    // there too.
    std::FILE* warnings = nullptr;
    // The unmarked drives no command has joined a path to yet.
    unmarked_drive unshown[2] = {};
    std::size_t unshown_count = 0;
};

// The output buffer's size: the script is written in blocks of this much;
// on DOS, as for the lists' blocks, less.
#ifdef TREVOLK_DOS
constexpr std::size_t output_block = 4 * 1024;
#else
constexpr std::size_t output_block = 64 * 1024;
#endif

// False when the buffer cannot be had. Nothing may have been written to
// `file` before.
bool open_output(script_output& out, std::FILE* file, std::FILE* echo = nullptr);
// Writes out what is buffered, to where the script waits.
void write_buffer(script_output& out);
void put_bytes(script_output& out, const char* bytes, std::size_t length);
void put_text(script_output& out, const char* text);
// Ends a line as DOS text does: carriage return, line feed.
void end_line(script_output& out);
// Writes out what is buffered or held and flushes the stream; false when
// any write of the run failed, and then no command stays in a file cut
// back on a stop.
bool finish_output(script_output& out);
// The summary of a whole script, "12 copy, 3 del, 1 md, 1 rd", as one
// DOS text line on `to`.
void put_summary(const script_output& out, std::FILE* to);

// MS-DOS cuts every batch line longer than this before it runs it, and a
// cut line names another file.
constexpr std::size_t batch_line_limit = 127;

// The fixed start of a command (the command word and a drive as given),
// built once per run. A text longer than a line makes every command that
// starts with it too long; then only its length, past the limit, is kept.
struct command_text {
    char bytes[batch_line_limit + 1 + field_slack] = {};
    std::size_t length = 0;
    command_kind kind = command_kind::none;   // the command it starts, counted
    const char* drive = nullptr;               // the drive as given
};

command_text make_command_text(const char* word, const char* drive);

TREVOLK_SCAN_BEGIN

inline byte_vector percent_signs(byte_vector v)
{
    return bytes_equal(v, '%');
}

// How many `%` a path holds: the batch file spells each one twice, as `%`
// starts a variable there. The path can be read `field_slack` bytes past
// its end.
inline std::size_t percent_count(const char* path, std::size_t length)
{
    std::size_t at = padded_find(path, 0, length, percent_signs);
    if (at == length)
        return 0;
    std::size_t count = 0;
    for (; at < length; ++at)
        count += path[at] == '%';
    return count;
}

TREVOLK_SCAN_END

// True when `head`, a path spelt with its `percents` doubled, and when
// `middle` is not null that and the path again, make one line DOS reads
// whole.
inline bool command_fits(const command_text& head, const command_text* middle, std::size_t length,
                         std::size_t percents)
{
    std::size_t spelt = length + percents;
    std::size_t total = head.length + spelt;
    if (middle != nullptr)
        total += middle->length + spelt;
    return total <= batch_line_limit;
}

// Shows on `out.warnings`, once, how the first command that joins a path
// to `drive`, which ends in no folder mark, reads: "C:\BAK + DOC\A.TXT
// reads C:\BAKDOC\A.TXT".
void warn_of_unmarked_drive(script_output& out, const char* argument, const char* drive);
// Shows the joins of the commands `head` `path` and `middle` `path`, for
// the unmarked drives they start with that are not shown yet.
void show_joins(script_output& out, const command_text& head, const command_text* middle, const char* path,
                std::size_t length);
// Warns of each unmarked drive that no command joined a path to.
void show_unjoined_drives(script_output& out);

// Room for one whole command line at the end of the output buffer: the
// line, its CR LF and a vector past them, as every piece is moved a vector
// at a time.
constexpr std::size_t line_room = batch_line_limit + 2 + field_slack;
inline char* reserve_line(script_output& out)
{
    if (line_room > output_block - out.used)
        write_buffer(out);
    return out.buffer.get() + out.used;
}

TREVOLK_SCAN_BEGIN

// Moves `length` bytes of `field`, which can be read `field_slack` bytes
// past them, to `at`, and gives the byte after them.
inline char* put_field(char* at, const char* field, std::size_t length)
{
    padded_copy(at, field, 0, length);
    return at + length;
}

// Moves a path as the batch file spells it, each `%` twice.
inline char* put_path(char* at, const char* path, std::size_t length, std::size_t percents)
{
    if (percents == 0)
        return put_field(at, path, length);
    for (std::size_t i = 0; i < length; ++i) {
        *at++ = path[i];
        if (path[i] == '%')
            *at++ = '%';
    }
    return at;
}

// `command_fits` for `path` as it stands, its `%` counted.
inline bool path_command_fits(const command_text& head, const command_text* middle, const char* path,
                              std::size_t length)
{
    return command_fits(head, middle, length, percent_count(path, length));
}

// Writes the command `head` `path`, and `middle` `path` when `middle` is
// not null, with its CR LF: false, and nothing written, when DOS would cut
// the line.
inline bool put_command(script_output& out, const command_text& head, const command_text* middle,
                        const char* path, std::size_t length)
{
    std::size_t percents = percent_count(path, length);
    if (!command_fits(head, middle, length, percents))
        return false;
    if (out.unshown_count != 0)
        show_joins(out, head, middle, path, length);
    char* start = reserve_line(out);
    char* at = put_path(put_field(start, head.bytes, head.length), path, length, percents);
    if (middle != nullptr)
        at = put_path(put_field(at, middle->bytes, middle->length), path, length, percents);
    at[0] = '\r';
    at[1] = '\n';
    out.used += static_cast<std::size_t>(at + 2 - start);
    ++out.written[static_cast<std::size_t>(head.kind)];
    return true;
}

TREVOLK_SCAN_END

// A piece of a line: a text, or `length` bytes of one.
struct text_piece {
    const char* bytes;
    std::size_t length;
    text_piece(const char* text) : bytes(text), length(std::strlen(text)) {}
    text_piece(const char* text, std::size_t n) : bytes(text), length(n) {}
};

// One message line, written to the script and echoed. A message stops the
// run: every command written before it is dropped, so that the script
// holds the message alone.
void put_message(script_output& out, const char* text);
// One more line of the message just written, written and echoed as it.
void put_message_line(script_output& out, const char* text);
// Reports a list the run cannot use: its name as typed, the line in
// parentheses when `line` is not 0, " : ", `what` (its pieces one after
// another), and a line end.
void put_list_message(script_output& out, const char* name, unsigned long line,
                      std::initializer_list<text_piece> what);
// A message line built in place from pieces, up to the length of the
// longest one the tool writes: what would run past it is left out.
struct message_text {
    char bytes[256] = {};
    std::size_t length = 0;
};
void add_text(message_text& message, const char* text);
// `number` in decimal, or in capital hexadecimal with at least `digits`
// digits.
void add_number(message_text& message, unsigned long long number);
void add_hex(message_text& message, unsigned long number, std::size_t digits);
// The message so far, NUL-terminated.
const char* text_of(message_text& message);

// Reports memory that cannot be had.
constexpr const char* out_of_memory_text = "out of memory";
void put_out_of_memory(script_output& out);

#endif
