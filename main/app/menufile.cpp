// The File menu's commands: new, open, merge, the save modes, close, the
// imports and exports, the folders, file information, the language
// template, batch submission and start, and the diagnostic dumps.
#include <strings.h>

#include <cstring>
#include <string>

#include "app/appentry.h"
#include "app/fonehome.h"
#include "app/menu_pvt.h"
#include "app/ptimport.h"
#include "camview/camview.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "image/fetchspec.h"
#include "lens/calimapcache.h"
#include "mesh/data/gmcache.h"
#include "panels/quadview.h"
#include "panels/roomgr.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "image/colormapmgr.h"
#include "platform/procutil.h"
#include "platform/window.h"
#include "platform/geometry.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshimport.h"
#include "scene/merge.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/shots/shotopen.h"
#include "scene/viewstate.h"
#include "app/scripttools.h"
#include "script/scripthooks.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "script/veriscript.h"
#include "ui/actions.h"
#include "ui/analytics.h"
#include "ui/keymgr.h"
#include "ui/panels/toptabber.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {


bool Choose(QilI* scene, const char* title, const char* filter, const char* start, Str* out) {
  const MenuServices& s = TheMenuServices();
  return s.chooseFile && s.chooseFile(scene, title, filter, start, out) && !out->IsEmpty();
}

void SendToMain(QilI* scene, unsigned msg, int id) {
  if (TheMenuServices().sendToMain) TheMenuServices().sendToMain(scene, msg, id);
}

void NoteRecentScene(const char* path) {
  if (path && *path) AddToMRUList(kMRUSceneList, kMRUSceneType, path, kPrefMRUFileCount);
}

// What File > Open does with a chosen file, by its extension in any case.
enum OpenFileKindCode { kOpenImageFile = 1, kOpenSceneFile = 2, kOpenWdlFile = 3 };
int OpenFileKind(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot && AsciiCaseCompare(dot, ".qmf") == 0) return kOpenSceneFile;
  if (dot && AsciiCaseCompare(dot, ".wdl") == 0) return kOpenWdlFile;
  return kOpenImageFile;
}

// Asked once per user: whether image sequences are read one frame at a
// time. Cancel leaves the preferences, so the question comes again.
void AskReadOneFrame(QilI* scene) {
  if (!TheWFPrefs || PrefInt(kPrefRead1fAsked) != 0) return;
  const bool on = PrefInt(kPrefRead1f) != 0;
  Str text;
  text.Printf(
      "The 'Shot/Read 1f at a time' menu item is %s. When on, image sequence reading rate is much REDUCED, "
      "to safely accommodate buggy network drive software. %s it safe & slow (Yes), or confident and fast (No)? "
      "You can change it at any time.",
      on ? "ON" : "OFF", on ? "Keep" : "Make");
  const int answer =
      MessageBox(scene->mainWindow, text.Text(), "Quillmere Helpful Configuration Question", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return;
  // The frame fetcher's process-wide switch follows the answer at once.
  TheFramePrefs.read1f = answer == IDYES ? 1 : 0;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(answer == IDYES ? 1 : 0, kPrefRead1f);
  TheWFPrefs->SetInt(1, kPrefRead1fAsked);
  TheWFPStore->Accept("Read 1f at a time");
}

// With a menu pick, a new or closed scene opens in the room that shows the
// Summary panel.
constexpr int kSummaryPanel = 9;
void SwitchToSummaryRoom(QilI* scene, int source) {
  if (source != kCommandFromMenu) return;
  {
    RoomMgr rooms(scene, -1);
    const int room = rooms.FindRoomByPanel(kSummaryPanel);
    if (room >= 0) rooms.ChangeRoom(room, 0);
  }
  UpdateRoomTabs(scene);
}

template <typename ViewFn>
void ForEachCamView(QilI* scene, ViewFn fn) {
  Tab<CamViewRef> views;
  FindCamViews(scene, &views);
  for (int k = 0; k < views.Count(); ++k) {
    CamView* view = nullptr;
    if (IsCamViewWindow(views[k].window, &view) && view) fn(view);
  }
}

// Merged shots may change the images the camera views show.
void UpdateAllCamViewGeometry(QilI* scene) {
  ForEachCamView(scene, [](CamView* view) {
    view->UpdateShotInfo();
    view->UpdateImageGeometry(0, 0);
  });
}

// Every camera view follows the new scene's active object.
void PointCamViewsAtActiveObject(QilI* scene) {
  const int row = scene->activeObject.row;
  ForEachCamView(scene, [row](CamView* view) { view->SetObject(&row); });
}

// The new-scene unit: a fresh scene whose camera takes the chosen images,
// built without undo records; a shot that fails to open leaves a fresh
// empty scene. File > New (`fromNew`) also switches rooms and runs the
// new-scene script.
void NewSceneFromShot(QilI* scene, Str* shotPath, const char* label, int source, bool fromNew) {
  scene->fileName.Empty();
  VuCache::CloseAllFloatingWindows(&TheVuCache, scene);
  scene->ResetCache();
  ObjRef camera;
  NewScene(&camera, scene);
  scene->mondoDepth++;
  scene->DlgStart(QM_DLGSTART_TAG);
  MenuEvent("FileNew");
  const int shot = scene->GetInt(A_OBJ, camera.row, ObjF::Shot);
  if (OpenShot(scene, shot, scene->mainWindow, shotPath, 0)) {
    scene->DlgAccept(label, QM_DLGACCEPT_TAG);
    scene->InterpolateObjPath(camera, 1, 1);
    scene->InterpolateObjFOV(camera, 1, 1);
    SetActiveObject(scene, &camera, 0);
    // The shot settings may have made the shot a left eye: its right eye
    // is asked for and gets its own camera.
    int partner = -1;
    AddStereoPartnerShot(scene, scene->mainWindow, shot, &partner, nullptr);
  } else {
    scene->DlgCancel(QM_DLGCANCEL_TAG);
    NewScene(&camera, scene);
    SetActiveObject(scene, &camera, 0);
  }
  scene->mondoDepth--;
  scene->fileName.Empty();
  RestoreSceneViewState(scene, 0);
  if (fromNew) {
    SwitchToSummaryRoom(scene, source);
    RunPreferenceScript(scene, kPrefFileNewScript);
  }
  SetSaveClocks(scene, true);
  UpdateMainTitle(scene);
  UpdateAllViews(scene, 0);
}

void FileNew(QilI* scene, int source) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  if (!AskSaveScene(scene)) return;
  AskReadOneFrame(scene);
  AskUpdateConsent();
  Str shot;
  if (!Choose(scene, "Select Image File", "Shot Files", "", &shot)) return;
  if (!ValidateShotFile(scene, -1, scene->mainWindow, &shot)) return;
  NewSceneFromShot(scene, &shot, "open shot", source, true);
}

void FileOpen(QilI* scene, int source) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  if (!AskSaveScene(scene)) return;
  AskUpdateConsent();
  scene->ResetCache();
  Str path;
  if (!Choose(scene, "Select Scene or Image File", "Image or Quillmere Files", scene->fileName.Text(), &path))
    return;
  const int kind = OpenFileKind(path.Text());
  if (kind == kOpenWdlFile) return;  // takes no action
  if (kind == kOpenImageFile) {
    if (ValidateShotFile(scene, -1, scene->mainWindow, &path)) NewSceneFromShot(scene, &path, "opened shot", source, false);
    return;
  }
  MenuEvent("FileOpen");
  if (!OpenAskedSceneFile(scene, path.Text(), 0)) {
    MessageBox(scene->mainWindow, "Couldn't open the file", "Quillmere", MB_OK | MB_ICONWARNING);
    return;
  }
  NoteRecentScene(path.Text());
  RestoreSceneViewState(scene, 0);
  if (PrefInt(kPrefIncOpen)) {
    RotateSceneBackups(scene);
    NoteRecentScene(scene->fileName.Text());
  }
  UpdateMainTitle(scene);
  SetSaveClocks(scene, true);
}

void FileMerge(QilI* scene, int) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  AskUpdateConsent();
  Str path;
  if (!Choose(scene, "Select Scene File to Merge", "Quillmere Files", "", &path)) return;
  const int answer = MessageBox(scene->mainWindow, "Make incoming tracker names unique?", "Quillmere", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return;
  AnalyticsFields unique;
  unique.Add("MakeUnique", answer == IDYES ? "yes" : "no");
  MenuRecord("FileMerge", unique);
  HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  QilI other(1);
  if (!OpenSceneFile(&other, path.Text(), 1)) {
    SetCursor(cursor);
    return;
  }
  scene->MondoBegin();
  if (MergeScene(scene, &other, answer == IDYES ? 1 : 0)) scene->MondoAccept("File Merge");
  else scene->MondoCancel();
  SetCursor(cursor);
  SyncActiveObject(scene);
  UpdateAllCamViewGeometry(scene);
  UpdateAllViews(scene, 0);
}

void FileSave(QilI* scene, int) {
  FlushTrackingRepeats();
  MenuEvent("FileSave");
  if (SaveSceneFile(scene, kSaveNormal)) NoteRecentScene(scene->fileName.Text());
  UpdateMainTitle(scene);
  SetSaveClocks(scene, false);
}

void FinishSaveAs(QilI* scene, int mode) {
  if (SaveSceneFile(scene, mode)) NoteRecentScene(scene->fileName.Text());
  UpdateMainTitle(scene);
  SetSaveClocks(scene, true);
}

void FileSaveAs(QilI* scene, int) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  MenuEvent("FileSaveAs");
  FinishSaveAs(scene, kSaveAs);
}

// An untitled scene has no next version: it is saved as a new file.
void FileSaveVersion(QilI* scene, int) {
  FlushTrackingRepeats();
  if (scene->fileName.IsEmpty()) {
    SendToMain(scene, WM_COMMAND, IDM_FILE_SAVE_AS);
    return;
  }
  // A save that advances the name itself must not advance it twice.
  if (!AutoIncrementDue(scene)) RotateSceneBackups(scene);
  MenuEvent("FileSaveVersion");
  FinishSaveAs(scene, kSaveNormal);
}

void FileSaveCopy(QilI* scene, int) {
  FlushTrackingRepeats();
  Str own = scene->fileName;
  MenuEvent("FileSaveCopy");
  if (SaveSceneFile(scene, kSaveCopy)) NoteRecentScene(scene->fileName.Text());
  scene->fileName = own;
  UpdateMainTitle(scene);
}

void FileClose(QilI* scene, int source) {
  FlushTrackingRepeats();
  StopPlayback(scene);
  if (!AskSaveScene(scene)) return;
  scene->fileName.Empty();
  VuCache::CloseAllFloatingWindows(&TheVuCache, scene);
  scene->ResetCache();
  ObjRef camera;
  NewScene(&camera, scene);
  scene->mondoDepth++;
  SetActiveObject(scene, &camera, 0);
  PointCamViewsAtActiveObject(scene);
  scene->mondoDepth--;
  RestoreSceneViewState(scene, 0);
  if (source == kCommandFromMenu) {
    SwitchToSummaryRoom(scene, source);
    SelectSplashLayout(scene);
    ReloadViewportLayouts(scene);
  }
  SetSaveClocks(scene, true);
  UpdateMainTitle(scene);
  UpdateAllViews(scene, 0);
}

void FileExit(QilI* scene, int) {
  FlushTrackingRepeats();
  SendToMain(scene, WM_CLOSE, 0);
}

// A points import in one undoable step; what the import says of its file
// (lines cut or passed over) comes in one box once the step is closed.
void ImportPointsFile(QilI* scene, const char* title, const char* filter, const char* event, const char* label,
                      std::string (*import)(QilI*, const char*)) {
  Str path;
  if (!Choose(scene, title, filter, "", &path)) return;
  MenuEvent(event);
  scene->Begin(QM_BEGIN_TAG);
  const std::string said = import(scene, path.Text());
  scene->Accept(label);
  UpdateAllViews(scene, 0);
  if (!said.empty()) MessageBox(scene->mainWindow, said.c_str(), "Quillmere", MB_OK | MB_ICONWARNING);
}

void ImportPoints(QilI* scene, int) {
  ImportPointsFile(scene, "Select File of Points to Import", "Points File", "ImportPoints", "Points Import",
                   ImportExtraPoints);
}

void ImportLocations(QilI* scene, int) {
  ImportPointsFile(scene, "Select File of Tracker Locations to Import", "Tracker Location File", "ImportLocations",
                   "Tracker Location Import", ImportTrackerLocations);
}

// A second copy of the program works through the batch queue in the
// background; nothing waits for it.
void StartBatcher(QilI*, int) {
  MenuEvent("StartBatcher");
  char exe[4096];
  // Module -1 answers the executable itself; any other stops at the bundle
  // folder, which cannot be started.
  if (GetModuleFileName(reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1)), exe, sizeof exe) <= 0) return;
  static const char* const kArgs[] = {"-b", nullptr};
  if (TheMenuServices().startProcess) TheMenuServices().startProcess(exe, kArgs);
}

void DumpScene(QilI* scene, int) {
  scene->DumpUndoLists(DumpFilePath("undodump.txt").c_str());
  if (FILE* f = OpenPrivateDumpFile(DumpFilePath("dump.txt").c_str())) {
    if (scene->root) scene->root->Dump(f, "");
    std::fclose(f);
  }
  DumpWindows("Edit Menu Dump");
}

// "Extension": the file's extension without its dot ("" when it has none).
const char* ExtensionOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  return dot && (!slash || dot > slash) ? dot + 1 : "";
}

void NoteMeshImport(const char* operation, const char* path, bool ok) {
  AnalyticsFields more;
  more.Add("Extension", ExtensionOf(path));
  more.Add("Success", ok ? "yes" : "no");
  MenuRecord(operation, more);
}

// A failed import leaves no undo step.
bool ImportMeshInHold(QilI* scene, const char* path, int* mesh, const char* label, const char* failure) {
  scene->Begin(QM_BEGIN_TAG);
  const bool ok = ImportMeshFile(scene, path, mesh, 0) != 0;
  if (ok) {
    scene->Accept(label);
  } else {
    scene->Cancel();
    MessageBox(scene->mainWindow, failure, "Quillmere", MB_OK | MB_ICONWARNING);
  }
  FlushMeshGLCaches();
  UpdateAllViews(scene, 0);
  return ok;
}

void ImportMesh(QilI* scene, int) {
  Str path;
  if (!Choose(scene, "Select File to Import", "All meshes", "", &path)) return;
  int mesh = -1;
  const bool ok = ImportMeshInHold(scene, path.Text(), &mesh, "Mesh Import", "Couldn't import that mesh");
  NoteMeshImport("ImportMesh", path.Text(), ok);
}

void ReplaceMesh(QilI* scene, int) {
  Thing* thing = GetSelectionThing(scene);
  int mesh = thing && thing->GetKind() == KIND_MESH ? thing->GetMesh() : -1;
  delete thing;
  if (mesh < 0) {
    MessageBox(scene->mainWindow, "Select one mesh to replace with a new file", "Quillmere", MB_OK | MB_ICONWARNING);
    return;
  }
  Str start, path;
  scene->GetString(&start, A_MESH, mesh, MeshF::ImportFile);
  if (!Choose(scene, "Select File to Replace Existing", "All meshes", start.Text(), &path)) return;
  const bool ok = ImportMeshInHold(scene, path.Text(), &mesh, "Mesh Replace", "Couldn't replace that mesh");
  NoteMeshImport("ReplaceMesh", path.Text(), ok);
}

void ProjectTagManager(QilI* scene, int) {
  MenuEvent("Project Tag Manager");
  RunNamedTool(scene, "Project Tag Manager");
}

// The verification first (and its dialog when asked or when scripts are
// misplaced), then the catalogue again; the script menus follow at the next
// opening of the menu bar, the lens and colour maps and the shortcut actions
// at once.
void RescanScripts(QilI* scene, int tidy) {
  RunScriptTidyUp(scene, tidy);
  for (int kind = 0; kind < 3; ++kind) ScanScriptFolders(scene, kind);
  if (TheCaliMapCache) TheCaliMapCache->Refresh();
  if (TheColorMapMgr) TheColorMapMgr->Refresh();
  RegisterScriptActions();
}

void FindNewScripts(QilI* scene, int) { RescanScripts(scene, 0); }

void TidyScripts(QilI* scene, int) {
  MenuEvent("TidyUpScripts");
  RescanScripts(scene, 1);
}

// Reload mesh is the 3-D panel's action of that name.
constexpr int kReloadMeshAction = 2008;
void ReloadMeshCmd(QilI* scene, int) { DoAction(scene, kReloadMeshAction, 0); }

void ExportAgain(QilI* scene, int) {
  if (TheMenuServices().runExporter) TheMenuServices().runExporter(scene, nullptr);
}
void MultiExport(QilI* scene, int) {
  if (TheMenuServices().configureMultiExport) TheMenuServices().configureMultiExport(scene);
}
void ExportAllCmd(QilI* scene, int) {
  Str message;
  if (TheMenuServices().exportAll) TheMenuServices().exportAll(scene, &message);
}

void OpenBatchFolderOf(QilI* scene, int which) {
  if (TheMenuServices().openBatchFolder) TheMenuServices().openBatchFolder(scene, which);
}
void ExporterOutputs(QilI* scene, int) { OpenBatchFolderOf(scene, 2); }
void BatchInputQueue(QilI* scene, int) { OpenBatchFolderOf(scene, 0); }
void BatchOutputQueue(QilI* scene, int) { OpenBatchFolderOf(scene, 1); }

void FileInfo(QilI* scene, int) {
  if (TheMenuServices().sceneInfo) TheMenuServices().sceneInfo(scene);
}
void UserDataFolder(QilI*, int) {
  if (TheMenuServices().openFolder) TheMenuServices().openFolder(2);
}
void NewLanguageTemplate(QilI* scene, int) {
  MenuEvent("NewLanguage");
  if (TheMenuServices().writeLanguageTemplate) TheMenuServices().writeLanguageTemplate(scene);
}

// The four submissions: the usage event names the mode.
void Submit(QilI* scene, const char* operation, int mode) {
  MenuEvent(operation);
  if (TheMenuServices().batchSubmit) TheMenuServices().batchSubmit(scene, mode);
}
void SubmitNormal(QilI* scene, int) { Submit(scene, "SubmitNormal", 0); }
void SubmitRender(QilI* scene, int) { Submit(scene, "SubmitRender", 1); }
void SubmitTrack(QilI* scene, int) { Submit(scene, "SubmitTrack", 2); }
void SubmitSolve(QilI* scene, int) { Submit(scene, "SubmitSolve", 3); }

}  // namespace

const MenuHandlerRow kFileMenuHandlers[] = {
    {IDM_FILE_NEW, FileNew},
    {IDM_FILE_OPEN, FileOpen},
    {IDM_FILE_MERGE, FileMerge},
    {IDM_FILE_SAVE, FileSave},
    {IDM_FILE_SAVE_VERSION, FileSaveVersion},
    {IDM_FILE_SAVE_COPY, FileSaveCopy},
    {IDM_FILE_SAVE_AS, FileSaveAs},
    {IDM_FILE_CLOSE, FileClose},
    {IDM_FILE_EXIT, FileExit},
    {IDM_IMPPNT, ImportPoints},
    {IDM_IMPTKP, ImportLocations},
    {IDM_IMPMESH, ImportMesh},
    {IDM_IMP_REPLMESH, ReplaceMesh},
    {IDM_FILE_LOOKSCRIPT, FindNewScripts},
    {IDM_FILE_TIDYSCRIPTS, TidyScripts},
    {IDM_FILE_TAGMGR, ProjectTagManager},
    {IDM_FILE_BATCH, StartBatcher},
    {IDM_FILE_DUMP, DumpScene},
    {IDM_IMP_RELOAD, ReloadMeshCmd},
    {IDM_EXPORT_AGAIN, ExportAgain},
    {IDM_EXPORT_MULTICONFIG, MultiExport},
    {IDM_EXPORT_MULTIPLE, ExportAllCmd},
    {IDM_FILE_EXPOUT, ExporterOutputs},
    {IDM_FILE_SCNINFO, FileInfo},
    {IDM_FILE_USERAPP, UserDataFolder},
    {IDM_FILE_NEWLANG, NewLanguageTemplate},
    {IDM_FILE_SUBMIT, SubmitNormal},
    {IDM_FILE_SUBREND, SubmitRender},
    {IDM_FILE_SUBTRK, SubmitTrack},
    {IDM_FILE_SUBSOLVE, SubmitSolve},
    {IDM_FILE_BATINP, BatchInputQueue},
    {IDM_FILE_BATOUT, BatchOutputQueue},
    {0, nullptr},
};
