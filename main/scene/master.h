// New scene, active object and current frame: the working context of the
// scene interface object.
#pragma once

#include "core/undo.h"
#include "scene/objaxs.h"

class QilI;

// The steps of a new scene and its cameras that belong to the subsystems
// above the scene objects: the room it opens in (the control panels' room
// manager), the window states it starts from (the main window's view cache)
// and the full-frame roto spline of a new camera on its shot. Start-up
// installs them; without them a new scene opens in room 0 and keeps the
// window states it has, and a new camera has no spline.
struct NewSceneHook {
  int (*chooseRoom)(QilI* scene) = nullptr;
  void (*resetViewportSettings)(QilI* scene) = nullptr;
  void (*cameraMade)(QilI* scene, ObjRef camera, int shot) = nullptr;
};
void InstallNewScene(const NewSceneHook& hook);
// A variant of the program (the older build) follows each new scene here,
// once it is made; null: nothing. Set before start-up.
extern void (*ProgramNewSceneHook)(QilI* scene);
// The last step of making a camera on its shot: the installed cameraMade.
void NoteCameraMade(QilI* scene, ObjRef camera, int shot);

// The windows' share of a change of the active object, above the scene
// objects: the camera views turn to the new active object (`pointViews`);
// every view re-reads its shot and the toolbar, the room tabs and the mesh
// drawing caches are brought up to date (`syncViews`, the end of
// SyncActiveObject); the main window's title names the object
// (`updateTitle`). Start-up installs them; without them only the scene's
// run-time state follows.
struct ActiveObjectHook {
  void (*pointViews)(QilI* scene) = nullptr;
  void (*syncViews)(QilI* scene) = nullptr;
  void (*updateTitle)(QilI* scene) = nullptr;
};
void InstallActiveObjectHook(const ActiveObjectHook& hook);

// Empties the scene and prepares a new one from the preferences with one
// camera (row 0) on its shot (row 0); nothing of it is undoable. `out` (may
// be null) gets the camera.
// The scene settings a new scene starts with, after ResetSceneDatabase
// (no undo; the caller raises the record-suppress counter).
void NewSceneSettings(QilI* scene);
void NewScene(ObjRef* out, QilI* scene);
ObjRef NewScene(QilI* scene);
// The frame clamped to the active shot's range (stop wins when start >
// stop) becomes current and is shown in the play bar.
void SetCurrentFrame(QilI* scene, int frame);
// Re-reads the active object from the scene settings and brings the run-time
// state that depends on it up to date, the windows' included.
void SyncActiveObject(QilI* scene);
// fromUndo is 1 only for SetActiveUndo. Otherwise records a before and an
// after SetActiveUndo (needs an open hold unless recording is suppressed).
// The camera views follow the new object and the main title names it.
void SetActiveObject(QilI* scene, const ObjRef* obj, int fromUndo);
ObjRef GetExaminedObject(QilI* scene);
// This installation's identifier, kept in table 0 fields 99 (creator) and
// 100 (writer): the same for every scene made on this machine.
int64_t InstallationId();

class SetActiveUndo : public IUndo {
public:
  SetActiveUndo(QilI* scene, int before, int row) : scene(scene), before(before), row(row) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 24; }

  QilI* scene;
  int before;  // 1: made before the change
  int row;     // the active object when it was made
};
