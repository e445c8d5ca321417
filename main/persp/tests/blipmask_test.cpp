// Blips given their objects by the shot's roto splines and alpha bands.
#include "persp/blipmask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "roto/rotolayer.h"
#include "roto/tests/rotohelp.h"
#include "scene/blipread.h"
#include "tracker/tests/blipscene.h"

namespace {

BlipMask RotoMask(QilI* scene, int spline, int frame) {
  std::shared_ptr<scene::IRotoLayer> layer = MakeRotoLayer(scene, spline, frame);
  if (!layer) return nullptr;
  return [layer](double u, double v) { return layer->Contains(u, v); };
}

// A 4 x 1 frame whose pixels hold these alpha bytes.
ImgBuffer* gFrame = nullptr;
ImgBuffer* TestFrame(QilI*, int, int) {
  if (gFrame) gFrame->AddRef();
  return gFrame;
}

Blip At(double u, double v) {
  Blip b = kDefaultBlip;
  b.type = 1;
  b.u = static_cast<float>(u);
  b.v = static_cast<float>(v);
  b.obj = 5;  // a stale object the assignment must overwrite
  return b;
}

class BlipMaskTest : public BlipSceneTest {
 protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
    sources.makeMask = RotoMask;
    sources.frameImage = TestFrame;
  }
  void TearDown() override {
    if (gFrame) gFrame->Release();
    gFrame = nullptr;
    BlipSceneTest::TearDown();
  }
  // A square spline of the object around (u, v), half-size h.
  int Square(int object, double u, double v, double h, int enabledFrom = 0) {
    const float a = static_cast<float>(u - h), b = static_cast<float>(u + h);
    const float c = static_cast<float>(v - h), d = static_cast<float>(v + h);
    return AddRotoSpline(scene, object, {{a, c}, {b, c}, {b, d}, {a, d}}, enabledFrom);
  }
  int Obj(int frame, int i) { return static_cast<uint16_t>(ReadBlip(&scene, 0, frame, i).obj); }
  void Run(int first, int last) { AssignBlipObjects(&scene, 0, first, last, sources); }
  BlipMaskSources sources;
};

TEST(ObjectOfAlpha, BandsAreClosedBelowAndOpenAbove) {
  const std::vector<AlphaBand> bands = {{0, 0.0}, {1, 1.0}};
  const struct {
    double v;
    int object;
  } cases[] = {{0.2, 0}, {0.0, 0}, {0.8, 1}, {0.75, 1}, {1.0, 1}, {0.25, -1}, {0.5, -1}, {0.74, -1}};
  for (const auto& c : cases) EXPECT_EQ(ObjectOfAlpha(c.v, 3, bands), c.object) << c.v;
  // One level (or none) carries no bands; overlapping bands go to the later object.
  EXPECT_EQ(ObjectOfAlpha(0.0, 1, bands), -1);
  EXPECT_EQ(ObjectOfAlpha(0.5, 2, {{0, 0.4}, {3, 0.6}}), 3);
}

TEST_F(BlipMaskTest, NoSplinesNoAlphaGivesNone) {
  Put(1, {At(0, 0), At(0.5, -0.5)});
  Put(2, {At(0.1, 0.1)});
  Run(0, 3);
  EXPECT_EQ(Obj(1, 0), 0xffff);
  EXPECT_EQ(Obj(1, 1), 0xffff);
  EXPECT_EQ(Obj(2, 0), 0xffff);
  EXPECT_EQ(scene.GetType(A_BLIP, 0, 3), DT_LIS);  // a frame without blips gets an empty list
  EXPECT_EQ(BlipCount(&scene, 0, 3), 0);
}

// The object's spline, then a garbage spline over its right half: the later
// spline is tested first.
TEST_F(BlipMaskTest, LaterGarbageSplineWins) {
  const int moving = scene.NewObject(1).row;
  Square(moving, 0, 0, 0.5);
  Square(-1, 0.4, 0, 0.2);
  Put(0, {At(-0.2, 0), At(0.4, 0), At(0.8, 0.8)});
  Run(0, 0);
  EXPECT_EQ(Obj(0, 0), moving);
  EXPECT_EQ(Obj(0, 1), 0xffff);
  EXPECT_EQ(Obj(0, 2), 0xffff);
}

TEST_F(BlipMaskTest, SplineMasksOnlyWhileEnabled) {
  Frames(0, 30);
  const int sp = Square(cam, 0, 0, 0.5, 10);
  const uint32_t off = MakeEnable(20, false);
  scene.Set(DT_ENABLE, &off, 4, A_SPLINE, sp, SplF::Enables, 1);
  const int ignored = Square(cam, 0.7, 0.7, 0.1);
  scene.SetInt(1, A_SPLINE, ignored, SplF::Ignored);
  for (int f : {9, 10, 19, 20, 21}) Put(f, {At(0, 0), At(0.7, 0.7)});
  Run(0, 19);
  Run(20, 21);  // a second call starts again from the track, not the last mask
  const struct {
    int frame, object;
  } cases[] = {{9, 0xffff}, {10, cam}, {19, cam}, {20, 0xffff}, {21, 0xffff}};
  for (const auto& c : cases) {
    EXPECT_EQ(Obj(c.frame, 0), c.object) << c.frame;
    EXPECT_EQ(Obj(c.frame, 1), 0xffff) << c.frame;  // the ignored spline masks nothing
  }
}

TEST_F(BlipMaskTest, SkippedFrameKeepsItsBlips) {
  Square(cam, 0, 0, 0.5);
  Put(3, {At(0, 0)});
  Put(4, {At(0, 0)});
  Skip(3);
  Run(3, 4);
  EXPECT_EQ(Obj(3, 0), 5);
  EXPECT_EQ(Obj(4, 0), cam);
}

// Three levels: the camera at alpha 0, a moving object at 1; the pixels
// under the blips hold 0.2, 0.5 and 0.8 of full alpha.
TEST_F(BlipMaskTest, AlphaBandsDecideOutsideTheSplines) {
  const int moving = scene.NewObject(1).row;
  scene.SetDouble(0.0, A_OBJ, cam, ObjF::RotoAlpha);
  scene.SetDouble(1.0, A_OBJ, moving, ObjF::RotoAlpha);
  scene.SetInt(3, A_SHOT, 0, ShotF::AlphaLevels);
  gFrame = NewGeneric24(3, 1, nullptr, 1);
  gFrame->AddRef();
  gFrame->AllocAlpha(1);
  const uint8_t alpha[3] = {51, 128, 204};
  gFrame->PutAlphaRow(0, 0, 3, alpha);
  Square(-1, 2.0 / 3, 0, 0.2);  // garbage over the third pixel
  const double px[3] = {-2.0 / 3, 0, 2.0 / 3};
  Put(0, {At(px[0], 0), At(px[1], 0), At(px[2], 0)});
  Run(0, 0);
  EXPECT_EQ(Obj(0, 0), cam);
  EXPECT_EQ(Obj(0, 1), 0xffff);
  EXPECT_EQ(Obj(0, 2), 0xffff);  // the mask holds it: the alpha is not read
  scene.SetInt(1, A_SPLINE, 0, SplF::Ignored);
  Run(0, 0);
  EXPECT_EQ(Obj(0, 2), moving);
  // With fewer than two levels the frame is not even asked for.
  scene.SetInt(1, A_SHOT, 0, ShotF::AlphaLevels);
  Run(0, 0);
  EXPECT_EQ(Obj(0, 0), 0xffff);
}

// Hostile rows: a spline list naming rows that do not exist and a spline of
// an object row past the table; a range far past the shot's frames.
TEST_F(BlipMaskTest, StaleRowsAndWildRangesAreHarmless) {
  Square(cam + 40, 0, 0, 0.5);
  const int bad = 999;
  scene.Set(DT_INT, &bad, 4, A_SHOT, 0, ShotF::Splines, scene.GetCount(A_SHOT, 0, ShotF::Splines));
  Put(0, {At(0, 0)});
  Run(-5, 1 << 30);
  EXPECT_EQ(Obj(0, 0), 0xffff);
  EXPECT_EQ(scene.GetSafeType(A_BLIP, 0, 20), DT_NUL);  // past the shot's 20 frames: nothing made
  EXPECT_EQ(scene.GetType(A_BLIP, 0, 19), DT_LIS);
  Run(6, 5);  // reversed: nothing
  // Fields count twice: the 20 frames hold 40 blip lists.
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  Put(30, {At(0, 0)});
  Run(0, 1 << 30);
  EXPECT_EQ(Obj(30, 0), 0xffff);
  EXPECT_EQ(scene.GetType(A_BLIP, 0, 39), DT_LIS);
  EXPECT_EQ(scene.GetSafeType(A_BLIP, 0, 40), DT_NUL);
}

}  // namespace
