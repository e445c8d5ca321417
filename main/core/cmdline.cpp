#include "core/cmdline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/buildinfo.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/listenerpin.h"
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

namespace {
// Said where a person starting the program sees it, and kept in the log.
void Say(CommandLineOptions* out, const Str& msg) {
  std::fprintf(stderr, "Quillmere: %s\n", msg.Text());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, msg.Text());
  out->problems.emplace_back(msg.Text());
}

// A whole number in the C form within [low, high], or -1.
long WholeNumber(const char* w, long low, long high) {
  if (!*w) return -1;
  long v = 0;
  for (const char* p = w; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
    if (v > high) return -1;
  }
  return v < low ? -1 : v;
}

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// What an option does with the word after it.
enum class Value {
  kNone,
  kBatch,
  kIgnored,
  kMenuScript,
  kStartScript,
  kScripts,
  kPort,
  kPin,
  kDecodeModes
};
struct Option {
  const char* name;
  Value value;
};
constexpr Option kOptions[] = {
    {"-b", Value::kBatch},           {"-mw", Value::kNone},
    {"-log", Value::kIgnored},       {"-run", Value::kMenuScript},
    {"-start", Value::kStartScript}, {"-scripts", Value::kScripts},
    {"-port", Value::kPort},         {"-l", Value::kPort},
    {"-pin", Value::kPin},           {"-decode_modes", Value::kDecodeModes},
};

const Option* FindOption(const char* w) {
  for (const Option& o : kOptions)
    if (!std::strcmp(w, o.name)) return &o;
  return nullptr;
}

// Takes the option's value, or says why it is refused.
void TakeValue(const Option& o, char* v, CommandLineOptions* out) {
  Str msg;
  const bool listener = o.value == Value::kPort || o.value == Value::kPin;
  if (!*v && o.value != Value::kIgnored) {
    msg.Printf("%s needs a value, not an empty word: %s.", o.name,
               listener ? "no listener was started for it" : "it was ignored");
    Say(out, msg);
    if (o.value == Value::kPort) out->ports.Add(0);  // its PIN stays its own
    if (o.value == Value::kPin) out->pins.Add(HeapCopy(""));
    return;
  }
  switch (o.value) {
    case Value::kNone:
    case Value::kBatch:
    case Value::kIgnored:
      return;
    case Value::kMenuScript:
      RunMenuScript = v;
      return;
    case Value::kStartScript:
      if (IsFolder(v)) {
        msg.Printf("-start \"%s\" is a folder, not a script: nothing was run.", v);
        Say(out, msg);
        return;
      }
      StartScriptFile = v;
      return;
    case Value::kScripts:
      ScriptFolders.Add(HeapCopy(v));
      return;
    case Value::kPort: {
      const int port = ListenerPortWord(v);
      if (port == 0) {
        msg.Printf(
            "%s needs a port number from 1 to 65535, not \"%s\": no listener was started for it.",
            o.name, v);
        Say(out, msg);
      }
      out->ports.Add(port);
      return;
    }
    case Value::kPin:
      out->pins.Add(HeapCopy(v));
      return;
    case Value::kDecodeModes: {
      const long modes = WholeNumber(v, 0, 0x7fffffff);
      if (modes < 0) {
        msg.Printf("-decode_modes needs a whole number, not \"%s\": it was ignored.", v);
        Say(out, msg);
        return;
      }
      DecodeModesOverride = static_cast<int>(modes);
      return;
    }
  }
}

// A word that names something here is a file name, whatever it looks like.
bool NamesAFileHere(const char* w) {
  struct stat st;
  return lstat(w, &st) == 0;
}
}  // namespace

void RunOptionLoop(const Tab<char*>& tokens, CommandLineOptions* out) {
  bool afterPlus = false, optionsEnded = false;
  std::vector<const char*> names;
  const int n = tokens.Count();
  for (int i = 0; i < n; ++i) {
    char* w = tokens[i];
    bool plus = false;
    Str msg;
    if (!optionsEnded && afterPlus) {
      ScriptArgs.Add(w);  // the word after a "+" word, whatever it holds
    } else if (!optionsEnded && !std::strcmp(w, "--")) {
      optionsEnded = true;
    } else if (!w[0]) {
      msg.Printf("An empty word (argument %d) was ignored: it names no file.", i + 1);
      Say(out, msg);
    } else if (optionsEnded) {
      names.push_back(w);
    } else if ((w[0] == '-' || w[0] == '+') && NamesAFileHere(w)) {
      msg.Printf(
          "\"%s\" is taken as a file name, as a file of that name is here; put -- before file "
          "names.",
          w);
      Say(out, msg);
      names.push_back(w);
    } else if (const Option* o = FindOption(w)) {
      if (o->value == Value::kBatch) {
        BatchMode = 1;
      } else if (o->value != Value::kNone) {
        // Without a further word the option is a word for the scripts, as
        // any other word that begins with "-".
        if (i + 1 >= n)
          ScriptArgs.Add(w);
        else
          TakeValue(*o, tokens[++i], out);
      }
    } else if (!std::strcmp(w, "-NSDocumentRevisionsDebugMode") && i + 1 < n &&
               !std::strcmp(tokens[i + 1], "YES")) {
      ++i;
    } else if (!std::strcmp(w, "-v") || !std::strcmp(w, "--version")) {
      out->showVersion = true;
      return;
    } else if (w[0] == '+') {
      ScriptArgs.Add(w);
      plus = true;
    } else if (w[0] == '-') {
      ScriptArgs.Add(w);
    } else {
      names.push_back(w);
    }
    afterPlus = plus;
  }
  // A PIN handed over in the environment pairs with the first port that has
  // none: the assistant starts the program so, the PIN kept off the
  // command line.
  if (!HandedPin().empty() && out->ports.Count() > out->pins.Count()) out->pins.Add(HeapCopy(HandedPin().c_str()));
  if (names.empty()) return;
  // A later name replaces an earlier one; each replaced is said.
  const char* kept = names.back();
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    Str msg;
    msg.Printf("\"%s\" was not opened: Quillmere opens one file at a time, and the last one named, \"%s\", "
               "replaces it.",
               names[i], kept);
    Say(out, msg);
  }
  if (IsFolder(kept)) {
    Str msg;
    msg.Printf("\"%s\" is a folder, not a file: it was not opened.", kept);
    Say(out, msg);
    out->startFolderSaid = msg.Text();
    return;
  }
  Str ext;
  StartFileExtension(kept, &ext);
  if (names.size() > 1 && KindOfStartFile(ext) == StartFileKind::kScript) {
    // A shell's * hands over a folder's names, the last of which may be
    // any script that lay there: only a script named alone runs.
    Str msg;
    msg.Printf("\"%s\" was not run: a script named among other files is not started; name it alone, or "
               "after -start.",
               kept);
    Say(out, msg);
    return;
  }
  out->startFile.Set(kept);
}

namespace {
// `path` from `here` (a folder without its last "/"): "./" pieces at its
// start are left out, nothing else is changed (a ".." stays, as the user's
// own symbolic links may need it).
std::string FromFolder(const std::string& here, const char* path) {
  while (path[0] == '.' && path[1] == '/') {
    path += 2;
    while (*path == '/') ++path;
  }
  return !*path || !std::strcmp(path, ".") ? here : here + "/" + path;
}
}  // namespace

void MakeCommandLinePathsAbsolute(CommandLineOptions* opts) {
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return;
  const std::string folder = std::strcmp(here, "/") ? here : "";
  if (!opts->startFile.IsEmpty() && opts->startFile.Text()[0] != '/')
    opts->startFile.Set(FromFolder(folder, opts->startFile.Text()).c_str());
  if (StartScriptFile && StartScriptFile[0] != '/') {
    opts->startScript = FromFolder(folder, StartScriptFile);
    StartScriptFile = opts->startScript.data();
  }
  for (int i = 0; i < ScriptFolders.Count(); ++i) {
    if (ScriptFolders[i][0] == '/') continue;
    char* whole = HeapCopy(FromFolder(folder, ScriptFolders[i]).c_str());
    std::free(ScriptFolders[i]);
    ScriptFolders[i] = whole;
  }
}

StartFileKind KindOfStartFile(const Str& ext) {
  static const char* const kScripts[] = {".plu", ".tms", ".py"};
  static const char* const kImports[] = {".dxf", ".obj", ".qbm", ".xyz", ".pts", ".fbx"};
  if (ext.CompareNoCase(".qmf") == 0) return StartFileKind::kScene;
  for (const char* e : kScripts)
    if (ext.CompareNoCase(e) == 0) return StartFileKind::kScript;
  for (const char* e : kImports)
    if (ext.CompareNoCase(e) == 0) return StartFileKind::kImport;
  return StartFileKind::kOther;
}

void StartFileNotOpened(const char* path, const char* shown, Str* out) {
  // An argument may be 128 KiB, and an alert wraps such a word slowly; the
  // sentence around it stays whole within Printf's 4,096 bytes.
  constexpr size_t kShownBytes = 1024;
  std::string name = shown;
  if (name.size() > kShownBytes) {
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // a whole character
    name.resize(cut);
    name += "...";
  }
  struct stat st;
  char here[4096];
  const char* why = "";
  if (stat(path, &st) != 0)
    why = path[0] != '/' && !getcwd(here, sizeof here) && errno == ENOENT
              ? " The folder it is named from, the current one, is gone."
              : " There is no such file.";
  out->Printf("\"%s\" was not opened:%s At start Quillmere opens a scene (.qmf), a script (.plu, .tms, .py) or "
              "a mesh or points file (.dxf, .obj, .qbm, .xyz, .pts, .fbx); a shot is opened with File > New.",
              name.c_str(), why);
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

bool ListenerPairUsable(const CommandLineOptions& opts, int i) {
  return i < opts.ports.Count() && i < opts.pins.Count() && opts.ports[i] > 0 && opts.pins[i][0];
}

int PairListeners(const CommandLineOptions& opts) {
  int paired = opts.ports.Count() < opts.pins.Count() ? opts.ports.Count() : opts.pins.Count();
  for (int i = paired; i < opts.ports.Count(); ++i) {
    if (opts.ports[i] <= 0) continue;  // refused already, and said
    Str msg;
    msg.Printf("No listener started on port %d: -port needs a matching -pin.", opts.ports[i]);
    std::fprintf(stderr, "Quillmere: %s\n", msg.Text());
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, msg.Text());
  }
  return paired;
}
