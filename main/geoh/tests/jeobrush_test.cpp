// GeoH paint and airbrush: the paint profile over the grid, raising and
// lowering existing weights, the airbrush's rate by flow and its limits,
// the wheel's radius and preview, one undo step per stroke, and Cancel.
#include "geoh/jeobrush.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geoh/tests/brushfixture.h"

namespace {

using GeoHPaintTest = BrushModeTest;

TEST_F(GeoHPaintTest, PaintFollowsTheProfileAndIsOneStep) {
  // The four weights belong to distances of 0, 1/4, 1/2 and 1 radius from the press. The profile
  // is full over the inner third and then falls to 0 at the rim: at half the radius it is (1 -
  // 1/2) / (1 - 1/3) = 0.75, and strength 60 scales that to 0.45.
  const struct {
    double strength;
    float centre, quarter, half, rim;
  } kCases[] = {{100, 1.0f, 1.0f, 0.75f, 0.0f}, {60, 0.6f, 0.6f, 0.45f, 0.0f}};
  for (const auto& c : kCases) {
    TheToolSettings.fuzStr = c.strength;
    JeoPaintLassoPMode paint;
    ASSERT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
    EXPECT_EQ(paint.ButtonUp(view.get(), Px(0), Py(0), 0), 1);
    EXPECT_EQ(LastStep(), "Paint Surface verts to GeoHTrack object");
    const std::vector<float> w = ChildWeights();
    EXPECT_NEAR(w[V(0, 0)], c.centre, 1e-6) << c.strength;
    EXPECT_NEAR(w[V(1, 0)], c.quarter, 1e-6) << c.strength;  // within the inner third
    EXPECT_NEAR(w[V(2, 0)], c.half, 1e-6) << c.strength;
    EXPECT_EQ(w[V(4, 0)], c.rim) << c.strength;
    EXPECT_EQ(w[V(-5, 2)], 0.0f);
    EXPECT_TRUE(view->lassoPoints.empty());
    // The stroke must not leave the scene held once the button is up.
    EXPECT_EQ(scene.holding, 0);
    // The second case needs this too: paint without Control never lowers a weight, so the first
    // case's 1.0 would hide the 0.6.
    scene.Undo(0);
    EXPECT_EQ(ChildWeights()[V(0, 0)], 0.0f) << "one undo takes the whole stroke";
  }
}

TEST_F(GeoHPaintTest, PaintRaisesOrWithControlLowersExistingWeights) {
  const struct {
    double strength;
    int keys;
    float before, after;
    // With p the strength over 100, plain paint gives the larger of the old weight and p, and
    // Control the smaller of the old weight and 1 - p. So 0.9 at strength 30 becomes 0.7, while
    // 0.9 under a plain 50 stays.
    bool listed;
  } kCases[] = {
      {50, 0, 0.9f, 0.9f, true},     // never lowers without Control
      {50, 0, 0.2f, 0.5f, true},
      {30, 8, 0.9f, 0.7f, true},     // Control: at most 1 - p
      {100, 8, 0.9f, 0.0f, false},   // down to 0 leaves the set
  };
  for (const auto& c : kCases) {
    // The second vertex lies outside the brush and shows that a stroke changes the list without
    // dropping what it did not touch.
    GiveChild({{V(0, 0), c.before}, {V(-5, -2), 0.4f}});
    TheToolSettings.fuzStr = c.strength;
    JeoPaintLassoPMode paint;
    ASSERT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), c.keys), 1);
    // Released with no keys: the Control cases still lower the weight, so the press decides the
    // direction.
    paint.ButtonUp(view.get(), Px(0), Py(0), 0);
    const std::vector<float> w = ChildWeights();
    EXPECT_NEAR(w[V(0, 0)], c.after, 1e-6) << c.strength << " " << c.keys;
    EXPECT_NEAR(w[V(-5, -2)], 0.4f, 1e-6) << "a vertex outside the brush keeps its weight";
    const std::vector<int> listed = Ints(child, ObjF::GeoHVertices);
    // Looks at the list itself, since a vertex listed with weight 0 and one not listed would both
    // read as 0 above.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), V(0, 0)) == 1, c.listed);
  }
}

TEST_F(GeoHPaintTest, AirbrushAddsByFlowPerSecondWithinZeroAndOne) {
  const struct {
    double flow, seconds;
    int keys;
    // The rate at the centre is 10 to the power flow - 2 per second: 0.01, 0.1 and 1 for flows 0,
    // 1 and 2. Two seconds at flow 1 with Control take 0.2 from 0.5 and leave 0.3.
    float before, after;
  } kCases[] = {
      {1, 1, 0, 0.0f, 0.1f}, {2, 1, 0, 0.0f, 1.0f}, {0, 1, 0, 0.0f, 0.01f},
      {2, 3, 0, 0.5f, 1.0f},   // never above 1
      {1, 2, 8, 0.5f, 0.3f},   // Control removes
      {2, 1, 8, 0.5f, 0.0f},   // never below 0
  };
  for (const auto& c : kCases) {
    GiveChild({{V(0, 0), c.before}});
    TheToolSettings.fuzFlow = c.flow;
    // The tests drive the brush's clock by hand, so the sprayed amount depends on these numbers
    // and not on how fast the test runs.
    gBrushTestNow = 100;
    JeoAirBrushPMode air;
    ASSERT_EQ(air.ButtonDown(view.get(), Px(0), Py(0), c.keys), 1);
    EXPECT_EQ(air.sprayFlag, 1);
    EXPECT_NEAR(ChildWeights()[V(0, 0)], c.before, 1e-6) << "the press itself sprays nothing";
    gBrushTestNow = 100 + c.seconds;
    // The pointer has not moved; the time since the press is what sprays. The release follows at
    // the same clock reading and adds nothing.
    air.Drag(view.get(), Px(0), Py(0), c.keys);
    air.ButtonUp(view.get(), Px(0), Py(0), 0);
    EXPECT_EQ(air.sprayFlag, 0);
    EXPECT_EQ(LastStep(), "Airbrush to GeoHTrack object");
    EXPECT_NEAR(ChildWeights()[V(0, 0)], c.after, 1e-6) << c.flow << " " << c.seconds << " " << c.keys;
  }
}

TEST_F(GeoHPaintTest, SprayStepsAccumulateOverTheStroke) {
  JeoAirBrushPMode air;
  air.ButtonDown(view.get(), Px(0), Py(0), 0);
  for (int i = 1; i <= 4; ++i) {
    // Four steps of a quarter second must add up to the same 0.1 that one step of a second gives,
    // so each drag may count only the time since the one before.
    gBrushTestNow = 0.25 * i;
    air.Drag(view.get(), Px(0), Py(0), 0);
  }
  air.ButtonUp(view.get(), Px(0), Py(0), 0);
  EXPECT_NEAR(ChildWeights()[V(0, 0)], 0.1f, 1e-6);
}

TEST_F(GeoHPaintTest, TheWheelScalesTheRadiusAndPreviewsTheBrush) {
  JeoPaintLassoPMode paint;
  EXPECT_EQ(paint.Wheel(view.get(), 1, 50, 50), 1);
  // One notch up multiplies the radius by 1.1, here from 40 to 44; two notches down divide it by
  // 1.1 twice, which is the 1.21 below.
  EXPECT_NEAR(TheToolSettings.fuzRad, 44, 1e-9);
  EXPECT_EQ(paint.previewFlag, 1);
  EXPECT_EQ(view->lassoPoints.size(), 72u);
  // The polygon starts at the point straight to the right of the pointer, so its first x is the
  // centre plus the radius.
  EXPECT_NEAR(paint.polygon[0], 50 + 44, 1e-9);
  paint.Wheel(view.get(), -2, 50, 50);
  EXPECT_NEAR(TheToolSettings.fuzRad, 44 / 1.21, 1e-9);
  // The preview has no stroke to end it, so the timer takes the outline away.
  paint.Timer(view.get(), kBrushPreviewTimer);
  EXPECT_EQ(paint.previewFlag, 0);
  EXPECT_TRUE(view->lassoPoints.empty());
}

TEST_F(GeoHPaintTest, CancelLeavesTheWeightsAsTheyWere) {
  GiveChild({{V(0, 0), 0.3f}});
  for (int airbrush : {0, 1}) {
    // The cast gives both branches of the conditional a common pointer type; two different derived
    // pointers would not compile.
    std::unique_ptr<JeoBrushPMode> m(airbrush ? static_cast<JeoBrushPMode*>(new JeoAirBrushPMode)
                                              : new JeoPaintLassoPMode);
    m->ButtonDown(view.get(), Px(0), Py(0), 0);
    // Without time passing the airbrush would have sprayed nothing, and Cancel would have nothing
    // to take back.
    gBrushTestNow += 2;
    m->Drag(view.get(), Px(1), Py(0), 0);
    m->Cancel(view.get());
    EXPECT_EQ(scene.holding, 0);
    EXPECT_FALSE(m->vis);
    EXPECT_EQ(m->sprayFlag, 0);
    const std::vector<float> w = ChildWeights();
    EXPECT_NEAR(w[V(0, 0)], 0.3f, 1e-6) << airbrush;
    EXPECT_EQ(w[V(1, 0)], 0.0f) << airbrush;
  }
}

TEST_F(GeoHPaintTest, WithoutACurrentGeoHObjectThePressIsRefused) {
  scene.Begin(QM_BEGIN_TAG);
  scene.DeselectAll();
  scene.Accept("none");
  JeoPaintLassoPMode paint;
  EXPECT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), 0), 0);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_FALSE(paint.vis);
}

}  // namespace

namespace {

class GeoHPaintLayersTest : public BrushModeTest {
 protected:
  // A second sheet one unit below the grid, part of the same mesh and
  // facing the eye too: vertex kLower + V(x, y) lies under V(x, y).
  void SetUp() override {
    BrushModeTest::SetUp();
    scene.Begin(QM_BEGIN_TAG);
    // Both counts, this one and the face count below, are read before anything is appended,
    // because they are the offsets at which the second sheet starts.
    const int n = VertexCount();
    for (int v = 0; v < n; ++v) {
      Vector p = VertexOf(mesh, v);
      p.z = -1;
      scene.Set(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, n + v);
    }
    const int nf = scene.GetSafeCount(A_MESH, mesh, MeshF::Faces);
    for (int f = 0; f < nf; ++f) {
      Face face{};
      scene.Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
      // The copied corners still name the upper sheet; adding n points them at the vertex below.
      for (int& k : face.v) k += n;
      scene.Set(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, nf + f);
    }
    scene.Accept("lower sheet");
  }
  static constexpr int kLower = kCols * kRows;
};

TEST_F(GeoHPaintLayersTest, ThruPaintsWhatTheMeshItselfHides) {
  for (int thru : {0, 1}) {
    TheToolSettings.airbrushThru = thru;
    JeoPaintLassoPMode paint;
    ASSERT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), 0), 1);
    paint.ButtonUp(view.get(), Px(0), Py(0), 0);
    // Reads both sheets, the upper one's weights first and the lower one's from kLower on.
    const std::vector<float> w = WeightsOf(child, 2 * kLower);
    EXPECT_NEAR(w[V(0, 0)], 1.0f, 1e-6) << thru;
    EXPECT_EQ(w[kLower + V(0, 0)] > 0, thru == 1) << "thru " << thru;
    // Takes the stroke back so that the pass with thru on starts from an unpainted mesh.
    scene.Undo(0);
  }
}

// A shown card in front of the grid's left half hides those vertices from
// the brush, with thru on too (thru only keeps the painted mesh's own faces
// from hiding it); a hidden card, a card that plays a vertex-cache file and
// a mesh that is no card hide nothing.
TEST_F(GeoHPaintTest, ShownCardsInFrontHideTheGridFromTheBrush) {
  scene.Begin(QM_BEGIN_TAG);
  // The card stands at z = 1 and ends at x = -0.5, so it covers V(-2, 0) and V(-1, 1), which the
  // brush reaches, but not V(0, 0). That centre vertex is painted in each case and shows that the
  // stroke itself worked.
  const int card = MeshWith({{-6, -3, 1}, {-0.5, -3, 1}, {-0.5, 3, 1}, {-6, 3, 1}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  scene.Accept("card mesh");
  const struct {
    const char* what;
    int type, show;
    const char* cache;
    int thru;
    bool hidden;
  } kCases[] = {
      {"a card", 2, 1, "", 0, true},
      {"a card, thru", 2, 1, "", 1, true},
      {"a hidden card", 2, 0, "", 0, false},
      {"a card playing a vertex cache", 2, 1, "card.pc2", 0, false},
      {"a mesh that is no card", 0, 1, "", 0, false},
  };
  for (const auto& c : kCases) {
    // One card is reused and all three settings are written each time, so no case inherits a value
    // from the one before.
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(c.type, A_MESH, card, MeshF::PrimType);
    scene.SetInt(c.show, A_MESH, card, MeshF::Show);
    scene.SetString(c.cache, A_MESH, card, MeshF::VertexCache);
    scene.Accept("card");
    TheToolSettings.airbrushThru = c.thru;
    JeoPaintLassoPMode paint;
    ASSERT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), 0), 1) << c.what;
    paint.ButtonUp(view.get(), Px(0), Py(0), 0);
    const std::vector<float> w = ChildWeights();
    EXPECT_NEAR(w[V(0, 0)], 1.0f, 1e-6) << c.what;
    EXPECT_EQ(w[V(-2, 0)] > 0, !c.hidden) << c.what;
    EXPECT_EQ(w[V(-1, 1)] > 0, !c.hidden) << c.what;
    scene.Undo(0);
  }
}

TEST_F(GeoHPaintTest, AShiftStrokePaintsANewChildObject) {
  const int objects = scene.GetSafeCount(A_OBJ);
  JeoPaintLassoPMode paint;
  ASSERT_EQ(paint.ButtonDown(view.get(), Px(0), Py(0), kJeoShiftKey), 1);
  EXPECT_EQ(paint.newObject, 1);
  // The drag must go on painting the object made at the press; the count below would show a second
  // one.
  paint.Drag(view.get(), Px(1), Py(0), kJeoShiftKey);
  paint.ButtonUp(view.get(), Px(1), Py(0), 0);
  EXPECT_EQ(LastStep(), "Paint Surface to NEW GeoHTrack object");
  ASSERT_EQ(scene.GetSafeCount(A_OBJ), objects + 1);
  // The mode still holds the new object's row after the release, and the new object hangs under
  // the one that was selected.
  const ObjRef made{paint.geoh};
  EXPECT_EQ(scene.GetGeoHParentRow(made), child.row);
  const std::vector<float> w = WeightsOf(made, VertexCount());
  EXPECT_NEAR(w[V(0, 0)], 1.0f, 1e-6);
  EXPECT_NEAR(w[V(1, 0)], 1.0f, 1e-6);
  EXPECT_EQ(ChildWeights()[V(0, 0)], 0.0f) << "the selected object keeps its weights";
}

}  // namespace
