// Object paths: pose entries both ways (the conversions themselves are
// tested with scene/handed), angle continuity, clamped reads, and the path
// interpolation of keys.
#include "scene/objaxs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Writes keys into a scene's object paths and reads them back through the pose, clamped, fallback
// and interpolation calls. The fixture builds a fresh scene with one camera and one extra object,
// and the tests work directly on that scene's seed and solved paths. Every angle is stored in
// radians, so the degree values in the tables go through this factor first.
constexpr double kDeg = 3.14159265358979323846 / 180;

class ObjPathTest : public ::testing::Test {
protected:
  ObjPathTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth = 1;  // the writes below need no hold
    obj = scene.NewObject(1);
  }
  QilI scene;
  ObjRef cam, obj;
};

TEST_F(ObjPathTest, PoseToEntryAndBackKeepsAngles) {
  struct Case {
    double tiltDeg, panDeg, rollDeg;
  };
  // The tilts stay inside ±90 degrees and the pans and rolls inside ±180, so each orientation is
  // expected back as the very angles that went in.
  const Case cases[] = {{10, 20, 30}, {-45, 170, -60}, {89, -120, 5}, {0, 0, 0}, {-80, 45, 179}};
  for (ObjRef o : {cam, obj}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "row " << o.row << " " << c.tiltDeg << "," << c.panDeg << "," << c.rollDeg);
      HexKey k{1, 2, 3, c.tiltDeg * kDeg, c.panDeg * kDeg, c.rollDeg * kDeg, 2, 63};
      scene.SetObjPathKey(o, 0, &k, kPathSeed);
      OldTransformKey pose;
      ASSERT_EQ(scene.GetObjPose(o, 0, &pose, kPathSeed), 2);
      scene.SetObjPose(o, 0, &pose, kPathSeed);
      HexKey back;
      scene.GetObjPathKey(o, 0, &back, kPathSeed);
      EXPECT_NEAR(back.tilt, k.tilt, 1e-12);
      EXPECT_NEAR(back.pan, k.pan, 1e-12);
      EXPECT_NEAR(back.roll, k.roll, 1e-12);
      EXPECT_EQ(back.x, 1);
      EXPECT_EQ(back.z, 3);
      EXPECT_EQ(back.state, 2);
    }
  }
}

TEST_F(ObjPathTest, PanKeepsGrowingPast180) {
  HexKey k{0, 0, 0, 0, 175 * kDeg, 0, 2, 63};
  scene.SetObjPathKey(cam, 0, &k, kPathSeed);
  // 185 and -175 degrees are the same orientation. The expected 185 continues from frame 0 by 10
  // degrees, where -175 would be a jump of 350.
  HexKey next{0, 0, 0, 0, 185 * kDeg, 0, 2, 63};
  OldTransformKey pose;
  scene.SetObjPathKey(cam, 1, &next, kPathSeed);
  scene.GetObjPose(cam, 1, &pose, kPathSeed);
  scene.SetObjPose(cam, 1, &pose, kPathSeed);
  HexKey back;
  scene.GetObjPathKey(cam, 1, &back, kPathSeed);
  EXPECT_NEAR(back.pan, 185 * kDeg, 1e-12);
}

TEST_F(ObjPathTest, ReadsPastTheEndReadTheLastEntry) {
  for (int f = 0; f < 100; ++f) {
    HexKey k{static_cast<double>(f), 0, 0, 0, 0, 0, 1, 0};
    scene.SetObjPathKey(cam, f, &k, kPathSolved);
  }
  HexKey k;
  EXPECT_EQ(scene.GetObjPathKey(cam, 500, &k, kPathSolved), 1);
  EXPECT_EQ(k.x, 99);
  FOVKey fov{0.5, 1, 0};
  // The entry goes to frame 3, so the read at frame 50 lies past the end and must be clamped.
  scene.Set(DT_FOVKEY, &fov, sizeof fov, A_OBJ, cam.row, ObjF::SolvedFov, 3);
  double v;
  EXPECT_EQ(scene.GetObjSolvedFOV(cam, 50, &v), 1);
  EXPECT_EQ(v, 0.5);
}

TEST_F(ObjPathTest, WhichTwoFallsBackToTheSeed) {
  HexKey k;
  EXPECT_EQ(scene.GetObjPathKey(cam, 0, &k, kPathSolvedElseSeed), 2);  // solved path empty
  EXPECT_EQ(k.y, -100);
  // An entry that exists but has state 0 counts as missing too, so the read still falls through to
  // the seed.
  HexKey empty{};
  scene.SetObjPathKey(cam, 0, &empty, kPathSolved);
  EXPECT_EQ(scene.GetObjPathKey(cam, 0, &k, kPathSolvedElseSeed), 2);
  EXPECT_EQ(k.z, 10);
}

TEST_F(ObjPathTest, InterpolatesKeysLinearAndSpline) {
  auto key = [&](int f, double x, int types) {
    HexKey k{x, 0, 0, 0, 0, 0, 2, types};
    scene.SetObjPathKey(cam, f, &k, kPathSeed);
  };
  // The new scene already has a seed entry, which would otherwise act as a further key.
  scene.Delete(scene.GetCount(A_OBJ, cam.row, ObjF::SeedPath), A_OBJ, cam.row, ObjF::SeedPath, 0);
  key(0, 0, 0);
  key(4, 10, 0);
  key(8, 0, 0);
  scene.InterpolateObjPath(cam, 1, 0);
  HexKey k;
  scene.GetObjPathKey(cam, 2, &k, kPathSeed);
  // For keys 0, 10, 0 at frames 0, 4, 8 the second derivative at frame 4 is -1.875, which gives 5
  // + 1.875 = 6.875 at frame 2.
  EXPECT_GT(k.x, 5.0);  // the natural spline bulges above the line
  key(4, 10, 1);       // linear in x: two lines
  scene.InterpolateObjPath(cam, 1, 0);
  scene.GetObjPathKey(cam, 2, &k, kPathSeed);
  EXPECT_NEAR(k.x, 5.0, 1e-12);
  scene.GetObjPathKey(cam, 9, &k, kPathSeed);
  EXPECT_EQ(k.x, 0);
  // State 1 instead of the key's 2 shows an entry filled in after the last key, not a clamped read
  // of frame 8.
  EXPECT_EQ(k.state, 1);
}

}  // namespace
