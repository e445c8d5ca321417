// LensChannel: set-up by kind from a phase's lens parameters, the value at
// a solve frame, key activation, and the derivatives carried into key
// columns, driven channels included.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/matrix.h"
#include "phase/interface/phase.h"
#include "solver/crank.h"
#include "solver/tests/crankfixture.h"
#include "testing/defaultphase.h"

namespace {

// Lens parameters as keyed channels: per parameter, frames and values;
// between keys the value is linear, outside it is the end key's.
class LensPhase : public DefaultPhase {
 public:
  std::map<int, std::vector<std::pair<int, double>>> keys;
  double GetAdvLensParamAt(int i, const ObjRef*, int f) override {
    const auto& k = keys[i];
    if (k.empty()) return -7;  // the channel's default
    if (f <= k.front().first) return k.front().second;
    for (size_t n = 1; n < k.size(); ++n)
      if (f <= k[n].first) {
        const double t = double(f - k[n - 1].first) / (k[n].first - k[n - 1].first);
        return (1 - t) * k[n - 1].second + t * k[n].second;
      }
    return k.back().second;
  }
  int AdvLensParamKeyCount(int i, const ObjRef*) override {
    return static_cast<int>(keys[i].size());
  }
  int GetAdvLensParamKeyFrame(int i, const ObjRef*, int j) override { return keys[i][j].first; }
};

struct Channel {
  CrankFixture fx;
  LensPhase phase;
  LensChannel ch;
  Channel(int firstFrame, int nframe) { fx.AddCamera(nframe, 60, 1920, 1080, firstFrame); }
  ~Channel() { ch.Free(); }
  int Init(int kind, std::vector<std::pair<int, double>> k) {
    phase.keys[0] = k;
    return ch.Init(&phase, fx.crank.lensTracks[0], 0, kind);
  }
};

TEST(LensChannelTest, KindTwoWithOneKeySolvesAsOneValue) {
  Channel c(0, 5);
  EXPECT_EQ(c.Init(ALPMODE_KEYS, {{3, 0.25}}), ALPMODE_KEYS);  // the kind as requested
  EXPECT_EQ(c.ch.kind, ALPMODE_ONE);
  ASSERT_EQ(c.ch.keyCount, 1);
  EXPECT_EQ(c.ch.frameTab, nullptr);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(c.ch.ValueAt(j), 0.25);
  c.ch.Activate(4);
  EXPECT_EQ(c.ch.keys[0].inUse, 1);
}

TEST(LensChannelTest, WithoutKeysTheValueAtFrameZeroIsTheOneKey) {
  for (int kind : {ALPMODE_KNOWN, ALPMODE_KEYS, ALPMODE_ONE}) {
    Channel c(10, 3);
    c.Init(kind, {});
    ASSERT_EQ(c.ch.keyCount, 1) << kind;
    EXPECT_EQ(c.ch.keys[0].value, -7);
    EXPECT_EQ(c.ch.keys[0].frame, 0);
    EXPECT_EQ(c.ch.keys[0].col, -1);
  }
}

TEST(LensChannelTest, FrameTableBeforeAtBetweenAndAfterKeys) {
  // Solve frames 5, 10, ..., 30 against keys at 10 (1.0) and 20 (3.0).
  CrankFixture fx;
  fx.AddCamera(6);
  CrankCamera* cam = fx.crank.lensTracks[0];
  for (int j = 0; j < 6; ++j) cam->frames[j] = 5 + 5 * j;
  LensPhase ph;
  ph.keys[0] = {{10, 1.0}, {20, 3.0}};
  LensChannel ch;
  ch.Init(&ph, cam, 0, ALPMODE_KEYS);
  ASSERT_NE(ch.frameTab, nullptr);
  struct Want {
    int key;
    float t;
    double value;
  } want[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0.5f, 2}, {1, 0, 3}, {1, 0, 3}, {1, 0, 3}};
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(ch.frameTab[j].key, want[j].key) << j;
    EXPECT_EQ(ch.frameTab[j].t, want[j].t) << j;
    EXPECT_EQ(ch.ValueAt(j), want[j].value) << j;
  }
  ch.Free();
}

TEST(LensChannelTest, ActivationFromTheLeft) {
  // Keys at 0 and 20; the left key is in use from frame 0.
  struct Case {
    std::vector<int> frames;  // activated after frame 0, in order
    bool rightInUse;
  } cases[] = {
      {{12}, true},          // fraction 0.6
      {{11}, false},         // fraction 0.55 is not past it
      {{1, 2, 3}, false},    // three in-between frames seen, fraction small
      {{1, 2, 3, 4}, true},  // the fourth comes after three
      {{10}, false},         // 0.5 with the left key in use
  };
  for (const Case& k : cases) {
    Channel c(0, 21);
    c.Init(ALPMODE_KEYS, {{0, 1.0}, {20, 2.0}});
    c.ch.Activate(0);
    ASSERT_EQ(c.ch.keys[0].inUse, 1);
    for (int f : k.frames) c.ch.Activate(f);
    EXPECT_EQ(c.ch.keys[1].inUse != 0, k.rightInUse) << k.frames.size() << " " << k.frames[0];
  }
}

TEST(LensChannelTest, ActivationWithNeitherKeyInUseTakesTheNearer) {
  Channel c(0, 21);
  c.Init(ALPMODE_KEYS, {{0, 1.0}, {20, 2.0}});
  c.ch.Activate(14);
  EXPECT_EQ(c.ch.keys[0].inUse, 0);
  EXPECT_EQ(c.ch.keys[1].inUse, 1);
  c.ch.Activate(2);  // right in use: the left comes below 0.45
  EXPECT_EQ(c.ch.keys[0].inUse, 1);
}

TEST(LensChannelTest, PerFrameValuesCarryTheLastSetValueForward) {
  Channel c(0, 4);
  c.Init(ALPMODE_PERFRAME, {{0, 1.0}, {3, 4.0}});
  ASSERT_NE(c.ch.perFrame, nullptr);
  EXPECT_EQ(c.ch.ValueAt(2), 3.0);
  c.ch.perFrame[0].value = 9;
  c.ch.Activate(0);
  c.ch.Activate(2);
  EXPECT_EQ(c.ch.ValueAt(2), 9.0);
  EXPECT_EQ(c.ch.perFrame[2].inUse, 1);
  EXPECT_EQ(c.ch.perFrame[1].inUse, 0);
}

TEST(LensChannelTest, UnusedKindReadsNothing) {
  Channel c(0, 3);
  c.Init(ALPMODE_UNUSED, {{0, 1.0}});
  EXPECT_EQ(c.ch.keyCount, 0);
  EXPECT_EQ(c.ch.ValueAt(1), 0);
}

TEST(LensChannelTest, KeyDerivativesSplitByTheFraction) {
  Channel c(0, 11);
  c.Init(ALPMODE_KEYS, {{0, 1.0}, {10, 2.0}});
  c.ch.keys[0].col = 2;
  c.ch.keys[1].col = 0;
  Matrix D(2, 3), J(2, 4);
  D.At(0, 1) = 10;
  D.At(1, 1) = -20;
  EXPECT_EQ(c.ch.AddKeyDerivs(3, D, 1, J), 1.0);
  EXPECT_NEAR(J.At(0, 2), 7, 1e-6);
  EXPECT_NEAR(J.At(1, 2), -14, 1e-6);
  EXPECT_NEAR(J.At(0, 0), 3, 1e-6);
  EXPECT_NEAR(J.At(1, 0), -6, 1e-6);
  EXPECT_EQ(J.At(0, 1), 0);
  c.ch.keys[1].col = -1;  // a key without a column takes nothing
  Matrix J2(2, 4);
  c.ch.AddKeyDerivs(3, D, 1, J2);
  EXPECT_EQ(J2.At(0, 0), 0);
  EXPECT_NEAR(J2.At(0, 2), 7, 1e-6);
}

TEST(LensChannelTest, DrivenChannelFollowsItsDriverAndPassesItsSlope) {
  Channel c(0, 2);
  // Spline points at frames 0, 10, 20 (positions 0, 0.5, 1) through 0, 1, 4.
  c.Init(ALPMODE_DRIVEN, {{0, 0.0}, {10, 1.0}, {20, 4.0}});
  ASSERT_EQ(c.ch.splineCount, 3);
  EXPECT_EQ(c.ch.splineX[1], 0.5);
  CrankFixture& fx = c.fx;
  const int kf[1] = {0};
  const double kv[1] = {0.5};
  LensChannel* driver = fx.AddLensChannel(0, kParamDriver, ALPMODE_ONE, kf, kv, 1);
  fx.crank.lensTracks[0]->advChans.RemoveAt(0);  // owned here, not by the camera's list
  c.ch.driver = driver;
  driver->keys[0].col = 1;
  EXPECT_NEAR(c.ch.ValueAt(0), 1.0, 1e-12);
  Matrix D(2, 1), J(2, 2);
  D.At(0, 0) = 1;
  D.At(1, 0) = 2;
  const double s = c.ch.AddKeyDerivs(0, D, 0, J);
  EXPECT_GT(s, 0);
  EXPECT_EQ(J.At(0, 1), s);
  EXPECT_EQ(J.At(1, 1), 2 * s);

  // Outside the key range: the end value, and no derivative.
  driver->keys[0].value = 1.5;
  EXPECT_EQ(c.ch.ValueAt(0), 4.0);
  Matrix J2(2, 2);
  EXPECT_EQ(c.ch.AddKeyDerivs(0, D, 0, J2), 0.0);
  EXPECT_EQ(J2.At(0, 1), 0.0);
  EXPECT_EQ(J2.At(1, 1), 0.0);
  driver->Free();
  delete driver;
}

TEST(LensChannelTest, PerFrameDerivativesGoToTheChannelColumns) {
  CrankFixture fx;
  const int cam = fx.AddCamera(3);
  const int kf[1] = {0};
  const double kv[1] = {1};
  fx.AddLensChannel(cam, 0, ALPMODE_ONE, kf, kv, 1);
  fx.AddLensChannel(cam, 1, ALPMODE_PERFRAME, kf, kv, 1);
  fx.AddLensChannel(cam, 2, ALPMODE_PERFRAME, kf, kv, 1);
  Matrix D(2, 3), P(2, 2);
  for (int i = 0; i < 3; ++i) D.At(0, i) = i + 1, D.At(1, i) = -(i + 1);
  P.At(0, 0) = 99;  // cleared first
  fx.crank.lensTracks[0]->AddPerFrameLensDerivs(1, D, P);
  EXPECT_EQ(P.At(0, 0), 2);
  EXPECT_EQ(P.At(1, 0), -2);
  EXPECT_EQ(P.At(0, 1), 3);
  EXPECT_EQ(P.At(1, 1), -3);
}

}  // namespace
