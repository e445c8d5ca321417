// The command line: main hands its arguments over as words, and the option
// loop sets the process globals from them.
#pragma once

#include <string>
#include <vector>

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
  Tab<int> ports;   // by position with pins; 0 for a refused one
  Tab<char*> pins;  // an empty one is refused
  Str startFile;
  bool showVersion = false;  // -v or --version seen: print and exit
  // What was refused or left out, each as said (standard error and the
  // error log), in the order met.
  std::vector<std::string> problems;
};

// Runs the option loop over the words: sets BatchMode, RunMenuScript,
// StartScriptFile, ScriptFolders, ScriptArgs and DecodeModesOverride, and
// fills `out`. Stops at -v / --version. "--" ends the options: every word
// after it is a file name, and so is a word that looks like an option but
// names a file here (`quillmere *` in a folder holding "-start"). One file
// name is the start file; of several none is opened, each one said. An
// empty word, a folder as the start file, a value an option refuses (a port
// that is no number from 1 to 65535, an empty PIN) and an option without
// its value are said and taken for nothing.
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
// the program. Returns the number of pairs; each refused port gets a
// message on standard error and in the error log.
int PairListeners(const CommandLineOptions& opts);
// Whether pair i (below PairListeners) starts a listener: neither its port
// nor its PIN was refused (which the option loop said).
bool ListenerPairUsable(const CommandLineOptions& opts, int i);
