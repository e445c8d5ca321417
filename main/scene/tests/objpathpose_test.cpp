// Path-derived geometry: the windowed smoothed position near the shot's
// ends and gaps, and the pose aligned with the direction of travel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

namespace {

constexpr int kFrames = 10;

class PathPoseTest : public ::testing::Test {
protected:
  PathPoseTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  }
  void TearDown() override { scene.mondoDepth--; }
  // Seed path entries at frames 0.. from positions; NaN x leaves a gap.
  void Path(const std::vector<Vector>& at) {
    for (int f = 0; f < static_cast<int>(at.size()); ++f) {
      bool gap = std::isnan(at[f].x);
      HexKey k{gap ? 0 : at[f].x, at[f].y, at[f].z, 0.1, 0.2, 0.3, gap ? 0 : 1, DefaultPathKeyTypes};
      scene.SetObjPathKey(cam, f, &k, kPathSeed);
    }
  }
  static std::vector<Vector> Squares(int n) {
    std::vector<Vector> v;
    for (int f = 0; f < n; ++f) v.push_back({double(f * f), double(f), 1});
    return v;
  }
  QilI scene;
  ObjRef cam;
};

constexpr double kGap = NAN;

struct SmoothCase {
  const char* what;
  int frame, half;
  std::vector<int> gaps;
  double x;  // smoothed x of the path x = f²
};

TEST_F(PathPoseTest, TheWindowShrinksAtTheShotsStartAndAtGaps) {
  // Blackman weights of a five-frame window: 0.13, 0.63, 1, 0.63, 0.13.
  const double k2At2 = (0.63 * 1 + 1 * 4 + 0.63 * 9 + 0.13 * 16) / 2.52;
  const double k2At5 = (0.13 * 9 + 0.63 * 16 + 25 + 0.63 * 36 + 0.13 * 49) / 2.52;
  const SmoothCase cases[] = {
      {"half-width 0", 5, 0, {}, 25},
      {"near the start", 2, 5, {}, k2At2},
      {"a gap after the frame", 5, 3, {6}, 25},
      {"a gap three frames back", 5, 4, {2}, k2At5},
      {"valid only at the frame", 5, 3, {4, 6}, 25},
  };
  for (const SmoothCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> path = Squares(kFrames);
    for (int g : c.gaps) path[g].x = kGap;
    Path(path);
    Vector out{};
    ASSERT_TRUE(scene.GetObjSmoothedPosition(cam, c.frame, c.half, &out, 1));
    EXPECT_NEAR(out.x, c.x, 1e-12);
    EXPECT_NEAR(out.y, c.frame, 1e-12);  // a line stays a line
    EXPECT_NEAR(out.z, 1, 1e-12);
  }
}

TEST_F(PathPoseTest, NoEntryAtTheFrameIsNoPosition) {
  std::vector<Vector> path = Squares(kFrames);
  path[4].x = kGap;
  Path(path);
  Vector out{7, 7, 7};
  EXPECT_FALSE(scene.GetObjSmoothedPosition(cam, 4, 2, &out, 1));
  EXPECT_EQ(out.x, 7);
  Transform pose;
  EXPECT_FALSE(scene.GetObjPathAlignedPose(cam, 4, 2, &pose, 1));
  EXPECT_FALSE(scene.GetObjSmoothedPosition(cam, 4, 2, &out, 0));  // the solved path is empty
}

struct AlignCase {
  const char* what;
  Vector step;  // per frame, from (1, 2, 3)
  double rows[9];
};

TEST_F(PathPoseTest, EvenMotionTurnsTheRowsToTheTravel) {
  const AlignCase cases[] = {
      {"standing still", {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"along x", {0.5, 0, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"straight up", {0, 0, 2}, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      {"along y", {0, 0.25, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> path;
    for (int f = 0; f < kFrames; ++f) path.push_back({1 + c.step.x * f, 2 + c.step.y * f, 3 + c.step.z * f});
    Path(path);
    Transform pose;
    ASSERT_TRUE(scene.GetObjPathAlignedPose(cam, 4, 2, &pose, 1));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose.m[i], c.rows[i], 1e-12) << "element " << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.m[9 + i], (&path[4].x)[i], 1e-12);
  }
}

TEST_F(PathPoseTest, ABendingPathPutsTheSecondRowAcrossThePlaneOfTheBend) {
  Path(Squares(kFrames));  // x = f², y = f: bending in the xy plane
  Transform pose;
  ASSERT_TRUE(scene.GetObjPathAlignedPose(cam, 2, 0, &pose, 1));
  const double len = std::hypot(8.0, 2.0);  // from (1, 1) to (9, 3)
  const double want[9] = {8 / len, 2 / len, 0, 0, 0, -1, -2 / len, 8 / len, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose.m[i], want[i], 1e-12) << "element " << i;
}

// A straight path has no bend, whether its speed is even or not, and at the
// shot's ends the missing neighbour is the frame itself: each keeps the rows
// of straight motion instead of two zero rows.
TEST_F(PathPoseTest, StraightPathsAndTheShotsEndsKeepAFullFrame) {
  std::vector<Vector> path;
  for (int f = 0; f < kFrames; ++f) path.push_back({double(f * f) + 0.5, 2, 3});
  Path(path);
  const double along[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  for (int f : {0, 4, kFrames - 1}) {
    SCOPED_TRACE(f);
    Transform pose;
    ASSERT_TRUE(scene.GetObjPathAlignedPose(cam, f, 3, &pose, 1));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose.m[i], along[i], 1e-12) << "element " << i;
    EXPECT_NEAR(pose.m[9], f * f + 0.5, 1e-12);
  }
}

}  // namespace
