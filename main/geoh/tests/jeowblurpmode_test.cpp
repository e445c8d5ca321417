// The weight blur in the view: it blurs by time at the flow's pace and
// keeps blurring while held, leaves vertices outside the brush alone, is
// one step, and Cancel puts the weights back; a press on an object selects
// it instead.
#include "geoh/jeowblurpmode.h"

#include <gtest/gtest.h>

#include "geoh/tests/brushfixture.h"

namespace {

class WeightBlurTest : public BrushModeTest {
 protected:
  // The child weighs the columns x <= -1 fully and the rest not at all; the
  // root owning the mesh holds the complement.
  void Columns() {
    scene.Begin(QM_BEGIN_TAG);
    std::vector<uint8_t> all(VertexCount(), 1), mask(VertexCount(), 0);
    std::vector<float> w(VertexCount(), 0.0f), rest(VertexCount(), 1.0f);
    for (int y = -2; y <= 2; ++y)
      for (int x = -5; x <= -1; ++x) mask[V(x, y)] = 1, w[V(x, y)] = 1, rest[V(x, y)] = 0;
    SetGeoHVertexWeights(&scene, child, mesh, mask.data(), w.data());
    SetGeoHVertexWeights(&scene, root, mesh, all.data(), rest.data());
    scene.Accept("columns");
  }
  // The child's weight at V(0, 0) after holding the brush there for the
  // seconds given, in steps.
  float HeldFor(double flow, const std::vector<double>& steps) {
    Columns();
    TheToolSettings.fuzFlow = flow;
    gBrushTestNow = 0;
    JeoWeiBlurPMode blur;
    EXPECT_EQ(blur.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
    for (double t : steps) {
      gBrushTestNow = t;
      blur.Drag(view.get(), Px(0), Py(0), 0);
    }
    EXPECT_EQ(blur.ButtonUp(view.get(), Px(0), Py(0), 0), 1);
    EXPECT_EQ(LastStep(), "Airbrush to GeoHTrack object");
    EXPECT_EQ(scene.holding, 0);
    return ChildWeights()[V(0, 0)];
  }
};

TEST_F(WeightBlurTest, BlurGrowsWithTimeAndFlow) {
  const float none = HeldFor(2, {});
  const float tenth = HeldFor(2, {0.1});
  const float second = HeldFor(2, {1.0});
  const float steps = HeldFor(2, {0.25, 0.5, 0.75, 1.0});
  const float slow = HeldFor(1, {1.0});
  EXPECT_EQ(none, 0.0f) << "the press's own step lasts no time";
  EXPECT_GT(tenth, 0.0f);
  EXPECT_GT(second, tenth);
  EXPECT_GT(steps, tenth) << "holding still keeps blurring";
  EXPECT_GT(second, slow);
  EXPECT_GT(slow, 0.0f);
  EXPECT_LT(second, 1.0f);
}

TEST_F(WeightBlurTest, VerticesOutsideTheBrushKeepTheirWeights) {
  HeldFor(2, {1.0});
  const std::vector<float> w = ChildWeights();
  EXPECT_EQ(w[V(-5, 2)], 1.0f);
  EXPECT_EQ(w[V(5, 2)], 0.0f);
  EXPECT_EQ(w[V(-5, 0)], 1.0f);
}

TEST_F(WeightBlurTest, CancelPutsTheWeightsBack) {
  Columns();
  const std::vector<float> before = ChildWeights();
  gBrushTestNow = 0;
  JeoWeiBlurPMode blur;
  blur.ButtonDown(view.get(), Px(0), Py(0), 0);
  gBrushTestNow = 2;
  blur.Drag(view.get(), Px(0), Py(0), 0);
  ASSERT_NE(ChildWeights(), before);
  blur.Cancel(view.get());
  EXPECT_EQ(ChildWeights(), before);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_FALSE(blur.stroke.vis);
  EXPECT_EQ(blur.stroke.strokeTimer, 0);
}

TEST_F(WeightBlurTest, APressOnAnObjectSelectsIt) {
  static int gRoot;
  gRoot = root.row;
  PickPerspectThing = [](Perspect* v, int, int, int) -> Thing* { return new ObjThing(v->scene, gRoot); };
  JeoWeiBlurPMode blur;
  EXPECT_EQ(blur.ButtonDown(view.get(), Px(0), Py(0), 0), 0);
  EXPECT_EQ(LastStep(), "Select different object");
  std::unique_ptr<Thing> selected(GetSelectionThing(&scene));
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetObject().row, root.row);
}

}  // namespace
