// The few calls the tool needs that each platform spells its own way.
#ifndef TREVOLK_PLATFORM_H
#define TREVOLK_PLATFORM_H

#include <cstdio>

// Puts standard output and the error stream in binary mode where the
// platform has text streams (DOS, Windows), which would add a second
// carriage return to every CR LF the tool writes.
void use_binary_output();

// True when `stream` goes to a terminal (the console on DOS and Windows).
bool is_terminal(std::FILE* stream);

#endif
