// Tamsel: the interpreter of the scripting language, one per script run. It
// holds the symbol table of global names, the line map that turns running
// lines into file lines, the call lines used in messages, the run's
// control-flow state and error count, and the scene deletions a script asks
// for, which wait until the run ends.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;
class ScriptWatch;
class TmsRef;
class WFPreset;
struct TmsAttr;

class Tamsel {
public:
  static constexpr int kBuckets = 1277;
  // The flow states; any state above kFlowEndsRun ends the run.
  enum { kFlowRun = 0, kFlowContinue = 1, kFlowBreak = 2, kFlowReturn = 3, kFlowEndsRun = 9, kFlowExit = 12 };

  struct Symbol {
    char* name;
    TmsRef* value;  // held
  };
  // Running line startLine is line fileLine of path; following lines count
  // on in the same file until the next segment.
  struct LineSegment {
    int startLine;
    int fileLine;
    char* path;  // owned
  };

  // A variable's value saved by a local declaration, given back when the
  // declaring block ends.
  struct LocalSave {
    TmsRef* variable;  // what the name stands for in the symbol table
    TmsRef* saved;     // held, or null
  };
  // An output file of the run.
  struct Stream {
    FILE* file;
    char* path;  // owned
    // Owned, or null: where the stream really writes while a runner holds
    // `path` back until the run completes (the exporter runs).
    char* pending = nullptr;
    // Written through core/base/replacing.h: `path` takes the text only
    // when the stream is closed whole, and an aborted run leaves it as it was.
    bool replacing = false;
  };

  // A lightweight interpreter registers only the scene globals.
  Tamsel(QilI* scene, int lightweight);
  ~Tamsel();
  Tamsel(const Tamsel&) = delete;
  Tamsel& operator=(const Tamsel&) = delete;

  static int Hash(const char* name);
  // Appends an entry; a name defined twice keeps answering its first value.
  void Define(const char* name, TmsRef* value);
  // The first value defined under the name, else a new empty variable
  // defined under it.
  TmsRef* GetGlobal(const char* name);
  void SetScriptIdentity(const char* name, const char* description, const char* category);
  // The preset the script keeps its settings in: for source 3 the one the
  // run is bound to (presetId) when it exists; else Current / the category
  // / the script's name under the source, only the last level created, and
  // only with `create` where the store allows it. Null when absent.
  WFPreset* GetScriptPreset(int source, int create);
  void AddLineSegment(int startLine, int fileLine, const char* path);

  // The lexer (tamsellex.cpp). OpenScript opens the file as `input` and
  // starts the line map; 0 after telling the user it cannot be opened.
  int OpenScript(const char* path, int kind);
  // The code of the next token, held once in `lookahead`; a token still
  // there is answered again, and the end of input (257) stays.
  int NextToken();

  // The parser (tamselparse.cpp). Parse reads the whole script and sets
  // `program`: 1 on success, 0 after a reported syntax error.
  int Parse();
  // The value of the rule's left-hand side, built from the top entries of
  // `values` (the rule's right-hand side); null for rules that yield none.
  TmsRef* ReduceRule(int rule, const Tab<TmsRef*>& values);

  // The reports: each shows its text in a message box and counts an error.
  void SyntaxError(const char* message);
  // Works with a null interpreter too (objects made outside a run).
  static void ExecError(Tamsel* interp, const char* message, int line);
  void ExecError(const char* message, int line) { ExecError(this, message, line); }
  // The script's axis convention and the values shown in it (scriptaxes.cpp).
  // The convention is axisMode to the nearest integer: -1 the scene's, 0 Z
  // up, 1 Y up, 2 Y up left-handed; any other value is Z up and a run-time
  // error. Transforms are 12 doubles (rows A, B, C, then the position).
  int ScriptAxisMode();
  // The derived attributes of a transform ("trans", rows, position, angles in
  // the rotation order of rotOrder, single elements): flag 2 shows it in the
  // script's axes (flag 4 with it: converted on one side only); the name must
  // start with a non-empty prefix, which is removed. Null for any other name.
  TmsRef* GetTransformAttr(const double* t, const char* name, int flags, const char* prefix);
  // "vec", "x", "y", "z": flag 2 in the script's axes, flag 1 absolute values.
  TmsRef* GetVectorAttr(const double* v, const char* name, int flags, const char* prefix);
  // From the script's axes to the internal ones, in place (flags as above).
  void VectorFromScript(double* v, int flags);
  // From the internal axes to the script's, in place.
  void VectorToScript(double* v);
  void TransformFromScript(double* t, int flags);
  void ExecProblem(const char* message, int line);
  // Says a write the run goes on past in the error log and the status line,
  // with no box and no error counted, the first time the run meets its
  // kind; later ones of that kind say nothing. `kind` has static storage
  // and tells the kinds apart by address.
  void NoteOnce(const char* kind, const char* message, int line);

  // The scene items' attribute tables (tableattr.cpp). The current frame is
  // `frame` to the nearest integer. Row -1 is the scene settings (table 0);
  // another row outside its table reports "scene item no longer exists" and
  // answers nothing. extra is -1, or an index between the row and the field.
  int CurrentFrame();
  int CheckRow(int sceneTable, int row, int line);
  TmsRef* GetTableAttr(const char* name, const TmsAttr* table, int line, int sceneTable, int row, int extra);
  // 1 when stored, or dropped by the done-tracker guard.
  int SetTableAttr(TmsRef* value, const char* name, const TmsAttr* table, int line, int sceneTable, int row,
                   int extra);
  // User-defined attributes (extraattr.cpp): definitions under scene
  // setting 68 by kind, each row's own values in its values field; names
  // compare without regard to case. Get answers 1 with a new value in
  // *result (the row's, else the kind's default).
  int GetExtraAttr(int kind, int row, int field, const char* name, TmsRef** result);
  int SetExtraAttr(int kind, int row, int field, const char* name, TmsRef* value);
  // "AddAttr"(name, default), "RemAttr"(name), "DefAttr"(name); 0 for any
  // other member or argument list.
  int CallExtraAttrMethod(const char* member, int kind, int field, Tab<TmsRef*>& args, TmsRef** result);
  // The index of the name's entry (even), -1 when missing.
  int FindExtraAttrDef(int kind, const char* name);
  int FindExtraAttr(int kind, int row, int field, const char* name);
  // The line within its file of a running line; sets the file's display
  // name and its origin (0 system scripts, 1 user scripts, 2 elsewhere).
  int LocateLine(int runningLine, Str& name, int* origin);
  // The report text without showing it; origins tells whether the error and
  // every call lie in the system scripts folder.
  void FormatReport(const char* prefix, const char* message, int line, Str& text, bool* allSystem);

  // Carries out the deletions the run asked for, each list sorted first.
  void FlushPendingDeletes();
  static void SetPendingDelete(Tab<int>& list, int row, int flag);
  static int IsPendingDelete(const Tab<int>& list, int row);

  // The end of a run that leaves the interpreter alive (and of its
  // destruction): closes every file of the run, then carries out the room
  // change and the deferred save. A second call does nothing.
  void CloseFiles();
  // Switches to the room the script asked for, if it exists; the request
  // is cleared either way.
  void ApplyActiveRoom();
  // Preference writes record undo and so need a store transaction: before
  // each write HoldPrefs opens one unless this thread holds one already
  // (a runner's), and the end of the run accepts the one it opened
  // (prefthings.cpp).
  void HoldPrefs();
  void AcceptPrefs();
  // The user cancelled: every output file of the run is closed and deleted
  // (a replacing one leaves its file as it was).
  void DiscardOutputs();
  // A complete run's output files put in place; false when one could not
  // be (a full disk), which then keeps the file as it was.
  bool CloseOutputs();
  // Closes the record's file unless it is the standard output or error,
  // deletes the file too when asked, and frees the record.
  // False when a replacing stream's text could not be put in place.
  static bool CloseStream(Stream* s, bool remove);

  TmsRef* lookahead = nullptr;
  Tab<Symbol*>* symbols = nullptr;
  Str scriptName;
  Str scriptDescription;
  Str displayName;
  Str category;
  QilI* scene;
  char* scriptPath = nullptr;
  int scriptKind = 0;
  FILE* input = nullptr;  // what the lexer reads
  int tokenLine = 1;
  int lineCounter = 1;
  // The include stack: each suspended file, the line of its INCLUDE, its
  // path (owned).
  Tab<FILE*> includeFiles;
  Tab<int> includeLines;
  Tab<char*> includePaths;
  Tab<LineSegment> lineMap;
  Tab<int> callLines;
  // The argument lists of the calls under way, one a level, kept from call
  // to call (owned); argDepth of them are in use.
  Tab<Tab<TmsRef*>*> argFrames;
  int argDepth = 0;
  Tab<LocalSave> localSaves;
  int keptAlive = 0;
  Str importFile;
  FILE* inputFile = nullptr;
  Tab<FILE*> inputFiles;
  // Owned (made with new, its path malloc'd); the standard output and error
  // are never closed.
  Stream* output = nullptr;
  Tab<Stream*> outputStack;
  int64_t presetId = 0;
  // Not side by side: statement lists test both at once, and the compiler
  // would read them as one 8-byte word, which cannot take the flow state
  // just stored from the store and waits for it.
  int flowState = kFlowRun;
  int cancelRequested = 0;
  int errorCount = 0;
  Tab<const char*> notedKinds;  // NoteOnce's, said this run
  // The watch over a run from the menus (script/tmswatch.h), or null; its
  // loops count down to its next look at the clock.
  ScriptWatch* watch = nullptr;
  int watchCountdown = 0;
  Tab<int> parseStates;
  Tab<TmsRef*> parseValues;  // held
  TmsRef* program = nullptr;
  TmsRef* returnValue = nullptr;
  // A returned plain number is kept here instead, without an object.
  double returnNumber = 0;
  bool returnIsNumber = false;
  // Functions run their bodies laid out once (script/compiledbody.h); off,
  // they walk the node tree, which the tests compare against.
  bool compileBodies = true;
  int exportMode = 0;
  TmsRef* frameVar = nullptr;
  TmsRef* axisModeVar = nullptr;
  TmsRef* rotOrderVar = nullptr;
  int recalcSplines = 1;
  Str activeRoom;
  int saveDeferred = 0;
  Tab<int> pendingTrackers, pendingLights, pendingMeshes, pendingPhases, pendingExtras,
      pendingPrepSets, pendingSplines, pendingObjects, pendingNotes;
  // Names the camera-view graphics groups the script's dialogs make; set by
  // "SetGraphicsOwner", empty by default.
  Str graphicsOwner;
  // The run opened the store transaction its preference writes are in.
  int prefHold = 0;
  // Errors go to the error log rather than to a message box: set by callers
  // that answer a client which waits on this thread.
  int errorsToLog = 0;

private:
  TmsRef* LexToken();
  TmsRef* LexNumber(int first);
  TmsRef* LexString();
  TmsRef* LexTemplateText();
  void SkipFirstLine(bool* templated);
  void LexInclude();
  void PushInclude(FILE* file, const char* path);
  void PopInclude();
  void Report(const char* prefix, const char* message, int line, bool mayCapture);
  void Show(const char* text);
};

// Defines the scene's globals in an interpreter and sets its frame, axis
// mode and rotation order variables.
void RegisterSceneGlobals(Tamsel* interp, QilI* scene, int lightweight);
// The remembered tool settings' defaults, set once when the program starts
// (a scene's interface state may then replace them).
void SetToolSettingDefaults();

// The index of the scene's room of that name, -1 when none; the room manager
// sits above the interpreter, so start-up installs it. Without it no room
// is found.
extern int (*TamselFindRoomHook)(QilI* scene, const char* name);

// The scripts folder under an application or user folder (empty without
// one), and the system scripts folder: the folder preference when it
// resolves, else the application's.
void ScriptsFolder(const char* folder, Str& out);
void SystemScriptsFolder(QilI* scene, Str& out);
// Replaces a script path by the first existing file along the script-folder
// chain (user scripts, the extra script folders from the last, system
// scripts); unchanged when none exists. A path under "$/" is looked for in
// every folder of the chain, any other path in the folders after its own.
void RelocateScriptPath(Str& path, QilI* scene);
// The step for one folder of the chain: when the path lies under `folder`,
// its rest is looked for under extra folders n-1 down to 0, then under the
// system folder; 1 when the path was replaced.
int RelocateUnderFolder(Str& path, int n, const char* folder, const char* systemFolder);

