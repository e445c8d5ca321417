// The listener's PIN and port and the system's random bytes behind it,
// shared by the program and the assistant, which both start a program on a
// listener and read a port from their command lines.
#pragma once

#include <cstddef>
#include <string>

// Fills the buffer from the system's random source (getrandom), retrying
// until every byte is there.
void FillRandomBytes(void* out, size_t n);
// A PIN of 12 characters of A-Z a-z 0-9 _ . from the system's random
// source.
std::string DrawListenerPin();

// A port word of a command line: decimal digits only, 1 to 65535; else 0
// (refused). A port read by atoi wrapped ("70000" became 4464) and handed
// the PIN to whoever listened there.
int ListenerPortWord(const char* word);
