// The zero-weighted tracker's 3-D position: the solves on hand-made
// observations, and the update over a scene with a solved camera path.
#include "tracker/zwtsolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/zwtupdate.h"

namespace {

constexpr double kU = 0.6;  // tan(fov / 2)
constexpr double kAspect = 1.5;

// A camera at (cx, cy, 0) looking down -Z (no rotation) seeing X.
ZwtObservation Seen(double cx, double cy, const double X[3], double weight = 1) {
  ZwtObservation o;
  o.weight = weight;
  o.aspect = kAspect;
  // P takes a world point to (u w, v w, w): x is divided by tan(fov / 2), y is also scaled by the
  // aspect and flipped because v runs down, and z is negated so that depth in front of the camera
  // is positive.
  const double scale[3] = {1 / kU, -kAspect / kU, -1};
  const double c[3] = {cx, cy, 0};
  for (int j = 0; j < 3; ++j) {
    o.P[3 * j + j] = scale[j];
    // The last row is minus the scaled centre, so the camera's own position maps to zero. A
    // rotation other than the identity would need a full matrix product here.
    o.P[9 + j] = -scale[j] * c[j];
    o.R[3 * j + j] = 1;
    o.origin[j] = c[j];
  }
  // For X = (0.3, -0.2, -5) seen from the origin, w = 5, u = 0.3 / 0.6 / 5 = 0.1 and v = 1.5 * 0.2
  // / 0.6 / 5 = 0.1.
  double w = -(X[2] - c[2]);
  o.u = (X[0] - cx) / kU / w;
  o.v = -kAspect * (X[1] - cy) / kU / w;
  PerspectiveRay(o.u, o.v, kU, kAspect, o.ray);
  return o;
}

TEST(ZwtSolve, OneFrameIsUnsolvedTwoAreExact) {
  const double X[3] = {0.3, -0.2, -5};
  std::vector<ZwtObservation> obs = {Seen(0, 0, X)};
  EXPECT_FALSE(SolveZwtNear(obs, {}, 10).solved);
  // The rays meet exactly at X, so the unequal weights 1, 3 and 0.5 must not move the answer.
  obs.push_back(Seen(1, 0.2, X, 3));
  obs.push_back(Seen(2, -0.1, X, 0.5));
  ZwtResult r = SolveZwtNear(obs, {}, 10);
  ASSERT_TRUE(r.solved);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.X[i], X[i], 1e-9);
  EXPECT_LT(r.error, 1e-9);
}

TEST(ZwtSolve, TwoEyesOfOneFrameAreEnough) {
  // A stereo pair seen in a single frame: one entry per eye, each with its
  // own aspect, solve the point.
  const double X[3] = {-0.4, 0.25, -6};
  ZwtObservation left = Seen(-0.03, 0, X), right = Seen(0.03, 0, X);
  right.aspect = 2;
  // P[4] is the v scale and has to change together with v. P[10] would need the same factor, but
  // it is zero because the camera sits at y = 0.
  right.P[4] *= 2 / kAspect;  // the right camera's image is wider
  right.v *= 2 / kAspect;
  ZwtResult r = SolveZwtNear({left, right}, {}, 10);
  ASSERT_TRUE(r.solved);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.X[i], X[i], 1e-9);
  EXPECT_LT(r.error, 1e-9);
}

TEST(ZwtSolve, NoParallaxIsRankDeficient) {
  const double X[3] = {0.3, -0.2, -5};
  // Three views from one place repeat the same ray, so the depth along it stays open however many
  // frames there are.
  std::vector<ZwtObservation> obs = {Seen(0, 0, X), Seen(0, 0, X), Seen(0, 0, X)};
  EXPECT_FALSE(SolveZwtNear(obs, {}, 10).solved);
}

TEST(ZwtSolve, LockedAxesTakeTheLockOrZero) {
  const double X[3] = {0.3, -0.2, -5};
  std::vector<ZwtObservation> obs = {Seen(0, 0, X), Seen(1, 0, X)};
  // Bits 1, 2 and 4 lock x, y and z to the given values; with bit 8 also set the locked axes go to
  // zero. Axes without their bit are not compared, so x and y of the last case are fillers.
  const struct {
    int bits;
    double want[3];
  } cases[] = {{7, {1, 2, 3}}, {15, {0, 0, 0}}, {4, {0, 0, 3}}};
  for (const auto& c : cases) {
    ZwtLocks l;
    l.bits = c.bits;
    l.value[0] = 1, l.value[1] = 2, l.value[2] = 3;
    ZwtResult r = SolveZwtNear(obs, l, 10);
    ASSERT_TRUE(r.solved);
    for (int i = 0; i < 3; ++i)
      if (c.bits & (1 << i)) { EXPECT_EQ(r.X[i], c.want[i]) << c.bits; }
  }
}

TEST(ZwtSolve, FarPointLiesAtWorldSize) {
  const double X[3] = {1, 2, -8};
  // The 0.01 step moves the seen x / z from -0.125 to 0.99 / -8 = -0.12375. A direction midway is
  // about 0.0006 off, within the 1e-3 allowed below.
  std::vector<ZwtObservation> obs = {Seen(0, 0, X), Seen(0.01, 0, X)};
  ZwtResult r = SolveZwtFar(obs, {}, 25, false);
  ASSERT_TRUE(r.solved);
  EXPECT_NEAR(std::sqrt(r.X[0] * r.X[0] + r.X[1] * r.X[1] + r.X[2] * r.X[2]), 25, 1e-9);
  EXPECT_NEAR(r.X[0] / r.X[2], X[0] / X[2], 1e-3);
  ZwtLocks l;
  // Even with x locked to 5 the result has to stay at distance 25.
  l.bits = 1;
  l.value[0] = 5;
  r = SolveZwtFar(obs, l, 25, false);
  EXPECT_NEAR(std::sqrt(r.X[0] * r.X[0] + r.X[1] * r.X[1] + r.X[2] * r.X[2]), 25, 1e-9);
  // No usable frame: still solved, at the origin.
  r = SolveZwtFar({}, {}, 25, false);
  EXPECT_TRUE(r.solved);
  EXPECT_EQ(r.X[0], 0);
}

TEST(ZwtSolve, SphericalRaysAndNearPoint) {
  double c[3];
  SphericalRay(0, 0, c);
  EXPECT_NEAR(c[2], -1, 1e-12);
  // u = 0.5 is a quarter turn to the right, so -1..1 spans the full circle.
  SphericalRay(0.5, 0, c);
  EXPECT_NEAR(c[0], 1, 1e-12);
  // Rays from two places through one point.
  const double X[3] = {2, 1, -3};
  std::vector<ZwtObservation> obs;
  for (double ox : {0.0, 1.0, -1.0}) {
    ZwtObservation o;
    o.R[0] = o.R[4] = o.R[8] = 1;
    o.origin[0] = ox;
    double d[3] = {X[0] - ox, X[1], X[2]};
    double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) o.ray[i] = d[i] / n;
    obs.push_back(o);
  }
  ZwtResult r = SolveZwt360Near(obs, {});
  ASSERT_TRUE(r.solved);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.X[i], X[i], 1e-9);
  EXPECT_LT(r.error, 1e-9);
}

// A new scene whose camera slides along x by 0.2 a frame over frames 0-9,
// and one tracker of it.
struct SlidingCamera {
  QilI scene{1};
  ObjRef cam;
  int t;
  SlidingCamera() {
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    // Raised for the life of the fixture and lowered in the destructor; the two have to stay
    // paired.
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f < 10; ++f) {
      OldTransformKey pose{};
      // m holds the rotation in 0-8 and the position from 9: here the identity and x = 0.2 f, the
      // same centre the tests pass to Seen.
      pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
      pose.xform.m[9] = 0.2 * f;
      pose.state = 1;
      scene.SetObjPose(cam, f, &pose, kPathSolved);
      // The full angle is stored, so tan(fov / 2) is kU again and the positions from Seen fit this
      // camera.
      scene.SetObjSolvedFOV(cam, f, 1, 2 * std::atan(kU));
    }
    t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
  }
  ~SlidingCamera() { scene.mondoDepth--; }
  Vector Solved() {
    Vector p;
    scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    return p;
  }
};

TEST(ZwtUpdate, DistortedShotIsSolvedThroughTheCamerasLens) {
  // A classic lens with a quadratic and a cubic term: the tracked positions
  // are the lens engine's own projections of X.
  const double X[3] = {0.9, -0.6, -4};
  for (const double quadratic : {0.12, -0.08}) {
    SlidingCamera c;
    c.scene.SetDouble(quadratic, A_OBJ, c.cam.row, ObjF::Distortion);
    c.scene.SetDouble(0.03, A_OBJ, c.cam.row, ObjF::Cubic);
    LensParams lens;
    c.scene.GetObjLens(c.cam, 0, &lens);
    SolverLensEng eng;
    SolverLensEng::Init(&eng, lens, kAspect);
    // With an identity lens the test would pass without any distortion being undone.
    ASSERT_FALSE(eng.identity);
    for (int f = 0; f < 10; ++f) {
      ZwtObservation o = Seen(0.2 * f, 0, X);
      double seen[2];
      eng.Distort(nullptr, o.u, o.v, 1 / kU, seen);
      c.scene.SetPos2D(c.t, f, 7, seen[0], seen[1], true, 0);
    }
    UpdateZWT(&c.scene, c.t);
    ASSERT_EQ(c.scene.GetInt(A_TRACKER, c.t, TrkF::SolveState), 1);
    const Vector p = c.Solved();
    EXPECT_NEAR(p.x, X[0], 1e-4) << quadratic;
    EXPECT_NEAR(p.y, X[1], 1e-4) << quadratic;
    EXPECT_NEAR(p.z, X[2], 1e-3) << quadratic;
    // Within a hundredth of a pixel of a 2000-pixel-wide image.
    EXPECT_LT(c.scene.GetDouble(A_TRACKER, c.t, TrkF::Error), 1e-5) << quadratic;
  }
}

TEST(ZwtUpdate, SceneTrackerWithOneUsableFrameIsWrittenUnsolved) {
  SlidingCamera c;
  QilI& scene = c.scene;
  const int t = c.t;
  const double X[3] = {0.3, -0.2, -5};
  Vector stale{9, 9, 9};
  // A solved state and position left from before: a failed update has to clear both, not leave
  // them standing.
  scene.SetSolvedPos3D(t, stale, 1);
  auto place = [&](int f) {
    ZwtObservation o = Seen(0.2 * f, 0, X);
    scene.SetPos2D(t, f, 7, o.u, o.v, true, 0);
  };
  place(3);
  UpdateZWT(&scene, t);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::SolveState), 0);
  Vector p;
  scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  EXPECT_EQ(p.x, 0);
  // Together with frame 3 this makes four views from x = 0 to 1.8, enough parallax to solve.
  for (int f : {0, 5, 9}) place(f);
  UpdateZWT(&scene, t);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::SolveState), 1);
  scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  // Positions are stored as floats: a few millionths.
  EXPECT_NEAR(p.x, X[0], 1e-5);
  EXPECT_NEAR(p.y, X[1], 1e-5);
  EXPECT_NEAR(p.z, X[2], 1e-4);
  EXPECT_LT(scene.GetDouble(A_TRACKER, t, TrkF::Error), 1e-6);
}

}  // namespace
