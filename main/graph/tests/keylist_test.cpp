// Key lists over the scene's saved key selection: resolving addresses in a
// real channel tree, changing the selection, the set operations over key
// groups, reading values in short ranges, and the key operations (delete,
// key types, exactify, the status text).
#include "graph/keylist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chantracker.h"
#include "graph/tests/chanscene.h"
#include "graph/tests/statuscapture.h"
#include "scene/sceneaxs.h"

namespace {

std::vector<int> V(const Tab<int>& t) { return std::vector<int>(t.begin(), t.end()); }

Tab<int> T(std::initializer_list<int> v) {
  Tab<int> t;
  for (int i : v) t.Add(i);
  return t;
}

// The channel goes in last, which is the field Saved() reads back as k[4] and Channels() as
// address.value.
KeyAddr TrackerAddr(int t, int channel) { return KeyAddr{A_TRACKER, t, -1, 255, channel}; }

class KeyListTest : public ChanScene {
 protected:
  void SetUp() override {
    ChanScene::SetUp();
    scene.activeObject = cam;
  }
  void TearDown() override {
    // The records point at nodes of the tree, so they go before it. The base fixture holds the
    // editor that the tree was built on, so it goes last.
    FreeKeyRecords(&list);
    delete root;
    ChanScene::TearDown();
  }
  ChannelRoot* Root() {
    // The fixture keeps one tree at a time. A second call deletes the first tree, so node pointers
    // taken from it, including those in records loaded through it, must not be used afterwards.
    delete root;
    root = new ChannelRoot(&editor, 0, 0);
    return root;
  }
  // Entries of different channels add up over several calls, so a test that needs a known start
  // calls ClearKeySelections first.
  void Select(const KeyAddr& a, std::initializer_list<int> frames) { scene.ChangeKeySelection(KeyHeaderOf(a), T(frames), true); }
  // The saved selection: (tracker channel, frames) per entry.
  std::map<int, std::vector<int>> Saved() {
    // Keyed by channel alone: entries of two trackers on the same channel would fall together and
    // the later one would win. Compare contents only where a single tracker is selected.
    std::map<int, std::vector<int>> out;
    for (int i = 0, n = scene.GetSafeCount(A_SCENE, ScnF::KeySelections); i < n; ++i) {
      KeySelectionHeader h;
      Tab<int> frames;
      scene.GetKeySelection(i, &h, &frames);
      out[h.k[4]] = V(frames);
    }
    return out;
  }
  // Leaves values and types empty until ReadKeyValues fills them. The caller frees the record
  // through FreeKeyRecords on the list it is added to, and the node must outlive its use.
  KeyRecord* Record(ChannelNode* node, int channel, std::initializer_list<int> frames) {
    KeyRecord* r = new KeyRecord;
    r->node = node;
    r->address = TrackerAddr(node->TrackerID(), channel);
    r->frames = T(frames);
    return r;
  }
  // (channel, frames) of every record in order.
  static std::vector<std::pair<int, std::vector<int>>> Channels(const KeyRecordList& l) {
    // A vector of pairs rather than a map, so that the order of the records and a channel listed
    // twice show up in a comparison.
    std::vector<std::pair<int, std::vector<int>>> out;
    for (const KeyRecord* r : l) out.push_back({r->address.value, V(r->frames)});
    return out;
  }

  ChannelRoot* root = nullptr;
  KeyRecordList list;
};

TEST_F(KeyListTest, ATrackerSelectionReachesItsNodeUnderItsObjectAndUnderTheActiveTrackers) {
  // Only b gets a selection; a is there to show that the frames do not reach a neighbouring
  // tracker.
  const int a = Tracked(0, 30), b = Tracked(0, 30);
  Select(TrackerAddr(b, kTkUPos), {4, 9});
  // A saved entry of a tracker that is gone loads as nothing.
  Select(TrackerAddr(7, kTkUPos), {1});
  ChannelRoot* r = Root();
  PushKeySelections(&editor, r);
  ChannelNode* underObject = r->Child(kForkObjects)->Child(cam.row)->Child(5);
  ChannelNode* underActive = r->Child(kForkTrackers);
  for (ChannelNode* fork : {underObject, underActive}) {
    ASSERT_NE(fork, nullptr);
    ChannelNode* nb = fork->Child(fork->TkIdx(b));
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->TrackerID(), b);
    Tab<int> frames;
    nb->GetSelKeyFrames(kTkUPos, &frames);
    EXPECT_EQ(V(frames), (std::vector<int>{4, 9}));
    // The table still holds 4 and 9 from b here, so this also checks that GetSelKeyFrames empties
    // its output for a channel with nothing selected.
    fork->Child(fork->TkIdx(a))->GetSelKeyFrames(kTkUPos, &frames);
    EXPECT_TRUE(V(frames).empty());
  }
  LoadKeySelections(&editor, r, &list);
  // The tracker has a node in two places of the tree and a second entry names a missing tracker,
  // yet one record is loaded, and it points at the node under the object.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->node, underObject->Child(underObject->TkIdx(b)));
  EXPECT_EQ(V(list[0]->frames), (std::vector<int>{4, 9}));
  // Loading fills in the frames only; reading values is a separate step.
  EXPECT_EQ(list[0]->values.Count(), 0);
}

// Each case starts from U. Pos {10, 11} and Error {3}. In the first, the click {10, 12} hits the
// selected 10, so everything stays and 12 joins. In the fourth from the top the click {12} hits
// nothing and replaces all, even with keepOnHit set.
TEST_F(KeyListTest, SelectingKeysAddsRemovesOrReplaces) {
  const int t = Tracked(0, 30);
  struct Case {
    const char* what;
    // In flags 4 is Shift, 8 is Ctrl, 12 is both and 0 is a plain click.
    int flags, keepOnHit;
    std::vector<std::pair<int, std::vector<int>>> clicked;
    std::map<int, std::vector<int>> expected;
  } const cases[] = {
      {"plain click keeps the rest when it hits a selected key", 0, 1, {{kTkUPos, {10, 12}}},
       {{kTkUPos, {10, 11, 12}}, {kTkError, {3}}}},
      {"plain click without keep-on-hit replaces", 0, 0, {{kTkUPos, {10, 12}}}, {{kTkUPos, {10, 12}}}},
      {"keep-on-hit off a selected key replaces", 0, 1, {{kTkUPos, {12}}}, {{kTkUPos, {12}}}},
      {"Shift adds", 4, 0, {{kTkVPos, {2}}}, {{kTkUPos, {10, 11}}, {kTkVPos, {2}}, {kTkError, {3}}}},
      {"Ctrl on a channel's whole list removes its entry", 8, 0, {{kTkError, {3}}}, {{kTkUPos, {10, 11}}}},
      {"Shift and Ctrl remove", 12, 0, {{kTkUPos, {11}}}, {{kTkUPos, {10}}, {kTkError, {3}}}},
      {"an empty list with neither clears", 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    scene.ClearKeySelections();
    Select(TrackerAddr(t, kTkUPos), {10, 11});
    Select(TrackerAddr(t, kTkError), {3});
    // The clicked records point at this node on the stack, so they are freed at the end of the
    // same round.
    ChannelTracker node(&editor, t, cam.row);
    KeyRecordList clicked;
    for (const auto& [channel, frames] : c.clicked) {
      // Built by hand because Record() takes an initializer list and the case holds its frames in
      // a vector.
      KeyRecord* r = new KeyRecord;
      r->node = &node;
      r->address = TrackerAddr(t, channel);
      for (int f : frames) r->frames.Add(f);
      clicked.Add(r);
    }
    SelectKeys(&editor, clicked, c.flags, c.keepOnHit);
    EXPECT_EQ(Saved(), c.expected) << c.what;
    FreeKeyRecords(&clicked);
  }
}

// U. Pos leads V. Pos, while Enable and Error belong to no group. Spreading adds a missing leader
// ahead of its partner. Keeping leaders drops V. Size even though U. Size is not in the list.
// Partner listing gives only what is not yet selected: {10, 20} on U. Pos with {10} on V. Pos
// leaves {20}.
TEST_F(KeyListTest, GroupsSpreadKeepLeadersAndListPartners) {
  const int t = Tracked(0, 30);
  ChannelTracker node(&editor, t, cam.row);
  using Out = std::vector<std::pair<int, std::vector<int>>>;
  struct Case {
    const char* what;
    // One signature serves both kinds of operation; those that work in place ignore out, which
    // then stays empty.
    void (*op)(KeyRecordList* in, KeyRecordList* out);
    bool intoOut;  // the result is the output list, the input stays
    Out in, expected;
  } const cases[] = {
      {"spread from V. Pos", [](KeyRecordList* in, KeyRecordList*) { SpreadOverKeyGroups(in); }, false,
       {{kTkVPos, {10}}}, {{kTkUPos, {10}}, {kTkVPos, {10}}}},
      {"spread of both gives the union", [](KeyRecordList* in, KeyRecordList*) { SpreadOverKeyGroups(in); }, false,
       {{kTkEnable, {1}}, {kTkUPos, {10}}, {kTkVPos, {20}}},
       {{kTkEnable, {1}}, {kTkUPos, {10, 20}}, {kTkVPos, {10, 20}}}},
      {"leaders and ungrouped channels stay", [](KeyRecordList* in, KeyRecordList*) { KeepGroupLeaders(in); }, false,
       {{kTkEnable, {1}}, {kTkVSize, {2}}, {kTkUPos, {3}}, {kTkVPos, {3}}, {kTkError, {4}}},
       {{kTkEnable, {1}}, {kTkUPos, {3}}, {kTkError, {4}}}},
      {"partners of U. Pos", [](KeyRecordList* in, KeyRecordList* out) { ListPartnerKeys(*in, out); }, true,
       {{kTkUPos, {10, 20}}}, {{kTkVPos, {10, 20}}}},
      {"partners with V. Pos partly selected", [](KeyRecordList* in, KeyRecordList* out) { ListPartnerKeys(*in, out); }, true,
       {{kTkUPos, {10, 20}}, {kTkVPos, {10}}}, {{kTkVPos, {20}}}},
      {"no partners outside groups", [](KeyRecordList* in, KeyRecordList* out) { ListPartnerKeys(*in, out); }, true,
       {{kTkEnable, {1}}, {kTkError, {4}}}, {}},
  };
  for (const Case& c : cases) {
    KeyRecordList in, out;
    for (const auto& [channel, frames] : c.in) {
      KeyRecord* r = Record(&node, channel, {});
      for (int f : frames) r->frames.Add(f);
      in.Add(r);
    }
    // Taken before the call, so that an operation writing to out can be shown to leave its input
    // as it was.
    const Out before = Channels(in);
    c.op(&in, &out);
    if (c.intoOut) {
      EXPECT_EQ(Channels(out), c.expected) << c.what;
      EXPECT_EQ(Channels(in), before) << c.what << ": the input stays";
    } else {
      EXPECT_EQ(Channels(in), c.expected) << c.what;
    }
    FreeKeyRecords(&in);
    FreeKeyRecords(&out);
  }
}

TEST_F(KeyListTest, MergingFramesGivesTheAscendingUnion) {
  KeyRecord r;
  r.frames = T({2, 5, 9});
  // The 5 is in both lists and must appear once; 1 and 12 land before the first and after the last
  // frame.
  MergeKeyFrames(&r, T({1, 5, 6, 12}));
  EXPECT_EQ(V(r.frames), (std::vector<int>{1, 2, 5, 6, 9, 12}));
  MergeKeyFrames(&r, Tab<int>());
  EXPECT_EQ(V(r.frames), (std::vector<int>{1, 2, 5, 6, 9, 12}));
}

// A node that counts its samplings and keeps keys in memory.
class CountingNode : public ChannelNode {
 public:
  explicit CountingNode(GreditCore* c) : ChannelNode(c) {}
  void GetName(Str* out) override { *out = "Counting"; }
  int NChannel() override { return 2; }
  // Gives one block per channel for first to last, both included, so 1 to 7 makes 7 entries. A
  // value is channel * 100 + frame, which tells the channels apart: channel 1 at frame 2 reads
  // 102.
  int Fetch(int first, int last, Tab<ChannelData*>* out) override {
    fetches.push_back({first, last});
    out->Clear();
    for (int c = 0; c < 2; ++c) {
      ChannelData* d = new ChannelData;
      d->value = c;
      d->Size(first, last - first + 1);
      for (int f = first; f <= last; ++f)
        if (f != hole) d->values[f - first] = static_cast<float>(c * 100 + f), d->status[f - first] = 1;
      out->Add(d);
    }
    return out->Count();
  }
  // Odd frames have type 1 and even ones type 0, so a type read for the wrong frame shows.
  int GetKeyType(int value, int frame) override { return frame % 2; }
  std::vector<std::pair<int, int>> fetches;
  // The frame left without a sample; -1 matches none of the frames read here.
  int hole = -1;
};

TEST_F(KeyListTest, ReadingValuesSamplesOnlyRunsOfNearFrames) {
  CountingNode node(&editor);
  // Frame 7 is odd and would have type 1, but without a sample both its value and its type are
  // expected to be 0.
  node.hole = 7;
  KeyRecordList l;
  for (int c : {0, 1}) {
    KeyRecord* r = new KeyRecord;
    r->node = &node;
    r->address.value = c;
    r->frames = c == 0 ? T({1, 4, 7, 40}) : T({2, 60});
    l.Add(r);
  }
  ReadKeyValues(&l);
  // 1, 4 and 7 lie less than 4 apart; 40 and 60 are far from everything.
  EXPECT_EQ(node.fetches, (std::vector<std::pair<int, int>>{{1, 7}, {40, 40}, {60, 60}}));
  EXPECT_EQ(std::vector<double>(l[0]->values.begin(), l[0]->values.end()), (std::vector<double>{1, 4, 0, 40}));
  EXPECT_EQ(std::vector<int>(l[0]->types.begin(), l[0]->types.end()), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(l[1]->values.begin(), l[1]->values.end()), (std::vector<double>{102, 160}));
  FreeKeyRecords(&l);
  EXPECT_EQ(l.Count(), 0);
}

TEST_F(KeyListTest, DeletingWholeKeysTakesTheGroupAndComponentsKeepThePartner) {
  for (int whole : {1, 0}) {
    const int t = Tracked(0, 30);
    // Width and height differ, so the 0.02 read at the end can only be the height's own value.
    scene.SetSizeWHKey(t, 10, 0.01, 0.02);
    ChannelTracker probe(&editor, t, cam.row);
    probe.Precalculate();
    // Set through U. Size alone, yet V. Size must show type 1 below: the type belongs to the key
    // that both share.
    probe.SetKeyType(kTkUSize, 10, true);
    probe.Postcalculate();
    scene.ClearKeySelections();
    Select(TrackerAddr(t, kTkUSize), {10});
    DeleteSelectedKeys(&editor, Root(), whole);
    EXPECT_TRUE(Saved().empty()) << whole;
    ChannelTracker node(&editor, t, cam.row);
    if (whole) {
      // GetKeyType answers -1 where the channel has no key at that frame.
      EXPECT_EQ(node.GetKeyType(kTkVSize, 10), -1) << "V. Size went with U. Size";
      continue;
    }
    EXPECT_EQ(node.GetKeyType(kTkVSize, 10), 1) << "the partner keeps its key and type";
    KeyRecordList l;
    KeyRecord* r = Record(&node, kTkVSize, {10});
    l.Add(r);
    ReadKeyValues(&l);
    EXPECT_FLOAT_EQ(static_cast<float>(r->values[0]), 0.02f);
    FreeKeyRecords(&l);
  }
}

TEST_F(KeyListTest, DeletingAPositionKeyWholeTakesBothComponents) {
  for (int whole : {1, 0}) {
    const int t = Tracked(0, 30);
    // U and V differ, so the surviving key can be recognised as the V. Pos one by its 0.75.
    scene.SetKey(t, 10, 0.25, 0.75, true);
    scene.SetPos2D(t, 10, 7, 0.25, 0.75, true, 0.5);  // the curve shows the keyed place
    scene.ClearKeySelections();
    Select(TrackerAddr(t, kTkUPos), {10});
    DeleteSelectedKeys(&editor, Root(), whole);
    const int key = scene.FindKey(t, 10);
    if (whole) {
      EXPECT_LT(key, 0) << "U. Pos took V. Pos with it";
      continue;
    }
    ASSERT_GE(key, 0) << "V. Pos keeps a key at 10";
    double u, v;
    scene.GetKey(t, key, &u, &v, true);
    EXPECT_FLOAT_EQ(static_cast<float>(v), 0.75f);
  }
}

TEST_F(KeyListTest, DeletingClearsTheSelectionEvenWhenNothingWent) {
  // No tracker was made in this test, so the entry leads to no node and there is nothing to
  // delete.
  Select(TrackerAddr(9, kTkUPos), {3});
  DeleteSelectedKeys(&editor, Root(), 1);
  EXPECT_TRUE(Saved().empty());
}

TEST_F(KeyListTest, KeyTypesOfTheSelectionAndTheSelectionStays) {
  const int t = Tracked(0, 30);
  scene.SetSizeWHKey(t, 5, 0.01, 0.01);
  scene.SetSizeWHKey(t, 8, 0.01, 0.01);
  Select(TrackerAddr(t, kTkVSize), {5, 8});
  SetSelectedKeysType(&editor, Root(), 1);
  ChannelTracker node(&editor, t, cam.row);
  // The selection names V. Size only, so reading U. Size shows that the type reaches the whole
  // group.
  EXPECT_EQ(node.GetKeyType(kTkUSize, 5), 1);
  EXPECT_EQ(node.GetKeyType(kTkUSize, 8), 1);
  SetSelectedKeysType(&editor, Root(), 0);
  EXPECT_EQ(node.GetKeyType(kTkUSize, 8), 0);
  // The group was changed, but the saved selection is not spread to U. Size.
  EXPECT_EQ(Saved(), (std::map<int, std::vector<int>>{{kTkVSize, {5, 8}}}));
}

TEST_F(KeyListTest, ExactifyCountsTrackerChannelsOnly) {
  EXPECT_EQ(ExactifySelectedTrackers(&editor, Root()), 0) << "nothing selected";
  const int t = Tracked(0, 30);
  // Both position channels are one group: the tracker counts once.
  Select(TrackerAddr(t, kTkUPos), {5});
  Select(TrackerAddr(t, kTkVPos), {6});
  EXPECT_EQ(ExactifySelectedTrackers(&editor, Root()), 1);
  // Without this the position entries would still count the tracker, and the 0 below would prove
  // nothing about the shot.
  scene.ClearKeySelections();
  // A selection on a shot, which shows no tracker channel.
  Select(KeyAddr{A_SHOT, 0, -1, 255, 0}, {5});
  EXPECT_EQ(ExactifySelectedTrackers(&editor, Root()), 0);
}

TEST_F(KeyListTest, StatusTextOfKeyValuesAndItsLimit) {
  StatusCapture status("keylist_status_log.txt");
  const int t = Tracked(0, 30);
  ChannelTracker node(&editor, t, cam.row);
  KeyRecordList l;
  KeyRecord* u = Record(&node, kTkUPos, {3, 4});
  KeyRecord* v = Record(&node, kTkVPos, {3});
  l.Add(u);
  l.Add(v);
  ReadKeyValues(&l);
  // A marker that tells a line left alone from one that was cleared or rewritten.
  StatusCapture::Last() = "old";
  ShowKeyValuesStatus(&editor, l);
  Str name;
  node.GetFQName(&name);
  char expected[160];
  // Only the first record carries the node's full name; the next one starts at the slash. The
  // values pass through float, so 0.03 prints as 0.02999999933 and the expected text must take the
  // same way.
  std::snprintf(expected, sizeof expected, "%s/U. Pos[3]: %.10lg, [4]: %.10lg,   /V. Pos[3]: 0", name.Text(),
                static_cast<double>(0.03f), static_cast<double>(0.04f));
  EXPECT_EQ(StatusCapture::Last(), expected);
  // Past 128 characters nothing shows.
  for (int f = 5; f < 30; ++f) u->frames.Add(f);
  ReadKeyValues(&l);
  StatusCapture::Last() = "old";
  ShowKeyValuesStatus(&editor, l);
  EXPECT_EQ(StatusCapture::Last(), "old");
  // An empty list clears the line.
  FreeKeyRecords(&l);
  ShowKeyValuesStatus(&editor, l);
  EXPECT_EQ(StatusCapture::Last(), "");
}

}  // namespace
