// The list maker's host calls on POSIX systems: openat, readdir and
// fstatat for the tree, pread for a disk image, iconv for Shift_JIS,
// sched_getaffinity for the processors; for the list, its links followed,
// a new file with no name (O_TMPFILE, then linkat) or made with O_EXCL,
// given the permissions of the one it replaces and renamed over it, and
// the signals that end a run, which remove a named one first.
#include "host.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

// Files with no name (Linux's O_TMPFILE), unless the build asks for named
// ones, as a host without them makes.
#if defined(O_TMPFILE) && !defined(TREVOLK_NAMED_TEMPORARY)
#define TREVOLK_UNNAMED_FILES 1
#else
#define TREVOLK_UNNAMED_FILES 0
#endif

struct host_folder_state {
    DIR* stream = nullptr;
    ~host_folder_state()
    {
        if (stream != nullptr)
            closedir(stream);
    }
};

host_folder::host_folder() : state(new host_folder_state) {}

host_folder::~host_folder() = default;

struct host_image_state {
    int descriptor = -1;
    std::uint64_t size = 0;
    ~host_image_state()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
};

image_file::image_file() : state(new host_image_state) {}

image_file::~image_file() = default;

const char shown_separator = '/';
const char* const path_separators = "/";
const host_char host_separator = '/';

namespace {

name_spelling spelling_fault_at(spelling_fault fault, std::size_t position, std::uint32_t code)
{
    return {"", fault, position, code};
}

// The length of the UTF-8 sequence at `p`, at most `left` bytes, with its
// code point in `code`; 0 when the bytes there are not UTF-8: a stray or
// missing continuation byte, an overlong form, a surrogate, or beyond
// U+10FFFF.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left, std::uint32_t& code)
{
    std::size_t length;
    std::uint32_t least;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        least = 0x80;
        code = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        least = 0x800;
        code = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        least = 0x10000;
        code = p[0] & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The C library's converters between UTF-8 and code page 932, opened when
// the first name that is not ASCII needs them.
struct shift_jis_converters {
    iconv_t to = reinterpret_cast<iconv_t>(-1);
    iconv_t from = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
    ~shift_jis_converters()
    {
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (from != reinterpret_cast<iconv_t>(-1))
            iconv_close(from);
    }
};

// Converts `length` bytes with `converter` into `out`; false when it cannot.
bool convert(iconv_t converter, const char* bytes, std::size_t length, char (&out)[8],
             std::size_t& out_length)
{
    char in[8];
    std::memcpy(in, bytes, length);
    char* in_next = in;
    char* out_next = out;
    std::size_t in_left = length;
    std::size_t out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0)
        return false;
    out_length = sizeof out - out_left;
    return true;
}

} // namespace

void read_arguments(int&, char**&)
{
    // The bytes the user typed are the bytes of the paths.
}

void put_report(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

const char* keep_bytes_refusal()
{
    return nullptr;
}

void use_binary_standard_output()
{
    // POSIX streams are binary already.
}

std::FILE* open_to_read(const char* path)
{
    return std::fopen(path, "rb");
}

std::string error_text(int error)
{
    return std::strerror(error);
}

bool open_image(const char* path, image_file& image, std::string& why)
{
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return false;
    }
    image.state->descriptor = descriptor;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        image.state->size = static_cast<std::uint64_t>(status.st_size);
        return true;
    }
    // A device's size is where its end is; reads name their offsets, so
    // the position this leaves does not matter.
    off_t end = lseek(descriptor, 0, SEEK_END);
    if (end < 0) {
        why = std::strerror(errno);
        return false;
    }
    image.state->size = static_cast<std::uint64_t>(end);
    return true;
}

std::uint64_t image_size(const image_file& image)
{
    return image.state->size;
}

bool read_image(const image_file& image, std::uint64_t offset, void* buffer, std::size_t length,
                std::string& why)
{
    auto* into = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t got = pread(image.state->descriptor, into, length, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            why = "the file ends before byte " + std::to_string(offset + length);
            return false;
        }
        into += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why)
{
    int descriptor = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0) {
        int error = errno;
        why = error == ENOENT                                     ? "no such directory"
              : error == ENOTDIR && stat(dir, &status) == 0 ? "not a directory"
              : error == ENOTDIR                            ? "no such directory"
                                                            : std::strerror(error);
        return false;
    }
    if (fstat(descriptor, &status) != 0 || (folder.state->stream = fdopendir(descriptor)) == nullptr) {
        why = std::strerror(errno);
        close(descriptor);
        return false;
    }
    id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

opening open_folder(const host_folder& top, host_name_view path, host_folder& folder,
                    std::string& why)
{
    const host_name below(path);
    int descriptor =
        openat(dirfd(top.state->stream), below.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || (folder.state->stream = fdopendir(descriptor)) == nullptr) {
        int error = errno;
        why = std::strerror(error);
        if (descriptor >= 0)
            close(descriptor);
        return error == ENOENT ? opening::gone : opening::failed;
    }
    return opening::opened;
}

bool identify_folder(const host_folder& top, host_name_view path, file_id& id)
{
    const host_name below(path);
    struct stat status;
    if (fstatat(dirfd(top.state->stream), below.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
        return false;
    id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

reading read_folder(host_folder& folder, std::size_t most, folder_entries& found,
                    std::string& why)
{
    while (found.entries.size() < most) {
        errno = 0;
        const dirent* read = readdir(folder.state->stream);
        if (read == nullptr) {
            if (errno == 0)
                return reading::whole;
            // Linux reads a folder removed since it was opened so.
            int error = errno;
            why = std::strerror(error);
            return error == ENOENT ? reading::gone : reading::failed;
        }
        const char* name = read->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry_status& entry = found.entries.emplace_back();
        entry.name = static_cast<std::uint32_t>(found.names.size());
        entry.name_length = static_cast<std::uint32_t>(std::strlen(name));
#ifdef DT_DIR
        entry.read_as_folder = read->d_type == DT_DIR;
#endif
        found.names.append(name, entry.name_length + 1);
    }
    return reading::more;
}

void look_at_entry(const host_folder& folder, folder_entries& found, std::size_t at)
{
    entry_status& entry = found.entries[at];
    const char* name = found.names.data() + entry.name;
    int descriptor = dirfd(folder.state->stream);
    // One question for type and time together, links followed.
    struct stat status;
    if (fstatat(descriptor, name, &status, 0) == 0) {
        entry.kind = S_ISDIR(status.st_mode)   ? host_kind::folder
                     : S_ISREG(status.st_mode) ? host_kind::file
                                               : host_kind::other;
        entry.written = status.st_mtime;
        entry.id = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
        return;
    }
    entry.error = errno;
    entry.kind = host_kind::unreadable;
    if (entry.error != ENOENT && entry.error != ELOOP)
        return;
    // A link that leads nowhere, or nothing at all any more; a name that
    // is no link by now was not there for the first question, and is made
    // again since: not found by this look either.
    if (fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            entry.kind = host_kind::link_to_nothing;
        else if (entry.error == ENOENT)
            entry.kind = host_kind::gone;
    } else if (errno == ENOENT) {
        entry.kind = host_kind::gone;
    }
}

bool local_time(std::int64_t written, std::tm& local)
{
    // localtime_r need not read the time zone itself: read it once.
    static const bool zone_read = (tzset(), true);
    (void)zone_read;
    std::time_t seconds = static_cast<std::time_t>(written);
    return localtime_r(&seconds, &local) != nullptr;
}

bool identify(const host_folder&, const folder_entries& found, std::size_t at, file_id& id)
{
    // The one question asked of every entry has told already.
    const entry_status& entry = found.entries[at];
    id = entry.id;
    return entry.kind == host_kind::file || entry.kind == host_kind::folder;
}

name_spelling spell_in_shift_jis(host_name_view name, bool keep_bytes)
{
    // A converter keeps a state of its own: one pair for each thread.
    thread_local shift_jis_converters converters;
    name_spelling spelling{"", spelling_fault::none, 0, 0};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t i = 0;
    while (i < name.size() && p[i] < 0x80)
        ++i;
    if (keep_bytes || i == name.size()) {
        // ASCII is spelt alike in UTF-8 and code page 932.
        spelling.dos.assign(name.data(), name.size());
        return spelling;
    }
    if (!converters.opened) {
        converters.opened = true;
        converters.to = iconv_open("CP932", "UTF-8");
        converters.from = iconv_open("UTF-8", "CP932");
    }
    if (converters.to == reinterpret_cast<iconv_t>(-1) ||
        converters.from == reinterpret_cast<iconv_t>(-1))
        return spelling_fault_at(spelling_fault::no_converter, 0, 0);

    spelling.dos.assign(name.data(), i);
    std::size_t characters = i;
    while (i < name.size()) {
        ++characters;
        if (p[i] < 0x80) {
            spelling.dos += name[i++];
            continue;
        }
        std::uint32_t code;
        std::size_t length = utf8_sequence(p + i, name.size() - i, code);
        if (length == 0)
            return spelling_fault_at(spelling_fault::not_utf8, i + 1, p[i]);
        // One character at a time, and back again: glibc's code page 932
        // takes a yen sign to 0x5C, which comes back as a backslash.
        char bytes[8];
        char back[8];
        std::size_t bytes_length;
        std::size_t back_length;
        if (!convert(converters.to, name.data() + i, length, bytes, bytes_length) ||
            !convert(converters.from, bytes, bytes_length, back, back_length) ||
            back_length != length || std::memcmp(back, name.data() + i, length) != 0)
            return spelling_fault_at(spelling_fault::no_shift_jis, characters, code);
        spelling.dos.append(bytes, bytes_length);
        i += length;
    }
    return spelling;
}

bool name_from_shift_jis(std::string_view bytes, host_name& name)
{
    thread_local shift_jis_converters converters;
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    name.assign(bytes.data(), bytes.size());
    if (i == bytes.size())
        return true;
    if (!converters.opened) {
        converters.opened = true;
        converters.from = iconv_open("UTF-8", "CP932");
    }
    if (converters.from == reinterpret_cast<iconv_t>(-1))
        return false;
    // A short name is at most 12 bytes: in UTF-8, at most three for each.
    std::string in(bytes);
    char out[64];
    char* in_next = in.data();
    char* out_next = out;
    std::size_t in_left = in.size();
    std::size_t out_left = sizeof out;
    iconv(converters.from, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converters.from, &in_next, &in_left, &out_next, &out_left) ==
            static_cast<std::size_t>(-1) ||
        in_left != 0)
        return false;
    name.assign(out, sizeof out - out_left);
    return true;
}

std::string shown_name(host_name_view name)
{
    return std::string(name);
}

std::string shown_argument(const char* argument)
{
    return argument;
}

unsigned usable_processors()
{
#if defined(__linux__)
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0)
        return static_cast<unsigned>(CPU_COUNT(&usable));
#endif
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

unsigned long process_number()
{
    return static_cast<unsigned long>(getpid());
}

namespace {

// How many links a LIST may lead through, as the kernel allows in a path.
constexpr int link_hops = 40;

// The text of the link `path`, or false with errno set.
bool read_link(const std::string& path, std::string& text)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer, 0, static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool follow_links(const std::string& list, std::string& target, list_target_kind& kind,
                  std::string& why)
{
    target = list;
    for (int hop = 0;; ++hop) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                why = std::strerror(errno);
                return false;
            }
            kind = list_target_kind::none;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            kind = S_ISREG(status.st_mode)   ? list_target_kind::file
                   : S_ISDIR(status.st_mode) ? list_target_kind::folder
                                             : list_target_kind::other;
            return true;
        }
        // A link that ends in no file or folder (a device, a pipe) is
        // written through as it is: the links of /proc, as /dev/stdout
        // leads to, name a pipe with no path (pipe:[N]).
        if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISDIR(status.st_mode)) {
            kind = list_target_kind::other;
            return true;
        }
        std::string text;
        if (hop == link_hops) {
            why = std::strerror(ELOOP);
            return false;
        }
        if (!read_link(target, text)) {
            why = std::strerror(errno);
            return false;
        }
        // A relative link is read from the folder that holds it.
        std::size_t piece = target.find_last_of('/');
        if ((!text.empty() && text[0] == '/') || piece == std::string::npos)
            target = text;
        else
            target = target.substr(0, piece + 1) + text;
    }
}

bool open_existing(const std::string& path, std::FILE*& file, std::string& why)
{
    int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 || (file = fdopen(descriptor, "wb")) == nullptr) {
        why = std::strerror(errno);
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }
    return true;
}

namespace {

// Gives the new file `descriptor` the permissions of the file `earlier`.
void take_permissions(int descriptor, const std::string& earlier)
{
    struct stat status;
    if (stat(earlier.c_str(), &status) != 0)
        return;
    // Owner and group first: changing them clears the set-user and
    // set-group bits. A process that may not give the file away may still
    // give it one of its own groups.
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0) {
        // The file stays the process's own, with the permission bits all the same.
    }
    (void)fchmod(descriptor, status.st_mode & 07777);
}

} // namespace

creation create_new_file(const std::string& path, const std::string& earlier, std::FILE*& file,
                         file_id& id, std::string& why)
{
    // Made new, so that no file already there is written. One that is to
    // replace another is the process's own alone until it has that one's
    // permissions: no one it was kept from may open it in between.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          earlier.empty() ? 0666 : 0600);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return errno == EEXIST ? creation::exists : creation::failed;
    }
    if (!earlier.empty())
        take_permissions(descriptor, earlier);
    struct stat status;
    if (fstat(descriptor, &status) == 0)
        id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(descriptor);
        unlink(path.c_str());
        return creation::failed;
    }
    return creation::made;
}

creation create_unnamed_file(const std::string& folder, const std::string& earlier,
                             std::FILE*& file, std::string& why)
{
#if TREVOLK_UNNAMED_FILES
    int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          earlier.empty() ? 0666 : 0600);
    if (descriptor < 0) {
        int error = errno;
        // A file system without unnamed files, or a kernel that takes the
        // flag for a plain folder's.
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)
            return creation::refused;
        why = std::strerror(error);
        return creation::failed;
    }
    if (!earlier.empty())
        take_permissions(descriptor, earlier);
    file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(descriptor);
        return creation::failed;
    }
    return creation::made;
#else
    (void)folder;
    (void)earlier;
    (void)file;
    (void)why;
    return creation::refused;
#endif
}

creation name_unnamed_file(std::FILE* file, const std::string& path, std::string& why)
{
#if TREVOLK_UNNAMED_FILES
    int descriptor = fileno(file);
    if (linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return creation::made;
    // Naming a file by its descriptor needs a privilege that naming it by
    // the process's own entry for it in /proc does not.
    if (errno != EEXIST) {
        std::string own = "/proc/self/fd/" + std::to_string(descriptor);
        if (linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return creation::made;
    }
    why = std::strerror(errno);
    return errno == EEXIST ? creation::exists : creation::failed;
#else
    (void)file;
    (void)path;
    why = std::strerror(ENOSYS);
    return creation::failed;
#endif
}

void remove_file(const std::string& path)
{
    unlink(path.c_str());
}

bool replace_file(const std::string& temporary, const std::string& list, std::string& why)
{
    if (std::rename(temporary.c_str(), list.c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

namespace {

// The file an interrupt removes, or null. A pointer that the handler
// reads in one step whenever the signal comes.
std::atomic<const char*> path_to_remove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads it");
std::string removal_path;
sigset_t held_mask;

sigset_t interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, number);
    return set;
}

// Only what is safe in a signal handler: the unlink, then the signal once
// more, which ends the process as it would have, with its status, once
// the handler returns (the handler is reset on entry).
void remove_and_end(int number)
{
    const char* path = path_to_remove.load();
    if (path != nullptr)
        unlink(path);
    raise(number);
}

// An interrupt that the process was started to ignore (nohup) stays
// ignored.
void catch_interrupts()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = remove_and_end;
        action.sa_mask = interrupts();
        action.sa_flags = SA_RESETHAND;
        sigaction(number, &action, nullptr);
    }
}

} // namespace

void hold_interrupts()
{
    sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, &held_mask);
}

void release_interrupts()
{
    pthread_sigmask(SIG_SETMASK, &held_mask, nullptr);
}

void give_back_freed_memory()
{
#if defined(__GLIBC__)
    // glibc raises its bound for blocks of their own as large blocks are
    // freed, and then keeps the next ones in each thread's arena: a bound
    // set once stays.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void leave_interrupts_to_main_thread()
{
    sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void remove_on_interrupt(const std::string& path)
{
    path_to_remove.store(nullptr);
    removal_path = path;
    if (path.empty())
        return;
    catch_interrupts();
    path_to_remove.store(removal_path.c_str());
}
