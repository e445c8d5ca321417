// The listener's PIN and port, shared by the program and the assistant,
// which both start a program on a listener and read a port from their
// command lines.
#pragma once

#include <cstddef>
#include <string>

// A PIN of 12 characters of A-Z a-z 0-9 _ . from the system's random
// source (core/base/randombytes.h) into *pin; false, with *pin empty and
// *why (when not null) saying why, when no random bytes can be had: no
// PIN a guess could find is ever drawn.
bool DrawListenerPin(std::string* pin, std::string* why = nullptr);

// The PIN goes from a starter to the program it starts in this variable
// of the program's environment, never on its command line, which every
// local user can read (ps); a process's environment only its user can.
constexpr const char kHandedPinVariable[] = "QUILLMERE_PIN";
// The environment entry that hands `pin` over (SpawnDetached).
std::string HandedPinEntry(const std::string& pin);
// Takes the PIN a starter handed over and removes it from the environment,
// so no program this one starts inherits it: called first in main, before
// any thread runs (the environment is not safe to change beside them).
void TakeHandedPin();
// The PIN TakeHandedPin took; empty when none was handed over. A "-pin"
// typed on the command line goes before it.
const std::string& HandedPin();

// A port word of a command line: decimal digits only, 1 to 65535; else 0
// (refused). A port read by atoi wrapped ("70000" became 4464) and handed
// the PIN to whoever listened there.
int ListenerPortWord(const char* word);
