// The tool's platform calls on POSIX systems, and on DOS with DJGPP: file
// descriptors, fstat, ftruncate and signals.
#include "platform.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__MSDOS__) || defined(__DJGPP__)
#include <io.h>
#endif

namespace {

// What a signal handler needs to cut the script's file back: kept where
// the handler can read it without a lock.
volatile std::sig_atomic_t cut_armed = 0;
int cut_descriptor = -1;
off_t cut_length = 0;
// Nothing can be done in a handler about a cut that failed.
volatile int cut_result = 0;

const int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

extern "C" void cut_back_and_end(int signal_number)
{
    // ftruncate, signal and raise are safe in a handler.
    if (cut_armed != 0)
        cut_result = ftruncate(cut_descriptor, cut_length);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

bool file_status(std::FILE* stream, struct stat& status)
{
    int descriptor = fileno(stream);
    return descriptor >= 0 && fstat(descriptor, &status) == 0;
}

// A descriptor above the standard streams': were one of them closed, a
// new file would take its number, and what the tool writes there would go
// into the new file.
int above_standard_streams(int descriptor)
{
    if (descriptor < 0 || descriptor > 2)
        return descriptor;
    int moved = fcntl(descriptor, F_DUPFD, 3);
    close(descriptor);
    return moved;
}

} // namespace

void read_command_line(int&, char**&)
{
    // The arguments are bytes already, as the user typed them.
}

bool unspelt_character(int, std::size_t&, std::uint32_t&)
{
    return false;
}

std::FILE* open_to_read(const char* name)
{
    return std::fopen(name, "rb");
}

void prepare_output_streams()
{
#if defined(__MSDOS__) || defined(__DJGPP__)
    setmode(fileno(stdout), O_BINARY);
    setmode(fileno(stderr), O_BINARY);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool write_output(std::FILE* stream, const char* bytes, std::size_t length)
{
    return std::fwrite(bytes, 1, length, stream) == length;
}

void hold_interrupts(std::FILE*)
{
    // A signal ends the run where it stands, as the handler above says.
}

void release_interrupts() {}

bool is_terminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

bool same_open_file(std::FILE* a, std::FILE* b)
{
    struct stat first;
    struct stat second;
    return file_status(a, first) && file_status(b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool is_null_device(std::FILE* stream)
{
    struct stat status;
    struct stat null_device;
    return file_status(stream, status) && S_ISCHR(status.st_mode) && stat("/dev/null", &null_device) == 0 &&
           S_ISCHR(null_device.st_mode) && status.st_rdev == null_device.st_rdev;
}

bool writes_at_file_end(std::FILE* stream, long long& length)
{
    struct stat status;
    if (!file_status(stream, status) || !S_ISREG(status.st_mode))
        return false;
    int descriptor = fileno(stream);
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return false;
    // Opened for appending, every write goes to the end, wherever the
    // offset stands.
    if ((flags & O_APPEND) == 0 && lseek(descriptor, 0, SEEK_CUR) != status.st_size)
        return false;
    // Cutting to its own length changes nothing, and tells whether the
    // file may be cut at all.
    if (ftruncate(descriptor, status.st_size) != 0)
        return false;
    length = status.st_size;
    return true;
}

bool cut_file_back(std::FILE* stream, long long length)
{
    int descriptor = fileno(stream);
    return ftruncate(descriptor, static_cast<off_t>(length)) == 0 &&
           lseek(descriptor, static_cast<off_t>(length), SEEK_SET) == static_cast<off_t>(length);
}

void cut_file_back_on_signal(std::FILE* stream, long long length)
{
    cut_descriptor = fileno(stream);
    cut_length = static_cast<off_t>(length);
    cut_armed = 1;
    for (int signal_number : ending_signals)
        if (std::signal(signal_number, cut_back_and_end) == SIG_IGN)
            std::signal(signal_number, SIG_IGN);   // ignored by whoever started the tool: kept so
}

void keep_file_on_signal()
{
    cut_armed = 0;
}

std::FILE* open_unnamed_file()
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0')
        folder = "/tmp";
    int descriptor = -1;
#ifdef O_TMPFILE
    descriptor = open(folder, O_TMPFILE | O_RDWR | O_EXCL, 0600);
#endif
    if (descriptor < 0) {
        std::string name = std::string(folder) + "/trevolk-XXXXXX";
        descriptor = mkstemp(&name[0]);
        if (descriptor >= 0)
            unlink(name.c_str());
    }
    descriptor = above_standard_streams(descriptor);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "w+b");
    if (file == nullptr)
        close(descriptor);
    return file;
}
