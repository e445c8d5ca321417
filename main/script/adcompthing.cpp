// The anamorphic-distance compensator: the camera's distance, depth limit
// and camera transforms at one frame, read once when it is made, so a
// script can move many points (a mesh's vertices) without reading the
// scene for each. It never changes the scene.
#include <cstring>

#include "core/transform.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"

namespace {

// A point through a transform (row vectors: rows A, B, C, then position).
Vector Apply(const double* m, const double* p) {
  return {p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9], p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10],
          p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11]};
}

}  // namespace

void QilADCompensatorThing::Build(int meshRow, int scale, const double in[12]) {
  if (OnOtherThread()) {
    OnSceneThread([&] {
      Build(meshRow, scale, in);
      return 0;
    });
    return;
  }
  mesh = meshRow, applyScale = scale;
  std::memcpy(input, in, sizeof input);
  active = 0;
  QilI* s = interp ? interp->scene : nullptr;
  if (!s || row < 0 || row >= s->GetSafeCount(A_OBJ) || second < 0) return;
  Transform x{};
  std::memcpy(x.m, input, sizeof input);
  AnamorphicAdjustRec rec;
  if (mesh >= 0 && mesh < s->GetSafeCount(A_MESH)) s->AnamorphicAdjustMesh(&rec, ObjRef{row}, mesh, &x, second, scale);
  else if (mesh < 0) s->PrepareAnamorphicAdjust(&rec, ObjRef{row}, x, second);
  active = rec.active, distance = rec.distance, depthLimit = rec.depthLimit;
  std::memcpy(toCamera, rec.toCamera.m, sizeof toCamera);
  std::memcpy(fromCamera, rec.fromCamera.m, sizeof fromCamera);
}

TmsRef* QilADCompensatorThing::Clone() {
  auto* copy = new QilADCompensatorThing(interp, line, row, second, third);
  copy->Build(mesh, applyScale, input);
  return copy;
}

TmsRef* QilADCompensatorThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  const bool compensate = std::strcmp(name, "Compensate") == 0;
  const bool undo = std::strcmp(name, "Decompensate") == 0;
  TmsRef* v = args.Count() == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  if ((!compensate && !undo) || !v || v->Kind() != kTmsVector) return QilItemThing::Call(name, args, at);
  double p[3] = {0, 0, 0};
  v->GetComponents(p);
  if (active) {
    Vector c = Apply(toCamera, p);
    // Only points in front of the camera, past the depth limit, stretch;
    // z is kept, so one undoes the other.
    if (c.z <= depthLimit && c.z != 0 && c.z - distance != 0)
      c.y *= compensate ? (c.z - distance) / c.z : c.z / (c.z - distance);
    const double q[3] = {c.x, c.y, c.z};
    const Vector w = Apply(fromCamera, q);
    p[0] = w.x, p[1] = w.y, p[2] = w.z;
  }
  return NewVectorThing(interp, p, at);
}
