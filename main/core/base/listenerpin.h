// The listener's PIN and the system's random bytes behind it, shared by
// the program and the assistant, which both start a program on a listener.
#pragma once

#include <cstddef>
#include <string>

// Fills the buffer from the system's random source (getrandom), retrying
// until every byte is there.
void FillRandomBytes(void* out, size_t n);
// A PIN of 12 characters of A-Z a-z 0-9 _ . from the system's random
// source.
std::string DrawListenerPin();
