// The channel node base and the shared tree functions: lazy children, the
// tri-state master toggles, per-view scratch state of bound and unbound
// nodes, selected keys, the frame range, FetchKeys from Fetch, names, range
// indexes, offset numbers, merged key lists; and the root with its forks.
#include "graph/channel.h"

#include <functional>
#include <vector>

#include "graph/chanobject.h"
#include "graph/chanshot.h"
#include "graph/chantkfork.h"
#include "graph/tests/chanscene.h"

namespace {

// A node with `values` value channels (absent ones listed), bound to the
// trackers table row `row` when row >= 0, with children made by `make`.
class TestNode : public ChannelNode {
 public:
  TestNode(GreditCore* context, int values, int row = -1) : ChannelNode(context), values(values), row(row) {}
  void GetName(Str* out) override { *out = name; }
  int Flags() override { return flags; }
  // Returning false is what makes a node unbound. A bound one fills in only the table and the row,
  // so the caller's starting values for the other two stand.
  bool ScratchInfo(int*, int* a0, int* a1, int*) override {
    if (row < 0) return false;
    *a0 = A_TRACKER;
    *a1 = row;
    return true;
  }
  bool IsSelected() override { return selected; }
  int NChild() override { return childCount; }
  // A node without a maker yields null, which a caller of Child must be ready for.
  ChannelNode* NewChild(int index) override { return make ? make(index) : nullptr; }
  int NChannel() override { return values; }
  // Values 0 and 1 share a name on purpose, so a search by name has to decide between them by
  // presence.
  void ChannelName(int value, Str* out) override { *out = value == 0 ? "dup" : value == 1 ? "dup" : "other"; }
  bool IsChannelPresent(int value) override { return value != absent; }
  // A value can be present and still have no key row, but an absent value never has one.
  bool IsTrackUsed(int value) override { return value != unused && IsChannelPresent(value); }
  int DefaultChannelDrawn() override { return defaultDrawn; }
  int GetShot() override { return shot; }
  // Makes a new record for every value, absent ones included, so filtering is left to the
  // functions under test. The records belong to whoever asked for them.
  int Fetch(int first, int last, Tab<ChannelData*>* out) override {
    out->Clear();
    for (int v = 0; v < values; ++v) {
      ChannelData* d = new ChannelData;
      d->value = v;
      d->Size(first, last - first + 1);
      // Keys sit on value 0 at multiples of 5, counted in scene frames and not from the start of
      // the request: fetching 3 to 6 gives 1, 1, 2, 1.
      for (int i = 0; i < d->status.Count(); ++i) d->status[i] = v == 0 && (first + i) % 5 == 0 ? 2 : 1;
      out->Add(d);
    }
    return out->Count();
  }

  const char* name = "test";
  int values;
  int row;
  int flags = 0;
  // No value is numbered -1, so by default nothing is absent and nothing lacks a key row.
  int absent = -1, unused = -1;
  // This is a bit mask with one bit per value, so -1 means that all are drawn.
  int defaultDrawn = -1;
  // A node with -1 is tied to no shot, and its frame range is then taken over all shots.
  int shot = -1;
  bool selected = false;
  int childCount = 0;
  std::function<ChannelNode*(int)> make;
};

class ChannelTest : public ChanScene {};

TEST_F(ChannelTest, ChildrenAreMadeOnceAndTheTableGrowsToExactlyTheIndexAsked) {
  TestNode node(&editor, 0);
  int made = 0;
  node.childCount = 8;
  node.make = [&](int i) -> ChannelNode* {
    ++made;
    return i == 3 ? nullptr : new TestNode(&editor, 0);
  };
  ChannelNode* c5 = node.Child(5);
  ASSERT_NE(c5, nullptr);
  EXPECT_EQ(node.children.Count(), 6);
  // The capacity is checked too: the table grows to index + 1 = 6, neither to the 8 children the
  // node reports nor by a reserve.
  EXPECT_EQ(node.children.Capacity(), 6);
  EXPECT_EQ(c5->parent, &node);
  EXPECT_EQ(c5->indexInParent, 5);
  EXPECT_EQ(node.Child(5), c5);
  EXPECT_EQ(node.Child(3), nullptr);
  EXPECT_EQ(node.children[3], nullptr);
  // One call was for index 5 and one for index 3; the second Child(5) came from the table without
  // calling the maker.
  EXPECT_EQ(made, 2);
}

TEST_F(ChannelTest, MasterTogglesAreTriStateAndAMixedChildMakesItsParentMixed) {
  // Bound nodes on two tracker rows: their draw masks are the table's one.
  const int t0 = Tracked(0, 0), t1 = Tracked(0, 0);
  struct Case {
    const char* what;
    int values;
    int drawnMask;  // the parent's stored mask (view 1), -1 untouched
    bool child;
    int expect;
  } cases[] = {
      {"nothing at all", 0, -1, false, 0},
      {"all drawn", 2, 3, false, 1},
      {"one of two", 2, 1, false, -1},
      {"none drawn", 2, 0, false, 0},
  };
  // Each case has a new node, but the mask is in the scene and outlives it, so the case that
  // leaves the mask untouched comes first.
  for (const Case& c : cases) {
    TestNode node(&editor, c.values, t0);
    // No row is given: the draw mask belongs to the table as a whole, under an id made of the
    // letter, kind 255 and the view.
    if (c.drawnMask >= 0) scene.SetScratchInt(ChannelScratchId('d', 255, 1), c.drawnMask, A_TRACKER);
    EXPECT_EQ(node.IsDrawn(1), c.expect) << c.what;
  }
  // Both values drawn, and a flagged child with one drawn and one not.
  scene.SetScratchInt(ChannelScratchId('d', 255, 1), 3, A_TRACKER);
  // Mask 3 covers both of the parent's own values, which alone would give 1. The child reads the
  // same mask but has a third value whose bit is clear, and its mixed answer has to win.
  TestNode parent(&editor, 2, t0);
  parent.childCount = 1;
  parent.make = [&](int) -> ChannelNode* {
    TestNode* n = new TestNode(&editor, 3, t1);
    n->flags = kChanMasterDraw;
    return n;
  };
  EXPECT_EQ(parent.IsDrawn(1), -1);  // the child: values 0, 1 drawn, 2 not
  EXPECT_EQ(parent.Child(0)->IsDrawn(1), -1);
}

TEST_F(ChannelTest, SettingASubtreeReachesAbsentValuesButIncludingSkipsRowlessOnes) {
  const int t = Tracked(0, 0);
  TestNode node(&editor, 3, t);
  node.absent = 1;
  node.unused = 2;
  // Nothing is stored yet, so the mask starts from the default -1, and clearing three bits gives
  // -1 & ~7 = -8. Value 1 loses its bit although it is absent, so it would be hidden if it
  // appeared later.
  node.SetDrawn(1, false);
  EXPECT_EQ(scene.GetScratchInt(ChannelScratchId('d', 255, 1), A_TRACKER), -8);  // bits 0-2 cleared
  // Only value 0 has a key row here, so it is the only one this call may switch off.
  node.SetAllIncluded(1, false);
  EXPECT_FALSE(node.IsTrackIncluded(1, 0));
  EXPECT_TRUE(node.IsTrackIncluded(1, 1));  // absent: no key row
  EXPECT_TRUE(node.IsTrackIncluded(1, 2));  // present, but without a key row
}

TEST_F(ChannelTest, AnUnboundNodeReadsDrawnIncludedClosedAndKeepsNoTrace) {
  // Row -1 makes ScratchInfo fail, so the setters below have nowhere to write and the getters fall
  // back to their defaults.
  TestNode node(&editor, 2);
  node.SetChannelDrawn(1, 0, false);
  node.SetTrackIncluded(1, 0, false);
  node.SetExposed(1, true);
  node.SetChannelColor(0, 0x123456);
  EXPECT_TRUE(node.IsChannelDrawn(1, 0));
  EXPECT_TRUE(node.IsTrackIncluded(1, 0));
  EXPECT_FALSE(node.IsExposed(1));
  EXPECT_EQ(node.ChannelColor(0), PrefColor(129));
  KeyAddr a;
  // The address of an unbound node still carries the value number, while its kind and table keep
  // the marks for "none".
  node.StoreAddr(4, &a);
  EXPECT_EQ(a.kind, 255);
  EXPECT_EQ(a.a0, -1);
  EXPECT_EQ(a.value, 4);
  // No list means the setters did not even create an empty entry on the table.
  EXPECT_EQ(scene.GetScratchList(A_TRACKER), nullptr);
}

TEST_F(ChannelTest, BoundStateLivesInScratchesPerViewAndValues1And33ShareABit) {
  const int t = Tracked(0, 0);
  // The node needs 34 values for number 33 to exist. With a default mask of 0, a bit found set
  // below can only come from the edit.
  TestNode node(&editor, 34, t);
  node.defaultDrawn = 0;
  // The mask has 32 bits, so value 33 falls on bit 33 - 32 = 1. The stored mask becomes 1 << 1 =
  // 2, and value 1 turns visible with it.
  node.SetChannelDrawn(1, 33, true);
  EXPECT_TRUE(node.IsChannelDrawn(1, 1));
  EXPECT_FALSE(node.IsChannelDrawn(2, 1));  // another editor's state
  EXPECT_EQ(scene.GetScratchInt(ChannelScratchId('d', 255, 1), A_TRACKER), 2);
  node.SetExposed(3, true);
  EXPECT_TRUE(node.IsExposed(3));
  EXPECT_FALSE(node.IsExposed(1));
  // Unlike the draw mask, the open state is kept on the node's own row, so two nodes of one table
  // can differ in it.
  EXPECT_EQ(scene.GetScratchInt(0x4778FF03, A_TRACKER, t), 1);  // "Gx", kind 255, view 3
  node.SetChannelColor(7, 0x00FF00);
  EXPECT_EQ(node.ChannelColor(7), 0x00FF00);
  EXPECT_EQ(node.ChannelColor(6), PrefColor(129));
  // A second node on another row shares the table's mask.
  TestNode other(&editor, 34, Tracked(0, 0));
  other.defaultDrawn = 0;
  EXPECT_TRUE(other.IsChannelDrawn(1, 33));
}

TEST_F(ChannelTest, TheTrackerGroupExposesItselfUnderItsOwnId) {
  ActTrackerFork fork(&editor, 0, 0);
  fork.SetExposed(1, true);
  // The kind byte is FE here, where the plain bound nodes use FF. The group keeps its state on the
  // table without a row, and its own kind holds it apart from theirs.
  NodeScratch* s = scene.FindScratch(0x4778FE01, A_TRACKER);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, 1);
}

TEST_F(ChannelTest, ExposeSelOpensSelectedNodesWithTheirAncestorsAndStopsAtClosedGroups) {
  std::vector<int> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(Tracked(0, 0));
  // rows[0] root -> rows[1] group -> rows[2] selected leaf; rows[3] a group
  // that ExposeSel does not enter, holding a selected leaf on its own row.
  TestNode root(&editor, 0, rows[0]);
  root.childCount = 2;
  root.make = [&](int i) -> ChannelNode* {
    // The index 1 + 2 * i gives rows[1] to the first group and rows[3] to the second.
    TestNode* g = new TestNode(&editor, 0, rows[1 + 2 * i]);
    g->childCount = 1;
    if (i == 1) g->flags = kChanNoExposeSel;
    g->make = [&](int) -> ChannelNode* {
      // Both groups' leaves bind to rows[2], so the open state of that row cannot tell which leaf
      // was reached. The empty child table of the second group is what proves it was not entered.
      TestNode* leaf = new TestNode(&editor, 0, rows[2]);
      leaf->flags = kChanSelectable;
      leaf->selected = true;
      return leaf;
    };
    return g;
  };
  root.ExposeSel(1, true);
  EXPECT_TRUE(root.IsExposed(1));
  EXPECT_TRUE(root.Child(0)->IsExposed(1));
  EXPECT_TRUE(root.Child(0)->Child(0)->IsExposed(1));
  EXPECT_FALSE(root.Child(1)->IsExposed(1));
  EXPECT_EQ(root.Child(1)->children.Count(), 0);  // never entered
  root.ExposeSel(1, false);
  EXPECT_FALSE(root.Child(0)->Child(0)->IsExposed(1));
  EXPECT_TRUE(root.Child(0)->IsExposed(1));  // only the selected collapse
}

TEST_F(ChannelTest, FrameRangeIsTheShotOrZeroToTheLastStop) {
  TestNode onShot(&editor, 0);
  onShot.shot = 0;
  int first, last;
  onShot.FrameRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 99);
  // The last frame belongs to the range, so 99 is in and 100 is the first one out.
  EXPECT_TRUE(onShot.InRange(99));
  EXPECT_FALSE(onShot.InRange(100));

  ObjRef second = scene.NewCamera();
  SetShotRange(0, 0, 120);
  // The new camera's shot is found through its Shot field and not assumed to be row 1.
  SetShotRange(scene.GetInt(A_OBJ, second.row, ObjF::Shot), 10, 240);
  TestNode any(&editor, 0);
  // The two shots cover 0 to 120 and 10 to 240, so the end comes from the later stop and not from
  // the first or the active shot.
  any.FrameRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 240);

  QilI empty(1);
  GreditCore e{&clip, 1, 0, &empty};
  TestNode none(&e, 0);
  // Without any shot the range is the single frame 0, so code that sizes a buffer by last - first
  // + 1 gets 1.
  none.FrameRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

TEST_F(ChannelTest, SelectedKeysGrowTheTableAndAreReplacedWhole) {
  TestNode node(&editor, 6);
  const int a[] = {1, 2, 3}, b[] = {9};
  // Storing at index 5 grows the table to six slots; the five below it stay null until they are
  // given frames of their own.
  node.SetSelKeyFrames(5, a, 3);
  ASSERT_EQ(node.keySelections.Count(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(node.keySelections[i], nullptr);
  node.SetSelKeyFrames(5, b, 1);
  Tab<int> out;
  node.GetSelKeyFrames(5, &out);
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out[0], 9);
  // The tab still holds the 9 from the call before, so a null slot has to empty the output and not
  // just leave it alone.
  node.GetSelKeyFrames(2, &out);
  EXPECT_EQ(out.Count(), 0);
  // An index past the end of the table reads like an empty slot.
  node.GetSelKeyFrames(40, &out);
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(ChannelTest, FetchKeysListsOnlyKeyedRowsAndCountsTheListsStored) {
  TestNode node(&editor, 3);
  node.unused = 2;
  Tab<ChannelKeyList*> lists;
  // Value 0 has keys at 0, 5 and 10 within the twelve frames after 0. The result counts the lists
  // stored, 1, while the table has a slot for each of the three values and is indexed by value.
  EXPECT_EQ(node.FetchKeys(0, 12, &lists), 1);  // value 1 has values but no key
  ASSERT_EQ(lists.Count(), 3);
  ASSERT_NE(lists[0], nullptr);
  EXPECT_EQ(lists[1], nullptr);
  EXPECT_EQ(lists[2], nullptr);
  ASSERT_EQ(lists[0]->frames.Count(), 3);
  EXPECT_EQ(lists[0]->frames[2], 10);
  FreeKeyLists(&lists);
}

TEST_F(ChannelTest, NamesQualifyThroughTheParentAndSearchSkipsAbsentValues) {
  TestNode root(&editor, 0);
  root.name = "Scene";
  root.childCount = 1;
  root.make = [&](int) -> ChannelNode* {
    TestNode* n = new TestNode(&editor, 3);
    n->name = "Cam";
    n->absent = 0;
    return n;
  };
  TestNode* child = static_cast<TestNode*>(root.Child(0));
  Str fq;
  child->FQHelper(&fq);
  EXPECT_STREQ(fq.Text(), "Scene/Cam");
  // A node without a parent puts the separator after an empty prefix, hence the leading slash.
  root.FQHelper(&fq);
  EXPECT_STREQ(fq.Text(), "/Scene");
  // "du" is only the start of an existing name; a match has to be on the whole name.
  const Str dup("dup"), missing("du");
  // Value 0 bears the same name but is absent, so the search must go on to value 1.
  EXPECT_EQ(child->FindChannel(&dup), 1);
  EXPECT_EQ(child->FindChannel(&missing), -1);
  EXPECT_EQ(TestNode(&editor, 0).FindChannel(&dup), -1);
}

TEST_F(ChannelTest, NominalRangesAndTheirUnitClasses) {
  TestNode node(&editor, 0);
  scene.SetDouble(1, A_OBJ, cam.row, ObjF::WorldSize);
  // The fraction is the nominal value's place between min and max, as (60 - 0) / 120 = 0.5.
  // Indexes without a range, such as 99 and -3, come back as 0 to 1 with nominal and fraction 0.
  struct Case {
    int index;
    double min, nominal, max, fraction;
  } cases[] = {
      {11, 0, 60, 120, 0.5}, {13, 0.5, 1, 1.5, 0.5}, {7, -180, 0, 180, 0.5},
      {99, 0, 0, 1, 0},      {-3, 0, 0, 1, 0},       {5, -1, 0, 1, 0.5},  // world size 1
  };
  for (const Case& c : cases) {
    double mn, nom, mx, fr;
    node.GetChannelNomRange(c.index, &mn, &nom, &mx, &fr);
    EXPECT_DOUBLE_EQ(mn, c.min) << c.index;
    EXPECT_DOUBLE_EQ(nom, c.nominal) << c.index;
    EXPECT_DOUBLE_EQ(mx, c.max) << c.index;
    EXPECT_DOUBLE_EQ(fr, c.fraction) << c.index;
  }
  // The world-size ranges follow the mean world size of every object row.
  scene.SetDouble(3, A_OBJ, cam.row, ObjF::WorldSize);
  ObjRef other = scene.NewObject(1);
  // The mean is now (3 + 5) / 2 = 4, so index 30 tops out at 0.01 x 4 = 0.04 and index 6 starts at
  // -0.005 x 4 = -0.02.
  scene.SetDouble(5, A_OBJ, other.row, ObjF::WorldSize);
  double mn, nom, mx, fr;
  node.GetChannelNomRange(30, &mn, &nom, &mx, &fr);
  EXPECT_DOUBLE_EQ(mx, 0.04);
  node.GetChannelNomRange(6, &mn, &nom, &mx, &fr);
  EXPECT_DOUBLE_EQ(mn, -0.02);
  // Without any object the mean world size is taken as 1.
  QilI empty(1);
  GreditCore e{&clip, 1, 0, &empty};
  TestNode bare(&e, 0);
  bare.GetChannelNomRange(5, &mn, &nom, &mx, &fr);
  EXPECT_DOUBLE_EQ(mx, 1);

  // Compatibility does not ask for equal ranges: 13 runs from 0.5 to 1.5 and 7 from -180 to 180,
  // yet they pair, in either order.
  const struct {
    int a, b;
    bool ok;
  } pairs[] = {{2, 36, true}, {13, 7, true}, {7, 13, true}, {4, 7, false}, {5, 14, true}, {1, 0, false}, {60, 2, true}};
  for (const auto& p : pairs) EXPECT_EQ(RangeIndexCompatible(p.a, p.b), p.ok) << p.a << " " << p.b;
}

TEST_F(ChannelTest, OffsetNumbersAreReservedOncePerClass) {
  // The allocator is global and keeps its state between tests, so the numbers are checked relative
  // to this first one.
  const int first = ChannelOffsetAllocator::Assign(30, 3, 0);
  EXPECT_EQ(ChannelOffsetAllocator::Assign(30, 99, 2), first + 2);  // another count changes nothing
  // Class 30 took three numbers in its first call, so class 31 starts at first + 3. Had the later
  // count of 99 been honoured, it would start far higher.
  EXPECT_EQ(ChannelOffsetAllocator::Assign(31, 1, 0), first + 3);
  EXPECT_GE(TheChannelOffsets.first.Count(), 32);
}

TEST_F(ChannelTest, MergedKeyListsAreAscendingUnions) {
  // A frame in both lists, like the 5, appears once, but duplicates within one list are kept when
  // the other is empty. Both inputs are ascending in every case.
  struct Case {
    std::vector<int> a, b, expect;
  } cases[] = {
      {{1, 5, 9}, {5, 7}, {1, 5, 7, 9}},
      {{1, 1}, {}, {1, 1}},
      {{}, {2, 3}, {2, 3}},
      {{4}, {1, 2, 8}, {1, 2, 4, 8}},
  };
  for (const Case& c : cases) {
    ChannelKeyList list;
    for (int f : c.a) list.frames.Add(f);
    Tab<int> other;
    for (int f : c.b) other.Add(f);
    list.MergeList(other);
    EXPECT_EQ(std::vector<int>(list.frames.begin(), list.frames.end()), c.expect);
  }
}

TEST_F(ChannelTest, TheRootListsItsSevenGroups) {
  ChannelRoot root(&editor, 0, 0);
  const char* names[] = {"Shots", "Cameras & Objects", "Stereo Pairs", "Phases", "Active Trackers", "Lights", "Meshes"};
  ASSERT_EQ(root.NChild(), 7);
  for (int i = 0; i < 7; ++i) {
    Str name;
    root.Child(i)->GetName(&name);
    EXPECT_STREQ(name.Text(), names[i]);
    // The groups at 2 and 4 have classes of their own; the other five are plain ChannelFork nodes.
    EXPECT_EQ(dynamic_cast<ChannelFork*>(root.Child(i)) == nullptr, i == 2 || i == 4) << i;
  }
  EXPECT_EQ(root.Child(7), nullptr);
  for (int view : {0, 1, 60}) EXPECT_TRUE(root.IsExposed(view));
  // Closing the root has to be ignored, since a walk that stops at closed nodes would otherwise
  // show nothing.
  root.SetExposed(1, false);
  EXPECT_TRUE(root.IsExposed(1));
  Str fq;
  root.Child(1)->GetFQName(&fq);
  EXPECT_STREQ(fq.Text(), "Cameras & Objects");  // entity nodes keep their name alone
}

TEST_F(ChannelTest, ForksListTheirTablesRows) {
  ObjRef moving = scene.NewObject(1);
  ChannelRoot root(&editor, 0, 0);
  ChannelNode* objects = root.Child(kForkObjects);
  ASSERT_EQ(objects->NChild(), 2);
  // The casts rely on a fork's child index being the table row, so a row number can be used as the
  // index.
  EXPECT_TRUE(static_cast<ChannelObject*>(objects->Child(cam.row))->isCamera);
  EXPECT_FALSE(static_cast<ChannelObject*>(objects->Child(moving.row))->isCamera);
  ChannelNode* shots = root.Child(kForkShots);
  EXPECT_EQ(static_cast<ChannelShot*>(shots->Child(0))->camera, cam.row);
  // A shot nobody films.
  scene.SetInt(1, A_OBJ, cam.row, ObjF::Shot);
  // The first root has already made its shot node, and children are made only once, so a new root
  // is needed to see the changed camera.
  ChannelRoot later(&editor, 0, 0);
  EXPECT_EQ(static_cast<ChannelShot*>(later.Child(kForkShots)->Child(0))->camera, -1);
  // A fork counts its rows on every call.
  const int before = objects->NChild();
  scene.NewObject(1);
  EXPECT_EQ(objects->NChild(), before + 1);

  // Number 4 is the tracker group's place, which has its own class, so a plain fork made with it
  // has no name and no rows.
  ChannelFork none(&editor, 4);
  Str name;
  none.GetName(&name);
  EXPECT_STREQ(name.Text(), "???");
  EXPECT_EQ(none.NChild(), 0);
  int kind = 255, a0 = -1, a1 = -1, a2 = -1;
  // The call is expected to end the process with a message containing "chanroot". The death test
  // runs it in a child process, so the remaining tests go on.
  EXPECT_DEATH(none.ScratchInfo(&kind, &a0, &a1, &a2), "chanroot");
}

// The editor enters a group only while it is exposed: a closed tracker
// group over a large object costs its list, not its nodes.
TEST_F(ChannelTest, TenThousandTrackersUnderAClosedForkMakeNoTrackerNode) {
  // One tracker copied row by row doubling, then listed on the camera.
  scene.CreateTracker(cam.row);
  // The rows double from 1 to 8192, and the last step copies the missing 10000 - 8192 = 1808, so
  // 14 copies replace 9999 creations.
  for (int count = 1; count < 10000;) {
    const int k = count < 10000 - count ? count : 10000 - count;
    scene.CopyNodes(k, &scene, A_TRACKER, count, -1, A_TRACKER, 0, -1);
    count += k;
  }
  // Row 0 was listed on the camera when it was created, so listing starts at 1.
  for (int i = 1; i < 10000; ++i) scene.SetInt(i, A_OBJ, cam.row, ObjF::Trackers, i);
  scene.SyncCache();
  ChannelRoot root(&editor, 0, 0);
  // Enters a node's children only if it is open in this view or flagged to be visited while
  // closed. The lambda calls itself, so it is held in a std::function captured by reference.
  std::function<void(ChannelNode*)> walk = [&](ChannelNode* n) {
    if (!n->IsExposed(editor.index) && !n->TestF(kChanVisitClosed)) return;
    for (int i = 0; i < n->NChild(); ++i)
      if (ChannelNode* c = n->Child(i)) walk(c);
  };
  walk(&root);
  ChannelNode* trackers = root.Child(kForkTrackers);
  EXPECT_EQ(trackers->NChild(), 10000);
  // The 10000 above came from the list alone; an empty child table shows that counting made no
  // node.
  EXPECT_EQ(trackers->children.Count(), 0);
}

}  // namespace
