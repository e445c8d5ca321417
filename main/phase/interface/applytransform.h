// Moving a solved camera or moving object by a rigid transform plus a
// uniform scale, carrying along everything whose coordinates depend on it:
// its solved and seed paths, its trackers' solved, per-frame and locked
// positions, its stereo partner, the cameras linked to it through opposite
// trackers and, for a camera, its moving objects and its anamorphic
// distance, the meshes parented to it (their offset and size follow the
// scale) and, under a scale, the hierarchy objects linked to it. Phase slot
// 199 (Phase::ApplyObjectTransform) is the same through a phase, which
// leaves meshes and hierarchy objects alone.
//
// Flags: the low bits are the mode, 0 M in world coordinates, 1 M relative
// to the object's pose at f, 2 paths left alone; 0x1000 the stereo partner
// is not visited; 0x2000 the call was made for another object (a partner,
// a linked camera, a hosted moving object), which visits no linked camera
// again, so cameras linked both ways are moved once each.
#pragma once

#include "core/transform.h"
#include "scene/objaxs.h"

class QilScene;

enum : int { kXfWorld = 0, kXfRelative = 1, kXfKeepPaths = 2, kXfNoPartner = 0x1000, kXfForOther = 0x2000 };

// Returns 0. meshMode is kept for the meshes' callers; every parented mesh
// is carried.
int ApplyTransform(QilScene* scene, const ObjRef* obj, int f, const Transform* m, int flags, int meshMode,
                   double s);

// The hierarchy objects linked to a camera or moving object (its GeoH
// children) are scaled with it and, when the transform names a frame,
// tracked again on that frame; a hierarchy object visited from its camera
// leaves its children to the camera's own visit. Both live on the hierarchy
// floor above, which installs them at start-up; without them a scale leaves
// those objects be.
struct ApplyTransformGeoHHook {
  void (*scale)(QilScene* scene, int objRow, double factor) = nullptr;
  // Tracks one frame in the scene's own tracking direction.
  void (*trackFrame)(QilScene* scene, int objRow, int frame) = nullptr;
};
void InstallApplyTransformGeoHHook(const ApplyTransformGeoHHook& hook);

// The one other object owning the stereo opposites of obj's trackers, read
// from the scene; -1 when none has one or they lie in several objects.
ObjRef SceneOppositeObject(QilScene* scene, const ObjRef* obj);

// True when each diagonal entry of the rotation is at least 0.999999999.
bool HasNoRotation(const Transform& t);
