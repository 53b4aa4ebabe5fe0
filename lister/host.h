// The list maker's calls to the host it runs on: reading a folder, looking
// at its entries, spelling a name in Shift_JIS, and making the list file
// beside the one it replaces. host_posix.cpp and host_win32.cpp each spell
// all of them; the build takes one.
#ifndef TREVOLK_LISTER_HOST_H
#define TREVOLK_LISTER_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A name as the host gives it: UTF-16 on Windows, bytes (UTF-8 by custom)
// on POSIX.
#if defined(_WIN32)
using host_char = wchar_t;
#else
using host_char = char;
#endif
using host_name = std::basic_string<host_char>;
using host_name_view = std::basic_string_view<host_char>;

// Which file or folder an entry is, whatever path reached it: a link back
// up the tree reaches a folder that is already being walked.
struct file_id {
    std::uint64_t device;
    std::uint64_t inode;
};

inline bool operator==(const file_id& a, const file_id& b)
{
    return a.device == b.device && a.inode == b.inode;
}

inline bool operator<(const file_id& a, const file_id& b)
{
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

enum class host_kind : std::uint8_t {
    not_looked_at,     // read from its folder, not yet looked at
    file,
    folder,
    other,             // a device, a named pipe, a socket
    link_to_nothing,
    gone,              // removed since its folder was read
    unreadable,
};

// What the file system says of one entry, links followed.
struct entry_status {
    std::uint32_t name = 0;     // where its name starts in its folder's `names`
    std::uint32_t name_length = 0;
    host_kind kind = host_kind::not_looked_at;
    bool read_as_folder = false;   // the folder's read says it is a folder, not through a link
    bool read_only = false;     // on a FAT volume: DOS can neither delete it nor copy over it
    bool stamp_unknown = false; // on a FAT volume: no clock shows its stored date or time
    int error = 0;              // for a link to nothing or an unreadable entry: the host's code
    std::int64_t written = 0;   // modification time, seconds since 1970 UTC; on a FAT
                                // volume its stamp as stored, YYYYMMDDhhmmss as a number
    file_id id{};               // for a folder, and on POSIX for a file
};

// The entries of one folder, but `.` and `..`, in the order read: their
// names one after another, each followed by a zero, and their status.
struct folder_entries {
    host_name names;
    std::vector<entry_status> entries;

    host_name_view name(const entry_status& entry) const
    {
        return host_name_view(names.data() + entry.name, entry.name_length);
    }
};

// What the host keeps of an open folder.
struct host_folder_state;

// An open folder, closed when it goes.
struct host_folder {
    std::unique_ptr<host_folder_state> state;
    host_folder();
    host_folder(const host_folder&) = delete;
    host_folder& operator=(const host_folder&) = delete;
    ~host_folder();
};

// A disk image or a device, opened read-only, read at offsets from any
// number of threads at once; closed when it goes.
struct host_image_state;
struct image_file {
    std::unique_ptr<host_image_state> state;
    image_file();
    image_file(const image_file&) = delete;
    image_file& operator=(const image_file&) = delete;
    ~image_file();
};

// Opens the image or device `path` to read, never to write, and finds its
// size in bytes (a device's too, where fstat says 0).
bool open_image(const char* path, image_file& image, std::string& why);

// The size of an open image in bytes.
std::uint64_t image_size(const image_file& image);

// Reads `length` bytes at `offset` of `image` into `buffer`, all of them:
// false, with `why`, when the host fails or the file ends first. On
// Windows a device (`\\.\E:`) is read in whole sectors, as it must be.
bool read_image(const image_file& image, std::uint64_t offset, void* buffer, std::size_t length,
                std::string& why);

// The command line's arguments in the bytes that the other host calls take
// paths in, for the whole run: on POSIX as they are; on Windows read as
// UTF-16, whatever the code page, and spelt in UTF-8, so that a name
// outside the code page is not lost to a question mark.
void read_arguments(int& argc, char**& argv);

// Puts standard output in binary mode where the host has text streams,
// which would add a second carriage return to each CR LF of a list. The
// error stream, and standard output for what is not a list, stay as the
// host has them: on Windows text streams, so that every message line ends
// in CR LF, as Windows' own do.
void use_binary_standard_output();

// Writes `text`, whole lines, to the error stream in one call, from any
// thread: on a Windows console through WriteConsoleW, the text read as
// UTF-8, so that names show as they are whatever the console's code page;
// elsewhere its bytes, as the stream has them.
void put_report(const std::string& text);

// Why --sjis cannot be taken on this host, or null where it can.
const char* keep_bytes_refusal();

// Opens the file `path` for reading in binary; null, with errno, when it
// cannot.
std::FILE* open_to_read(const char* path);

// The host's words for an error code it gave.
std::string error_text(int error);

// Opens the folder at the top of the tree, `dir` as the user typed it, and
// finds which folder it is. `why` is "no such directory", "not a
// directory" or what else went wrong.
bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why);

enum class opening { opened, gone, failed };

// Opens the folder at `path` below the top folder `top`, its names joined
// by `host_separator`; `gone` when it has been removed since the folder
// holding it was read. Folders are opened by their path from the top, so
// that no folder needs to stay open for the ones inside it, whatever
// thread reads them and whenever.
opening open_folder(const host_folder& top, host_name_view path, host_folder& folder,
                    std::string& why);

// True when `path` below the top folder `top`, links followed, is a
// folder now, and which it is.
bool identify_folder(const host_folder& top, host_name_view path, file_id& id);

enum class reading { whole, more, gone, failed };

// Reads entries of `folder` into `found`, in no order, until `found`
// holds `most` of them (`more`: the folder may hold more, and the next
// call goes on from there) or the folder's end (`whole`); `gone`, with
// `why`, when the folder has been removed since it was opened. On Windows
// the read tells the kind and time of most entries; elsewhere each is
// still to be looked at.
reading read_folder(host_folder& folder, std::size_t most, folder_entries& found,
                    std::string& why);

// Asks the file system about entry `at` of `found`, read from `folder`,
// where its read did not tell all.
void look_at_entry(const host_folder& folder, folder_entries& found, std::size_t at);

// Local time of a modification time; false when the C library cannot
// place it. Unlike std::localtime, it does not look at the time zone's
// file again for every entry (glibc does, one more call to the file
// system each time).
bool local_time(std::int64_t written, std::tm& local);

// Which file entry `at` of `found`, read from `folder`, is, links followed.
bool identify(const host_folder& folder, const folder_entries& found, std::size_t at,
              file_id& id);

enum class spelling_fault { none, not_utf8, no_shift_jis, no_converter };

struct name_spelling {
    std::string dos;          // the name in Shift_JIS, letters as the host has them
    spelling_fault fault;
    std::size_t position;     // counting from 1: the byte (not_utf8) or character at fault
    std::uint32_t code;       // that byte, or that character's code point
};

// Spells a name in Shift_JIS (code page 932), in any thread. `keep_bytes`
// takes the host's bytes as Shift_JIS already, as they are; it has no
// meaning on Windows, where names are UTF-16 and always converted. A
// character whose Shift_JIS spelling does not convert back to it (a yen
// sign would become a backslash) has none.
name_spelling spell_in_shift_jis(host_name_view name, bool keep_bytes);

// A name stored in Shift_JIS, as on a FAT volume, in the host's spelling
// of names; false when its bytes are no Shift_JIS, and `name` then holds
// each byte as the character of that number.
bool name_from_shift_jis(std::string_view bytes, host_name& name);

// The name as bytes for a report and for matching patterns: as they are on
// POSIX, UTF-8 on Windows.
std::string shown_name(host_name_view name);

// A command-line argument in the bytes `shown_name` gives names in.
std::string shown_argument(const char* argument);

// The separator a report puts between the names of a path, and the marks
// that end a folder in a path the user types.
extern const char shown_separator;
extern const char* const path_separators;

// The separator between the names of a path that open_folder takes.
extern const host_char host_separator;

// How many processors this process may run on; at least 1.
unsigned usable_processors();

// Has the C library's allocator give a large block back to the system
// once it is freed, whatever thread frees it, so that the run takes what
// it holds at a time, not the most that each thread's allocator has held.
void give_back_freed_memory();

// Keeps the interrupts that end a run from the calling thread, a thread
// that reads the tree, so that they come to the main thread alone: there
// they are held while the list file is made or renamed.
void leave_interrupts_to_main_thread();

// This process's number, which no other running process has.
unsigned long process_number();

// What a LIST path names once every link in it is followed.
enum class list_target_kind { none, file, folder, other };

// Follows `list` through every link to the path it names at last, put in
// `target` (`list` itself when it is no link), and tells what is there: a
// regular file, a folder, anything else (a device, a pipe), or nothing,
// for a link that leads nowhere as for a name not taken.
bool follow_links(const std::string& list, std::string& target, list_target_kind& kind,
                  std::string& why);

// Opens `path`, which is there and no regular file, for writing into it
// as it is: nothing made, nothing cut.
bool open_existing(const std::string& path, std::FILE*& file, std::string& why);

// `refused`: the host or its file system has no such file.
enum class creation { made, exists, refused, failed };

// Makes a file with no name in the folder `folder`, open for writing in
// binary, with the permissions as create_new_file gives them: no signal,
// not even one that cannot be caught, can leave it behind, since it goes
// with the process unless it is named.
creation create_unnamed_file(const std::string& folder, const std::string& earlier,
                             std::FILE*& file, std::string& why);

// Gives the unnamed file `file` the name `path`, touching no file that is
// there already.
creation name_unnamed_file(std::FILE* file, const std::string& path, std::string& why);

// Makes the new file `path`, touching no file that is there already, open
// for writing in binary, and tells which file it is in `id`. Made to
// replace the file `earlier`, it has that file's permission bits, and its
// owner and group where the process may set them; else (`earlier` empty)
// the bits the user's mask allows, as any file a command makes.
creation create_new_file(const std::string& path, const std::string& earlier, std::FILE*& file,
                         file_id& id, std::string& why);

// Removes the file `path`, if it can.
void remove_file(const std::string& path);

// Renames `temporary` over `list`, in one step where the host can.
bool replace_file(const std::string& temporary, const std::string& list, std::string& why);

// Holds back the interrupts that end a run (SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl-C, Ctrl-Break and the console closed) until released,
// so that a file is made or renamed and named for removal in one step.
void hold_interrupts();
void release_interrupts();

// From now on, with interrupts held, an interrupt removes the file `path`
// before it ends the process as it would have; an empty path: no file.
void remove_on_interrupt(const std::string& path);

#endif
