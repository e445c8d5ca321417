// The peel on linked dot fields: every cell of the 12 x 8 grid covered by
// exactly the wanted number of trackers, keyed on every frame with their
// blips stamped, the statistics record, the order of the trackers' names,
// a tracker count of 0, and the same trackers on any pool.
#include "tracker/megapeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "tracker/blipaxs.h"
#include "tracker/linkage.h"
#include "testing/usagetest.h"
#include "tracker/tests/blipscene.h"

namespace {

// The dots are laid out in pixels of a 1920 x 1080 frame and then turned into u, v. The shot has
// frames 0 to 9.
constexpr int kW = 1920, kH = 1080, kFrames = 10;

class PeelTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    Frames(0, kFrames);
    Value("pfsz", 2);
  }
  // The pool test leaves its last pool in the global ThePool, so it is reset here before the base
  // class takes the scene down, and later tests start with none.
  void TearDown() override {
    ThePool = nullptr;
    BlipSceneTest::TearDown();
  }
  // The three limits are elements 0, 1 and 2 of one field on the camera: the shortest trail, the
  // total of trackers, and the trackers wanted on each frame.
  void Limits(int minLength, int maxCount, int perFrame) {
    scene.SetInt(minLength, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
    scene.SetInt(maxCount, A_OBJ, cam, ObjF::AutoTrackLimits, 1);
    scene.SetInt(perFrame, A_OBJ, cam, ObjF::AutoTrackLimits, 2);
  }
  // 15 x 8 dots 128 px apart, still, linked over all frames.
  void StaticDots() {
    for (int f = 0; f < kFrames; ++f) {
      std::vector<Blip> blips;
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 15; ++i) {
          Blip b = kDefaultBlip;
          // The half addresses the pixel's centre: column 0 gives 64.5 * 2 / 1920 - 1 = -0.933 and
          // column 14 gives 0.934, so the field stays inside -1..1.
          b.u = static_cast<float>((64 + 128 * i + 0.5) * 2 / kW - 1);
          b.v = static_cast<float>((64 + 128 * j + 0.5) * 2 / kH - 1);
          b.type = 1;
          b.obj = static_cast<int16_t>(cam);
          b.amplitude = 40000;
          blips.push_back(b);
        }
      // Each frame gets the same list in the same order, so a dot has one blip index on all
      // frames. The tests use this to find a dot again on the last frame.
      Put(f, blips);
    }
    LinkFrameRange(&scene, 0, 0, 0, kFrames - 1);
  }
  // The dot field again, without the trackers of an earlier peel.
  void FreshDots() {
    // The old blips still carry the ids stamped by the earlier peel, so they go as well as the
    // trackers. Trackers are deleted from the highest index down until none is left.
    scene.ClearBlips(0, -1);
    while (scene.TrackerCount() > 0) scene.Delete(1, A_TRACKER, scene.TrackerCount() - 1);
    scene.RebuildObjectTrackerLists();
    StaticDots();
  }
  // The last "AutoTrack" record's value of `key`.
  std::string Field(const char* key) const {
    // A missing record and a missing key give different texts, so a test that expects "(none)"
    // cannot pass merely because no record was written.
    const auto records = usage.Named("AutoTrack");
    if (records.empty()) return "(no record)";
    const AnalyticsFields& r = records.back().fields;
    for (int i = 0; i < r.Count(); ++i)
      if (std::string(r.Key(i)) == key) return r.Value(i);
    return "(none)";
  }

  UsageCapture usage;
};

TEST_F(PeelTest, StaticDotFieldCoversEveryCell) {
  StaticDots();
  // 120 is 15 x 8, one tracker for each dot, and trails of 10 frames are well over the minimum of
  // 5.
  Limits(5, 120, 10);
  RunPeel(&scene, cam);
  ASSERT_EQ(scene.TrackerCount(), 120);
  std::set<int> cells;
  for (int t = 0; t < 120; ++t) {
    int64_t uid;
    scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
    for (int f = 0; f < kFrames; ++f) EXPECT_TRUE(scene.HasKeyAt(t, f)) << t << " " << f;
    // This is the dot's blip index on the trail's first frame, 0 here. Blips are stamped with the
    // tracker's unique id, not its index, hence the comparison with uid.
    const int first = scene.GetInt(A_TRACKER, t, TrkF::BlipSource);
    EXPECT_EQ(ReadBlip(&scene, 0, 0, first).trk, uid);
    EXPECT_EQ(ReadBlip(&scene, 0, kFrames - 1, first).trk, uid);
    double u, v;
    scene.GetPos2D(t, 3, &u, &v);
    cells.insert(CoverageCell(static_cast<float>(u), static_cast<float>(v)));
  }
  EXPECT_EQ(cells.size(), 96u);
  EXPECT_EQ(Field("NFrames"), "10");
  EXPECT_EQ(Field("NTrackers"), "120");
  EXPECT_NE(Field("PeelSec"), "(none)");
  EXPECT_EQ(Field("BlippingSec"), "(none)");  // no status line
}

TEST_F(PeelTest, FewerWantedTrackersSpreadOverTheCells) {
  StaticDots();
  // 48 is half of the 96 cells, so each tracker can have a cell of its own.
  Limits(5, 48, 1);
  RunPeel(&scene, cam);
  ASSERT_EQ(scene.TrackerCount(), 48);
  std::set<int> cells;
  for (int t = 0; t < 48; ++t) {
    double u, v;
    scene.GetPos2D(t, 0, &u, &v);
    cells.insert(CoverageCell(static_cast<float>(u), static_cast<float>(v)));
  }
  EXPECT_EQ(cells.size(), 48u);  // an empty cell is always worth more than a second tracker
}

TEST_F(PeelTest, NoTrackerCountMakesNothingButStillReports) {
  StaticDots();
  Limits(5, 0, 10);
  RunPeel(&scene, cam);
  EXPECT_EQ(scene.TrackerCount(), 0);
  EXPECT_EQ(Field("NTrackers"), "0");
  EXPECT_EQ(Field("NFrames"), "10");
}

TEST_F(PeelTest, TrackersAreMadeInOrderOfStartThenEnd) {
  std::vector<std::vector<Blip>> lists(kFrames);
  struct Span {
    int from, to;
    float u;
  } spans[] = {{4, 9, -0.5f}, {0, 6, 0.0f}, {0, 3, 0.5f}, {2, 9, -0.8f}};
  // The spans are listed out of order on purpose, so that the expected order can only come from
  // the peel.
  for (const Span& s : spans) {
    int prev = -1;
    for (int f = s.from; f <= s.to; ++f) {
      Blip b = kDefaultBlip;
      b.u = s.u, b.v = 0.1f, b.type = 1, b.obj = static_cast<int16_t>(cam), b.previous = prev;
      // The blip is not yet in the list, so the list's size is the index it is about to get. For
      // the span 0..6 at frame 4, where the span 4..9 already holds index 0, lists[3][0].following
      // becomes 1 and the new blip's previous is 0.
      if (prev >= 0) lists[f - 1][prev].following = static_cast<int>(lists[f].size());
      prev = static_cast<int>(lists[f].size());
      lists[f].push_back(b);
    }
  }
  for (int f = 0; f < kFrames; ++f) Put(f, lists[f]);
  Limits(2, 4, 1);
  RunPeel(&scene, cam);
  ASSERT_EQ(scene.TrackerCount(), 4);
  // Sorted by start, with equal starts sorted by end: 0..3 comes before 0..6.
  const int want[4][2] = {{0, 3}, {0, 6}, {2, 9}, {4, 9}};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipFrame), want[t][0]) << t;
    EXPECT_TRUE(scene.HasKeyAt(t, want[t][1])) << t;
    // For the spans that end at frame 9 this asks about frame 10, one past the shot, where no key
    // may be found either.
    EXPECT_FALSE(scene.HasKeyAt(t, want[t][1] + 1)) << t;
  }
}

TEST_F(PeelTest, NoWantedTrackersPerFrameActsAsOne) {
  std::vector<std::vector<int>> runs;
  for (int perFrame : {1, 0, -3}) {
    FreshDots();
    Limits(5, 10, perFrame);
    RunPeel(&scene, cam);
    std::vector<int> summary;
    for (int t = 0; t < scene.TrackerCount(); ++t) summary.push_back(scene.GetInt(A_TRACKER, t, TrkF::BlipSource));
    runs.push_back(summary);
  }
  // Without this size check three empty runs would compare equal and the test would prove nothing.
  EXPECT_EQ(runs[0].size(), 10u);
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
}

TEST_F(PeelTest, SameTrackersOnAnyPool) {
  std::vector<std::vector<int>> runs;
  for (int threads : {0, 1, 15}) {
    FreshDots();
    Limits(5, 60, 3);
    ThePool = threads ? PoolOf(threads) : nullptr;
    RunPeel(&scene, cam);
    // Source index and start frame are packed into one number, kept apart because start frames are
    // below 100: blip 7 from frame 0 gives 700. The list is in tracker order, so a change of order
    // fails too.
    std::vector<int> summary;
    for (int t = 0; t < scene.TrackerCount(); ++t)
      summary.push_back(scene.GetInt(A_TRACKER, t, TrkF::BlipSource) * 100 + scene.GetInt(A_TRACKER, t, TrkF::BlipFrame));
    runs.push_back(summary);
  }
  EXPECT_EQ(runs[0].size(), 60u);
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
}

TEST(PeelScore, FourAtATimeAreTheSameSumsAsOneByOne) {
  // Trails of every length from 1 to 12 steps over 12 steps with samples
  // outside the grid, step values of very different sizes, so that another
  // order of adding would show in the last bits.
  PeelContext c;
  // The first frame is not 0, so a row is found by f - first: frame 3 is row 0 and frame 15 is row
  // 12.
  c.first = 3;
  c.frames = 13;
  std::mt19937 rng(5);
  c.stepValues.assign(static_cast<size_t>(c.frames) * PeelContext::kStepStride, 0);
  for (int r = 0; r < c.frames; ++r) {
    for (int cell = 0; cell < kCoverageCells; ++cell)
      c.stepValues[r * PeelContext::kStepStride + cell] = std::ldexp(1.0 + (rng() % 1000) / 999.0, int(rng() % 60) - 30);
  }
  std::vector<Trail> trails;
  for (int k = 0; k < 24; ++k) {
    Trail t;
    t.start = c.first + static_cast<int>(rng() % 6);
    // A trail has at least one step and ends by frame 15. Starting at 8 with a draw of 11 it would
    // end at 20 and is cut to 15, which leaves 7 steps.
    t.end = std::min(c.first + 12, t.start + 1 + static_cast<int>(rng() % 12));
    for (int f = t.start; f <= t.end; ++f) t.cells.push_back(rng() % 5 == 0 ? -1 : static_cast<int>(rng() % kCoverageCells));
    trails.push_back(t);
  }
  for (size_t k = 0; k + 4 <= trails.size(); k += 4) {
    double four[4];
    c.ScoreTrails4(&trails[k], four);
    for (int j = 0; j < 4; ++j) {
      const Trail& t = trails[k + j];
      double expected = 0;  // the plain sum, in step order, skipping cells outside
      // A trail holds a cell for each of its frames, but a step leads from one frame to the next,
      // so the last frame's cell adds nothing to the sum.
      for (int f = t.start; f < t.end; ++f) {
        const int cell = t.cells[f - t.start];
        if (cell >= 0) expected += c.stepValues[(f - c.first) * PeelContext::kStepStride + cell];
      }
      // The bytes are compared because a tolerant comparison would hide the last-bit differences
      // that another order of adding makes.
      EXPECT_EQ(std::memcmp(&four[j], &expected, sizeof expected), 0) << k + j;
      const double one = c.ScoreTrail(t);
      EXPECT_EQ(std::memcmp(&one, &expected, sizeof expected), 0) << k + j;
    }
  }
}

}  // namespace
