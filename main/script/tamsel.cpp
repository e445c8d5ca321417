/*
 * Holds the state of one script interpreter: its table of global names, its map from running lines
 * back to source files, and its error reports. The constructor fills the name table, and GetGlobal
 * then adds a variable for each name it does not find. As included files are joined into one
 * running text, AddLineSegment notes where each piece begins and LocateLine turns a running line
 * back into a file and line. The report functions build on that, adding the calls under way, and
 * end in a message box or the error log. The destructor gives back every reference the interpreter
 * holds, in an order that matters.
 */
#include "script/tamsel.h"

#include <cstdlib>
#include <cstring>

#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "script/builtins.h"
#include "script/filetags.h"
#include "script/globalthing.h"
#include "script/dialogthing.h"
#include "script/mockpreset.h"
#include "script/presetthings.h"
#include "script/tmsref.h"
#include "script/utf8things.h"
#include "script/values.h"
#include "ui/dlgowner.h"

namespace {

constexpr int kStartToken = 256;
const char kCaption[] = "Tamsel Scripting";
constexpr UINT kExclamationOk = 48;
constexpr int kScriptsFolderEntry = 7;  // of the folder preferences
const char kCurrentName[] = "Current";
const char kCurrentType[] = "CompletePreset";

}  // namespace

// folder + "/scripts", a trailing "/" of the folder dropped.
void ScriptsFolder(const char* folder, Str& out) {
  // Empties out first, so folder must not point into out. A null or empty folder leaves it empty,
  // which LocateLine takes as no folder to compare with. One trailing slash is dropped: "/a/"
  // gives "/a/scripts".
  out.Empty();
  if (!folder || !*folder) return;
  out = folder;
  if (out.EndsWith("/")) out.SetMidC(folder, 0, out.Len() - 1);
  out.Append("/scripts");
}

void SystemScriptsFolder(QilI* scene, Str& out) {
  // The folder from the preferences wins if it is set and can be resolved; otherwise the scripts
  // folder beside the program is used.
  if (scene && TheWFPrefs) {
    TheWFPrefs->GetListString(&out, PREF_FOLDERS, kScriptsFolderEntry);
    if (!out.IsEmpty() && ResolveFolderPath(scene, &out)) return;
  }
  ScriptsFolder(AppFolder, out);
}

Tamsel::Tamsel(QilI* scene, int lightweight) : scriptName("0"), scene(scene) {
  symbols = new Tab<Symbol*>[kBuckets];
  lookahead = NewKeywordThing(this, kStartToken, 0)->AddRef();
  if (!lightweight) {
    // The built-in functions register first and the UTF-8 functions after
    // these.
    RegisterBuiltinFunctions(this);
    Define("NewDialog", new NewDialogThing(this, 0));
    Define("WFPreset", new WFStoreThing(this, 0));
    Define("MockPreset", new MakeMockPresetThing(this, 0));
    RegisterUtf8Functions(this);
  }
  RegisterSceneGlobals(this, scene, lightweight);
}

Tamsel::~Tamsel() {
  ScriptGlobalsOutliveRun(this);
  // Saved values go from the innermost block outwards. They are released, not put back, as the
  // variables are about to be emptied anyway.
  for (int i = localSaves.Count() - 1; i >= 0; --i)
    if (localSaves[i].saved) localSaves[i].saved->Release();
  for (int i = 0; i < lineMap.Count(); ++i) std::free(lineMap[i].path);
  for (int i = 0; i < argFrames.Count(); ++i) delete argFrames[i];
  CloseFiles();
  for (TmsRef* held : {lookahead, frameVar, axisModeVar, rotOrderVar})
    if (held) held->Release();
  // A global variable holding a function whose body names that variable is
  // a ring of references: the variables are emptied first, so each ring
  // opens and everything in it is freed.
  for (int b = kBuckets - 1; b >= 0; --b)
    for (int i = 0; i < symbols[b].Count(); ++i)
      if (TmsRef* v = symbols[b][i]->value; v && v->tag == kTmsTagVariable) v->Assign(nullptr);
  for (int b = kBuckets - 1; b >= 0; --b)
    for (int i = 0; i < symbols[b].Count(); ++i) {
      Symbol* s = symbols[b][i];
      std::free(s->name);
      if (s->value) s->value->Release();
      delete s;
    }
  delete[] symbols;
  for (int i = 0; i < parseValues.Count(); ++i)
    if (parseValues[i]) parseValues[i]->Release();
  if (program) program->Release();
  if (returnValue) returnValue->Release();
  std::free(scriptPath);
  for (int i = 0; i < includePaths.Count(); ++i) std::free(includePaths[i]);
}

int Tamsel::Hash(const char* name) {
  unsigned h = 0;
  // Bytes are read as unsigned so that those above 127, as in UTF-8 names, do not turn negative.
  // The remainder at each step keeps the result a valid bucket index; an empty name gives 0.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = (h * 277 + *p) % kBuckets;
  return static_cast<int>(h);
}

// The symbol owns a copy of the name and one reference on the value, both given back in the
// destructor. The name is not checked for an earlier entry. A variable also learns its own name
// here.
void Tamsel::Define(const char* name, TmsRef* value) {
  auto* s = new Symbol{TmsCopyText(name), value ? value->AddRef() : nullptr};
  if (value && value->tag == kTmsTagVariable) static_cast<ContainerObThing*>(value)->name = name;
  symbols[Hash(name)].Add(s);
}

// An unknown name becomes a new variable, so reading a name is enough to create it. The caller
// gets no reference of its own; the symbol table holds the one that keeps the value alive.
TmsRef* Tamsel::GetGlobal(const char* name) {
  Tab<Symbol*>& bucket = symbols[Hash(name)];
  for (int i = 0; i < bucket.Count(); ++i)
    if (std::strcmp(bucket[i]->name, name) == 0) return bucket[i]->value;
  TmsRef* variable = new ContainerObThing(this, tokenLine);
  Define(name, variable);
  return variable;
}

void Tamsel::SetScriptIdentity(const char* name, const char* description, const char* kind) {
  scriptName = name;
  displayName = name;
  scriptDescription = description;
  category = kind;
}

WFPreset* Tamsel::GetScriptPreset(int source, int create) {
  WFPStore* store = TheWFPStore;
  if (!store || source < 0 || source >= store->NSource()) return nullptr;
  // A scene script tied to a preset by its id gets that one. If the id is no longer found, the
  // search by category and name below takes over.
  if (source == WFSRC_SCENE && presetId != 0)
    if (WFPreset* bound = store->FindByUid(presetId)) return bound;
  // Without a category an untyped preset would pass for the category's.
  if (category.IsEmpty()) return nullptr;
  WFPreset* current = store->FindChild(store->Source(source), kCurrentName, kCurrentType, 1);
  WFPreset* kind = store->FindChildOfType(current, category, category, 1);
  return store->FindChildOfType(kind, scriptName, scriptName, !create);
}

void Tamsel::AddLineSegment(int startLine, int fileLine, const char* path) {
  lineMap.Add(LineSegment{startLine, fileLine, TmsCopyText(path)});
}

int Tamsel::LocateLine(int runningLine, Str& name, int* origin) {
  if (lineMap.Count() == 0) return runningLine;
  int seg = 0;
  for (int i = 1; i < lineMap.Count() && lineMap[i].startLine <= runningLine; ++i) seg = i;
  const LineSegment& s = lineMap[seg];
  Str path(s.path), systemFolder, userFolder;
  SystemScriptsFolder(scene, systemFolder);
  ScriptsFolder(UserFolder, userFolder);
  // Origin 0 is a system script, 1 a user script and 2 any other file. The system folder is tried
  // first, so it wins if one folder lies inside the other. Scripts from the two folders are named
  // without their path, others in full.
  int from = 2;
  if (!systemFolder.IsEmpty() && path.StartsWith(systemFolder))
    from = 0;
  else if (!userFolder.IsEmpty() && path.StartsWith(userFolder))
    from = 1;
  if (from == 2) {
    name = path;
  } else {
    Str file, ext;
    path.SplitPath(nullptr, nullptr, &file, &ext);
    name = from == 1 ? "(User)" : "";
    name.AppendStr(file);
    name.AppendStr(ext);
  }
  if (origin) *origin = from;
  return runningLine - s.startLine + s.fileLine;
}

namespace {
constexpr int kReportCallsEachEnd = 10;
}  // namespace

void Tamsel::FormatReport(const char* prefix, const char* message, int line, Str& text, bool* allSystem) {
  Str name;
  // Set before each LocateLine call, since that leaves origin alone when there is no line map; a
  // value from the call before would otherwise count again.
  int origin = 2;
  int at = LocateLine(line, name, &origin);
  bool system = origin == 0;
  text.Printf("%s, %s::%d, %s", prefix, name.Text(), at, message);
  // A runaway recursion has thousands of calls under way: the report names
  // the innermost and the outermost few and counts the rest.
  const int calls = callLines.Count();
  // With 25 calls the first 10 and the last 10 are named and "... 5 more calls ..." stands between
  // them. The loop still visits the calls it does not name, as one user script among them must
  // clear the system flag.
  const bool cut = calls > 2 * kReportCallsEachEnd;
  for (int k = 0; k < calls; ++k) {
    origin = 2;
    at = LocateLine(callLines[calls - 1 - k], name, &origin);
    system = system && origin == 0;
    if (!cut || k < kReportCallsEachEnd || k >= calls - kReportCallsEachEnd)
      text.AppendPrintf("\nin %s::%d", name.Text(), at);
    else if (k == kReportCallsEachEnd)
      text.AppendPrintf("\n... %d more calls ...", calls - 2 * kReportCallsEachEnd);
  }
  if (allSystem) *allSystem = system && lineMap.Count() > 0;
}

void Tamsel::Show(const char* text) {
  if (errorsToLog) {
    ErrorLog::Message(TheErrorLog, text);
    return;
  }
  // The owner window is asked for on the main thread alone; from other threads the box has no
  // owner.
  MessageBox(IsMainThread() ? GetDialogOwner() : nullptr, text, kCaption, kExclamationOk);
}

void Tamsel::Report(const char* prefix, const char* message, int line, bool mayCapture) {
  Str text;
  bool allSystem = false;
  FormatReport(prefix, message, line, text, &allSystem);
  // An error in the program's own scripts is a fault of the program.
  if (mayCapture && allSystem) CaptureCrashEvent("Tamsel::ExecError", text);
  Show(text);
  ++errorCount;
}

void Tamsel::SyntaxError(const char* message) {
  Str name, text;
  int at = LocateLine(tokenLine, name, nullptr);
  text.Printf("Syntax error, %s::%d, %s\n", name.Text(), at, message);
  // Goes around Report, so a syntax error lists no calls and is not captured as a crash event, but
  // it does count as an error.
  Show(text);
  ++errorCount;
}

void Tamsel::ExecError(Tamsel* interp, const char* message, int line) {
  if (interp) {
    interp->Report("Run-time error", message, line, true);
    return;
  }
  // An object made outside a run has no file to name.
  Str text;
  text.Printf("Run-time error, %s", message);
  MessageBox(IsMainThread() ? GetDialogOwner() : nullptr, text, kCaption, kExclamationOk);
}

// Counted and shown like an error, but not captured even if all the scripts involved are system
// ones.
void Tamsel::ExecProblem(const char* message, int line) { Report("Run-time problem", message, line, false); }

void Tamsel::NoteOnce(const char* kind, const char* message, int line) {
  for (int i = 0; i < notedKinds.Count(); ++i)
    if (notedKinds[i] == kind) return;
  // The kind is noted before the log is checked, so a note made while there is no log is not
  // repeated later. Notes leave errorCount alone.
  notedKinds.Add(kind);
  if (!TheErrorLog) return;
  Str text;
  FormatReport("Note", message, line, text, nullptr);
  ErrorLog::Message(TheErrorLog, text.Text());
}

// Keeps a row in the list at most once: setting it twice adds nothing and clearing a row that is
// not there does nothing. Returning at the first match is enough for that reason, and it also ends
// the loop before the removal can shift its indexes.
void Tamsel::SetPendingDelete(Tab<int>& list, int row, int flag) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == row) {
      if (!flag) list.RemoveAt(i);
      return;
    }
  if (flag) list.Add(row);
}

int Tamsel::IsPendingDelete(const Tab<int>& list, int row) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == row) return 1;
  return 0;
}
