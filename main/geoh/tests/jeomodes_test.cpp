// The GeoH mode family's shared pieces: the owner's complement weights, a
// GeoH object made from a mesh, the press prologue's shortcuts, and the
// registry holding the real modes after start-up.
#include "geoh/jeomodes.h"

#include <gtest/gtest.h>

#include "geoh/geohweights.h"
#include "geoh/jeolasso.h"
#include "geoh/tests/jeomodefixture.h"
#include "persp/permodes.h"

namespace {

using JeoFamilyTest = JeoModeTest;

TEST_F(JeoFamilyTest, AFirstChildLeavesTheOwnerTheRest) {
  // OwnerOf hangs the mesh on the owner, so the vertices to be shared out are the three of this
  // mesh.
  const int m = Grid(0, 0, 2, 0);  // three vertices, no faces
  const ObjRef owner = OwnerOf(m);
  const ObjRef child = NewGeoH(owner);
  const uint8_t mask[3] = {1, 1, 0};
  const float w[3] = {0.25f, 1.0f, 0.0f};
  SetGeoHVertexWeights(&scene, child, m, mask, w);
  // The owner gets one minus the child's weight at each vertex: 1 - 0.25 = 0.75, 1 - 1 = 0, and 1
  // - 0 = 1 where the child's mask is 0.
  ComplementParentWeights(&scene, child.row);
  // The vertex the child takes whole leaves the owner's list.
  EXPECT_EQ(Ints(owner, ObjF::GeoHVertices), (std::vector<int>{0, 2}));
  EXPECT_EQ(WeightsOf(owner, 3), (std::vector<float>{0.75f, 0.0f, 1.0f}));

  // With a second child the owner is left alone.
  const std::vector<float> before = WeightsOf(owner, 3);
  const ObjRef second = NewGeoH(owner);
  SetGeoHVertexWeights(&scene, second, m, mask, nullptr);
  ComplementParentWeights(&scene, second.row);
  // The first child's row is tried again because it did change the owner earlier; what stops it
  // now is that the owner has two children, not which of them is passed.
  ComplementParentWeights(&scene, child.row);
  EXPECT_EQ(WeightsOf(owner, 3), before);
}

TEST_F(JeoFamilyTest, AnOwnerWithoutChildrenTakesEveryVertex) {
  const int m = Grid(0, 0, 2, 0);
  const ObjRef owner = OwnerOf(m);
  // The row passed is the owner's own. It has neither parent nor child, so there is nothing to
  // subtract and its three vertices get weight 1.
  ComplementParentWeights(&scene, owner.row);
  EXPECT_EQ(WeightsOf(owner, 3), (std::vector<float>{1, 1, 1}));
}

TEST_F(JeoFamilyTest, ABrokenParentChainTouchesNothing) {
  const int m = Grid(0, 0, 2, 0);
  const ObjRef owner = OwnerOf(m);
  const ObjRef child = NewGeoH(owner);
  const uint8_t mask[3] = {1, 0, 0};
  SetGeoHVertexWeights(&scene, child, m, mask, nullptr);
  // A file whose owner names the child as its own parent: a loop.
  const int64_t childId = Uid(child);
  scene.Set(DT_LONG, &childId, 8, A_OBJ, owner.row, ObjF::GeoHParent);
  // The loop has a result of its own, -2, apart from the -1 that GetGeoHParentRow gives for an
  // object without a parent.
  EXPECT_EQ(CheckedGeoHParent(&scene, child.row), -2);
  ComplementParentWeights(&scene, child.row);
  // Had the child's mask been complemented, the owner would now list vertices 1 and 2; the empty
  // list shows that the loop is noticed before anything is written.
  EXPECT_TRUE(Ints(owner, ObjF::GeoHVertices).empty());
}

TEST_F(JeoFamilyTest, AVertexSetForAnotherMeshReplacesThePainting) {
  const int a = Grid(0, 0, 2, 0), b = Grid(0, 0, 3, 0);
  const ObjRef o = NewGeoH();
  // Four entries serve both meshes: a has three vertices and b has four.
  const uint8_t all[4] = {1, 1, 1, 1};
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  SetGeoHVertexWeights(&scene, o, a, all, half);
  scene.SetString("weights.png", A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  const uint8_t two[4] = {0, 1, 0, 1};
  // Null weights mean full weight for the masked vertices. Vertex 1 was 0.5 on mesh a and must
  // come out as 1 on mesh b, so no old weight may carry over by index.
  StoreGeoHVertexSet(&scene, o.row, b, two, nullptr, 0, 0);
  EXPECT_EQ(Ints(o, ObjF::GeoHVertices), (std::vector<int>{1, 3}));
  EXPECT_EQ(WeightsOf(o, 4), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_TRUE(scene.GeoHMeshMatches(o, b));
  Str file;
  scene.GetString(&file, A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  EXPECT_STREQ(file.Text(), "");
}

// A stroke on one object of an additive rig (mode 2) keeps each vertex
// fully weighted by taking from the rest of the rig; the older modes store
// the object's set alone.
TEST_F(JeoFamilyTest, AStoredVertexSetRebalancesAnAdditiveRig) {
  const struct {
    int fancyBones;
    std::vector<float> owner, child;
  } kCases[] = {
      {2, {0.25f, 0.0f, 1.0f}, {0.75f, 1.0f, 0.0f}},  // the owner gives what the child takes
      {0, {1.0f, 1.0f, 1.0f}, {0.75f, 1.0f, 0.0f}},
  };
  for (const auto& c : kCases) {
    // Each case builds its own mesh, owner and child, so the weights stored by one mode can't
    // reach the next.
    const int m = Grid(0, 0, 2, 0);
    const ObjRef owner = OwnerOf(m);
    const ObjRef child = NewGeoH(owner);
    const uint8_t all[3] = {1, 1, 1};
    // The owner starts with weight 1 on each vertex. In mode 2 the child's 0.75 at vertex 0 cuts
    // that to 0.25, while in mode 0 it stays 1 and the two add up to 1.75.
    SetGeoHVertexWeights(&scene, owner, m, all, nullptr);
    scene.SetInt(c.fancyBones, A_OBJ, owner.row, ObjF::GeoHFancyBones);
    scene.SetInt(c.fancyBones, A_OBJ, child.row, ObjF::GeoHFancyBones);
    const uint8_t mask[3] = {1, 1, 0};
    const float w[3] = {0.75f, 1.0f, 0.0f};
    StoreGeoHVertexSet(&scene, child.row, m, mask, w, 0, 0);
    EXPECT_EQ(WeightsOf(child, 3), c.child) << "mode " << c.fancyBones;
    EXPECT_EQ(WeightsOf(owner, 3), c.owner) << "mode " << c.fancyBones;
  }
}

TEST_F(JeoFamilyTest, AnObjectFromAMeshKeepsTheMeshInPlace) {
  // Nine vertices centred on the origin: with the centroid at zero, the expected pivot is the
  // mesh's transform itself, number for number.
  const int m = Grid(-1, -1, 2, 2);
  Transform xf{{0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 1, 0}};  // a quarter turn, moved
  SetMeshLocalTransform(&scene, m, xf);
  Transform before;
  GetMeshWorldTransform(&scene, m, 0, &before);
  const int o = CreateGeoHFromMesh(&scene, m, 0, cam.row);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), o);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{o}), -1);  // a camera is no parent
  Transform pivot;
  scene.GetGeoHPivotWorld(ObjRef{o}, 0, &pivot);
  // The centroid (0, 0, 0) carried by the mesh's transform, its rotation.
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(pivot.m[k], xf.m[k], 1e-12) << k;
  // The new object has no children, so this gives it all nine vertices at weight 1. The transform
  // is compared only after retracking, so the new parent link and the pose together must leave the
  // mesh where it was.
  ComplementParentWeights(&scene, o);
  RetrackGeoH(&scene, o, 0);
  Transform after;
  GetMeshWorldTransform(&scene, m, 0, &after);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(after.m[k], before.m[k], 1e-9) << k;
  EXPECT_EQ(WeightsOf(ObjRef{o}, 9), std::vector<float>(9, 1.0f));
}

TEST_F(JeoFamilyTest, ShiftClickOnALooseMeshMakesAnObjectOfIt) {
  const int m = Grid(-1, -1, 2, 2);
  Ready();
  // The pick hook ignores the pixel and returns a clone of this thing, so the press below hits the
  // mesh whatever its coordinates.
  PickMesh(m, 0);
  PerspectMode* mode = FindPerspectMode("GeoH Surface Lasso", 0);
  // The press does the whole job itself: it returns 0, so no drag follows, and its undo step is
  // already closed when it returns.
  EXPECT_EQ(mode->ButtonDown(view, Px(0), Py(0), kJeoShiftKey), 0);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(LastStep(), "Create new GeoH object from mesh");
  const int o = SelectedGeoHObject(&scene);
  ASSERT_GE(o, 0);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), o);
  EXPECT_EQ(WeightsOf(ObjRef{o}, 9), std::vector<float>(9, 1.0f));
}

TEST_F(JeoFamilyTest, PressesThatStartNoDrag) {
  const int m = Grid(-1, -1, 2, 2);
  const ObjRef owner = OwnerOf(m);
  const ObjRef child = NewGeoH(owner);
  struct Case {
    const char* what;
    int selectCamera;
    int pickChild;
    int shift;
    // The name of the newest undo step after the press. For the camera it is still "setup", the
    // step Ready closes, which shows that the press added none of its own.
    const char* step;
  };
  const Case cases[] = {
      {"an object clicked", 0, 1, 0, "Select different object"},
      {"an object Shift-clicked", 0, 1, kJeoShiftKey, "Select different object"},
      {"a camera selected", 1, 0, 0, "setup"},
  };
  for (const Case& c : cases) {
    // The presses of the case before left no hold open, so one is begun here for the selection
    // change; Ready then closes it as "setup".
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    if (c.selectCamera) {
      ObjThing camera(&scene, cam.row);
      SelectThing(&scene, &camera);
    } else {
      Select(owner);
    }
    Ready();
    // The pick is static and outlives a case. Without the reset the camera case would press on the
    // child left by the case before it.
    pick.reset();
    if (c.pickChild) PickObject(child);
    // The selection is set once per case, not per mode, so the second mode presses on whatever
    // selection the first one left.
    for (const char* name : {"GeoH Surface Lasso", "GeoH Thru Lasso"}) {
      PerspectMode* mode = FindPerspectMode(name, 0);
      EXPECT_EQ(mode->ButtonDown(view, Px(0), Py(0), c.shift), 0) << c.what << " " << name;
      EXPECT_FALSE(scene.holding) << c.what;
      EXPECT_EQ(LastStep(), c.step) << c.what;
    }
  }
}

TEST_F(JeoFamilyTest, TheRegistryHoldsTheRealModes) {
  for (const char* name :
       {"GeoH Create", "GeoH Surface Lasso", "GeoH Thru Lasso", "GeoH Lasso to Do Not Track", "Lightsaber deletion"}) {
    PerspectMode* mode = FindPerspectMode(name, 0);
    // A missing name must end the test here, as the next line calls through the pointer.
    ASSERT_NE(mode, nullptr) << name;
    EXPECT_EQ(mode->HidesCursor(), 1) << name;
  }
  // Finding the name doesn't tell which class answers to it; the cast gives null unless the entry
  // really is a JeoLassoPMode.
  EXPECT_NE(dynamic_cast<JeoLassoPMode*>(FindPerspectMode("GeoH Thru Lasso", 0)), nullptr);
}

}  // namespace
