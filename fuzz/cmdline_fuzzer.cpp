// The command line comes from outside (scripts, desktop launchers, other
// programs): the option loop must take any words. An input is the words
// one after another, each ended by a NUL byte (as argv holds them). The
// globals the loop sets are put back after each input so that every input
// starts from the program's state at start-up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/base/globals.h"
#include "fuzz/fuzzinput.h"

namespace {

// The loop copies -scripts folders and -pin values; the rest of what it
// keeps points into the tokens.
void ResetGlobals(CommandLineOptions* opts, Tab<char*>* tokens) {
  for (char* folder : ScriptFolders) std::free(folder);
  ScriptFolders.Clear();
  ScriptArgs.Clear();
  RunMenuScript = StartScriptFile = nullptr;
  BatchMode = 0;
  DecodeModesOverride = -1;
  for (char* pin : opts->pins) std::free(pin);
  for (char* word : *tokens) std::free(word);
  tokens->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"quillmere"};
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find('\0', at), line.size());
    args.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Tab<char*> tokens;
  ArgumentWords(static_cast<int>(argv.size()), argv.data(), &tokens);
  CommandLineOptions opts;
  RunOptionLoop(tokens, &opts);
  Str ext;
  StartFileExtension(opts.startFile.Text(), &ext);
  // What the loop keeps by pointer must be one of the words; the copies it
  // makes must be texts the line held.
  std::set<const char*> words(tokens.begin(), tokens.end());
  for (char* a : ScriptArgs)
    if (!words.count(a)) __builtin_trap();
  if (RunMenuScript && !words.count(RunMenuScript)) __builtin_trap();
  if (StartScriptFile && !words.count(StartScriptFile)) __builtin_trap();
  for (char* f : ScriptFolders)
    if (std::strlen(f) > line.size()) __builtin_trap();
  for (char* pin : opts.pins)
    if (std::strlen(pin) > line.size()) __builtin_trap();
  ResetGlobals(&opts, &tokens);
  return 0;
}
