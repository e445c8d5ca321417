#include "scene/thing.h"

#include <cmath>

#include "core/assert.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "solver/axispose_standin.h"

bool Thing::IsSame(Thing* other) {
  return other && other->GetKind() == GetKind() && other->GetCode() == GetCode();
}

Transform IdentityTransform() { return TranslationTransform(0, 0, 0); }

Transform TranslationTransform(double x, double y, double z) {
  Transform t{};
  t.m[0] = t.m[4] = t.m[8] = 1;
  t.m[9] = x, t.m[10] = y, t.m[11] = z;
  return t;
}

void AxisTriple(QilI* scene, int s[3]) {
  switch (scene->GetInt(A_SCENE, ScnF::AxisMode)) {
    case 0:
      s[0] = 1, s[1] = 0, s[2] = 0;
      return;
    case 1:
      s[0] = 0, s[1] = 1, s[2] = -1;
      return;
    case 2:
      s[0] = 0, s[1] = 1, s[2] = 1;
      return;
    default:
      AssertFail("0");
  }
}

void ShowAxes(QilI* scene, const double in[3], double out[3]) {
  int s[3];
  AxisTriple(scene, s);
  double x = in[0], y = in[1], z = in[2];
  out[0] = x, out[1] = s[0] * y + s[1] * z, out[2] = s[0] * z + s[2] * y;
}

void StoreAxes(QilI* scene, const double in[3], double out[3]) {
  int s[3];
  AxisTriple(scene, s);
  double x = in[0], y = in[1], z = in[2];
  out[0] = x, out[1] = s[0] * y + s[2] * z, out[2] = s[0] * z + s[1] * y;
}

void Thing::GetScale(double out[3]) { out[0] = out[1] = out[2] = 1; }

void Thing::GetWorldTransform(int frame, Transform& out) {
  Transform local, parent;
  GetLocalTransform(frame, local);
  GetParentTransform(frame, parent);
  XformMul(&out, &local, &parent);
}

void Thing::SetWorldTransform(int frame, const Transform& world) {
  Transform parent, inverse, local;
  GetParentTransform(frame, parent);
  XformInvert(&inverse, &parent);  // a singular parent inverts to zeros
  XformMul(&local, &world, &inverse);
  SetLocalTransform(frame, local);
}

int Thing::MoveWorld(int frame, const Transform& delta, double scale) {
  Transform world, moved;
  GetWorldTransform(frame, world);
  XformMul(&moved, &world, &delta);
  if (scale != 1) {
    double p[3] = {scale * world.m[9], scale * world.m[10], scale * world.m[11]};
    XformApplyRot(&moved.m[9], p, &delta);
    for (int i = 0; i < 3; i++) moved.m[9 + i] += delta.m[9 + i];
    double s[3];
    GetScale(s);
    for (double& v : s) v *= scale;
    SetScale(s);
  }
  SetWorldTransform(frame, moved);
  return 0;
}

void Thing::GetValue(int mode, int frame, double out[3]) {
  if (mode == VAL_SCALE) {
    double s[3];
    GetScale(s);
    ShowAxes(scene, s, out);
    for (int i = 0; i < 3; i++) out[i] = std::fabs(out[i]);
  } else if (mode == VAL_DIVS) {
    int mesh = GetMesh();
    for (int i = 0; i < 3; i++)
      out[i] = mesh < 0 ? 0 : scene->GetDouble(A_MESH, mesh, MeshF::Divisions, i);
  } else {
    Transform local;
    GetLocalTransform(frame, local);
    double pos[3], angles[3];
    TransformToAxisPose(scene, local, Can(CAN_CAMERA), pos, angles);
    const double rotation[3] = {angles[1], angles[0], angles[2]};
    const double* from = mode == VAL_POSITION ? pos : rotation;
    for (int i = 0; i < 3; i++) out[i] = from[i];
  }
}

void Thing::SetValue(int mode, int frame, const double in[3]) {
  if (mode == VAL_SCALE) {
    double s[3];
    StoreAxes(scene, in, s);
    for (double& v : s) v = std::fabs(v);
    SetScale(s);
  } else if (mode == VAL_DIVS) {
    int mesh = GetMesh();
    if (mesh < 0) return;
    for (int i = 0; i < 3; i++) scene->SetDouble(in[i], A_MESH, mesh, MeshF::Divisions, i);
  } else {
    Transform local;
    GetLocalTransform(frame, local);
    bool camera = Can(CAN_CAMERA);
    double pos[3], angles[3];
    TransformToAxisPose(scene, local, camera, pos, angles);
    if (mode == VAL_POSITION) {
      for (int i = 0; i < 3; i++) pos[i] = in[i];
    } else {
      angles[0] = in[1], angles[1] = in[0], angles[2] = in[2];
    }
    AxisPoseToTransform(scene, pos, angles, camera, &local);
    SetLocalTransform(frame, local);
  }
}
