// The DOS runtime's calls: what a program built as a .COM (see README.md)
// asks of DOS through int 21h, the command tail split into arguments, the
// Ctrl-C and critical-error handlers, the memory past the program's
// segment, and the end of the run.
//
// A program is one 64 KiB segment, its code, data, near heap and stack
// together, every pointer an offset in it (CS = DS = ES = SS). Memory past
// it is reached as segments: a paragraph number, read and written through
// dos_far_read and dos_far_write.
#ifndef TREVOLK_DOS_H
#define TREVOLK_DOS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The registers of an int 21h call; ES is DS throughout.
struct dos_registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// Makes the call; false when DOS sets the carry flag, the error code in AX.
bool dos_call(dos_registers& r);

// A near pointer as the 16-bit offset DOS takes.
inline std::uint16_t dos_offset(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A DOS file handle; the standard ones are 0 to 4.
using dos_handle = int;
constexpr dos_handle dos_no_handle = -1;

// Opens `name` for reading (mode 0), writing (1) or both (2), or creates
// it (truncated, attributes 0); dos_no_handle when DOS refuses.
dos_handle dos_open(const char* name, unsigned mode);
dos_handle dos_create(const char* name);
// Creates a file of a name DOS makes up in the folder `path` ends in (a
// path that ends in a backslash, or "" for the current folder), which
// must have room for 13 more bytes: DOS puts the whole name there.
dos_handle dos_create_temporary(char* path);
bool dos_close(dos_handle handle);
bool dos_delete(const char* name);
bool dos_rename(const char* from, const char* to);

// The bytes read or written, or -1 when DOS reports an error. A write
// shorter than asked, a full disk, returns its count. A write of zero
// bytes cuts the file at its position.
long dos_read(dos_handle handle, void* into, std::size_t length);
long dos_write(dos_handle handle, const void* bytes, std::size_t length);

// Moves the handle's position to `offset` from the start (0), the position
// (1) or the end (2); -1 on an error, else the new position.
long long dos_seek(dos_handle handle, long long offset, int origin);

// The device information word of IOCTL 4400h; false when DOS refuses.
constexpr unsigned dos_is_device = 0x80;
constexpr unsigned dos_console_in = 0x01;
constexpr unsigned dos_console_out = 0x02;
constexpr unsigned dos_null_device = 0x04;
bool dos_device_info(dos_handle handle, unsigned& info);

// True when both handles stand for one open file (one entry of DOS's file
// table: the job file table in the PSP names the same one).
bool dos_same_open_file(dos_handle a, dos_handle b);

// The value of the environment variable `name` (in capitals) copied into
// `into`, NUL-terminated; false when it is not set or does not fit.
bool dos_environment(const char* name, char* into, std::size_t room);

// Memory DOS gives past the program: `paragraphs` of 16 bytes from
// `segment` on. When it cannot, false, and `largest` is the most it could
// give.
bool dos_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);
void dos_far_read(void* into, std::uint16_t segment, std::uint16_t offset, std::size_t length);
void dos_far_write(std::uint16_t segment, std::uint16_t offset, const void* bytes, std::size_t length);

// True once a critical error (int 24h: a disk error, a drive not ready, a
// disk write-protected) has made a DOS call fail since the last ask; the
// call itself fails, with no "Abort, Retry, Fail?".
bool dos_critical_error_seen();

// Called on Ctrl-C or Ctrl-Break (int 23h), before the run ends with
// status 1: what the program must undo. Null: nothing.
void dos_on_break(void (*undo)());
// From dos_hold_break to dos_release_break, Ctrl-C waits: the run goes on,
// and ends, with status 1, at the release.
void dos_hold_break();
void dos_release_break();

// Called as the run ends, however it ends: at most four, the last set
// first.
void dos_at_exit(void (*call)());

// Ends the run with `status` (errorlevel), after the calls of dos_at_exit.
[[noreturn]] void dos_exit(int status);

// The near heap: what is left of the segment between the program's data
// and its stack. operator new takes from it, and delete gives nothing back
// but the last block taken.
void* dos_near_allocate(std::size_t length);
void dos_near_free(void* block);

// A stream of the runtime's stdio over `handle`, unbuffered; when
// `delete_on_close` is not null, the file of that name is deleted when the
// stream is closed, and at the run's end if it is still open. Null when
// every stream is in use.
std::FILE* dos_stream(dos_handle handle, const char* delete_on_close = nullptr);
// The handle under a stream of the runtime.
dos_handle dos_stream_handle(std::FILE* stream);

#endif
