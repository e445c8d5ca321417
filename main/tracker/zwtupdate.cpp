#include "tracker/zwtupdate.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/zwtsolve.h"

namespace {

int IntOr0(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

Vector VectorOf(QilI* s, int t, int field) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_TRACKER, t, field) == DT_VECTOR)
    s->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}

ObjRef Owner(QilI* s, int t) { return ObjRef{s->GetInt(A_TRACKER, t, TrkF::Owner)}; }

bool HasPath(QilI* s, ObjRef o) {
  return s->GetSafeCount(A_OBJ, o.row, ObjF::SolvedPath) > 0 ||
         s->GetSafeCount(A_OBJ, o.row, ObjF::SeedPath) > 0;
}

bool Pose(QilI* s, ObjRef o, int f, Transform* out) {
  OldTransformKey k;
  if (s->GetObjPose(o, f, &k, kPathSolvedElseSeed) == 0) return false;
  *out = k.xform;
  return true;
}

// Column-vector rotation (camera to object directions) of a row-vector pose.
void ColumnRotation(const Transform& m, double R[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = m.m[3 * j + i];
}

// P = K o (object to camera), K = diag(1 / U, -aspect / U, -1).
void Projection(const Transform& toCamera, double U, double aspect, double P[12]) {
  const double scale[3] = {1 / U, -aspect / U, -1};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) P[3 * j + i] = scale[j] * toCamera.m[3 * i + j];
    P[9 + j] = scale[j] * toCamera.m[9 + j];
  }
}

struct Eye {
  int tracker;
  ObjRef object, camera;
  int shot, first, last;
  double aspect;
  bool spherical, moving;
};

Eye EyeOf(QilI* s, int t) {
  Eye e;
  e.tracker = t;
  e.object = Owner(s, t);
  e.camera = s->GetObjCamera(e.object);
  e.moving = !s->IsCamera(e.object);
  e.shot = s->GetInt(A_OBJ, e.object.row, ObjF::Shot);
  e.first = s->GetInt(A_SHOT, e.shot, ShotF::Start);
  e.last = s->GetInt(A_SHOT, e.shot, ShotF::Stop);
  e.aspect = s->GetDouble(A_SHOT, e.shot, ShotF::ImageAspect);
  if (!(e.aspect > 0)) e.aspect = 1;
  e.spherical = (s->GetInt(A_SHOT, e.shot, ShotF::VrMode) & 1) != 0;
  return e;
}

// One observation of the eye at frame f; false when the frame is not
// usable (no valid position, or a pose missing).
bool Observe(QilI* s, const Eye& e, int f, bool far, bool weightKeys, double weight0,
             bool anaKeys, double ana0, ZwtObservation* o) {
  if (!(s->GetPos2D(e.tracker, f, &o->u, &o->v) & kTrkValid)) return false;
  Transform cam, obj, toCamera, pose;
  if (!Pose(s, e.camera, f, &cam)) return false;
  if (e.moving && !Pose(s, e.object, f, &obj)) return false;
  Transform camInv;
  XformInvert(&camInv, &cam);
  if (e.moving && !far) {
    XformMul(&toCamera, &obj, &camInv);  // object, then world to camera
    Transform objInv;
    XformInvert(&objInv, &obj);
    XformMul(&pose, &cam, &objInv);  // the camera in the object's frame
  } else {
    pose = e.moving ? obj : cam;
    XformInvert(&toCamera, &pose);
  }
  double fov = 0;
  s->GetObjFOV(e.camera, f, &fov);
  double U = std::tan(fov / 2);
  if (!(U > 0)) U = 1;
  o->frame = f;
  o->aspect = e.aspect;
  o->weight = weightKeys ? s->GetWeight(e.tracker, f) : weight0;
  o->anamorphic = e.spherical ? 0 : (anaKeys ? s->GetObjAnamorphicDistance(e.camera, f) : ana0);
  Projection(toCamera, U, e.aspect, o->P);
  ColumnRotation(pose, o->R);
  for (int i = 0; i < 3; ++i) o->origin[i] = pose.m[9 + i];
  if (e.spherical)
    SphericalRay(o->u, o->v, o->ray);
  else
    PerspectiveRay(o->u, o->v, U, e.aspect, o->ray);
  return true;
}

void Gather(QilI* s, const Eye& e, int first, int last, bool far,
            std::vector<ZwtObservation>* out) {
  bool weightKeys = s->GetSafeCount(A_TRACKER, e.tracker, TrkF::Weight) > 1;
  double weight0 = s->GetWeight(e.tracker, e.first);
  bool anaKeys = s->HasObjAnamorphicDistance(e.camera) == 2;
  double ana0 = s->GetObjAnamorphicDistance(e.camera, e.first);
  for (int f = first; f <= last; ++f) {
    ZwtObservation o;
    if (Observe(s, e, f, far, weightKeys, weight0, anaKeys, ana0, &o)) out->push_back(o);
  }
}

ZwtLocks LocksOf(QilI* s, int t) {
  ZwtLocks l;
  l.bits = IntOr0(s, t, TrkF::AxisLocks) & 15;
  Vector p = VectorOf(s, t, TrkF::LockPos);
  int link = s->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT
                 ? s->GetInt(A_TRACKER, t, TrkF::Opposite)
                 : -1;
  if (link >= 0 && link < s->TrackerCount()) {
    p = IntOr0(s, link, TrkF::SolveState) == 1 ? VectorOf(s, link, TrkF::SolvedPos)
                                               : VectorOf(s, link, TrkF::LockPos);
    if (Owner(s, link).row == Owner(s, t).row)
      l.bits &= ~8;
    else
      l.bits = 7;
  }
  l.value[0] = p.x, l.value[1] = p.y, l.value[2] = p.z;
  return l;
}

void Write(QilI* s, int t, const ZwtResult& r, int wantFar) {
  Vector x{r.X[0], r.X[1], r.X[2]};
  if (!r.solved) x = Vector{0, 0, 0};
  s->SetSolvedPos3D(t, x, r.solved ? 1 : 0);
  s->SetDouble(r.solved ? r.error : 0, A_TRACKER, t, TrkF::Error);
  if (r.solved) s->SetInt(wantFar, A_TRACKER, t, TrkF::IsFar);
}

ZwtResult Solve(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks, bool far,
                bool spherical, double worldSize) {
  if (far) return SolveZwtFar(obs, locks, worldSize, spherical);
  if (spherical) return SolveZwt360Near(obs, locks);
  return SolveZwtNear(obs, locks, worldSize);
}

}  // namespace

void UpdateZWT(QilI* s, int t) {
  int opposite = s->GetOpposite(t);
  Eye a = EyeOf(s, t);
  int primary = t, secondary = -1;
  if (opposite >= 0) {
    int link = IntOr0(s, opposite, TrkF::Opposite);
    primary = link == t ? t : opposite;
    secondary = primary == t ? opposite : t;
  }
  Eye p = EyeOf(s, primary);
  if (!HasPath(s, p.object)) return;
  if (secondary >= 0 && !HasPath(s, EyeOf(s, secondary).object)) return;

  bool far = IntOr0(s, primary, TrkF::FarRequest) != 0;
  double worldSize = s->GetDouble(A_OBJ, p.object.row, ObjF::WorldSize);
  std::vector<ZwtObservation> obs;
  Gather(s, p, p.first, p.last, far, &obs);
  if (secondary >= 0) Gather(s, EyeOf(s, secondary), p.first, p.last, far, &obs);
  ZwtResult r = Solve(obs, LocksOf(s, primary), far, a.spherical && secondary < 0, worldSize);

  std::lock_guard<std::recursive_mutex> hold(s->writeLock);
  Write(s, primary, r, far);
  if (secondary >= 0) Write(s, secondary, r, far);
}
