#include "core/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/buildinfo.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/version.h"

namespace {
char* HeapCopy(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  std::memcpy(p, s, n);
  return p;
}
}  // namespace

void ArgumentWords(int argc, const char* const* argv, Tab<char*>* words) {
  for (int i = 1; i < argc; ++i) words->Add(HeapCopy(argv[i] ? argv[i] : ""));
}

void FreeWords(Tab<char*>* words) {
  for (char* w : *words) std::free(w);
  words->Clear();
}

void AddScriptPathFolders(const char* value) {
  if (!value) return;
  const char* p = value;
  while (*p) {
    const char* end = std::strchr(p, ':');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n) {
      char* piece = static_cast<char*>(std::malloc(n + 1));
      std::memcpy(piece, p, n);
      piece[n] = 0;
      ScriptFolders.Add(piece);
    }
    if (!end) break;
    p = end + 1;
  }
}

void RunOptionLoop(const Tab<char*>& tokens, CommandLineOptions* out) {
  bool afterPlus = false;
  const int n = tokens.Count();
  for (int i = 0; i < n; ++i) {
    char* w = tokens[i];
    bool hasArg = i + 1 < n;
    bool plus = false;
    if (!std::strcmp(w, "-b")) {
      BatchMode = 1;
    } else if (!std::strcmp(w, "-log") && hasArg) {
      ++i;
    } else if (!std::strcmp(w, "-mw")) {
    } else if (!std::strcmp(w, "-run") && hasArg) {
      RunMenuScript = tokens[++i];
    } else if (!std::strcmp(w, "-start") && hasArg) {
      StartScriptFile = tokens[++i];
    } else if (!std::strcmp(w, "-scripts") && hasArg) {
      ScriptFolders.Add(HeapCopy(tokens[++i]));
    } else if ((!std::strcmp(w, "-port") || !std::strcmp(w, "-l")) && hasArg) {
      out->ports.Add(std::atoi(tokens[++i]));
    } else if (!std::strcmp(w, "-pin") && hasArg) {
      out->pins.Add(HeapCopy(tokens[++i]));
    } else if (!std::strcmp(w, "-decode_modes") && hasArg) {
      DecodeModesOverride = std::atoi(tokens[++i]);
    } else if (!std::strcmp(w, "-NSDocumentRevisionsDebugMode") && hasArg &&
               !std::strcmp(tokens[i + 1], "YES")) {
      ++i;
    } else if (!std::strcmp(w, "-v") || !std::strcmp(w, "--version")) {
      out->showVersion = true;
      return;
    } else if (w[0] == '+') {
      ScriptArgs.Add(w);
      plus = true;
    } else if (w[0] == '-' || afterPlus) {
      ScriptArgs.Add(w);
    } else {
      out->startFile.Set(w);
    }
    afterPlus = plus;
  }
}

void StartFileExtension(const char* path, Str* ext) {
  ext->Empty();
  if (!path) return;
  const char* start = path;
  if (start[0] && start[1] == ':') start += 2;
  const char* end = start + std::strlen(start);
  for (const char* p = end; p > start; --p) {
    char c = p[-1];
    if (c == '/' || c == '\\') return;
    if (c == '.') {
      const char* q = p;
      while (*q >= '0' && *q <= '9') ++q;
      if (*q == 0) return;  // only digits (or nothing) after the dot
      ext->Set(p - 1);
      return;
    }
  }
}

void VersionLine(Str* out) {
  out->Printf("Quillmere %s aka %d (%s), compiled %s %s.\n", kVersionYear, kVersionNumber,
              kVersionFull, kBuildDate, kBuildTime);
}

int PairListeners(const CommandLineOptions& opts) {
  int paired = opts.ports.Count() < opts.pins.Count() ? opts.ports.Count() : opts.pins.Count();
  for (int i = paired; i < opts.ports.Count(); ++i) {
    Str msg;
    msg.Printf("No listener started on port %d: -port needs a matching -pin.", opts.ports[i]);
    std::fprintf(stderr, "Quillmere: %s\n", msg.Text());
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, msg.Text());
  }
  return paired;
}
