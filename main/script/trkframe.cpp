// The tracker names computed from its data at the script's frame: the 2-D
// state, the solved position's projection through the camera at the frame,
// keys, search size, planar poses, the camera ray and the illumination.
#include <cmath>
#include <cstring>
#include <memory>

#include "camview/map3d.h"
#include "core/transform.h"
#include "planar/pose/planarpose.h"
#include "scene/lens/lenseng.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/trkthing_pvt.h"
#include "script/values.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToDegrees = 57.29577951308232;
constexpr int kPlanarKind = 4;

// The tracker at one frame; its 2-D and 3-D positions are read and the
// camera mapping set up on first use, so each name pays only for what it
// reads. A negative frame reads as untracked and unsolved.
struct TrkFrame {
  TrkFrame(Tamsel* interp, QilI* db, int row) : interp(interp), db(db), row(row), f(interp->CurrentFrame()) {}
  void Tracked() {
    if (trackedDone) return;
    trackedDone = true;
    if (f >= 0) flags = db->GetPos2D(row, f, &uv[0], &uv[1], &fom);
  }
  void Solved() {
    if (solvedDone) return;
    solvedDone = true;
    Vector w{0, 0, 0};
    // The world position reads the owner's path: none without an owner.
    solved = f >= 0 && TrkOwnerOf(db, row) >= 0 && db->GetWorldPos3D(row, f, &w);
    world[0] = w.x, world[1] = w.y, world[2] = w.z;
  }
  // The point's normalised image position through the camera at the
  // frame; false (out unchanged) without a camera or when it is not seen.
  bool Project(const double p[3], double out[2]) {
    if (!Map()) return false;
    double n[2];
    if (!map->WorldToNormalized(p, n)) return false;
    out[0] = n[0], out[1] = n[1];
    return true;
  }
  Map3DUV* Map() {
    if (mapTried) return map.get();
    mapTried = true;
    const int cam = QilCameraRow(interp, TrkOwnerOf(db, row));
    const int shot = cam >= 0 ? TrkIntOr(db, -1, A_OBJ, cam, ObjF::Shot) : -1;
    if (f < 0 || shot < 0 || shot >= db->GetSafeCount(A_SHOT)) return nullptr;
    map = std::make_unique<Map3DUV>(db);
    ObjRef c{cam};
    map->Setup(nullptr, f, &c);
    return map.get();
  }
  // The solved position's projection; 0 when unsolved or not seen.
  void Predicted() {
    if (predictedDone) return;
    predictedDone = true;
    Solved();
    inFront = solved && Project(world, puv);
  }

  Tamsel* interp;
  QilI* db;
  int row;
  int f;
  bool trackedDone = false, solvedDone = false;
  int flags = 0;
  double uv[2] = {0, 0};
  double fom = 0;
  bool solved = false;
  double world[3] = {0, 0, 0};
  bool predictedDone = false, inFront = false;
  double puv[2] = {0, 0};
  bool mapTried = false;
  std::unique_ptr<Map3DUV> map;
};

TmsRef* Number(Tamsel* interp, int at, double v) { return NewDoubleThing(interp, at, v); }

bool StartsWith(const char* name, const char* head) { return std::strncmp(name, head, std::strlen(head)) == 0; }

// The error in pixels between the tracked and the predicted position; 0
// unless the frame is valid and the solved position is seen.
double FrameError(TrkFrame& t) {
  t.Tracked();
  if (!(t.flags & kTrkValid)) return 0;
  t.Predicted();
  if (!t.inFront) return 0;
  const TrkImage image = TrkShotImage(t.db, TrkShotOf(t.db, t.row));
  const double dx = (t.uv[0] - t.puv[0]) * 0.5 * image.width;
  const double dy = (t.uv[1] - t.puv[1]) / image.aspect * 0.5 * image.width;
  return std::sqrt(dx * dx + dy * dy);
}

// The 2-D state, the projections and the frame's settings; null for
// names this does not know.
TmsRef* TrackedState(TrkFrame& t, const char* name, int at) {
  Tamsel* interp = t.interp;
  QilI* db = t.db;
  const int f = t.f;
  static const char* const kTracked[] = {"valid", "outcome", "uv", "coordinates", "u", "v", "fom"};
  for (const char* n : kTracked)
    if (TrkIs(name, n)) t.Tracked();
  if (TrkIs(name, "valid3d")) t.Solved();
  if (TrkIs(name, "valid")) return Number(interp, at, (t.flags & kTrkValid) ? 1 : 0);
  if (TrkIs(name, "valid3d")) return Number(interp, at, t.solved ? 1 : 0);
  if (TrkIs(name, "outcome")) return Number(interp, at, t.flags);
  if (TrkIs(name, "isKeyed")) return Number(interp, at, f >= 0 && db->HasKeyAt(t.row, f) ? 1 : 0);
  if (TrkIs(name, "key")) {
    double k[2] = {0, 0};
    const int i = f >= 0 ? db->FindKey(t.row, f) : -1;
    if (i >= 0) db->GetKey(t.row, i, &k[0], &k[1], false);
    return NewPointThing(interp, k, at);
  }
  if (TrkIs(name, "uv")) return NewPointThing(interp, t.uv, at);
  if (TrkIs(name, "coordinates")) {
    const TrkImage image = TrkShotImage(db, TrkShotOf(db, t.row));
    const double xy[2] = {(t.uv[0] + 1) / 2 * image.width - 0.5, (t.uv[1] + 1) / 2 * image.height - 0.5};
    return NewPointThing(interp, xy, at);
  }
  if (TrkIs(name, "u")) return Number(interp, at, t.uv[0]);
  if (TrkIs(name, "v")) return Number(interp, at, t.uv[1]);
  if (TrkIs(name, "frameError")) return Number(interp, at, FrameError(t));
  const bool predicted = TrkIs(name, "inFront") || TrkIs(name, "pu") || TrkIs(name, "pv") || TrkIs(name, "puv");
  if (predicted) {
    t.Predicted();
    if (TrkIs(name, "inFront")) return Number(interp, at, t.inFront ? 1 : 0);
    if (TrkIs(name, "puv")) return NewPointThing(interp, t.puv, at);
    return Number(interp, at, t.puv[name[1] == 'u' ? 0 : 1]);
  }
  if (TrkIs(name, "seedu") || TrkIs(name, "seedv") || TrkIs(name, "seeduv")) {
    double seed[2] = {0, 0}, lock[3];
    if (t.Map() && db->GetWorldLockPos(t.row, f, lock)) t.Project(lock, seed);
    if (TrkIs(name, "seeduv")) return NewPointThing(interp, seed, at);
    return Number(interp, at, seed[name[4] == 'u' ? 0 : 1]);
  }
  if (TrkIs(name, "srchu") || TrkIs(name, "srchv")) {
    double s[2];
    db->GetSearchSize(t.row, f, &s[0], &s[1]);
    return Number(interp, at, s[name[4] == 'u' ? 0 : 1]);
  }
  if (TrkIs(name, "willDelete"))
    return Number(interp, at, Tamsel::IsPendingDelete(interp->pendingTrackers, t.row) ? 1 : 0);
  if (TrkIs(name, "fom")) return Number(interp, at, t.fom);
  if (TrkIs(name, "isDoneFancily")) return Number(interp, at, TrkIntOr(db, 0, A_TRACKER, t.row, TrkF::IsDone));
  return nullptr;
}

// "wpln", "crpln", "prpln": the 3-D planar pose in its three variants;
// null when the pose is not there, so the name goes on.
TmsRef* PlanarPose3D(TrkFrame& t, const char* name, int at) {
  static const char* const kPrefixes[] = {"wpln", "crpln", "prpln"};
  for (int mode = 0; mode < 3; ++mode) {
    if (!StartsWith(name, kPrefixes[mode]) || t.f < 0 || TrkOwnerOf(t.db, t.row) < 0) continue;
    Transform xf{};
    double width = 0, height = 0;
    if (!t.db->GetPlanar3DPose(t.row, t.f, mode, &xf, nullptr, &width, &height)) return nullptr;
    if (mode == 0 && TrkIs(name, "wplnwidth")) return Number(t.interp, at, width);
    if (mode == 0 && TrkIs(name, "wplnheight")) return Number(t.interp, at, height);
    TmsRef* r = t.interp->GetTransformAttr(xf.m, name, 2, kPrefixes[mode]);
    if (r) r->line = at;
    return r;
  }
  return nullptr;
}

// The pose fitted to a tracked 3-D planar tracker's corners.
TmsRef* FittedPlanarPose(TrkFrame& t, const char* name, int at) {
  QilI* db = t.db;
  if (!StartsWith(name, "pln") || t.f < 0) return nullptr;
  if (TrkIntOr(db, 0, A_TRACKER, t.row, TrkF::Kind) != kPlanarKind ||
      !(TrkIntOr(db, 0, A_TRACKER, t.row, TrkF::PlanarMotion) & 1) || !(db->GetKeyFlags(t.row, t.f) & kTrkValid))
    return nullptr;
  int is3D = 0;
  double corners[8];
  db->GetPlanarCorners(t.row, t.f, nullptr, &is3D, corners);
  const double aspect = TrkShotImage(db, TrkShotOf(db, t.row)).aspect;
  PlanarPose pose;
  Transform xf{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const bool valid = PlanarPoseFromCorners(corners, aspect, &pose) != kPoseNone;
  if (valid) PlanarPoseToTransform(pose, &xf);
  else pose = PlanarPose{};
  Tamsel* interp = t.interp;
  if (TrkIs(name, "pln3dvalid")) return Number(interp, at, valid ? 1 : 0);
  if (TrkIs(name, "plntrans")) {
    TmsRef* r = interp->GetTransformAttr(xf.m, name, 0, "pln");
    if (r) r->line = at;
    return r;
  }
  if (TrkIs(name, "plncenter")) {
    const double c[2] = {pose.x, aspect * pose.y};
    return NewPointThing(interp, c, at);
  }
  const struct {
    const char* name;
    double value;
  } numbers[] = {
      {"plnwidth", pose.height * pose.recaspect},
      {"plnheight", pose.height},
      {"plnaspect", pose.recaspect},
      {"plnpitch", pose.pitch * kToDegrees},
      {"plnyaw", pose.yaw * kToDegrees},
      {"plnroll", pose.roll * kToDegrees},
      {"plnscale", 1 / pose.rscale},
      {"plnfov", 2 * std::atan(pose.rscale) * kToDegrees},
  };
  for (const auto& n : numbers)
    if (TrkIs(name, n.name)) return Number(interp, at, n.value);
  return nullptr;
}

// The camera ray through the tracked position, in the camera's axes;
// nothing where the frame holds no valid position or there is no camera.
TmsRef* PointingDirection(TrkFrame& t, int at) {
  QilI* db = t.db;
  if (t.f < 0 || !(db->GetKeyFlags(t.row, t.f) & kTrkValid)) return nullptr;
  const int cam = QilCameraRow(t.interp, TrkOwnerOf(db, t.row));
  const int shot = cam >= 0 ? TrkIntOr(db, -1, A_OBJ, cam, ObjF::Shot) : -1;
  if (shot < 0 || shot >= db->GetSafeCount(A_SHOT)) return nullptr;
  double u = 0, v = 0;
  db->GetPos2DRaw(t.row, t.f, &u, &v, false);
  double d[3];
  if (TrkIntOr(db, 0, A_SHOT, shot, ShotF::VrMode) & 1) {
    const double lon = (u + 1) * kPi - kPi, lat = (v + 1) * kPi / 2 - kPi / 2;
    d[0] = std::cos(lat) * std::sin(lon), d[1] = -std::sin(lat), d[2] = -std::cos(lat) * std::cos(lon);
    return NewVectorThing(t.interp, d, at);
  }
  const double aspect = TrkShotImage(db, shot).aspect;
  double fov = 0;
  db->GetObjFOV(ObjRef{cam}, t.f, &fov);
  const double tau = std::tan(fov / 2);
  LensParams lens;
  db->GetObjLens(ObjRef{cam}, t.f, &lens);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, lens, aspect);
  if (!engine.identity && tau != 0) {
    double ideal[2];
    engine.Undistort(nullptr, u, v, 1 / tau, ideal);
    u = ideal[0], v = ideal[1];
  }
  const double x = u * tau, y = -v * tau / aspect, n = std::sqrt(x * x + y * y + 1);
  d[0] = x / n, d[1] = y / n, d[2] = -1 / n;
  return NewVectorThing(t.interp, d, at);
}

// The illumination at the frame, else the drawing colour as fractions.
TmsRef* Illumination(TrkFrame& t, const char* name, int at) {
  QilI* db = t.db;
  const bool lit = db->HasIlluminationKeys(t.row);
  if (TrkIs(name, "isIlluminated")) return Number(t.interp, at, lit ? 1 : 0);
  const bool packed = TrkIs(name, "illumColor");
  if (!packed && !TrkIs(name, "illumination")) return nullptr;
  double rgb[3];
  if (lit || packed) {
    db->GetIllumination(t.row, t.f, rgb);
  } else {
    const int c = db->GetNetColor(t.row);
    for (int i = 0; i < 3; ++i) rgb[i] = ((c >> (8 * i)) & 255) / 255.0;
  }
  if (!packed) return NewVectorThing(t.interp, rgb, at);
  int word = 0;
  for (int i = 0; i < 3; ++i) word |= (static_cast<int>(std::lround(255 * rgb[i])) & 255) << (8 * i);
  return Number(t.interp, at, word);
}

TmsRef* PlanarKind(TrkFrame& t, const char* name, int at) {
  const int kind = TrkIntOr(t.db, 0, A_TRACKER, t.row, TrkF::Kind);
  const int motion = TrkIntOr(t.db, 0, A_TRACKER, t.row, TrkF::PlanarMotion);
  if (TrkIs(name, "isPlanar")) return Number(t.interp, at, kind == kPlanarKind ? 1 : 0);
  if (TrkIs(name, "isPlanar3D")) return Number(t.interp, at, kind == kPlanarKind && (motion & 1) ? 1 : 0);
  if (TrkIs(name, "plnRefFrame")) return Number(t.interp, at, t.f >= 0 ? t.db->FindPlanarKeyFrame(t.row, t.f) : -1);
  return nullptr;
}

}  // namespace

TmsRef* TrkFrameAttr(Tamsel* interp, QilI* db, int row, const char* name, int at) {
  TrkFrame t(interp, db, row);
  if (TmsRef* r = TrackedState(t, name, at)) return r;
  if (TmsRef* r = PlanarKind(t, name, at)) return r;
  if (TmsRef* r = PlanarPose3D(t, name, at)) return r;
  if (TrkIs(name, "pointingDirection")) return PointingDirection(t, at);
  if (TmsRef* r = FittedPlanarPose(t, name, at)) return r;
  return Illumination(t, name, at);
}
