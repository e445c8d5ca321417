// Tracks mode under the test display: the row layout and its squish, key
// marks merging into runs, enable bars by tracking direction, the
// composite row of a collapsed node, and the track hit tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/tests/greditfixture.h"

namespace {

// A node with key lists, enable keys and a direction of its own.
class TrackNode : public TestNode {
 public:
  TrackNode(GreditCore* c, const char* name, int values) : TestNode(c, name, values) {
    keys.resize(static_cast<size_t>(values));
    selectedKeys.resize(static_cast<size_t>(values));
  }
  int Flags() override { return flags; }
  int KeyDirection() override { return direction; }
  int HasEnableChannel() override { return enableValue; }
  bool IsTrackUsed(int v) override { return v >= 0 && v < values; }
  bool HasTrackEnable(int v) override { return v == enableValue; }
  bool GetTrackEnable(int, int frame) override { return enableOn.count(frame) != 0; }
  bool IsTrackIncluded(int, int v) override { return included.count(v) != 0; }
  int AnyIncluded(int) override { return included.empty() ? 0 : 1; }
  void FrameRange(int* first, int* last) override {
    *first = 0;
    *last = 99;
  }
  void GetSelKeyFrames(int v, Tab<int>* out) override {
    out->Clear();
    for (int f : selectedKeys[static_cast<size_t>(v)]) out->Add(f);
  }
  void StoreAddr(int v, KeyAddr* out) override { *out = KeyAddr{0, 0, 0, 0, v}; }
  int FetchKeys(int first, int last, Tab<ChannelKeyList*>* out) override {
    out->Clear();
    for (int v = 0; v < values; ++v) {
      ChannelKeyList* list = nullptr;
      for (int f : keys[static_cast<size_t>(v)]) {
        if (f < first || f > last) continue;
        if (!list) {
          list = new ChannelKeyList;
          list->value = v;
        }
        list->frames.Add(f);
      }
      out->Add(list);
    }
    return out->Count();
  }

  int direction = 0;
  int enableValue = -1;
  std::set<int> enableOn;  // enable keys that turn the value on
  std::set<int> included;
  std::vector<std::vector<int>> keys, selectedKeys;
};

class GreditTrackTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    e = Open(0, 900, 400);
    ASSERT_NE(e, nullptr);
    e->graff = 0;
    e->Layout(e->hwnd);
    e->timeOffset = 0;
  }
  // x of a frame, as the passes compute it.
  double X(double frame) { return e->FrameToX(frame); }
  // The tracks pass over a collapsed tracker whose one value has the enable
  // keys given, on at the frames of on.
  TrackLayout DrawEnableRow(int direction, const std::vector<int>& keys, const std::set<int>& on) {
    TrackNode node(e, "tracker", 1);
    node.direction = direction;
    node.enableValue = 0;
    node.enableOn = on;
    node.keys[0] = keys;
    node.exposed = false;
    e->CountLines(&node, 0);
    TrackLayout l = e->MakeTrackLayout(&node, false);
    ChannelKeyList plain, selected;
    e->DrawTracks(&node, l, &plain, &selected);
    return l;
  }
  Gredit* e = nullptr;
};

TEST_F(GreditTrackTest, RowLayoutFollowsTheSquish) {
  TrackNode root(e, "root", 0);
  root.endRow = 40;
  e->canvas.top = e->canvas.bottom + 180;
  struct Case {
    int squish;
    double row, barTop, barBottom;
    int keyLine;
  } const cases[] = {{1, 4.5, 2, 3, 2}, {2, 4.5, 2, 3, 2}, {0, 18, 6, 12, 9}};
  for (const Case& c : cases) {
    e->squish = c.squish;
    const TrackLayout l = e->MakeTrackLayout(&root, false);
    EXPECT_DOUBLE_EQ(l.rowHeight, c.row) << c.squish;
    EXPECT_DOUBLE_EQ(l.scale, c.row / 18) << c.squish;
    EXPECT_EQ(l.barTop, c.barTop) << c.squish;
    EXPECT_EQ(l.barBottom, c.barBottom) << c.squish;
    EXPECT_EQ(l.keyLine, c.keyLine) << c.squish;
  }
  TrackLayout thin;
  thin.SetScale(0.5 / 18);
  EXPECT_EQ(thin.barTop, 0);
  EXPECT_EQ(thin.barBottom, 1) << "a bar is never empty";
}

TEST_F(GreditTrackTest, FiveKeysMergeAtSixPixelsPerFrameNotAtSeven) {
  TrackNode root(e, "root", 0);
  root.endRow = 1;
  for (double ppf : {6.0, 7.0}) {
    e->pixPerFrame = ppf;
    TrackLayout l = e->MakeTrackLayout(&root, false);
    KeyMarkRun run;
    for (int f = 10; f < 15; ++f) e->DrawKeyMark(f, 32, run, 9, l);
    e->FlushKeyMarks(run, run.y, l);
    ASSERT_EQ(l.marks.size(), 5u) << ppf;
    if (ppf == 6.0) {
      std::multiset<int> icons;
      for (const TrackMark& m : l.marks) icons.insert(m.icon);
      EXPECT_EQ(icons, (std::multiset<int>{32, 32, 32 | 0x13, 32 | 0x0C, 32 | 0x0C}));
      const TrackMark& middle =
          *std::find_if(l.marks.begin(), l.marks.end(), [](const TrackMark& m) { return m.icon == 0x33; });
      EXPECT_DOUBLE_EQ(middle.sx, (std::round(X(14)) - std::round(X(10))) / 16);
      EXPECT_DOUBLE_EQ(middle.x, (std::round(X(14)) + std::round(X(10))) / 2);
    } else {
      for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l.marks[i].icon, 32);
        EXPECT_DOUBLE_EQ(l.marks[i].x, std::round(X(10 + static_cast<int>(i))));
      }
    }
  }
  // A gap, or another icon, starts a new run.
  e->pixPerFrame = 6;
  TrackLayout l = e->MakeTrackLayout(&root, false);
  KeyMarkRun run;
  for (auto [f, icon] : {std::pair{1, 32}, {2, 36}, {4, 36}}) e->DrawKeyMark(f, icon, run, 9, l);
  e->FlushKeyMarks(run, run.y, l);
  EXPECT_EQ(l.marks.size(), 3u);
}

TEST_F(GreditTrackTest, EnableBarsByTrackingDirection) {
  e->pixPerFrame = 8;
  struct Case {
    int direction;
    std::vector<int> keys;
    std::set<int> on;
    double from, to;  // frames
  } const cases[] = {
      {1, {10, 20}, {10}, 10, 20},   // forward: from the on key to the off key's left edge
      {-1, {10, 20}, {20}, 11, 21},  // backward: after the off key to past the on key
  };
  for (const Case& c : cases) {
    const TrackLayout l = DrawEnableRow(c.direction, c.keys, c.on);
    ASSERT_EQ(l.bars.size(), 1u) << c.direction;
    EXPECT_DOUBLE_EQ(l.bars[0].x0, std::round(X(c.from))) << c.direction;
    EXPECT_DOUBLE_EQ(l.bars[0].x1, X(c.to)) << c.direction;
    EXPECT_EQ(l.bars[0].colour, 185) << "an own row";
  }
}

// A value whose enable key lies outside the visible frames takes its state
// at the visible edge: forward from the first visible frame, backward up to
// the last one.
TEST_F(GreditTrackTest, EnableBarsStartAtTheVisibleEdgeWhenTheirKeyIsOutside) {
  e->pixPerFrame = 8;
  e->timeOffset = 40;  // frame 5 at the canvas's left edge
  TrackNode probe(e, "probe", 1);
  e->CountLines(&probe, 0);
  const TrackLayout view = e->MakeTrackLayout(&probe, false);
  ASSERT_EQ(view.first, 5);
  ASSERT_LT(view.last, 90);
  const int stop = view.last;
  struct Case {
    int direction;
    std::vector<int> keys;
    std::set<int> on;  // the state at these frames (keys and edges)
    double from, to;   // frames
  } const cases[] = {
      // Turned on at 2, off at 20: the bar runs from the first visible frame.
      {1, {2, 20}, {2, 5}, 5, 20},
      // Off at 10, on again after the last visible frame: backward, the bar
      // runs from after the off key up to past the last visible frame.
      {-1, {10, stop + 5}, {stop, stop + 5}, 11, stop + 1.0},
  };
  for (const Case& c : cases) {
    const TrackLayout l = DrawEnableRow(c.direction, c.keys, c.on);
    ASSERT_EQ(l.bars.size(), 1u) << c.direction;
    EXPECT_DOUBLE_EQ(l.bars[0].x0, std::round(X(c.from))) << c.direction;
    EXPECT_DOUBLE_EQ(l.bars[0].x1, X(c.to)) << c.direction;
  }
}

TEST_F(GreditTrackTest, ACollapsedTrackerShowsItsIncludedKeysWithMixedFrames) {
  e->pixPerFrame = 20;
  TrackNode node(e, "tracker", 3);
  node.exposed = false;
  node.direction = 1;
  node.included = {0, 1};
  node.keys[0] = {2, 5};
  node.selectedKeys[0] = {5};
  node.keys[1] = {5, 8};
  node.keys[2] = {3};  // not included
  e->CountLines(&node, 0);
  for (int squish : {0, 2}) {
    e->squish = squish;
    TrackLayout l = e->MakeTrackLayout(&node, false);
    ChannelKeyList plain, selected;
    e->DrawTracks(&node, l, &plain, &selected);
    EXPECT_FALSE(l.bars.empty()) << "bars are drawn at any squish";
    if (squish == 2) {
      EXPECT_TRUE(l.marks.empty()) << "squish 2 draws bars only";
      continue;
    }
    std::map<double, int> byX;
    for (const TrackMark& m : l.marks) byX[m.x] = m.icon;
    EXPECT_EQ(byX, (std::map<double, int>{{std::round(X(2)), 33},
                                          {std::round(X(5)), 33 | 8},
                                          {std::round(X(8)), 33}}));
    for (const TrackMark& m : l.marks) EXPECT_EQ(m.y, l.top + l.keyLine);
  }
}

TEST_F(GreditTrackTest, HitTracksOverACollapsedRowGivesOneRecordPerIncludedValue) {
  e->pixPerFrame = 20;
  TrackNode node(e, "tracker", 3);
  node.exposed = false;
  node.flags = kChanMasterInclude;
  node.included = {0, 2};
  node.keys = {{4, 6, 30}, {5}, {5, 40}};
  e->CountLines(&node, 0);
  std::vector<KeyHitRecord> hits;
  const double y = e->yOffset + 9;
  const DRect r{std::round(X(3)), y - 4, std::round(X(10)), y + 4};
  ASSERT_EQ(e->HitTracks(r, &node, &hits, 0), 2);
  EXPECT_EQ(hits[0].addr.value, 0);
  EXPECT_EQ(hits[0].frames, (std::vector<int>{4, 6}));
  EXPECT_EQ(hits[1].addr.value, 2);
  EXPECT_EQ(hits[1].frames, (std::vector<int>{5}));
  // Every frame of the taken rows with allFrames.
  hits.clear();
  ASSERT_EQ(e->HitTracks(r, &node, &hits, 1), 2);
  EXPECT_EQ(hits[0].frames.front(), 3);
  EXPECT_EQ(hits[0].frames.back(), 10);
  // Below the row nothing is taken.
  hits.clear();
  EXPECT_EQ(e->HitTracks(DRect{r.x0, y + 20, r.x1, y + 30}, &node, &hits, 0), 0);
}

// A position pair: value 1 keys with value 0 and shows no track of its own.
class PairNode : public TrackNode {
 public:
  using TrackNode::TrackNode;
  bool IsTrackUsed(int v) override { return v == 0; }
  int GetChannelPrimary(int v) override { return v == 0 || v == 1 ? 0 : -1; }
};

// The tip over value 0's key line (9 below its row's top, row 1) at frame
// `frame`, lines prefixed by the node's name written as "@"; "-" for none.
std::string TipAt(Gredit* e, TrackNode* node, int frame) {
  e->pixPerFrame = 20;
  node->exposed = true;
  node->sample = [](int v, int f) { return v * 100 + f + 0.5; };
  e->CountLines(node, 0);
  const int x = static_cast<int>(std::round(e->FrameToX(frame)));
  const int y = (e->clientH - 1 - e->canvas.top) + e->yOffset + 18 + 9;
  Str tip, name;
  if (!e->TrackTipOf(node, x, y, &tip)) return "-";
  node->GetFQName(&name);
  std::string text = tip.Text();
  for (size_t at; (at = text.find(name.Text())) != std::string::npos;) text.replace(at, name.Len(), "@");
  return text;
}

TEST_F(GreditTrackTest, TheTipListsTheKeysUnderThePointWithTheirValues) {
  TrackNode plain(e, "tracker", 2);
  plain.keys = {{4, 9}, {4}};
  EXPECT_EQ(TipAt(e, &plain, 4), "@/U. Pos[4]: 4.5\r");
  EXPECT_EQ(TipAt(e, &plain, 6), "-") << "no key there";
  // A key of a group brings its partner's key at that frame.
  PairNode pair(e, "tracker", 2);
  pair.keys = {{4}, {4}};
  EXPECT_EQ(TipAt(e, &pair, 4), "@/U. Pos[4]: 4.5\r@/V1[4]: 104.5\r");
}

TEST_F(GreditTrackTest, HitPlainTrackFindsTheRowsOfABlock) {
  TrackNode root(e, "root", 2);
  TrackNode child(e, "child", 1);
  root.kids = {[&] { return &child; }};
  child.exposed = false;
  e->yOffset = 0;
  e->AssignId(&root, 1);
  e->CountLines(&root, 0);
  ASSERT_EQ(root.endRow, 4);
  struct Case {
    int y;
    ChannelNode* node;
    int value;
  } const cases[] = {
      {0, &root, -1}, {17, &root, -1}, {18, &root, 0}, {36, &root, 1}, {54, &child, -1},
      {71, &child, -1}, {72, nullptr, 0}, {-1, nullptr, 0},
  };
  for (const Case& c : cases) {
    int value = 99;
    ChannelNode* hit = e->HitPlainTrack(&root, root.endRow, 0, c.y, &value);
    EXPECT_EQ(hit, c.node) << c.y;
    if (hit) {
      EXPECT_EQ(value, c.value) << c.y;
    }
  }
  root.children.Clear();
}

}  // namespace
