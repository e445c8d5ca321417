// A tracker's 3-D values: the lock (seed) coordinates with solved fill-in,
// world positions through the host's pose, and the stereo opposite.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/spline.h"
#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/lens/lensray.h"
#include "scene/meshcast.h"
#include "tracker/access/trackeraxs.h"

namespace {
// A field that holds no vector reads as the origin.
Vector ReadVector(Scene* db, int t, int field) {
  Vector v{0, 0, 0};
  if (db->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) db->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}

void Apply(const Transform& x, const double* p, double* out) {
  // The result goes through r, so p and out may be the same array.
  double r[3];
  XformApplyRot(r, p, &x);
  for (int i = 0; i < 3; ++i) out[i] = r[i] + x.m[9 + i];
}
}  // namespace

// Starts from the stored lock coordinates. On a tracker in solve state 1 that is no seed, each
// unlocked axis then takes its solved value: with locks 5, x and z stay and y comes from the
// solve.
void TrackerAccess::GetLockPos(int t, double* out) {
  Scene* db = Db();
  Vector p = ReadVector(db, t, TrkF::LockPos);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  auto get = [&](int field) { return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0; };
  const int locks = get(TrkF::AxisLocks) & 15;
  if (locks == 7 || get(TrkF::IsSeed) || get(TrkF::SolveState) != 1) return;
  Vector s = ReadVector(db, t, TrkF::SolvedPos);
  const double sv[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; ++i)
    if (!(locks & (1 << i))) out[i] = sv[i];
}

// A far tracker is offset by its host's path position alone, a camera's tracker is already in
// world coordinates, and a moving object's goes through the full pose at f.
int TrackerAccess::GetWorldLockPos(int t, int f, double* out) {
  Scene* db = Db();
  double p[3];
  GetLockPos(t, p);
  ObjRef h{db->GetInt(A_TRACKER, t, TrkF::Owner)};
  if (db->GetInt(A_TRACKER, t, TrkF::FarRequest)) {
    HexKey k;
    Q()->GetObjPathKey(h, f, &k, kPathSolvedElseSeed);
    out[0] = p[0] + k.x, out[1] = p[1] + k.y, out[2] = p[2] + k.z;
  } else if (Q()->IsCamera(h)) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
  } else {
    OldTransformKey pose;
    Q()->GetObjPose(h, f, &pose, kPathSolvedElseSeed);
    Apply(pose.xform, p, out);
  }
  return 1;
}

// Undoes GetWorldLockPos before storing: with the host path at x = 4, a far tracker sent to world
// x = 10 is stored as 6. All three coordinates are written, but the lock bits and seed flag are
// left to the caller.
void TrackerAccess::SetWorldLockPos(int t, int f, const double* w) {
  Scene* db = Db();
  ObjRef h{db->GetInt(A_TRACKER, t, TrkF::Owner)};
  Vector l{w[0], w[1], w[2]};
  if (db->GetInt(A_TRACKER, t, TrkF::FarRequest)) {
    HexKey k;
    Q()->GetObjPathKey(h, f, &k, kPathSolvedElseSeed);
    l = Vector{w[0] - k.x, w[1] - k.y, w[2] - k.z};
  } else if (!Q()->IsCamera(h)) {
    OldTransformKey pose;
    Q()->GetObjPose(h, f, &pose, kPathSolvedElseSeed);
    Transform inv;
    XformInvert(&inv, &pose.xform);  // a singular pose gives zeros
    double out[3];
    Apply(inv, w, out);
    l = Vector{out[0], out[1], out[2]};
  }
  db->Set(DT_VECTOR, &l, sizeof l, A_TRACKER, t, TrkF::LockPos);
}

void TrackerAccess::SetSolvedPos3D(int t, const Vector& pos, int state) {
  Db()->Set(DT_VECTOR, &pos, sizeof pos, A_TRACKER, t, TrkF::SolvedPos);
  Db()->SetInt(state, A_TRACKER, t, TrkF::SolveState);
}

// Returns the record's flags, or 0 for a negative frame or a tracker without a per-frame list, in
// which case out gets zeros. Pass null for out to read the flags alone.
int TrackerAccess::GetFramePos3D(int t, int f, double* out) {
  IndividKey k{0, 0, 0, 0};
  Scene* db = Db();
  if (f >= 0 && db->GetSafeType(A_TRACKER, t, TrkF::PerFramePos) == DT_LIS)
    db->Get(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t, TrkF::PerFramePos, f);
  if (out) out[0] = k.x, out[1] = k.y, out[2] = k.z;
  return k.flags;
}

// State 0 fails and leaves out alone. State 2 takes the position stored for this frame as it
// stands, with no host pose applied; any other state places the single solved position through the
// owner, much as GetWorldLockPos does.
bool TrackerAccess::GetWorldPos3D(int t, int f, Vector* out) {
  Scene* db = Db();
  const int state = db->GetSafeType(A_TRACKER, t, TrkF::SolveState) == DT_INT ? db->GetInt(A_TRACKER, t, TrkF::SolveState) : 0;
  if (state == 0) return false;
  if (state == 2) {
    double p[3];
    int s = GetFramePos3D(t, f, p);
    *out = Vector{p[0], p[1], p[2]};
    return s != 0;
  }
  Vector x = ReadVector(db, t, TrkF::SolvedPos);
  ObjRef h{db->GetInt(A_TRACKER, t, TrkF::Owner)};
  // IsFar decides here, while the lock functions above go by FarRequest.
  if (db->GetSafeType(A_TRACKER, t, TrkF::IsFar) == DT_INT && db->GetInt(A_TRACKER, t, TrkF::IsFar)) {
    HexKey k;
    Q()->GetObjPathKey(h, f, &k, kPathSolvedElseSeed);
    x = Vector{x.x + k.x, x.y + k.y, x.z + k.z};
  } else if (!Q()->IsCamera(h)) {
    OldTransformKey pose;
    Q()->GetObjPose(h, f, &pose, kPathSolvedElseSeed);
    const double p[3] = {x.x, x.y, x.z};
    double w[3];
    Apply(pose.xform, p, w);
    x = Vector{w[0], w[1], w[2]};
  }
  *out = x;
  return true;
}

// Replaces the low four bits only, so the peg bit survives: 23 with new bits 0 becomes 16.
void TrackerAccess::SetAxisLocks(int t, int bits) {
  int v = Db()->GetInt(A_TRACKER, t, TrkF::AxisLocks);
  Db()->SetInt((v & ~15) | (bits & 15), A_TRACKER, t, TrkF::AxisLocks);
}

void TrackerAccess::SetPegged(int t, int on) {
  int v = Db()->GetInt(A_TRACKER, t, TrkF::AxisLocks);
  Db()->SetInt(on ? (v | 16) : (v & ~16), A_TRACKER, t, TrkF::AxisLocks);
}

// Looks for the link from both ends: first t's own target, then a tracker of the partner object
// that points back at t. The end holding the link must have at least one lock bit set; -1 means no
// match.
int TrackerAccess::GetOpposite(int t) {
  Scene* db = Db();
  ObjRef h{db->GetInt(A_TRACKER, t, TrkF::Owner)};
  ObjRef p = Q()->GetStereoPartnerObj(h);
  if (!p.Ok()) return -1;
  const int rows = TrackerCount();
  const int target = db->GetInt(A_TRACKER, t, TrkF::Opposite);
  if (target >= 0 && target < rows && db->GetInt(A_TRACKER, target, TrkF::Owner) == p.row &&
      (db->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 15))
    return target;
  const int n = db->GetSafeCount(A_OBJ, p.row, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    int x = db->GetInt(A_OBJ, p.row, ObjF::Trackers, i);
    if ((db->GetInt(A_TRACKER, x, TrkF::AxisLocks) & 15) && db->GetInt(A_TRACKER, x, TrkF::Opposite) == t) return x;
  }
  return -1;
}

namespace {
// The world direction camera cam sees through (u, v) at f: by longitude and
// latitude on a 360-degree shot, else through the camera's lens.
bool SeenDirection(QilI* q, ObjRef cam, int f, double u, double v, double D[3]) {
  const int shot = q->GetInt(A_OBJ, cam.row, ObjF::Shot);
  Vector origin, dir;
  if (!(q->GetInt(A_SHOT, shot, ShotF::VrMode) & 1)) {
    if (!CameraRayThrough(q, cam, f, u, v, &origin, &dir)) return false;
    D[0] = dir.x, D[1] = dir.y, D[2] = dir.z;
    return true;
  }
  OldTransformKey pose;
  if (q->GetObjPose(cam, f, &pose, kPathSolvedElseSeed) == 0) return false;
  // u from -1 to 1 spans the full turn and v the half turn from pole to pole. At (0, 0) the
  // camera-space direction is (0, 0, -1), and u = 0.5 turns it to (1, 0, 0).
  const double lon = M_PI * u, lat = M_PI * v / 2;
  const double c[3] = {std::cos(lat) * std::sin(lon), -std::sin(lat), -std::cos(lat) * std::cos(lon)};
  XformApplyRot(D, c, &pose.xform);
  return true;
}
}  // namespace

int TrackerAccess::ProjectSolved(int t, int f, double* u, double* v) {
  Vector x;
  if (!GetWorldPos3D(t, f, &x)) return 0;
  return ProjectWorld(t, f, x, u, v);
}

int TrackerAccess::ProjectWorld(int t, int f, const Vector& x, double* u, double* v) {
  const ObjRef cam = Q()->GetObjCamera(ObjRef{Db()->GetInt(A_TRACKER, t, TrkF::Owner)});
  return CameraProjectWorld(Q(), cam, f, x, u, v);
}

// Takes each selected tracker's position to world space, then either puts it on the camera ray
// through its 2-D position or scales it by k, and stores it back as the lock position.
void TrackerAccess::RepositionSelectedSeeds(int f, int reproject, double k) {
  Scene* db = Db();
  ObjRef o = Q()->activeObject;
  ObjRef cam = Q()->GetObjCamera(o);
  const bool moving = !Q()->IsCamera(o);
  OldTransformKey camPose, objPose;
  Q()->GetObjPose(cam, f, &camPose, kPathSolvedElseSeed);
  Transform objInv{};
  if (moving) {
    Q()->GetObjPose(o, f, &objPose, kPathSolvedElseSeed);
    XformInvert(&objInv, &objPose.xform);
  }
  const double* C = camPose.xform.m + 9;
  const double worldSize = db->GetDouble(A_OBJ, o.row, ObjF::WorldSize);
  Tab<int> chosen;
  GetSelectedList(&chosen, 0);
  for (int t : chosen) {
    // Once solved, a tracker is far if IsFar says so; before that only the request is known.
    const bool far = db->GetInt(A_TRACKER, t, TrkF::SolveState) ? db->GetInt(A_TRACKER, t, TrkF::IsFar) != 0
                                                                 : db->GetInt(A_TRACKER, t, TrkF::FarRequest) != 0;
    Vector lv = ReadVector(db, t, TrkF::LockPos);
    double L[3] = {lv.x, lv.y, lv.z};
    int bits = db->GetInt(A_TRACKER, t, TrkF::AxisLocks);
    int mask = bits & 15;
    // With bit 8 set, the locked axes start from 0 rather than the stored coordinate: bits 9
    // clears x.
    if (bits & 8) {
      mask = bits & 7;
      for (int i = 0; i < 3; ++i)
        if (mask & (1 << i)) L[i] = 0;
    }
    // Any locked axis turns into a lock on all three, since the position moves as a whole: 1 and 9
    // both become 7, while 0 and 8 become 0.
    const int allOrNothing = mask ? 7 : 0;
    if ((bits & 15) != allOrNothing) db->SetInt((bits & ~15) | allOrNothing, A_TRACKER, t, TrkF::AxisLocks);
    bool project = reproject != 0;
    // A tracker with no lock is made a seed. If solved it starts from its solved position; if not,
    // it is projected even when reproject is 0.
    if (mask == 0 && !db->GetInt(A_TRACKER, t, TrkF::IsSeed)) {
      db->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
      if (!db->GetInt(A_TRACKER, t, TrkF::SolveState)) {
        project = true;
      } else {
        Vector s = ReadVector(db, t, TrkF::SolvedPos);
        L[0] = s.x, L[1] = s.y, L[2] = s.z;
      }
    }
    double W[3];
    if (moving)
      Apply(objPose.xform, L, W);
    else
      W[0] = L[0], W[1] = L[1], W[2] = L[2];
    if (project) {
      double u, v;
      Vector origin, dir;
      // Without a valid 2-D position or a ray the position is kept, not scaled.
      if ((GetPos2D(t, f, &u, &v) & kTrkValid) && CameraRayThrough(Q(), cam, f, u, v, &origin, &dir)) {
        const double D[3] = {dir.x, dir.y, dir.z};
        // A far point is a direction, so the camera position is left out and the world size sets
        // its length.
        if (far) {
          for (int i = 0; i < 3; ++i) W[i] = D[i] * worldSize;
        } else {
          const double dist = std::sqrt((C[0] - W[0]) * (C[0] - W[0]) + (C[1] - W[1]) * (C[1] - W[1]) +
                                        (C[2] - W[2]) * (C[2] - W[2]));
          for (int i = 0; i < 3; ++i) W[i] = C[i] + D[i] * dist;
        }
      }
    } else if (far) {
      for (double& c : W) c *= k;
    } else {
      // Scaling about the camera keeps the point on its line of sight: k = 1 changes nothing, k =
      // 2 doubles the distance.
      for (int i = 0; i < 3; ++i) W[i] = C[i] + k * (W[i] - C[i]);
    }
    if (moving) {
      double back[3];
      Apply(objInv, W, back);
      W[0] = back[0], W[1] = back[1], W[2] = back[2];
    }
    const Vector out{W[0], W[1], W[2]};
    db->Set(DT_VECTOR, &out, sizeof out, A_TRACKER, t, TrkF::LockPos);
  }
}

void TrackerAccess::DropSelectedOntoMeshes(int object, int f) {
  Scene* db = Db();
  ObjRef cam{object};
  // Climbs the hosts to the one that hosts itself, which serves as the camera. The guard ends the
  // climb if the hosts form a loop.
  for (int guard = 0; guard < 64 && db->GetInt(A_OBJ, cam.row, ObjF::Host) != cam.row; ++guard)
    cam.row = db->GetInt(A_OBJ, cam.row, ObjF::Host);
  OldTransformKey pose;
  Q()->GetObjPose(cam, f, &pose, kPathSolvedElseSeed);
  Tab<int> chosen;
  GetSelectedList(&chosen, 0);
  for (int t : chosen) {
    double u, v, D[3], hit[3];
    // Trackers without a valid 2-D position at f, or whose ray misses, keep their old position and
    // locks.
    if (!(GetPos2D(t, f, &u, &v) & kTrkValid) || !SeenDirection(Q(), cam, f, u, v, D)) continue;
    SceneMeshHit h;
    const Vector origin{pose.xform.m[9], pose.xform.m[10], pose.xform.m[11]};
    if (!CastRayAtSceneMeshes(Q(), f, cam.row, origin, Vector{D[0], D[1], D[2]},
                              kMeshCastShownOnly | kMeshCastBeyondOrigin, &h))
      continue;
    // The hit lies on the mesh as the camera shows it: back to the world.
    Vector world;
    Q()->AnamorphicAdjustVector(&world, cam, f, h.point);
    hit[0] = world.x, hit[1] = world.y, hit[2] = world.z;
    SetWorldLockPos(t, f, hit);
    // Seed flag and full lock make GetLockPos return the hit itself, not a solved coordinate.
    db->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    db->SetInt((db->GetInt(A_TRACKER, t, TrkF::AxisLocks) & ~15) | 7, A_TRACKER, t, TrkF::AxisLocks);
  }
}

TrackerSearchHooks TheTrackerSearch = {nullptr, nullptr};

int TrackerAccess::TrackFrame(int t, int f, int* keyCounter, TrackFrameInfo* info, int slot) {
  if (TheTrackerSearch.trackFrame) return TheTrackerSearch.trackFrame(Q(), t, f, keyCounter, info, slot);
  // Without the image search (a scene alone) only what needs no image is
  // done: a key at an enabled frame becomes the frame's record.
  const int k = FindKey(t, f);
  if (k < 0 || !IsEnabled(t, f)) return GetPos2D(t, f, nullptr, nullptr);
  double u, v;
  GetKey(t, k, &u, &v, true);
  constexpr int kKeyRecord = kTrkVisited | kTrkEnabled | kTrkValid | kTrkKey;
  SetPos2D(t, f, kKeyRecord, u, v, true, 0);
  return kKeyRecord;
}

void TrackerAccess::UpdateZWT(int t) {
  if (zwtUpdateSwitch > 0 && TheTrackerSearch.updateZWT) TheTrackerSearch.updateZWT(Q(), t);
}

void (*TheUpdateObjectZWTs)(QilI* scene, int object) = nullptr;

void TrackerAccess::UpdateObjectZWTs(ObjRef o) {
  // An installed hook takes over the whole object; the loop below is the fallback, tracker by
  // tracker.
  if (TheUpdateObjectZWTs) return TheUpdateObjectZWTs(Q(), o.row);
  Scene* db = Db();
  const int n = db->GetSafeCount(A_OBJ, o.row, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    int t = db->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    if (db->GetSafeType(A_TRACKER, t, TrkF::ZeroWeighted) == DT_INT &&
        db->GetInt(A_TRACKER, t, TrkF::ZeroWeighted))
      UpdateZWT(t);
  }
}

// Frames whose state is 2 are the spline's knots and are not written. The other frames from first
// up to but not including end get the curve's value: with knots at 10 and 20, frame 15 is filled
// in between.
void SmoothFramePositions(int first, int end, const std::function<int(int frame, double p[3])>& state,
                          const std::function<void(int frame, const double p[3])>& write) {
  std::vector<double> frames, xyz[3];
  for (int g = first; g < end; ++g) {
    double p[3];
    if (state(g, p) != 2) continue;
    frames.push_back(g);
    for (int c = 0; c < 3; ++c) xyz[c].push_back(p[c]);
  }
  const int k = static_cast<int>(frames.size());
  if (k == 0) return;
  std::vector<double> y2[3];
  for (int c = 0; c < 3; ++c) {
    y2[c].resize(k);
    SplineSetup(frames.data(), xyz[c].data(), k, y2[c].data());
  }
  for (int g = first; g < end; ++g) {
    double p[3];
    if (state(g, p) == 2) continue;
    for (int c = 0; c < 3; ++c) p[c] = SplineEval(frames.data(), xyz[c].data(), y2[c].data(), k, g);
    write(g, p);
  }
}

void TrackerAccess::SmoothTrackerFramePos(int t) {
  Scene* db = Db();
  const int n = ListCount(t, TrkF::PerFramePos);
  if (n == 0) return;
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = db->GetInt(A_SHOT, shot, ShotF::Start);
  // The end is exclusive and stays inside the per-frame list even when the shot runs longer.
  const int end = std::min(n, db->GetInt(A_SHOT, shot, ShotF::Stop) + 1);
  SmoothFramePositions(
      first, end, [&](int g, double p[3]) { return GetFramePos3D(t, g, p); },
      [&](int g, const double p[3]) {
        // Filled frames are flagged 1, not 2, so a later run derives them again instead of using
        // them as knots.
        IndividKey rec{1, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        db->Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, g);
      });
}
