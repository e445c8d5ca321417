/*
 * Supplies the defaults an item falls back on when its class overrides nothing. They rest on a few
 * virtual hooks, the local and parent transforms and the scale: a world pose is local times
 * parent, and a world edit is turned back into a local one before it is stored. The value editors
 * work on the local pose and convert between stored and displayed axes.
 */
#include "scene/thing.h"

#include <cmath>

#include "core/base/assert.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/qili.h"

// The kind must match as well as the code, since a tracker and its seed item share one code.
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

void ShowAxes(QilI* scene, const double in[3], double out[3]) {
  Transform toDisplay;
  GetAxisModeTransform(scene, nullptr, &toDisplay, -1);
  XformApplyRot(out, in, &toDisplay);
}

void StoreAxes(QilI* scene, const double in[3], double out[3]) {
  Transform toInternal;
  GetAxisModeTransform(scene, &toInternal, nullptr, -1);
  XformApplyRot(out, in, &toInternal);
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
    // Scaling is about the world origin: the old position is scaled first, then rotated and
    // shifted by the delta. A point at (1, 0, 0) with scale 2 and a pure shift of (0, 0, 5) lands
    // at (2, 0, 5).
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
    // The axis change can flip signs, but a size has none, so only magnitudes are shown; SetValue
    // does the same before storing.
    for (int i = 0; i < 3; i++) out[i] = std::fabs(out[i]);
  } else if (mode == VAL_DIVS) {
    // The counts are one vector, not a list of three numbers.
    int mesh = GetMesh();
    Vector v{0, 0, 0};
    if (mesh >= 0 && scene->GetSafeType(A_MESH, mesh, MeshF::Divisions) == DT_VECTOR)
      scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Divisions);
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
  } else {
    Transform local;
    GetLocalTransform(frame, local);
    double pos[3], angles[3];
    AxisMatrixToPose(scene, &local, Can(CAN_CAMERA), pos, angles, -1);
    const double* from = mode == VAL_POSITION ? pos : angles;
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
    const Vector v{in[0], in[1], in[2]};
    scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Divisions);
  } else {
    Transform local;
    GetLocalTransform(frame, local);
    bool camera = Can(CAN_CAMERA);
    double pos[3], angles[3];
    // Splits the current pose first, so that the half not being edited is put back along with the
    // new one.
    AxisMatrixToPose(scene, &local, camera, pos, angles, -1);
    double* to = mode == VAL_POSITION ? pos : angles;
    for (int i = 0; i < 3; i++) to[i] = in[i];
    AxisPoseToMatrix(scene, &local, camera, pos, angles, -1);
    SetLocalTransform(frame, local);
  }
}
