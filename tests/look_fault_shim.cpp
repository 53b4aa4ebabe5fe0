// A file system that lists names it cannot reach, put in front of the C
// library with LD_PRELOAD: a name that starts with UNLOOK is never found
// by fstatat, a folder whose name starts with UNOPEN is never found by
// openat, and a name that starts with VANISH is removed just before
// fstatat looks at it, as another program would remove it while its
// folder is read. Every other call goes to the C library as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

bool named(const char* path, const char* start)
{
    const char* name = std::strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    return std::strncmp(name, start, std::strlen(start)) == 0;
}

} // namespace

extern "C" int fstatat(int folder, const char* path, struct stat* status, int flags)
{
    using call = int (*)(int, const char*, struct stat*, int);
    static const call real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "fstatat"));
    if (named(path, "UNLOOK")) {
        errno = ENOENT;
        return -1;
    }
    if (named(path, "VANISH"))
        unlinkat(folder, path, 0);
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
    return real(folder, path, flags, mode);
}
