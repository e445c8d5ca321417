// The do-not-track lasso (a list kept increasing and free of duplicates,
// Control removing, the mesh hiding what is behind it, clicks changing
// nothing) and lightsaber deletion (a face with one corner inside goes,
// hidden or not; cutting everything leaves no vertices; clicks and the
// choice of mesh).
#include <gtest/gtest.h>

#include "scene/viewstate.h"
#include "geoh/jeodntlasso.h"
#include "geoh/lightsaber.h"
#include "geoh/tests/jeomodefixture.h"
#include "persp/permodes.h"

namespace {

class JeoDontTrackTest : public JeoModeTest {
 protected:
  void SetUp() override {
    JeoModeTest::SetUp();
    TheToolSettings.airbrushThru = 0;
    mode = FindPerspectMode("GeoH Lasso to Do Not Track", 0);
  }
  PerspectMode* mode = nullptr;
};

TEST_F(JeoDontTrackTest, TheListStaysIncreasingWithoutDuplicates) {
  const int m = Grid(-2, -1, 4, 2);  // rows of five: 0-4, 5-9, 10-14
  const ObjRef owner = OwnerOf(m);
  const ObjRef child = NewGeoH(owner);
  // A file's list out of order, with a duplicate and an index past the mesh.
  SetInts(owner, ObjF::GeoHDontTrack, {12, 3, 3, 40});
  Select(child);
  Ready();
  Lasso(mode, -2.4, -0.4, 0.4, 0.4);  // 5, 6, 7
  EXPECT_EQ(LastStep(), "Lasso Do Not Track verts to GeoHTrack object");
  EXPECT_EQ(Ints(owner, ObjF::GeoHDontTrack), (std::vector<int>{3, 5, 6, 7, 12}));
  Lasso(mode, -0.4, -1.4, 2.4, 0.4, kJeoControlKey);  // 2, 3, 4, 7, 8, 9
  EXPECT_EQ(Ints(owner, ObjF::GeoHDontTrack), (std::vector<int>{5, 6, 12}));
  // A click changes nothing.
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(mode->ButtonUp(view, 100, 50, 0), 1);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(LastStep(), "Clear selection");
  EXPECT_EQ(Ints(owner, ObjF::GeoHDontTrack), (std::vector<int>{5, 6, 12}));
}

TEST_F(JeoDontTrackTest, TheMeshHidesWhatIsBehindItWhateverThru) {
  // Vertex 4 lies under the card-like top (depth 11), vertex 5 above it.
  const int m = MeshWith({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}},
                         {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  const ObjRef owner = OwnerOf(m);
  const ObjRef child = NewGeoH(owner);
  Select(child);
  Ready();
  for (int thru : {0, 1}) {
    TheToolSettings.airbrushThru = thru;
    Lasso(mode, -1, -1, 1, 1);
    EXPECT_EQ(Ints(owner, ObjF::GeoHDontTrack), (std::vector<int>{5})) << thru;
    Lasso(mode, -1, -1, 1, 1, kJeoControlKey);
  }
}

TEST_F(JeoDontTrackTest, PressesThatDoNothing) {
  const int loose = Grid(-2, -1, 4, 2);
  const ObjRef lone = NewGeoH();
  Select(lone);
  Ready();
  // A GeoH object without a mesh, then bound to one without an owner.
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 0), 0);
  EXPECT_FALSE(scene.holding);
  scene.Begin(QM_BEGIN_TAG);
  scene.SetGeoHMesh(lone, loose);
  Ready();
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 0), 0);
  EXPECT_FALSE(scene.holding);
}

class LightsaberTest : public JeoModeTest {
 protected:
  void SetUp() override {
    JeoModeTest::SetUp();
    mode = FindPerspectMode("Lightsaber deletion", 0);
  }
  void Edit(int m) { scene.SetInt(m, A_SCENE, ScnF::EditMesh); }
  PerspectMode* mode = nullptr;
};

TEST_F(LightsaberTest, AFaceWithOneCornerInsideGoesHiddenOrNot) {
  // Two stacked squares: the lower one (faces 2, 3) is hidden by the upper.
  const int m = MeshWith({{-2, -1, 1}, {0, -1, 1}, {0, 1, 1}, {-2, 1, 1}, {-2, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-2, 1, 0}},
                         {{7, {0, 1, 2}}, {7, {0, 2, 3}}, {7, {4, 5, 6}}, {7, {4, 6, 7}}});
  Edit(m);
  Ready();
  // A lasso around the right-hand corners at x = 0 only; it also covers
  // the middle of no face.
  Lasso(mode, -0.3, -1.5, 0.3, -0.5);
  EXPECT_EQ(LastStep(), "Lightsaber deletion");
  // Faces 0 and 2 use the corners at (0, -1); faces 1 and 3 do not.
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 2);
  Face f;
  scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, 0);
  EXPECT_EQ(std::vector<int>(f.v, f.v + 3), (std::vector<int>{0, 1, 2}));  // old 0, 2, 3 renumbered
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Vertices), 6);  // 1 and 5 went
}

TEST_F(LightsaberTest, CuttingEverythingLeavesNoVertices) {
  const int m = Grid(-2, -1, 4, 2);
  Edit(m);
  Ready();
  Lasso(mode, -3, -2, 3, 2);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 0);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Vertices), 0);
  // Undo brings the mesh back whole.
  scene.Undo(0);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 16);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Vertices), 15);
}

TEST_F(LightsaberTest, AVertexBehindTheEyeIsNotCut) {
  // Face 1's far corner is above the eye; it projects mirrored into the lasso.
  const int m = MeshWith({{-2, 0, 0}, {-1, 0, 0}, {-2, 1, 0}, {3, 0, 20}, {4, 0, 0}, {4, 1, 0}},
                         {{7, {0, 1, 2}}, {7, {3, 4, 5}}});
  Edit(m);
  Ready();
  Lasso(mode, -3.5, -0.5, -2.5, 1.5);  // around (-3, 0) where vertex 3 lands mirrored
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 2);
}

TEST_F(LightsaberTest, ClicksAndTheChoiceOfMesh) {
  const int a = Grid(-2, -1, 1, 1);
  const int b = Grid(1, -1, 1, 1);
  scene.SetInt(1, A_MESH, a, MeshF::SelVertices, 0);
  Ready();
  // No edit mesh and two meshes selected: nothing to cut.
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(a, A_SCENE, ScnF::MultiSelection, 0);
  scene.SetInt(b, A_SCENE, ScnF::MultiSelection, 1);
  Ready();
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 0), 0);
  EXPECT_FALSE(scene.holding);
  // Shift-click selects the mesh under the pointer.
  PickMesh(a);
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, kJeoShiftKey), 0);
  EXPECT_EQ(LastStep(), "Select mesh");
  ASSERT_EQ(scene.GetCount(A_SCENE, ScnF::MultiSelection), 1);
  // Now one mesh is selected: a click without a lasso changes nothing,
  // not even the cleared vertex selection.
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(mode->ButtonUp(view, 100, 50, 0), 1);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(LastStep(), "Select mesh");
  EXPECT_EQ(scene.GetCount(A_MESH, a, MeshF::SelVertices), 1);
  EXPECT_EQ(scene.GetCount(A_MESH, a, MeshF::Faces), 2);
  // Nor does a stroke of two points, which encloses nothing.
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  mode->Drag(view, 110, 50, 0);
  mode->Drag(view, 110, 60, 0);
  EXPECT_EQ(mode->ButtonUp(view, 110, 60, 0), 1);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(LastStep(), "Select mesh");
  EXPECT_EQ(scene.GetCount(A_MESH, a, MeshF::SelVertices), 1);
  EXPECT_EQ(scene.GetCount(A_MESH, a, MeshF::Faces), 2);
}

}  // namespace
