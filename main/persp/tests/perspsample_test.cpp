// Preview samples: the quality tables, each sample's jitter and time, and the
// sub-frame field of view, pose and mesh transform between two frames.
#include "persp/perspsample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/tests/meshfixture.h"

namespace {

// Checks how preview samples are spread over the pixel and the shutter, and how camera and mesh
// values are found between frames. The table tests choose a quality with ChoosePerspSampling, step
// to a sample with SetPerspSample and clear it with EndPerspSamples, in that order. The sub-frame
// tests give neighbouring frames known values and compare the result at a fractional offset with
// the share worked out by hand.
constexpr double kDeg = 3.14159265358979323846 / 180;

TEST(PerspSampleTable, SampleTimesAndJitter) {
  // Offsets are in frames: phase / 360 plus angle / 360 times the sample's place in the shutter.
  // For MoBlur Low, time index 3 gives -0.25 + 0.5 x 3 / 8 = -0.0625. With a full 360-degree
  // shutter the 16 samples sit at (index + 0.5) / 16, from 0.03125 to 0.96875, so the end of one
  // frame does not repeat the start of the next.
  struct Case {
    int quality;
    double angle, phase;
    int sample;
    double jx, jy, offset;
  } cases[] = {
      {4, 180, -90, 0, 0, 0, -0.0625},        // MoBlur Low: time index 3 of 8
      {4, 180, -90, 8, 0.3333333333, -0.4444444445, -0.25},  // index 0: the shutter's start
      {4, 180, -90, 1, -0.3333333334, 0.4444444444, 0.25},   // index 8: its end
      {5, 360, 0, 5, 0.375, -0.0625, 0.03125},  // a full shutter samples middles
      {5, 360, 0, 0, -0.125, -0.0625, 0.96875},
      {0, 180, 0, 0, 0, 0, 0},                 // None: no shift, no time
      {1, 180, -90, 0, -0.125, -0.25, 0},      // Low: jitter only
  };
  for (const Case& c : cases) {
    PerspSampling s;
    ChoosePerspSampling(&s, c.quality, c.angle, c.phase);
    SetPerspSample(&s, c.sample);
    EXPECT_NEAR(s.jitterX, c.jx, 1e-9) << kPerspQualityNames[c.quality] << " sample " << c.sample;
    EXPECT_NEAR(s.jitterY, c.jy, 1e-9) << kPerspQualityNames[c.quality] << " sample " << c.sample;
    EXPECT_DOUBLE_EQ(s.subframeOffset, c.offset) << kPerspQualityNames[c.quality] << " sample " << c.sample;
    EndPerspSamples(&s);
    // Ending the samples must clear the shift and the time, or later drawing would keep the last
    // sample's values.
    EXPECT_EQ(s.jitterX, 0);
    EXPECT_EQ(s.subframeOffset, 0);
  }
}

TEST(PerspSampleTable, EveryQualityHasItsCountAndTimeOrderIsAPermutation) {
  const int counts[kPerspQualityCount] = {1, 4, 9, 16, 9, 16, 25, 36};
  for (int q = 0; q < kPerspQualityCount; q++) {
    PerspSampling s;
    ChoosePerspSampling(&s, q, 180, 0);
    // A wrong count stops the test here, since the loops below use it to index the tables.
    ASSERT_EQ(s.sampleCount, counts[q]) << kPerspQualityNames[q];
    EXPECT_EQ(s.timeOrderTable != nullptr, q >= 4) << kPerspQualityNames[q];
    // The table holds two values per sample, one for each direction.
    for (int j = 0; j < 2 * s.sampleCount; j++) {
      EXPECT_GT(s.jitterTable[j], 0) << kPerspQualityNames[q] << " " << j;
      EXPECT_LT(s.jitterTable[j], 1) << kPerspQualityNames[q] << " " << j;
    }
    if (!s.timeOrderTable) continue;
    // After sorting, a permutation reads 0, 1, 2 and so on, so a repeated or skipped time index
    // shows up as a mismatch.
    std::vector<int> order(s.timeOrderTable, s.timeOrderTable + s.sampleCount);
    std::sort(order.begin(), order.end());
    for (int j = 0; j < s.sampleCount; j++) EXPECT_EQ(order[j], j) << kPerspQualityNames[q];
  }
}

class PerspSubframeTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    // The hook is a global, so it is set for each test and cleared again in TearDown before the
    // base class goes.
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
  }
  void TearDown() override {
    ThePerspMeshWorldTransform = nullptr;
    MeshTest::TearDown();
  }
  // A turn about z by `angle` in radians, followed by the position; the first row is the turned x
  // axis.
  void SetPose(int frame, double angle, double x, double y, double z) {
    OldTransformKey k{};
    const double c = std::cos(angle), s = std::sin(angle);
    k.xform = Transform{{c, s, 0, -s, c, 0, 0, 0, 1, x, y, z}};
    k.state = 2;
    scene.SetObjPose(cam, frame, &k, kPathSeed);
  }
};

TEST_F(PerspSubframeTest, FieldOfViewMovesTowardTheNeighbourInsideTheShot) {
  // Frame f has 0.5 + 0.1 f, so frame 10 with offset -0.25 goes a quarter of the way to frame 9:
  // 1.5 - 0.025 = 1.475. Frames 0 and 99 have no neighbour on the side asked for and keep their
  // own 0.5 and 10.4.
  for (int f = 0; f < 100; f++) scene.SetObjSeedFOV(cam, f, 1, 0.5 + 0.1 * f);
  struct Case {
    int frame;
    double offset, fov;
  } cases[] = {
      {10, 0, 1.5}, {10, 0.5, 1.55}, {10, -0.25, 1.475}, {99, 0.5, 10.4}, {0, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    double fov = 0;
    EXPECT_NE(GetSubframeFOV(&scene, c.offset, cam.row, c.frame, &fov), 0);
    EXPECT_NEAR(fov, c.fov, 1e-12) << "frame " << c.frame << " offset " << c.offset;
  }
}

TEST_F(PerspSubframeTest, PoseTurnsAndMovesByTheOffsetsShareOfTheMotion) {
  SetPose(10, 0, 0, 0, 0);
  SetPose(11, 10 * kDeg, 2, 4, 6);
  Transform p;
  EXPECT_NE(GetSubframePose(&scene, 0.5, cam.row, 10, &p), 0);
  // The angle itself is halved. Averaging the two matrices would give about 0.9924 here instead of
  // cos 5 degrees, about 0.9962, and the axes would no longer have unit length.
  EXPECT_NEAR(p.m[0], std::cos(5 * kDeg), 1e-12);
  EXPECT_NEAR(p.m[1], std::sin(5 * kDeg), 1e-12);
  EXPECT_NEAR(p.m[3], -std::sin(5 * kDeg), 1e-12);
  EXPECT_NEAR(p.m[8], 1, 1e-12);
  EXPECT_NEAR(p.m[9], 1, 1e-12);
  EXPECT_NEAR(p.m[10], 2, 1e-12);
  EXPECT_NEAR(p.m[11], 3, 1e-12);
  // Backwards from frame 11 a quarter of the way.
  GetSubframePose(&scene, -0.25, cam.row, 11, &p);
  // A negative offset goes toward frame 10: 10 - 2.5 = 7.5 degrees, and x is 2 - 0.5 = 1.5.
  EXPECT_NEAR(p.m[1], std::sin(7.5 * kDeg), 1e-12);
  EXPECT_NEAR(p.m[9], 1.5, 1e-12);
}

TEST_F(PerspSubframeTest, MeshWithoutParentNeverMovesAndAParentedOneFollows) {
  SetPose(10, 0, 0, 0, 0);
  SetPose(11, 0, 4, 0, 0);
  const int free = MeshWith({{0, 0, 0}});
  const int held = MeshWith({{0, 0, 0}});
  scene.SetInt(-1, A_MESH, free, MeshF::Parent);
  scene.SetInt(cam.row, A_MESH, held, MeshF::Parent);
  Transform plain, t;
  GetMeshWorldTransform(&scene, free, 10, &plain);
  GetSubframeMeshTransform(&scene, 0.5, free, 10, &t);
  // Compared exactly, without a tolerance: with no parent the result must be the whole-frame
  // transform itself.
  for (int i = 0; i < 12; i++) EXPECT_EQ(t.m[i], plain.m[i]) << i;
  GetMeshWorldTransform(&scene, held, 10, &plain);
  GetSubframeMeshTransform(&scene, 0.5, held, 10, &t);
  // The parent moves 4 along x between the frames, so half a frame adds 2.
  EXPECT_NEAR(t.m[9], plain.m[9] + 2, 1e-12);
}

}  // namespace
