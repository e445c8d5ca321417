// The hierarchy tree: which rows appear in which order and depth, expanded
// states, row texts and capability bits, the row operations, and the group
// items; GeoH links that loop or run deep end the walk.
#include "tracker/hiertree.h"

#include <gtest/gtest.h>

#include "scene/things.h"
#include "tracker/hieritems.h"
#include "tracker/tests/hierfixture.h"

namespace {



// Sets up small scenes through the shared fixture and compares the tree's rows, written as depth
// and text, with expected lists. Row operations go through nodes found by name, and since Rows and
// RowNamed rebuild the tree, a node is looked up again after a change, which also shows that its
// state was kept in the scene. Several tests hold the separate row count against the built rows,
// including for collapsed groups, looping links and very deep chains. The group items are also
// used directly, without a tree.
class HierTreeTest : public HierFixture {};

TEST_F(HierTreeTest, DefaultRotoRectangleShowsNoSplines) {
  ClearShotSplines();
  MakeCameraSpline(&scene, ObjRef{cam}, scene.GetInt(A_OBJ, cam, ObjF::Shot));
  EXPECT_EQ(Rows(), (Texts{"0:Cam"}));
  EXPECT_EQ(RowNamed("Cam")->GetFlags() & kHierExpandBox, 0);
}

TEST_F(HierTreeTest, SplinesDirectlyOrInOneGroupLastFirst) {
  struct Case {
    int n;
    Texts rows;
  };
  // Up to three splines hang directly under the camera; from four on they move one level down into
  // a single group. Both forms list the newest first.
  const Case cases[] = {
      {1, {"0:Cam", "1:S0"}},
      {3, {"0:Cam", "1:S2", "1:S1", "1:S0"}},
      {4, {"0:Cam", "1:Splines", "2:S3", "2:S2", "2:S1", "2:S0"}},
  };
  for (const Case& c : cases) {
    // Empties just the shot's list; splines of earlier cases stay in the table and must not show
    // up again.
    ClearShotSplines();
    for (int i = 0; i < c.n; ++i) NewSpline(("S" + std::to_string(i)).c_str(), cam);
    EXPECT_EQ(Rows(), c.rows) << c.n << " splines";
    EXPECT_EQ(RowNamed("Cam")->children, c.n < 4 ? c.n : 1);
    if (c.n >= 4) { EXPECT_EQ(RowNamed("Splines")->children, c.n); }
  }
}

TEST_F(HierTreeTest, OrderAndDepthOfEveryKind) {
  int obj = NewObject("Walker");
  NewObject("Arm", obj);
  NewMesh("Zed", cam);
  NewMesh("apple", cam);
  NewMesh("Loose", -1);
  NewTracker("Tracker1", cam);
  NewTracker("Tracker2", obj);
  int h = NewRow(A_HELPER, "Help");
  (void)h;
  NewRow(A_LIGHT, "Sun");
  int f = NewRow(A_FLEX, "Rope");
  scene.SetInt(cam, A_FLEX, f, FlexF::Object);
  int g = NewRow(A_FLEX, "Free");
  scene.SetInt(-1, A_FLEX, g, FlexF::Object);
  // Under an object come meshes by name regardless of case, flexes, the trackers group and then
  // child objects. Rows without an owner follow at depth 0, in the order meshes, flexes, helpers,
  // lights.
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:apple", "1:Zed", "1:Rope", "1:Trackers", "2:#1", "1:Walker", "2:Trackers",
                           "3:#2", "2:Arm", "0:Loose", "0:Free", "0:Help", "0:Sun"}));
  EXPECT_EQ(CountHierRows(&scene), 14);
  // Arm is a GeoH child of Walker and is listed only there.
  EXPECT_EQ(RowNamed("Cam")->children, 2 + 1 + 1 + 1);
}

TEST_F(HierTreeTest, CollapsedObjectKeepsItsExpandBox) {
  int obj = NewObject("Walker");
  NewMesh("Box", obj);
  NewTracker("T", obj);
  HierNode* row = RowNamed("Walker");
  ASSERT_NE(row, nullptr);
  row->SetExpanded(false);
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:Walker"}));
  row = RowNamed("Walker");
  EXPECT_FALSE(row->IsExpanded());
  // The children, here the mesh and the trackers group, are counted even while collapsed; the
  // expand box depends on that.
  EXPECT_EQ(row->children, 2);
  EXPECT_NE(row->GetFlags() & kHierExpandBox, 0);
  EXPECT_EQ(CountHierObjectRows(&scene, obj), 1);
}

TEST_F(HierTreeTest, CollapsedTrackersGroupKeepsItsRow) {
  for (const char* n : {"A", "B", "C"}) NewTracker(n, cam);
  int before = CountHierObjectRows(&scene, cam);
  RowNamed("Trackers")->SetExpanded(false);
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:Trackers"}));
  // The three tracker rows go, while the camera and the group row still count: 5 becomes 2.
  EXPECT_EQ(CountHierObjectRows(&scene, cam), before - 3);
  EXPECT_EQ(CountHierRows(&scene), BuildHierTree(&scene, &root));
}

TEST_F(HierTreeTest, ObjectWithoutTrackersHasNoTrackersRow) {
  NewObject("Empty");
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:Empty"}));
  // The tree lists no such group, so it is built by hand.
  HierNode group(&scene, new HierTrackersThing(&scene, cam), nullptr, 0, 1);
  EXPECT_TRUE(group.IsLocked()) << "an empty group reads as locked";
}

TEST_F(HierTreeTest, TrackerNames) {
  // Only the first "Tracker" turns into "#", as "TrackerTracker" shows; the match needs the whole
  // word, so "xTrackr" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"MyTracker5", "My#5"}, {"Tracker12", "#12"}, {"Trk", "Trk"}, {"Tracker", "#"},
      {"TrackerTracker", "#Tracker"}, {"xTrackr", "xTrackr"},
  };
  for (auto& c : cases) {
    Str out;
    ShortTrackerName(c.first, &out);
    EXPECT_STREQ(out.Text(), c.second) << c.first;
  }
}

TEST_F(HierTreeTest, AnnotatedTexts) {
  scene.SetInt(2, A_OBJ, cam, ObjF::SolverMode);
  int garbage = NewSpline("G", -1);
  int hidden = NewSpline("H", cam);
  scene.SetInt(1, A_SPLINE, hidden, SplF::Inverted);
  scene.SetInt(0, A_SPLINE, hidden, SplF::Show);
  int ignored = NewSpline("I", cam);
  scene.SetInt(1, A_SPLINE, ignored, SplF::Ignored);
  scene.SetInt(1, A_SPLINE, ignored, SplF::Inverted);
  (void)garbage;
  EXPECT_EQ(Rows(true), (Texts{"0:Cam   (Tripod)", "1:I    o Cam", "1:(H    - Cam)", "1:G    + Garbage"}));
  EXPECT_EQ(Rows(false), (Texts{"0:Cam", "1:I", "1:H", "1:G"}));
}

TEST_F(HierTreeTest, NameOrder) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // Letters are folded to upper case, which puts "_" (95) after "a" (65 once folded). Bytes from
  // 0x80 up compare as negative and sort before ASCII, and a prefix sorts before the longer name.
  const Case cases[] = {
      {"abc", "ABD", -1}, {"Box", "box", 0}, {"\x80z", "A", -1}, {"A", "AB", -1}, {"_", "a", 1},
  };
  for (const Case& c : cases) {
    // Only the sign is part of the contract, so the result is reduced to -1, 0 or 1.
    int r = CompareHierNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(HierTreeTest, CapabilityBits) {
  int t = NewTracker("T", cam);
  (void)t;
  int obj = NewObject("Geo");
  scene.SetInt(10, A_OBJ, obj, ObjF::SolverMode);
  Rows();
  struct Case {
    const char* row;
    int flags;
  };
  const Case cases[] = {
      {"Cam", kHierExpandBox | kHierRename | kHierVisibility | kHierColor | kHierExport},
      {"Trackers", kHierExpandBox | kHierVisibility | kHierExport | kHierLock},
      {"T", kHierRename | kHierVisibility | kHierColor | kHierExport | kHierLock},
      {"Geo", kHierRename | kHierVisibility | kHierColor | kHierExport | kHierLock},
  };
  for (const Case& c : cases) {
    HierNode* row = RowNamed(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    EXPECT_EQ(row->GetFlags(), c.flags) << c.row;
  }
  // The root has no item behind it and therefore offers nothing.
  EXPECT_EQ(root.GetFlags(), 0);
}

TEST_F(HierTreeTest, TrackersGroupSelectionAndLocks) {
  int a = NewTracker("A", cam), b = NewTracker("B", cam);
  HierNode* group = RowNamed("Trackers");
  EXPECT_FALSE(group->IsSelected());
  group->SetSelected(true);
  EXPECT_TRUE(scene.GetInt(A_TRACKER, a, TrkF::Selected) && scene.GetInt(A_TRACKER, b, TrkF::Selected));
  // A freshly built node answers here, so the state must come from the trackers and not from the
  // old node.
  EXPECT_TRUE(RowNamed("Trackers")->IsSelected());
  RowNamed("Trackers")->SetLocked(true, false);
  EXPECT_TRUE(scene.IsDone(a) && scene.IsDone(b));
  EXPECT_TRUE(RowNamed("Trackers")->IsLocked());
}

TEST_F(HierTreeTest, GeoHTreeLockAndVisibility) {
  int top = NewObject("Top"), mid = NewObject("Mid", top), leaf = NewObject("Leaf", mid);
  for (int o : {top, mid, leaf}) scene.SetInt(10, A_OBJ, o, ObjF::SolverMode);
  // The second argument carries the change down the GeoH tree. The visibility calls below show
  // both values: false hides Top alone, true hides Leaf along with Mid.
  RowNamed("Top")->SetLocked(true, true);
  for (int o : {top, mid, leaf}) EXPECT_TRUE(RowNamed(o == top ? "Top" : o == mid ? "Mid" : "Leaf")->IsLocked());
  RowNamed("Top")->ApplyVisibility(false, false);
  EXPECT_EQ(scene.GetInt(A_OBJ, top, ObjF::Show), 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, mid, ObjF::Show), 1);
  RowNamed("Mid")->ApplyVisibility(false, true);
  EXPECT_EQ(scene.GetInt(A_OBJ, leaf, ObjF::Show), 0);
}

TEST_F(HierTreeTest, GeoHCycleInAFileEndsTheWalk) {
  int a = NewObject("A"), b = NewObject("B", a);
  // A damaged file: A's parent is B too, and each lists the other.
  int64_t idB = Uid(A_OBJ, b, ObjF::UniqueId), idA = Uid(A_OBJ, a, ObjF::UniqueId);
  // The ids are written straight into the fields instead of through SetGeoHParent, to get links
  // that contradict the tree.
  scene.Set(DT_LONG, &idB, 8, A_OBJ, a, ObjF::GeoHParent);
  scene.Set(DT_LONG, &idA, 8, A_OBJ, b, ObjF::GeoHChildren, 0);
  scene.Set(DT_LONG, &idB, 8, A_OBJ, a, ObjF::GeoHChildren, 0);
  // Neither is reachable from the camera; the ancestor walk still ends.
  EXPECT_EQ(Rows(), (Texts{"0:Cam"}));
  EXPECT_TRUE(scene.IsGeoHAncestor(ObjRef{a}, ObjRef{b}));
  // The camera is not in the loop of A and B, so the walk up from B never meets it and has to stop
  // by itself.
  EXPECT_FALSE(scene.IsGeoHAncestor(ObjRef{cam}, ObjRef{b}));
  // A child listing its own parent again is placed once.
  int c = NewObject("C");
  int64_t idC = Uid(A_OBJ, c, ObjF::UniqueId);
  int d = NewObject("D", c);
  // D now names C, its own parent, as a child; following that link would list C under D and go
  // round again.
  scene.Set(DT_LONG, &idC, 8, A_OBJ, d, ObjF::GeoHChildren, 0);
  EXPECT_EQ(Rows(), (Texts{"0:Cam", "1:C", "2:D"}));
  EXPECT_EQ(CountHierRows(&scene), 3);
}

TEST_F(HierTreeTest, DeepGeoHChainStopsAtTheDepthLimit) {
  int parent = NewObject("L0");
  for (int i = 1; i < 205; ++i) parent = NewObject(("L" + std::to_string(i)).c_str(), parent);
  Texts rows = Rows();
  // The camera is at depth 0 and L0 at depth 1, so the last row, at depth 199, is L198. The
  // remaining objects of the 205 are left out of both the list and the count.
  ASSERT_EQ(static_cast<int>(rows.size()), 1 + kHierMaxDepth - 1);
  EXPECT_EQ(rows.back(), "199:L198");
  EXPECT_EQ(CountHierRows(&scene), static_cast<int>(rows.size()));
}

// ---- group items ------------------------------------------------------------

TEST_F(HierTreeTest, TrackersGroupVisibilityAndExport) {
  int a = NewTracker("A", cam), b = NewTracker("B", cam);
  HierTrackersThing group(&scene, cam);
  for (int t : {a, b}) scene.SetInt(0, A_TRACKER, t, TrkF::Show);
  EXPECT_TRUE(group.IsHidden());
  // Showing the group writes every tracker: the two Show values add up to 2.
  group.SetHidden(false);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Show) + scene.GetInt(A_TRACKER, b, TrkF::Show), 2);
  EXPECT_FALSE(group.IsHidden());
  scene.SetInt(0, A_TRACKER, a, TrkF::IsExported);
  scene.SetInt(1, A_TRACKER, b, TrkF::IsExported);
  // One exported tracker out of two is enough for the group to read as exported.
  EXPECT_TRUE(group.IsExported());
  group.SetExported(false);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsExported), 0);
  EXPECT_FALSE(group.IsExported());
}

TEST_F(HierTreeTest, GroupItemsIgnoreRenameAndCompareByKindAndObject) {
  NewSpline("S", cam);
  const int splineRows = scene.GetCount(A_SPLINE);
  HierSplinesThing splines(&scene, cam);
  // The number after the camera's serves only to make the comparison differ; nothing is read from
  // that object.
  HierTrackersThing trackers(&scene, cam), same(&scene, cam), other(&scene, cam + 1);
  EXPECT_TRUE(splines.IsExported());
  splines.SetExported(false);
  EXPECT_TRUE(splines.IsExported());
  splines.SetName("X");
  // Neither call may touch the scene: the name stays "Splines" and the spline table keeps its row
  // count.
  splines.Delete();
  Str name;
  splines.GetName(name);
  EXPECT_STREQ(name.Text(), "Splines");
  EXPECT_EQ(scene.GetCount(A_SPLINE), splineRows);
  EXPECT_TRUE(trackers.IsSame(&same));
  EXPECT_FALSE(trackers.IsSame(&other));
  EXPECT_FALSE(trackers.IsSame(&splines));
  // 768 is 512 + 256, one bit more than the splines group has.
  EXPECT_EQ(trackers.GetCapabilities(), 768);
  EXPECT_EQ(splines.GetCapabilities(), 256);
}

}  // namespace
