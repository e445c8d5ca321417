// Frame repair at run ends and inside a run, the glitch choice, the offset
// carried back, and the weighted image colour under a pattern.
#include <gtest/gtest.h>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "tracker/tests/opsscene.h"
#include "tracker/trackerops.h"

namespace {

class FixFrame : public OpsScene {
 protected:
  bool Enabled(int t, int f) { return scene.IsEnabled(t, f); }
  bool Valid(int t, int f) { return (scene.GetPos2D(t, f, nullptr, nullptr) & kTrkValid) != 0; }
};

struct EndCase {
  int direction, frame;
  int keyAt;        // -1: no key made
  int enabledFrom;  // the frame the run now starts (forward) or ends (backward) at
};

TEST_F(FixFrame, RunEndsAreTrimmedOnTheSideTrackingComesFrom) {
  const EndCase cases[] = {
      {0, 10, 11, 11},  // forward start: key and restart at 11
      {0, 30, -1, 29},  // forward end: only disabled
      {1, 30, 29, 29},  // backward start (its last frame)
      {1, 10, -1, 11},  // backward end: only disabled
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " at " << c.frame);
    int t = Tracked(10, 30, c.direction);
    calls().clear();
    EXPECT_EQ(scene.FixFrame(t, c.frame, 0), 1);
    EXPECT_FALSE(Enabled(t, c.frame));
    EXPECT_TRUE(Enabled(t, c.enabledFrom));
    if (c.keyAt >= 0) {
      EXPECT_GE(scene.FindKey(t, c.keyAt), 0);
      EXPECT_EQ(Frames(), (std::vector<int>{c.keyAt, c.frame}));
    } else {
      EXPECT_EQ(scene.KeyCount(t), 0);
      EXPECT_EQ(Frames(), (std::vector<int>{c.frame}));
    }
  }
}

TEST_F(FixFrame, AnInteriorFrameBecomesAKeyHalfwayBetweenItsNeighbours) {
  int t = Tracked(10, 30);
  scene.SetPos2D(t, 20, 7, 0.9, 0.4, true, 0);
  EXPECT_EQ(scene.FixFrame(t, 20, 0), 1);
  int k = scene.FindKey(t, 20);
  ASSERT_GE(k, 0);
  double u, v;
  scene.GetKey(t, k, &u, &v, true);
  EXPECT_NEAR(u, 0.2, 1e-6);
  EXPECT_NEAR(v, 0, 1e-6);
  // A lone valid frame has no valid neighbour: not repaired.
  int lone = Tracked(40, 40);
  EXPECT_EQ(scene.FixFrame(lone, 40, 0), 0);
  EXPECT_EQ(scene.KeyCount(lone), 0);
  // Outside the shot: nothing, result 1.
  EXPECT_EQ(scene.FixFrame(t, 500, 0), 1);
  EXPECT_EQ(scene.FixFrame(-1, 20, 0), 1);
}

TEST_F(FixFrame, ADoneTrackerIsRefusedUnlessUnlockedAndStaysDone) {
  int t = Tracked(10, 30);
  scene.SetPos2D(t, 20, 7, 0.9, 0, true, 0);
  scene.SetDone(t, 1);
  EXPECT_EQ(scene.FixFrame(t, 20, 0), 1);
  EXPECT_EQ(scene.KeyCount(t), 0);
  EXPECT_EQ(scene.FixFrame(t, 20, 1), 1);
  EXPECT_EQ(scene.KeyCount(t), 1);
  EXPECT_TRUE(scene.IsDone(t));
}

TEST_F(FixFrame, AGlitchIsRepairedAtFrame10FromEitherStep) {
  for (int clicked : {10, 11}) {
    SCOPED_TRACE(clicked);
    int t = Tracked(5, 15);
    for (int f = 5; f <= 15; ++f) scene.SetPos2D(t, f, 7, f == 10 ? 5 : 0, 0, true, 0);
    double step = 0;
    ASSERT_EQ(scene.GetFrameStep(t, clicked, 0, &step), 1);
    EXPECT_EQ(step, clicked == 10 ? 5 : -5);
    EXPECT_EQ(scene.FixGlitch(t, clicked, 0, 0), 1);
    ASSERT_EQ(scene.KeyCount(t), 1);
    int frame;
    double u, v;
    scene.GetKey(t, 0, &u, &v, true, &frame);
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(u, 0);
  }
  // No step into the frame: nothing to repair.
  int t = Tracked(5, 15);
  double step = 7;
  EXPECT_EQ(scene.GetFrameStep(t, 5, 0, &step), 0);
  EXPECT_EQ(step, 7);
  EXPECT_EQ(scene.FixGlitch(t, 5, 0, 0), 1);
  EXPECT_EQ(scene.KeyCount(t), 0);
}

TEST_F(FixFrame, TheOffsetIsKeyedAtTheFrameTrackedFrom) {
  int t = Tracked(0, 30);
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 0, 0.1, 0.2);
  scene.SetOffset(t, 20, 0.3, 0.2);
  scene.CarryOffset(t, 10);
  EXPECT_GE(scene.FindOffsetKey(t, 9), 0);
  double du, dv;
  scene.GetOffset(t, 9, &du, &dv);
  EXPECT_NEAR(du, 0.1 + 0.2 * 9 / 20, 1e-9);
  const int keys = scene.ListCount(t, TrkF::Offset);
  scene.CarryOffset(t, 0);  // no frame before the first
  EXPECT_EQ(scene.ListCount(t, TrkF::Offset), keys);
}

TEST(AverageBoxColor, AUniformGreyIsExactAndFarCornersWeighNothing) {
  const int w = 8, h = 8;
  float* px = new float[3 * w * h];
  for (int i = 0; i < 3 * w * h; ++i) px[i] = 0.375f;
  ImgBuffer* grey = NewGenericFloat(w, h, px, 0, 1.0f);
  grey->AddRef();
  double rgb[3];
  ASSERT_EQ(AverageBoxColor(grey, 1, 6, 0, 4, rgb), 1);
  for (double c : rgb) EXPECT_EQ(c, 0.375);
  grey->Release();
  // Box [1, 6]: nx = 5, so its corner pixels lie at distance just over 1.
  for (int corner : {1 * w + 1, 1 * w + 6, 6 * w + 1, 6 * w + 6})
    for (int k = 0; k < 3; ++k) px[3 * corner + k] = 1.0f;
  ImgBuffer* image = NewGenericFloat(w, h, px, 1, 1.0f);
  image->AddRef();
  ASSERT_EQ(AverageBoxColor(image, 1, 6, 1, 6, rgb), 1);
  for (double c : rgb) EXPECT_EQ(c, 0.375);
  // A smaller box reaches the corner pixels with some weight.
  ASSERT_EQ(AverageBoxColor(image, 1, 5, 1, 5, rgb), 1);
  EXPECT_GT(rgb[0], 0.375);
  EXPECT_EQ(AverageBoxColor(image, 3, 2, 1, 6, rgb), 0);
  image->Release();
}

TEST_F(FixFrame, NoColourWithoutAPositionOrForAPlanarTracker) {
  int t = Tracked(10, 12);
  double r, g, b;
  EXPECT_EQ(scene.AverageImageColor(t, 40, &r, &g, &b, 0), 0);
  scene.SetType(t, 4);
  EXPECT_EQ(scene.AverageImageColor(t, 11, &r, &g, &b, 0), 0);
}

}  // namespace
