// The scene-level edits and file upgrades reach the phases and the rooms
// (floors above the scene objects) through hooks installed here, and so do
// the scripts' room changes.
#pragma once

class QilI;

// The phase parameter upgrade and the merge's clearing of incoming phase
// results, through the phase objects of each row's kind; the rooms of an
// old file set up or reset through the room manager; the camera views,
// bars, room tabs and title following the active object.
void InstallSceneHooks();

// The steps themselves, for tests.
int UpgradePhaseRowParams(QilI* scene, int phase);
void ClearPhaseRowOutputs(QilI* scene, int phase);
int SetUpSceneRooms(QilI* scene);
void ResetSceneRooms(QilI* scene);
// The index of the scene's room of that name; -1 when there is none.
int FindSceneRoom(QilI* scene, const char* name);
// The windows brought up to date after the active object was re-read: each
// camera view's shot, the toolbar's lists, the room tabs and the mesh
// drawing caches.
void SyncWindowsToActiveObject(QilI* scene);
