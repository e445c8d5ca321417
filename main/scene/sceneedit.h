// Scene-level edits: deleting trackers, cameras and moving objects with
// everything that depends on them, and resetting a solution. All of them
// change the scene through the path interface inside the caller's hold and
// renumber every row reference they disturb.
#pragma once

#include "core/base/tab.h"
#include "scene/objaxs.h"

class QilI;

// What the subsystems above the scene objects do when rows go: the solver
// phases drop their columns of a deleted tracker, object or shot; the
// camera views follow a deleted object or shot; the meshes renumber their
// tracker links and drop the links of a deleted shot. Start-up installs
// them; without them only the scene tables are renumbered.
struct SceneEditHook {
  void (*phaseTrackerColumns)(QilI* scene, int tracker) = nullptr;
  void (*phaseObjectColumns)(QilI* scene, int obj) = nullptr;
  void (*phaseShotColumns)(QilI* scene, int shot) = nullptr;
  // A merged-in phase arrives without results: its stored outputs go and
  // its has-been-run flag is cleared.
  void (*phaseClearOutputs)(QilI* scene, int phase) = nullptr;
  // After a scene was read or merged in: a loop in its phase graph is told
  // to the user (where: what brought it in).
  void (*phaseGraphLoaded)(QilI* scene, const char* where) = nullptr;
  // The phases' frame parameters and channels of a shot shifted by n frames.
  void (*phaseShiftFrames)(QilI* scene, int shot, int n) = nullptr;
  // map[i]: the new row of tracker i, -1 when deleted.
  void (*meshTrackerLinks)(QilI* scene, const Tab<int>& map) = nullptr;
  void (*meshShotLinks)(QilI* scene, int shot) = nullptr;
  // Deletes a mesh with the mesh subsystem's own renumbering; without it the
  // row alone goes.
  void (*deleteMesh)(QilI* scene, int mesh) = nullptr;
  // Views showing `obj` (or, with shot >= 0, that shot) go to object 0;
  // views above it move down one.
  void (*viewsObjectDeleted)(QilI* scene, int obj) = nullptr;
  void (*viewsShotDeleted)(QilI* scene, int shot) = nullptr;
};
void InstallSceneEdit(const SceneEditHook& hook);
const SceneEditHook& SceneEdit();

// Deletes the listed tracker rows (distinct), or with null every selected
// tracker, and repairs every reference to trackers.
void DeleteTrackers(QilI* scene, const Tab<int>* rows);
// Every blip-made tracker whose owner object is on `shot`.
void DeleteAutoTrackers(QilI* scene, int shot);
// Deletes a camera or moving object with its linked and hosted objects,
// meshes and trackers (and a camera's shot). The last camera is refused with
// a message before anything is deleted (quiet: a line in the error log
// instead of a box, for a client's request). Returns 1; *obj is the row the
// object occupied, or -1 when it is gone (or was refused: it stays).
int DeleteSceneObject(QilI* scene, ObjRef* obj, bool quiet = false);
// Clears solved results. 0 the user's reset (Refine-mode objects are kept,
// with a message each), 1 during a spinal drag, 2 a solver phase's reset
// (keeps the solver output, blanks solved paths frame by frame).
void ResetSolution(QilI* scene, int mode);

// The root camera of an object: the host chain followed until a row hosts
// itself. Bounded by the object count, so a cycle in a file ends; -1 for a
// broken or cyclic chain.
int RootCameraRow(Scene* scene, int obj);
