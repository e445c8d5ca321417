// The graph editor's key edits on its view: moving the selected keys'
// values by a drag, snapping curve hits, adding keys at hits and
// deglitching at hits.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "graph/chanroot.h"
#include "graph/chantracker.h"
#include "graph/editor/gredit.h"
#include "graph/keylist.h"
#include "graph/tests/greditfixture.h"
#include "scene/sceneaxs.h"

namespace {

// Gives the key edits a tracker with a position on each of the frames 0 to 99 and a channel tree
// to reach it through. The tests change keys in the scene or through the node, call Rebuild so
// that the node sees the change, and read the results back with Value.
class GreditKeysTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    e = OpenGraphs();
    ASSERT_NE(e, nullptr);
    t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    for (int f = 0; f <= 99; ++f) scene.SetPos2D(t, f, 7, 0.001 * f, 0, true, 0.5);
    Rebuild();
  }
  // A fresh tree: a tracker node reads its tracker when it is made.
  void Rebuild() {
    // Deleting the old tree also ends the old `node`, so the pointer is looked up again right
    // below. Don't keep a copy of it across a Rebuild.
    delete root;
    root = e->GetRoot();
    ChannelNode* fork = root->Child(kForkObjects)->Child(cam.row)->Child(5);
    // A tracker's place under its fork is not its row number, so TkIdx translates it.
    node = fork->Child(fork->TkIdx(t));
  }
  void TearDown() override {
    // The tree goes first, while the editor it came from is still open.
    delete root;
    GreditWindowTest::TearDown();
  }
  // Unlike the command tests, this needs no Begin and Accept, as the base fixture's raised
  // mondoDepth still applies here.
  void Select(int channel, std::initializer_list<int> frames) {
    Tab<int> f;
    for (int i : frames) f.Add(i);
    scene.ChangeKeySelection(KeySelectionHeader{{A_TRACKER, t, -1, 255, channel}}, f, true);
  }
  // Reads one frame through a list with a single record. The frame need not have a key, in which
  // case the result is the curve's value there. It is copied out before FreeKeyRecords releases
  // the record.
  double Value(int channel, int frame) {
    KeyRecordList l;
    KeyRecord* r = new KeyRecord;
    r->node = node;
    r->address.value = channel;
    r->frames.Add(frame);
    l.Add(r);
    ReadKeyValues(&l);
    const double v = r->values[0];
    FreeKeyRecords(&l);
    return v;
  }
  Gredit* e = nullptr;
  int t = -1;
  ChannelRoot* root = nullptr;
  ChannelNode* node = nullptr;
};

TEST_F(GreditKeysTest, ANudgeMovesEverySelectedKeyByItsChannelsValuePerPixel) {
  scene.SetSizeWHKey(t, 5, 0.01, 0.02);
  scene.SetSizeWHKey(t, 8, 0.03, 0.04);
  Rebuild();
  // Precalculate and Postcalculate bracket the SetValue that edits the node.
  node->Precalculate();
  node->SetValue(kTkUSearch, 5, 0.05);
  node->Postcalculate();
  Rebuild();
  Select(kTkUSize, {5, 8});
  Select(kTkUSearch, {5});
  // Different zooms give the two channels different steps per pixel, so a nudge that used one
  // channel's step for both would fail.
  e->chanScale[node->GetChannelRangeIndex(kTkUSize)] = 2;
  e->chanScale[node->GetChannelRangeIndex(kTkUSearch)] = 0.5;
  const double before[3] = {Value(kTkUSize, 5), Value(kTkUSize, 8), Value(kTkUSearch, 5)};
  ASSERT_NEAR(before[1], 0.03, 1e-6);
  KeyRecordList list;
  NudgeSelectedKeys(e, root, &list, 0);
  EXPECT_EQ(list.Count(), 0) << "a drag of 0 pixels does nothing";
  EXPECT_EQ(Value(kTkUSize, 5), before[0]);
  NudgeSelectedKeys(e, root, &list, 10);
  // One record per channel, not per key: the two U. Size frames share a record.
  ASSERT_EQ(list.Count(), 2);
  Rebuild();
  // Negative, because screen y grows downwards, so a drag of +10 pixels lowers the values. For a
  // range of -1 to 1 at zoom 2 on a canvas 300 pixels high, a pixel is worth 1.04 * 2 / 2 / -300,
  // about -0.0035.
  const double h = e->canvas.top - e->canvas.bottom;
  auto perPixel = [&](int channel) {
    double low, mid, high, origin;
    node->GetChannelNomRange(node->GetChannelRangeIndex(channel), &low, &mid, &high, &origin);
    return 1.04 * (high - low) / e->chanScale[node->GetChannelRangeIndex(channel)] / h;
  };
  const double size = perPixel(kTkUSize) * 10, search = perPixel(kTkUSearch) * 10;
  EXPECT_NE(size, search);
  // The curves are single precision.
  EXPECT_NEAR(Value(kTkUSize, 5) - before[0], size, 1e-6);
  EXPECT_NEAR(Value(kTkUSize, 8) - before[1], size, 1e-6);
  EXPECT_NEAR(Value(kTkUSearch, 5) - before[2], search, 1e-6);
  EXPECT_NEAR(list[0]->values[0], before[0] + size, 1e-6) << "the list holds the new values";
  FreeKeyRecords(&list);
}

// A hit on the curve segment from `frame` to the next one. `t` is how far along it lies, v0 and v1
// are the values at its two ends.
GrHitRecord Hit(ChannelNode* node, int channel, int frame, double t, double v0 = 0, double v1 = 1) {
  return GrHitRecord{v0, v1, 0, 0, t, node, 0, channel, frame};
}

TEST(GreditKeyHits, SnappingKeepsOneHitPerChannelRunAtItsNearerFrame) {
  // Made-up addresses that only tell two nodes apart. They must never be dereferenced.
  ChannelNode* a = reinterpret_cast<ChannelNode*>(0x10);
  ChannelNode* b = reinterpret_cast<ChannelNode*>(0x20);
  struct Case {
    const char* what;
    std::vector<GrHitRecord> in;
    std::vector<std::pair<int, double>> out;  // frame and value per hit left
  } const cases[] = {
      {"neighbouring segments keep the one nearer the middle", {Hit(a, 1, 10, 0.9, 5, 6), Hit(a, 1, 11, 0.2, 6, 7)}, {{11, 6}}},
      {"0.5 goes to the next frame", {Hit(a, 1, 10, 0.5, 5, 6)}, {{11, 6}}},
      {"a tie keeps the later", {Hit(a, 1, 10, 0.3, 5, 6), Hit(a, 1, 11, 0.7, 6, 7)}, {{12, 7}}},
      {"other channels and nodes stay", {Hit(a, 1, 10, 0.1, 5, 6), Hit(a, 2, 10, 0.1, 8, 9), Hit(b, 2, 10, 0.1, 3, 4)},
       {{10, 5}, {10, 8}, {10, 3}}},
      {"three in a run leave one", {Hit(a, 1, 10, 0.95), Hit(a, 1, 11, 0.45), Hit(a, 1, 12, 0.05)}, {{11, 0}}},
  };
  // Within a run the hit whose t is nearest 0.5 stays, and only then moves to its nearer frame. Of
  // 0.95, 0.45 and 0.05 on frames 10 to 12 the middle one stays and goes back to frame 11. In the
  // tie, 0.3 and 0.7 are equally far from 0.5, so the later hit wins and goes on to frame 12.
  for (const Case& c : cases) {
    std::vector<GrHitRecord> hits = c.in;
    SnapCurveHits(&hits);
    std::vector<std::pair<int, double>> got;
    for (const GrHitRecord& h : hits) got.push_back({h.frame, h.value0});
    EXPECT_EQ(got, c.out) << c.what;
  }
}

TEST_F(GreditKeysTest, AddedKeysHoldTheCurvesValueAndBecomeTheWholeSelection) {
  scene.SetSizeWHKey(t, 0, 0.01, 0.01);
  scene.SetSizeWHKey(t, 20, 0.03, 0.03);
  // An earlier selection on another channel. The count of 1 at the end shows that it was replaced
  // and not added to.
  Select(kTkEnable, {3});
  Rebuild();
  const double at11 = Value(kTkUSize, 11);
  ASSERT_GT(at11, 0.01) << "between the keys";
  // 0.6 of the way from frame 10 rounds to frame 11, whose value was read above. The new key must
  // hold that value, so that the curve does not jump.
  std::vector<GrHitRecord> hits{Hit(node, kTkUSize, 10, 0.6)};
  AddKeysAtHits(e, &hits);
  Rebuild();
  EXPECT_EQ(node->GetKeyType(kTkUSize, 11) >= 0, true) << "a key at the snapped frame";
  EXPECT_NEAR(Value(kTkUSize, 11), at11, 1e-7);
  ASSERT_EQ(scene.GetSafeCount(A_SCENE, ScnF::KeySelections), 1);
  KeySelectionHeader h;
  Tab<int> frames;
  scene.GetKeySelection(0, &h, &frames);
  EXPECT_EQ(h.k[1], t);
  EXPECT_EQ(h.k[4], kTkUSize);
  ASSERT_EQ(frames.Count(), 1);
  EXPECT_EQ(frames[0], 11);
}

// One value channel per node over frames 0 to 99, in memory; `sampled`
// off gives no sample record at all.
class DeglitchNode : public ChannelNode {
 public:
  DeglitchNode(GreditCore* c, bool sampled) : ChannelNode(c), sampled(sampled) {
    // On a straight line the mean of two neighbours is the frame number itself, (19 + 21) / 2 =
    // 20, which makes the expected result easy to see.
    for (int f = 0; f < 100; ++f) values[f] = f;
  }
  void GetName(Str* out) override { *out = "Deglitch"; }
  int NChannel() override { return 1; }
  int Fetch(int first, int last, Tab<ChannelData*>* out) override {
    out->Clear();
    if (!sampled) return 0;
    ChannelData* d = new ChannelData;
    d->Size(first, last - first + 1);
    for (int f = first; f <= last; ++f) {
      auto it = values.find(f);
      // A frame missing from the map gets no status, which marks it as having no value.
      if (it == values.end()) continue;
      d->values[f - first] = static_cast<float>(it->second);
      d->status[f - first] = 1;
    }
    out->Add(d);
    return 1;
  }
  void SetValue(int, int frame, double v) override { values[frame] = v; }
  bool sampled;
  std::map<int, double> values;
};

TEST_F(GreditKeysTest, DeglitchTakesTheNeighboursMeanAndSkipsOnlyHitsWithoutSamples) {
  DeglitchNode bare(e, false), curve(e, true), holed(e, true);
  curve.values[20] = 500;
  holed.values.erase(31);
  holed.values[30] = 70;
  // The node without samples comes first on purpose: if the loop stopped there, the 500 on the
  // next curve would remain. Each t of 0.1 snaps back to the hit's own frame.
  std::vector<GrHitRecord> hits{Hit(&bare, 0, 10, 0.1), Hit(&curve, 0, 20, 0.1), Hit(&holed, 0, 30, 0.1)};
  DeglitchAtHits(e, &hits);
  EXPECT_EQ(curve.values[20], 20) << "a hit after one without samples is still deglitched";
  EXPECT_EQ(holed.values[30], 70) << "next to a frame without a value nothing changes";
}

}  // namespace
