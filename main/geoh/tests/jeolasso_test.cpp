// GeoH lasso selection: the winding rule on edges and doubly wound regions,
// vertices behind the eye, occluding planes, faces turned away and seam
// copies; the two lasso modes' writes, undo names, clicks and rectangles.
#include "geoh/jeolasso.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/viewstate.h"
#include "geoh/geohweights.h"
#include "geoh/tests/jeomodefixture.h"
#include "persp/permodelasso.h"
#include "persp/permodes.h"
#include "persp/tests/slopedsheet.h"

namespace {

class JeoLassoTest : public JeoModeTest {
 protected:
  void SetUp() override {
    JeoModeTest::SetUp();
    TheToolSettings.airbrushThru = 0;
    surface = FindPerspectMode("GeoH Surface Lasso", 0);
    thru = FindPerspectMode("GeoH Thru Lasso", 0);
  }
  // A grid owned by a plain object, with a selected GeoH child.
  void Rig(int m) {
    owner = OwnerOf(m);
    child = NewGeoH(owner);
    Select(child);
    Ready();
  }
  std::vector<int> Selected(const std::vector<uint8_t>& mask) {
    std::vector<int> out;
    for (size_t i = 0; i < mask.size(); ++i)
      if (LassoSelected(mask[i])) out.push_back(int(i));
    return out;
  }
  PerspectMode* surface = nullptr;
  PerspectMode* thru = nullptr;
  ObjRef owner{-1}, child{-1};
};

TEST_F(JeoLassoTest, EdgesCountHalfOpenAndDoubleWindingsStayInside) {
  // Loose vertices at the middle of each side of the square lasso
  // (-1, -1)-(1, 1) and at its centre.
  const int m = MeshWith({{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0}});
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, m, 0, 0);
  const double x0 = 89.5, x1 = 109.5, y0 = 39.5, y1 = 59.5;  // pixels of x = -1, 1 and y = 1, -1
  const std::vector<double> once = {x0, y0, x1, y0, x1, y1, x0, y1};
  // An edge through a vertex (c = 0) does not count it: the vertex is in
  // only when the edge opposite crosses its row.
  EXPECT_EQ(Selected(JeoLassoSelect(vis, once, 0, 0, 0)), (std::vector<int>{0, 2, 4}));
  std::vector<double> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Selected(JeoLassoSelect(vis, twice, 0, 0, 0)), (std::vector<int>{0, 2, 4}));
  // Two points make no lasso.
  EXPECT_TRUE(Selected(JeoLassoSelect(vis, {x0, y0, x1, y1}, 0, 0, 0)).empty());
}

TEST_F(JeoLassoTest, AVertexBehindTheEyeIsNeverSelected) {
  // Vertex 1 is above the eye: it projects mirrored onto pixel (89.5,
  // 49.5), inside the lasso, but it is not in front of the eye.
  const int m = MeshWith({{-1, 0, 0}, {1, 0, 20}});
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, m, 0, 0);
  const std::vector<double> all = {0, 0, 199, 0, 199, 99, 0, 99};
  for (int depth : {0, 1}) EXPECT_EQ(Selected(JeoLassoSelect(vis, all, depth, 0, 0)), (std::vector<int>{0})) << depth;
}

// With the depth tested, a dense sheet sloped away from the eye (its depth
// changing by far more than the tolerance within a pixel) is not hidden by
// its own faces, while a card in front still hides what lies behind it.
TEST_F(JeoLassoTest, ADenseSlopedSheetIsNotHiddenByItselfButACardHidesIt) {
  constexpr int kSide = 81;
  std::vector<Vector> points;
  std::vector<Face> faces;
  SlopedSheet(kSide, &points, &faces);
  const int card = MeshWith({{0.5, -5, 5}, {3, -5, 5}, {3, 5, 5}, {0.5, 5, 5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  const int m = MeshWith(points, faces);
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, card, 0, 0);
  MeshVisibility::Build(&vis, m, 0, 0);
  const std::vector<uint8_t> mask = JeoLassoSelect(vis, {1, 1, 198, 1, 198, 98, 1, 98}, 1, 0, 0);
  int wrong = 0, seen = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const double px = 99.5 + 100 * points[k].x / (10 - points[k].z);
    if (std::fabs(px - 109.5) < 1.5) continue;  // along the card's edge
    seen += px < 109.5;
    wrong += LassoSelected(mask[k]) != (px < 109.5);
  }
  EXPECT_GT(seen, 3000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(JeoLassoTest, SurfaceLassoKeepsToTheVisibleSurface) {
  // A 4 x 2 grid at the ground under a card (type 2) over x 0 .. 2, and a
  // shown ordinary mesh over x -2 .. -1 that hides nothing.
  const int m = Grid(-2, -1, 4, 2);
  const int card = MeshWith({{-0.5, -2, 1}, {2.5, -2, 1}, {2.5, 2, 1}, {-0.5, 2, 1}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  scene.SetInt(2, A_MESH, card, MeshF::PrimType);
  MeshWith({{-2.5, -2, 1}, {-0.7, -2, 1}, {-0.7, 2, 1}, {-2.5, 2, 1}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  Rig(m);
  // The middle row: vertices 5 .. 9 at x -2 .. 2.
  Lasso(surface, -2.4, -0.4, 2.4, 0.4);
  EXPECT_EQ(LastStep(), "Lasso Surface verts to GeoHTrack object");
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{5, 6}));
  Lasso(thru, -2.4, -0.4, 2.4, 0.4);
  EXPECT_EQ(LastStep(), "Lasso Thru verts to GeoHTrack object");
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{5, 6, 7, 8, 9}));
  // Control takes them away again.
  Lasso(surface, -2.4, -0.4, -0.6, 0.4, kJeoControlKey);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{7, 8, 9}));
  // A hidden card hides nothing.
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(0, A_MESH, card, MeshF::Show);
  Ready();
  Lasso(surface, -0.4, -0.4, 2.4, 0.4, kJeoControlKey);
  EXPECT_TRUE(Ints(child, ObjF::GeoHVertices).empty());
}

TEST_F(JeoLassoTest, ANewObjectOfTheSurfaceLassoSitsOnTheSurface) {
  // One triangle at height 1 whose centroid (0, 0) is inside it.
  const int m = MeshWith({{-1, -1, 1}, {2, -1, 1}, {-1, 2, 1}}, {{7, {0, 1, 2}}});
  Rig(m);
  const ObjRef made{scene.GetCount(A_OBJ)};
  Lasso(surface, -2, -2, 3, 3, kJeoShiftKey);
  EXPECT_EQ(LastStep(), "Lasso Surface to NEW GeoHTrack object");
  EXPECT_EQ(Ints(made, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2}));
  Transform pivot;
  scene.GetGeoHPivotWorld(made, 0, &pivot);
  EXPECT_NEAR(pivot.m[9], 0, 1e-6);
  EXPECT_NEAR(pivot.m[10], 0, 1e-6);
  EXPECT_NEAR(pivot.m[11], 1, 1e-6);
  EXPECT_NEAR(pivot.m[5], -1, 1e-9);  // Y into the surface
}

TEST_F(JeoLassoTest, FacesTurnedAwayRejectAndSeamCopiesFollow) {
  // 0-1-2 faces the eye; 3-5-4 and 6-5-4 face away. Vertex 6 sits where
  // vertex 0 is, on a face turned away only.
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, -3, 0}, {2, -1, 0}, {0, 0, 0}},
                         {{7, {0, 1, 2}}, {7, {3, 5, 4}}, {7, {6, 5, 4}}});
  scene.SetInt(0, A_MESH, m, MeshF::BackFace);
  Rig(m);
  Lasso(surface, -0.5, -3.5, 2.5, 2.5);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2, 6}));
  // With Thru the face rule is off; repeats still apply.
  TheToolSettings.airbrushThru = 1;
  Lasso(surface, -0.5, -3.5, 2.5, 2.5);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(JeoLassoTest, FacesWithBadIndicesAreIgnored) {
  // Vertices 3 and 4 are used only by faces naming vertices that do not
  // exist: they count as on no face, so the face rule keeps them.
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-1, -1, 0}, {-2, -1, 0}},
                         {{7, {0, 1, 2}}, {7, {3, 4, 99}}, {7, {-5, 3, 4}}});
  scene.SetInt(0, A_MESH, m, MeshF::BackFace);
  Rig(m);
  Lasso(surface, -2.5, -1.5, 2.5, 2.5);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(JeoLassoTest, AWeightedObjectLosesWeightUnderControl) {
  const int m = Grid(-2, -1, 4, 2);
  Rig(m);
  scene.Begin(QM_BEGIN_TAG);
  std::vector<uint8_t> mask(15, 1);
  std::vector<float> w(15, 0.5f);
  SetGeoHVertexWeights(&scene, child, m, mask.data(), w.data());
  Ready();
  Lasso(surface, -2.4, -0.4, 0.4, 0.4, kJeoControlKey);  // vertices 5, 6, 7
  std::vector<float> expected(15, 0.5f);
  expected[5] = expected[6] = expected[7] = 0;
  EXPECT_EQ(WeightsOf(child, 15), expected);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices).size(), 12u);
  // Plain lasso over an existing weighted set writes weight 1.
  Lasso(surface, -2.4, -0.4, -1.6, 0.4);
  EXPECT_EQ(WeightsOf(child, 15)[5], 1.0f);
}

TEST_F(JeoLassoTest, ShiftLassoMakesANewChild) {
  const int m = Grid(-2, -1, 4, 2);
  Rig(m);
  const int before = scene.GetCount(A_OBJ);
  Lasso(thru, -2.4, -0.4, 0.4, 0.4, kJeoShiftKey);
  EXPECT_EQ(LastStep(), "Lasso Thru to NEW GeoHTrack object");
  ASSERT_EQ(scene.GetCount(A_OBJ), before + 1);
  const ObjRef made{before};
  EXPECT_EQ(scene.GetGeoHParentRow(made), child.row);
  EXPECT_EQ(Ints(made, ObjF::GeoHVertices), (std::vector<int>{5, 6, 7}));
  EXPECT_TRUE(Ints(child, ObjF::GeoHVertices).empty());
  // Its pivot is at the centroid (-1, 0, 0) of its vertices.
  Transform pivot;
  scene.GetGeoHPivotWorld(made, 0, &pivot);
  EXPECT_NEAR(pivot.m[9], -1, 1e-6);
  EXPECT_NEAR(pivot.m[10], 0, 1e-6);
  EXPECT_NEAR(pivot.m[11], 0, 1e-6);
}

TEST_F(JeoLassoTest, ClicksSelectOrCreateButLeaveTheVertices) {
  const int m = Grid(-2, -1, 4, 2);
  Rig(m);
  Lasso(surface, -2.4, -0.4, 0.4, 0.4);
  const std::vector<int> kept = Ints(child, ObjF::GeoHVertices);
  // A click over an object selects it; over nothing clears the selection.
  ASSERT_EQ(surface->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(view->dragMoved, 1);
  PickObject(owner);
  surface->ButtonUp(view, 100, 50, 0);
  EXPECT_EQ(LastStep(), "Select different GeoH object");
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), kept);
  pick.reset();
  scene.Begin(QM_BEGIN_TAG);
  Select(child);
  Ready();
  ASSERT_EQ(surface->ButtonDown(view, 100, 50, 0), 1);
  surface->ButtonUp(view, 100, 50, 0);
  EXPECT_EQ(LastStep(), "Clear selection");
  EXPECT_EQ(SelectedGeoHObject(&scene), -1);

  // A Shift-click on the GeoH mesh makes an empty child on the facet.
  scene.Begin(QM_BEGIN_TAG);
  Select(child);
  Ready();
  const int objects = scene.GetCount(A_OBJ);
  PickMesh(m, 4);
  ASSERT_EQ(surface->ButtonDown(view, Px(0.3), Py(0.3), kJeoShiftKey), 1);
  surface->ButtonUp(view, Px(0.3), Py(0.3), kJeoShiftKey);
  EXPECT_EQ(LastStep(), "Create new empty GeoHTrack object");
  ASSERT_EQ(scene.GetCount(A_OBJ), objects + 1);
  Transform pivot;
  scene.GetGeoHPivotWorld(ObjRef{objects}, 0, &pivot);
  EXPECT_NEAR(pivot.m[9], 0.3, 0.05);
  EXPECT_NEAR(pivot.m[10], 0.3, 0.05);
  EXPECT_NEAR(pivot.m[11], 0, 1e-9);
  // Y points into the surface (the facet faces +z).
  EXPECT_NEAR(pivot.m[5], -1, 1e-9);
  EXPECT_TRUE(Ints(ObjRef{objects}, ObjF::GeoHVertices).empty());
  // Elsewhere it creates nothing.
  scene.Begin(QM_BEGIN_TAG);
  Select(child);
  Ready();
  pick.reset();
  ASSERT_EQ(surface->ButtonDown(view, 5, 5, kJeoShiftKey), 1);
  surface->ButtonUp(view, 5, 5, kJeoShiftKey);
  EXPECT_EQ(scene.GetCount(A_OBJ), objects + 1);
  EXPECT_FALSE(scene.holding);
}

TEST_F(JeoLassoTest, RectangleRunsFromThePressToThePointer) {
  const int m = Grid(-2, -1, 4, 2);
  Rig(m);
  scene.ui.rectangularLasso = 1;
  ASSERT_EQ(surface->ButtonDown(view, Px(-2.4), Py(-0.4), 0), 1);
  surface->Drag(view, Px(-2.4), Py(-0.4), 0);
  surface->Drag(view, Px(2.4), Py(1.4), 0);
  surface->Drag(view, Px(0.4), Py(0.4), 0);  // back: the rectangle shrinks
  EXPECT_EQ(view->lassoPoints.size(), 8u);
  surface->ButtonUp(view, Px(0.4), Py(0.4), 0);
  scene.ui.rectangularLasso = 0;
  EXPECT_EQ(Ints(child, ObjF::GeoHVertices), (std::vector<int>{5, 6, 7}));
}

TEST_F(JeoLassoTest, CancelLeavesNothing) {
  const int m = Grid(-2, -1, 4, 2);
  Rig(m);
  const int objects = scene.GetCount(A_OBJ);
  ASSERT_EQ(thru->ButtonDown(view, Px(-2.4), Py(-0.4), kJeoShiftKey), 1);
  for (auto [x, y] : {std::pair{2.4, -0.4}, {2.4, 0.4}, {-2.4, 0.4}}) thru->Drag(view, Px(x), Py(y), kJeoShiftKey);
  thru->Cancel(view);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(scene.GetCount(A_OBJ), objects);
  EXPECT_TRUE(view->lassoPoints.empty());
  EXPECT_TRUE(Ints(child, ObjF::GeoHVertices).empty());
}

TEST_F(JeoLassoTest, BrushCircleOutlinesTheSamePixels) {
  std::vector<double> polygon = {1, 2};
  BuildBrushCircle(view, 100, 50, &polygon, 20);
  ASSERT_EQ(polygon.size(), 72u);
  ASSERT_EQ(view->lassoPoints.size(), 72u);
  EXPECT_DOUBLE_EQ(polygon[0], 120);
  EXPECT_DOUBLE_EQ(polygon[1], 50);
  EXPECT_NEAR(polygon[18], 100, 1e-9);  // 90 degrees
  EXPECT_NEAR(polygon[19], 70, 1e-9);
  // Outline point k is the image-plane point of polygon point k.
  for (int k = 0; k < 36; ++k) {
    double at[2];
    LassoPlanePoint(view, int(std::floor(polygon[2 * k])), int(std::floor(polygon[2 * k + 1])), at);
    EXPECT_NEAR(view->lassoPoints[2 * k], at[0], 0.011) << k;
    EXPECT_NEAR(view->lassoPoints[2 * k + 1], at[1], 0.011) << k;
  }
}

}  // namespace
