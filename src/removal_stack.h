// The folder names the merge holds back for rd, newest on top. Where they
// are kept is the platform's: on the heap (removal_stack.cpp), or on DOS
// in the memory DOS gives past the program's segment (platform_dos.cpp).
#ifndef TREVOLK_REMOVAL_STACK_H
#define TREVOLK_REMOVAL_STACK_H

#include <cstddef>
#include <cstdint>

#include "entry.h"

struct removal_stack {
    std::uintptr_t top = 0;   // the newest name, as its keeper finds it; 0: none
    std::size_t size = 0;     // the names held

    removal_stack() = default;
    removal_stack(const removal_stack&) = delete;
    removal_stack& operator=(const removal_stack&) = delete;
    ~removal_stack();
};

// Pushes a copy of `name`; false when the memory cannot be had.
bool push_removal(removal_stack& stack, const char* name, std::size_t length);

// A field that holds a name, `field_slack` bytes past its end readable.
constexpr std::size_t removal_field = path_capacity + 1 + field_slack;

// The newest name and its `length`, readable `field_slack` bytes past its
// end: where it is kept, or copied into `field` where that is out of the
// program's reach. The stack is not empty.
const char* top_removal(const removal_stack& stack, char (&field)[removal_field], std::size_t& length);

// Removes the newest name.
void pop_removal(removal_stack& stack);

#endif
