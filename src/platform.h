// The few calls the tool needs that each platform spells its own way, one
// file per platform: platform_posix.cpp (POSIX systems, DJGPP on DOS),
// platform_win32.cpp (Windows) and platform_dos.cpp (DOS itself, over the
// runtime in dos/), chosen by the build. Where the held-back folder names
// are kept is the platform's as well (removal_stack.h).
#ifndef TREVOLK_PLATFORM_H
#define TREVOLK_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The command line's arguments, for the whole run: on Windows read from
// its UTF-16 form, whatever the ANSI code page, and each spelt in
// Shift_JIS (code page 932) exactly, with no nearest look-alike: a
// character with no Shift_JIS spelling becomes `?`. Elsewhere as given.
void read_command_line(int& argc, char**& argv);

// The first character of argument `index` that its bytes do not spell
// (Windows only): its place, counting characters from 1, and its code
// point. False when the bytes spell the argument whole.
bool unspelt_character(int index, std::size_t& place, std::uint32_t& code);

// Opens for reading in binary the file `name`, an argument as
// read_command_line gave it: on Windows by the name the user typed, in
// UTF-16. Null when it cannot be opened.
std::FILE* open_to_read(const char* name);

// Puts standard output and the error stream in binary mode where the
// platform has text streams (DOS, Windows), which would add a second
// carriage return to every CR LF the tool writes. Where a write past the
// process's file size limit would end it by a signal, the write fails
// instead, so that the tool can report it and clean up. On Windows,
// Ctrl-C, Ctrl-Break and the console's closing end the process at once
// from here on, once any write to a file under way has ended, and with no
// write after it: the file armed by cut_file_back_on_signal is cut back
// first, and the unnamed file goes with the process.
void prepare_output_streams();

// Writes `length` bytes to `stream`; false when the write fails. On
// Windows straight to its handle, past the stream's buffer, which holds
// nothing, and on a console one write a line, so that the console never
// sees half of a double-byte character; elsewhere through the stream.
bool write_output(std::FILE* stream, const char* bytes, std::size_t length);

// From `hold_interrupts` to `release_interrupts`, on Windows, an
// interrupt waits where `stream` is a file: a script copied into a file
// that could not be cut back goes whole. Elsewhere, nothing is held.
void hold_interrupts(std::FILE* stream);
void release_interrupts();

// True when `stream` goes to a terminal (the console on DOS and Windows).
bool is_terminal(std::FILE* stream);

// True when both streams write to one open file: the same file on the
// same device, or the same pipe (on Windows where the system tells: see
// platform_win32.cpp).
bool same_open_file(std::FILE* a, std::FILE* b);

// True when `stream` goes to the null device, which keeps nothing.
bool is_null_device(std::FILE* stream);

// True when `stream` is a regular file that is written at its end and can
// be cut back there: `length` is then its length. Nothing is buffered in
// the stream yet.
bool writes_at_file_end(std::FILE* stream, long long& length);

// Cuts the file under `stream`, its buffer flushed, back to `length`
// bytes; what is written next goes at the new end.
bool cut_file_back(std::FILE* stream, long long length);

// Until `keep_file_on_signal`, a signal that ends the process (an
// interrupt, a hang-up, a request to terminate) first cuts the file under
// `stream` back to `length` bytes.
void cut_file_back_on_signal(std::FILE* stream, long long length);
void keep_file_on_signal();

// A new temporary file for reading and writing, with no name that outlives
// it: none at all where the system makes such files, or one removed before
// it is used; on Windows, deleted when its last handle closes, the
// process's end included. Its descriptor is none of the standard streams'.
// Null when none can be made.
std::FILE* open_unnamed_file();

#endif
