// Binary mode, the terminal test and the processor test: POSIX, Windows
// and DOS spellings.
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
#if defined(TREVOLK_AVX2_MERGE) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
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

bool processor_has_avx2()
{
    // Asked only where the tool holds an AVX2 scan, which is built for
    // x86-64 alone.
#if defined(TREVOLK_AVX2_MERGE) && (defined(__GNUC__) || defined(__clang__))
    // Also tells whether the system saves the AVX registers.
    return __builtin_cpu_supports("avx2");
#elif defined(TREVOLK_AVX2_MERGE) && defined(_MSC_VER)
    int registers[4];
    __cpuid(registers, 1);
    bool saved = (registers[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;   // OSXSAVE, XMM and YMM
    __cpuidex(registers, 7, 0);
    return saved && (registers[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}
