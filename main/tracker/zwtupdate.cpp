/*
 * Turns a tracker's 2-D track into one solved point and writes it back through a ZwtAccess, so the
 * same steps run over the scene's records or another view of them. UpdateZWT sorts a stereo pair
 * into primary and secondary, Gather has Observe turn each frame into an observation, and Solve
 * hands the list, with the primary's locks, to the solver that fits. Unusable frames are dropped
 * on the way, so the list can be short or empty. Reading and solving come before the scene's write
 * lock is taken; the results are written under it.
 */
#include "tracker/zwtupdate.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "scene/lens/lenscache.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/zwtsolve.h"

namespace {

// A field that is unset or of another type reads as 0, so flags such as the far request default to
// off.
int IntOr0(QilScene* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

// An unset field gives the origin, which a caller cannot tell from a stored origin.
Vector VectorOf(QilScene* s, int t, int field) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) s->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}

// The scene's own records: what a pass-through phase reads and writes.
class SceneZwtAccess : public ZwtAccess {
 public:
  explicit SceneZwtAccess(QilScene* s) : s(s) {}
  QilScene* Scene() override { return s; }
  // Tests only that some path exists. A pose can still be missing at a single frame, which Observe
  // checks for itself.
  bool HasPath(ObjRef o) override {
    return s->GetSafeCount(A_OBJ, o.row, ObjF::SolvedPath) > 0 || s->GetSafeCount(A_OBJ, o.row, ObjF::SeedPath) > 0;
  }
  int GetTrackerPos2D(int t, int f, double* u, double* v) override { return s->GetPos2D(t, f, u, v); }
  bool GetPoseSolvedElseSeed(ObjRef o, int f, Transform* out) override {
    OldTransformKey k;
    if (s->GetObjPose(o, f, &k, kPathSolvedElseSeed) == 0) return false;
    *out = k.xform;
    return true;
  }
  double GetFOV(ObjRef camera, int f) override {
    double fov = 0;
    s->GetObjFOV(camera, f, &fov);
    return fov;
  }
  void GetLensAt(ObjRef camera, int f, LensParams* out) override { s->GetObjLens(camera, f, out); }
  // A single entry does not count as keyed; Gather then reads the weight once and uses it for all
  // frames.
  bool HasWeightKeys(int t) override { return s->GetSafeCount(A_TRACKER, t, TrkF::Weight) > 1; }
  double GetTrackerWeightAt(int t, int f) override { return s->GetWeight(t, f); }
  bool AnamorphicDistanceAnimated(ObjRef camera) override { return s->HasObjAnamorphicDistance(camera) == 2; }
  double GetAnamorphicDistanceAt(ObjRef camera, int f) override { return s->GetObjAnamorphicDistance(camera, f); }
  int GetWantFar(int t) override { return IntOr0(s, t, TrkF::FarRequest); }
  double GetWorldSize(ObjRef o) override { return s->GetDouble(A_OBJ, o.row, ObjF::WorldSize); }
  int GetAxisLocks(int t) override { return IntOr0(s, t, TrkF::AxisLocks); }
  Vector GetLockPos(int t) override { return VectorOf(s, t, TrkF::LockPos); }
  int GetLink(int t) override {
    return s->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT ? s->GetInt(A_TRACKER, t, TrkF::Opposite) : -1;
  }
  bool IsSolved(int t) override { return IntOr0(s, t, TrkF::SolveState) == 1; }
  Vector GetSolvedPos3D(int t) override { return VectorOf(s, t, TrkF::SolvedPos); }
  void SetSolvedPos3D(int t, const Vector& pos, int state) override { s->SetSolvedPos3D(t, pos, state); }
  void SetTrackerError(int t, double error) override { s->SetDouble(error, A_TRACKER, t, TrkF::Error); }
  void SetGotFar(int t, int gotFar) override { s->SetInt(gotFar, A_TRACKER, t, TrkF::IsFar); }

 private:
  QilScene* s;
};

ObjRef Owner(QilScene* s, int t) { return ObjRef{s->GetInt(A_TRACKER, t, TrkF::Owner)}; }

// Column-vector rotation (camera to object directions) of a row-vector pose.
void ColumnRotation(const Transform& m, double R[9]) {
  // Swapping the indices transposes the 3 x 3 part: m.m[1] lands in R[3].
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = m.m[3 * j + i];
}

// P = K o (object to camera), K = diag(1 / U, -aspect / U, -1).
void Projection(const Transform& toCamera, double U, double aspect, double P[12]) {
  // The -1 makes the third component positive in front of the camera, which looks along -z. With U
  // = 0.5, a point at x = 1, z = -2 gives 2 / 2 = 1, the edge of the image.
  const double scale[3] = {1 / U, -aspect / U, -1};
  for (int j = 0; j < 3; ++j) {
    // The 3 x 3 part is stored row by row and the translation follows in P[9] to P[11], so this is
    // not a plain 3 x 4 row layout.
    for (int i = 0; i < 3; ++i) P[3 * j + i] = scale[j] * toCamera.m[3 * i + j];
    P[9 + j] = scale[j] * toCamera.m[9 + j];
  }
}

// What stays the same for a tracker over its shot, read once so that Observe fetches just the
// values of a frame.
struct Eye {
  int tracker;
  ObjRef object, camera;
  int shot, first, last;
  double aspect;
  bool spherical, moving;
};

Eye EyeOf(QilScene* s, int t) {
  Eye e;
  e.tracker = t;
  e.object = Owner(s, t);
  e.camera = s->GetObjCamera(e.object);
  // A tracker owned by the camera itself has no second pose to combine, and Observe then works
  // from the camera's pose alone.
  e.moving = !s->IsCamera(e.object);
  e.shot = s->GetInt(A_OBJ, e.object.row, ObjF::Shot);
  e.first = s->GetInt(A_SHOT, e.shot, ShotF::Start);
  e.last = s->GetInt(A_SHOT, e.shot, ShotF::Stop);
  e.aspect = s->GetDouble(A_SHOT, e.shot, ShotF::ImageAspect);
  // Written as a negated test so that NaN is replaced too, along with zero and negative values.
  if (!(e.aspect > 0)) e.aspect = 1;
  e.spherical = (s->GetInt(A_SHOT, e.shot, ShotF::VrMode) & 1) != 0;
  return e;
}

struct Gathering {
  ZwtAccess* a;
  LensEngineCache* lenses;
  bool far;
};

// One observation of the eye at frame f; false when the frame is not
// usable (no valid position, or a pose missing).
bool Observe(const Gathering& g, const Eye& e, int f, bool weightKeys, double weight0, bool anaKeys, double ana0,
             ZwtObservation* o) {
  ZwtAccess* a = g.a;
  double u, v;
  if (!(a->GetTrackerPos2D(e.tracker, f, &u, &v) & kTrkValid)) return false;
  Transform cam, obj, toCamera, pose;
  if (!a->GetPoseSolvedElseSeed(e.camera, f, &cam)) return false;
  if (e.moving && !a->GetPoseSolvedElseSeed(e.object, f, &obj)) return false;
  Transform camInv;
  XformInvert(&camInv, &cam);
  // A near point on a moving object is solved in the object's frame, where it stands still while
  // the object moves.
  if (e.moving && !g.far) {
    XformMul(&toCamera, &obj, &camInv);  // object, then world to camera
    Transform objInv;
    XformInvert(&objInv, &obj);
    XformMul(&pose, &cam, &objInv);  // the camera in the object's frame
  } else {
    // For a far point on a moving object, the object's own pose takes the place of the camera's.
    pose = e.moving ? obj : cam;
    XformInvert(&toCamera, &pose);
  }
  double U = std::tan(a->GetFOV(e.camera, f) / 2);
  // A field of view of 0 gives U = 0, which would divide by zero below; 1 stands for a 90 degree
  // view.
  if (!(U > 0)) U = 1;
  o->frame = f;
  o->aspect = e.aspect;
  o->weight = weightKeys ? a->GetTrackerWeightAt(e.tracker, f) : weight0;
  o->anamorphic = e.spherical ? 0 : (anaKeys ? a->GetAnamorphicDistanceAt(e.camera, f) : ana0);
  o->u = o->trackedU = u;
  o->v = o->trackedV = v;
  if (!e.spherical) {
    LensParams lens;
    a->GetLensAt(e.camera, f, &lens);
    o->lens = g.lenses->For(lens, e.aspect);
    o->focal = 1 / U;
    if (!o->lens->identity) {
      double ideal[2];
      o->lens->Undistort(nullptr, u, v, o->focal, ideal);
      o->u = ideal[0], o->v = ideal[1];
    }
  }
  Projection(toCamera, U, e.aspect, o->P);
  ColumnRotation(pose, o->R);
  for (int i = 0; i < 3; ++i) o->origin[i] = pose.m[9 + i];
  // The ray is built from o->u and o->v, so this must follow the undistortion above.
  if (e.spherical)
    SphericalRay(o->u, o->v, o->ray);
  else
    PerspectiveRay(o->u, o->v, U, e.aspect, o->ray);
  return true;
}

void Gather(const Gathering& g, const Eye& e, int first, int last, std::vector<ZwtObservation>* out) {
  ZwtAccess* a = g.a;
  bool weightKeys = a->HasWeightKeys(e.tracker);
  // Read at the eye's own first frame, which for a secondary can differ from `first`, the start of
  // the primary's range.
  double weight0 = a->GetTrackerWeightAt(e.tracker, e.first);
  bool anaKeys = a->AnamorphicDistanceAnimated(e.camera);
  double ana0 = a->GetAnamorphicDistanceAt(e.camera, e.first);
  for (int f = first; f <= last; ++f) {
    ZwtObservation o;
    if (Observe(g, e, f, weightKeys, weight0, anaKeys, ana0, &o)) out->push_back(o);
  }
}

ZwtLocks LocksOf(ZwtAccess* a, int t) {
  QilScene* s = a->Scene();
  ZwtLocks l;
  l.bits = a->GetAxisLocks(t) & 15;
  Vector p = a->GetLockPos(t);
  int link = a->GetLink(t);
  if (link >= 0 && link < s->TrackerCount()) {
    p = a->IsSolved(link) ? a->GetSolvedPos3D(link) : a->GetLockPos(link);
    // A link within the same object clears bit 8 and keeps the tracker's own axis bits; a link to
    // another object sets all three. Own bits 9 become 1 in the first case and 7 in the second.
    if (Owner(s, link).row == Owner(s, t).row)
      l.bits &= ~8;
    else
      l.bits = 7;
  }
  l.value[0] = p.x, l.value[1] = p.y, l.value[2] = p.z;
  return l;
}

void Write(ZwtAccess* a, int t, const ZwtResult& r, int wantFar) {
  Vector x{r.X[0], r.X[1], r.X[2]};
  // A failed solve resets position, state and error to zero but leaves the far flag as it was.
  if (!r.solved) x = Vector{0, 0, 0};
  a->SetSolvedPos3D(t, x, r.solved ? 1 : 0);
  a->SetTrackerError(t, r.solved ? r.error : 0);
  if (r.solved) a->SetGotFar(t, wantFar);
}

ZwtResult Solve(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks, bool far, bool spherical,
                double worldSize) {
  // Far is tested first, so a far point in a spherical shot goes here, with the flag passed along.
  if (far) return SolveZwtFar(obs, locks, worldSize, spherical);
  if (spherical) return SolveZwt360Near(obs, locks);
  return SolveZwtNear(obs, locks, worldSize);
}

}  // namespace

void UpdateZWT(ZwtAccess* a, int t) {
  QilScene* s = a->Scene();
  int opposite = s->GetOpposite(t);
  Eye e = EyeOf(s, t);
  int primary = t, secondary = -1;
  if (opposite >= 0) {
    // The tracker that the other one links to is the primary. If 7 links to 4 and 4 does not link
    // back, a call for either gives primary 4 and secondary 7.
    primary = a->GetLink(opposite) == t ? t : opposite;
    secondary = primary == t ? opposite : t;
  }
  Eye p = EyeOf(s, primary);
  if (!a->HasPath(p.object)) return;
  if (secondary >= 0 && !a->HasPath(EyeOf(s, secondary).object)) return;

  const bool far = a->GetWantFar(primary) != 0;
  const double worldSize = a->GetWorldSize(p.object);
  // Declared before the observations, which hold lens engines taken from it, so that it is
  // destroyed after them.
  LensEngineCache lenses;
  const Gathering g{a, &lenses, far};
  std::vector<ZwtObservation> obs;
  Gather(g, p, p.first, p.last, &obs);
  if (secondary >= 0) Gather(g, EyeOf(s, secondary), p.first, p.last, &obs);
  ZwtResult r = Solve(obs, LocksOf(a, primary), far, e.spherical && secondary < 0, worldSize);

  // The mutex is recursive, so a thread already holding it can call this. One hold covers both
  // writes, so a pair changes together for others that take the lock.
  std::lock_guard<std::recursive_mutex> hold(s->writeLock);
  Write(a, primary, r, far);
  if (secondary >= 0) Write(a, secondary, r, far);
}

void UpdateZWT(QilI* s, int t) {
  SceneZwtAccess a(s);
  UpdateZWT(&a, t);
}
