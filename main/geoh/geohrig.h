// GeoH operations over objects, meshes and the selection together; the
// object-only ones are ObjectAccess members (scene/objaxs.h). Each runs in
// the caller's hold.
#pragma once

#include "core/transform.h"
#include "scene/objaxs.h"

class QilI;

// A new GeoH object (solver mode 10) on the shot's camera, with the next
// GeoH colour, under parent (-1 or a camera: a root), bound to mesh (-1
// none); lock keys 0 in channels 0-5 at the frame, the frame keyed, the
// translation ranges ± the camera's world size. select: it becomes the
// selection.
ObjRef CreateGeoHObject(QilI* scene, int shot, int frame, ObjRef parent, int mesh, int select);
// Every parented mesh's local transform := local·d (locked meshes refuse).
void TransformParentedMeshes(QilI* scene, ObjRef o, const Transform& d);
// Moves o's pivot to a world placement at the frame; its parented meshes
// and, with `children`, its GeoH children's pivots are compensated so they
// keep their world placement. Guarded by o's lock.
void SetGeoHPivotWorld(QilI* scene, ObjRef o, int frame, const Transform& pivotWorld, int children);
// Scales the subtree: pivot translations (guarded per object), translation
// lock keys (all), parented meshes' translations and scales (locked meshes
// refuse); their drawing caches are dropped.
void ScaleGeoHObject(QilI* scene, ObjRef o, double factor);
