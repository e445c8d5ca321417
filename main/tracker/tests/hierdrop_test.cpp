// Drops onto hierarchy rows: meshes keep their world or local transform,
// copies with CONTROL, the GeoH replacement question, trackers moving to
// another object, GeoH and moving objects, flexes and spline order.
#include "tracker/hierdrop.h"

#include "geoh/jeoreplace.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dlghook.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/hieritems.h"
#include "tracker/tests/hierfixture.h"

namespace {

// Builds small scenes, selects rows, drops the selection on a hierarchy row through HierDropOnto,
// and reads parents, positions and counts back from the scene. The fixture's Drop asks the
// question twice, first in test mode and then for real, and expects one answer from both. RowNamed
// rebuilds the tree at every call, so target nodes are looked up just before each drop. Dialog
// questions are answered by a hook that reads a shared variable, which a test sets before it
// drops.
constexpr int kShift = 4, kControl = 8;

int gAnswer = kNoAnswer;
int gAsked = 0;
// Every dialog gets gAnswer, but only calls with id -1 are counted, so other messages do not
// disturb the count.
int Answer(int id, const char*, const char*) {
  if (id == -1) ++gAsked;
  return gAnswer;
}

class HierDropTest : public HierFixture {
 protected:
  void SetUp() override {
    HierFixture::SetUp();
    gAsked = 0;
    gAnswer = kNoAnswer;
    old = SetDialogAnswerHook(Answer);
  }
  void TearDown() override {
    // The hook is global; putting the old one back keeps Answer out of later tests in the same
    // program.
    SetDialogAnswerHook(old);
    HierFixture::TearDown();
  }
  // An object posed at a translation on every frame.
  int PosedObject(const char* name, double x, double y, double z) {
    // The other members of the key stay zero and the tests count on a pure translation, so an
    // expected local position is the world position minus these three numbers.
    int o = NewObject(name);
    HexKey k{};
    k.x = x, k.y = y, k.z = z;
    k.state = 1;
    scene.SetObjPathKey(ObjRef{o}, 0, &k, kPathSeed);
    return o;
  }
  // The translation is read from elements 9 to 11 of the transform.
  Vector MeshPos(int m) {
    Transform t;
    MeshThing(&scene, m).GetLocalTransform(0, t);
    return Vector{t.m[9], t.m[10], t.m[11]};
  }
  Vector MeshWorld(int m) {
    Transform t;
    MeshThing(&scene, m).GetWorldTransform(0, t);
    return Vector{t.m[9], t.m[10], t.m[11]};
  }
  // Replaces the whole local transform, so a rotation or scale set earlier is lost too.
  void SetMeshPos(int m, double x, double y, double z) {
    Transform t = TranslationTransform(x, y, z);
    scene.Set(DT_TRANSFORM, &t, sizeof t, A_MESH, m, MeshF::Xform);
  }
  // The test pass must come first, since the real drop changes parents and so could change the
  // answer. Both calls use the same node, so the target has to outlive the test pass.
  bool Drop(HierNode* target, int keys) {
    bool accepted = HierDropOnto(&scene, target, true, keys);
    bool done = HierDropOnto(&scene, target, false, keys);
    EXPECT_EQ(accepted, done) << "the test mode answers as the drop does";
    return done;
  }
  // Takes ownership of the item: pass a fresh one from new and do not use it afterwards.
  void Select(Thing* item) {
    SelectThing(&scene, item);
    delete item;
  }
  DialogAnswerHook old = nullptr;
};

// The mesh sits at From's origin, world (1, 0, 0). A plain drop subtracts To's position (0, 5, 0)
// and gives local (1, -5, 0); with Shift the local zero stays and the mesh moves in the world.
TEST_F(HierDropTest, MeshKeepsWorldPositionOrWithShiftItsLocalTransform) {
  int from = PosedObject("From", 1, 0, 0), to = PosedObject("To", 0, 5, 0);
  struct Case {
    int keys;
    Vector local;
  };
  const Case cases[] = {{0, {1, -5, 0}}, {kShift, {0, 0, 0}}};
  for (const Case& c : cases) {
    int m = NewMesh(c.keys ? "Shifted" : "Plain", from);
    // Set after NewMesh has parented the mesh, so zero is the position relative to From whatever
    // the parenting did.
    SetMeshPos(m, 0, 0, 0);
    Vector before = MeshWorld(m);
    SetMeshSelectedState(&scene, m, true);
    EXPECT_TRUE(Drop(RowNamed("To"), c.keys));
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), to);
    Vector p = MeshPos(m);
    EXPECT_NEAR(p.x, c.local.x, 1e-9) << c.keys;
    EXPECT_NEAR(p.y, c.local.y, 1e-9) << c.keys;
    if (!c.keys) { EXPECT_NEAR(MeshWorld(m).x, before.x, 1e-9); }
    ASSERT_NE(RowNamed(c.keys ? "Shifted" : "Plain"), nullptr);
    EXPECT_EQ(RowNamed(c.keys ? "Shifted" : "Plain")->depth, 2) << "listed under To";
    // Without this the first mesh could still be selected and be dragged along in the second case.
    scene.DeselectAll();
  }
}

TEST_F(HierDropTest, MeshDroppedOutsideTheRowsIsUnparented) {
  int from = PosedObject("From", 1, 2, 3);
  int m = NewMesh("Box", from);
  SetMeshSelectedState(&scene, m, true);
  EXPECT_TRUE(Drop(&root, 0));
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1);
  // With no parent, local and world positions are the same, so the 3 that came from From's pose
  // now has to be in the mesh itself.
  EXPECT_NEAR(MeshPos(m).z, 3, 1e-9);
}

TEST_F(HierDropTest, ControlDragOfThreeMeshesParentsThreeCopies) {
  int to = NewObject("To");
  int m[3] = {NewMesh("A", cam), NewMesh("B", cam), NewMesh("C", cam)};
  for (int r : m) SetMeshSelectedState(&scene, r, true);
  EXPECT_TRUE(Drop(RowNamed("To"), kControl));
  // The test pass changes nothing; the drop made one copy of each.
  ASSERT_EQ(scene.GetCount(A_MESH), 6);
  for (int r : m) {
    EXPECT_EQ(scene.GetInt(A_MESH, r, MeshF::Parent), cam);
    EXPECT_FALSE(IsMeshSelected(&scene, r));
  }
  // Copies are appended to the table, so rows 3 to 5 are the new meshes; they take over the
  // selection from the originals.
  for (int r = 3; r < 6; ++r) {
    EXPECT_EQ(scene.GetInt(A_MESH, r, MeshF::Parent), to);
    EXPECT_TRUE(IsMeshSelected(&scene, r));
  }
  // The link is kept on both sides: the object's own list must agree with the Parent field of the
  // meshes.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, to, ObjF::GeoHMeshes), 3);
}

TEST_F(HierDropTest, LockedMeshIsSkippedAndOnlyTargetsObjectsOrTheRoot) {
  NewObject("To");
  int locked = NewMesh("Locked", cam), free = NewMesh("Free", cam);
  scene.SetInt(1, A_MESH, locked, MeshF::Lock);
  SetMeshSelectedState(&scene, locked, true);
  SetMeshSelectedState(&scene, free, true);
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Free"), true, 0)) << "a mesh row is no target";
  // One movable mesh is enough for the drop to be accepted; the locked one stays behind without
  // refusing the rest.
  EXPECT_TRUE(Drop(RowNamed("To"), kShift));
  EXPECT_EQ(scene.GetInt(A_MESH, locked, MeshF::Parent), cam);
  EXPECT_NE(scene.GetInt(A_MESH, free, MeshF::Parent), cam);
}

TEST_F(HierDropTest, ReplacementQuestionOnAGeoHObjectWithOneMesh) {
  struct Case {
    int answer;
    bool accepted;
    int draggedParentIsGeo, existingParentIsGeo;
  };
  // Cancel refuses the drop and leaves both meshes as they were, No adds the new mesh beside the
  // old one, and Yes adds it and takes the old one off the object.
  const Case cases[] = {{IDCANCEL, false, 0, 1}, {IDNO, true, 1, 1}, {IDYES, true, 1, 0}};
  InstallGeoHMeshReplaceHook(ReplaceGeoHMesh);
  for (const Case& c : cases) {
    QilI& s = scene;
    int geo = NewObject("Geo");
    s.SetInt(10, A_OBJ, geo, ObjF::SolverMode);
    int existing = NewMesh("Old", geo), dragged = NewMesh("New", -1);
    s.DeselectAll();
    SetMeshSelectedState(&s, dragged, true);
    gAnswer = c.answer;
    gAsked = 0;
    BuildHierTree(&s, &root);
    HierNode* target = nullptr;
    // Each pass adds another object called "Geo", so a search by text would find one from an
    // earlier pass; the row number tells them apart.
    for (int i = 0; i < root.rows.Count(); ++i)
      if (root.rows[i]->Kind() == KIND_OBJECT && root.rows[i]->item->GetCode() == geo) target = root.rows[i];
    ASSERT_NE(target, nullptr);
    // Called directly instead of through Drop, so that the question count comes from the real drop
    // alone.
    EXPECT_EQ(HierDropOnto(&s, target, false, 0), c.accepted) << c.answer;
    EXPECT_EQ(gAsked, 1);
    EXPECT_EQ(s.GetInt(A_MESH, dragged, MeshF::Parent) == geo, c.draggedParentIsGeo != 0) << c.answer;
    EXPECT_EQ(s.GetInt(A_MESH, existing, MeshF::Parent) == geo, c.existingParentIsGeo != 0) << c.answer;
  }
  InstallGeoHMeshReplaceHook(nullptr);
}

TEST_F(HierDropTest, TrackersMoveToAnotherObjectKeepingWorldPositions) {
  int obj = PosedObject("Obj", 10, 0, 0);
  for (int keys : {0, kShift}) {
    int t = NewTracker(keys ? "Shifted" : "Plain", cam);
    Vector p{1, 2, 3};
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    ObjRef c{cam};
    // The previous drop made Obj active, so the camera is made active again for the check below to
    // mean something.
    SetActiveObject(&scene, &c, 0);
    scene.DeselectAll();
    scene.TrackerAccess::SetSelected(t, 1);
    HierNode* group = nullptr;
    BuildHierTree(&scene, &root);
    for (int i = 0; i < root.rows.Count(); ++i)
      if (root.rows[i]->Kind() == KIND_HIER_TRACKERS && root.rows[i]->item->GetCode() == obj) group = root.rows[i];
    // Obj has no trackers in the first pass, hence no group row, and the object row is the target.
    // In the second pass the tracker moved before gives it a group, so both kinds of target are
    // covered. RowNamed would rebuild the tree, so it runs only when no group node is held.
    HierNode* target = group ? group : RowNamed("Obj");
    EXPECT_TRUE(Drop(target, keys));
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Owner), obj);
    EXPECT_EQ(scene.activeObject.row, obj);
    EXPECT_TRUE(scene.GetInt(A_TRACKER, t, TrkF::Selected));
    Vector q;
    scene.Get(DT_VECTOR, &q, sizeof q, A_TRACKER, t, TrkF::SolvedPos);
    // Obj stands at x = 10, so keeping the world position turns 1 into 1 - 10 = -9; with Shift the
    // stored 1 is left alone.
    EXPECT_NEAR(q.x, keys ? 1 : -9, 1e-9) << keys;
  }
}

// Top, Mid and Leaf form a chain, and putting Top under Leaf would close it into a loop.
TEST_F(HierDropTest, GeoHObjectOntoItsOwnDescendantIsRefused) {
  int top = NewObject("Top"), mid = NewObject("Mid", top), leaf = NewObject("Leaf", mid);
  for (int o : {top, mid, leaf}) scene.SetInt(10, A_OBJ, o, ObjF::SolverMode);
  Select(new ObjThing(&scene, top));
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Leaf"), true, 0));
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Leaf"), false, 0));
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{top}), -1);
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{leaf}), mid);
  // A copy may go under it.
  int rows = scene.GetCount(A_OBJ);
  EXPECT_TRUE(HierDropOnto(&scene, RowNamed("Leaf"), false, kControl));
  ASSERT_EQ(scene.GetCount(A_OBJ), rows + 1);
  // The count taken before the drop is the row number of the appended copy.
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{rows}), leaf);
  // A leaf moves up under the top.
  Select(new ObjThing(&scene, leaf));
  EXPECT_TRUE(Drop(RowNamed("Top"), 0));
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{leaf}), top);
}

TEST_F(HierDropTest, LockedGeoHObjectRefusesTheDrop) {
  int a = NewObject("A"), b = NewObject("B");
  for (int o : {a, b}) scene.SetInt(10, A_OBJ, o, ObjF::SolverMode);
  scene.SetInt(1, A_OBJ, a, ObjF::GeoHLock);
  Select(new ObjThing(&scene, a));
  EXPECT_FALSE(Drop(RowNamed("B"), 0));
  EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{a}), -1);
}

TEST_F(HierDropTest, ObjectToAnotherCameraTakesItsStereoPartnerToThePartnerShot) {
  int left = scene.NewCamera().row, right = scene.NewCamera().row;
  scene.SetString("Left", A_OBJ, left, ObjF::Name);
  scene.SetString("Right", A_OBJ, right, ObjF::Name);
  int ls = scene.GetInt(A_OBJ, left, ObjF::Shot), rs = scene.GetInt(A_OBJ, right, ObjF::Shot);
  // The pair is set up on neighbouring shots, the right one directly after the left.
  ASSERT_EQ(rs, ls + 1);
  scene.SetInt(1, A_SHOT, ls, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rs, ShotF::StereoType);
  int c = NewObject("C"), p = NewObject("P");
  scene.SetInt(p, A_OBJ, c, ObjF::StereoPartner);
  scene.SetInt(c, A_OBJ, p, ObjF::StereoPartner);
  Select(new ObjThing(&scene, c));
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Cam"), true, 0)) << "already on that camera";
  EXPECT_TRUE(Drop(RowNamed("Left"), 0));
  EXPECT_EQ(scene.GetInt(A_OBJ, c, ObjF::Shot), ls);
  // P was never selected; it follows C through the partner link and also gets the right camera as
  // host.
  EXPECT_EQ(scene.GetInt(A_OBJ, p, ObjF::Shot), rs);
  EXPECT_EQ(scene.GetInt(A_OBJ, p, ObjF::Host), right);
}

TEST_F(HierDropTest, FlexOntoItsOwnObjectOnlyWithControl) {
  int obj = PosedObject("Obj", 2, 0, 0);
  int f = NewRow(A_FLEX, "Rope");
  scene.SetInt(cam, A_FLEX, f, FlexF::Object);
  Vector seed{1, 1, 1};
  scene.NewList(DT_VECTOR, nullptr, sizeof seed, A_FLEX, f, FlexF::SeedPoints);
  scene.Set(DT_VECTOR, &seed, sizeof seed, A_FLEX, f, FlexF::SeedPoints, 0);
  // The flex is locked on purpose: the drop must still rewrite its seed points and leave the lock
  // at 1.
  scene.SetInt(1, A_FLEX, f, FlexF::Lock);
  scene.SetInt(KIND_FLEX, A_SCENE, ScnF::SelectionKind);
  // The flex row goes in the upper 16 bits with the lower 16 all ones; row 0 gives 65535.
  scene.SetInt(f * 65536 + 65535, A_SCENE, ScnF::SelectionRow);
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Cam"), true, 0));
  // Asked in test mode only, so no copy is made and the next drop moves the one flex.
  EXPECT_TRUE(HierDropOnto(&scene, RowNamed("Cam"), true, kControl));
  EXPECT_TRUE(Drop(RowNamed("Obj"), 0));
  EXPECT_EQ(scene.GetInt(A_FLEX, f, FlexF::Object), obj);
  Vector q;
  scene.Get(DT_VECTOR, &q, sizeof q, A_FLEX, f, FlexF::SeedPoints, 0);
  // Obj stands at x = 2, so the seed's 1 becomes 1 - 2 = -1.
  EXPECT_NEAR(q.x, -1, 1e-9) << "the seed keeps its world position";
  EXPECT_EQ(scene.GetInt(A_FLEX, f, FlexF::Lock), 1) << "the lock is put back";
}

TEST_F(HierDropTest, SplineOrder) {
  ClearShotSplines();
  int a = NewSpline("A", cam), b = NewSpline("B", cam), c = NewSpline("C", cam);
  (void)a;
  (void)b;
  // Shown last first: C, B, A. Dropping A onto C puts it directly above C.
  scene.SetInt(a, A_SCENE, ScnF::SelectedSpline);
  EXPECT_TRUE(Drop(RowNamed("C"), 0));
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:A", "1:C", "1:B"}));
  // Dropping B onto the camera puts it at the top.
  scene.SetInt(b, A_SCENE, ScnF::SelectedSpline);
  EXPECT_TRUE(Drop(RowNamed("Cam"), 0));
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:B", "1:A", "1:C"}));
  // Two accepted drops leave this at 1, not 2.
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::RotoChanges), 1);
  (void)c;
}

TEST_F(HierDropTest, RefusedSelections) {
  NewObject("Obj");
  int h = NewRow(A_HELPER, "Help");
  // A camera as the single item highlights no target.
  Select(new ObjThing(&scene, cam));
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Obj"), true, 0));
  EXPECT_FALSE(HierDropOnto(&scene, &root, true, 0));
  // A helper is copied only with CONTROL onto the root.
  Select(new ExtraThing(&scene, h));
  EXPECT_FALSE(HierDropOnto(&scene, &root, true, 0));
  EXPECT_FALSE(HierDropOnto(&scene, RowNamed("Obj"), true, kControl));
  EXPECT_TRUE(Drop(&root, kControl));
  // One original and one copy: the test pass inside Drop must not have copied as well.
  EXPECT_EQ(scene.GetCount(A_HELPER), 2);
  // Nothing selected.
  SelectThing(&scene, nullptr);
  EXPECT_FALSE(HierDropOnto(&scene, &root, true, 0));
}

}  // namespace
