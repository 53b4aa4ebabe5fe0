// A file system that lists names it cannot reach, put in front of the C
// library with LD_PRELOAD: a name that starts with UNLOOK is never found
// by fstatat, a folder whose name starts with UNOPEN is never found by
// openat, and a name that starts with VANISH is removed just before
// fstatat looks at it, as another program would remove it while its
// folder is read; one that starts with RMDIR is removed so, and its
// folder after it. A name that starts with LOOK and a digit N is not
// found by its first N looks (fstatat following links, and the look that
// does not follow them right after), a folder that starts with OPEN and a
// digit N not by its first N opens, and one that starts with READ and a
// digit N reads as removed after each of its first N opens, as a name
// that another program removes and makes again is missed, then found.
// A folder whose name starts with RENUM, looked at, has the number of
// the folder A/GONE beside its own folder's, which is removed as it is
// looked at, as a folder made while another goes takes its number; one
// that starts with TWIN has that number and A/GONE stays, as one folder
// mounted at two places does.
// Every other call goes to the C library as it is.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

const char* last_name(const char* path)
{
    const char* name = std::strrchr(path, '/');
    return name == nullptr ? path : name + 1;
}

bool named(const char* path, const char* start)
{
    return std::strncmp(last_name(path), start, std::strlen(start)) == 0;
}

// The N of a name that starts with `start` and a digit N; 0 for any other.
int misses_of(const char* path, const char* start)
{
    const char* name = last_name(path);
    std::size_t length = std::strlen(start);
    if (std::strncmp(name, start, length) != 0 || name[length] < '0' || name[length] > '9')
        return 0;
    return name[length] - '0';
}

// Counts the calls of one kind for each name, from any thread.
struct call_counts {
    std::mutex guard;
    std::map<std::string, int> made;

    // The number of this call for `path`'s name, counting from 1; a call
    // that only goes on with the last one keeps its number.
    int count(const char* path, bool goes_on)
    {
        std::lock_guard<std::mutex> held(guard);
        int& calls = made[last_name(path)];
        if (!goes_on)
            ++calls;
        return calls;
    }
};

call_counts& looks()
{
    static call_counts counts;
    return counts;
}

call_counts& opens()
{
    static call_counts counts;
    return counts;
}

// The descriptors of folders open that read as removed.
struct removed_folders {
    std::mutex guard;
    std::set<int> descriptors;
};

removed_folders& removed()
{
    static removed_folders folders;
    return folders;
}

bool is_removed(DIR* stream)
{
    removed_folders& folders = removed();
    std::lock_guard<std::mutex> held(folders.guard);
    return folders.descriptors.count(dirfd(stream)) != 0;
}

} // namespace

// The path of the open folder `folder`, or empty.
std::string folder_path(int folder)
{
    char path[4096];
    std::string link = "/proc/self/fd/" + std::to_string(folder);
    ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

extern "C" int fstatat(int folder, const char* path, struct stat* status, int flags)
{
    using call = int (*)(int, const char*, struct stat*, int);
    static const call real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "fstatat"));
    bool renumbered = named(path, "RENUM");
    if ((renumbered || named(path, "TWIN")) && (flags & AT_SYMLINK_NOFOLLOW) == 0) {
        std::string gone = folder_path(folder) + "/../A/GONE";
        struct stat taken;
        int result = real(folder, path, status, flags);
        if (result == 0 && real(AT_FDCWD, gone.c_str(), &taken, 0) == 0) {
            status->st_dev = taken.st_dev;
            status->st_ino = taken.st_ino;
            if (renumbered)
                rmdir(gone.c_str());
        }
        return result;
    }
    if (named(path, "UNLOOK")) {
        errno = ENOENT;
        return -1;
    }
    if (named(path, "VANISH") || named(path, "RMDIR"))
        unlinkat(folder, path, 0);
    if (named(path, "RMDIR")) {
        std::string holding = folder_path(folder);
        if (!holding.empty())
            rmdir(holding.c_str());
    }
    int misses = misses_of(path, "LOOK");
    if (misses != 0 && looks().count(path, (flags & AT_SYMLINK_NOFOLLOW) != 0) <= misses) {
        errno = ENOENT;
        return -1;
    }
    return real(folder, path, status, flags);
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    using call = int (*)(int, const char*, int, ...);
    static const call real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    if ((flags & O_DIRECTORY) && named(path, "UNOPEN")) {
        errno = ENOENT;
        return -1;
    }
    int misses = misses_of(path, "OPEN");
    if ((flags & O_DIRECTORY) && misses != 0 && opens().count(path, false) <= misses) {
        errno = ENOENT;
        return -1;
    }
    int descriptor = real(folder, path, flags, mode);
    misses = misses_of(path, "READ");
    if (descriptor >= 0 && (flags & O_DIRECTORY) && misses != 0 &&
        opens().count(path, false) <= misses) {
        std::lock_guard<std::mutex> held(removed().guard);
        removed().descriptors.insert(descriptor);
    }
    return descriptor;
}

extern "C" struct dirent* readdir(DIR* stream)
{
    using call = struct dirent* (*)(DIR*);
    static const call real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "readdir"));
    if (is_removed(stream)) {
        errno = ENOENT;
        return nullptr;
    }
    return real(stream);
}

extern "C" int closedir(DIR* stream)
{
    using call = int (*)(DIR*);
    static const call real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "closedir"));
    {
        std::lock_guard<std::mutex> held(removed().guard);
        removed().descriptors.erase(dirfd(stream));
    }
    return real(stream);
}
