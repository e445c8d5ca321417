// Object transforms on the regular scene and through a phase (slot 199),
// and the object linked through opposite trackers (slot 200).
#include "phase/interface/applytransform.h"

#include <algorithm>
#include <vector>

#include "phase/interface/phase.h"
#include "scene/ruid.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

ApplyTransformGeoHHook gGeoH;
constexpr int kGeoHMode = 10;  // solver mode of a hierarchy object

constexpr int kRotationKeyBits = 0x3F00;
const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

// The working transform's two point rules: full (scale, turn, move) for
// positions, direction only for things at infinity.
struct Working {
  Transform t;
  double s;
  bool turns;

  Vector Full(const Vector& p) const {
    const double* m = t.m;
    const double x = s * p.x, y = s * p.y, z = s * p.z;
    return {x * m[0] + y * m[3] + z * m[6] + m[9], x * m[1] + y * m[4] + z * m[7] + m[10],
            x * m[2] + y * m[5] + z * m[8] + m[11]};
  }
  Vector Direction(const Vector& p) const {
    const double* m = t.m;
    return {p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
            p.x * m[2] + p.y * m[5] + p.z * m[8]};
  }
  // A pose Q: turned, with its position under the full rule.
  Transform Pose(const Transform& q) const {
    Transform scaled = q, out;
    for (int k = 9; k < 12; ++k) scaled.m[k] *= s;
    XformMul(&out, &scaled, &t);
    return out;
  }
  int KeyWord(int keyTypes) const { return turns ? keyTypes & ~kRotationKeyBits : keyTypes; }
};

Working MakeWorking(const Transform& t, double s) { return Working{t, s, !HasNoRotation(t)}; }

bool IsCamera(QilScene* s, int obj) {
  return s->GetSafeType(A_OBJ, obj, ObjF::Host) == DT_INT && s->GetInt(A_OBJ, obj, ObjF::Host) == obj;
}
int IntOr0(QilScene* s, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : 0;
}
Vector VectorOf(QilScene* s, int t, int field) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) s->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}
std::vector<int> TrackersOf(QilScene* s, int obj) {
  std::vector<int> out;
  for (int i = 0, n = s->GetSafeCount(A_OBJ, obj, ObjF::Trackers); i < n; ++i) {
    const int t = s->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    if (t >= 0 && t < s->GetSafeCount(A_TRACKER)) out.push_back(t);
  }
  return out;
}

// The owner of the opposites that lie in other objects, by the rule of
// slot 200; `opposite` reads a tracker's opposite.
template <typename OppositeOf>
ObjRef OppositeOwner(QilScene* s, int obj, OppositeOf opposite) {
  int found = -1;
  for (int t : TrackersOf(s, obj)) {
    const int o = opposite(t);
    if (o < 0 || o >= s->GetSafeCount(A_TRACKER)) continue;
    const int owner = IntOr0(s, A_TRACKER, o, TrkF::Owner);
    if (owner == obj) continue;
    if (found >= 0 && owner != found) return ObjRef{};
    found = owner;
  }
  return ObjRef{found};
}

// T of the object: M itself for a camera and for mode 2; for a moving
// object M relative to its pose P at f (mode 1), or M re-expressed in its
// own axes at f (mode 0).
Transform WorkingTransform(bool camera, int mode, const Transform& m, const Transform& p, double s) {
  Transform t = m;
  if (camera || (mode != kXfWorld && mode != kXfRelative)) return t;
  if (mode == kXfRelative) {
    XformMul(&t, &p, &m);
    return t;
  }
  Transform ps = p, w, inv;
  for (int k = 9; k < 12; ++k) ps.m[k] *= s;
  XformMul(&w, &ps, &m);
  XformInvert(&inv, &p);
  XformMul(&t, &w, &inv);
  return t;
}

// A moving object's pose Q at a frame whose camera's pose is C: the camera
// as seen from the object is turned and scaled, the camera stays put, and
// the object's own frame moves.
Transform MovedObjectPose(const Working& w, const Transform& q, const Transform& c) {
  Transform qInv, rel, relInv, out;
  XformInvert(&qInv, &q);
  XformMul(&rel, &c, &qInv);
  const Transform moved = w.Pose(rel);
  XformInvert(&relInv, &moved);
  XformMul(&out, &relInv, &c);
  return out;
}

// --- the regular scene ---

void ScenePaths(QilScene* s, const ObjRef* obj, const Working& w, bool camera) {
  const ObjRef cam = s->GetObjCamera(*obj);
  const int frames = s->GetObjFrameCount(*obj);
  for (int which : {kPathSolved, kPathSeed}) {
    const int field = which == kPathSolved ? ObjF::SolvedPath : ObjF::SeedPath;
    const int n = std::min(frames, s->GetSafeCount(A_OBJ, obj->row, field));
    if (n == 0) continue;
    for (int k = 0; k < n; ++k) {
      OldTransformKey q{};
      if (s->GetObjPose(*obj, k, &q, which) == 0) continue;
      if (camera) {
        q.xform = w.Pose(q.xform);
      } else {
        OldTransformKey c{};
        s->GetObjPose(cam, k, &c, kPathSolvedElseSeed);
        q.xform = MovedObjectPose(w, q.xform, c.xform);
      }
      q.keyTypes = w.KeyWord(q.keyTypes);
      s->SetObjPose(*obj, k, &q, which);
    }
    s->InterpolateObjPath(*obj, which == kPathSeed ? 1 : 0, 0);
  }
}

void SceneTrackers(QilScene* s, const ObjRef* obj, const Working& w) {
  for (int t : TrackersOf(s, obj->row)) {
    if (IntOr0(s, A_TRACKER, t, TrkF::SolveState) == 1 && IntOr0(s, A_TRACKER, t, TrkF::ZeroWeighted) == 0) {
      const Vector p = VectorOf(s, t, TrkF::SolvedPos);
      const Vector q = IntOr0(s, A_TRACKER, t, TrkF::IsFar) ? w.Direction(p) : w.Full(p);
      s->Set(DT_VECTOR, &q, sizeof q, A_TRACKER, t, TrkF::SolvedPos);
      s->SetInt(1, A_TRACKER, t, TrkF::SolveState);
    }
    if (s->GetSafeType(A_TRACKER, t, TrkF::PerFramePos) == DT_LIS) {
      for (int j = 0, n = s->GetCount(A_TRACKER, t, TrkF::PerFramePos); j < n; ++j) {
        IndividKey k;
        s->Get(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t, TrkF::PerFramePos, j);
        if (k.flags == 0) continue;
        const Vector q = w.Full(Vector{k.x, k.y, k.z});
        k.x = static_cast<float>(q.x), k.y = static_cast<float>(q.y), k.z = static_cast<float>(q.z);
        s->Set(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t, TrkF::PerFramePos, j);
      }
    }
    if (IntOr0(s, A_TRACKER, t, TrkF::IsSeed) || (IntOr0(s, A_TRACKER, t, TrkF::AxisLocks) & 7) == 7) {
      const Vector p = VectorOf(s, t, TrkF::LockPos);
      const Vector q = IntOr0(s, A_TRACKER, t, TrkF::FarRequest) ? w.Direction(p) : w.Full(p);
      s->Set(DT_VECTOR, &q, sizeof q, A_TRACKER, t, TrkF::LockPos);
    }
  }
}

// The meshes parented to the object keep their place among its trackers.
// A camera's trackers live in the world, and the camera's path carries
// its meshes' frame: only their offset and size grow with the scale. A
// moving object's trackers are carried in its own frame, so its meshes'
// transforms are carried the same way. Written straight into the rows:
// moving the parent moves a locked mesh too.
void SceneMeshes(QilScene* s, const ObjRef* obj, const Working& w, bool camera) {
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (s->GetSafeType(A_MESH, m, MeshF::Parent) != DT_INT || s->GetInt(A_MESH, m, MeshF::Parent) != obj->row) continue;
    Transform local = kIdentity;
    if (s->GetSafeType(A_MESH, m, MeshF::Xform) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, m, MeshF::Xform);
    if (camera) {
      for (int i = 9; i < 12; ++i) local.m[i] *= w.s;
    } else {
      local = w.Pose(local);
    }
    s->Set(DT_TRANSFORM, &local, sizeof local, A_MESH, m, MeshF::Xform);
    Vector scale{1, 1, 1};
    if (s->GetSafeType(A_MESH, m, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
    scale = Vector{scale.x * w.s, scale.y * w.s, scale.z * w.s};
    s->Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  }
}

// --- through a phase ---

void PhasePath(Phase* ph, const ObjRef* obj, const Working& w, bool camera) {
  if (!ph->HasPath(obj, false)) return;
  const ObjRef cam = PhaseHostCamera(ph, obj);
  const int frames = ph->scene->GetObjFrameCount(*obj);
  for (int k = 0; k < frames; ++k) {
    Transform q;
    int keyType = 0;
    const int state = ph->GetSolvedPose(obj, k, &q, &keyType);
    if (state == 0) continue;
    const Transform moved = camera ? w.Pose(q) : MovedObjectPose(w, q, ph->GetPose(&cam, k));
    ph->SetSolvedPose(obj, k, &moved, state, w.KeyWord(keyType));
  }
  ph->InterpolatePath(obj, 0, 0);
}

void PhaseTrackers(Phase* ph, const ObjRef* obj, const Working& w) {
  for (int t : TrackersOf(ph->scene, obj->row)) {
    if (ph->IsSolved(&t) == 1 && !ph->IsZWT(&t)) {
      const Vector p = ph->GetSolvedPos3D(&t);
      const Vector q = ph->GetGotFar(&t) ? w.Direction(p) : w.Full(p);
      ph->SetSolvedPos3D(&t, &q, 1);
    }
    for (int j = 0, n = ph->FramePos3DCount(&t); j < n; ++j) {
      Vector p;
      const int flags = ph->GetFramePos3D(&t, j, &p);
      if (flags == 0) continue;
      const Vector q = w.Full(p);
      ph->SetFramePos3D(&t, j, &q, flags);
    }
    if (ph->IsSeed(&t) || (ph->GetAxisLocks(&t) & 7) == 7) {
      const Vector p = ph->GetLockPos(&t);
      const Vector q = ph->GetWantFar(&t) ? w.Direction(p) : w.Full(p);
      ph->SetLockPos(&t, &q);
    }
  }
}

// The camera's anamorphic distance keys times s. The keys are read before
// the phase's own channel is made, since making it empties it.
void PhaseScaleAnamorphic(Phase* ph, const ObjRef* cam, double s) {
  const int n = ph->AnamorphicDistanceKeyCount(cam);
  if (n == 0 || s == 1) return;
  std::vector<std::pair<int, double>> keys;
  for (int j = 0; j < n; ++j) {
    const int f = ph->GetAnamorphicDistanceKeyFrame(cam, j);
    keys.push_back({f, ph->GetAnamorphicDistanceAt(cam, f) * s});
  }
  ph->MakeAnamorphicDistanceChannel(cam);
  for (auto [f, v] : keys) ph->SetAnamorphicDistanceKey(cam, f, v);
}

}  // namespace

bool HasNoRotation(const Transform& t) {
  return t.m[0] >= 0.999999999 && t.m[4] >= 0.999999999 && t.m[8] >= 0.999999999;
}

ObjRef SceneOppositeObject(QilScene* scene, const ObjRef* obj) {
  return OppositeOwner(scene, obj->row, [&](int t) {
    return scene->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT ? scene->GetInt(A_TRACKER, t, TrkF::Opposite)
                                                                      : -1;
  });
}

namespace {

// The linked rows are gathered first: scaling and tracking write the scene.
void ScaleLinkedGeoH(QilScene* scene, int obj, int f, double s) {
  if (!gGeoH.scale || scene->GetSafeType(A_OBJ, obj, ObjF::GeoHChildren) != DT_LIS) return;
  std::vector<int> linked;
  for (int i = 0, n = scene->GetCount(A_OBJ, obj, ObjF::GeoHChildren); i < n; ++i) {
    int64_t id = 0;
    scene->Get(DT_LONG, &id, sizeof id, A_OBJ, obj, ObjF::GeoHChildren, i);
    const int row = id ? FindRowByRuid(scene, id, A_OBJ, ObjF::UniqueId) : -1;
    if (row >= 0) linked.push_back(row);
  }
  for (int row : linked) {
    gGeoH.scale(scene, row, s);
    if (f >= 0 && gGeoH.trackFrame) gGeoH.trackFrame(scene, row, f);
  }
}

}  // namespace

int ApplyTransform(QilScene* scene, const ObjRef* obj, int f, const Transform* m, int flags, int meshMode,
                   double s) {
  if (!(flags & kXfNoPartner)) {
    const ObjRef partner = scene->GetStereoPartnerObj(*obj);
    if (partner.Ok() && partner.row != obj->row)
      ApplyTransform(scene, &partner, f, m, flags | kXfNoPartner | kXfForOther, meshMode, s);
  }
  const int mode = flags & ~(kXfNoPartner | kXfForOther);
  const bool camera = IsCamera(scene, obj->row);
  if (camera && !(flags & kXfForOther)) {
    for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; ++j) {
      const ObjRef other{j};
      if (j == obj->row || !IsCamera(scene, j)) continue;
      if (SceneOppositeObject(scene, &other).row != obj->row) continue;
      if (scene->GetStereoPartnerObj(other).row == obj->row) continue;
      ApplyTransform(scene, &other, f, m, mode | kXfForOther, meshMode, s);
    }
  }
  OldTransformKey p{};
  p.xform = kIdentity;
  if (!camera) scene->GetObjPose(*obj, f < 0 ? 0 : f, &p, kPathSolvedElseSeed);
  const Working w = MakeWorking(WorkingTransform(camera, mode, *m, p.xform, s), s);
  if (mode != kXfKeepPaths) ScenePaths(scene, obj, w, camera);
  SceneTrackers(scene, obj, w);
  SceneMeshes(scene, obj, w, camera);
  if (camera) {
    if (s != 1) scene->ScaleObjAnamorphicDistance(*obj, s);
    for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; ++j) {
      if (j == obj->row || IntOr0(scene, A_OBJ, j, ObjF::Host) != obj->row) continue;
      const ObjRef moving{j};
      ApplyTransform(scene, &moving, f, &kIdentity, kXfKeepPaths | kXfForOther, 1, s);
      ScenePaths(scene, &moving, w, true);
    }
  }
  // A hierarchy object reached from its camera's loop leaves its children
  // to that loop, which reaches them too: scaling them here as well would
  // scale a nested rig twice.
  const bool fromCamera = (flags & kXfForOther) && IntOr0(scene, A_OBJ, obj->row, ObjF::SolverMode) == kGeoHMode;
  if (s != 1 && !fromCamera) ScaleLinkedGeoH(scene, obj->row, f, s);
  return 0;
}

void InstallApplyTransformGeoHHook(const ApplyTransformGeoHHook& hook) { gGeoH = hook; }

ObjRef Phase::GetOppositeObject(const ObjRef* obj) {
  return OppositeOwner(scene, obj->row, [&](int t) { return GetOpposite(&t); });
}

void Phase::ApplyObjectTransform(const ObjRef* obj, int f, const Transform* xf, int mode, double s) {
  if (!(mode & kXfNoPartner)) {
    const ObjRef partner = GetStereoPartner(obj);
    if (partner.Ok() && partner.row != obj->row)
      ApplyObjectTransform(&partner, f, xf, mode | kXfNoPartner | kXfForOther, s);
  }
  const int own = mode & ~(kXfNoPartner | kXfForOther);
  const bool camera = PhaseHostCamera(this, obj).row == obj->row;
  if (camera && !(mode & kXfForOther)) {
    for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; ++j) {
      const ObjRef other{j};
      if (j == obj->row || PhaseHostCamera(this, &other).row != j) continue;
      if (GetOppositeObject(&other).row != obj->row || GetStereoPartner(&other).row == obj->row) continue;
      ApplyObjectTransform(&other, f, xf, own | kXfForOther, s);
    }
  }
  Transform p = kIdentity;
  if (!camera && own == kXfWorld) p = GetPose(obj, f < 0 ? 0 : f);
  if (!camera && own == kXfRelative) GetPoseSolvedElseSeed(obj, f < 0 ? 0 : f, &p, nullptr);
  const Working w = MakeWorking(WorkingTransform(camera, own, *xf, p, s), s);
  if (own != kXfKeepPaths) PhasePath(this, obj, w, camera);
  PhaseTrackers(this, obj, w);
  if (!camera) return;
  PhaseScaleAnamorphic(this, obj, s);
  for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; ++j) {
    if (j == obj->row || IntOr0(scene, A_OBJ, j, ObjF::Host) != obj->row) continue;
    const ObjRef moving{j};
    ApplyObjectTransform(&moving, f, &kIdentity, kXfKeepPaths | kXfForOther, s);
    PhasePath(this, &moving, w, true);
  }
}
