// "GeoH Create": the pivot on the surface (Y into it, Control on the
// nearest corner), on the parent's plane with Shift held or off the mesh;
// a loose mesh joins the new object without moving; clicks select; Cancel
// removes the object.
#include "geoh/jeocreate.h"

#include <gtest/gtest.h>

#include "geoh/tests/jeomodefixture.h"
#include "persp/permodes.h"

namespace {

class JeoCreateTest : public JeoModeTest {
 protected:
  void SetUp() override {
    JeoModeTest::SetUp();
    mode = FindPerspectMode("GeoH Create", 0);
  }
  Transform PivotWorld(ObjRef o) {
    Transform t;
    scene.GetGeoHPivotWorld(o, 0, &t);
    return t;
  }
  PerspectMode* mode = nullptr;
};

TEST_F(JeoCreateTest, PivotGoesOnTheSurfaceOrOnTheParentsPlane) {
  struct Case {
    const char* what;
    int px, dragKeys;
    bool aimAtMesh;
    double x, y, z;
  };
  // The grid lies at height 2 (x -2 .. 2) over a parent at the origin.
  // The ray through pixel (110, 45) meets the grid at (0.84, 0.36, 2) and
  // the ground at (1.05, 0.45, 0); the one through (180, 45) misses the
  // grid and meets the ground at (8.05, 0.45, 0).
  const Case cases[] = {
      {"surface", 110, 0, true, 0.84, 0.36, 2},
      {"surface, nearest corner", 110, kJeoControlKey, true, 1, 0, 2},
      {"Shift held: the parent's plane", 110, kJeoShiftKey, true, 1.05, 0.45, 0},
      {"off the mesh: the parent's plane", 180, 0, false, 8.05, 0.45, 0},
  };
  const int m = Grid(-2, -1, 4, 2, 2);
  const ObjRef owner = OwnerOf(m);
  Ready();
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    Select(owner);
    Ready();
    if (c.aimAtMesh) PickMesh(m);
    else pick.reset();
    const int before = scene.GetCount(A_OBJ);
    ASSERT_EQ(mode->ButtonDown(view, 100, 50, kJeoShiftKey), 1) << c.what;
    mode->Drag(view, c.px, 45, c.dragKeys);
    EXPECT_EQ(mode->ButtonUp(view, c.px, 45, c.dragKeys), 1);
    ASSERT_EQ(scene.GetCount(A_OBJ), before + 1) << c.what;
    const ObjRef o{before};
    EXPECT_EQ(LastStep(), "Create GeoHTrack object") << c.what;
    EXPECT_EQ(scene.GetGeoHParentRow(o), owner.row) << c.what;
    const Transform p = PivotWorld(o);
    EXPECT_NEAR(p.m[9], c.x, 1e-9) << c.what;
    EXPECT_NEAR(p.m[10], c.y, 1e-9) << c.what;
    EXPECT_NEAR(p.m[11], c.z, 1e-9) << c.what;
    // On the surface Y points into it; on a plane the pivot takes the
    // parent's rotation.
    EXPECT_NEAR(p.m[5], c.z == 2 ? -1 : 0, 1e-9) << c.what;
    EXPECT_NEAR(p.m[4], c.z == 2 ? 0 : 1, 1e-9) << c.what;
  }
}

TEST_F(JeoCreateTest, ALooseMeshJoinsTheNewObjectWithoutMoving) {
  const int m = Grid(-2, -1, 4, 2);
  SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.25, 0}});
  Transform before;
  GetMeshWorldTransform(&scene, m, 0, &before);
  ObjThing camera(&scene, cam.row);
  SelectThing(&scene, &camera);
  Ready();
  PickMesh(m);
  const ObjRef o{scene.GetCount(A_OBJ)};
  // A Shift-click without motion: the press's own drag places the pivot.
  ASSERT_EQ(mode->ButtonDown(view, 110, 45, kJeoShiftKey), 1);
  EXPECT_EQ(mode->ButtonUp(view, 110, 45, kJeoShiftKey), 1);
  ASSERT_EQ(scene.GetCount(A_OBJ), o.row + 1);
  EXPECT_EQ(scene.GetGeoHParentRow(o), -1);  // top level: a camera was selected
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), o.row);
  Transform after;
  GetMeshWorldTransform(&scene, m, 0, &after);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;
  // Shift still held at the press: the plane through the mesh's origin.
  EXPECT_NEAR(PivotWorld(o).m[9], 1.05, 1e-9);
  EXPECT_NEAR(PivotWorld(o).m[10], 0.45, 1e-9);
}

TEST_F(JeoCreateTest, TheRightButtonTakesTheObjectAway) {
  const int m = Grid(-2, -1, 4, 2);
  Ready();
  const int objects = scene.GetCount(A_OBJ);
  PickMesh(m);
  ASSERT_EQ(mode->ButtonDown(view, Px(0), Py(0), kJeoShiftKey), 1);
  EXPECT_EQ(scene.GetCount(A_OBJ), objects + 1);
  mode->Drag(view, Px(1), Py(0), 0);
  mode->Cancel(view);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(scene.GetCount(A_OBJ), objects);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1);
}

TEST_F(JeoCreateTest, PlainClicksOnlySelect) {
  const int loose = Grid(-2, -1, 1, 1);
  const int owned = Grid(1, -1, 1, 1);
  const ObjRef owner = OwnerOf(owned);
  Ready();
  struct Case {
    const char* what;
    int pickKind;  // 0 nothing, 1 the owner, 2 the owned mesh, 3 the loose mesh
    const char* step;
    int selected;
  };
  const Case cases[] = {
      {"an object", 1, "Select different object", owner.row},
      {"nothing", 0, "Clear selection", -1},
      {"a mesh with an owner", 2, "Select mesh's GeoH object", owner.row},
      {"a loose mesh", 3, "Select mesh's GeoH object", owner.row},  // nothing changes
  };
  for (const Case& c : cases) {
    pick.reset();
    if (c.pickKind == 1) PickObject(owner);
    if (c.pickKind == 2) PickMesh(owned);
    if (c.pickKind == 3) PickMesh(loose);
    EXPECT_EQ(mode->ButtonDown(view, 50, 50, 0), 0) << c.what;
    EXPECT_FALSE(scene.holding) << c.what;
    EXPECT_EQ(LastStep(), c.step) << c.what;
    EXPECT_EQ(SelectedGeoHObject(&scene), c.selected) << c.what;
  }
}

}  // namespace
