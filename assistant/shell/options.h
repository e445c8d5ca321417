// The assistant's start-up settings: what its command line asks for,
// written on the main thread before any other thread exists and read by
// the windows and the link afterwards.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"

struct ParluneOptions {
  int port = 0;       // the main program's listener; 0: none
  Str pin;            // sent first on every connection to it
  int x = 0, y = 0;   // the chat window's top-left; both 0: the template's
  int minimized = 0;  // "-min"
  int console = 0;    // "-c": non-zero opens the console at start
  Str runFile;        // "-run": a rules file to run once the engine starts
  // What the command line held that was refused, each as said, in order.
  std::vector<std::string> problems;
};

extern ParluneOptions TheParluneOptions;

// Reads the words after the program's name: "-pin" p, "-port" or "-l" n,
// "-c" n, "-at" x y, "-run" path, "-min"; names compare exactly. "--" ends
// the options. What is refused is said on standard error, kept in
// `problems` and changes nothing: an empty word, a word that is no option
// (the assistant opens no files, so also each word after "--"), a port that
// is no number from 1 to 65535 (ListenerPortWord), a "-c" or "-at" value
// that is no whole number, an empty value (a PIN among them) and an option
// short of its words.
void ParseParluneOptions(int argc, char** argv, ParluneOptions* out);
// The numbers of "-c" and "-at": an optional "-" and decimal digits within
// int's range, nothing else; false leaves *out as it was.
bool ParseNumberWord(const char* word, int* out);

// Draws a port and PIN into TheParluneOptions for a main program the
// assistant starts itself, from a seed that differs between runs: the
// shell installs the drawer (it reads the preferences' range); without one
// the settings stay as they are. False, with *why, when no PIN could be
// drawn (no random bytes to be had): nothing may be started then.
void SetPortDrawer(bool (*draw)(int seed, std::string* why));
bool DrawPortAndPin(int seed, std::string* why);
