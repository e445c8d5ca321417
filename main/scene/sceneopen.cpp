#include "scene/sceneopen.h"

#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "core/usagerecord.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/prefsdata.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/nodetab.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"
#include "scene/relocate.h"
#include "scene/scenecheck.h"
#include "scene/sceneedit.h"
#include "scene/scenefile.h"
#include "scene/scenefiles_pvt.h"
#include "scene/sceneseen.h"
#include "scene/scenesave.h"
#include "scene/sceneupgrade.h"
#include "scene/types/fields.h"
#include "script/text/shownname.h"

LastOpenedScene TheLastOpenedScene;

namespace {

constexpr int kSceneSource = 3;
constexpr double kImageCoordVersion = 2023.01;

SceneOpenHook gHook;

void Tell(QilI* scene, const char* text, UINT icon) {
  if (scene->batchJob) {
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, text);
    if (TheBatchLog) TheBatchLog(scene, text);
    return;
  }
  MessageBox(scene->mainWindow, text, "Quillmere", MB_OK | icon);
}

void ExportLabel(QilI* scene, Str* out) {
  Str name;
  if (scene->GetSafeType(A_SCENE, ScnF::ExportType) == DT_STR) scene->GetString(&name, A_SCENE, ScnF::ExportType);
  if (name.IsEmpty())
    *out = "Export file";
  else
    out->Printf("%s export file", name.Text());
}

// A shot image named "empty_shot_..." is a placeholder written beside the
// scene: it moves with the scene file.
bool MovePlaceholder(QilI* scene, int shot) {
  Str image;
  scene->GetString(&image, A_SHOT, shot, ShotF::Name);
  const char* p = image.Text();
  const char* name = p;
  for (const char* q = p; *q; q++)
    if (*q == '/' || *q == '\\') name = q + 1;
  if (std::strncmp(name, "empty_shot_", 11) != 0 || scene->fileName.IsEmpty()) return false;
  Str folder(scene->fileName);
  int cut = -1;
  for (int i = 0; i < folder.Len(); i++)
    if (folder[i] == '/' || folder[i] == '\\') cut = i;
  Str moved;
  moved.SetMidC(folder.Text(), 0, cut + 1);
  moved.Append(name);
  scene->SetString(moved.Text(), A_SHOT, shot, ShotF::Name);
  return true;
}

// The references of one table's rows are checked row by row, each row's in
// the table's order (a shot's images, then its alpha, ...): the folder the
// user picks for one file is where the next ones of that row are looked for.
void CheckFileReferences(QilI* scene) {
  int replaced = 0, missing = 0;
  Str exportLabel;
  ExportLabel(scene, &exportLabel);
  for (int first = 0, end = 0; first < kSceneFileRefCount; first = end) {
    const int table = kSceneFileRefs[first].table;
    for (end = first; end < kSceneFileRefCount && kSceneFileRefs[end].table == table;) end++;
    const int rows = table == A_SCENE ? 1 : scene->GetSafeCount(table);
    for (int row = 0; row < rows; row++) {
      for (int r = first; r < end; r++) {
        const SceneFileRef& ref = kSceneFileRefs[r];
        const char* label = ref.flags & kRefExportLabel ? exportLabel.Text() : ref.label;
        if (table == A_SCENE) {
          if (RefApplies(scene, ref, -1))
            RelocateMissingFile(scene, ref.output, &replaced, &missing, label, A_SCENE, ref.field, -1);
          continue;
        }
        if (!RefApplies(scene, ref, row)) continue;
        if (table == A_SHOT && ref.field == ShotF::Name && MovePlaceholder(scene, row)) continue;
        int output = ref.output;
        if (ref.flags & kRefTextureOutput)
          output = scene->GetSafeType(A_MESH, row, MeshF::TextureMode) == DT_INT &&
                   scene->GetInt(A_MESH, row, MeshF::TextureMode) != 0;
        RelocateMissingFile(scene, output, &replaced, &missing, label, table, row, ref.field);
      }
    }
  }
  ClearRelocationState();
  AnalyticsFields record;
  record.AddInt("Updated", replaced);
  record.AddInt("Bad", missing);
  record.AddText("Batch", scene->batchJob ? "yes" : "no");
  RecordUsage("RemapFiles", record);
}

void ClearChildren(QilI* scene, int field) {
  if (scene->GetSafeType(A_SCENE, field) != DT_NOD) return;
  const int n = scene->GetCount(A_SCENE, field);
  if (n > 0) scene->Delete(n, A_SCENE, field, 0);
}

bool HasChildren(QilI* scene, int field) {
  const int t = scene->GetSafeType(A_SCENE, field);
  return (t == DT_NOD || t == DT_LIS) && scene->GetCount(A_SCENE, field) > 0;
}

void LoadScenePresets(QilI* scene) {
  if (!TheWFPStore) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  Str error;
  if (HasChildren(scene, ScnF::OldLayouts40) || HasChildren(scene, ScnF::OldRooms) ||
      HasChildren(scene, ScnF::OldViewSettings)) {
    // Without the layouts and rooms to take them over they stay in the scene,
    // so a later version can still bring them in.
    if (gHook.importOldViewSettings) {
      gHook.importOldViewSettings(scene);
      for (int f : {ScnF::OldLayouts40, ScnF::OldLayouts41, ScnF::OldRooms, ScnF::OldViewSettings})
        ClearChildren(scene, f);
    }
  } else {
    if (scene->GetSafeType(A_SCENE, ScnF::LayoutName) == DT_STR)
      scene->GetString(&scene->layoutName, A_SCENE, ScnF::LayoutName);
    TheWFPStore->ReloadSourceAndSync(kSceneSource, &error);
  }
  TheWFPStore->Accept("Quillmere File Open");
  if (!error.IsEmpty() && TheErrorLog) ErrorLog::Message(TheErrorLog, error.Text());
}

}  // namespace

void InstallSceneOpenHook(const SceneOpenHook& hook) { gHook = hook; }

void (*ProgramSceneOpenedHook)(QilI* scene, int intVersion) = nullptr;

void SceneOpenFailureText(const char* path, const char* reason, Str* out) {
  out->Printf("Couldn't open the scene file %s:\r%s\rThe scene that was open is unchanged.",
              ShownName(path).c_str(), reason);
}

namespace {
void Refuse(QilI* scene, const char* path, const char* reason) {
  Str msg;
  SceneOpenFailureText(path, reason, &msg);
  Tell(scene, msg.Text(), MB_ICONEXCLAMATION);
}

// The run-time state that follows the tree: fresh matching scratch, and a
// check of the unique-id order.
void TreeReplaced(QilI* scene) {
  scene->mondoDepth++;
  scene->TrackerAccess::SelectionChanged();
  scene->mondoDepth--;
  scene->ResetCache();
}

// Puts the scene that was open back in place of a file's tree that failed
// its check: its tree, undo history, name and position as they were.
void RestoreScene(QilI* scene, NodeTab* held, int frame, int shot) {
  scene->root->TakeSlots(held);
  scene->currentFrame = frame;
  scene->activeShot = shot;
  TreeReplaced(scene);
}
}  // namespace

int OpenSceneFile(QilI* scene, const char* path, int secondary) {
  if (!AskSaveScene(scene)) return 0;
  return OpenAskedSceneFile(scene, path, secondary);
}

int OpenAskedSceneFile(QilI* scene, const char* path, int secondary) {
  // A save of this file that was killed while writing it in place left its
  // old contents aside: said before the file, maybe cut short, is read.
  for (const std::string& kept : CheckCutSaves(path)) {
    Str msg;
    msg.Printf(
        "A save of %s was cut short: the file may be damaged. Its earlier contents are kept as %s.",
        ShownName(path).c_str(), ShownName(kept.c_str()).c_str());
    Tell(scene, msg.Text(), MB_ICONEXCLAMATION);
  }
  // What killed saves left beside it goes now, not at the start: this
  // folder is read here anyway, and at the start it may not answer.
  RemoveStaleTempsBeside(path);
  // What the file is before it is read: a file put in its place while it
  // is read is then not taken for the one read, and its save asks.
  const FileSeen seen = SeeFile(path);
  // The file is read whole before anything of the open scene is given up.
  SceneReadError why;
  Str reason;
  NodeTab* tree = ReadSceneTreeFile(path, &why, &reason);
  if (!tree) {
    Refuse(scene, path, reason.Text());
    return 0;
  }
  if (!secondary && gHook.closeAllFloatingWindows) gHook.closeAllFloatingWindows(scene);
  // The open scene's tree stays aside, with its undo history and name,
  // until the file's tree has passed its checks and been upgraded.
  NodeTab held;
  held.TakeSlots(scene->root);
  scene->root->TakeSlots(tree);
  delete tree;
  const int oldFrame = scene->currentFrame, oldShot = scene->activeShot;
  scene->currentFrame = 0;
  scene->activeShot = 0;
  if (!CheckSceneTree(scene, SceneCheckStage::kAsRead, &reason)) {
    RestoreScene(scene, &held, oldFrame, oldShot);
    Refuse(scene, path, reason.Text());
    return 0;
  }
  TreeReplaced(scene);

  const SceneFileVersion v = ReadSceneFileVersion(scene);
  if (v.version > kCurrentSceneVersion) {
    Str msg;
    msg.Printf("File is from a later version(%d) than your Quillmere %d,  success questionable.", v.intVersion,
               kCurrentSceneIntVersion);
    Tell(scene, msg.Text(), MB_ICONEXCLAMATION);
  }

  scene->mondoDepth++;
  const int upgrades = UpgradeSceneContent(scene, v, path);
  scene->mondoDepth--;
  if (!CheckSceneTree(scene, SceneCheckStage::kUpgraded, &reason)) {
    RestoreScene(scene, &held, oldFrame, oldShot);
    Refuse(scene, path, reason.Text());
    return 0;
  }
  scene->FlushUndo();
  held.Clear();
  // The scratch objects of the scene given up.
  while (NodeScratch* s = scene->root->scratch) {
    scene->root->scratch = s->next;
    s->next = nullptr;
    delete s;
  }
  scene->SetUndoSceneName("");
  scene->fileName = path;
  NoteSceneFileSeen(scene, path, seen);
  TreeReplaced(scene);

  scene->mondoDepth++;
  CheckFileReferences(scene);
  if (v.version < kImageCoordVersion) UpgradeImageCoordinates(scene, v);
  if (upgrades != 0) ClearChildren(scene, ScnF::KeySelections);
  if (ReloadDeDupedMeshes(scene) > 0) {
    Str names, msg;
    UnrestoredMeshNames(scene, &names);
    msg.Printf(
        "These meshes could not be read back from their files and show as boxes:\r%s"
        "They keep their file references, so a later open tries again; re-import them to replace the boxes.",
        names.Text());
    Tell(scene, msg.Text(), MB_ICONEXCLAMATION);
  }
  if (!secondary) {
    LoadScenePresets(scene);
    if (ProgramSceneOpenedHook) ProgramSceneOpenedHook(scene, v.intVersion);
  }
  // Rows filled in a file of the current version are no news of a version.
  if (upgrades != 0 && v.intVersion != kCurrentSceneIntVersion) {
    Str msg;
    msg.Printf("File version updated from Quillmere %d to current (%d), please re-save.", v.intVersion,
               kCurrentSceneIntVersion);
    if (PrefInt(kPrefNotifyUpd) && !scene->batchJob) {
      msg.Append(" (See the Save/Export section of the preferences to disable this popup.)");
      MessageBox(scene->mainWindow, msg.Text(), "Quillmere", MB_OK | MB_ICONINFORMATION);
    } else if (TheErrorLog) {
      ErrorLog::Message(TheErrorLog, msg.Text());
    }
  }
  scene->mondoDepth--;
  if (SceneEdit().phaseGraphLoaded) SceneEdit().phaseGraphLoaded(scene, path);

  TheLastOpenedScene.version = v.version;
  TheLastOpenedScene.uniqueId = 0;
  if (scene->GetSafeType(A_SCENE, ScnF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &TheLastOpenedScene.uniqueId, 8, A_SCENE, ScnF::UniqueId);
  scene->openTime = MonotonicTicks();
  scene->lastSaveTime = scene->openTime;
  scene->unsavedChanges = 0;
  scene->pruneVersionsDue = 0;
  // "Increment upon open" is the opening command's, after it has listed
  // the opened name among the recent scenes; doing it here too advanced the
  // name two versions.
  return 1;
}
