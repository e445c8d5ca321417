// Light rows, colours and transforms, and the position solve from shadow
// rays over solved trackers of a known light.
#include "scene/lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lightsolve.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Builds lights in a fresh scene and compares what the light functions return with positions
// worked out by hand or by a second method. Tracker makes a solved point, AddRay appends a ray
// between two such points, and AddShadow places the points so that the ray's line passes through a
// chosen light position. Solve then runs SolveLightPosition on the light. Trackers and rays are
// rows of the one scene, so a ray refers to its ends by tracker row and the trackers must exist
// before it.
class LightTest : public ::testing::Test {
protected:
  LightTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    // The frame count is larger than the range in use: Start and Stop limit the shot to frames 0
    // to 9.
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
  }
  void TearDown() override { scene.mondoDepth--; }

  int Tracker(const Vector& at) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, at, 1);
    return t;
  }
  void AddRay(int light, int s, int t, double d = 0) {
    // The count before the insertion is the index of the new last ray, which SetLightRay then
    // fills.
    const int i = LightRayCount(&scene, light);
    InsertLightRay(&scene, light, i);
    SetLightRay(&scene, light, i, s, t, d);
  }
  // A shadow ray through the light: source between light and target.
  void AddShadow(int light, const Vector& lightPos, const Vector& target, double d = 0) {
    // The source is the midpoint, so the line from the target through it reaches the light at
    // twice the distance. For a light at (2, 5, -3) and a target at the origin the source is (1,
    // 2.5, -1.5).
    const Vector src{(lightPos.x + target.x) / 2, (lightPos.y + target.y) / 2,
                     (lightPos.z + target.z) / 2};
    AddRay(light, Tracker(src), Tracker(target), d);
  }
  Vector Solve(int light, bool* ok, int frame = 0) {
    // The starting value shows whether a failed solve has written to its output.
    Vector v{-7, -7, -7};
    *ok = SolveLightPosition(&scene, light, frame, &v);
    return v;
  }

  QilI scene;
  ObjRef cam;
};

// A tolerance of 0 demands equal values, which the callers use for stored or untouched numbers.
void ExpectNear(const Vector& got, const Vector& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(LightTest, NewLightTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> have;
    const char* next;
  };
  const Case cases[] = {
      {{}, "Light01"},
      {{"Light01", "Light03"}, "Light02"},
      {{"Light02"}, "Light01"},
      {{"Light010"}, "Light01"},  // names are compared whole
  };
  for (const Case& c : cases) {
    while (scene.GetSafeCount(A_LIGHT) > 0) scene.Delete(1, A_LIGHT, 0);
    // CreateLight gives a name of its own, which is replaced at once. For the second case the rows
    // become Light01 and Light03 before the next light is made, and that one fills the gap with
    // Light02.
    for (const std::string& name : c.have) SetLightName(&scene, CreateLight(&scene), name.c_str());
    Str got;
    GetLightName(&scene, CreateLight(&scene), &got);
    EXPECT_STREQ(got.Text(), c.next);
  }
}

TEST_F(LightTest, LongNamesAreKeptAndFoundWhole) {
  // The two names differ only in their last character, so cutting either one short would make the
  // lookup return the wrong row or none.
  const std::string longName(3000, 'q');
  const int a = CreateLight(&scene);
  SetLightName(&scene, a, longName.c_str());
  const int b = CreateLight(&scene);
  SetLightName(&scene, b, (longName + "x").c_str());
  Str got;
  GetLightName(&scene, b, &got);
  EXPECT_EQ(got.Len(), 3001);
  EXPECT_EQ(FindLightByName(&scene, longName.c_str()), a);
  EXPECT_EQ(FindLightByName(&scene, (longName + "x").c_str()), b);
}

TEST_F(LightTest, ColourKeysAndPacking) {
  const int l = CreateLight(&scene);
  double rgb[3];
  // A light without colour keys is white on whichever frame is asked for, here 37.
  GetLightColorAt(&scene, l, 37, rgb);
  ExpectNear({rgb[0], rgb[1], rgb[2]}, {1, 1, 1}, 0);
  EXPECT_EQ(GetLightColorRGB(&scene, l, 0), 0xFFFFFF);
  EXPECT_FALSE(LightColorIsAnimated(&scene, l));

  // Red sits in the low byte: 0x0000FF stores 1.0 in IllumR and 0.0 in IllumB. Setting a colour
  // puts one key in each of the three channels, which is what makes the colour count as animated.
  SetLightColorRGB(&scene, l, 10, 0x0000FF);
  EXPECT_TRUE(LightColorIsAnimated(&scene, l));
  for (int field : {LightRowF::IllumR, LightRowF::IllumG, LightRowF::IllumB})
    ASSERT_EQ(scene.GetCount(A_LIGHT, l, field), 1);
  GenKey k;
  scene.Get(DT_GENKEY, &k, sizeof k, A_LIGHT, l, LightRowF::IllumR, 0);
  EXPECT_EQ(k.frame, 10);
  EXPECT_EQ(k.x, 1.0);
  scene.Get(DT_GENKEY, &k, sizeof k, A_LIGHT, l, LightRowF::IllumB, 0);
  EXPECT_EQ(k.x, 0.0);
  EXPECT_EQ(GetLightColorRGB(&scene, l, 10), 0x0000FF);

  // Brighter than white packs as full, darker than black as none.
  const double over[3] = {1.7, -0.5, 0.5};
  // Each channel is clamped, then scaled and rounded to a byte: 1.7 gives FF, -0.5 gives 00, and
  // 0.5 gives 127.5, rounded up to 80 hex. With blue in the high byte this packs as 0x8000FF.
  SetLightColor(&scene, l, 10, over);
  EXPECT_EQ(GetLightColorRGB(&scene, l, 10), 0x8000FF);

  ClearLightColorKeys(&scene, l);
  EXPECT_FALSE(LightColorIsAnimated(&scene, l));
  EXPECT_EQ(GetLightColorRGB(&scene, l, 10), 0xFFFFFF);
}

TEST_F(LightTest, FarAwayLightAxesPointAtIt) {
  struct Case {
    Vector pos;
    Vector x, y, z;
  };
  // The z axis is the unit vector to the position, and y is z cross x. For (0, 0, -5), z is (0, 0,
  // -1) and x stays (1, 0, 0), so y is (0, -1, 0). A position along x would make that x axis
  // parallel to z, so (0, 1, 0) takes its place. A zero position has no direction, which leaves y
  // and z zero.
  const Case cases[] = {
      {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, -5}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  const int l = CreateLight(&scene);
  scene.SetInt(1, A_LIGHT, l, LightF::AtInfinity);
  // Time mode 2 makes the transform use the stored FixedPos, so the axes can be checked without
  // rays.
  scene.SetInt(2, A_LIGHT, l, LightF::TimeMode);
  for (const Case& c : cases) {
    scene.Set(DT_VECTOR, &c.pos, sizeof c.pos, A_LIGHT, l, LightF::FixedPos);
    Transform t;
    GetLightXform(&scene, l, 0, &t);
    // The transform holds the axes in m[0] to m[8], three numbers each in the order x, y, z, and
    // the position in m[9] to m[11].
    ExpectNear({t.m[0], t.m[1], t.m[2]}, c.x, 1e-12);
    ExpectNear({t.m[3], t.m[4], t.m[5]}, c.y, 1e-12);
    ExpectNear({t.m[6], t.m[7], t.m[8]}, c.z, 1e-12);
    ExpectNear({t.m[9], t.m[10], t.m[11]}, c.pos, 0);
  }
}

TEST_F(LightTest, LockKeepsTheStoredPositionOverASolvableLight) {
  const int l = CreateLight(&scene);
  const Vector at{1, 2, 3}, stored{9, 9, 9};
  // The two rays cross at the light, so a solve would succeed in each mode. Only mode 2 may return
  // the stored point instead.
  AddShadow(l, at, {0, 0, 0});
  AddShadow(l, at, {4, 0, 0});
  scene.Set(DT_VECTOR, &stored, sizeof stored, A_LIGHT, l, LightF::FixedPos);
  for (int mode : {0, 1, 2}) {
    scene.SetInt(mode, A_LIGHT, l, LightF::TimeMode);
    Transform t;
    GetLightXform(&scene, l, 0, &t);
    ExpectNear({t.m[9], t.m[10], t.m[11]}, mode == 2 ? stored : at, 1e-9);
    ExpectNear({t.m[0], t.m[4], t.m[8]}, {1, 1, 1}, 0);  // a point light is not turned
  }
}

TEST_F(LightTest, OneShadowRayNeedsADistance) {
  const int l = CreateLight(&scene);
  bool ok = true;
  Solve(l, &ok);
  EXPECT_FALSE(ok);  // no rays
  // The source is 5 from the target, a unit direction of (0, 0.6, 0.8). A distance of 10 therefore
  // puts the light at (0, 6, 8), beyond the source.
  const int s = Tracker({0, 3, 4}), t = Tracker({0, 0, 0});
  AddRay(l, s, t);
  Vector v = Solve(l, &ok);
  EXPECT_FALSE(ok);
  ExpectNear(v, {-7, -7, -7}, 0);  // untouched
  SetLightRay(&scene, l, 0, s, t, 10);
  v = Solve(l, &ok);
  ASSERT_TRUE(ok);
  ExpectNear(v, {0, 6, 8}, 1e-9);  // 10 from the target towards the source
}

TEST_F(LightTest, CrossingRaysGiveTheirCrossing) {
  const Vector at{2, 5, -3};
  const int l = CreateLight(&scene);
  // The lines meet in one point, so the least-squares answer is exact up to rounding.
  AddShadow(l, at, {0, 0, 0});
  AddShadow(l, at, {7, 1, 2});
  AddShadow(l, at, {-3, 2, 9});
  bool ok = false;
  Vector v = Solve(l, &ok);
  ASSERT_TRUE(ok);
  ExpectNear(v, at, 1e-9);
  // All frames over static trackers merges repeated rays into planes; the
  // light still lies where they cross.
  v = Solve(l, &ok, -1);
  ASSERT_TRUE(ok);
  ExpectNear(v, at, 1e-9);
}

// The least-squares point of lines: sum (I - d dᵀ) x = sum (I - d dᵀ) p.
Vector NearestToLines(const std::vector<std::pair<Vector, Vector>>& lines) {
  double M[3][3] = {}, r[3] = {};
  for (const auto& [p, q] : lines) {
    double d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Without unit length, I - d dᵀ would not be a projection, and long rays would pull
    // differently from short ones.
    for (double& e : d) e /= l;
    const double pt[3] = {q.x, q.y, q.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // This entry belongs to the matrix that removes the part along the line, leaving the
        // offset at right angles to it.
        const double P = (i == j) - d[i] * d[j];
        M[i][j] += P;
        r[i] += P * pt[j];
      }
  }
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double D = det(M);
  double out[3];
  for (int c = 0; c < 3; ++c) {
    double A[3][3];
    // Column c of M gives way to the right-hand side, and the ratio of determinants is coordinate
    // c.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) A[i][j] = j == c ? r[i] : M[i][j];
    out[c] = det(A) / D;
  }
  return {out[0], out[1], out[2]};
}

TEST_F(LightTest, RandomRaysGiveTheLeastSquaresPoint) {
  // The fixed seed repeats the same generator output on each run, so a failure can be reproduced.
  std::mt19937 rng(167);
  std::uniform_real_distribution<double> u(-10, 10);
  const int l = CreateLight(&scene);
  std::vector<std::pair<Vector, Vector>> lines;
  for (int i = 0; i < 6; ++i) {
    const Vector a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)};
    AddRay(l, Tracker(a), Tracker(b));
    lines.emplace_back(a, b);
  }
  bool ok = false;
  const Vector v = Solve(l, &ok);
  ASSERT_TRUE(ok);
  ExpectNear(v, NearestToLines(lines), 1e-9);
}

TEST_F(LightTest, RaysNamingMissingTrackersCountAsNone) {
  const Vector at{1, 1, 1};
  const int l = CreateLight(&scene);
  AddShadow(l, at, {0, 0, 0});
  AddShadow(l, at, {3, 0, 0});
  const int t = Tracker({5, 5, 5});
  // These become rays 2 to 4, after the two good ones. The checks below read back -1 for a row
  // past the table, and the solve has to rest on rays 0 and 1 alone.
  AddRay(l, 99999, t);  // a source row past the table, as a file could hold
  AddRay(l, t, -5);
  AddRay(l, t, 4096);
  EXPECT_EQ(LightRaySource(&scene, l, 2), -1);
  EXPECT_EQ(LightRayTarget(&scene, l, 4), -1);
  bool ok = false;
  const Vector v = Solve(l, &ok);
  ASSERT_TRUE(ok);
  ExpectNear(v, at, 1e-9);
}

TEST_F(LightTest, FarAwayLightLiesOnTheSourceSideAtTheWorldSize) {
  scene.SetDouble(25, A_OBJ, cam.row, ObjF::WorldSize);
  const int l = CreateLight(&scene);
  scene.SetInt(1, A_LIGHT, l, LightF::AtInfinity);
  // Either order of the same trackers: the light follows the source.
  const int a = Tracker({1, 2, 2}), b = Tracker({0, 0, 0});
  for (int flip : {0, 1}) {
    // The ray of the first pass is removed, so that each pass solves from a single ray at index 0.
    if (LightRayCount(&scene, l)) DeleteLightRay(&scene, l, 0);
    AddRay(l, flip ? b : a, flip ? a : b, 5);  // a distance means nothing here
    bool ok = false;
    const Vector v = Solve(l, &ok);
    ASSERT_TRUE(ok);
    // The vector (1, 2, 2) has length 3, so scaling it to the world size of 25 gives 25/3 times
    // (1, 2, 2). Swapping source and target changes only the sign.
    const double s = flip ? -25.0 / 3 : 25.0 / 3;
    ExpectNear(v, {s, 2 * s, 2 * s}, 1e-9);
  }
}

TEST_F(LightTest, RaysAreEditedAsOne) {
  const int l = CreateLight(&scene);
  const int a = Tracker({0, 0, 0}), b = Tracker({1, 0, 0});
  AddRay(l, a, b, 2);
  // Inserting in front moves the old ray to index 1. Source, target and distance have to shift
  // together, which the deletion below shows by bringing back a, b and 2 at index 0.
  InsertLightRay(&scene, l, 0);
  EXPECT_EQ(LightRayCount(&scene, l), 2);
  EXPECT_EQ(LightRaySource(&scene, l, 0), -1);
  EXPECT_EQ(LightRayTarget(&scene, l, 0), -1);
  EXPECT_EQ(LightRayDistance(&scene, l, 0), 0);
  DeleteLightRay(&scene, l, 0);
  EXPECT_EQ(LightRaySource(&scene, l, 0), a);
  EXPECT_EQ(LightRayTarget(&scene, l, 0), b);
  EXPECT_EQ(LightRayDistance(&scene, l, 0), 2);
}

}  // namespace
