// The few C and C++ library functions the programs' code calls that a
// freestanding build lacks: the memory and string calls, the 64-bit
// division a 32-bit processor has no instruction for, operator new and
// delete over the near heap, and what the C++ start-up expects.
//
// Built with -fno-builtin, so that the loops here are not turned back into
// calls of themselves; the C headers are left out, whose C++ forms of
// memchr and strchr are overloads of another linkage.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos.h"

extern "C" {

void* memcpy(void* to, const void* from, std::size_t length)
{
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(length) : : "memory");
    return start;
}

void* memmove(void* to, const void* from, std::size_t length)
{
    if (to <= from || static_cast<const char*>(from) + length <= to)
        return memcpy(to, from, length);
    // Backwards, from the last byte.
    char* last_to = static_cast<char*>(to) + length - 1;
    const char* last_from = static_cast<const char*>(from) + length - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(length) : : "memory");
    return to;
}

void* memset(void* to, int byte, std::size_t length)
{
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(length) : "a"(byte) : "memory");
    return start;
}

int memcmp(const void* a, const void* b, std::size_t length)
{
    auto p = static_cast<const unsigned char*>(a);
    auto q = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < length; ++i)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

// What clang makes of a memcmp whose result is only compared with 0.
int bcmp(const void* a, const void* b, std::size_t length)
{
    return memcmp(a, b, length);
}

void* memchr(const void* bytes, int byte, std::size_t length)
{
    auto p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        if (p[i] == static_cast<unsigned char>(byte))
            return const_cast<unsigned char*>(p + i);
    return nullptr;
}

std::size_t strlen(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

int strcmp(const char* a, const char* b)
{
    auto p = reinterpret_cast<const unsigned char*>(a);
    auto q = reinterpret_cast<const unsigned char*>(b);
    while (*p != '\0' && *p == *q) {
        ++p;
        ++q;
    }
    return *p < *q ? -1 : (*p > *q ? 1 : 0);
}

char* strchr(const char* text, int byte)
{
    for (;; ++text) {
        if (*text == static_cast<char>(byte))
            return const_cast<char*>(text);
        if (*text == '\0')
            return nullptr;
    }
}

// Unsigned 64-bit division and remainder, a bit at a time.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder)
{
    std::uint64_t quotient = 0;
    std::uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | (dividend >> bit & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= std::uint64_t(1) << bit;
        }
    }
    if (remainder != nullptr)
        *remainder = rest;
    return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor)
{
    return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor)
{
    std::uint64_t rest;
    __udivmoddi4(dividend, divisor, &rest);
    return rest;
}

// Static objects' destructors never run: the run ends by dos_exit.
int __cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}

void* __dso_handle = nullptr;

void __cxa_pure_virtual()
{
    dos_exit(255);
}

} // extern "C"

namespace std {
const nothrow_t nothrow{};
}

void* operator new(std::size_t length, const std::nothrow_t&) noexcept
{
    return dos_near_allocate(length);
}

void* operator new[](std::size_t length, const std::nothrow_t&) noexcept
{
    return dos_near_allocate(length);
}

void operator delete(void* block) noexcept
{
    dos_near_free(block);
}

void operator delete[](void* block) noexcept
{
    dos_near_free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    dos_near_free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    dos_near_free(block);
}
