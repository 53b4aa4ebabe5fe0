// BREAKTST.COM, for the DOS tests: the runtime's Ctrl-C path, entered as
// DOS enters it, through int 23h, and what each way out leaves.
//
//     BREAKTST UNDO   the undo set by dos_on_break runs, then status 1
//     BREAKTST HOLD   held, the run goes on to its release, then status 1
//
// Each writes its steps to standard output.
#include <cstdio>
#include <cstring>

#include "dos.h"

namespace {

void undo()
{
    std::fputs("undone\r\n", stdout);
}

void interrupt()
{
    asm volatile("int $0x23" : : : "memory");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 254;
    dos_on_break(undo);
    if (std::strcmp(argv[1], "HOLD") == 0) {
        dos_hold_break();
        interrupt();
        std::fputs("went on\r\n", stdout);
        dos_release_break();
    } else {
        interrupt();
    }
    std::fputs("not ended\r\n", stdout);
    return 0;
}
