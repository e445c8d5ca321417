// Roto membership of image points: the topmost active layer decides, the
// layers that take no part, and the alpha levels where no layer covers.
#include "panels/rotomember.h"

#include <gtest/gtest.h>

#include "camview/tests/camtest.h"
#include "roto/tests/rotohelp.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

namespace {

// The sampler is a plain function pointer and can't capture anything, so the tests pass it the
// alpha through this global.
double gAlpha = 0;
double FixedAlpha(QilI*, int, int, double, double) { return gAlpha; }

class RotoMemberTest : public CamTest {
protected:
  void SetUp() override {
    CamTest::SetUp();
    SetAspect(1.0);
    // A new scene's camera owns the whole frame; these tests lay their own.
    while (scene.GetSafeCount(A_SHOT, 0, ShotF::Splines) > 0)
      scene.DeleteSpline(scene.GetInt(A_SHOT, 0, ShotF::Splines, 0));
    obj = scene.NewObject(1);
    SetShotAlphaSampler(FixedAlpha);
  }
  void TearDown() override {
    // The sampler is global, so it is taken out again before another test runs.
    SetShotAlphaSampler(nullptr);
    CamTest::TearDown();
  }
  int Box(int owner, float u0, float v0, float u1, float v1, int from = 0, int ignored = 0) {
    return AddRotoSpline(scene, owner, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, from, ignored);
  }
  // Who owns the point: 0 the camera, 1 the object, -1 neither.
  int Owner(int frame, double u, double v) {
    const bool c = PointInObjectRoto(&scene, cam.row, frame, u, v);
    const bool o = PointInObjectRoto(&scene, obj.row, frame, u, v);
    EXPECT_FALSE(c && o);
    return c ? 0 : o ? 1 : -1;
  }

  ObjRef obj;
};

TEST_F(RotoMemberTest, TheLaterOverlappingLayerDecides) {
  Box(cam.row, -0.5f, -0.5f, 0.5f, 0.5f);
  Box(obj.row, 0, 0, 1, 1);
  const struct {
    double u, v;
    // (0.25, 0.25) lies in both boxes and goes to the object, whose layer was added later; (-0.25,
    // -0.25) lies in the camera's alone.
    int owner;
  } cases[] = {{0.25, 0.25, 1}, {-0.25, -0.25, 0}, {0.75, 0.75, 1}, {-0.75, 0.9, -1}};
  for (const auto& c : cases) EXPECT_EQ(Owner(5, c.u, c.v), c.owner) << c.u << "," << c.v;
}

TEST_F(RotoMemberTest, ObjectAtPointIsTheTopmostLayersOwnerAndNoneWithoutALayer) {
  gAlpha = 0.5;  // the alpha levels are never asked
  scene.SetInt(3, A_SHOT, 0, ShotF::AlphaLevels);
  EXPECT_EQ(RotoObjectAtPoint(&scene, 0, 5, 0.25, 0.25), -2);
  Box(cam.row, -0.5f, -0.5f, 0.5f, 0.5f);
  Box(obj.row, 0, 0, 1, 1);
  const struct {
    double u, v;
    int object;
  } cases[] = {{0.25, 0.25, obj.row}, {-0.25, -0.25, cam.row}, {-0.75, 0.9, -2}};
  for (const auto& c : cases) EXPECT_EQ(RotoObjectAtPoint(&scene, 0, 5, c.u, c.v), c.object) << c.u << "," << c.v;
  EXPECT_EQ(RotoObjectAtPoint(&scene, 7, 5, 0.25, 0.25), -2);  // no such shot
}

TEST_F(RotoMemberTest, LayersThatTakeNoPartArePassedOver) {
  Box(cam.row, -1, -1, 1, 1);
  const int ignored = Box(obj.row, 0, 0, 1, 1, 0, 1);
  const int later = Box(obj.row, 0, 0, 1, 1, 10);
  const int switchedOff = Box(obj.row, 0, 0, 1, 1, 0);
  const uint32_t off = MakeEnable(3, false);
  // Entry 0 switches the layer on from frame 0; this second entry switches it off from frame 3.
  scene.Set(DT_ENABLE, &off, 4, A_SPLINE, switchedOff, SplF::Enables, 1);
  const int noEntries = Box(obj.row, 0, 0, 1, 1);
  // Without enable entries the layer takes no part, although it is the topmost.
  scene.Delete(1, A_SPLINE, noEntries, SplF::Enables, 0);
  (void)ignored;
  (void)later;
  const struct {
    int frame, owner;
  } cases[] = {{2, 1}, {3, 0}, {9, 0}, {10, 1}, {50, 1}};
  // The object owns frame 2 through switchedOff. From 3 to 9 nothing of its own is active and the
  // camera's box shows through, until the layer starting at frame 10 takes over.
  for (const auto& c : cases) EXPECT_EQ(Owner(c.frame, 0.5, 0.5), c.owner) << c.frame;
}

TEST_F(RotoMemberTest, LayersAreTestedAtTheAspectScaledPoint) {
  Box(obj.row, 0.6f, -1, 1, 1);
  SetAspect(1.0);
  // The box starts at u 0.6. At aspect 1 the point stays at 0.4, outside it; at aspect 2 it is
  // tested at 0.8, inside.
  EXPECT_EQ(Owner(0, 0.4, 0), -1);
  SetAspect(2.0);
  EXPECT_EQ(Owner(0, 0.4, 0), 1);
}

TEST_F(RotoMemberTest, AlphaLevelsWhereNoLayerCovers) {
  scene.SetDouble(0.5, A_OBJ, obj.row, ObjF::RotoAlpha);
  scene.SetDouble(1.0, A_OBJ, cam.row, ObjF::RotoAlpha);
  // The alpha goes to the nearest level, halfway rounding up. Five levels lie 0.25 apart, so 0.375
  // up to just under 0.625 counts as the object's 0.5, and 0.625 as 0.75, which nobody has. Three
  // levels lie 0.5 apart, so 0.75 already counts as the camera's 1.0. With one level or none there
  // is no owner.
  const struct {
    int levels;
    double alpha;
    int owner;
  } cases[] = {
      {5, 0.374, -1}, {5, 0.375, 1}, {5, 0.5, 1}, {5, 0.6249, 1}, {5, 0.625, -1},
      {5, 0.875, 0},  {5, 1.0, 0},   {3, 0.74, 1}, {3, 0.75, 0},   {1, 0.5, -1}, {0, 1.0, -1},
  };
  for (const auto& c : cases) {
    scene.SetInt(c.levels, A_SHOT, 0, ShotF::AlphaLevels);
    gAlpha = c.alpha;
    EXPECT_EQ(Owner(0, 0.1, 0.1), c.owner) << c.levels << " levels, alpha " << c.alpha;
  }
  // A layer over the point decides before the alpha.
  scene.SetInt(5, A_SHOT, 0, ShotF::AlphaLevels);
  // This alpha alone would name the object, so an answer of 0 can come only from the camera's
  // layer.
  gAlpha = 0.5;
  Box(cam.row, 0, 0, 1, 1);
  EXPECT_EQ(Owner(0, 0.1, 0.1), 0);
}

}  // namespace
