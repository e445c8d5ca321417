// GeoH Soften: a hard painted edge becomes a ramp across it within the
// brush range and stays as it was farther away; selections and objects it
// does not apply to change nothing; the command is one undo step.
#include "geoh/jeosoften.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geoh/jeomodes.h"
#include "geoh/tests/brushfixture.h"
#include "persp/perbrush.h"

namespace {

constexpr int kSoftenCommand = 40589;

class SoftenTest : public BrushModeTest {
 protected:
  void SetUp() override {
    BrushModeTest::SetUp();
    InstallGeoHModes();
    TheToolSettings.softenRange = 2.5;
    // The left half, x <= 0, fully on the child; the right half not at all.
    std::vector<std::pair<int, float>> left;
    for (int y = -2; y <= 2; ++y)
      for (int x = -5; x <= 0; ++x) left.push_back({V(x, y), 1.0f});
    GiveChild(left);
  }
};

TEST_F(SoftenTest, AStepEdgeBecomesARampWithinRange) {
  const std::vector<float> before = ChildWeights();
  view->OnCommand(kSoftenCommand, 0);
  const std::vector<float> w = ChildWeights();
  for (int y = -2; y <= 2; ++y) {
    for (int x = -5; x < 5; ++x) EXPECT_GE(w[V(x, y)], w[V(x + 1, y)]) << x << "," << y;
    // Farther than the range from the edge: as painted.
    for (int x = -5; x <= -2; ++x) EXPECT_EQ(w[V(x, y)], 1.0f) << x << "," << y;
    for (int x = 3; x <= 5; ++x) EXPECT_EQ(w[V(x, y)], 0.0f) << x << "," << y;
    // Within it: strictly between.
    for (int x = -1; x <= 2; ++x) {
      EXPECT_GT(w[V(x, y)], 0.0f) << x << "," << y;
      EXPECT_LT(w[V(x, y)], 1.0f) << x << "," << y;
    }
    // Near the edge the grid and the step are symmetric about the point
    // (0.5, 0) with the halves swapped: unpainted vertices count as 0, so
    // mirrored weights add up to 1.
    for (int x = -4; x <= 0; ++x) EXPECT_NEAR(w[V(x, y)] + w[V(1 - x, -y)], 1.0f, 1e-5) << x << "," << y;
  }
  // Vertices that end at 0 stay out of the list; the root takes the rest.
  for (int v : Ints(child, ObjF::GeoHVertices)) EXPECT_GT(w[v], 0.0f) << v;
  EXPECT_NEAR(WeightsOf(root, VertexCount())[V(1, 0)], 1 - w[V(1, 0)], 1e-5);

  EXPECT_EQ(LastStep(), "Soften weights");
  EXPECT_EQ(scene.holding, 0);
  scene.Undo(0);
  EXPECT_EQ(ChildWeights(), before);
}

TEST_F(SoftenTest, ALargerRangeSpreadsFarther) {
  TheToolSettings.softenRange = 4.5;
  view->OnCommand(kSoftenCommand, 0);
  const std::vector<float> w = ChildWeights();
  EXPECT_LT(w[V(-3, 0)], 1.0f);
  EXPECT_GT(w[V(4, 0)], 0.0f);
  EXPECT_EQ(w[V(-5, 0)], 1.0f);
}

TEST_F(SoftenTest, WhatItDoesNotApplyToChangesNothing) {
  const std::vector<float> before = ChildWeights();
  const struct {
    const char* what;
    bool selectCamera, plainObject, locked;
    double range;
  } kCases[] = {
      {"camera selected", true, false, false, 2.5},
      {"not a GeoHTrack object", false, true, false, 2.5},
      {"locked object", false, false, true, 2.5},
      {"range 0", false, false, false, 0},
      {"negative range", false, false, false, -1},
      {"range not a number", false, false, false, std::nan("")},
      {"infinite range", false, false, false, INFINITY},
  };
  for (const auto& c : kCases) {
    scene.Begin(QM_BEGIN_TAG);
    if (c.selectCamera) {
      ObjThing camera(&scene, cam.row);
      SelectThing(&scene, &camera);
    }
    if (c.plainObject) scene.SetInt(0, A_OBJ, child.row, ObjF::SolverMode);
    if (c.locked) scene.SetInt(1, A_OBJ, child.row, ObjF::GeoHLock);
    scene.Accept("case");
    TheToolSettings.softenRange = c.range;
    if (!c.selectCamera) {
      EXPECT_EQ(scene.SoftenGeoHWeights(child, c.range), 0) << c.what;
    }
    const std::string last = LastStep();
    view->OnCommand(kSoftenCommand, 0);
    EXPECT_EQ(ChildWeights(), before) << c.what;
    EXPECT_EQ(scene.holding, 0) << c.what;
    EXPECT_EQ(LastStep(), last) << c.what << ": no empty step";
    while (LastStep() != "weights") scene.Undo(0);
  }
}

}  // namespace
