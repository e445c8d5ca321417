// Pins: points of a mesh tied to positions in the image of its pin shot at
// its pin frame. Re-pinning fits the mesh's pose (and, when the flags ask,
// the camera's field of view and the mesh's scale) so the pinned points
// project onto their marks, then moves the mesh, the camera (or the mesh's
// parent object) or the whole scene. Writes belong to the caller's hold.
#pragma once

class QilI;

// Pin flag bits beyond the fit's (solver/ruveve.h).
enum : int {
  kPinMoveCamera = 0x1000,  // the camera, or the mesh's parent object when it has one
  kPinMoveScene = 0x2000,   // the whole scene
};

// The pin shot's row, -1 none.
int GetMeshPinShot(QilI* scene, int mesh);
// The pin shot (a negative row clears it).
void SetMeshPinShot(QilI* scene, int mesh, int shot);
// Deletes pin `which` from both lists; a negative one deletes every pin.
void DeleteMeshPins(QilI* scene, int mesh, int which);
// Moves every pin's mark onto the present image of its point (points behind
// the camera keep theirs), so every pin's error is zero.
void NullMeshPinErrors(QilI* scene, int mesh);
// Fits and applies the pins: 1 when the fit converged and was applied.
// 0 and nothing changed without a pin shot, pin frame or camera for the
// shot, when the fit does not converge, and for a locked mesh that would
// change (moved, or scaled), which posts the lock refusal.
// A GeoH parent (solver mode 10) pinned as the object is placed through its
// joint at the pin frame, keyed there and re-tracked by this hook.
int RunMeshPins(QilI* scene, int mesh);

// GeoH tracking at a frame (direction kGeoHTrackSceneDirection: the
// scene's); it lies above meshes, so start-up installs it. Null: pinning a
// GeoH parent leaves it untracked.
constexpr int kGeoHTrackSceneDirection = -99;
extern int (*TheMeshPinGeoHTrack)(QilI* scene, int object, int frame, int direction, int reinterpolate);
