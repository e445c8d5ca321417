/*
 * Builds the empty scene the program starts from and keeps the run-time working context in step
 * with the stored settings. NewScene resets the database, fills in the settings, makes the camera
 * and then refreshes cached state, with undo recording held off almost to its end. SetActiveObject
 * writes the stored choice, and SyncActiveObject reads it back into the run-time fields, so the
 * write has to come first. SetActiveUndo entries re-enter SetActiveObject with fromUndo set.
 * Window work goes through hooks whose pointers may be null.
 */
#include "scene/master.h"

#include <cstdio>

#include "platform/window.h"
#include "prefs/cleanup.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {
constexpr double kWriterVersion = 2025.02;
constexpr int kPlayBarFrameField = 1067;
constexpr char kCurrent[] = "Current";
constexpr char kCompletePreset[] = "CompletePreset";

// The tracker clean-up settings of the preferences into fields 86-93.
void SaveCleanupToScene(QilI* scene) {
  // Without loaded preferences the scene gets the defaults of CleanupParams.
  CleanupParams p;
  if (TheWFPrefs) p.LoadFromPrefs(TheWFPrefs);
  p.SaveToScene(scene);
}
// Discards the preset store's history and puts it into no-undo mode for
// the rest of NewScene.
void SuspendStoreUndo() {
  TheWFPStore->ClearHistory();  // asserts "!holding" and "pending.Count() == 0"
  // A counter, paired with the decrement near the end of NewScene; a return between the two would
  // leave the store without undo.
  TheWFPStore->noUndo++;
}

// The scene's presets start as a copy of the user's "Current".
void CopyUserPresetsToScene() {
  if (TheWFPStore->NSource() <= WFSRC_SCENE) return;
  WFPreset* scene = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), kCurrent, kCompletePreset);
  WFPreset* user = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), kCurrent, kCompletePreset, 1);
  if (!scene) return;
  // Goes from the back so that the remaining indexes stay valid. It also runs before the user's
  // preset is tested, so a missing one leaves the scene's preset empty.
  for (int i = scene->ChildCount() - 1; i >= 0; --i) scene->DeleteChild(i);
  if (!user) return;
  for (int i = 0; i < user->ChildCount(); ++i) scene->InsertChild(user->Child(i)->Copy(1), -1);
}

NewSceneHook gNewScene;

int ChooseRoom(QilI* scene) { return gNewScene.chooseRoom ? gNewScene.chooseRoom(scene) : 0; }

// Makes sure the user source has its "Current" and saves the scene source
// into the scene.
void StorePresetsInScene() {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->GetCurrent(WFSRC_USER);
  TheWFPStore->Accept("Presets for New Scene");
  Str error;
  if (TheWFPStore->NSource() > WFSRC_SCENE) TheWFPStore->SaveSource(WFSRC_SCENE, &error);
}
}  // namespace

void InstallNewScene(const NewSceneHook& hook) { gNewScene = hook; }

namespace {
ActiveObjectHook gActiveObject;
}  // namespace

void InstallActiveObjectHook(const ActiveObjectHook& hook) { gActiveObject = hook; }

void (*ProgramNewSceneHook)(QilI* scene) = nullptr;

void NoteCameraMade(QilI* scene, ObjRef camera, int shot) {
  if (gNewScene.cameraMade) gNewScene.cameraMade(scene, camera, shot);
}

int64_t InstallationId() {
  // A hash of the machine id.
  static int64_t id = [] {
    // Runs once per process. Each byte of the file is folded in by xor and multiply; when the file
    // cannot be opened, the starting value itself becomes the id.
    uint64_t h = 1469598103934665603ULL;
    if (FILE* f = std::fopen("/etc/machine-id", "re")) {
      for (int c; (c = std::fgetc(f)) != EOF;) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      std::fclose(f);
    }
    // Clearing the top bit keeps the id from going negative.
    return static_cast<int64_t>(h & 0x7FFFFFFFFFFFFFFFULL);
  }();
  return id;
}

ObjRef NewScene(QilI* scene) {
  ObjRef cam;
  NewScene(&cam, scene);
  return cam;
}

void NewSceneSettings(QilI* scene) {
  scene->SetDouble(kWriterVersion, A_SCENE, ScnF::WriterVersion);
  // No stamp has been drawn since the scene's own (field 71).
  int64_t last = scene->GetSceneUniqueID();
  scene->Set(DT_LONG, &last, 8, A_SCENE, ScnF::SaveStamp);
  SaveCleanupToScene(scene);
  scene->SetInt(PrefInt(PrefId::AutoClean), A_SCENE, ScnF::AutoClean);
  scene->SetInt(PrefInt(PrefId::AutoPlace), A_SCENE, ScnF::AutoPlace);
  scene->NewNodeTab(A_SCENE, ScnF::OldViewSettings);
  scene->SetInt(-1, A_SCENE, ScnF::FrameAtSave);
  int64_t id = InstallationId();
  scene->Set(DT_LONG, &id, 8, A_SCENE, ScnF::CreatorId);
  scene->Set(DT_LONG, &id, 8, A_SCENE, ScnF::WriterId);
  scene->SetInt(TheWFPrefs ? PrefColor(PrefColorId::Shadow) : 0x101010, A_SCENE, ScnF::ShadowColor);
  scene->SetInt(PrefInt(PrefId::MaxIters), A_SCENE, ScnF::MaxIters);
  scene->SetInt(PrefInt(PrefId::StopOnIters), A_SCENE, ScnF::StopOnIters);
  scene->SetDouble(PrefDouble(PrefId::StopOnHPix), A_SCENE, ScnF::StopOnHPix);
  scene->SetInt(PrefInt(PrefId::TroubleMode), A_SCENE, ScnF::TroubleMode);
  scene->SetString("", A_SCENE, ScnF::LastSavedFileName);
  scene->SetInt(1, A_SCENE, ScnF::TextsAreUtf8);
  scene->SetInt(PrefInt(PrefId::KeepWorldSize), A_SCENE, ScnF::KeepWorldSize);
  scene->SetString("", A_SCENE, ScnF::JsonPresets);
  scene->SetInt(PrefInt(PrefId::Units), A_SCENE, ScnF::ExportUnits);
  scene->SetString("", A_SCENE, ScnF::VuvaRiTemplate);
  scene->SetInt(0, A_SCENE, ScnF::VuvaRiWriteGarbage);
  scene->SetString("", A_SCENE, ScnF::BatchOriginalSource);
  int minusOne = -1;
  // The list starts with a single -1 entry, not empty.
  scene->NewList(DT_INT, &minusOne, 4, A_SCENE, ScnF::MultiSelection);
  Vector alpha{0, 1, 1};
  scene->Set(DT_VECTOR, &alpha, sizeof alpha, A_SCENE, ScnF::TexAlphaAdjust);
  scene->LoadPerspSettings(1 | 2 | 4);
  scene->LoadFineTuneSettings();
}

void NewScene(ObjRef* out, QilI* scene) {
  // The history goes first, because its entries can hold row numbers of the scene about to be
  // emptied.
  scene->FlushUndo();
  scene->unsavedChanges = 0;  // what the question let go of goes now
  // Stays raised until the scene is complete, so neither the reset nor the writes below leave undo
  // records.
  scene->mondoDepth++;
  WFPStore* store = TheWFPStore;
  if (store) SuspendStoreUndo();
  // Row 0 is chosen ahead of time: the camera and shot made below will stand there.
  scene->activeObject = ObjRef{0};
  scene->currentFrame = 0;
  scene->activeShot = 0;
  ResetSceneDatabase(scene);
  if (store) CopyUserPresetsToScene();
  NewSceneSettings(scene);
  ObjRef cam = scene->NewCamera();
  scene->layoutName.Set("Camera");
  scene->roomIndex = ChooseRoom(scene);
  scene->SetInt(scene->roomIndex, A_SCENE, ScnF::RoomAtSave);
  if (gNewScene.resetViewportSettings) gNewScene.resetViewportSettings(scene);
  if (store) {
    // Writes into the scene, so it has to follow the reset and still run under the raised counter.
    StorePresetsInScene();
    store->noUndo--;
  }
  scene->mondoDepth--;
  scene->ResyncShots();
  scene->SyncCache();
  if (out) *out = cam;
  // Called with both counters back down, so what the hook changes is no longer kept out of the
  // undo record.
  if (ProgramNewSceneHook) ProgramNewSceneHook(scene);
}

void SetCurrentFrame(QilI* scene, int frame) {
  int shot = scene->activeShot;
  scene->UpdateFrameUIOffset(shot);
  // Without an integer start the frame is taken as given. With a shot of 10 to 50, frame 5 becomes
  // 10 and 60 becomes 50; with start 20 and stop 10, frame 15 becomes 20 and then 10.
  if (scene->GetSafeType(A_SHOT, shot, ShotF::Start) == DT_INT) {
    int start = scene->GetInt(A_SHOT, shot, ShotF::Start), stop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
    if (frame < start) frame = start;
    if (frame > stop) frame = stop;
  }
  scene->currentFrame = frame;
  if (scene->playBar) {
    if (HWND field = GetDlgItem(scene->playBar, kPlayBarFrameField)) {
      char text[32];
      // Only the displayed number carries the shot's offset, refreshed at the top; currentFrame
      // stays without it.
      std::snprintf(text, sizeof text, "%d", frame + scene->GetShotFrameUIOffset(shot));
      SetWindowText(field, text);
    }
  }
}

void SyncActiveObject(QilI* scene) {
  scene->ResyncShots();
  if (scene->GetSafeType(A_SCENE, ScnF::ActiveObject) != DT_INT) return;
  int row = scene->GetInt(A_SCENE, ScnF::ActiveObject);
  scene->activeObject = ObjRef{row};
  // A row out of range is still stored as the active object, but the shot, play range and names
  // keep their earlier values and the views are not told.
  if (row < 0 || row >= scene->GetSafeCount(A_OBJ)) return;
  scene->activeShot = scene->GetInt(A_OBJ, row, ObjF::Shot);
  int shot = scene->activeShot;
  scene->UpdateFrameUIOffset(shot);
  int start = scene->GetInt(A_SHOT, shot, ShotF::Start), stop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  if (scene->currentFrame < start) SetCurrentFrame(scene, start);
  if (scene->currentFrame > stop) SetCurrentFrame(scene, stop);
  // One end outside the shot resets both: with a shot of 0 to 99, a play range of 20 to 120
  // becomes 0 to 99.
  if (scene->playStart < start || scene->playStart > stop || scene->playStop < start || scene->playStop > stop) {
    scene->playStart = start;
    scene->playStop = stop;
  }
  scene->GetString(&scene->activeObjectName, A_OBJ, row, ObjF::Name);
  scene->GetString(&scene->activeShotName, A_SHOT, shot, ShotF::Name);
  scene->activeShotStart = start;
  scene->activeShotStop = stop;
  scene->SyncCache();
  if (gActiveObject.syncViews) gActiveObject.syncViews(scene);
}

// The user's path writes the stored fields between two undo entries. With fromUndo set, those
// writes are skipped and just the run-time state follows.
void SetActiveObject(QilI* scene, const ObjRef* obj, int fromUndo) {
  if (!fromUndo) scene->Put(new SetActiveUndo(scene, 1, scene->GetInt(A_SCENE, ScnF::ActiveObject)));
  int newShot = scene->GetInt(A_OBJ, obj->row, ObjF::Shot);
  int oldShot = scene->activeShot;
  if (fromUndo) {
    scene->activeObject = *obj;
  } else {
    if (oldShot >= 0 && newShot != oldShot && oldShot < scene->GetCount(A_SHOT)) {
      // Remembers the old shot's selected spline by unique id, since row numbers can shift. A
      // stale row, or a spline on another shot, stores 0, which also replaces an id remembered
      // earlier.
      int s = scene->GetInt(A_SCENE, ScnF::SelectedSpline);
      if (s >= scene->GetCount(A_SPLINE)) s = -1;
      int64_t ruid = 0;
      if (s >= 0 && scene->GetInt(A_SPLINE, s, SplF::Shot) == oldShot)
        scene->Get(DT_LONG, &ruid, 8, A_SPLINE, s, SplF::UniqueId);
      scene->Set(DT_LONG, &ruid, 8, A_SHOT, oldShot, ShotF::PriorSpline);
    }
    scene->activeObject = *obj;
    scene->SetInt(obj->row, A_SCENE, ScnF::ActiveObject);
  }
  scene->activeShot = newShot;
  // The play range goes back to the whole shot even when the new object is on the same one.
  scene->playStart = scene->GetInt(A_SHOT, newShot, ShotF::Start);
  scene->playStop = scene->GetInt(A_SHOT, newShot, ShotF::Stop);
  scene->UpdateFrameUIOffset(newShot);
  if (!fromUndo && newShot != oldShot) {
    int64_t ruid = 0;
    scene->Get(DT_LONG, &ruid, 8, A_SHOT, newShot, ShotF::PriorSpline);
    // An id of 0, or one whose spline is gone, leaves no spline selected. A spline that is found
    // replaces the ordinary selection, hence the two -1 values below.
    int row = ruid ? FindRowByRuid(scene, ruid, A_SPLINE, SplF::UniqueId) : -1;
    scene->SetInt(row, A_SCENE, ScnF::SelectedSpline);
    if (row >= 0) {
      scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
      scene->SetInt(-1, A_SCENE, ScnF::SelectionRow);
    }
  }
  if (!fromUndo) {
    int n = scene->GetCount(A_TRACKER);
    // Only trackers that are really selected are written, which avoids a change for each untouched
    // row.
    for (int t = 0; t < n; ++t)
      if (scene->GetSafeType(A_TRACKER, t, TrkF::Selected) == DT_INT && scene->GetInt(A_TRACKER, t, TrkF::Selected))
        scene->SetInt(0, A_TRACKER, t, TrkF::Selected);
    scene->SelectionChanged();
  }
  if (gActiveObject.pointViews) gActiveObject.pointViews(scene);
  // Takes the active row from the scene settings again, so during undo or redo the stored field
  // must already hold the wanted row.
  SyncActiveObject(scene);
  if (gActiveObject.updateTitle) gActiveObject.updateTitle(scene);
  if (!fromUndo) scene->Put(new SetActiveUndo(scene, 0, scene->GetInt(A_SCENE, ScnF::ActiveObject)));
}

// With the preference on, a selection of kind 6 or 7 supplies the object row; otherwise, or with a
// negative row, the active object is used.
ObjRef GetExaminedObject(QilI* scene) {
  if (PrefInt(PrefId::FollowSel)) {
    int kind = scene->GetInt(A_SCENE, ScnF::SelectionKind);
    int row = scene->GetInt(A_SCENE, ScnF::SelectionRow);
    if ((kind == 6 || kind == 7) && row >= 0) return ObjRef{row};
  }
  return scene->activeObject;
}

// Undo walks the entries backwards, so the entry made before the change is reached last, once the
// stored fields are back. The other entry does nothing here.
void SetActiveUndo::Undo() {
  if (before) {
    ObjRef o{row};
    SetActiveObject(scene, &o, 1);
  }
}

// The mirror case: redo runs forwards and reaches the entry made after the change once the stored
// fields hold the new values.
void SetActiveUndo::Redo() {
  if (!before) {
    ObjRef o{row};
    SetActiveObject(scene, &o, 1);
  }
}

void SetActiveUndo::GetName(Str* out) { out->Set("SetActiveUndo"); }
