/*
 * Turns a menu command, file path, tool name or preference into a script run and brackets that run
 * with transactions. Exporters go through RunExporter, which settles title and path, and then
 * RunExporterScript; importers and Tamsel tools share RunScriptSequence, while ".plu" and ".py"
 * files are handed to the assistant and the Python launcher. A run opens its script and output
 * first, begins the scene and preset-store transactions, then parses, executes, closes both
 * transactions and refreshes the views, so a failed open leaves nothing to roll back. Dialogs,
 * window messages and launches go through gServices, whose members may be null, and
 * gConfirmedExportPath and gImportPath carry paths from one run to the next.
 */
#include "script/tmsdrive.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "core/base/distrust.h"
#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "image/fetcher.h"
#include "mesh/data/gmcache.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/filetags.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"
#include "script/tmsref.h"
#include "script/tmswatch.h"
#include "ui/analytics.h"
#include "core/cliptext.h"
#include "ui/filedlg.h"
#include "ui/viewrefresh.h"

namespace {

// The two fives are unrelated: the first indexes the PREF_FOLDERS list for batch exports, the
// second is the folder kind passed to the save dialog. Changing one doesn't call for changing the
// other.
constexpr int kExportsFolderEntry = 5;
constexpr int kExportFolderKind = 5;
constexpr int kImportFolderKind = 4;
constexpr UINT kExclamation = MB_OK | MB_ICONEXCLAMATION;
// Values of the interpreter's flowState that RunToolScript looks for after a run. Both close the
// main window; the second also clears the scene's unsaved mark first.
constexpr int kShutdownAsking = 10, kShutdownNow = 11;

// Filled during static initialisation, so the standard dialogs and messages work before anything
// is installed.
ScriptRunServices gServices = StandardScriptRunServices();

// An export path chosen (or confirmed) in this session. Export Again goes
// straight to the scene's last export file only when it is this one: a
// path that came inside an opened scene is shown in the save dialog once.
Str gConfirmedExportPath;

// The last input file of any importer, where the next importer starts.
char gImportPath[2048];

bool InBatch(QilI* scene) { return scene->batchJob.load() != 0; }

// Leaves `out` empty when the scene record has too few fields or the field isn't a string, so
// callers test IsEmpty() instead of checking the record themselves.
void SceneText(QilI* scene, int field, Str* out) {
  out->Empty();
  if (scene->GetCount(A_SCENE) > field && scene->GetSafeType(A_SCENE, field) == DT_STR)
    scene->GetString(out, A_SCENE, field);
}

// `format` must hold exactly one %s, since the title is the sole argument passed.
void Crumb(const char* format, const char* title) {
  Str text;
  text.Printf(format, title);
  AddBreadcrumb(text, 0);
}

// "script_output.txt" in a folder ("/" joined, "\" turned into "/").
void OutputFileIn(const char* folder, Str* out) {
  // A folder "logs\" loses its backslash, gains a slash and ends as "logs/script_output.txt". An
  // empty folder gets no slash, which leaves a bare relative name rather than a path at the root.
  Str f(folder);
  if (f.EndsWith("\\")) f.SetMidC(f.Text(), 0, f.Len() - 1);
  if (!f.IsEmpty() && !f.EndsWith("/")) f.Append("/");
  if (f.EndsWith("\\")) f.Append("/");
  *out = f;
  out->Append("script_output.txt");
}

// The fixed texts and tags by which the three sorts of run differ, so that the shared steps need
// few branches. `kind` is also what OpenScript is given.
struct RunKind {
  int kind;            // 1 importer, 2 tool, 3 exporter
  const char* category;
  const char* crumb;   // "export", "import", "script"
  const char* label;   // "Export ", "Import ", "Perform tool "
  const char* aborted; // "ABORTED Export ", ...
  const char* sceneTag;
  const char* storeTag;
};
const RunKind kExportRun = {3, "Exporters", "export", "Export ", "ABORTED Export ",
                            "Begin() at tmsdrive::1381", "Begin() at tmsdrive::1382"};
const RunKind kImportRun = {1, "Importers", "import", "Import ", "ABORTED Import ",
                            "Begin() at tmsdrive::985", "Begin() at tmsdrive::986"};
const RunKind kToolRun = {2, "Tools", "script", "Perform tool ", "ABORTED tool ",
                          "Begin() at tmsdrive::1102", "Begin() at tmsdrive::1103"};

// Called with 0 before the program and with 1 after it, so that the undo records bracket the
// script's own changes. Only the second call also invalidates the images held by each shot's
// fetcher, because they may show the state before the run.
void ValidateShots(QilI* scene, int after) {
  const int shots = scene->GetSafeCount(A_SHOT);
  for (int s = 0; s < shots; ++s) {
    // No record is put while mondoDepth is nonzero, but the invalidation below still happens.
    if (scene->mondoDepth == 0) scene->Put(new UndoValidateShot(scene, s, after, after, 0));
    if (!after) continue;
    ShotImages* images = scene->GetShotImages(s);
    if (images && images->GetFetcher()) images->GetFetcher()->InvalidateShot(scene, s, 1);
  }
}

// Returns the cursor that was showing before, which the caller must give back to SetCursor when
// the run ends. The arrow stands in when the wait cursor can't be loaded.
HCURSOR ShowWait(QilI* scene) {
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  return SetCursor(wait ? wait : LoadCursor(nullptr, IDC_ARROW));
}

void Refresh(QilI* scene) {
  SyncActiveObject(scene);
  SetCurrentFrame(scene, scene->currentFrame);
  FlushMeshGLCaches(scene);
  UpdateAllViews(scene, 0);
  if (gServices.updateTitle) gServices.updateTitle(scene);
}

// The interpreter's program, run; true when it ran to its end.
bool Execute(Tamsel* interp, bool noProgramAborts) {
  // Without a program there is nothing to evaluate. An exporter passes true and counts that as
  // aborted, while an importer or tool passes false and counts it as complete if no errors were
  // recorded.
  if (!interp->program) return !noProgramAborts && interp->errorCount == 0;
  TmsHold result(interp->program->Evaluate());
  // Read after evaluation, since the program itself raises the error count. A cancelled run is
  // incomplete even with no errors.
  return interp->errorCount == 0 && !interp->cancelRequested;
}

// Ends what the two Begin calls started. Cancelling concerns the scene alone: the preset store is
// accepted either way, so settings recorded for a tool that left the scene alone are kept.
void CloseTransactions(QilI* scene, const char* label, bool cancelScene) {
  if (cancelScene) scene->Cancel(); else scene->Accept(label);
  if (TheWFPStore) TheWFPStore->Accept(label);
}

void Label(const RunKind& k, bool complete, const char* title, Str* out) {
  out->Printf("%s%s", complete ? k.label : k.aborted, title);
}

// On failure *index is negative and must not be used. The message is held back in batch, and also
// for an empty title or "None" in any case, which mean that no exporter was chosen.
bool FindExporter(QilI* scene, const Str& title, int* index) {
  *index = FindScriptByTitle(ExporterList, title);
  if (*index >= 0) return true;
  if (!InBatch(scene) && !title.IsEmpty() && AsciiCaseCompare(title, "None") != 0)
    MessageBox(scene->mainWindow, "Unknown kind of export?", title, kExclamation);
  return false;
}

// The export file: the default name when there is none, the exporter's
// extension, its folder made; then the dialog or, in batch, the Exports
// folder. False when cancelled.
bool ChooseExportPath(QilI* scene, const ScriptEntry* e, Str* file) {
  if (file->IsEmpty()) {
    // The default base name comes from the scene's file, else from the first shot's name, else it
    // is "untitled".
    Str from(scene->fileName);
    if (from.IsEmpty() && scene->GetSafeCount(A_SHOT) > 0) scene->GetString(&from, A_SHOT, 0, ShotF::Name);
    Str base;
    from.SplitPath(nullptr, nullptr, &base, nullptr);
    *file = base.IsEmpty() ? "untitled" : base.Text();
  }
  Str folder, base;
  file->SplitPath(nullptr, &folder, &base, nullptr);
  // The extension is always replaced by the exporter's: "out/take.abc" with ".txt" becomes
  // "out/take.txt". The folder part keeps its own trailing slash, so none is added here.
  file->Printf("%s%s%s", folder.Text(), base.Text(), e->extension.Text());
  if (!folder.IsEmpty()) MakeDirs(folder);
  // Only the base name survives in batch; the folder is swapped for the Exports one. A batch scene
  // that has no file name yet still goes to the dialog.
  if (InBatch(scene) && !scene->fileName.IsEmpty()) {
    Str exports;
    if (TheWFPrefs) TheWFPrefs->GetListString(&exports, PREF_FOLDERS, kExportsFolderEntry);
    ResolveFolderPath(scene, &exports);
    StripTrailingSlash(&exports);
    file->Printf("%s/%s%s", exports.Text(), base.Text(), e->extension.Text());
    return true;
  }
  // A missing dialog service counts as cancelled.
  return gServices.chooseExportFile && gServices.chooseExportFile(scene, e->filter, file);
}

}  // namespace

// Replaces the whole set, so a member left null in the argument becomes null here too. To change
// one service, start from a copy of TheScriptRunServices().
void InstallScriptRunServices(const ScriptRunServices& services) { gServices = services; }
const ScriptRunServices& TheScriptRunServices() { return gServices; }

// Sets the two dialogs and the two message services; the title update and both launchers stay null
// until the program installs them. The message services return zero when the scene has no main
// window.
ScriptRunServices StandardScriptRunServices() {
  ScriptRunServices s;
  s.chooseExportFile = [](QilI* scene, const char* filter, Str* path) {
    return RunFileDialogStr(1, path, 260, filter, "Export File Name", scene->mainWindow, kExportFolderKind) != nullptr;
  };
  s.chooseImportFile = [](QilI* scene, const char* filter, const char* title, Str* path) {
    return RunFileDialogStr(0, path, 2048, filter, title, scene->mainWindow, kImportFolderKind) != nullptr;
  };
  s.sendToMain = [](QilI* scene, UINT msg, WPARAM w, LPARAM l) {
    return scene->mainWindow ? SendMessage(scene->mainWindow, msg, w, l) : LRESULT{0};
  };
  s.postToMain = [](QilI* scene, UINT msg, WPARAM w, LPARAM l) {
    return scene->mainWindow ? PostMessage(scene->mainWindow, msg, w, l) : FALSE;
  };
  return s;
}

// Works on one source per call, so an export calls it twice. It relies on interp->category to find
// the preset, which is why the script's identity is set before it runs.
void RecordExporterPreset(Tamsel* interp, int which, const char* title, const char* exportFile) {
  WFPStore* store = TheWFPStore;
  // Sources are numbered from zero, so a store with `which` or fewer of them doesn't have the one
  // asked for.
  if (!store || store->NSource() <= which) return;
  // The scene's: the preset the run is bound to, else Current / category /
  // title; the user's: Most Recently Used / category / title. Missing levels
  // are made.
  WFPreset* p = which == WFSRC_SCENE ? interp->GetScriptPreset(WFSRC_SCENE, 1) : nullptr;
  if (!p) {
    WFPreset* top = which == WFSRC_SCENE ? store->FindChild(store->Source(which), "Current", "CompletePreset")
                                         : store->FindChild(store->Source(which), "Most Recently Used", "MostRecentlyUsed");
    WFPreset* kind = top ? store->FindChild(top, interp->category, interp->category) : nullptr;
    p = kind ? store->FindChild(kind, title, title) : nullptr;
  }
  if (!p) return;
  // The name and the multi-export flag are added only when missing, so a flag the user has turned
  // on survives later runs. The file name is overwritten each time, unless it is null as in a
  // settings-only run, which keeps the last real one.
  if (p->FindValue("Exporter name") < 0) p->AppendValue(WFValue::NewStr("Exporter name", title));
  if (exportFile) p->PutValue(WFValue::NewStr("Export File Name", exportFile));
  if (p->FindValue("Multi-export enabled") < 0) p->AppendValue(WFValue::NewDbl("Multi-export enabled", 0));
}

// Returns 0 for an index out of range, a script or output that won't open, an aborted run and an
// output that can't be put in place. Those failures before the transactions begin leave the scene
// as it was and *preset untouched.
int RunExporterScript(QilI* scene, const char* outputPath, int index, int mode, WFPreset** preset) {
  if (index < 0 || index >= ExporterList.Count()) return 0;
  const ScriptEntry* e = ExporterList[index];
  const Str title(e->title);
  const bool batch = InBatch(scene);
  auto interp = std::make_unique<Tamsel>(scene, 0);
  Analytics::Event(&TheAnalytics, "Export", "ExportType", title);
  // The seconds reported are the run's own: the time its settings dialog
  // and any question waited for the user are left out.
  const uint64_t start = MonotonicTicks(), waitedBefore = ModalWaitTicks();
  // The script is opened before the output, so an exporter that can't be read neither creates a
  // temporary file nor enters the recent list.
  if (!interp->OpenScript(e->path, kExportRun.kind)) return 0;
  AddToMRUList("MRU Exporters", "MRUExporters", title, kPrefMRUExportCount);

  Str target(outputPath ? outputPath : "");
  if (mode == 2) OutputFileIn(UserFolder, &target);
  // The output goes to a file beside the target that takes its place only
  // after a complete run: an aborted or cancelled one, or a full disk, leaves
  // the previous file as it was.
  FILE* file = OpenReplacing(target);
  if (!file) {
    MessageBox(scene->mainWindow, "Couldn't open output file", target, kExclamation);
    interp->CloseFiles();
    return 0;
  }
  // The stream carries both the target's name and the temporary one, because the data goes to the
  // second until CloseOutputs succeeds.
  interp->output = new Tamsel::Stream{file, TmsCopyText(target), TmsCopyText(ReplacingTempName(file)), true};
  if (PrefInt(kPrefClipExportName) && !batch) CopyTextToClipboard(target);
  Crumb("run export %s", title);

  // Both transactions begin before Parse, so whatever parsing and the preset recording below
  // change belongs to the same undoable unit as the run.
  scene->Begin(kExportRun.sceneTag);
  if (TheWFPStore) TheWFPStore->Begin(kExportRun.storeTag);
  interp->Parse();
  interp->SetScriptIdentity(title, e->menuPath, kExportRun.category);
  interp->exportMode = mode;
  // Binds the run to the caller's preset before RecordExporterPreset asks the interpreter for it;
  // later, the name and path would be stored in another preset.
  if (preset && *preset) interp->presetId = (*preset)->uid;
  const char* exportFile = mode == 2 ? nullptr : target.Text();
  RecordExporterPreset(interp.get(), WFSRC_SCENE, title, exportFile);
  RecordExporterPreset(interp.get(), WFSRC_USER, title, exportFile);
  ValidateShots(scene, 0);
  HCURSOR previous = batch ? nullptr : ShowWait(scene);
  bool complete = Execute(interp.get(), true);
  // A run that reached its end can still fail here, when the output can't be closed and moved into
  // place. It then counts as aborted in the log, the undo label and the return value.
  if (!complete)
    interp->DiscardOutputs();
  else if (!interp->CloseOutputs()) {
    complete = false;
    if (!batch) MessageBox(scene->mainWindow, "Couldn't write output file", target, kExclamation);
  }
  interp->FlushPendingDeletes();
  if (!batch) SetCursor(previous);
  ValidateShots(scene, 1);
  if (!batch) {
    Str line;
    if (mode == 2)
      line.Printf("%s Export %s", title.Text(), complete ? " --- Configured settings." : "ABORTED");
    else
      line.Printf("%s Export %s (%.1fs): %s", title.Text(), complete ? "Complete" : "ABORTED",
                  static_cast<double>(MonotonicTicks() - start - (ModalWaitTicks() - waitedBefore)) * SecondsPerTick(),
                  target.Text());
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, line);
  }
  Str label;
  Label(kExportRun, complete, title, &label);
  // An export is accepted even when aborted, under the "ABORTED Export " label, so that what it
  // did change in the scene can be undone.
  CloseTransactions(scene, label, false);
  Refresh(scene);
  Crumb("done export %s", title);
  // Looked up again by id, since the script may have switched presets during the run. This must
  // come before the interpreter is released, as the id is read from it.
  if (preset) *preset = TheWFPStore ? TheWFPStore->FindByUid(interp->presetId) : nullptr;
  interp.reset();
  return complete ? 1 : 0;
}

// A title means a new export (mode 0). None means Export Again (mode 1), which takes the scene's
// stored export type and, failing that, the default exporter in the preferences.
void RunExporter(QilI* scene, const char* given) {
  const int mode = given && *given ? 0 : 1;
  Str title(given);
  if (mode == 1) {
    SceneText(scene, ScnF::ExportType, &title);
    if (title.IsEmpty() && TheWFPrefs) TheWFPrefs->GetString(&title, kPrefDefaultExport);
  }
  int index;
  if (!FindExporter(scene, title, &index)) return;
  Str file;
  SceneText(scene, ScnF::ExportFile, &file);
  // The stored path is used without asking only in mode 1, and then only in batch or when it
  // matches the path confirmed in this session. In the other cases it is merely the name the
  // dialog starts with.
  const bool again = mode == 1 && !file.IsEmpty() && (InBatch(scene) || file == gConfirmedExportPath.Text());
  if (!again && !ChooseExportPath(scene, ExporterList[index], &file)) return;
  gConfirmedExportPath = file;
  Str oldTitle, oldFile;
  SceneText(scene, ScnF::ExportType, &oldTitle);
  SceneText(scene, ScnF::ExportFile, &oldFile);
  // Stored as a step of its own, before the run's transaction, so undoing the export keeps the
  // chosen path. Nothing is begun when both values are unchanged, which avoids an empty undo step.
  if (oldTitle != title.Text() || oldFile != file.Text()) {
    scene->Begin("Begin() at tmsdrive::1277");
    scene->SetString(title, A_SCENE, ScnF::ExportType);
    scene->SetString(file, A_SCENE, ScnF::ExportFile);
    scene->Accept("Set Export File Name");
  }
  RunExporterScript(scene, file, index, mode, nullptr);
}

namespace {

// The importer and tool runs: the script and its output open, then the
// transactions around the program. `tool` counts the undo records so that
// a tool that changed nothing leaves no unit, and may keep the interpreter
// alive for its dialog.
void RunScriptSequence(QilI* scene, Tamsel* interp, const RunKind& k, const ScriptEntry& e, FILE* output,
                       const char* outputPath, bool* keepAlive) {
  const Str title(e.title);
  interp->output = new Tamsel::Stream{output, TmsCopyText(outputPath)};
  Crumb(k.kind == 1 ? "run import %s" : "run script %s", title);
  scene->Begin(k.sceneTag);
  if (TheWFPStore) TheWFPStore->Begin(k.storeTag);
  interp->Parse();
  interp->SetScriptIdentity(title, e.menuPath, k.category);
  ValidateShots(scene, 0);
  // Counted after the first ValidateShots, and again below before the second, so that the
  // validation records themselves don't count as changes. With 3 pending both times the tool did
  // nothing; 3 and then 5 means it made two records.
  const int before = scene->pending.Count();
  HCURSOR previous = ShowWait(scene);
  bool complete;
  {
    // A batch has no one to press Cancel.
    std::unique_ptr<ScriptWatch> watch;
    // The watch lives only as long as the inner block, so it is gone before the deletes are
    // flushed and the cursor is restored.
    if (!InBatch(scene) && IsMainThread()) watch = std::make_unique<ScriptWatch>(interp, title);
    complete = Execute(interp, false);
  }
  interp->FlushPendingDeletes();
  SetCursor(previous);
  const int after = scene->pending.Count();
  ValidateShots(scene, 1);
  if (k.kind == 1 && !InBatch(scene)) {
    Str line;
    line.Printf("%s%s%s", title.Text(), complete ? " Import Complete: " : " Import ABORTED: ", interp->importFile.Text());
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, line);
  }
  Str label;
  Label(k, complete, title, &label);
  // Only a tool can have its scene transaction cancelled. An importer's is accepted even if it
  // added nothing.
  CloseTransactions(scene, label, k.kind == 2 && after == before);
  Refresh(scene);
  Crumb(k.kind == 1 ? "done import %s" : "done script %s", title);
  *keepAlive = interp->keptAlive != 0;
}

void RunImporter(QilI* scene, int index) {
  const ScriptEntry& e = *ImporterList[index];
  Tamsel interp(scene, 0);
  Analytics::Event(&TheAnalytics, "RunImporter", "File", e.title);
  Str chosen(gImportPath);
  Str title;
  title.Printf("Select %s File Name", e.title.Text());
  if (!gServices.chooseImportFile || !gServices.chooseImportFile(scene, e.filter, title, &chosen)) return;
  // Remembered before the file is opened, so the next importer starts here even if this open
  // fails. A path longer than the buffer is cut to 2047 characters.
  std::snprintf(gImportPath, sizeof gImportPath, "%s", chosen.Text());
  FILE* in = OpenRegularFile(chosen);
  if (!in) {
    MessageBox(scene->mainWindow, "Couldn't open input", chosen, kExclamation);
    return;
  }
  interp.inputFile = in;
  interp.importFile = chosen;
  if (!interp.OpenScript(e.path, kImportRun.kind)) return;
  Str outPath;
  OutputFileIn(LogsFolder, &outPath);
  // Opened without waiting: a FIFO or a device in its place is refused, not
  // waited on for ever.
  FILE* out = CreateRegularFile(outPath, "w");
  if (!out) {
    MessageBox(scene->mainWindow, "Couldn't open output file", outPath, kExclamation);
    return;
  }
  bool keep = false;
  // `keep` is ignored: the interpreter is a local of this function and can't outlive it.
  RunScriptSequence(scene, &interp, kImportRun, e, out, outPath, &keep);
}

bool EndsWith(const char* text, const char* end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  // Compares with case. The length test comes first so that the pointer can't fall before the
  // start of a shorter text.
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

void LaunchPython(QilI* scene, const char* path) {
  if (!TrustedOrSaid("script", path)) return;
  if (gServices.launchPythonTool) gServices.launchPythonTool(scene, path);
}

// A launched assistant connects and starts snooping in its own time; the
// rules file is told to the snooping assistants only, so it waits for one
// (2.5 s at most) and serves the main thread's queue meanwhile.
void WaitForParlune() {
  // At 50 ms a turn this makes about 50 polls at most. The caller must have checked that the
  // counting hook is set, as it is called here without a test.
  constexpr auto kAttachWait = std::chrono::milliseconds(2500), kPoll = std::chrono::milliseconds(50);
  const auto until = std::chrono::steady_clock::now() + kAttachWait;
  while (CountActiveListenerClientsHook() == 0 && std::chrono::steady_clock::now() < until) {
    ServeSendQueue();
    std::this_thread::sleep_for(kPoll);
  }
}

// A rules file for the assistant: started first when none is connected.
void RunParluneRules(QilI* scene, const char* path, bool fromFile) {
  // The assistant refuses it too; said here, where the user asked.
  if (!TrustedOrSaid("rules file", path)) return;
  if (CountActiveListenerClientsHook && CountActiveListenerClientsHook() == 0 && gServices.launchParlune) {
    gServices.launchParlune(scene, 0);
    WaitForParlune();
  }
  if (fromFile) {
    Str base;
    Str(path).SplitPath(nullptr, nullptr, &base, nullptr);
    Analytics::Event(&TheAnalytics, "ParluneScript", "FileName", base);
  }
  // Queued even if no assistant attached within the wait.
  if (QueueParluneRulesHook) QueueParluneRulesHook(path);
}

}  // namespace

int (*CountActiveListenerClientsHook)() = nullptr;
void (*QueueParluneRulesHook)(const char* path) = nullptr;

void RunToolScript(QilI* scene, const char* path, const char* title, const char* menuPath) {
  // On the heap because a tool with a dialog may need its interpreter after this function returns.
  // On every path here it is either deleted or, when kept alive, left with its files closed.
  auto* interp = new Tamsel(scene, 0);
  Analytics::Event(&TheAnalytics, "RunTool", "ToolName", title);
  if (!interp->OpenScript(path, kToolRun.kind)) {
    delete interp;
    return;
  }
  Str outPath;
  OutputFileIn(UserFolder, &outPath);
  // Opened without waiting: a FIFO or a device in its place is refused, not
  // waited on for ever.
  FILE* out = CreateRegularFile(outPath, "w");
  if (!out) {
    MessageBox(scene->mainWindow, "Couldn't open output file", outPath, kExclamation);
    delete interp;
    return;
  }
  ScriptEntry e;
  e.title = title;
  e.menuPath = menuPath;
  bool keep = false;
  RunScriptSequence(scene, interp, kToolRun, e, out, outPath, &keep);
  // Read now, because the interpreter may be deleted before the value is used.
  const int shutdown = interp->flowState;
  if (keep)
    interp->CloseFiles();
  else
    delete interp;
  if (shutdown == kShutdownAsking || shutdown == kShutdownNow) {
    // Cleared before WM_CLOSE is sent, so that the close finds no unsaved changes.
    if (shutdown == kShutdownNow) scene->unsavedChanges = 0;
    if (gServices.sendToMain) gServices.sendToMain(scene, WM_CLOSE, 0, 0);
  }
}

// The offset within each block of a thousand is the list index, so 53002 runs importer 2. Ids past
// the end of a list are ignored, which covers a command left over from a longer list.
void RunScriptMenuCommand(QilI* scene, int id) {
  if (id >= 52000 && id < 53000) {
    // Exporters are passed on by title, not index, and RunExporter looks the title up again; two
    // with the same title can't be told apart.
    if (id - 52000 < ExporterList.Count()) RunExporter(scene, ExporterList[id - 52000]->title);
  } else if (id >= 53000 && id < 54000) {
    if (id - 53000 < ImporterList.Count()) RunImporter(scene, id - 53000);
  } else if (id >= 54000 && id < 55000 && id - 54000 < ToolList.Count()) {
    const ScriptEntry& e = *ToolList[id - 54000];
    AddToMRUList("MRU Scripts", "MRUScripts", e.title, kPrefMRUScriptCount);
    if (e.extension == ".plu")
      RunParluneRules(scene, e.path, false);
    else if (e.extension == ".py")
      LaunchPython(scene, e.path);
    else
      RunToolScript(scene, e.path, e.title, e.menuPath);
  }
}

void RunScriptFile(QilI* scene, const char* path) {
  if (!path || !*path) return;
  Str base, ext;
  // "tools/align.tms" runs as a tool titled "align".
  Str(path).SplitPath(nullptr, nullptr, &base, &ext);
  if (ext == ".plu")
    RunParluneRules(scene, path, true);
  else if (ext == ".py")
    LaunchPython(scene, path);
  else
    RunToolScript(scene, path, base, "Run Script");
}

int RunToolByName(QilI* scene, const char* title) {
  const int i = title ? FindScriptByTitle(ToolList, title) : -1;
  if (i < 0) return 0;
  // Posted, not run here, so the tool starts once the main window handles the command. The result
  // 1 says only that the title was found.
  if (gServices.postToMain) gServices.postToMain(scene, WM_COMMAND, 54000 + i, 0);
  return 1;
}

int RunNamedTool(QilI* scene, const char* title) {
  if (RunToolByName(scene, title)) return 1;
  Str text;
  text.Printf("The script tool \"%s\" is not installed.", title ? title : "");
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, text.Text());
  return 0;
}

void RunPreferenceScript(QilI* scene, int prefId) {
  Str text;
  if (TheWFPrefs) TheWFPrefs->GetString(&text, prefId);
  if (text.IsEmpty()) return;
  // A text without one of these endings is taken as a tool title, and a title that isn't installed
  // is passed over silently.
  if (EndsWith(text, ".py") || EndsWith(text, ".tms") || EndsWith(text, ".plu"))
    RunScriptFile(scene, text);
  else
    RunToolByName(scene, text);
}
