// The key clipboard: copy, cut and paste between channels of a small channel
// tree, the clipboard's XML form, and the pastes that must fail whole. The
// copied keys are the scene's saved selection.
#include "graph/keyclip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "script/text/xmlnode.h"

namespace {

// A channel node that keeps its keys in memory and shows in the graph of
// the editors whose bits it carries.
class MemNode : public ChannelNode {
 public:
  struct Key {
    double value;
    int type;
  };
  struct Channel {
    std::string name;
    int rangeIndex;
    unsigned drawnBits = 0;
    std::map<int, Key> keys;
  };

  MemNode(GreditCore* context, const char* name, bool bound) : ChannelNode(context), name(name), bound(bound) {}
  int AddChannel(const char* channelName, int rangeIndex) {
    channels.push_back({channelName, rangeIndex});
    return static_cast<int>(channels.size()) - 1;
  }
  // The child is owned by this node from here on.
  MemNode* AddChild(const char* childName) {
    pending.push_back(new MemNode(context, childName, true));
    return static_cast<MemNode*>(Child(static_cast<int>(pending.size()) - 1));
  }

  void GetName(Str* out) override { *out = name.c_str(); }
  bool ScratchInfo(int*, int* a0, int*, int*) override {
    if (bound) *a0 = 3;
    return bound;
  }
  int NChild() override { return static_cast<int>(pending.size()); }
  ChannelNode* NewChild(int index) override { return pending[index]; }
  int NChannel() override { return static_cast<int>(channels.size()); }
  void ChannelName(int value, Str* out) override { *out = channels[value].name.c_str(); }
  int GetChannelRangeIndex(int value) override { return channels[value].rangeIndex; }
  bool IsChannelDrawn(int view, int value) override { return (channels[value].drawnBits >> view) & 1; }
  int Fetch(int first, int last, Tab<ChannelData*>* out) override {
    out->Clear();
    for (int c = 0; c < NChannel(); ++c) {
      ChannelData* d = new ChannelData;
      d->value = c;
      d->Size(first, last - first + 1);
      for (const auto& k : channels[c].keys) {
        if (k.first < first || k.first > last) continue;
        d->values[k.first - first] = static_cast<float>(k.second.value);
        d->status[k.first - first] = 2;
      }
      out->Add(d);
    }
    return out->Count();
  }
  int GetKeyType(int value, int frame) override {
    auto it = channels[value].keys.find(frame);
    return it == channels[value].keys.end() ? -1 : it->second.type;
  }
  void SetValue(int value, int frame, double v) override {
    auto it = channels[value].keys.find(frame);
    channels[value].keys[frame] = {v, it == channels[value].keys.end() ? 0 : it->second.type};
  }
  void SetKeyType(int value, int frame, bool linear) override {
    auto it = channels[value].keys.find(frame);
    if (it != channels[value].keys.end()) it->second.type = linear ? 1 : 0;
  }
  void DeleteKey(int value, int frame) override { channels[value].keys.erase(frame); }

  std::string name;
  bool bound;
  std::vector<Channel> channels;
  std::vector<MemNode*> pending;
};

// Shows one node it does not own as its only child.
class Holder : public ChannelNode {
 public:
  Holder(GreditCore* context, ChannelNode* held, int index) : ChannelNode(context), held(held), index(index) {}
  ~Holder() override { children.Clear(); }
  void GetName(Str* out) override { *out = "Holder"; }
  int NChild() override { return index + 1; }
  ChannelNode* NewChild(int i) override { return i == index ? held : nullptr; }
  ChannelNode* held;
  int index;
};

// The tree the saved selections resolve in: top, its shots' fork (child 0)
// and root as shot 0, its children as the shot's sub-nodes 0 and 1.
// root: channels "tx" (range 1), "ty" (range 24), "fov" (range 7)
//   child "Cam01" (bound to the scene): "tx" (1), "roll" (11)
//   child "Cam02" (bound to the scene): "tx" (1)
// Range classes: 1 and 24 are one class, 7 and 11 others.
class KeyClipTest : public ::testing::Test {
 protected:
  KeyClipTest() : db_(1) {}
  void SetUp() override {
    NewScene(&db_);
    db_.mondoDepth++;
    editor_.db = &db_;
    root_.AddChannel("tx", 1);
    root_.AddChannel("ty", 24);
    root_.AddChannel("fov", 7);
    cam1_ = root_.AddChild("Cam01");
    cam1_->AddChannel("tx", 1);
    cam1_->AddChannel("roll", 11);
    cam2_ = root_.AddChild("Cam02");
    cam2_->AddChannel("tx", 1);
  }
  void TearDown() override { db_.mondoDepth--; }
  // The path from root: a channel of root, or a child's index and channel.
  void Select(std::vector<int> path, std::vector<int> frames) {
    // Element 0, since an unused element would leave the sub-node out of
    // the order and make a child's channel the same entry as root's.
    const KeySelectionHeader h{{A_SHOT, 0, 0, path.size() == 1 ? 255 : path[0], path.back()}};
    Tab<int> t;
    for (int f : frames) t.Add(f);
    db_.ChangeKeySelection(h, t, true);
  }
  std::string Attr(int chan, int key, const char* name) {
    Str v;
    const XmlNode* node = scene_.keyClipboard->Child(chan);
    if (key >= 0) node = node->Child(key);
    return node->GetAttribute(Str(name), v) ? v.Text() : "<none>";
  }

  QilI db_;
  GreditScene scene_;
  GreditCore editor_{&scene_, 2, 0};
  MemNode root_{&editor_, "Scene", false};
  Holder shots_{&editor_, &root_, 0};
  Holder top_{&editor_, &shots_, 0};
  MemNode* cam1_ = nullptr;
  MemNode* cam2_ = nullptr;
};

// The tree's curves carry single-precision samples, so a copied key is the
// sample's value; that value must come back bit for bit.
TEST_F(KeyClipTest, CopyWritesTheTreeAndPasteGivesBackEveryValueExactly) {
  const double keys[] = {0.1, 1.0 / 3, -123456.78901234567, 1e-300, 4503599627370497.5,
                         std::numeric_limits<double>::denorm_min()};
  double values[6];
  for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(keys[i]);
  for (int i = 0; i < 6; ++i) cam1_->channels[1].keys[10 + i] = {keys[i], i % 2};
  root_.channels[0].keys[3] = {2.5, 1};
  Select({0, 1}, {10, 11, 12, 13, 14, 15});  // Cam01 roll
  Select({0}, {3});                           // root tx
  CopyKeysToClipboard(&editor_, &top_, false);
  ASSERT_NE(scene_.keyClipboard, nullptr);
  EXPECT_STREQ(scene_.keyClipboard->tag.Text(), "ClipboardKeys");
  ASSERT_EQ(scene_.keyClipboard->ChildCount(), 2);
  EXPECT_EQ(Attr(0, -1, "name"), "Cam01/roll");
  EXPECT_EQ(Attr(1, -1, "name"), "tx");  // the root has no scene address
  EXPECT_EQ(Attr(0, 0, "frame"), "10");
  EXPECT_EQ(Attr(0, 0, "value"), "0.10000000149011612");
  EXPECT_EQ(Attr(0, 1, "value"), "0.3333333432674408");
  EXPECT_EQ(Attr(0, 2, "value"), "-123456.7890625");
  EXPECT_EQ(Attr(0, 3, "keytype"), "1");
  EXPECT_EQ(Attr(0, 0, "rangeIndex"), "11");
  EXPECT_EQ(Attr(1, 0, "value"), "2.5");

  cam1_->channels[1].keys.clear();
  root_.channels[0].keys.clear();
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
  ASSERT_EQ(cam1_->channels[1].keys.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(std::memcmp(&cam1_->channels[1].keys[10 + i].value, &values[i], sizeof(double)), 0) << values[i];
    EXPECT_EQ(cam1_->channels[1].keys[10 + i].type, i % 2);
  }
  EXPECT_EQ(root_.channels[0].keys[3].value, 2.5);
}

TEST_F(KeyClipTest, NoSelectionCopiesAnEmptyRootThatPastesAsNothing) {
  CopyKeysToClipboard(&editor_, &top_, false);
  ASSERT_NE(scene_.keyClipboard, nullptr);
  EXPECT_EQ(scene_.keyClipboard->ChildCount(), 0);
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
}

TEST_F(KeyClipTest, TwoChannelsPasteByNamesButNotIntoOneChannel) {
  root_.channels[0].keys[1] = {1, 0};
  root_.channels[1].keys[2] = {2, 0};
  Select({0}, {1});
  Select({1}, {2});
  CopyKeysToClipboard(&editor_, &top_, false);
  EXPECT_FALSE(PasteKeysFromClipboard(&editor_, &root_, 0, true));
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, -1, false));
}

TEST_F(KeyClipTest, OneChannelPastesIntoTheTargetChannel) {
  cam2_->channels[0].keys[4] = {9.75, 1};
  Select({1, 0}, {4});
  CopyKeysToClipboard(&editor_, &top_, false);
  EXPECT_EQ(Attr(0, -1, "name"), "Cam02/tx");
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, 1, true));  // root ty, the same class
  EXPECT_EQ(root_.channels[1].keys[4].value, 9.75);
  // Pasting by names finds "tx" on the root first.
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
  EXPECT_EQ(root_.channels[0].keys[4].value, 9.75);
  // The fov channel's range is not compatible.
  EXPECT_FALSE(PasteKeysFromClipboard(&editor_, &root_, 2, true));
  EXPECT_TRUE(root_.channels[2].keys.empty());
}

TEST_F(KeyClipTest, AnIncompatibleKeyFailsThePasteWholeAndChangesNothing) {
  root_.channels[0].keys[1] = {1, 0};
  cam1_->channels[1].keys[2] = {2, 0};
  Select({0}, {1});
  Select({0, 1}, {2});  // Cam01 roll, range 11
  CopyKeysToClipboard(&editor_, &top_, false);
  root_.channels[0].keys.clear();
  // Make the roll channel's range an incompatible one.
  cam1_->channels[1].rangeIndex = 4;
  cam1_->channels[1].keys.clear();
  EXPECT_FALSE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
  EXPECT_TRUE(root_.channels[0].keys.empty());
  EXPECT_TRUE(cam1_->channels[1].keys.empty());
}

TEST_F(KeyClipTest, CutDeletesTheCopiedKeysAndTheSelections) {
  root_.channels[0].keys[1] = {1, 0};
  root_.channels[0].keys[5] = {5, 0};
  Select({0}, {1});
  CopyKeysToClipboard(&editor_, &top_, true);
  EXPECT_EQ(root_.channels[0].keys.count(1), 0u);
  EXPECT_EQ(root_.channels[0].keys.count(5), 1u);
  EXPECT_EQ(db_.GetSafeCount(A_SCENE, ScnF::KeySelections), 0);
  EXPECT_TRUE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
  EXPECT_EQ(root_.channels[0].keys[1].value, 1);
}

TEST_F(KeyClipTest, GraphModeCopiesOnlyChannelsShownInThisEditor) {
  editor_.graff = 1;
  cam1_->channels[0].drawnBits = 1u << editor_.index;
  cam1_->channels[1].drawnBits = 1u << 0;  // another editor's
  Select({0, 0}, {1});
  Select({0, 1}, {1});
  Select({0}, {1});  // the root shows nothing
  CopyKeysToClipboard(&editor_, &top_, false);
  ASSERT_EQ(scene_.keyClipboard->ChildCount(), 1);
  EXPECT_EQ(Attr(0, -1, "name"), "Cam01/tx");
}

XmlNode* Element(XmlNode* parent, const char* tag, std::vector<std::pair<const char*, const char*>> attrs) {
  XmlNode* node = parent->AddChild(tag, "");
  for (auto& a : attrs) node->AddAttribute(a.first, a.second);
  node->Release();
  return node;
}

TEST_F(KeyClipTest, MalformedClipboardsAreRefused) {
  struct Case {
    const char* what;
    const char* rootTag;
    const char* chanTag;
    const char* chanName;
    std::vector<std::pair<const char*, const char*>> key;
  } cases[] = {
      {"good", "ClipboardKeys", "ClipChan", "Cam01/roll", {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "11"}}},
      {"other root", "Keys", "ClipChan", "tx", {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "1"}}},
      {"other channel tag", "ClipboardKeys", "Chan", "tx", {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "1"}}},
      {"no name", "ClipboardKeys", "ClipChan", nullptr, {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "1"}}},
      {"unknown node", "ClipboardKeys", "ClipChan", "Cam09/roll", {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "3"}}},
      {"unknown channel", "ClipboardKeys", "ClipChan", "Cam01/pan", {{"frame", "1"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "3"}}},
      {"missing keytype", "ClipboardKeys", "ClipChan", "tx", {{"frame", "1"}, {"value", "2"}, {"rangeIndex", "1"}}},
      {"frame not a number", "ClipboardKeys", "ClipChan", "tx", {{"frame", "x"}, {"value", "2"}, {"keytype", "0"}, {"rangeIndex", "1"}}},
      {"value with junk", "ClipboardKeys", "ClipChan", "tx", {{"frame", "1"}, {"value", "2q"}, {"keytype", "0"}, {"rangeIndex", "1"}}},
  };
  for (const Case& c : cases) {
    XmlNode* clip = new XmlNode();
    clip->tag = c.rootTag;
    XmlNode* chan = clip->AddChild(c.chanTag, "");
    if (c.chanName) chan->AddAttribute("name", c.chanName);
    Element(chan, "ClipKey", c.key);
    chan->Release();
    if (scene_.keyClipboard) scene_.keyClipboard->Release();
    scene_.keyClipboard = clip;
    EXPECT_EQ(PasteKeysFromClipboard(&editor_, &root_, -1, true), std::strcmp(c.what, "good") == 0) << c.what;
  }
  EXPECT_EQ(cam1_->channels[1].keys[1].value, 2);
  EXPECT_TRUE(root_.channels[0].keys.empty());
  scene_.keyClipboard->Release();
  scene_.keyClipboard = nullptr;
  EXPECT_FALSE(PasteKeysFromClipboard(&editor_, &root_, -1, true));
}

}  // namespace
