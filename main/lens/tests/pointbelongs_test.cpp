// The tilt correction's owner test of image points, as start-up wires it to
// the roto layers: the curves of the splines (not their control polygons),
// the layers that take no part, and the topmost layer deciding.
#include "lens/pointbelongs.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "panels/rotomember.h"
#include "roto/access/rotoaccess.h"
#include "roto/tests/rotohelp.h"
#include "scene/master.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

namespace {

constexpr double kAspect = 16.0 / 9.0;

class PointBelongsTest : public ::testing::Test {
 protected:
  PointBelongsTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    // A new scene's camera owns the whole frame; these tests lay their own.
    while (scene.GetSafeCount(A_SHOT, 0, ShotF::Splines) > 0)
      scene.DeleteSpline(scene.GetInt(A_SHOT, 0, ShotF::Splines, 0));
    obj = scene.NewObject(1).row;
    SetPointBelongsHook(PointInObjectRoto);  // as start-up installs it
  }
  void TearDown() override {
    SetPointBelongsHook(nullptr);
    scene.mondoDepth = 0;
  }
  // A closed spline without corners through the square's four corners
  // (half-width h, aspect-scaled u): its curve bulges past the sides.
  int RoundSquare(int owner, float h, int from = 0, int ignored = 0) {
    const int sp = AddRotoSpline(scene, owner, {{-h, -h}, {h, -h}, {h, h}, {-h, h}}, from, ignored);
    for (int i = 0, n = scene.GetSafeCount(A_SPLINE, sp, SplF::PointFlags); i < n; ++i)
      scene.SetInt(0, A_SPLINE, sp, SplF::PointFlags, i);
    return sp;
  }
  // Who owns the point (u unscaled): 0 the camera, 1 the object, -1 neither.
  int Owner(int frame, double su, double v) {
    const int c = PointBelongsToObject(&scene, cam, frame, su / kAspect, v);
    const int o = PointBelongsToObject(&scene, obj, frame, su / kAspect, v);
    EXPECT_FALSE(c && o);
    return c ? 0 : o ? 1 : -1;
  }

  QilI scene;
  int cam = 0, obj = 0;
};

TEST_F(PointBelongsTest, TheSplinesCurveDecidesNotItsControlPolygon) {
  RoundSquare(cam, 0.5f);
  const struct {
    double su, v;
    int owner;
  } cases[] = {
      {0, 0, 0},        // the centre
      {0.55, 0, 0},     // past the right side, inside the curve's bulge
      {0, -0.55, 0},    // past the top side
      {0.48, 0.48, 0},  // near a corner the curve passes through
      {0.75, 0, -1},    // beyond the bulge
      {0.6, 0.6, -1},   // beyond the corner
  };
  for (const auto& c : cases) EXPECT_EQ(Owner(0, c.su, c.v), c.owner) << c.su << ", " << c.v;
}

TEST_F(PointBelongsTest, TheTopmostTakingPartDecides) {
  RoundSquare(cam, 0.8f);
  RoundSquare(obj, 0.3f, 0, 1);          // ignored
  const int off = RoundSquare(obj, 0.3f);  // switched off from frame 4
  const uint32_t offAt4 = MakeEnable(4, false);
  scene.Set(DT_ENABLE, &offAt4, 4, A_SPLINE, off, SplF::Enables, 1);
  RoundSquare(obj, 0.2f, 10);  // on from frame 10, the topmost
  const struct {
    int frame;
    double su;
    int owner;
  } cases[] = {
      {2, 0, 1},     // the switched-off spline is still on, above the camera's
      {2, 0.32, 1},  // in its bulge, past its side at 0.3
      {5, 0, 0},     // off now; the ignored one takes no part
      {12, 0, 1},    // the topmost, on from 10
      {12, 0.35, 0}, // outside the topmost; below it only the camera's is on
      {12, 1.3, -1},  // beyond the camera's bulge too
  };
  for (const auto& c : cases) EXPECT_EQ(Owner(c.frame, c.su, 0), c.owner) << c.frame << " at " << c.su;
}

TEST_F(PointBelongsTest, NothingBelongsWithoutTheHookOrToARowThatIsNoObject) {
  RoundSquare(cam, 0.8f);
  EXPECT_EQ(PointBelongsToObject(&scene, cam, 0, 0, 0), 1);
  EXPECT_EQ(PointBelongsToObject(&scene, 99, 0, 0, 0), 0);
  EXPECT_EQ(PointBelongsToObject(&scene, -1, 0, 0, 0), 0);
  EXPECT_EQ(PointBelongsToObject(nullptr, cam, 0, 0, 0), 0);
  SetPointBelongsHook(nullptr);
  EXPECT_EQ(PointBelongsToObject(&scene, cam, 0, 0, 0), 0);
}

// An object whose shot is gone (no shot, or a row past the shots) owns no
// point, and its layers' test is not asked.
TEST_F(PointBelongsTest, AnObjectWithoutItsShotOwnsNothing) {
  RoundSquare(obj, 0.8f);
  ASSERT_EQ(PointBelongsToObject(&scene, obj, 0, 0, 0), 1);
  for (int shot : {-1, 1, 7}) {
    scene.SetInt(shot, A_OBJ, obj, ObjF::Shot);
    EXPECT_EQ(PointBelongsToObject(&scene, obj, 0, 0, 0), 0) << shot;
  }
}

}  // namespace
