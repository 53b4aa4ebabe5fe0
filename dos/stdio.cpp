// The part of the C library's stdio the programs' shared code calls, over
// DOS handles: a few unbuffered streams, their error and end flags, and a
// temporary file deleted when its stream closes or the run ends. Only the
// modes "rb", "wb", "r+b" and "w+b" open a file.
#include <cstdio>
#include <cstring>

#include "dos.h"

namespace {

struct dos_file {
    dos_handle handle = dos_no_handle;
    bool error = false;
    bool at_end = false;
    char delete_on_close[80] = {};
};

// The standard three, then the files the run opens.
dos_file files[8] = {{0}, {1}, {2}};

dos_file* file_of(std::FILE* stream)
{
    return reinterpret_cast<dos_file*>(stream);
}

std::FILE* stream_of(dos_file* file)
{
    return reinterpret_cast<std::FILE*>(file);
}

bool close_file(dos_file& file)
{
    bool closed = dos_close(file.handle);
    file.handle = dos_no_handle;
    if (file.delete_on_close[0] != '\0') {
        dos_delete(file.delete_on_close);
        file.delete_on_close[0] = '\0';
    }
    return closed;
}

// The temporary files still open as the run ends are deleted.
void delete_temporary_files()
{
    for (dos_file& file : files)
        if (file.handle != dos_no_handle && file.delete_on_close[0] != '\0')
            close_file(file);
}

} // namespace

extern "C" {

std::FILE* stdin = stream_of(&files[0]);
std::FILE* stdout = stream_of(&files[1]);
std::FILE* stderr = stream_of(&files[2]);

std::FILE* fopen(const char* name, const char* mode)
{
    bool update = std::strchr(mode, '+') != nullptr;
    dos_handle handle = dos_no_handle;
    if (mode[0] == 'r')
        handle = dos_open(name, update ? 2 : 0);
    else if (mode[0] == 'w')
        handle = dos_create(name);
    if (handle == dos_no_handle)
        return nullptr;
    std::FILE* stream = dos_stream(handle);
    if (stream == nullptr)
        dos_close(handle);
    return stream;
}

std::size_t fread(void* into, std::size_t size, std::size_t count, std::FILE* stream)
{
    dos_file& file = *file_of(stream);
    std::size_t wanted = size * count;
    std::size_t got = 0;
    while (got < wanted) {
        long read = dos_read(file.handle, static_cast<char*>(into) + got, wanted - got);
        if (read < 0 || dos_critical_error_seen()) {
            file.error = true;
            break;
        }
        if (read == 0) {
            file.at_end = true;
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return size == 0 ? 0 : got / size;
}

std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, std::FILE* stream)
{
    dos_file& file = *file_of(stream);
    std::size_t wanted = size * count;
    // A write of nothing is no call: DOS would cut the file there.
    if (wanted == 0)
        return count;
    long written = dos_write(file.handle, bytes, wanted);
    if (written < 0 || dos_critical_error_seen() || static_cast<std::size_t>(written) != wanted) {
        file.error = true;
        return written > 0 ? static_cast<std::size_t>(written) / size : 0;
    }
    return count;
}

int fputs(const char* text, std::FILE* stream)
{
    std::size_t length = std::strlen(text);
    return fwrite(text, 1, length, stream) == length ? 0 : EOF;
}

int fflush(std::FILE* stream)
{
    return stream != nullptr && file_of(stream)->error ? EOF : 0;
}

int ferror(std::FILE* stream)
{
    return file_of(stream)->error ? 1 : 0;
}

int feof(std::FILE* stream)
{
    return file_of(stream)->at_end ? 1 : 0;
}

int fseek(std::FILE* stream, long offset, int origin)
{
    dos_file& file = *file_of(stream);
    if (dos_seek(file.handle, offset, origin) < 0) {
        file.error = true;
        return -1;
    }
    file.at_end = false;
    return 0;
}

int setvbuf(std::FILE*, char*, int, std::size_t)
{
    return 0;
}

int fclose(std::FILE* stream)
{
    return close_file(*file_of(stream)) ? 0 : EOF;
}

} // extern "C"

std::FILE* dos_stream(dos_handle handle, const char* delete_on_close)
{
    static bool cleanup_set = false;
    for (dos_file& file : files) {
        if (&file - files < 3 || file.handle != dos_no_handle)
            continue;
        std::size_t length = delete_on_close != nullptr ? std::strlen(delete_on_close) : 0;
        if (length >= sizeof file.delete_on_close)
            return nullptr;
        if (delete_on_close != nullptr && !cleanup_set) {
            dos_at_exit(delete_temporary_files);
            cleanup_set = true;
        }
        file = dos_file{};
        file.handle = handle;
        if (length != 0)
            std::memcpy(file.delete_on_close, delete_on_close, length + 1);
        return stream_of(&file);
    }
    return nullptr;
}

dos_handle dos_stream_handle(std::FILE* stream)
{
    return file_of(stream)->handle;
}
