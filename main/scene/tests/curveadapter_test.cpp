// Curve tuning over a real new scene through QilICurveScene.
#include "scene/shots/curveadapter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

class CurveAdapterTest : public ::testing::Test {
protected:
  CurveAdapterTest() : scene(1), curves(&scene) {}
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);  // as start-up does
    cam = NewScene(&scene);
  }

  // A curve on the camera's images with three control points on a vertical
  // line at x, keyed at frame 0 only, laid out as the curves panel makes it.
  int AddCurve(float x, int searchWidth) {
    // Begin and Accept make the whole curve one undo step, separate from the tuning that a test
    // does later.
    scene.Begin(QM_BEGIN_TAG);
    // The new curve takes the index after the last one, so the count must be read before the nodes
    // are added.
    int c = scene.GetCount(A_CURVE);
    scene.NewNodeTab(A_CURVE, c);
    scene.NewNodeTab(A_CURVEVTX, c);
    int64_t uid = 1000 + c;
    scene.Set(DT_LONG, &uid, 8, A_CURVE, c, CurveF::UniqueId);
    scene.SetInt(-1, A_CURVE, c, CurveF::Flex);
    scene.SetInt(1, A_CURVE, c, CurveF::Visible);
    scene.SetInt(cam.row, A_CURVE, c, CurveF::Object);
    scene.SetString("Curve1", A_CURVE, c, CurveF::Name);
    uint32_t allSet = 0xFFFFFFFFu, onFromZero = MakeEnable(0, true);
    scene.NewList(DT_ENABLE, &allSet, 4, A_CURVE, c, CurveF::Enables);
    scene.Set(DT_ENABLE, &onFromZero, 4, A_CURVE, c, CurveF::Enables, 0);
    scene.SetDouble(3.0, A_CURVE, c, CurveF::FilterSize);
    scene.SetInt(searchWidth, A_CURVE, c, CurveF::SearchWidth);
    scene.SetDouble(1.0, A_CURVE, c, CurveF::AdjSharpness);
    scene.SetDouble(0.25, A_CURVE, c, CurveF::AdjRejection);
    // The default element has isKey 0, so a point counts as keyed only on frames where a key is
    // written.
    const RotoKey none = {0, 0.0f, 0.0f};
    int k = 0;
    // Point k gets y = -0.5 + 0.5 * k, the formula the tuning test uses to check that the points
    // stayed in place.
    for (float y : {-0.5f, 0.0f, 0.5f}) {
      scene.NewList(DT_ROTOKEY, &none, sizeof none, A_CURVEVTX, c, k);
      RotoKey key = {1, x, y};
      scene.Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, c, k, 0);
      k++;
    }
    scene.Accept("new curve");
    return c;
  }

  RotoKey Key(int curve, int point, int frame) {
    RotoKey k = {0, 0.0f, 0.0f};
    scene.Get(DT_ROTOKEY, &k, sizeof k, A_CURVEVTX, curve, point, frame);
    return k;
  }

  // Declared before curves, which receives its address: members are constructed in this order and
  // destroyed in reverse, so scene outlives the adapter.
  QilI scene;
  QilICurveScene curves;
  ObjRef cam;
};

TEST_F(CurveAdapterTest, TunesOverTheActiveObjectsShotRange) {
  int c = AddCurve(0.16f, 0);  // search width 0: every point is keyed where it lies
  int active = cam.row;
  std::atomic<double> progress{0};
  scene.Begin(QM_BEGIN_TAG);
  // No curve is named here (-1); the curve is reached through the active object, which AddCurve
  // stored in its Object field. The range then comes from that object's shot.
  CurveToon(&curves, -1, -1, &active, 0, 0, 0, &progress, nullptr);
  scene.Accept("Tune curve");
  EXPECT_DOUBLE_EQ(progress.load(), 100.0);
  // The new scene's shot runs over frames 0 to 9.
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(scene.GetCount(A_CURVEVTX, c, k), 10) << k;
    for (int f = 0; f < 10; f++) {
      RotoKey key = Key(c, k, f);
      EXPECT_EQ(key.isKey, 1) << k << " " << f;
      EXPECT_FLOAT_EQ(key.x, 0.16f) << k << " " << f;
      EXPECT_FLOAT_EQ(key.y, -0.5f + 0.5f * k) << k << " " << f;
    }
  }
  EXPECT_EQ(IsCurveKeyed(&curves, c, -1, 9), 1);
  // Takes back the tuning step alone. The step that made the curve stays, so each point is left
  // with its single key at frame 0.
  scene.Undo(0);
  EXPECT_EQ(scene.GetCount(A_CURVEVTX, c, 0), 1);
}

TEST_F(CurveAdapterTest, PlayRangeAndShotImages) {
  // Both ends belong to the range: 2 to 4 means that three frames are tuned below.
  scene.playStart = 2;
  scene.playStop = 4;
  int first = -1, last = -1;
  curves.GetPlayRange(&first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(curves.ShotWidth(0), 1920);
  EXPECT_EQ(curves.ShotHeight(0), 1080);

  Region16 region;
  ASSERT_TRUE(curves.GetRegion16(0, 3, &region));
  EXPECT_EQ(region.width, 1920);
  EXPECT_EQ(region.height, 1080);
  // The stride equals the width, so it counts pixels and not stored values. The buffer holds four
  // values for each pixel, 1920 * 1080 * 4 = 8294400 in all.
  EXPECT_EQ(region.stride, 1920);
  EXPECT_EQ(region.pixels.size(), size_t(1920) * 1080 * 4);
  EXPECT_FALSE(curves.GetRegion16(5, 3, &region));  // no such shot

  int c = AddCurve(0.16f, 0);
  scene.Begin(QM_BEGIN_TAG);
  // Here the curve is named, so no active object is needed and null is passed. The range flag
  // selects the play range in place of the shot's ten frames.
  CurveToon(&curves, c, -1, nullptr, 0, 0, /*rangeFlag=*/1, nullptr, nullptr);
  scene.Accept("Tune curve");
  // Frame 0 still has the key from AddCurve, and 2, 3 and 4 were keyed by the tuning; 1 and 5 must
  // stay without one. The conditional operator binds last, so it covers the whole "or" expression.
  for (int f = 0; f < 6; f++) EXPECT_EQ(Key(c, 1, f).isKey, f == 0 || (f >= 2 && f <= 4) ? 1 : 0) << f;
}

}  // namespace
