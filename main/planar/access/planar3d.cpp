// A planar tracker's rectangle in space: its pose in world, camera or object
// terms, its field of view and aspect, and moving the tracker to an image
// position. Members of TrackerAccess, built with the scene objects.
#include <cmath>

#include "core/transform.h"
#include "planar/pose/cornermap.h"
#include "planar/pose/planarpose.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Recovers a rectangle's pose from its four image corners and scales it to scene units. One view
// fixes shape and direction but not size, so the size is settled at the tracker's main frame and
// reused at the requested frame. The field of view and aspect queries use the same corner solve,
// mixed with values the motion bits declare known. The mover measures how far the tracker's centre
// is from a target and shifts corner or search keys by that amount.
constexpr int kMotion3D = 0x01, kMotionKnownFov = 0x20, kMotionKnownAspect = 0x40;

int IntOr(Scene* db, int fallback, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field)
                                                        : fallback;
}
double DoubleOr(Scene* db, double fallback, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_DBL ? db->GetDouble(A_TRACKER, t, field)
                                                        : fallback;
}

double Len(double x, double y) { return std::sqrt(x * x + y * y); }

// Width over height of the image quad in square units; 1 when degenerate.
double QuadAspect(const double* uv, double a) {
  // Corners run in rows, 0-1 then 2-3, and v is divided by the image aspect so both axes share a
  // unit. With a = 2, a quad 1 wide and 1 high in image coordinates measures 1 by 0.5, an aspect
  // of 2.
  auto len = [&](int i, int j) {
    return Len(uv[2 * i] - uv[2 * j], (uv[2 * i + 1] - uv[2 * j + 1]) / a);
  };
  const double across = (len(0, 1) + len(2, 3)) / 2, down = (len(0, 2) + len(1, 3)) / 2;
  return across == 0 || down == 0 ? 1 : across / down;
}

// Distance from the camera centre to the rectangle's centre in pose units.
double CentreDepth(const PlanarPose& p) {
  // rscale is the reciprocal of the depth along the view axis, so 0.5 means a depth of 2.
  const double z = 1 / p.rscale;
  return std::sqrt(p.x * p.x + p.y * p.y + z * z);
}

}  // namespace

// Mode 0 gives the pose in the world, 2 relative to the owning object, and other values leave it
// in the camera. Any output may be null, and a return of 0 leaves them all untouched.
int TrackerAccess::GetPlanar3DPose(int t, int f, int mode, Transform* xform, double* fov,
                                   double* width, double* height) {
  Scene* db = Db();
  if (IntOr(db, -1, t, TrkF::Kind) != 4 || !(IntOr(db, 0, t, TrkF::PlanarMotion) & kMotion3D))
    return 0;
  if (!(GetKeyFlags(t, f) & kTrkValid) || IntOr(db, 0, t, TrkF::IsFar) != 0) return 0;
  QilI* q = Q();
  const int mainFrame = IntOr(db, 0, t, TrkF::PlanarMainFrame);
  const ObjRef object{db->GetInt(A_TRACKER, t, TrkF::Owner)};
  const ObjRef camera = q->GetObjCamera(object);
  const int shot = db->GetInt(A_OBJ, camera.row, ObjF::Shot);
  double a = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  if (!(a > 0)) a = 1;

  double uv[8];
  GetPlanarCorners(t, mainFrame, nullptr, nullptr, uv);
  PlanarPose p0;
  const bool mainPose = PlanarPoseFromCorners(uv, a, &p0) != kPoseNone;
  const double stored = DoubleOr(db, 0, t, TrkF::Planar3DHeight);
  double worldHeight = stored > 0 ? stored : 0;
  if (mainPose) {
    // A negative stored value is a width with its sign flipped: -6 at an aspect of 1.5 gives a
    // height of 4.
    if (stored < 0) worldHeight = -stored / p0.recaspect;
    Vector at;
    // A solved position overrides the stored size. The camera distance over the pose's own
    // distance is the scale: 20 units against 2 turns a pose height of 0.5 into 5.
    if (IntOr(db, 0, t, TrkF::SolveState) != 0 && GetWorldPos3D(t, mainFrame, &at)) {
      OldTransformKey cam;
      q->GetObjPose(camera, mainFrame, &cam, kPathSolvedElseSeed);
      const double d[3] = {at.x - cam.xform.m[9], at.y - cam.xform.m[10], at.z - cam.xform.m[11]};
      worldHeight =
          std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / CentreDepth(p0) * p0.height;
    }
    // With no size from either source, WorldSize serves as the camera distance instead.
    if (worldHeight == 0)
      worldHeight = db->GetDouble(A_OBJ, object.row, ObjF::WorldSize) / CentreDepth(p0) * p0.height;
  }
  if (worldHeight == 0) return 0;

  GetPlanarCorners(t, f, nullptr, nullptr, uv);
  PlanarPose p;
  if (PlanarPoseFromCorners(uv, a, &p) == kPoseNone) return 0;
  const double k = worldHeight / p.height;
  if (xform) {
    Transform plane;
    PlanarPoseToTransform(p, &plane);
    // Only the translation is scaled; scaling the other nine entries would put the size into the
    // axes.
    for (int i = 9; i < 12; ++i) plane.m[i] *= k;
    // The half turn about x takes the pose's camera axes (y down, depth
    // forward) to those camera poses are stored in.
    const Transform half{{1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0}};
    Transform c;
    XformMul(&c, &half, &plane);
    XformMul(&c, &c, &half);
    if (mode == 0 || mode == 2) {
      OldTransformKey cam;
      q->GetObjPose(camera, f, &cam, kPathSolvedElseSeed);
      XformMul(&c, &c, &cam.xform);
    }
    if (mode == 2) {
      OldTransformKey obj;
      q->GetObjPose(object, f, &obj, kPathSolvedElseSeed);
      Transform inv;
      XformInvert(&inv, &obj.xform);
      XformMul(&c, &c, &inv);
    }
    *xform = c;
  }
  if (fov) *fov = 2 * std::atan(p.rscale);
  if (width) *width = p.height * k * p.recaspect;
  // Comes out as worldHeight whatever the frame, since k was derived from this same p.height.
  if (height) *height = p.height * k;
  return 1;
}

// Zero stands for unknown in both outputs, and the result is 0 only when both stay unknown.
int TrackerAccess::GetPlanarFOVAspect(int t, int f, double* fovOut, double* aspectOut, double a) {
  Scene* db = Db();
  const int bits = IntOr(db, 0, t, TrkF::PlanarMotion);
  double fov = 0, aspect = 0;
  if (bits & kMotionKnownFov) {
    const ObjRef camera = Q()->GetObjCamera(ObjRef{db->GetInt(A_TRACKER, t, TrkF::Owner)});
    Q()->GetObjSeedFOV(camera, f, &fov);
  }
  if (bits & kMotionKnownAspect) aspect = GetAspect(t, f);
  const int mainFrame = IntOr(db, 0, t, TrkF::PlanarMainFrame);
  // What is still unknown comes from the main frame's corners; at the main frame itself it stays
  // zero.
  if (f != mainFrame && (fov == 0 || aspect == 0)) {
    double uv[8];
    GetPlanarCorners(t, mainFrame, nullptr, nullptr, uv);
    PlanarPose p;
    const int code = PlanarPoseFromCorners(uv, a, &p);
    if (fov == 0 && code == kPosePerspective) fov = 2 * std::atan(p.rscale);
    if (aspect == 0 && code != kPoseNone) aspect = p.recaspect;
  }
  if (fovOut) *fovOut = fov;
  if (aspectOut) *aspectOut = aspect;
  return fov != 0 || aspect != 0;
}

double TrackerAccess::GetPlanarAspect(int t, int f) {
  Scene* db = Db();
  if (IntOr(db, -1, t, TrkF::Kind) != 4) return GetAspect(t, 0);
  const int bits = IntOr(db, 0, t, TrkF::PlanarMotion);
  const double a = ShotAspect(t);
  double uv[8];
  GetPlanarCorners(t, f, nullptr, nullptr, uv);
  if (bits & kMotion3D) {
    PlanarPose p;
    // The measured aspect goes before the declared one here; GetPlanarMainAspect takes them in the
    // opposite order.
    if (PlanarPoseFromCorners(uv, a, &p) != kPoseNone && std::isfinite(p.recaspect))
      return p.recaspect;
    if (bits & kMotionKnownAspect) return GetAspect(t, f);
  }
  return QuadAspect(uv, a);
}

double TrackerAccess::GetPlanarMainAspect(int t) {
  Scene* db = Db();
  if (IntOr(db, -1, t, TrkF::Kind) != 4) return GetAspect(t, 0);
  const int bits = IntOr(db, 0, t, TrkF::PlanarMotion);
  const int mainFrame = IntOr(db, 0, t, TrkF::PlanarMainFrame);
  const double a = ShotAspect(t);
  double uv[8];
  GetPlanarCorners(t, mainFrame, nullptr, nullptr, uv);
  if (bits & kMotion3D) {
    if (bits & kMotionKnownAspect) return GetAspect(t, mainFrame);
    PlanarPose p;
    if (PlanarPoseFromCorners(uv, a, &p) != kPoseNone) return p.recaspect;
  }
  return QuadAspect(uv, a);
}

int TrackerAccess::MovePlanarTo(int t, int f, double u, double v, bool search) {
  if (RefuseLocked(t)) return 0;
  // A search move starts from tracked corners; a corner move uses f itself when corner 0 is keyed
  // there.
  const int from = !search && IsPlanarCornerKeyed(0, t, f) ? f : FindTrackedFrameNear(Q(), t, f);
  if (from < 0) return 0;
  Vector rec[4];
  int is3D = 0;
  double uv[8];
  GetPlanarCorners(t, from, rec, &is3D, uv);
  const Point centre = GetPlanarCenter(t);
  const double st[2] = {centre.x, centre.y};
  double c[2];
  ZPlaneToImage(st, &rec[0].x, is3D, c);
  const double du = u - c[0], dv = v - c[1];

  if (search) {
    double lo[2] = {uv[0] + du, uv[1] + dv}, hi[2] = {lo[0], lo[1]};
    for (int i = 1; i < 4; ++i) {
      lo[0] = std::fmin(lo[0], uv[2 * i] + du);
      hi[0] = std::fmax(hi[0], uv[2 * i] + du);
      lo[1] = std::fmin(lo[1], uv[2 * i + 1] + dv);
      hi[1] = std::fmax(hi[1], uv[2 * i + 1] + dv);
    }
    double su = 0, sv = 0;
    GetSearchSize(t, f, &su, &sv);
    // The search size is a full width and height, so half goes on each side. Corners spanning u
    // -0.1 to 0.3 with su 0.1 give -0.15 to 0.35.
    lo[0] -= su / 2;
    hi[0] += su / 2;
    lo[1] -= sv / 2;
    hi[1] += sv / 2;
    SetPlanarSearchKey(0, t, f, Point{lo[0], lo[1]});
    SetPlanarSearchKey(1, t, f, Point{hi[0], lo[1]});
    SetPlanarSearchKey(2, t, f, Point{lo[0], hi[1]});
    SetPlanarSearchKey(3, t, f, Point{hi[0], hi[1]});
    return 1;
  }
  if (is3D) {
    // The pose moves, so the corners keep the rectangle's perspective.
    const double a = ShotAspect(t);
    PlanarPose p;
    if (PlanarPoseFromCorners(uv, a, &p) == kPoseNone) return 0;
    p.x += du;
    // p.y is v divided by a, so the shift is added in v and divided back: with a = 2, 0.1 and dv
    // 0.2 give 0.2.
    p.y = (a * p.y + dv) / a;
    double records[12];
    PlanarCornersFromPose(p, records, uv, a);
  } else {
    for (int i = 0; i < 4; ++i) {
      uv[2 * i] += du;
      uv[2 * i + 1] += dv;
    }
  }
  for (int i = 0; i < 4; ++i) SetPlanarCornerKey(i, t, f, Point{uv[2 * i], uv[2 * i + 1]});
  return 1;
}
