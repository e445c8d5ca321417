// GeoH objects: fields and their defaults, creation, colours, hierarchy
// links and their refusals, the open step's repairs, mesh binding and
// lookup, locks, key frames, options, joint transforms, pivot moves, rig
// scaling, direction conversion and the total error.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geoh/tests/geohfixture.h"
#include "scene/binkey.h"
#include "scene/sceneedit.h"
#include "scene/sceneupgrade.h"

namespace {

// Covers the GeoH object from its raw fields up to whole-rig edits. The early tests check
// defaults, creation and the hierarchy links, then damage the fields directly and run the repair
// and upgrade steps over them. The later ones go through the guarded setters and check locks, key
// frames and the chain joint, pivot, parent pose that makes up a world transform. Many tests clear
// the recorded messages just before the call they examine, because setup can post some too. Poses
// are set at the frame that is then queried.
constexpr double kPi = 3.14159265358979323846;

TEST_F(GeoHTest, NewObjectIsLockedAtItsFrameWithCameraRanges) {
  // The size must be on the camera before the object exists, because creation takes the
  // translation ranges from it, here -37.5 to 37.5. The rotation ranges keep their own defaults.
  scene.SetDouble(37.5, A_OBJ, cam.row, ObjF::WorldSize);
  ObjRef o = NewGeoH(cam, 12);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::SolverMode), kGeoHSolverMode);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::Host), cam.row);
  EXPECT_EQ(scene.GetGeoHParentRow(o), -1) << "a camera as parent leaves a root";
  for (int c = 0; c < kGeoHChannels; ++c) {
    EXPECT_EQ(scene.FindGeoHLockKey(o, c, 12) >= 0, c < 6) << "channel " << c;
    EXPECT_EQ(scene.GetGeoHLocked(o, c, 12), c < 6 ? 1 : 0) << "channel " << c;
  }
  // Channel 6 has no lock key after creation, so this 100 is what an empty track evaluates to.
  EXPECT_EQ(scene.EvalGeoHLock(o, 6, 12), 100.0);
  EXPECT_EQ(Ints(o, ObjF::GeoHKeyFrames), std::vector<int>{12});
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::GeoHMinFirst + c), -37.5);
    EXPECT_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::GeoHMaxFirst + c), 37.5);
  }
  EXPECT_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::GeoHMaxFirst + 3), kGeoHDefaultMax[3]);
}

// The solver options of a fresh row are doubles from the preferences.
TEST_F(GeoHTest, FreshRowHasEveryGeoHDefault) {
  // The row is made without CreateGeoHObject, so these are the values a plain new row carries,
  // with a minimum of -100 instead of one taken from a camera.
  ObjRef o = scene.NewObject(1);
  struct Case {
    int field, type;
    double value;
  };
  const Case cases[] = {
      {ObjF::GeoHLock, DT_INT, 0},        {ObjF::GeoVertexWeightChannel, DT_INT, 1},
      {ObjF::GeoHMinFirst, DT_DBL, -100}, {ObjF::GeoHMaxFirst + 4, DT_DBL, 8.726646259971648},
      {ObjF::GeoHOverscan, DT_DBL, 0.5},  {ObjF::GeoHCareFilter, DT_DBL, 8},
      {ObjF::GeoHFancyBones, DT_INT, 2},  {ObjF::GeoHKeyEvery, DT_INT, 0}};
  for (const Case& k : cases) {
    // The type is asserted before the value is read, since an integer stored where a double
    // belongs could still compare equal.
    ASSERT_EQ(scene.GetSafeType(A_OBJ, o.row, k.field), k.type) << "field " << k.field;
    const double v = k.type == DT_INT ? scene.GetInt(A_OBJ, o.row, k.field)
                                      : scene.GetDouble(A_OBJ, o.row, k.field);
    EXPECT_EQ(v, k.value) << "field " << k.field;
  }
  for (int f : {int{ObjF::GeoHWeights}, int{ObjF::GeoHVertices}, int{ObjF::GeoHFaces},
                int{ObjF::GeoHFrameError}, int{ObjF::GeoHKeyFrames}, int{ObjF::GeoHMeshes},
                int{ObjF::GeoHChildren}, int{ObjF::GeoHDontTrack}}) {
    // A field that was never set up could also report a count of 0, so the list type is checked
    // first.
    ASSERT_EQ(scene.GetSafeType(A_OBJ, o.row, f), DT_LIS) << "field " << f;
    EXPECT_EQ(scene.GetCount(A_OBJ, o.row, f), 0) << "field " << f;
  }
}

// A row written with 104 fields (0-103) gets the groups of the fields it
// lacks; mode 0 rather than the default 2 for its missing field 114.
TEST_F(GeoHTest, OlderRowGetsTheGroupsOfItsMissingFields) {
  ObjRef o = scene.NewObject(1);
  SetFloats(o, ObjF::GeoHFrameError, {0.5f});
  scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHLock);
  const int have = scene.GetCount(A_OBJ, o.row);
  // Fields 0 to 103 stay: deletion starts at index 104 and removes the have - 104 fields behind
  // it.
  scene.Delete(have - 104, A_OBJ, o.row, 104);
  const int64_t stray = 12345;
  scene.Set(DT_LONG, &stray, 8, A_OBJ, o.row, ObjF::GeoHParent);  // names nothing
  UpgradeSceneContent(&scene, ReadSceneFileVersion(&scene), "old.qmf");
  // The lock of 1 and the single frame error differ from the defaults, so they would be gone if
  // the upgrade filled in a group the row already has.
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHLock), 1) << "group 0x1 is not re-run";
  EXPECT_EQ(scene.GetCount(A_OBJ, o.row, ObjF::GeoHFrameError), 1) << "group 0x2 is not re-run";
  for (int f : {int{ObjF::GeoHKeyFrames}, int{ObjF::GeoHMeshes}, int{ObjF::GeoHChildren},
                int{ObjF::GeoHDontTrack}})
    EXPECT_EQ(scene.GetSafeType(A_OBJ, o.row, f), DT_LIS) << "field " << f;
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHIsFine), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHKeyEvery), 0);
  EXPECT_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::GeoHOverscan), 0.5);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHSpinny), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHFancyBones), 0);
}

TEST_F(GeoHTest, ColourCounterSteps241Modulo576) {
  int counter = 64;
  const struct {
    int r, g, b, after;
  } expected[] = {{63, 142, 176, 305}, {225, 63, 93, 546}, {63, 236, 82, 211}};
  for (const auto& e : expected) {
    // The counter moves by 241 and wraps at 576: 64, 305, 546, then 787 - 576 = 211. The colour
    // packs red in the low byte and blue in the third.
    const int c = NextGeoHColorFrom(&counter);
    EXPECT_EQ(c, e.r | e.g << 8 | e.b << 16);
    EXPECT_EQ(counter, e.after);
  }
}

TEST_F(GeoHTest, ParentRefusalsReportTheLockAndChangeNothing) {
  ObjRef a = NewGeoH(), child = NewGeoH(), b = NewGeoH();
  ASSERT_TRUE(scene.SetGeoHParent(child, a));
  // The four cases are an object under itself, an object under its own child, a camera as the
  // parent and a camera as the child.
  const struct { ObjRef o, parent; } refused[] = {{a, a}, {a, child}, {a, cam}, {cam, b}};
  for (const auto& k : refused) {
    posted.clear();
    const int64_t before = scene.GetGeoHParentRow(k.o);
    // The would-be parent's list is compared as well, because a refusal halfway through could
    // leave a child entry without a matching link.
    const std::vector<int64_t> kids = Longs(k.parent, ObjF::GeoHChildren);
    EXPECT_FALSE(scene.SetGeoHParent(k.o, k.parent)) << k.o.row << " under " << k.parent.row;
    EXPECT_EQ(scene.GetGeoHParentRow(k.o), before);
    EXPECT_EQ(Longs(k.parent, ObjF::GeoHChildren), kids);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], kLockedText);
  }
}

// Deleting leaves the parent's child list; a camera, which re-parenting
// refuses, goes without a lock report.
TEST_F(GeoHTest, DeletingObjectsAndCamerasReportsNoLock) {
  ObjRef other = scene.NewCamera();
  ObjRef p = NewGeoH(), c = NewGeoH(p);
  // Messages from building the objects are dropped, so an empty list at the end speaks for the two
  // deletions alone.
  posted.clear();
  DeleteSceneObject(&scene, &c);
  EXPECT_TRUE(Longs(p, ObjF::GeoHChildren).empty());
  DeleteSceneObject(&scene, &other);
  EXPECT_TRUE(posted.empty());
}

// Children join the list at their sorted place, whatever the order they
// come in; leaving takes them out.
TEST_F(GeoHTest, ChildListStaysSortedByUniqueId) {
  ObjRef p = NewGeoH(), c1 = NewGeoH(), c2 = NewGeoH(), c3 = NewGeoH();
  // Unique ids rise in order of creation, so joining as c3, c1, c2 must still leave c1, c2, c3 in
  // the list.
  for (ObjRef c : {c3, c1, c2}) ASSERT_TRUE(scene.SetGeoHParent(c, p));
  EXPECT_EQ(Longs(p, ObjF::GeoHChildren), (std::vector<int64_t>{Uid(c1), Uid(c2), Uid(c3)}));
  ASSERT_TRUE(scene.SetGeoHParent(c2, ObjRef{-1}));
  EXPECT_EQ(Longs(p, ObjF::GeoHChildren), (std::vector<int64_t>{Uid(c1), Uid(c3)}));
  EXPECT_EQ(scene.GetGeoHParentRow(c2), -1);
}

// A damaged file: parent links that loop, child lists that name ancestors
// or missing rows. The open step cuts each loop and rebuilds the lists from
// the links.
TEST_F(GeoHTest, OpenStepBreaksCyclesAndRebuildsChildLists) {
  ObjRef a = NewGeoH(), b = NewGeoH(), c = NewGeoH(), d = NewGeoH();
  const int64_t ua = Uid(a), ub = Uid(b), uc = Uid(c), missing = Uid(d) + 1000;
  // The links are written as raw fields because SetGeoHParent refuses a loop. They run from a to
  // b, from b to c and from c back to a.
  scene.Set(DT_LONG, &ub, 8, A_OBJ, a.row, ObjF::GeoHParent);
  scene.Set(DT_LONG, &uc, 8, A_OBJ, b.row, ObjF::GeoHParent);
  scene.Set(DT_LONG, &ua, 8, A_OBJ, c.row, ObjF::GeoHParent);
  // The list of d names a, whose parent link points elsewhere, and an id that no object has; both
  // entries must go.
  for (int64_t id : {ua, missing})
    scene.Set(DT_LONG, &id, 8, A_OBJ, d.row, ObjF::GeoHChildren, id == ua ? 0 : 1);
  EXPECT_GE(scene.RepairGeoHRows(), 2);
  for (ObjRef o : {a, b, c, d}) {
    EXPECT_FALSE(scene.IsGeoHDescendant(o, o));
    // Four objects allow at most three steps up to a root. The counter ends the walk with a
    // failure where a loop left in place would run forever.
    int steps = 0;
    for (int p = scene.GetGeoHParentRow(o); p >= 0; p = scene.GetGeoHParentRow(ObjRef{p}))
      ASSERT_LT(++steps, 4);
    for (int64_t id : Longs(o, ObjF::GeoHChildren)) {
      int row = -1;
      for (ObjRef k : {a, b, c, d})
        if (Uid(k) == id) row = k.row;
      ASSERT_GE(row, 0) << "a listed child names a row";
      EXPECT_EQ(scene.GetGeoHParentRow(ObjRef{row}), o.row);
    }
  }
  EXPECT_TRUE(Longs(d, ObjF::GeoHChildren).empty());
  // A second run must find nothing to do, so the first one may not leave work behind or count rows
  // it did not change.
  EXPECT_EQ(scene.RepairGeoHRows(), 0) << "a sound scene is left alone";
}

// Vertex and face numbers from a file index the mesh's arrays: lists that
// break the binding's rules unbind the object.
TEST_F(GeoHTest, OpenStepUnbindsListsThatDoNotFitTheMesh) {
  // With 4 vertices and 2 faces the valid numbers are 0 to 3 and 0 to 1, so vertex 4 and face 2 in
  // the cases are the first ones past the end.
  const int mesh =
      MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, {0, 1, 2}}, {0, {1, 3, 2}}});
  struct Case {
    const char* what;
    std::vector<int> vertices;
    std::vector<float> weights;
    std::vector<int> faces;
    bool kept;
  };
  // A list is kept if its vertices rise strictly, its numbers fit the mesh and its weights are
  // either absent or one per vertex.
  const Case cases[] = {
      {"sound", {0, 1, 2}, {0.5f, 1, 1}, {0}, true},
      {"no weights", {0, 3}, {}, {}, true},
      {"descending", {2, 1}, {}, {}, false},
      {"duplicate", {1, 1}, {}, {}, false},
      {"past the end", {0, 4}, {}, {}, false},
      {"negative", {-1, 2}, {}, {}, false},
      {"weights of another length", {0, 1}, {1}, {}, false},
      {"face past the end", {0, 1, 2}, {}, {2}, false},
  };
  for (const Case& k : cases) {
    ObjRef o = NewGeoH();
    // The object is bound before the lists are written, so a mesh of -1 afterwards means the
    // repair took the binding away.
    scene.SetGeoHMesh(o, mesh);
    SetInts(o, ObjF::GeoHVertices, k.vertices);
    SetFloats(o, ObjF::GeoHWeights, k.weights);
    SetInts(o, ObjF::GeoHFaces, k.faces);
    scene.RepairGeoHRows();
    EXPECT_EQ(static_cast<int>(Ints(o, ObjF::GeoHVertices).size()),
              k.kept ? static_cast<int>(k.vertices.size()) : 0)
        << k.what;
    EXPECT_EQ(scene.GetGeoHMesh(o), k.kept ? mesh : -1) << k.what;
  }
}

TEST_F(GeoHTest, BindingFollowsTheMeshCounts) {
  const int mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, {0, 1, 2}}});
  ObjRef o = NewGeoH();
  // An object without lists has nothing that could misfit, but the row must still name a mesh, so
  // -1 fails.
  EXPECT_EQ(scene.GeoHMeshMatches(o, mesh), 1) << "no lists: any mesh";
  EXPECT_EQ(scene.GeoHMeshMatches(o, -1), 0);
  scene.SetGeoHMesh(o, mesh);
  SetInts(o, ObjF::GeoHVertices, {0, 2});
  EXPECT_EQ(scene.GetGeoHMesh(o), mesh);
  const Vector extra{2, 2, 2};
  // The new vertex at index 3 raises the count from 3 to 4. The listed vertices 0 and 2 still
  // exist, yet the binding no longer holds, because it goes by the counts.
  scene.Set(DT_VECTOR, &extra, sizeof extra, A_MESH, mesh, MeshF::Vertices, 3);
  EXPECT_EQ(scene.GeoHMeshMatches(o, mesh), 0);
  EXPECT_EQ(scene.GetGeoHMesh(o), -1);
}

TEST_F(GeoHTest, FindMeshClimbsToTheFirstShownParentedMesh) {
  ObjRef root = NewGeoH(), joint = NewGeoH(root);
  const int hidden = MeshWith({{0, 0, 0}}), shown = MeshWith({{0, 0, 0}});
  scene.SetInt(0, A_MESH, hidden, MeshF::Show);
  scene.SetInt(1, A_MESH, shown, MeshF::Show);
  SetMeshParent(&scene, hidden, joint.row);
  SetMeshParent(&scene, shown, root.row);
  // The odd starting value shows that the call writes the holder itself: the root's row when a
  // mesh is found and -1 when none is.
  int holder = 99;
  // The joint's own mesh is hidden, so the search goes on to its parent and finds the shown one
  // there.
  EXPECT_EQ(scene.FindGeoHMesh(joint, &holder), shown);
  EXPECT_EQ(holder, root.row);
  SetMeshParent(&scene, shown, -1);
  EXPECT_EQ(scene.FindGeoHMesh(joint, &holder), -1);
  EXPECT_EQ(holder, -1);
  // A mesh parented to a joint that has a GeoH child without meshes of its
  // own is deformed through the weights.
  SetMeshParent(&scene, shown, root.row);
  EXPECT_EQ(MeshAccess::IsDeformed(&scene, shown), 0) << "the only child has a mesh";
  NewGeoH(root);
  EXPECT_EQ(MeshAccess::IsDeformed(&scene, shown), 1);
  EXPECT_EQ(MeshAccess::IsGeoHMesh(&scene, hidden), 1) << "its parent is a GeoH object";
}

TEST_F(GeoHTest, LockedObjectRefusesEveryGuardedSetter) {
  ObjRef o = NewGeoH();
  // The lock is set through the plain field setter, which posts no refusal.
  scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHLock);
  posted.clear();
  scene.SetGeoHLockKey(o, 0, 5, 1.0);
  scene.SetGeoHLocked(o, 0, 5, 0);
  scene.SetGeoHKeyFrame(o, 5, 1);
  scene.SetGeoHAffectParent(o, 5, 1);
  scene.SetGeoHMin(o, 0, -1);
  scene.SetGeoHPivot(o, Xf(0, 0, 0, 1, 2, 3));
  scene.SetGeoHSpinny(o, 1);
  // Each of the seven calls above posts its own message, while the beep is limited by time and
  // sounds once.
  EXPECT_EQ(posted.size(), 7u);
  EXPECT_EQ(scene.FindGeoHLockKey(o, 0, 5), -1);
  // Still the lock from creation at frame 0, which holds at frame 5 because the attempt to clear
  // it was refused.
  EXPECT_EQ(scene.GetGeoHLocked(o, 0, 5), 1);
  EXPECT_EQ(scene.IsGeoHKeyFrame(o, 5), 0);
  EXPECT_EQ(scene.GetGeoHAffectParent(o, 5), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, o.row, ObjF::GeoHSpinny), 0);
  EXPECT_EQ(sounds, 1) << "one beep per 1.25 s";
}

TEST_F(GeoHTest, OptionRecursionRules) {
  ObjRef top = NewGeoH(), mid = NewGeoH(top), leaf = NewGeoH(mid);
  scene.SetInt(1, A_OBJ, mid.row, ObjF::GeoHLock);
  // This setter walks the subtree and passes over mid, which is locked, but still reaches leaf
  // below it.
  scene.SetGeoHIsFine(top, 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, top.row, ObjF::GeoHIsFine), 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, mid.row, ObjF::GeoHIsFine), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, leaf.row, ObjF::GeoHIsFine), 1) << "below a locked object too";
  // The last argument asks for recursion. Here the walk stops at the locked mid, so leaf keeps 0,
  // unlike with the fine option above.
  scene.SetGeoHKeyEvery(top, 4, 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, top.row, ObjF::GeoHKeyEvery), 4);
  EXPECT_EQ(scene.GetInt(A_OBJ, leaf.row, ObjF::GeoHKeyEvery), 0) << "a locked subtree is skipped";
  // With mid unlocked, only the recursion argument of 0 can keep the 6 from reaching it.
  scene.SetInt(0, A_OBJ, mid.row, ObjF::GeoHLock);
  scene.SetGeoHKeyEvery(top, 6, 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, mid.row, ObjF::GeoHKeyEvery), 0) << "no recursion asked";
}

TEST_F(GeoHTest, KeyFramesOfEveryKind) {
  // Creation at frame 10 already sets locks, lock keys and a key frame there. The calls below add
  // more at 10, an affects-parent word at 30 and a lock change at 20.
  ObjRef o = NewGeoH(ObjRef{-1}, 10);
  scene.SetGeoHLockKey(o, 6, 10, 50);
  scene.SetGeoHAffectParent(o, 10, 1);
  scene.SetGeoHAffectParent(o, 30, 0);
  scene.SetGeoHLocked(o, 2, 20, 0);
  scene.SetGeoHKeyFrame(o, 10, 1);
  Tab<int> frames;
  scene.CollectGeoHKeyFrames(o, 0, 40, &frames);
  std::vector<int> got(frames.Count());
  for (int i = 0; i < frames.Count(); ++i) got[i] = frames[i];
  // Frame 10 carries several kinds of key but appears once, and the frames come out in ascending
  // order.
  EXPECT_EQ(got, (std::vector<int>{10, 20, 30}));
  // The list is passed in again with its three frames; collecting them a second time must not add
  // duplicates.
  scene.CollectGeoHKeyFrames(o, -2000000000, 2000000000, &frames);  // a range past any frame list
  EXPECT_EQ(frames.Count(), 3);
  scene.CollectGeoHKeyFrames(o, 5, 4, &frames);
  EXPECT_EQ(frames.Count(), 3) << "an empty range leaves the list alone";
  // Stepping stops at 20 because of the lock change there. Frame 30 has only the affects-parent
  // word, which collecting counts but stepping skips.
  EXPECT_EQ(scene.NextGeoHKeyFrame(o, 10), 20);
  EXPECT_EQ(scene.NextGeoHKeyFrame(o, 20), -1) << "an affects-parent word is no stop";
  EXPECT_EQ(scene.PrevGeoHKeyFrame(o, 20), 10);
  EXPECT_EQ(scene.PrevGeoHKeyFrame(o, 10), -1);
  scene.DeleteGeoHKeyFrames(o, 0, 4);
  EXPECT_TRUE(Ints(o, ObjF::GeoHKeyFrames).empty());
}

// Piece by piece every on/off track must follow a direction change, or a
// track read backwards flips its meaning.
TEST_F(GeoHTest, DirectionChangeConvertsEveryOnOffTrack) {
  ObjRef o = NewGeoH();
  SetPose(o, 10, Xf(0, 0, 0, 0, 0, 0));
  SetPose(o, 60, Xf(0, 0, 0, 0, 0, 0));
  // The switches all change at frame 30: channels 0 to 5 go from locked to free, channel 6 and the
  // affects-parent switch from off to on. A track read the wrong way round would therefore show
  // swapped values.
  for (int c = 0; c < kGeoHChannels; ++c) scene.SetGeoHLocked(o, c, 30, c == 6 ? 1 : 0);
  scene.SetGeoHAffectParent(o, 30, 1);
  // One frame lies before the change, one on it and one after it; the frame of the change itself
  // is where a conversion can slip by one.
  const int probe[] = {20, 30, 45};
  std::vector<int> before;
  for (int f : probe) {
    for (int c = 0; c < kGeoHChannels; ++c) before.push_back(scene.GetGeoHLocked(o, c, f));
    before.push_back(scene.GetGeoHAffectParent(o, f));
  }
  scene.SetGeoHDirection(1);
  std::vector<int> after;
  for (int f : probe) {
    for (int c = 0; c < kGeoHChannels; ++c) after.push_back(scene.GetGeoHLocked(o, c, f));
    after.push_back(scene.GetGeoHAffectParent(o, f));
  }
  EXPECT_EQ(after, before);
}

TEST_F(GeoHTest, TotalErrorIsTheRmsOverTheShotRange) {
  ObjRef o = NewGeoH();
  // Frames without an error hold -1 and must not enter the mean, or the 98 unused ones would swamp
  // the two real values.
  std::vector<float> errors(100, -1.0f);
  errors[3] = 3;
  errors[40] = 4;
  SetFloats(o, ObjF::GeoHFrameError, errors);
  scene.UpdateGeoHTotalError(o);
  // Only frames 3 and 40 count: (9 + 16) / 2 = 12.5.
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::RmsErr), std::sqrt(12.5));
  // With no entries there is nothing to divide by, and the total has to become 0 instead of
  // keeping the previous result.
  SetFloats(o, ObjF::GeoHFrameError, {});
  scene.UpdateGeoHTotalError(o);
  EXPECT_EQ(scene.GetDouble(A_OBJ, o.row, ObjF::RmsErr), 0);
}

TEST_F(GeoHTest, ChannelsSurviveARoundTripAwayFromThePole) {
  const double deg = kPi / 180;
  // The third case stops 0.1 degree short of the pole, where ry and rz can still be told apart.
  const struct {
    double rx, ry, rz;
  } cases[] = {{0, 0, 0},
               {10 * deg, -40 * deg, 170 * deg},
               {-89.9 * deg, 120 * deg, -30 * deg},
               {45 * deg, 179 * deg, 5 * deg}};
  for (const auto& k : cases) {
    const double in[6] = {1, -2, 3, k.rx, k.ry, k.rz};
    Transform t;
    XformFromGeoHChannels(in, &t);
    double out[6];
    XformToGeoHChannels(&t, out);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], in[i], 1e-9) << "value " << i << " of " << k.rx;
  }
  // At the pole ry comes back 0 and rz takes the whole remaining turn.
  for (double rx : {90 * deg, -90 * deg}) {
    // At the pole ry and rz turn about the same axis, so the 30 and 20 degrees cannot be recovered
    // separately.
    const double in[6] = {0, 0, 0, rx, 30 * deg, 20 * deg};
    Transform t, back;
    XformFromGeoHChannels(in, &t);
    double out[6];
    XformToGeoHChannels(&t, out);
    EXPECT_EQ(out[4], 0);
    // The angles differ from the input, so the comparison is between the transforms they build.
    XformFromGeoHChannels(out, &back);
    ExpectNear(back, t, 1e-12, "the same rotation");
  }
}

TEST_F(GeoHTest, TransformKeysOnlyFreeChannelsWhenPartial) {
  ObjRef o = NewGeoH(ObjRef{-1}, 0);
  const Transform a = Xf(0.1, 0.2, 0.3, 4, 5, 6);
  // The last argument 0 keys free channels only. Creation locked all six at frame 0, so nothing is
  // written.
  scene.SetGeoHTransform(o, 7, a, 0);
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(scene.FindGeoHLockKey(o, c, 7), -1) << "all channels locked";
  scene.SetGeoHLocked(o, 1, 0, 0);
  // Channel 1 is now the only free one and takes the y translation, 5; channel 0 stays without a
  // key.
  scene.SetGeoHTransform(o, 7, a, 0);
  EXPECT_DOUBLE_EQ(scene.EvalGeoHLock(o, 1, 7), 5);
  EXPECT_EQ(scene.FindGeoHLockKey(o, 0, 7), -1);
  // With the last argument 1 the locks are ignored and the six channels are keyed at frame 8.
  scene.SetGeoHTransform(o, 8, a, 1);
  const double want[6] = {4, 5, 6, 0.1, 0.2, 0.3};
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(scene.EvalGeoHLock(o, c, 8), want[c], 1e-12);
}

// W = A·V·P: a world transform keyed through the pivot and the parent's
// pose builds back to itself.
TEST_F(GeoHTest, WorldTransformGoesThroughPivotAndParent) {
  ObjRef p = NewGeoH(), c = NewGeoH(p);
  SetPose(p, 3, Xf(0.3, -0.2, 0.1, 10, 0, -5));
  scene.SetGeoHPivot(c, Xf(0, 0.5, 0, 1, 2, 3));
  const Transform world = Xf(-0.4, 0.7, 1.2, 7, 8, 9);
  // The object is still locked from creation, so the 1 is needed to key the six channels. The keys
  // hold the joint A, found by taking the parent's pose and then the pivot off the world
  // transform.
  scene.SetGeoHTransformWorld(c, 3, world, 1);
  double v[6];
  for (int ch = 0; ch < 6; ++ch) v[ch] = scene.EvalGeoHLock(c, ch, 3);
  Transform a, pivotWorld;
  XformFromGeoHChannels(v, &a);
  // The world pivot is V·P, so multiplying the joint by it gives the full chain again.
  scene.GetGeoHPivotWorld(c, 3, &pivotWorld);
  ExpectNear(Mul(a, pivotWorld), world, 1e-9, "A·V·P");
}

TEST_F(GeoHTest, PivotMovedToItsOwnPlaceChangesNothing) {
  ObjRef p = NewGeoH(), o = NewGeoH(p), child = NewGeoH(o);
  SetPose(p, 2, Xf(0.2, 0.1, -0.3, 1, 2, 3));
  SetPose(o, 2, Xf(0.5, -0.6, 0.7, 4, 5, 6));
  // Rotations are mixed in throughout, because pure translations would hide factors multiplied in
  // the wrong order.
  scene.SetGeoHPivot(o, Xf(0.1, 0.2, 0.3, 0.5, 0.5, 0.5));
  scene.SetGeoHPivot(child, Xf(0, 0, 0.4, 2, 0, 0));
  const int mesh = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, mesh, o.row);
  SetMeshLocalTransform(&scene, mesh, Xf(0.3, 0, 0, 1, 1, 1));
  Transform pivot0, childPivot0, mesh0, here;
  scene.GetGeoHPivot(o, &pivot0);
  scene.GetGeoHPivot(child, &childPivot0);
  scene.Get(DT_TRANSFORM, &mesh0, sizeof mesh0, A_MESH, mesh, MeshF::Xform);
  // The target is the world pivot the object already has, so the compensation for the child and
  // the mesh has to come out as the identity.
  scene.GetGeoHPivotWorld(o, 2, &here);
  SetGeoHPivotWorld(&scene, o, 2, here, 1);
  Transform pivot1, childPivot1, mesh1;
  scene.GetGeoHPivot(o, &pivot1);
  scene.GetGeoHPivot(child, &childPivot1);
  scene.Get(DT_TRANSFORM, &mesh1, sizeof mesh1, A_MESH, mesh, MeshF::Xform);
  ExpectNear(pivot1, pivot0, 1e-12, "pivot");
  ExpectNear(childPivot1, childPivot0, 1e-12, "child pivot");
  ExpectNear(mesh1, mesh0, 1e-12, "mesh transform");
}

// A moved pivot keeps the child's world pivot and the mesh's world place.
TEST_F(GeoHTest, PivotMoveCompensatesChildrenAndMeshes) {
  ObjRef o = NewGeoH(), child = NewGeoH(o);
  const Transform own = Xf(0.5, -0.6, 0.7, 4, 5, 6);
  SetPose(o, 2, own);
  scene.SetGeoHPivot(o, Xf(0.1, 0.2, 0.3, 0.5, 0.5, 0.5));
  scene.SetGeoHPivot(child, Xf(0, 0, 0.4, 2, 0, 0));
  const int mesh = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, mesh, o.row);
  Transform pivot, childPivot, joint, meshLocal;
  scene.GetGeoHPivot(o, &pivot);
  scene.GetGeoHPivot(child, &childPivot);
  Transform inv;
  XformInvert(&inv, &pivot);
  // The joint is worked out before the move because it is what stays fixed: moving the pivot
  // changes V, and the pose O = A·V follows.
  joint = Mul(own, inv);  // no parent: A = O·V⁻¹
  const Transform childWorld = Mul(childPivot, own);
  scene.Get(DT_TRANSFORM, &meshLocal, sizeof meshLocal, A_MESH, mesh, MeshF::Xform);
  const Transform meshWorld = Mul(meshLocal, own);
  // The final 1 asks for the children's pivots to be compensated as well; the meshes follow either
  // way.
  SetGeoHPivotWorld(&scene, o, 2, Xf(-0.2, 0.9, 0, 3, -1, 2), 1);
  Transform newPivot, newChildPivot, newMesh;
  scene.GetGeoHPivot(o, &newPivot);
  scene.GetGeoHPivot(child, &newChildPivot);
  scene.Get(DT_TRANSFORM, &newMesh, sizeof newMesh, A_MESH, mesh, MeshF::Xform);
  const Transform newOwn = Mul(joint, newPivot);  // recomputed as A·V'
  // For the child to stay in place its pivot must become the old pivot times O times the inverse
  // of the new O, and the mesh transform changes by the same factor.
  ExpectNear(Mul(newChildPivot, newOwn), childWorld, 1e-9, "child's world pivot");
  ExpectNear(Mul(newMesh, newOwn), meshWorld, 1e-9, "mesh's world place");
}

TEST_F(GeoHTest, ScaleDoublesTheSubtreesLengthsOnly) {
  ObjRef root = NewGeoH(), child = NewGeoH(root);
  scene.SetGeoHPivot(child, Xf(0.1, 0, 0, 1, 2, 3));
  // Channel 0 is a length and doubles from 1.5 to 3; channel 3 is an angle and keeps 0.25.
  scene.SetGeoHLockKey(child, 0, 4, 1.5);
  scene.SetGeoHLockKey(child, 3, 4, 0.25);
  scene.SetInt(1, A_OBJ, child.row, ObjF::GeoHLock);  // lock values scale all the same
  const int mesh = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, mesh, root.row);
  SetMeshLocalTransform(&scene, mesh, Xf(0, 0.2, 0, 1, -1, 0.5));
  ScaleGeoHObject(&scene, root, 2);
  EXPECT_DOUBLE_EQ(scene.EvalGeoHLock(child, 0, 4), 3.0);
  EXPECT_DOUBLE_EQ(scene.EvalGeoHLock(child, 3, 4), 0.25) << "rotations keep";
  Transform pivot, local;
  scene.GetGeoHPivot(child, &pivot);
  EXPECT_EQ(pivot.m[9], 1) << "a locked object's pivot is refused";
  scene.Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
  EXPECT_DOUBLE_EQ(local.m[9], 2);
  EXPECT_DOUBLE_EQ(local.m[11], 1);
  // The mesh grows through its scale field, alongside the doubled translation of its local
  // transform.
  Vector sc;
  scene.Get(DT_VECTOR, &sc, sizeof sc, A_MESH, mesh, MeshF::Scale);
  EXPECT_EQ(sc.x, 2);
  EXPECT_EQ(scene.GetDouble(A_OBJ, child.row, ObjF::GeoHMaxFirst), 100) << "ranges keep";
  scene.SetInt(0, A_OBJ, child.row, ObjF::GeoHLock);
  // The second scaling finds the pivot at its first size, since the lock had refused the earlier
  // one, so its z goes from 3 to 6 and not to 12.
  ScaleGeoHObject(&scene, root, 2);
  scene.GetGeoHPivot(child, &pivot);
  EXPECT_DOUBLE_EQ(pivot.m[11], 6);
}

// The rest pivot puts the joint at identity: world pose N at the frame,
// and channels already at 0 get no key.
TEST_F(GeoHTest, RestPivotZeroesOnlyTheChannelsThatAreNot) {
  ObjRef p = NewGeoH(), o = NewGeoH(p, 0);
  SetPose(p, 6, Xf(0.2, 0.3, 0.4, 1, 2, 3));
  // This gives channel 1 a value of 2.5 at the frame, the only one that does not already evaluate
  // to 0 there.
  scene.SetGeoHLockKey(o, 1, 6, 2.5);
  const Transform n = Xf(-0.1, 0.6, 0.2, 5, 4, 3);
  scene.SetGeoHRestPivotWorld(o, 6, n);
  Transform world;
  scene.GetGeoHPivotWorld(o, 6, &world);
  ExpectNear(world, n, 1e-9, "world pivot");
  // Channel 1 ends with a key of 0 in place of its 2.5. The others read 0 already, and a key on
  // them would only clutter their tracks.
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(scene.EvalGeoHLock(o, c, 6), 0) << c;
    EXPECT_EQ(scene.FindGeoHLockKey(o, c, 6) >= 0, c == 1) << "only channel 1 needed a key";
  }
}

TEST_F(GeoHTest, DeletingWordsAndKeysAnswersWhatWasThere) {
  ObjRef o = NewGeoH(ObjRef{-1}, 0);
  scene.SetGeoHAffectParent(o, 4, 1);
  scene.SetGeoHLocked(o, 6, 4, 1);
  EXPECT_EQ(scene.DeleteGeoHAffectParentKeys(o, 5, 0), 0) << "no word at 5";
  EXPECT_EQ(scene.DeleteGeoHAffectParentKeys(o, 4, 0), 1);
  // The word at 4 was the only one, so later frames fall back to off.
  EXPECT_EQ(scene.GetGeoHAffectParent(o, 9), 0);
  // The result is an index into the track: 0 means that the word at frame 4 is the first one, not
  // that none was found, which is -1.
  EXPECT_EQ(scene.FindGeoHLockedKey(o, 6, 4), 0);
  EXPECT_EQ(scene.DeleteGeoHLockedKeys(o, 6, 0, 8), 1);
  EXPECT_EQ(scene.GetGeoHLocked(o, 6, 9), 0);
  EXPECT_EQ(scene.DeleteGeoHLockKeys(o, 0, 0, 8), 0);
  EXPECT_EQ(scene.FindGeoHLockKey(o, 0, 0), -1) << "no key re-created";
  // From here on the object is locked, and deleting is guarded like setting.
  scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHLock);
  EXPECT_EQ(scene.DeleteGeoHAffectParentKeys(o, 0, 8), 0) << "refused";
}

TEST_F(GeoHTest, ReparentKeepsTheWorldPivot) {
  ObjRef a = NewGeoH(), b = NewGeoH(), o = NewGeoH(a);
  // The two parents have different poses, so keeping the pivot field as it is would move the
  // object in the world.
  SetPose(a, 5, Xf(0.1, 0.2, 0.3, 1, 2, 3));
  SetPose(b, 5, Xf(-0.5, 0, 0.9, -4, 0, 1));
  scene.SetGeoHPivot(o, Xf(0, 0.3, 0, 1, 1, 1));
  Transform before, after;
  scene.GetGeoHPivotWorld(o, 5, &before);
  // The new pivot has to be the old world pivot times the inverse of b's pose at frame 5, the
  // frame passed in.
  ASSERT_TRUE(scene.ReparentGeoHKeepPivot(o, 5, b, -1));
  EXPECT_EQ(scene.GetGeoHParentRow(o), b.row);
  scene.GetGeoHPivotWorld(o, 5, &after);
  ExpectNear(after, before, 1e-9, "world pivot");
  // Without a parent there is no pose to take off, so the pivot field itself must equal the world
  // pivot measured at the start.
  ASSERT_TRUE(scene.ReparentGeoHKeepPivot(o, 5, ObjRef{-1}, -1));
  Transform pivot;
  scene.GetGeoHPivot(o, &pivot);
  ExpectNear(pivot, before, 1e-9, "a root's pivot is its world pivot");
}

}  // namespace
