/*
 * Keeps one caster pointer, replaced by each install, and forwards ray queries to it; while it is
 * null the answer is false and `out` stays untouched.
 */
#include "scene/meshcast.h"

namespace {
SceneMeshCaster gCaster = nullptr;
}  // namespace

void InstallSceneMeshCaster(SceneMeshCaster caster) { gCaster = caster; }

bool CastRayAtSceneMeshes(QilI* scene, int frame, int camera, const Vector& origin, const Vector& direction,
                          int flags, SceneMeshHit* out) {
  return gCaster && gCaster(scene, frame, camera, origin, direction, flags, out);
}
