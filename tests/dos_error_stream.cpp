// ERR2FILE.COM, for the DOS tests: runs a program with its error stream in
// a file, which DOS's COMMAND.COM cannot redirect, and ends with the
// program's status.
//
//     ERR2FILE FILE PROGRAM [TAIL]
//
// PROGRAM is a path with its extension (EXEC searches no PATH); TAIL is
// passed as it stands in ERR2FILE's own command tail, spaces and all.
#include <cstdint>
#include <cstring>

#include "dos.h"

// The stack pointer across EXEC, which DOS may change: kept where CS finds it.
extern "C" std::uint16_t exec_saved_sp;
std::uint16_t exec_saved_sp = 0;

namespace {

struct [[gnu::packed]] exec_block {
    std::uint16_t environment;   // 0: a copy of ours
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb1_offset, fcb1_segment;
    std::uint16_t fcb2_offset, fcb2_segment;
};

std::uint16_t our_segment()
{
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

std::uint16_t offset_of(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Runs `program` with `tail` (a count, the bytes, CR); true when it ran.
bool exec(const char* program, const unsigned char* tail)
{
    static exec_block block;
    std::uint16_t segment = our_segment();
    block = {0, offset_of(tail), segment, 0x5C, segment, 0x6C, segment};
    bool carry;
    asm volatile("push %%bp\n\t"
                 "push %%ds\n\t"
                 "push %%es\n\t"
                 "mov %%sp, %%cs:exec_saved_sp\n\t"
                 "int $0x21\n\t"
                 "mov %%cs, %%bx\n\t"
                 "mov %%bx, %%ss\n\t"
                 "mov %%cs:exec_saved_sp, %%sp\n\t"
                 "pop %%es\n\t"
                 "pop %%ds\n\t"
                 "pop %%bp"
                 : "=@ccc"(carry)
                 : "a"(0x4B00), "d"(offset_of(program)), "b"(offset_of(&block))
                 : "cx", "si", "di", "memory");
    return !carry;
}

int return_code()
{
    std::uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return ax & 0xFF;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 254;
    dos_handle file = dos_create(argv[1]);
    if (file == dos_no_handle)
        return 254;
    std::uint16_t ax = 0x4600;
    std::uint16_t bx = static_cast<std::uint16_t>(file);
    std::uint16_t cx = 2;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx) : : "memory", "cc");
    dos_close(file);
    // The tail after FILE and PROGRAM, from the PSP, as typed.
    const auto* psp_tail = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(0x80));
    std::size_t length = psp_tail[0];
    const unsigned char* text = psp_tail + 1;
    std::size_t at = 0;
    for (int word = 0; word < 2; ++word) {
        while (at < length && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        while (at < length && text[at] != ' ' && text[at] != '\t' && text[at] != '\r')
            ++at;
    }
    static unsigned char tail[128];
    std::size_t rest = length > at ? length - at : 0;
    tail[0] = static_cast<unsigned char>(rest);
    std::memcpy(tail + 1, text + at, rest);
    tail[1 + rest] = '\r';
    if (!exec(argv[2], tail))
        return 253;
    return return_code();
}
