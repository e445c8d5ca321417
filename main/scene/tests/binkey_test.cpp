// Keyed channels: spline evaluation with and without break keys, key writes
// and deletes, and the on/off change words in both directions.
#include "scene/binkey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

#include "core/spline.h"
#include "scene/scene.h"

namespace {

// Row kR of node kT holds two lists that the tests share: the keys at element kF and the on/off
// words at element 1.
constexpr int kT = 1, kR = 0, kF = 0;  // the channel's path

class ChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    db.mondoDepth = 1;  // nothing here is undone
    db.NewNodeTab(kT);
    db.NewNodeTab(kT, kR);
    // The first field is the value and the last the key type. An empty channel evaluates to 7.5,
    // and a key that DeleteKeys re-creates takes it too, so it shows up clearly among the values
    // the tests write.
    GenKey def{7.5, 0, 0, -1, 0};
    db.NewList(DT_GENKEY, &def, sizeof def, kT, kR, kF);
    uint32_t off = 0;
    db.NewList(DT_ENABLE, &off, 4, kT, kR, 1);
  }
  // Writes the values first and sets the type afterwards, because SetKey1 gives a new key the type
  // of its neighbour or of the default element. The list is not cleared: keys already in it stay
  // and get the type as well.
  void Keys(const std::vector<std::pair<int, double>>& keys, int type = 0) {
    GenKeyChan c;
    c.Attach(&db, 1, kT, kR, kF);
    for (auto& k : keys) c.SetKey1(k.first, k.second);
    for (int i = 0; i < c.KeyCount(); ++i) c.SetKeyType(i, type);
  }
  // Attaches a new GenKeyChan on each call, so no spline built in an earlier object takes part in
  // the result.
  double Eval(int frame) {
    GenKeyChan c;
    c.Attach(&db, 1, kT, kR, kF);
    return c.Eval1(frame);
  }
  // Stores the words straight into the list at indices 0, 1 and so on, in the order given. Nothing
  // is sorted and nothing already in the list is cleared.
  void Words(const std::vector<std::pair<int, bool>>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
      uint32_t w = MakeEnable(words[i].first, words[i].second);
      db.Set(DT_ENABLE, &w, 4, kT, kR, 1, static_cast<int>(i));
    }
  }
  // Reads through a second BinKeys attached to the same list, so the tests compare what is stored
  // in db and not the state of the object they just called.
  std::vector<std::pair<int, bool>> ReadWords() {
    BinKeys b;
    b.Attach(&db, kT, kR, 1);
    std::vector<std::pair<int, bool>> out;
    for (int i = 0; i < b.WordCount(); ++i) out.push_back({EnableFrame(b.Words()[i]), EnableState(b.Words()[i])});
    return out;
  }
  Scene db;
};

// The natural spline through the points, as reference.
double Natural(const std::vector<double>& x, const std::vector<double>& y, double t) {
  std::vector<double> y2(x.size());
  // SplineSetup fills y2, one entry for each point, and SplineEval reads it, so the set-up has to
  // come first.
  SplineSetup(x.data(), y.data(), static_cast<int>(x.size()), y2.data());
  return SplineEval(x.data(), y.data(), y2.data(), static_cast<int>(x.size()), t);
}

TEST_F(ChannelTest, InterpolatesByKeyCount) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> keys;
    int type;
    std::vector<std::pair<int, double>> expect;  // frame, value
  };
  const std::vector<double> x3{0, 10, 20}, y3{0, 10, 0};
  // With two keys the value is linear: keys (0, 0) and (10, 5) give 5 * 4 / 10 = 2 at frame 4.
  // Outside the keys the nearest key's value holds, as at -1 and 11.
  const Case cases[] = {
      {"none: the default element", {}, 0, {{-5, 7.5}, {0, 7.5}, {100, 7.5}}},
      {"one: constant", {{4, 2.0}}, 0, {{-5, 2.0}, {4, 2.0}, {40, 2.0}}},
      {"two: linear inside, constant outside", {{0, 0.0}, {10, 5.0}}, 0, {{-1, 0.0}, {4, 2.0}, {10, 5.0}, {11, 5.0}}},
      {"three: natural spline", {{0, 0.0}, {10, 10.0}, {20, 0.0}}, 0,
       {{5, Natural(x3, y3, 5)}, {15, Natural(x3, y3, 15)}, {10, 10.0}, {25, 0.0}}},
      {"three break keys: two lines", {{0, 0.0}, {10, 10.0}, {20, 0.0}}, 1, {{5, 5.0}, {15, 5.0}, {10, 10.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The node and its list are made anew for each case, since Keys only adds and the keys of the
    // previous case would otherwise join in.
    db.NewNodeTab(kT, kR);
    GenKey def{7.5, 0, 0, -1, 0};
    db.NewList(DT_GENKEY, &def, sizeof def, kT, kR, kF);
    Keys(c.keys, c.type);
    for (auto& e : c.expect) EXPECT_NEAR(Eval(e.first), e.second, 1e-12) << "frame " << e.first;
  }
}

TEST_F(ChannelTest, BreakKeyInTheMiddleOfThreeGivesTwoLines) {
  Keys({{0, 0.0}, {10, 10.0}, {20, 0.0}});
  GenKeyChan c;
  c.Attach(&db, 1, kT, kR, kF);
  c.SetKeyType(1, 1);
  // Attached again after the type change, so the evaluation starts from the keys as they are now
  // stored.
  c.Attach(&db, 1, kT, kR, kF);
  // The value climbs by 1 a frame up to 10 and falls by 1 a frame after it: frame 18 gives 10 - 8
  // = 2. A natural spline through the three points would bulge above these lines.
  for (auto [frame, value] : std::vector<std::pair<int, double>>{{0, 0}, {3, 3}, {5, 5}, {10, 10}, {15, 5}, {18, 2}, {20, 0}})
    EXPECT_NEAR(c.Eval1(frame), value, 1e-12) << "frame " << frame;
}

TEST_F(ChannelTest, MiddleBreakKeySplitsTheSpline) {
  Keys({{0, 0.0}, {10, 10.0}, {20, 0.0}, {30, 5.0}});
  GenKeyChan c;
  c.Attach(&db, 1, kT, kR, kF);
  c.SetKeyType(1, 1);
  c.Attach(&db, 1, kT, kR, kF);
  // Points 0-1 are one segment (a line), points 1-3 a natural spline.
  EXPECT_NEAR(c.Eval1(5), 5.0, 1e-12);
  // The reference leaves out point 0, because the break at frame 10 starts a new spline there. A
  // spline through all four points would have another curvature at 20 and miss this value.
  EXPECT_NEAR(c.Eval1(25), Natural({10, 20, 30}, {10, 0, 5}, 25), 1e-12);
}

TEST_F(ChannelTest, KeyFrameReturnsStoredValueBeforeAndAfterBuild) {
  Keys({{0, 1.0}, {10, 3.0}, {20, -2.0}});
  GenKeyChan c;
  c.Attach(&db, 1, kT, kR, kF);
  EXPECT_EQ(c.Eval1(10), 3.0);
  EXPECT_EQ(c.splineCount, 0);  // an exact hit builds nothing
  // Frame 5 lies between keys, so this call has to build the spline, and splineCount then covers
  // all three keys. The next exact hit must still return the stored value, with no rounding from
  // the spline.
  c.Eval1(5);
  EXPECT_EQ(c.splineCount, 3);
  EXPECT_EQ(c.Eval1(10), 3.0);
}

TEST_F(ChannelTest, SetKeyTakesTypeFromNeighbour) {
  // The list is made again with type 1 in the default element, so that a type taken from there
  // differs from a plain zero.
  GenKey def{0, 0, 0, -1, 1};
  db.NewList(DT_GENKEY, &def, sizeof def, kT, kR, kF);
  GenKeyChan c;
  c.Attach(&db, 1, kT, kR, kF);
  EXPECT_EQ(c.SetKey1(10, 1.0), 0);
  EXPECT_EQ(c.GetKeyType(0), 1);  // first key: the default element's type
  // Type 5 differs from the default's 1, so the key added next shows which of the two it was
  // copied from.
  c.SetKeyType(0, 5);
  EXPECT_EQ(c.SetKey1(20, 2.0), 1);
  EXPECT_EQ(c.GetKeyType(1), 5);  // after a key: that key's type
  // SetKey1 returns the key's index. Inserting in front moves the others up by one, which is why
  // frame 10 is found at index 1 from here on.
  EXPECT_EQ(c.SetKey1(5, 0.5), 0);
  EXPECT_EQ(c.GetKeyType(0), 1);  // in front of all: the default's
  EXPECT_EQ(c.SetKey1(10, 9.0), 1);  // replaced in place
  EXPECT_EQ(c.KeyCount(), 3);
  EXPECT_EQ(c.Keys()[1].x, 9.0);
  EXPECT_EQ(c.GetKeyType(1), 5);
}

TEST_F(ChannelTest, DeleteKeysModes) {
  Keys({{0, 1.0}, {10, 2.0}, {20, 3.0}});
  GenKeyChan c;
  c.Attach(&db, 1, kT, kR, kF);
  // Mode 0 takes only the key on the frame, mode 4 that key and the later ones, mode 8 the whole
  // list. The answer does not tell whether anything was removed: it is 0 for the miss at 30 and
  // also when 10 and 20 go.
  EXPECT_EQ(c.DeleteKeys(30, 4, 1), 0);  // nothing at or after 30
  EXPECT_EQ(c.KeyCount(), 3);
  EXPECT_EQ(c.DeleteKeys(15, 0, 1), 0);  // no key at 15
  EXPECT_EQ(c.DeleteKeys(10, 4, 1), 0);  // 10 and 20 go
  EXPECT_EQ(c.KeyCount(), 1);
  EXPECT_EQ(c.DeleteKeys(0, 8, 1), 1);   // re-created from the default
  ASSERT_EQ(c.KeyCount(), 1);
  EXPECT_EQ(c.Keys()[0].frame, 0);
  EXPECT_EQ(c.Keys()[0].x, 7.5);
  // With 0 as the last argument the same mode leaves the list empty, and the answer changes from 1
  // to 0.
  EXPECT_EQ(c.DeleteKeys(0, 8, 0), 0);
  EXPECT_EQ(c.KeyCount(), 0);
}

TEST_F(ChannelTest, IsConstant) {
  GenKeyChan c;
  c.Attach(&db, 2, kT, kR, kF);
  EXPECT_TRUE(c.IsConstant());
  c.SetKey2(0, 1, 2);
  EXPECT_TRUE(c.IsConstant());
  c.SetKey2(5, 1, 2);
  EXPECT_TRUE(c.IsConstant());
  c.SetKey2(9, 1, 3);
  EXPECT_FALSE(c.IsConstant());
  // Overwrites the key at 9 so that its second value matches the others again. Only the NaN is
  // left to break constancy, and a NaN compares unequal to everything.
  c.SetKey2(9, std::numeric_limits<double>::quiet_NaN(), 2);
  EXPECT_FALSE(c.IsConstant());
}

TEST_F(ChannelTest, BinKeysSetStateForward) {
  struct Case {
    int frame;
    bool state;
    std::vector<std::pair<int, bool>> expect;
  };
  // A change reaches up to the next word. Off at 15 adds a word and leaves the one at 20 in place;
  // off at 10 removes the word there, since the channel is already off before it.
  const Case cases[] = {
      {15, false, {{10, true}, {15, false}, {20, false}}},
      {10, false, {{20, false}}},
      {5, true, {{5, true}, {10, true}, {20, false}}},
  };
  for (const Case& c : cases) {
    uint32_t off = 0;
    db.NewList(DT_ENABLE, &off, 4, kT, kR, 1);
    Words({{10, true}, {20, false}});
    BinKeys b;
    b.Attach(&db, kT, kR, 1);
    b.SetState(c.frame, c.state, false);
    EXPECT_EQ(ReadWords(), c.expect) << "frame " << c.frame;
  }
}

TEST_F(ChannelTest, BinKeysReadBackward) {
  Words({{10, true}, {20, false}});
  BinKeys b;
  b.Attach(&db, kT, kR, 1);
  // Backward, the first word at or after the frame decides: 15 takes off from 20, and 5 takes on
  // from 10. Forward, it is the last word at or before the frame, so 15 takes on from 10. Frame 25
  // backward and frame 5 forward find no word and read off.
  EXPECT_FALSE(b.StateAt(15, true));
  EXPECT_TRUE(b.StateAt(5, true));
  EXPECT_FALSE(b.StateAt(25, true));
  EXPECT_TRUE(b.StateAt(15, false));
  EXPECT_FALSE(b.StateAt(5, false));
}

TEST_F(ChannelTest, BinKeysConvertToBackward) {
  Words({{0, true}, {30, false}});
  BinKeys b;
  b.Attach(&db, kT, kR, 1);
  // Forward, on from 0 and off from 30 means on through 29. Backward, a single word at 29 says the
  // same, because frames past the last word read off.
  b.ConvertDirection(true, -1, 99);
  EXPECT_EQ(ReadWords(), (std::vector<std::pair<int, bool>>{{29, true}}));
}

TEST_F(ChannelTest, BinKeysDelete) {
  Words({{5, true}, {10, false}, {20, true}});
  BinKeys b;
  b.Attach(&db, kT, kR, 1);
  EXPECT_EQ(b.DeleteKeys(7, 0, false), 0);
  // Two words go here, yet the answer is 1, and the last call below answers 1 on an empty list.
  // The result is therefore not a count of removed words.
  EXPECT_EQ(b.DeleteKeys(10, 4, true), 1);  // backward: 10 and earlier
  EXPECT_EQ(ReadWords(), (std::vector<std::pair<int, bool>>{{20, true}}));
  EXPECT_EQ(b.DeleteKeys(0, 8, false), 1);
  EXPECT_EQ(b.WordCount(), 0);
  EXPECT_EQ(b.DeleteKeys(0, 8, false), 1);
}

// A negative frame is a broken invariant: the assertion names the check.
TEST_F(ChannelTest, NegativeFrameAsserts) {
  // The block runs in a child process, which must die by SIGILL with the text on its error output.
  // An ordinary abort() would raise SIGABRT and fail the test.
  EXPECT_EXIT(
      {
        BinKeys b;
        b.Attach(&db, kT, kR, 1);
        b.SetState(-1, true, false);
      },
      testing::KilledBySignal(SIGILL), "frm >= 0");
}

}  // namespace
