// Finalize Trackers: the Blackman filter, the quadratic gap fill, and the
// per-tracker steps on a scene (enable baking, write-back, lock).
#include "tools/finalize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"
#include "tools/tests/toolscene.h"

namespace {

// With first at 0 and no gap, a key's index equals its frame number, which lets the tests index
// the output by frame. Giving v the opposite sign of u keeps the two channels distinguishable.
std::vector<FinalizeKey> KeyRun(int first, int last, double (*u)(int)) {
  std::vector<FinalizeKey> keys;
  for (int f = first; f <= last; ++f) keys.push_back({f, u(f), -u(f)});
  return keys;
}

double Zero(int) { return 0; }
// The ramp carries a five-frame ripple, giving 0, 0.016, 0.032, 0.033, 0.049 for frames 0 to 4. It
// is not a straight line, so symmetric averaging shifts the values instead of reproducing them.
double Wobble(int f) { return 0.01 * f + 0.003 * ((f * 7) % 5); }

// numpy.blackman(M): 0.42 - 0.5 cos(2 pi n / (M - 1)) + 0.08 cos(4 pi n / (M - 1)), n = 0 .. M - 1.
std::vector<double> NumpyBlackman(int M) {
  // M must be at least 2, because M - 1 is a divisor; the calls here pass 5 or more.
  std::vector<double> w;
  for (int n = 0; n < M; ++n)
    w.push_back(0.42 - 0.5 * std::cos(2 * M_PI * n / (M - 1)) + 0.08 * std::cos(4 * M_PI * n / (M - 1)));
  return w;
}

TEST(FinalizeFilter, AnImpulseSpreadsAsTheTrimmedNumpyBlackmanWindow) {
  for (int h : {1, 2, 3, 6}) {
    // Even the widest window, h = 6 around frame 20, covers only frames 14 to 26, so the ends of
    // the run never shrink it.
    std::vector<FinalizeKey> keys = KeyRun(0, 40, Zero);
    keys[20].u = 1;
    const std::vector<FinalizeKey> out = FinalizeFilterKeys(keys, h, 1.0);
    // The first and last Blackman weights are zero apart from rounding, so two extra points are
    // requested and then trimmed, leaving 2h + 1 weights. For h = 1 the five points are 0, 0.34,
    // 1, 0.34, 0, and dividing the inner three by their sum 1.68 puts about 0.595 at the centre.
    std::vector<double> w = NumpyBlackman(2 * h + 3);
    w.erase(w.begin());
    w.pop_back();
    double sum = 0;
    for (double x : w) sum += x;
    for (int d = -h; d <= h; ++d) EXPECT_NEAR(out[20 + d].u, w[h + d] / sum, 1e-12) << "h " << h << " d " << d;
    EXPECT_EQ(out[20 - h - 1].u, 0) << "nothing beyond the window, h " << h;
    EXPECT_EQ(out[20 + h + 1].u, 0) << "nothing beyond the window, h " << h;
  }
}

TEST(FinalizeFilter, NoFramesOrNoStrengthLeavesEveryPositionAsItWas) {
  const std::vector<FinalizeKey> keys = KeyRun(0, 30, Wobble);
  // Either setting at zero is enough to switch the filter off, and the comparison is exact, so not
  // even rounding may alter a key.
  for (auto [frames, strength] : {std::pair{0, 1.0}, std::pair{5, 0.0}}) {
    const std::vector<FinalizeKey> out = FinalizeFilterKeys(keys, frames, strength);
    ASSERT_EQ(out.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(out[i].u, keys[i].u);
      EXPECT_EQ(out[i].v, keys[i].v);
    }
  }
}

TEST(FinalizeFilter, TheWindowShrinksAtAGapAndAtTheEnds) {
  // Frames 0..9 and 11..20: key 8 has one consecutive neighbour after it,
  // key 9 none; key 0 none before it.
  std::vector<FinalizeKey> keys = KeyRun(0, 9, Wobble);
  // From here on index and frame differ by one: keys[10] is frame 11.
  for (const FinalizeKey& k : KeyRun(11, 20, Wobble)) keys.push_back(k);
  const std::vector<FinalizeKey> out = FinalizeFilterKeys(keys, 4, 1.0);
  // The window stays symmetric, so a key with no consecutive neighbour on one side averages only
  // itself, however many lie on the other side.
  EXPECT_EQ(out[0].u, keys[0].u);
  EXPECT_EQ(out[9].u, keys[9].u) << "frame 9 has no frame 10";
  EXPECT_EQ(out[10].u, keys[10].u) << "frame 11 has no frame 10";
  const std::vector<double> w = NumpyBlackman(5);  // h = 1 at frame 8
  // Eight consecutive keys precede frame 8 but only one follows, so the requested half-width of 4
  // drops to 1 on both sides.
  const double mean = (w[1] * keys[7].u + w[2] * keys[8].u + w[3] * keys[9].u) / (w[1] + w[2] + w[3]);
  EXPECT_NEAR(out[8].u, mean, 1e-12);
  // Half strength lands halfway.
  const std::vector<FinalizeKey> half = FinalizeFilterKeys(keys, 4, 0.5);
  EXPECT_NEAR(half[8].u, (keys[8].u + mean) / 2, 1e-12);
}

TEST(FinalizeGaps, GapsUpToOneBelowTheMaximumAreFilled) {
  struct Case {
    int missing, maxGap;
    bool filled;
  };
  // A gap is filled only when its missing frames number fewer than maxGap, so a maximum of 0 or 1
  // fills nothing.
  const Case cases[] = {{4, 5, true}, {5, 5, false}, {1, 2, true}, {1, 1, false}, {1, 0, false}, {2, 30, true}};
  for (const Case& c : cases) {
    // A parabola on both sides: the fill must follow it, not a line.
    auto u = [](int f) { return 0.001 * f * f - 0.02 * f; };
    std::vector<FinalizeKey> keys;
    for (int f = 0; f <= 10; ++f) keys.push_back({f, u(f), 2 * u(f)});
    // The first run ends at frame 10; with 4 missing, frames 11 to 14 are absent and keys resume
    // at 15.
    const int resume = 11 + c.missing;
    for (int f = resume; f <= resume + 10; ++f) keys.push_back({f, u(f), 2 * u(f)});
    const std::vector<FinalizeKey> out = FinalizeFillGaps(keys, c.maxGap, 4);
    ASSERT_EQ(out.size(), keys.size() + (c.filled ? c.missing : 0)) << c.missing << " of " << c.maxGap;
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i - 1].frame, out[i].frame);
    if (!c.filled) continue;
    // Once the gap is closed the keys run unbroken from 0, so out[f] is frame f again.
    for (int f = 11; f < resume; ++f) {
      EXPECT_NEAR(out[f].u, u(f), 1e-9) << f;
      EXPECT_NEAR(out[f].v, 2 * u(f), 1e-9) << f;
    }
  }
}

TEST(FinalizeGaps, TwoLoneKeysAreJoinedByTheirStraightLine) {
  // Only frame 21 qualifies: the gaps on either side miss 19 and 17 frames, far over the maximum
  // of 5. Each side of the filled gap therefore has a single key, and the midpoint is (0.3 + 0.5)
  // / 2 = 0.4 in u and (0.7 + 0.1) / 2 = 0.4 in v.
  const std::vector<FinalizeKey> keys = {{0, 0.1, 0.5}, {20, 0.3, 0.7}, {22, 0.5, 0.1}, {40, 0.0, 0.0}};
  const std::vector<FinalizeKey> out = FinalizeFillGaps(keys, 5, 1);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2].frame, 21);
  EXPECT_NEAR(out[2].u, 0.4, 1e-12);
  EXPECT_NEAR(out[2].v, 0.4, 1e-12);
  EXPECT_TRUE(FinalizeFillGaps({}, 5, 3).empty());
}

class FinalizeSceneTest : public ToolSceneTest {
 protected:
  FinalizeSceneTest() : ToolSceneTest(31) {}
  // The qualified call is required, since this overload hides the base class method of the same
  // name.
  int Tracker() { return ToolSceneTest::Tracker(0, 30); }
  // The stored record, not what the readers make of it.
  TrackerHist Record(int t, int f) {
    TrackerHist h{};
    scene.Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
    return h;
  }
};

TEST_F(FinalizeSceneTest, DisabledFramesLoseTheirValidBitAndShortOnesAreFilledBack) {
  const int t = Tracker(), other = Tracker();
  // Off for frames 10..12 (3 frames: filled with G 5) and 20..27 (8 frames: stays empty).
  scene.SetEnable(t, 10, false);
  scene.SetEnable(t, 13, true);
  scene.SetEnable(t, 20, false);
  scene.SetEnable(t, 28, true);
  scene.SetInt(1, A_TRACKER, other, TrkF::IsDone);
  scene.SetSelected(t, 1);
  FinalizeSettings c;
  // With smoothing off, the stored positions can be compared directly with the original line.
  c.filterFrames = 0;
  c.maxGap = 5;
  c.gapWindow = 3;
  c.first = 0;
  c.last = 30;
  EXPECT_EQ(FinalizeSelectedTrackers(&scene, c), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::FinalizeGap), 5);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::FinalizeWindow), 3);
  for (int f = 0; f <= 30; ++f) {
    const TrackerHist h = Record(t, f);
    // Frames 10 to 12 count as valid again because the fill restores them; 20 to 27 stay cleared.
    const bool valid = f < 20 || f > 27;
    EXPECT_EQ((h.flags & 4) != 0, valid) << f;
    if (!valid) continue;
    EXPECT_NEAR(h.u, 0.01 * f, 1e-6) << f;  // a line is filled with itself
    EXPECT_NEAR(h.fom, 0.5, 1e-6) << f;
  }
}

TEST_F(FinalizeSceneTest, AnEmptyRangeStillUnlocksBakesAndLocks) {
  const int t = Tracker();
  scene.SetEnable(t, 5, false);
  scene.SetEnable(t, 6, true);
  // The tracker is locked before the call, so the bake has to get past that lock.
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  FinalizeSettings c;
  c.first = 10;
  // A last frame below the first makes the range empty, yet frame 5, outside it, must still be
  // baked.
  c.last = 9;
  FinalizeTracker(&scene, t, c);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
  EXPECT_EQ(Record(t, 5).flags & 4, 0) << "baked although locked at the start";
  // Frame 4 was never disabled, so baking must leave its valid bit set.
  EXPECT_NE(Record(t, 4).flags & 4, 0);
}

}  // namespace
