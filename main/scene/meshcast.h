// The nearest hit of a world ray on the scene's meshes, for the code below
// the meshes' floor (the tracker drop tool, the light solve). The mesh code
// installs the search at start-up; until it does, no mesh is ever hit.
#pragma once

#include "scene/types/datatypes.h"

class QilI;

struct SceneMeshHit {
  double t = -1;           // ray parameter: the point is origin + t·direction
  int mesh = -1, face = -1;
  Vector point{0, 0, 0};
  Vector normal{0, 0, 0};  // the surface normal there, unit (smooth where the mesh has normals)
};

enum : int {
  kMeshCastShownOnly = 1,     // only meshes whose show field is set
  kMeshCastBeyondOrigin = 2,  // a hit at t = 0 does not count
};

// The nearest hit with t < 1e10 among the meshes at the frame; camera: the
// object whose view the ray comes from (its anamorphic view applies), -1
// none. False, with `out` untouched, when no mesh is hit.
using SceneMeshCaster = bool (*)(QilI* scene, int frame, int camera, const Vector& origin, const Vector& direction,
                                 int flags, SceneMeshHit* out);
void InstallSceneMeshCaster(SceneMeshCaster caster);
bool CastRayAtSceneMeshes(QilI* scene, int frame, int camera, const Vector& origin, const Vector& direction,
                          int flags, SceneMeshHit* out);
