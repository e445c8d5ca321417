// The command line: main hands its arguments over as words, and the option
// loop sets the process globals from them.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"

// Heap copies of the arguments after the program name, each one word
// whatever it holds: a quote or a blank in a file name never makes options
// of its parts.
void ArgumentWords(int argc, const char* const* argv, Tab<char*>* words);

// Frees each heap text of `words` (the argument words, ScriptFolders)
// and empties the table.
void FreeWords(Tab<char*>* words);

struct CommandLineOptions {
  Tab<int> ports;
  Tab<char*> pins;
  Str startFile;
  bool showVersion = false;  // -v or --version seen: print and exit
};

// Runs the option loop over the words: sets BatchMode, RunMenuScript,
// StartScriptFile, ScriptFolders, ScriptArgs and DecodeModesOverride, and
// fills `out`. Stops at -v / --version.
void RunOptionLoop(const Tab<char*>& tokens, CommandLineOptions* out);

// Appends each non-empty ':'-separated piece of QUILLMERE_SCRIPT_PATH.
void AddScriptPathFolders(const char* value);

// The extension of a start file, dot included; empty when its last dot is
// followed only by digits (a numbered frame) or there is none.
void StartFileExtension(const char* path, Str* ext);

// "Quillmere 2025 aka 2502 (2025.2.2068), compiled <date> <time>.\n"
void VersionLine(Str* out);

// Pairs listener ports with PINs by position. A port without a PIN is
// refused: a listener without a PIN would let anyone on the machine drive
// the program. Returns the number of listeners to start; each refused port
// gets a message on standard error and in the error log.
int PairListeners(const CommandLineOptions& opts);
