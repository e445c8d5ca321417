// The per-frame decision over a tracker kept in memory and searched on
// synthetic frames: the flag words of every outcome, what is written and
// what is left alone, the border shut-off and the auto-key.
#include "tracker/trackdecide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "tracker/coarsesearch.h"
#include "tracker/tests/synthframe8.h"

namespace {

using namespace synth8;

struct Record {
  int flags = 0;
  double u = 0, v = 0, merit = 0;
};

// A forward Pattern Match tracker: the reference is the latest key at or
// before the frame, the prediction the last valid position before it.
class MemoryTracker : public TrackFrameHost {
 public:
  MovingFrames frames;
  CoarsePatternSlot slot;
  std::map<int, Record> records;
  std::map<int, std::pair<double, double>> keys;
  int offFrom = 1 << 30;
  bool locked = false, cliffhanger = false;
  int spacing = 0;
  int hw = 6;
  double searchPx = 8;
  int writes = 0, matches = 0;

  bool IsLocked() override { return locked; }
  int StoredFlags(int f) override { return records.count(f) ? records[f].flags : 0; }
  bool IsEnabled(int f) override { return f < offFrom; }
  bool KeyAt(int f, double* u, double* v) override {
    auto it = keys.find(f);
    if (it == keys.end()) return false;
    *u = it->second.first;
    *v = it->second.second;
    return true;
  }
  int ReferenceFrame(int f) override {
    auto it = keys.upper_bound(f);
    return it == keys.begin() ? -1 : std::prev(it)->first;
  }
  bool Predict(int f, double* u, double* v) override {
    for (int g = f - 1; g >= 0; --g)
      if (records.count(g) && (records[g].flags & 0x04)) {
        *u = records[g].u;
        *v = records[g].v;
        return true;
      }
    return false;
  }
  bool IsCliffhanger() override { return cliffhanger; }
  void Geometry(int, double half[2], int* w, int* h, double valid[4]) override {
    half[0] = 2.0 * hw / frames.width;
    half[1] = 2.0 * hw / frames.height;
    *w = frames.width;
    *h = frames.height;
    valid[0] = valid[1] = -1;
    valid[2] = valid[3] = 1;
  }
  int Match(int f, int ref, const double predicted[2], double found[2], double* merit) override {
    ++matches;
    CoarseRequest r = Request(frames, f, 0, 0, hw, searchPx);
    r.refFrame = ref;
    r.reference[0] = records[ref].u;
    r.reference[1] = records[ref].v;
    r.predicted[0] = predicted[0];
    r.predicted[1] = predicted[1];
    return CoarseSearch(frames.Source(), r, &slot, found, merit);
  }
  int AutoKeySpacing() override { return spacing; }
  void WriteRecord(int f, int flags, double u, double v, double merit) override {
    ++writes;
    records[f] = {flags, u, v, merit};
  }
  void SwitchOffFrom(int f) override { offFrom = std::min(offFrom, f); }
  void SetKey(int f, double u, double v) override { keys[f] = {u, v}; }

  void Key(int f, double x, double y) {
    keys[f] = {PixelToNorm(x, frames.width), PixelToNorm(y, frames.height)};
  }
};

// Keyed at frame 1 on a smooth picture moving by sub-pixel steps: every
// other frame is tracked (flags 7) to well under a tenth of a pixel.
TEST(DecideTrackFrame, TracksSubPixelMotionFromOneKey) {
  MemoryTracker t;
  t.frames.smooth = true;
  t.frames.step[0] = 0.31;
  t.frames.step[1] = 0.17;
  t.hw = 10;
  t.Key(1, 44, 40);
  EXPECT_EQ(DecideTrackFrame(&t, 1, nullptr), 15);
  std::vector<double> errors;
  for (int f = 2; f <= 30; ++f) {
    ASSERT_EQ(DecideTrackFrame(&t, f, nullptr), 7) << f;
    double ex = NormToPixel(t.records[f].u, t.frames.width) - (44 + (f - 1) * t.frames.step[0]);
    double ey = NormToPixel(t.records[f].v, t.frames.height) - (40 + (f - 1) * t.frames.step[1]);
    errors.push_back(std::hypot(ex, ey));
  }
  std::sort(errors.begin(), errors.end());
  EXPECT_LE(errors[errors.size() / 2], 0.1);
}

TEST(DecideTrackFrame, StateRulesNeedNoSearch) {
  struct Case {
    const char* name;
    bool locked, enabled, keyed;
    int expect;
    bool written;
  } cases[] = {
      {"locked keeps stored flags", true, true, true, 23, false},
      {"disabled with a key", false, false, true, 1, true},
      {"disabled", false, false, false, 1, true},
      {"key at the frame", false, true, true, 15, true},
      {"no reference frame", false, true, false, 3, true},
  };
  for (const Case& c : cases) {
    MemoryTracker t;
    t.locked = c.locked;
    if (!c.enabled) t.offFrom = 0;
    if (c.keyed) t.Key(5, 40, 40);
    t.records[5] = {23, 0.1, 0.2, 0.3};
    EXPECT_EQ(DecideTrackFrame(&t, 5, nullptr), c.expect) << c.name;
    EXPECT_EQ(t.writes, c.written ? 1 : 0) << c.name;
    EXPECT_EQ(t.matches, 0) << c.name;
    EXPECT_EQ(t.records[5].flags, c.expect) << c.name;
    if (c.expect == 1 || c.expect == 3) {
      EXPECT_EQ(t.records[5].u, 0) << c.name;
      EXPECT_EQ(t.records[5].merit, 0) << c.name;
    }
  }
}

TEST(DecideTrackFrame, LostWithoutPredictionOrMatch) {
  MemoryTracker t;
  t.Key(0, 40, 40);
  t.records.clear();  // the key's frame was never tracked: no prediction
  EXPECT_EQ(DecideTrackFrame(&t, 3, nullptr), 3);
  EXPECT_EQ(t.matches, 0);
  // A frame that cannot be fetched is lost too.
  EXPECT_EQ(DecideTrackFrame(&t, 0, nullptr), 15);
  t.frames.failFrame = 1;
  EXPECT_EQ(DecideTrackFrame(&t, 1, nullptr), 3);
  EXPECT_EQ(t.matches, 1);
  EXPECT_EQ(t.offFrom, 1 << 30) << "lost frames do not disable the tracker";
}

TEST(DecideTrackFrame, BorderWinnerIsJumped) {
  MemoryTracker t;
  t.frames.step[0] = 3;  // noise moves 3 px a frame; search only +-2 px
  t.searchPx = 2;
  t.Key(0, 40, 40);
  DecideTrackFrame(&t, 0, nullptr);
  EXPECT_EQ(DecideTrackFrame(&t, 1, nullptr), 23);
  EXPECT_GT(t.records[1].merit, 0);
}

TEST(DecideTrackFrame, PatternAtTheImageBorderSwitchesOff) {
  for (bool cliff : {false, true}) {
    MemoryTracker t;
    t.frames.step[0] = -1;
    t.cliffhanger = cliff;
    t.Key(0, 5.5, 40);  // pattern 6 px each way: its edge inside the margin
    DecideTrackFrame(&t, 0, nullptr);
    int flags = DecideTrackFrame(&t, 1, nullptr);
    if (!cliff) {
      EXPECT_EQ(flags, 1);
      EXPECT_EQ(t.offFrom, 1);
      EXPECT_EQ(DecideTrackFrame(&t, 2, nullptr), 1) << "stays off onwards";
    } else {
      EXPECT_TRUE(flags & 0x04) << "a cliffhanger is searched";
      EXPECT_EQ(t.offFrom, 1 << 30);
    }
  }
}

TEST(DecideTrackFrame, AutoKeyEveryTenFrames) {
  MemoryTracker t;
  t.frames.step[0] = 1;
  t.frames.step[1] = -1;
  t.spacing = 10;
  t.Key(1, 30, 50);
  int counter = 0;
  for (int f = 1; f <= 25; ++f) {
    int flags = DecideTrackFrame(&t, f, &counter);
    EXPECT_EQ(flags, (f == 1 || f == 11 || f == 21) ? 15 : 7) << f;
  }
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(t.keys.size(), 3u);
  EXPECT_EQ(t.records[11].merit, 0);
  EXPECT_NEAR(NormToPixel(t.keys[11].first, t.frames.width), 40, 0.01);
  EXPECT_EQ(t.ReferenceFrame(15), 11) << "later frames take the auto-key";
}

TEST(PatternReachesBorder, MarginIsOneAndAHalfPixels) {
  const double valid[4] = {-1, -1, 1, 1};
  const int W = 100, H = 50;
  double sw = 2.0 * 5 / W, sh = 2.0 * 5 / H;  // 5 px half-size
  struct Case {
    double x, y;
    bool reaches;
  } cases[] = {{50, 25, false}, {6.1, 25, false},  {5.9, 25, true},  {50, 6.1, false},
               {50, 5.9, true}, {92.9, 25, false}, {93.1, 25, true}, {50, 43.1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(PatternReachesBorder(PixelToNorm(c.x, W), PixelToNorm(c.y, H), sw, sh, W, H, valid),
              c.reaches)
        << c.x << "," << c.y;
}

}  // namespace

namespace {

TEST(KeyAheadMix, WeightOfTheReferenceSearch) {
  const struct {
    int frame, ahead, ref, zone, firstCode;
    double t;
  } cases[] = {
      {47, 50, 30, 5, 1, 3.0 / 6},  // 3 frames before the key ahead
      {47, 50, 46, 5, 1, 3.0 / 4},  // keys closer than the zone
      {50, 50, 30, 5, 1, 0},        // at the key ahead: all its pattern
      {47, 50, 30, 5, 2, 0},        // the first search ended on its border
      {53, 50, 60, 5, 1, 3.0 / 6},  // tracking backward
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(MixWeight(c.frame, c.ahead, c.ref, c.zone, c.firstCode), c.t) << c.frame;
}

// A host whose two searches answer fixed places: the blend and the rules
// for making the second search.
class MixHost : public TrackFrameHost {
 public:
  int zone = 5, ahead = 50, aheadCode = 1, aheadCalls = 0;
  int size = 20;  // frame pixels: the two searches land 2 pixels apart
  bool offsetAtAhead = false, poor = false, poorAhead = false;
  double written[2] = {0, 0};
  bool IsLocked() override { return false; }
  int StoredFlags(int) override { return 0; }
  bool IsEnabled(int) override { return true; }
  bool KeyAt(int, double*, double*) override { return false; }
  int ReferenceFrame(int) override { return 30; }
  bool Predict(int, double* u, double* v) override {
    *u = *v = 0;
    return true;
  }
  bool IsCliffhanger() override { return true; }
  void Geometry(int, double*, int* w, int* h, double*) override { *w = *h = size; }
  int Match(int, int, const double*, double found[2], double* merit) override {
    found[0] = found[1] = 0.1;
    *merit = 0.2;
    return 1;
  }
  bool TooPoor(int, bool isAhead, const double*, const double*, int) override {
    return isAhead ? poorAhead : poor;
  }
  int AutoKeySpacing() override { return 0; }
  void WriteRecord(int, int, double u, double v, double m) override {
    written[0] = u;
    written[1] = v;
    merit = m;
  }
  double merit = -1;
  void SwitchOffFrom(int) override {}
  void SetKey(int, double, double) override {}
  int MixZone() override { return zone; }
  int KeyAhead(int) override { return ahead; }
  bool OffsetActive(int f) override { return f == ahead && offsetAtAhead; }
  int MatchAhead(int, int, const double*, double found[2], double* merit) override {
    ++aheadCalls;
    found[0] = found[1] = 0.3;
    *merit = 0;
    return aheadCode;
  }
};

TEST(KeyAheadMix, BlendsOnlyWithinTheZoneWithASubPixelSecondSearch) {
  const struct {
    int frame, aheadCode;
    bool offsetAtAhead;
    int calls;
    double u;
  } cases[] = {
      {47, 1, false, 1, 0.3 + 0.5 * (0.1 - 0.3)},
      {44, 1, false, 0, 0.1},  // 6 frames away: no second search
      {47, 2, false, 1, 0.1},  // the second search on its border: the first stands
      {47, 1, true, 0, 0.1},   // the offset state differs at the key ahead
  };
  for (const auto& c : cases) {
    MixHost h;
    h.aheadCode = c.aheadCode;
    h.offsetAtAhead = c.offsetAtAhead;
    EXPECT_EQ(DecideTrackFrame(&h, c.frame, nullptr), 7);
    EXPECT_EQ(h.aheadCalls, c.calls) << c.frame;
    EXPECT_NEAR(h.written[0], c.u, 1e-12) << c.frame;
  }
}

// A search always answers its best candidate: when the host finds it too
// poor to show the feature, or the searches from the two keys land apart,
// the frame is lost (flags 3, nothing kept); a poor second search only
// leaves the first to stand.
TEST(KeyAheadMix, PoorOrDisagreeingSearchesAreLost) {
  const struct {
    const char* name;
    int frame, size;
    bool poor, poorAhead;
    int flags;
    double u, merit;
  } cases[] = {
      {"both good, 2 px apart", 47, 20, false, false, 7, 0.3 + 0.5 * (0.1 - 0.3), 0.1},
      {"both good, 4 px apart", 47, 40, false, false, 3, 0, 0},
      {"first too poor", 47, 20, true, false, 3, 0, 0},
      {"first too poor, no zone", 44, 20, true, false, 3, 0, 0},
      {"second too poor", 47, 40, false, true, 7, 0.1, 0.2},
      {"apart outside the zone", 44, 400, false, false, 7, 0.1, 0.2},
  };
  for (const auto& c : cases) {
    MixHost h;
    h.size = c.size;
    h.poor = c.poor;
    h.poorAhead = c.poorAhead;
    EXPECT_EQ(DecideTrackFrame(&h, c.frame, nullptr), c.flags) << c.name;
    EXPECT_NEAR(h.written[0], c.u, 1e-12) << c.name;
    EXPECT_NEAR(h.merit, c.merit, 1e-12) << c.name;
  }
}

TEST(SearchesDisagree, MoreThanThreePixelsApart) {
  const double a[2] = {0, 0};
  const struct {
    double du, dv;  // normalised, in a 200 x 100 frame
    bool apart;
  } cases[] = {
      {0.029, 0, false},        // 2.9 px across
      {-0.031, 0, true},        // 3.1 px
      {0, 0.058, false},        // 2.9 px down
      {0.0238, 0.0356, false},  // 2.38 and 1.78: 2.97 px
      {0.026, 0.036, true},     // 2.6 and 1.8: 3.16 px
  };
  for (const auto& c : cases) {
    const double b[2] = {c.du, c.dv};
    EXPECT_EQ(SearchesDisagree(a, b, 200, 100), c.apart) << c.du << " " << c.dv;
  }
}

}  // namespace
