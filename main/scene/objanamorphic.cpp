// The anamorphic adjustment of points and meshes: see scene/objaxs.h.
#include <algorithm>
#include <cmath>

#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {

Transform PoseAt(ObjectAccess* a, ObjRef o, int frame) {
  OldTransformKey k;
  a->GetObjPose(o, frame, &k, kPathSolvedElseSeed);
  return k.xform;
}

// Points are row vectors: m[0] to m[8] hold the three axis rows and m[9] to m[11] the translation.
// Products therefore read left to right, first transform first.
Vector Apply(const Transform& x, const Vector& p) {
  const double* m = x.m;
  return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
          p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

Transform Inverse(const Transform& x) {
  Transform r;
  XformInvert(&r, &x);
  return r;
}

// A mesh's stored placement followed by its parent object's pose.
Transform MeshWorldTransform(QilI* q, int mesh, int frame) {
  Transform local{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (q->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM)
    q->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
  int parent = IntOr(q, -1, A_MESH, mesh, MeshF::Parent);
  // A missing parent, or a row beyond the object table, leaves the stored placement as the world
  // placement.
  if (parent < 0 || parent >= Rows(q, A_OBJ)) return local;
  Transform pose = PoseAt(q, ObjRef{parent}, frame), world;
  XformMul(&world, &local, &pose);
  return world;
}

void Prepare(AnamorphicAdjustRec* out, double depthLimit, const Transform& toCamera) {
  out->active = 1;
  out->depthLimit = depthLimit;
  out->toCamera = toCamera;
  XformInvert(&out->fromCamera, &toCamera);
}

}  // namespace

double ObjectAccess::AnamorphicDepthThreshold(ObjRef camera, double distance) {
  Scene* db = Db();
  double near = DoubleOr(db, 0, A_SCENE, ScnF::PerspNear);
  if (near == 0) near = PrefDouble(PrefId::RelNearClip) * DoubleOr(db, 1, A_OBJ, camera.row, ObjF::WorldSize);
  // Being at least three times the distance keeps z - a in AnamorphicMove away from zero and on
  // the same side as z. With distance 2 and near 1 the threshold is 6.
  return std::max(3 * std::fabs(distance), near);
}

void ObjectAccess::AnamorphicMove(Vector* out, ObjRef o, int frame, const Vector& p, bool adjust) {
  const double a = GetObjAnamorphicDistance(o, frame);
  if (a == 0) {
    *out = p;
    return;
  }
  ObjRef c = GetObjCamera(o);
  // A point of a moving object is in that object's coordinates, so it goes to world space here and
  // back at the end. For a camera, p is already in world space.
  const bool moving = c.row != o.row;
  Transform objPose = moving ? PoseAt(this, o, frame) : Transform{};
  Vector w = moving ? Apply(objPose, p) : p;
  Transform camPose = PoseAt(this, c, frame);
  Vector q = Apply(Inverse(camPose), w);
  // Only points in front of the camera (negative z) and beyond the threshold change. With a = 2
  // and z = -10, adjusting scales y by -10 / -12 = 0.833; the other direction scales by 1.2, its
  // exact inverse.
  if (q.z < 0 && q.z < -AnamorphicDepthThreshold(c, a)) q.y *= adjust ? q.z / (q.z - a) : (q.z - a) / q.z;
  w = Apply(camPose, q);
  *out = moving ? Apply(Inverse(objPose), w) : w;
}

void ObjectAccess::AnamorphicAdjustPoint(Vector* out, ObjRef o, int frame, const Vector& p) {
  AnamorphicMove(out, o, frame, p, true);
}

void ObjectAccess::AnamorphicAdjustVector(Vector* out, ObjRef o, int frame, const Vector& p) {
  AnamorphicMove(out, o, frame, p, false);
}

void ObjectAccess::PrepareAnamorphicAdjust(AnamorphicAdjustRec* out, ObjRef o, const Transform& x, int frame) {
  out->distance = GetObjAnamorphicDistance(o, frame);
  // The distance is filled in even when the record stays inactive, so readers must test active
  // before using the transforms or the depth limit.
  out->active = 0;
  if (out->distance == 0) return;
  Transform w = Inverse(PoseAt(this, o, frame)), to;
  XformMul(&to, &x, &w);
  // The limit is negated to compare directly with camera z: a threshold of 6 becomes -6.
  Prepare(out, -AnamorphicDepthThreshold(o, out->distance), to);
}

void ObjectAccess::AnamorphicAdjustMesh(AnamorphicAdjustRec* out, ObjRef o, int mesh, const Transform* pre,
                                        int frame, int applyScale) {
  out->distance = GetObjAnamorphicDistance(o, frame);
  out->active = 0;
  Scene* db = Db();
  if (out->distance == 0 || IntOr(db, 0, A_MESH, mesh, MeshF::IsFar) != 0) return;
  Transform w = Inverse(PoseAt(this, o, frame)), world = MeshWorldTransform(Q(), mesh, frame), y;
  XformMul(&y, &world, &w);
  if (applyScale && db->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) {
    Vector s;
    db->Get(DT_VECTOR, &s, sizeof s, A_MESH, mesh, MeshF::Scale);
    const double k[3] = {s.x, s.y, s.z};
    // Scaling row r multiplies the point's coordinate r before the rotation, so the scale acts
    // along the mesh's own axes. The translation in m[9] to m[11] is left alone.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) y.m[3 * r + c] *= k[r];
  }
  if (pre) XformMul(&y, pre, &y);
  Prepare(out, -AnamorphicDepthThreshold(o, out->distance), y);
}
