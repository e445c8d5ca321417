// Tracking over a real scene on synthetic frames: a Pattern Match tracker
// keyed at one frame followed across a shot at hi-res factors 1, 4 and 8,
// with and without lighting invariance under a brightness ramp; a Black
// spot tracker on a moving dark blob; the state rules through the scene.
#include "tracker/trackframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/finestage.h"
#include "tracker/tests/searchsetup.h"
#include "tracker/tests/synthshot.h"

namespace {

using synth8::NormToPixel;
using synth8::PixelToNorm;

class TrackFrameTest : public ::testing::Test {
 protected:
  TrackFrameTest() : scene(1) {}
  static void SetUpTestSuite() { SetUpTrackerSearch(); }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(0, A_SHOT, 0, ShotF::HandHeld);
    images = shot.Images();
  }
  void TearDown() override { scene.mondoDepth--; }

  // A forward tracker of the kind with a (2 hw + 1)-pixel pattern, a
  // +-s-pixel search, keyed at frame `key` at pixel (x, y).
  int MakeTracker(int kind, int hw, double s, int key, double x, double y) {
    int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetType(t, kind);
    scene.SetEnable(t, 0, true);
    scene.SetSizeWHKey(t, 0, 2.0 * hw / shot.width, 2.0 * hw / shot.height);
    scene.SetSearchSize(t, 0, 2.0 * s / shot.width, 2.0 * s / shot.height);
    scene.SetKey(t, key, PixelToNorm(x, shot.width), PixelToNorm(y, shot.height), true);
    scene.SetPos2D(t, key, 15, PixelToNorm(x, shot.width), PixelToNorm(y, shot.height), true, 0);
    return t;
  }
  TrackFrameArgs Args(int* counter = nullptr) {
    TrackFrameArgs a;
    a.images = &images;
    a.keyCounter = counter;
    return a;
  }
  // Pixel error of frame f against the expected place.
  double Error(int t, int f, double ex, double ey) {
    double u, v;
    scene.GetPos2D(t, f, &u, &v, nullptr, true);
    return std::hypot(NormToPixel(u, shot.width) - ex, NormToPixel(v, shot.height) - ey);
  }

  QilI scene;
  ObjRef cam;
  SynthShot shot;
  TrackImages images;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct FollowCase {
  int factor, filter, li;
  double gain;
  double medianPx, worstPx;
};

TEST_F(TrackFrameTest, PatternTrackerKeyedAtFrame1FollowsTheShot) {
  const FollowCase cases[] = {
      {1, 0, 0, 0, 0.1, 0.35},    {4, 0, 0, 0, 0.1, 0.3},    {8, 1, 0, 0, 0.1, 0.3},
      {1, 0, 1, 0.02, 0.2, 0.45}, {4, 2, 1, 0.02, 0.1, 0.3},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " filter " << c.filter << " li "
                                    << c.li);
    shot.step[0] = 0.37;
    shot.step[1] = -0.21;
    shot.gainPerFrame = c.gain;
    if (c.gain != 0)  // keep the ramp below white
      shot.grey = [](int f, double x, double y) {
        return 0.5 * synth8::Blobs(x - f * 0.37, y + f * 0.21) * (1 + f * 0.02);
      };
    scene.SetInt(c.factor, A_SHOT, 0, ShotF::HiRezFactor);
    scene.SetInt(c.filter, A_SHOT, 0, ShotF::TrackerFilterType);
    scene.SetInt(c.li, A_SHOT, 0, ShotF::LiTracking);
    int t = MakeTracker(kKindPattern, 7, 6, 1, 40, 44);
    std::vector<double> err;
    for (int f = 2; f <= 30; ++f) {
      ASSERT_EQ(TrackFrame(&scene, t, f, Args()), 7) << "frame " << f;
      err.push_back(Error(t, f, 40 + (f - 1) * 0.37, 44 - (f - 1) * 0.21));
    }
    EXPECT_LE(Median(err), c.medianPx);
    EXPECT_LE(*std::max_element(err.begin(), err.end()), c.worstPx);
    shot = SynthShot();
    images = shot.Images();
  }
}

TEST_F(TrackFrameTest, BlackSpotLandsOnTheBlobCentre) {
  // A dark round blob on a light ground, moving by a sub-pixel step.
  shot.grey = [](int f, double x, double y) {
    double cx = 40 + 0.3 * f, cy = 40 - 0.45 * f;
    return 220 - 180 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 2.5 * 2.5));
  };
  // (At factor 1 the fine window has one candidate each side of the centre
  // and the last is never tried: the spot ends on the border, whole pixels.)
  for (int factor : {4, 8}) {
    SCOPED_TRACE(factor);
    scene.SetInt(factor, A_SHOT, 0, ShotF::HiRezFactor);
    int t = MakeTracker(kKindBlackSpot, 6, 5, 1, 40.3, 39.55);
    for (int f = 2; f <= 12; ++f) {
      ASSERT_EQ(TrackFrame(&scene, t, f, Args()), 7) << f;
      EXPECT_LE(Error(t, f, 40 + 0.3 * f, 40 - 0.45 * f), 0.25) << f;
    }
  }
}

TEST_F(TrackFrameTest, StateRulesThroughTheScene) {
  int t = MakeTracker(kKindPattern, 6, 6, 1, 40, 44);
  // Locked: the stored flags stand, even for a never-tracked frame.
  scene.SetDone(t, 1);
  EXPECT_EQ(TrackFrame(&scene, t, 5, Args()), scene.GetPos2D(t, 5, nullptr, nullptr));
  EXPECT_EQ(TrackFrame(&scene, t, 1, Args()), 15);
  scene.SetDone(t, 0);
  // Disabled with a key at the frame: 1, not 15.
  scene.SetKey(t, 20, 0.1, 0.1, true);
  scene.SetEnable(t, 20, false);
  EXPECT_EQ(TrackFrame(&scene, t, 20, Args()), 1);
  // No key behind: lost.
  int u = MakeTracker(kKindPattern, 6, 6, 50, 40, 44);
  EXPECT_EQ(TrackFrame(&scene, u, 10, Args()), 3);
}

TEST_F(TrackFrameTest, AutoKeySpacing10MakesOneKey) {
  int t = MakeTracker(kKindPattern, 6, 6, 1, 40, 44);
  scene.SetInt(10, A_TRACKER, t, TrkF::AutoKey);
  int counter = 0;
  std::vector<int> flags;
  for (int f = 2; f <= 12; ++f) flags.push_back(TrackFrame(&scene, t, f, Args(&counter)));
  EXPECT_EQ(flags[9], 15);  // frame 11
  EXPECT_EQ(flags[10], 7);  // frame 12 now takes frame 11 as its key
  EXPECT_EQ(counter, 1);
  EXPECT_TRUE(scene.HasKeyAt(t, 11));
  EXPECT_EQ(NearestKeyFrame(&scene, t, 12, false), 11);
}

TEST_F(TrackFrameTest, AFetchFailureIsLostAndAnEdgePatternSwitchesOff) {
  shot.failFrame = 3;
  int t = MakeTracker(kKindPattern, 6, 6, 1, 40, 44);
  EXPECT_EQ(TrackFrame(&scene, t, 2, Args()), 7);
  EXPECT_EQ(TrackFrame(&scene, t, 3, Args()), 3);
  EXPECT_TRUE(scene.IsEnabled(t, 4));
  // A pattern whose edge comes within 1.5 pixels of the border.
  int e = MakeTracker(kKindPattern, 6, 6, 1, 7, 44);
  EXPECT_TRUE(IsNearImageEdge(&scene, e, 2, &images));
  EXPECT_EQ(TrackFrame(&scene, e, 2, Args()), 1);
  EXPECT_FALSE(scene.IsEnabled(e, 3));
  scene.SetInt(1, A_TRACKER, e, TrkF::Cliffhanger);
  scene.SetEnable(e, 2, true);
  EXPECT_EQ(TrackFrame(&scene, e, 2, Args()), 7);
}

// Black frames: over an area without any variation every offset ties, so a
// black frame is lost instead of "found" on the search's border, which also
// carried the prediction on frame after frame. Shots that fade to black
// after frame 4, and that are black from the key on (where a black pattern
// fits everywhere perfectly).
TEST_F(TrackFrameTest, BlackFramesAreLost) {
  struct Case {
    int factor, firstBlack;
  } cases[] = {{1, 5}, {4, 5}, {1, 1}, {4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "factor " << c.factor << " black from frame " << c.firstBlack);
    const int black = c.firstBlack;
    shot.grey = [black](int f, double x, double y) {
      return f >= black ? 0.0 : synth8::Blobs(x, y) * (black - f) / (black - 1.0);
    };
    images = shot.Images();
    scene.SetInt(c.factor, A_SHOT, 0, ShotF::HiRezFactor);
    // The plain search: the lighting-invariant one refuses flat areas itself.
    scene.SetInt(0, A_SHOT, 0, ShotF::LiTracking);
    int t = MakeTracker(kKindPattern, 7, 6, 1, 40, 44);
    // The plain sums slide off the feature as it fades (several pixels at
    // a quarter of the light): such a match is lost, a valid one is on it.
    for (int f = 2; f < black; ++f) {
      const int flags = TrackFrame(&scene, t, f, Args());
      EXPECT_TRUE(flags == 7 || flags == 3) << "frame " << f << ": " << flags;
      if (flags == 7) {
        EXPECT_LE(Error(t, f, 40, 44), 1.5) << "frame " << f;
      }
    }
    for (int f = std::max(2, black); f < black + 3; ++f)
      EXPECT_EQ(TrackFrame(&scene, t, f, Args()), 3) << "black frame " << f;
  }
}

TEST_F(TrackFrameTest, RefineSnapsASpotAndLeavesAPatternAlone) {
  shot.grey = [](int, double x, double y) {
    return 30 + 200 * std::exp(-((x - 50.4) * (x - 50.4) + (y - 41.7) * (y - 41.7)) / 8.0);
  };
  scene.SetInt(4, A_SHOT, 0, ShotF::HiRezFactor);
  int t = MakeTracker(kKindWhiteSpot, 5, 4, 1, 50, 42);
  double p[2] = {PixelToNorm(49, shot.width), PixelToNorm(43, shot.height)}, merit = 0;
  ASSERT_EQ(RefineFrame(&scene, t, 1, p, &merit, 3, &images), 1);
  EXPECT_NEAR(NormToPixel(p[0], shot.width), 50.4, 0.25);
  EXPECT_NEAR(NormToPixel(p[1], shot.height), 41.7, 0.25);
  scene.SetType(t, kKindPattern);
  double q[2] = {0.1, 0.1};
  EXPECT_EQ(RefineFrame(&scene, t, 1, q, &merit, 3, &images), 0);
  EXPECT_EQ(q[0], 0.1);
}

}  // namespace

#include "tracker/tests/trackpass.h"

namespace {

// Every record of a set of trackers, bit for bit.
std::vector<TrackerHist> Records(QilI* scene, const std::vector<int>& trackers, int last) {
  std::vector<TrackerHist> out;
  for (int t : trackers)
    for (int f = 0; f <= last; ++f) {
      TrackerHist h{0, 0, 0, 0};
      if (scene->ListCount(t, TrkF::Track) > f)
        scene->Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
      out.push_back(h);
    }
  return out;
}

TEST_F(TrackFrameTest, OneAndEightThreadsGiveIdenticalRecords) {
  shot.step[0] = 0.31;
  shot.step[1] = 0.17;
  ParallelPool* pool = ProcessPool(8);
  for (int mode : {kPredictSteady, kPredictUseOthers}) {
    SCOPED_TRACE(mode);
    std::vector<std::vector<TrackerHist>> runs;
    for (ParallelPool* p : {static_cast<ParallelPool*>(nullptr), pool}) {
      QilI other(1);
      ObjRef c = NewScene(&other);
      other.mondoDepth++;
      other.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
      other.SetInt(0, A_SHOT, 0, ShotF::Start);
      other.SetInt(99, A_SHOT, 0, ShotF::Stop);
      other.SetInt(mode, A_SHOT, 0, ShotF::HandHeld);
      other.SetInt(4, A_SHOT, 0, ShotF::HiRezFactor);
      std::vector<int> list;
      for (int i = 0; i < 12; ++i) {
        int t = other.CreateTracker(c.row);
        other.SyncCache();
        other.SetType(t, i % 3 == 2 ? kKindWhiteSpot : kKindPattern);
        other.SetEnable(t, 0, true);
        other.SetSizeWHKey(t, 0, 10.0 / shot.width, 10.0 / shot.height);
        other.SetSearchSize(t, 0, 8.0 / shot.width, 8.0 / shot.height);
        double u = PixelToNorm(20 + 6 * (i % 6), shot.width), v = PixelToNorm(25 + 20 * (i / 6), shot.height);
        other.SetKey(t, 1, u, v, true);
        other.SetPos2D(t, 1, 15, u, v, true, 0);
        if (i % 4 == 3) other.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
        list.push_back(t);
      }
      std::vector<TrackFrameInfo> infos(8);
      for (int f = 2; f <= 12; ++f) TrackPass(&other, p, list, f, images, &infos);
      for (TrackFrameInfo& info : infos) ReleaseTrackFrameInfo(&info);
      runs.push_back(Records(&other, list, 12));
      other.mondoDepth--;
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    int tracked = 0;
    for (size_t i = 0; i < runs[0].size(); ++i) {
      EXPECT_EQ(runs[0][i].flags, runs[1][i].flags) << i;
      EXPECT_EQ(runs[0][i].u, runs[1][i].u) << i;
      EXPECT_EQ(runs[0][i].v, runs[1][i].v) << i;
      EXPECT_EQ(runs[0][i].fom, runs[1][i].fom) << i;
      tracked += (runs[0][i].flags & 7) == 7;
    }
    EXPECT_GT(tracked, 100);
  }
}

}  // namespace
