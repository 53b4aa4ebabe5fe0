// The few calls the tool needs that each platform spells its own way, one
// file per platform: platform_posix.cpp (POSIX systems, DJGPP on DOS) and
// platform_win32.cpp (Windows), chosen by the build.
#ifndef TREVOLK_PLATFORM_H
#define TREVOLK_PLATFORM_H

#include <cstdio>

// Puts standard output and the error stream in binary mode where the
// platform has text streams (DOS, Windows), which would add a second
// carriage return to every CR LF the tool writes. Where a write past the
// process's file size limit would end it by a signal, the write fails
// instead, so that the tool can report it and clean up.
void prepare_output_streams();

// True when `stream` goes to a terminal (the console on DOS and Windows).
bool is_terminal(std::FILE* stream);

// True when both streams write to one open file: the same file on the
// same device, or the same pipe.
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
