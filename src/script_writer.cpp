// The script's writer: a block buffer over standard output, the script
// held back where a stop could not take it back, `%` doubled in paths,
// message lines that are echoed where the user can see them, and the
// warning of each drive that runs into its paths.
#include "script_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform.h"

namespace {

// Writes `length` bytes to where the script waits: the file itself, or,
// for a script held back, the unnamed file, made when first needed.
void hold_bytes(script_output& out, const char* bytes, std::size_t length)
{
    if (out.failed || length == 0)
        return;
    std::FILE* to = out.file;
    if (out.holding == script_holding::spooled) {
        if (!out.spool) {
            out.spool.reset(open_unnamed_file());
            if (out.spool)
                std::setvbuf(out.spool.get(), nullptr, _IONBF, 0);
        }
        if (!out.spool) {
            out.failed = true;
            return;
        }
        to = out.spool.get();
    }
    bool written = to == out.file ? write_output(to, bytes, length) : std::fwrite(bytes, 1, length, to) == length;
    if (!written)
        out.failed = true;
}

// Copies the held script to the file, through the buffer, which is empty,
// in whole lines, so that a console shows no character cut in two. Into a
// file that could not be cut back, the copy goes whole or not at all: an
// interrupt waits for its end.
void copy_spool_out(script_output& out)
{
    std::FILE* spool = out.spool.get();
    if (!out.failed && std::fseek(spool, 0, SEEK_SET) != 0)
        out.failed = true;
    hold_interrupts(out.file);
    char* buffer = out.buffer.get();
    std::size_t held = 0;   // the start of a line, kept from the last block
    while (!out.failed) {
        std::size_t count = held + std::fread(buffer + held, 1, output_block - held, spool);
        if (count == held)
            break;
        std::size_t lines = count;
        while (lines > 0 && buffer[lines - 1] != '\n')
            --lines;
        if (lines == 0)
            lines = count;
        if (!write_output(out.file, buffer, lines))
            out.failed = true;
        held = count - lines;
        std::memmove(buffer, buffer + lines, held);
    }
    if (!out.failed && held != 0 && !write_output(out.file, buffer, held))
        out.failed = true;
    release_interrupts();
    if (std::ferror(spool) != 0)
        out.failed = true;
    out.spool.reset();
}

// Takes back every command written so far.
void drop_script(script_output& out)
{
    out.used = 0;
    switch (out.holding) {
    case script_holding::in_place:
        if (!cut_file_back(out.file, out.start))
            out.failed = true;
        break;
    case script_holding::spooled:
        out.spool.reset();
        break;
    case script_holding::direct:
        break;
    }
}

command_kind kind_of(const char* word)
{
    const char* const words[command_kinds] = {"copy ", "del ", "md ", "rd "};
    for (std::size_t kind = 0; kind < command_kinds; ++kind)
        if (std::strcmp(word, words[kind]) == 0)
            return static_cast<command_kind>(kind);
    return command_kind::none;
}

} // namespace

void write_buffer(script_output& out)
{
    hold_bytes(out, out.buffer.get(), out.used);
    out.used = 0;
}

bool open_output(script_output& out, std::FILE* file, std::FILE* echo)
{
    out.buffer.reset(new (std::nothrow) char[output_block]);
    out.file = file;
    out.echo = echo;
    out.used = 0;
    out.failed = false;
    long long length = 0;
    if (writes_at_file_end(file, length)) {
        // The buffer does the buffering: nothing then waits in the stream
        // when the file is cut back.
        std::setvbuf(file, nullptr, _IONBF, 0);
        out.holding = script_holding::in_place;
        out.start = length;
        cut_file_back_on_signal(file, length);
    } else {
        out.holding = is_null_device(file) ? script_holding::direct : script_holding::spooled;
    }
    return out.buffer != nullptr;
}

void put_bytes(script_output& out, const char* bytes, std::size_t length)
{
    if (length > output_block - out.used) {
        write_buffer(out);
        if (length > output_block) {
            hold_bytes(out, bytes, length);
            return;
        }
    }
    std::memcpy(out.buffer.get() + out.used, bytes, length);
    out.used += length;
}

void put_text(script_output& out, const char* text)
{
    put_bytes(out, text, std::strlen(text));
}

void end_line(script_output& out)
{
    put_bytes(out, "\r\n", 2);
}

bool finish_output(script_output& out)
{
    if (out.spool) {
        write_buffer(out);
        copy_spool_out(out);
    } else if (out.used != 0 && !out.failed && !write_output(out.file, out.buffer.get(), out.used)) {
        out.failed = true;
    }
    out.used = 0;
    if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0)
        out.failed = true;
    if (out.failed && out.holding == script_holding::in_place)
        cut_file_back(out.file, out.start);
    if (out.holding == script_holding::in_place)
        keep_file_on_signal();
    return !out.failed;
}

void put_summary(const script_output& out, std::FILE* to)
{
    const char* const names[command_kinds] = {" copy", " del", " md", " rd"};
    char line[128];
    char* at = line;
    for (std::size_t kind = 0; kind < command_kinds; ++kind) {
        if (kind != 0) {
            *at++ = ',';
            *at++ = ' ';
        }
        at = std::to_chars(at, line + sizeof line, out.written[kind]).ptr;
        at = std::copy(names[kind], names[kind] + std::strlen(names[kind]), at);
    }
    *at++ = '\r';
    *at++ = '\n';
    write_output(to, line, static_cast<std::size_t>(at - line));
    std::fflush(to);
}

command_text make_command_text(const char* word, const char* drive)
{
    command_text text;
    text.kind = kind_of(word);
    std::size_t word_length = std::strlen(word);
    std::size_t drive_length = std::strlen(drive);
    text.drive = drive;
    text.length = word_length + drive_length;
    if (text.length <= batch_line_limit) {
        std::memcpy(text.bytes, word, word_length);
        std::memcpy(text.bytes + word_length, drive, drive_length);
    } else {
        text.length = batch_line_limit + 1;
    }
    return text;
}

namespace {

// A line as the parts it is made of, each a run of pieces: the caller's
// own pieces after a start of the writer's ("warning: ", a list's name).
using text_line = std::initializer_list<std::initializer_list<text_piece>>;

// Writes `line` and CR LF through `write`, in one call where the line
// fits, so that a console shows it whole; else in pieces of whole
// characters, as the user typed them.
template <typename Write>
void write_whole_line(text_line line, Write write)
{
    char whole[512];
    std::size_t total = 2;
    for (const auto& part : line)
        for (const text_piece& piece : part)
            total += piece.length;
    if (total <= sizeof whole) {
        char* at = whole;
        for (const auto& part : line)
            for (const text_piece& piece : part)
                at = std::copy(piece.bytes, piece.bytes + piece.length, at);
        std::memcpy(at, "\r\n", 2);
        write(whole, total);
    } else {
        for (const auto& part : line)
            for (const text_piece& piece : part)
                write(piece.bytes, piece.length);
        write("\r\n", 2);
    }
}

// One line, written to the script and echoed.
void put_echoed_line(script_output& out, text_line line)
{
    for (const auto& part : line)
        for (const text_piece& piece : part)
            put_bytes(out, piece.bytes, piece.length);
    end_line(out);
    if (out.echo != nullptr) {
        write_whole_line(line, [&](const char* bytes, std::size_t length) { write_output(out.echo, bytes, length); });
        std::fflush(out.echo);
    }
}

} // namespace

void put_message(script_output& out, const char* text)
{
    drop_script(out);
    put_echoed_line(out, {{text}});
}

void put_message_line(script_output& out, const char* text)
{
    put_echoed_line(out, {{text}});
}

void put_list_message(script_output& out, const char* name, unsigned long line,
                      std::initializer_list<text_piece> what)
{
    message_text where;
    if (line != 0) {
        add_text(where, "(");
        add_number(where, line);
        add_text(where, ")");
    }
    add_text(where, " : ");
    drop_script(out);
    put_echoed_line(out, {{name, text_of(where)}, what});
}

void add_text(message_text& message, const char* text)
{
    std::size_t room = sizeof message.bytes - 1 - message.length;
    std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(message.bytes + message.length, text, length);
    message.length += length;
}

void add_number(message_text& message, unsigned long long number)
{
    char digits[24];
    *std::to_chars(digits, digits + sizeof digits - 1, number).ptr = '\0';
    add_text(message, digits);
}

void add_hex(message_text& message, unsigned long number, std::size_t digits)
{
    char text[24];
    std::size_t count = 0;
    do {
        text[sizeof text - 2 - count++] = "0123456789ABCDEF"[number & 0xF];
        number >>= 4;
    } while (number != 0 || count < digits);
    text[sizeof text - 1] = '\0';
    add_text(message, text + sizeof text - 1 - count);
}

const char* text_of(message_text& message)
{
    message.bytes[message.length] = '\0';
    return message.bytes;
}

void put_out_of_memory(script_output& out)
{
    put_message(out, out_of_memory_text);
}

namespace {

// One warning line, "warning: " and the pieces, written whole in one call
// where it fits.
void put_warning(const script_output& out, std::initializer_list<text_piece> pieces)
{
    if (out.warnings == nullptr)
        return;
    write_whole_line({{"warning: "}, pieces},
                     [&](const char* bytes, std::size_t length) { std::fwrite(bytes, 1, length, out.warnings); });
    std::fflush(out.warnings);
}

constexpr const char* joined_as_it_is = " is joined to each path as it is";

} // namespace

void warn_of_unmarked_drive(script_output& out, const char* argument, const char* drive)
{
    for (unmarked_drive& unshown : out.unshown) {
        if (unshown.drive == nullptr) {
            unshown = {argument, drive};
            ++out.unshown_count;
            return;
        }
    }
}

void show_joins(script_output& out, const command_text& head, const command_text* middle, const char* path,
                std::size_t length)
{
    for (unmarked_drive& drive : out.unshown) {
        bool joined_here = head.drive == drive.drive || (middle != nullptr && middle->drive == drive.drive);
        if (drive.drive == nullptr || !joined_here)
            continue;
        text_piece joined(path, length);
        put_warning(out, {drive.argument, " ", drive.drive, joined_as_it_is, ": ", drive.drive, " + ", joined,
                          " reads ", drive.drive, joined});
        drive.drive = nullptr;
        --out.unshown_count;
    }
}

void show_unjoined_drives(script_output& out)
{
    for (unmarked_drive& drive : out.unshown) {
        if (drive.drive != nullptr)
            put_warning(out, {drive.argument, " ", drive.drive, joined_as_it_is, ", with no \\ put between"});
        drive.drive = nullptr;
    }
    out.unshown_count = 0;
}
