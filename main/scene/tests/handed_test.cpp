// Axis modes and pose conversions: the mode tables, the fixed examples, and
// round trips of random poses against an independently built ground truth.
#include "scene/handed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/types/fields.h"
#include "scene/scene.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
// Products of a few sines and cosines: a few ulps of 1.
constexpr double kRotTol = 1e-12;
// Angles recovered through atan2 near (but not at) the pole lose digits as
// 1/cos(tilt); the random tilts stay 0.5° away from it.
constexpr double kAngleTol = 1e-9;
// Meant for coordinates near 1. The random round trip multiplies it by 100, as its positions run
// to 100 in size.
constexpr double kPosTol = 1e-12;

void Mul3(const double* a, const double* b, double* out) {
  // The product is built in a local array, so out may be the same matrix as a or b. Truth depends
  // on this when it multiplies into m in place.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  for (int i = 0; i < 9; ++i) out[i] = r[i];
}
// Elementary rotations for row vectors, as a textbook writes them.
void Rx(double a, double* m) {
  // With row vectors, row i is the image of axis i: a positive angle turns +Y towards +Z here, +Z
  // towards +X in Ry and +X towards +Y in Rz.
  const double r[9] = {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
  for (int i = 0; i < 9; ++i) m[i] = r[i];
}
void Ry(double a, double* m) {
  const double r[9] = {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)};
  for (int i = 0; i < 9; ++i) m[i] = r[i];
}
void Rz(double a, double* m) {
  const double r[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) m[i] = r[i];
}
// Ground truth: object Ry(roll)·Rx(tilt)·Rz(pan); camera
// Rz(roll)·Rx(tilt)·Ry(pan) then the Y-up to Z-up carry.
void Truth(bool camera, const double* ang, double* m) {
  double a[9], b[9], c[9];
  // The angles come as tilt, pan, roll. A row vector meets the leftmost matrix first, so the roll
  // is applied first and the pan last.
  if (camera) {
    Rz(ang[2], a), Rx(ang[0], b), Ry(ang[1], c);
  } else {
    Ry(ang[2], a), Rx(ang[0], b), Rz(ang[1], c);
  }
  Mul3(a, b, m);
  Mul3(m, c, m);
  if (camera) {
    // Row 1 sends +Y to +Z and row 2 sends +Z to -Y, which stands a Y-up camera in the Z-up scene.
    const double k[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    Mul3(m, k, m);
  }
}

class HandedTest : public ::testing::Test {
 protected:
  HandedTest() {
    scene.mondoDepth = 1;  // no hold needed
    scene.NewNodeTab(A_SCENE);
  }
  // Stores the mode in the scene. The conversions read it from there when they are called with
  // mode -1.
  void SetAxisMode(int mode) { scene.SetInt(mode, A_SCENE, ScnF::AxisMode); }
  Scene scene;
};

TEST_F(HandedTest, ModeTablesMapPoints) {
  struct Case {
    int mode;
    double display[3];   // what the user sees
    double internal[3];  // the same point inside
  };
  // Mode 1: display (1, 2, 3) is internal (1, -3, 2); internal (1, 2, 3)
  // shows as (1, 3, -2). Mode 2 swaps y and z both ways.
  const Case cases[] = {{0, {1, 2, 3}, {1, 2, 3}},
                        {1, {1, 2, 3}, {1, -3, 2}},
                        {1, {1, 3, -2}, {1, 2, 3}},
                        {2, {1, 2, 3}, {1, 3, 2}},
                        {2, {1, 3, 2}, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetAxisMode(c.mode);
    for (int camera = 0; camera < 2; ++camera) {
      Transform t{};
      // Null angles leave the rotation alone, so only m[9] to m[11] are written. Exact comparison
      // works because the modes only swap and negate coordinates.
      AxisPoseToMatrix(&scene, &t, camera, c.display, nullptr, -1);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(t.m[9 + j], c.internal[j]) << j;
      double back[3];
      AxisMatrixToPose(&scene, &t, camera, back, nullptr, -1);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(back[j], c.display[j]) << j;
    }
    Transform in, out;
    EXPECT_EQ(GetAxisModeTransform(&scene, &in, &out, -1), c.mode);
    Transform prod;
    // The two transforms must undo each other: ones at 0, 4 and 8, zeros elsewhere, including the
    // position in 9 to 11. A -0.0 from a negation still compares equal to 0.
    XformMul(&prod, &in, &out);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(prod.m[i], i < 9 && i % 4 == 0 ? 1.0 : 0.0) << i;
  }
}

TEST_F(HandedTest, ZeroAngles) {
  Transform t{};
  const double zero[3] = {0, 0, 0};
  // The scene may be null here because the mode is given as 0 and nothing has to be looked up.
  AxisPoseToMatrix(nullptr, &t, 1, nullptr, zero, 0);
  // The camera's local -Z along internal +Y, local +Y along internal +Z.
  const double cam[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], cam[i]) << i;
  AxisPoseToMatrix(nullptr, &t, 0, nullptr, zero, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], i % 4 == 0 ? 1.0 : 0.0) << i;
}

TEST_F(HandedTest, StraightUpFoldsRollIntoPan) {
  struct Case {
    int camera;
    double panDeg;  // expected after the round trip
  };
  // At 90° tilt, pan and roll turn about the same axis and only their combination can be
  // recovered. For an object they add, 30 + 20 = 50; for a camera they oppose, 30 - 20 = 10.
  const Case cases[] = {{0, 50}, {1, 10}};
  for (const Case& c : cases) {
    const double ang[3] = {90 * kDeg, 30 * kDeg, 20 * kDeg};
    Transform t{};
    AxisPoseToMatrix(nullptr, &t, c.camera, nullptr, ang, 0);
    double back[3];
    AxisMatrixToPose(nullptr, &t, c.camera, nullptr, back, 0);
    // The tolerance is wider than kAngleTol because this pose sits on the pole itself. The roll is
    // still compared exactly: it must come back as a plain 0.
    EXPECT_NEAR(back[0], 90 * kDeg, 1e-7) << c.camera;
    EXPECT_NEAR(back[1], c.panDeg * kDeg, 1e-7) << c.camera;
    EXPECT_EQ(back[2], 0) << c.camera;
  }
}

TEST_F(HandedTest, PartsAreKeptWhenOnlyTheOtherIsGiven) {
  Transform t;
  // Each element gets its own value that no rotation could hold, so a write to the wrong part is
  // noticed.
  for (int i = 0; i < 12; ++i) t.m[i] = 100 + i;
  const double pos[3] = {1, 2, 3};
  AxisPoseToMatrix(nullptr, &t, 0, pos, nullptr, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], 100 + i);
  const double ang[3] = {0.1, 0.2, 0.3};
  // Goes into the same transform, so the position checked next is the one left by the first call.
  AxisPoseToMatrix(nullptr, &t, 0, nullptr, ang, 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(t.m[9 + j], pos[j]);
}

TEST_F(HandedTest, RandomPosesRoundTripInEveryMode) {
  // The fixed seed makes the poses the same on each run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  // The turns stop short of 180°, where an angle could come back with the opposite sign and still
  // mean the same rotation.
  std::uniform_real_distribution<double> tilt(-89.5 * kDeg, 89.5 * kDeg),
      turn(-179.9 * kDeg, 179.9 * kDeg), place(-100, 100);
  for (int mode = 0; mode < 3; ++mode) {
    SetAxisMode(mode);
    for (int camera = 0; camera < 2; ++camera) {
      for (int n = 0; n < 500; ++n) {
        const double ang[3] = {tilt(rng), turn(rng), turn(rng)};
        const double pos[3] = {place(rng), place(rng), place(rng)};
        SCOPED_TRACE(::testing::Message() << "mode " << mode << " camera " << camera << " angles "
                                          << ang[0] << "," << ang[1] << "," << ang[2]);
        Transform t{};
        AxisPoseToMatrix(&scene, &t, camera, pos, ang, -1);
        double truth[9];
        // The truth takes no mode: the same angles must give the same rotation in each mode, and
        // only the position is remapped.
        Truth(camera, ang, truth);
        for (int i = 0; i < 9; ++i) ASSERT_NEAR(t.m[i], truth[i], kRotTol) << i;
        double backPos[3], backAng[3];
        AxisMatrixToPose(&scene, &t, camera, backPos, backAng, -1);
        for (int j = 0; j < 3; ++j) {
          // The assertions end the test at the first bad pose, whose mode and angles the trace
          // prints, and so avoid thousands of repeated failures.
          ASSERT_NEAR(backAng[j], ang[j], kAngleTol) << j;
          ASSERT_NEAR(backPos[j], pos[j], kPosTol * 100) << j;
        }
      }
    }
  }
}

TEST_F(HandedTest, AnglesDoNotDependOnTheMode) {
  const double ang[3] = {0.3, -1.2, 2.0};
  Transform ref{};
  AxisPoseToMatrix(nullptr, &ref, 1, nullptr, ang, 0);
  for (int mode = 1; mode < 3; ++mode) {
    Transform t{};
    AxisPoseToMatrix(nullptr, &t, 1, nullptr, ang, mode);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], ref.m[i]);
  }
}

TEST(HandedDeathTest, ModeOutsideTheTableIsAnInvariant) {
  Transform t;
  // 3 is the first mode past the table. The other call uses -2, because -1 is a legal argument
  // that means the scene's own mode. Each call asks for just one of the two transforms.
  EXPECT_DEATH(GetAxisModeTransform(nullptr, &t, nullptr, 3), "handed");
  EXPECT_DEATH(GetAxisModeTransform(nullptr, nullptr, &t, -2), "handed");
}

TEST(HandedGuard, OutsideModesAreRefusedWhereRead) {
  // A mode read from outside falls back to 0 where the conversions would stop the program. Here -1
  // is refused too: it has a meaning as an argument, not as a stored mode.
  EXPECT_EQ(ValidAxisMode(2, "test"), 2);
  EXPECT_EQ(ValidAxisMode(3, "test"), 0);
  EXPECT_EQ(ValidAxisMode(-1, "test"), 0);
}

}  // namespace
