// The smudge brush in the view: the centre vertex follows the cursor and
// the rim stays; Control pushes along the press ray away from or toward
// the camera; the stroke is one step, Cancel restores, and the wheel keeps
// the radius within its limits (or changes the range when softly is on).
#include "geoh/smudgepmode.h"

#include <gtest/gtest.h>

#include "geoh/tests/brushfixture.h"

namespace {

using SmudgeModeTest = BrushModeTest;

TEST_F(SmudgeModeTest, TheCentreFollowsTheCursorAndTheRimStays) {
  SmudgePMode smudge;
  ASSERT_EQ(smudge.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
  EXPECT_EQ(smudge.Drag(view.get(), Px(2), Py(1), 0), 2);
  const Vector centre = VertexOf(mesh, V(0, 0));
  EXPECT_NEAR(centre.x, 2.05, 1e-9);
  EXPECT_NEAR(centre.y, 0.95, 1e-9);
  EXPECT_EQ(centre.z, 0.0);
  const Vector rim = VertexOf(mesh, V(4, 0));
  EXPECT_EQ(rim.x, 4.05);
  const Vector half = VertexOf(mesh, V(2, 0));
  EXPECT_NEAR(half.x, 2.05 + 0.5 * 2, 1e-9) << "half the radius moves half as far";
  // Every step starts again from the press: going back puts the centre back.
  smudge.Drag(view.get(), Px(0), Py(0), 0);
  EXPECT_NEAR(VertexOf(mesh, V(0, 0)).x, 0.05, 1e-12);
  smudge.Drag(view.get(), Px(2), Py(1), 0);
  EXPECT_EQ(smudge.ButtonUp(view.get(), Px(2), Py(1), 0), 1);
  EXPECT_EQ(LastStep(), "Smudge mesh");
  Vector hi{};
  scene.Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  EXPECT_NEAR(hi.x, 5.05, 1e-12);
  scene.Undo(0);
  EXPECT_EQ(VertexOf(mesh, V(0, 0)).x, 0.05);
}

TEST_F(SmudgeModeTest, ControlPushesAlongThePressRay) {
  const struct {
    int dx, dy;
    bool away;
  } kCases[] = {{20, 0, true}, {0, -20, true}, {-20, 0, false}, {0, 20, false}};
  for (const auto& c : kCases) {
    SmudgePMode smudge;
    ASSERT_EQ(smudge.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
    smudge.Drag(view.get(), Px(0) + c.dx, Py(0) + c.dy, kJeoControlKey);
    const Vector v = VertexOf(mesh, V(0, 0));
    // g = 20 stands for the diagonal pointer (x0 + 20, y0 - 20): 2·√2 units.
    EXPECT_NEAR(std::fabs(v.z), 2 * std::sqrt(2.0), 1e-6) << c.dx << " " << c.dy;
    EXPECT_EQ(v.z < 0, c.away) << c.dx << " " << c.dy;  // the camera looks down from z = 10
    smudge.Cancel(view.get());
  }
}

TEST_F(SmudgeModeTest, CancelRestoresTheMesh) {
  SmudgePMode smudge;
  smudge.ButtonDown(view.get(), Px(0), Py(0), 0);
  smudge.Drag(view.get(), Px(3), Py(-1), 0);
  smudge.Cancel(view.get());
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(VertexOf(mesh, V(0, 0)).x, 0.05);
  EXPECT_EQ(VertexOf(mesh, V(0, 0)).y, -0.05);
  EXPECT_FALSE(smudge.stroke.vis);
  EXPECT_TRUE(view->lassoPoints.empty());
}

TEST_F(SmudgeModeTest, TheWheelKeepsTheRadiusWithinItsLimitsOrChangesTheRange) {
  SmudgePMode smudge;
  smudge.Wheel(view.get(), 200, 50, 50);
  EXPECT_EQ(TheToolSettings.fuzRad, 1000);
  smudge.Wheel(view.get(), -400, 50, 50);
  EXPECT_EQ(TheToolSettings.fuzRad, 1);
  EXPECT_EQ(smudge.stroke.previewFlag, 1);
  TheToolSettings.smudgeSoftly = 1;
  smudge.Wheel(view.get(), 1, 50, 50);
  EXPECT_EQ(TheToolSettings.fuzRad, 1);
  EXPECT_NEAR(TheToolSettings.softenRange, 11, 1e-9);
  smudge.Timer(view.get(), kBrushPreviewTimer);
  EXPECT_EQ(smudge.stroke.previewFlag, 0);
  EXPECT_TRUE(view->lassoPoints.empty());
}

}  // namespace
