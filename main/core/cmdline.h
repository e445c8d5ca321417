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
  // The -start script made absolute (MakeCommandLinePathsAbsolute), which
  // StartScriptFile then points at; empty when it was absolute already.
  std::string startScript;
  // What was refused or left out, each as said (standard error and the
  // error log), in the order met.
  std::vector<std::string> problems;
  // What was said of a folder named as the start file, which the start
  // also shows in a box, as it shows what it could not open; else empty.
  std::string startFolderSaid;
};

// Runs the option loop over the words: sets BatchMode, RunMenuScript,
// StartScriptFile, ScriptFolders, ScriptArgs and DecodeModesOverride, and
// fills `out`. Stops at -v / --version. "--" ends the options: every word
// after it is a file name, and so is a word that looks like an option but
// names a file here (`quillmere *` in a folder holding "-start"). A file
// name is the start file, a later one replacing an earlier, each replaced
// one said; but a script named among other files is not started (said).
// An option without a further word is a word for the scripts (ScriptArgs),
// as any other word beginning with "-". An empty word, a folder as the
// start file and a value an option refuses (a port that is no number from
// 1 to 65535, an empty PIN) are said and taken for nothing.
void RunOptionLoop(const Tab<char*>& tokens, CommandLineOptions* out);

// Makes each path the command line named relative to the current folder
// (the start file, the -start script, every script folder, those of
// QUILLMERE_SCRIPT_PATH included) absolute, from the current folder as the
// program starts: a later change of the current folder (a script's or a
// client's) must not move where the scene is saved, and the recent list
// holds the path whole. With no current folder to be had (it was removed)
// the paths stay as given.
void MakeCommandLinePathsAbsolute(CommandLineOptions* opts);

// What the start does with a start file, by its extension (StartFileExtension,
// compared without regard to case): opens a scene (.qmf), starts a script
// (.plu, .tms, .py), imports a mesh or points (.dxf, .obj, .qbm, .xyz, .pts,
// .fbx), or nothing.
enum class StartFileKind { kScene, kScript, kImport, kOther };
StartFileKind KindOfStartFile(const Str& ext);
// What is said of a start file of kind kOther (a shot's frame, a movie),
// which the start does not open: the kinds it opens, and why it could not
// have been read besides, when it is missing or named from a current folder
// that is gone. `shown` is the path as shown (script/text/shownname.h), cut
// after 1,024 bytes.
void StartFileNotOpened(const char* path, const char* shown, Str* out);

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
