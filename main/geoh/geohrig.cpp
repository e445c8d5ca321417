// GeoH operations that reach the meshes and the selection: creating a GeoH
// object, moving a pivot with its children and meshes kept in place, and
// scaling a rig.
#include "geoh/geohrig.h"

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

using namespace geoh;

namespace {

// The camera of a shot: the first row that hosts itself on it.
int ShotCamera(QilI* s, int shot) {
  for (int r = 0, n = s->GetSafeCount(A_OBJ); r < n; ++r)
    if (IntOr(s, -1, A_OBJ, r, ObjF::Shot) == shot && IsCameraRow(s, r)) return r;
  return -1;
}

template <typename F>
void ForEachParentedMesh(QilI* s, int row, F&& f) {
  for (int i = 0, n = ListCount(s, A_OBJ, row, ObjF::GeoHMeshes); i < n; ++i) {
    const int m = MeshByUid(s, LongAt(s, A_OBJ, row, ObjF::GeoHMeshes, i));
    if (m >= 0) f(m);
  }
}

void ScaleSubtree(QilI* s, ObjRef o, double factor, int depth) {
  if (depth > kGeoHMaxDepth) return;
  Transform pivot;
  s->GetGeoHPivot(o, &pivot);
  for (int i = 9; i < 12; ++i) pivot.m[i] *= factor;
  s->SetGeoHPivot(o, pivot);
  // Lock values scale whatever the object's lock: they are lengths of the
  // scene being rescaled, not edits of the joint.
  for (int c = 0; c < 3; ++c) {
    const int field = ObjF::GeoHLockValueFirst + c;
    for (int k = 0, n = ListCount(s, A_OBJ, o.row, field); k < n; ++k) {
      GenKey key;
      s->Get(DT_GENKEY, &key, sizeof key, A_OBJ, o.row, field, k);
      key.x *= factor;
      s->Set(DT_GENKEY, &key, sizeof key, A_OBJ, o.row, field, k);
    }
  }
  ForEachParentedMesh(s, o.row, [&](int m) {
    Transform local = XformOr(s, A_MESH, m, MeshF::Xform);
    for (int i = 9; i < 12; ++i) local.m[i] *= factor;
    SetMeshLocalTransform(s, m, local);
    Vector sc{1, 1, 1};
    if (s->GetSafeType(A_MESH, m, MeshF::Scale) == DT_VECTOR)
      s->Get(DT_VECTOR, &sc, sizeof sc, A_MESH, m, MeshF::Scale);
    const double scaled[3] = {sc.x * factor, sc.y * factor, sc.z * factor};
    SetMeshScale(s, m, scaled);
    DiscardMeshCache(s, m);
  });
  ForEachGeoHChild(s, o.row, [&](int c) { ScaleSubtree(s, ObjRef{c}, factor, depth + 1); });
}

}  // namespace

ObjRef CreateGeoHObject(QilI* s, int shot, int frame, ObjRef parent, int mesh, int select) {
  ObjRef o = s->NewObject(1);
  s->SetInt(shot, A_OBJ, o.row, ObjF::Shot);
  const int camera = ShotCamera(s, shot);
  s->SetInt(camera, A_OBJ, o.row, ObjF::Host);
  if (parent.row >= 0 && !IsCameraRow(s, parent.row)) s->SetGeoHParent(o, parent);
  s->SetInt(kGeoHSolverMode, A_OBJ, o.row, ObjF::SolverMode);
  s->SetInt(NextGeoHColor(), A_OBJ, o.row, ObjF::Color);
  if (mesh >= 0) s->SetGeoHMesh(o, mesh);
  const double w = camera >= 0 ? DoubleOr(s, 0, A_OBJ, camera, ObjF::WorldSize) : 0;
  for (int c = 0; c < 3; ++c) {
    s->SetGeoHMin(o, c, -w);
    s->SetGeoHMax(o, c, w);
  }
  for (int c = 0; c < kGeoHJointChannels; ++c) s->SetGeoHLockKey(o, c, frame, 0.0);
  s->SetGeoHKeyFrame(o, frame, 1);
  if (select) {
    ObjThing item(s, o.row);
    SelectThing(s, &item);
  }
  return o;
}

void TransformParentedMeshes(QilI* s, ObjRef o, const Transform& d) {
  ForEachParentedMesh(s, o.row, [&](int m) {
    SetMeshLocalTransform(s, m, Mul(XformOr(s, A_MESH, m, MeshF::Xform), d));
  });
}

// D = A·V·V'⁻¹·A⁻¹ with general inverses, as the joint, pivot and parent
// poses may carry scale; for rigid ones it equals the transposed form.
void SetGeoHPivotWorld(QilI* s, ObjRef o, int frame, const Transform& pivotWorld, int children) {
  if (IsLockedRow(s, o.row)) {
    s->ReportLocked();
    return;
  }
  const Transform parent = s->GeoHParentPose(o, frame);
  OldTransformKey own{};
  s->GetObjPose(o, frame, &own, kPathSolvedElseSeed);
  Transform pivot;
  s->GetGeoHPivot(o, &pivot);
  const Transform joint = Mul(Mul(own.xform, Inverse(parent)), Inverse(pivot));
  const Transform newPivot = Mul(pivotWorld, Inverse(parent));
  s->SetGeoHPivot(o, newPivot);
  const Transform d = Mul(Mul(Mul(joint, pivot), Inverse(newPivot)), Inverse(joint));
  if (children) s->TransformGeoHChildPivots(o, d);
  TransformParentedMeshes(s, o, d);
}

void ScaleGeoHObject(QilI* s, ObjRef o, double factor) { ScaleSubtree(s, o, factor, 0); }
