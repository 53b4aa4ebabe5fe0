// Binary mode and the terminal test: POSIX, Windows and DOS spellings.
#include "platform.h"

#if defined(_WIN32) || defined(__MSDOS__) || defined(__DJGPP__)
#include <fcntl.h>
#include <io.h>
#endif
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#if !defined(_WIN32) && !defined(__MSDOS__)
#include <unistd.h>
#endif

void use_binary_output()
{
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#elif defined(__MSDOS__) || defined(__DJGPP__)
    setmode(fileno(stdout), O_BINARY);
    setmode(fileno(stderr), O_BINARY);
#endif
}

bool is_terminal(std::FILE* stream)
{
#if defined(_WIN32)
    // _isatty is true for every character device, NUL included: only a
    // handle with a console mode is the console.
    DWORD mode;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return GetConsoleMode(handle, &mode) != 0;
#else
    // POSIX, DJGPP and the DOS compilers' <io.h> spell it alike.
    return isatty(fileno(stream)) != 0;
#endif
}
