// The assistant's process: start-up, the run loop and the tear-down.
#pragma once

#include <cstdint>
#include <string>

class RCLWorld;

// The whole run: 0 after an orderly end (a quit request, or the session's
// end), 1 when the chat window could not be made.
int ParluneMain(int argc, char** argv);
// Draws a listener port from the preferences' range and a fresh PIN into
// the start-up settings, for a main program the assistant starts itself;
// false, with *why and the settings as they were, when no PIN can be drawn.
bool SetPortAndPin(int seed, std::string* why = nullptr);
// The port SetPortAndPin draws for a seed, a clock reading and a range.
int DrawPortInRange(int seed, uint64_t clock, int minPort, int maxPort);
// The chat window's line when the start-up link to the main program failed:
// it did not answer, or it refused the PIN the assistant was given.
extern const char* const kLinkFailedText;
extern const char* const kPinRefusedText;
// Tests' look at the world once the ground rules are in and before the
// windows open (rules of their own); null in the program.
extern void (*ParluneWorldHook)(RCLWorld* world);
