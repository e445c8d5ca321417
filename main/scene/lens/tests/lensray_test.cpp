// The camera ray through an image position: its direction, distorted back
// through the camera's lens, lands on the position it came from; placed by
// the camera's pose; none without a pose or a field of view. A world point
// projected into the image goes through the same lens, or the 360-degree
// mapping.
#include "scene/lens/lensray.h"

#include <gtest/gtest.h>

#include <cmath>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr double kTau = 0.6, kAspect = 1.5;

class LensRayTest : public ::testing::Test {
protected:
  LensRayTest() : scene(1) {}
  void SetUp() override {
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&scene);
    scene.mondoDepth++;
    SetPose(Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
    scene.SetObjSolvedFOV(cam, 0, 1, 2 * std::atan(kTau));
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override { scene.mondoDepth--; }
  void SetPose(const Transform& x, int state = 2) {
    OldTransformKey k{x, state, DefaultPathKeyTypes};
    scene.SetObjPose(cam, 0, &k, kPathSeed);
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(LensRayTest, DirectionsDistortBackOntoTheirImagePositions) {
  scene.SetDouble(0.12, A_OBJ, cam.row, ObjF::Distortion);
  LensParams lens;
  scene.GetObjLens(cam, 0, &lens);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, lens, kAspect);
  ASSERT_EQ(engine.identity, 0);
  const double positions[][2] = {{0.7, -0.4}, {-0.9, 0.8}, {0.1, 0.05}};
  for (const auto& uv : positions) {
    Vector o, d;
    ASSERT_TRUE(CameraRayThrough(&scene, cam, 0, uv[0], uv[1], &o, &d));
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-12);
    ASSERT_LT(d.z, 0);
    // Back to ideal image coordinates, then through the lens.
    const double ideal[2] = {d.x / (-d.z * kTau), -kAspect * d.y / (-d.z * kTau)};
    EXPECT_GT(std::fabs(ideal[0] - uv[0]), 1e-4) << "the lens moved the point";
    double image[2];
    engine.Distort(nullptr, ideal[0], ideal[1], 1 / kTau, image);
    EXPECT_NEAR(image[0], uv[0], 1e-9);
    EXPECT_NEAR(image[1], uv[1], 1e-9);
  }
}

TEST_F(LensRayTest, PoseCarriesTheRayAndInvalidCamerasGiveNone) {
  // A quarter turn about z at (1, 2, 3): the camera's +X looks along world +Y.
  SetPose(Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3}});
  Vector o, d;
  ASSERT_TRUE(CameraRayThrough(&scene, cam, 0, 1, 0, &o, &d));
  EXPECT_NEAR(o.x, 1, 1e-15);
  EXPECT_NEAR(o.y, 2, 1e-15);
  EXPECT_NEAR(o.z, 3, 1e-15);
  const double n = std::sqrt(kTau * kTau + 1);
  EXPECT_NEAR(d.x, 0, 1e-15);
  EXPECT_NEAR(d.y, kTau / n, 1e-15);
  EXPECT_NEAR(d.z, -1 / n, 1e-15);

  Vector untouched{7, 7, 7};
  scene.SetObjSolvedFOV(cam, 0, 0, 0.9);
  EXPECT_FALSE(CameraRayThrough(&scene, cam, 0, 0, 0, &untouched, &untouched));
  scene.SetObjSolvedFOV(cam, 0, 1, 0.9);
  SetPose(Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 0);
  EXPECT_FALSE(CameraRayThrough(&scene, cam, 0, 0, 0, &untouched, &untouched));
  EXPECT_EQ(untouched.x, 7);
}

// Points along the rays through image positions project back onto those
// positions through a distorting lens, in front of the camera or behind it.
TEST_F(LensRayTest, WorldPointsProjectBackThroughTheLens) {
  SetPose(Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3}});
  const struct {
    const char* lens;
    double distortion;
  } kLenses[] = {{"pinhole", 0}, {"barrel", 0.12}, {"pincushion", -0.03}};
  const double positions[][2] = {{0.7, -0.4}, {-0.9, 0.8}, {0.1, 0.05}};
  for (const auto& l : kLenses) {
    scene.SetDouble(l.distortion, A_OBJ, cam.row, ObjF::Distortion);
    for (const auto& uv : positions) {
      Vector o, d;
      ASSERT_TRUE(CameraRayThrough(&scene, cam, 0, uv[0], uv[1], &o, &d));
      for (double along : {4.0, -4.0}) {
        const Vector x{o.x + along * d.x, o.y + along * d.y, o.z + along * d.z};
        double u = 7, v = 7;
        EXPECT_EQ(CameraProjectWorld(&scene, cam, 0, x, &u, &v), along > 0) << l.lens;
        if (along < 0) continue;
        EXPECT_NEAR(u, uv[0], 1e-9) << l.lens;
        EXPECT_NEAR(v, uv[1], 1e-9) << l.lens;
      }
    }
  }
  double u = 7, v = 7;
  scene.SetObjSolvedFOV(cam, 0, 1, 0);
  EXPECT_EQ(CameraProjectWorld(&scene, cam, 0, Vector{1, 2, -5}, &u, &v), 0);
  EXPECT_EQ(u, 7);
}

// A 360-degree shot maps by longitude across and latitude down, whatever the
// lens, and sees all round.
TEST_F(LensRayTest, WorldPointsOnA360ShotMapByLongitudeAndLatitude) {
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  scene.SetDouble(0.12, A_OBJ, cam.row, ObjF::Distortion);
  const struct {
    Vector world;
    double u, v;
  } kCases[] = {{{0, 0, -2}, 0, 0}, {{1, 0, -1}, 0.25, 0}, {{0, 1, -1}, 0, -0.5}, {{0, 0, 3}, 1, 0}, {{-1, 0, 0}, -0.5, 0}};
  for (const auto& c : kCases) {
    double u = 7, v = 7;
    EXPECT_EQ(CameraProjectWorld(&scene, cam, 0, c.world, &u, &v), 1);
    EXPECT_NEAR(u, c.u, 1e-12) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_NEAR(v, c.v, 1e-12) << c.world.x << " " << c.world.y << " " << c.world.z;
  }
}

}  // namespace
