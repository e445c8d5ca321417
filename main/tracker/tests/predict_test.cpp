// Prediction, the frames a tracker is tracked from, and hand-animated spans
// over a real scene's tracker records.
#include "tracker/predict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "tracker/access/keyinterp.h"
#include "tracker/handanim.h"
#include "tracker/trackframe.h"

namespace {

void SetStayAlive(int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, PrefId::StayAlive);
  TheWFPStore->Accept("Prediction test preference");
}

class PredictTest : public ::testing::Test {
 protected:
  PredictTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(0, A_SHOT, 0, ShotF::HandHeld);
    scene.searchFromSolved = 0;
    SetStayAlive(10);
  }
  void TearDown() override { scene.mondoDepth--; }
  int Tracker(int kind = 0) {
    int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetType(t, kind);
    scene.SetEnable(t, 0, true);
    return t;
  }
  void Valid(int t, int f, double u, double v) { scene.SetPos2D(t, f, 7, u, v, true, 0); }
  void Words(int t, std::vector<std::pair<int, bool>> words) {
    for (size_t i = 0; i < words.size(); ++i) {
      uint32_t w = MakeEnable(words[i].first, words[i].second);
      scene.Set(DT_ENABLE, &w, 4, A_TRACKER, t, TrkF::HandAnimated, static_cast<int>(i));
    }
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(PredictTest, SteadyCameraFromTwoSamplesContinuesTheLine) {
  // a one frame behind f, b two: forward, and backward with b the range's
  // first or last frame (0 and 99).
  const struct {
    bool backward;
    int f;
  } cases[] = {{false, 20}, {false, 2}, {true, 97}};
  for (const auto& c : cases) {
    int t = Tracker();
    if (c.backward) {
      scene.SetInt(1, A_TRACKER, t, TrkF::Direction);
      scene.SetEnable(t, 99, true);  // backward, the word at or after a frame rules
    }
    const int behind = c.backward ? 1 : -1;
    Valid(t, c.f + behind, 0.10, -0.20);      // a
    Valid(t, c.f + 2 * behind, 0.07, -0.25);  // b
    double u, v;
    ASSERT_EQ(PredictPos2D(&scene, t, c.f, &u, &v), 1) << c.f;
    EXPECT_NEAR(u, 2 * 0.10 - 0.07, 1e-7) << c.f;  // records hold floats
    EXPECT_NEAR(v, 2 * -0.20 + 0.25, 1e-7) << c.f;
  }
  int t = Tracker();
  Valid(t, 19, 0.10, -0.20);
  double u, v;
  // A key at the frame wins.
  scene.SetKey(t, 20, 0.5, 0.5, true);
  PredictPos2D(&scene, t, 20, &u, &v);
  EXPECT_NEAR(u, 0.5, 1e-6);
}

TEST_F(PredictTest, GapsAndTheStayAliveLimit) {
  const struct {
    int behind, stayAlive, survey, result;
  } cases[] = {
      {1, 10, 0, 1}, {10, 10, 0, 1}, {15, 10, 0, 0}, {15, 0, 0, 1}, {2, 10, 1, 1},
  };
  for (const auto& c : cases) {
    int t = Tracker();
    Valid(t, 40 - c.behind, 0.3, 0.1);
    SetStayAlive(c.stayAlive);
    scene.SetInt(c.survey, A_SHOT, 0, ShotF::IsSurvey);
    double u, v;
    EXPECT_EQ(PredictPos2D(&scene, t, 40, &u, &v), c.result) << c.behind << " " << c.stayAlive;
    EXPECT_NEAR(u, 0.3, 1e-6);
    // A survey shot accepts the fallback only from the adjacent frame.
    scene.SetInt(1, A_SHOT, 0, ShotF::HandHeld);
    EXPECT_EQ(PredictPos2D(&scene, t, 40, &u, &v), c.survey ? c.behind == 1 : c.result);
    scene.SetInt(0, A_SHOT, 0, ShotF::HandHeld);
  }
}

// A search's prediction, whose walk back stops at the allowed gap, answers
// as the full one wherever that is usable, and refuses where it refuses:
// for every mode, either direction, gaps about the limit, no limit, a
// survey shot, and a planar tracker whose only tracked frame lies ahead.
TEST_F(PredictTest, SearchPredictionAnswersAsTheFullOne) {
  const struct {
    int behind, stayAlive, survey, kind;
    bool backward;
  } shapes[] = {
      {1, 10, 0, 0, false}, {10, 10, 0, 0, false}, {11, 10, 0, 0, false}, {30, 10, 0, 0, true},
      {30, 0, 0, 0, false}, {2, 10, 1, 0, false},  {1, 10, 1, 0, true},   {12, 10, 0, 4, false},
      {-3, 10, 0, 4, false}, {-3, 10, 0, 0, false}, {0, 10, 0, 0, false},
  };
  const int modes[] = {kPredictSteady, kPredictSticky, kPredictUseOthers, kPredictRetrack};
  for (const auto& c : shapes) {
    const int t = Tracker(c.kind), other = Tracker();
    const int f = 50, step = c.backward ? 1 : -1;
    if (c.backward) {
      scene.SetInt(1, A_TRACKER, t, TrkF::Direction);
      scene.SetEnable(t, 99, true);
    }
    // behind > 0: frames behind f; < 0: ahead; 0: none at all.
    if (c.behind != 0) Valid(t, f + step * c.behind, 0.3, 0.1);
    if (c.behind > 1) Valid(t, f + step * (c.behind + 2), 0.2, 0.05);
    Valid(other, f + step, 0.1, 0.1);
    Valid(other, f, 0.12, 0.1);
    SetStayAlive(c.stayAlive);
    scene.SetInt(c.survey, A_SHOT, 0, ShotF::IsSurvey);
    for (const int mode : modes) {
      scene.SetInt(mode, A_SHOT, 0, ShotF::HandHeld);
      double u, v, su = 7, sv = 7;
      const int full = PredictPos2D(&scene, t, f, &u, &v);
      const std::string what = "behind " + std::to_string(c.behind) + " stay " +
                               std::to_string(c.stayAlive) + " kind " + std::to_string(c.kind) +
                               " mode " + std::to_string(mode);
      ASSERT_EQ(PredictSearchPos2D(&scene, t, f, &su, &sv), full) << what;
      if (!full) continue;
      EXPECT_EQ(su, u) << what;
      EXPECT_EQ(sv, v) << what;
    }
    scene.SetInt(kPredictSteady, A_SHOT, 0, ShotF::HandHeld);
  }
}

// Looked for within a gap, the nearest tracked frame is the one found
// without one where it lies within the gap, else none.
TEST_F(PredictTest, NearestTrackedFrameWithinAGap) {
  const struct {
    int kind, tracked, within, expected;
  } cases[] = {
      {0, 37, 5, 37}, {0, 35, 5, 35}, {0, 34, 5, -1}, {0, 20, 0, 20}, {0, 45, 5, -1},
      {4, 37, 5, 37}, {4, 34, 5, -1}, {4, 43, 5, 43}, {4, 46, 5, -1}, {4, 46, 0, 46},
  };
  for (const auto& c : cases) {
    const int t = Tracker(c.kind);
    Valid(t, c.tracked, 0.1, 0.1);
    EXPECT_EQ(FindTrackedFrameNear(&scene, t, 40, c.within), c.expected)
        << c.kind << " " << c.tracked << " " << c.within;
  }
  // A planar tracker tracked both ways takes the frame behind, however far.
  const int t = Tracker(4);
  Valid(t, 20, 0.1, 0.1);
  Valid(t, 41, 0.1, 0.1);
  EXPECT_EQ(FindTrackedFrameNear(&scene, t, 40, 5), -1);
  EXPECT_EQ(FindTrackedFrameNear(&scene, t, 40), 20);
}

TEST_F(PredictTest, UseOthersShiftsByTheOthersMotion) {
  int t = Tracker(), a = Tracker(), b = Tracker();
  scene.SetInt(kPredictUseOthers, A_SHOT, 0, ShotF::HandHeld);
  Valid(t, 9, 0.0, 0.0);
  Valid(a, 9, 0.2, 0.1);
  Valid(a, 10, 0.25, 0.08);
  Valid(b, 9, -0.3, 0.2);
  Valid(b, 10, -0.2, 0.2);
  double u, v;
  ASSERT_EQ(PredictPos2D(&scene, t, 10, &u, &v), 1);
  EXPECT_NEAR(u, (0.05 + 0.1) / 2, 1e-6);
  EXPECT_NEAR(v, -0.01, 1e-6);
  // Before the pass the others had nothing at frame 10: the fallback.
  int list[] = {t, a, b};
  scene.SetPos2D(a, 10, 3, 0, 0, true, 0);
  scene.SetPos2D(b, 10, 3, 0, 0, true, 0);
  PassSnapshot before(&scene, list, 3, 9, 10);
  Valid(a, 10, 0.25, 0.08);  // tracked meanwhile by another worker
  Valid(b, 10, -0.2, 0.2);
  ASSERT_EQ(PredictPos2D(&scene, t, 10, &u, &v, &before), 1);
  EXPECT_NEAR(u, 0.0, 1e-6);
}

// Read on a pool's threads, the snapshot holds what it holds read on the
// caller: every listed tracker's two frames, valid or not, and nothing of
// trackers left out of the list.
TEST_F(PredictTest, SnapshotOnThePoolEqualsTheCallersRead) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;  // its workers never end
    ParallelPool::Init(p, 4);
    return p;
  }();
  std::vector<int> list;
  for (int i = 0; i < 150; ++i) {
    const int t = Tracker();
    if (i % 3 != 2) Valid(t, 9, 0.001 * i, -0.002 * i);
    if (i % 5 != 0) Valid(t, 10, 0.003 * i, 0.001 * i);
    if (i % 7 != 3) list.push_back(t);  // some trackers not in the list
  }
  PassSnapshot here(&scene, list.data(), static_cast<int>(list.size()), 9, 10);
  PassSnapshot spread(&scene, list.data(), static_cast<int>(list.size()), 9, 10, pool);
  for (int t = 0; t < scene.TrackerCount(); ++t)
    for (int f : {9, 10}) {
      double u0 = 7, v0 = 7, u1 = 7, v1 = 7;
      const bool a = here.Pos(t, f, &u0, &v0), b = spread.Pos(t, f, &u1, &v1);
      ASSERT_EQ(b, a) << t << " " << f;
      EXPECT_EQ(u1, u0) << t << " " << f;
      EXPECT_EQ(v1, v0) << t << " " << f;
    }
  // The listed ones read through: a valid record answers its position.
  double u, v;
  ASSERT_TRUE(spread.Pos(list[1], 10, &u, &v));
  double wu, wv;
  scene.GetPos2D(list[1], 10, &wu, &wv);
  EXPECT_EQ(u, wu);
  EXPECT_EQ(v, wv);
}

TEST_F(PredictTest, RetrackAtExistingAndKeyFrames) {
  int t = Tracker();
  scene.SetInt(kPredictRetrack, A_SHOT, 0, ShotF::HandHeld);
  Valid(t, 30, 0.4, 0.3);
  double u, v;
  EXPECT_EQ(PredictPos2D(&scene, t, 30, &u, &v), 1);
  EXPECT_NEAR(u, 0.4, 1e-6);
  // Pattern Match without keys has no reference even with a track.
  EXPECT_EQ(NearestKeyFrame(&scene, t, 31, false), -1);
  scene.SetKey(t, 20, 0, 0, true);
  scene.SetKey(t, 40, 0, 0, true);
  EXPECT_EQ(NearestKeyFrame(&scene, t, 31, false), 20);
  EXPECT_EQ(NearestKeyFrame(&scene, t, 31, true), 40);
  // A spot tracker's reference is the nearest valid frame behind.
  int s = Tracker(1);
  Valid(s, 12, 0, 0);
  EXPECT_EQ(NearestKeyFrame(&scene, s, 15, false), 12);
  EXPECT_EQ(FindTrackedFrameNear(&scene, s, 11), -1);  // not ahead, unless planar
  scene.SetType(s, 4);
  EXPECT_EQ(FindTrackedFrameNear(&scene, s, 11), 12);
}

TEST_F(PredictTest, HandAnimatedSpanFromKeysAndAnchor) {
  int t = Tracker();
  Words(t, {{10, true}, {21, false}});
  scene.SetKey(t, 12, 0.12, 0.02, true);
  scene.SetKey(t, 18, 0.18, 0.08, true);
  Valid(t, 9, 0.09, 0.0);
  InterpolateKeys(&scene, t, 14, kInterpolateSpan);
  double u, v;
  EXPECT_EQ(scene.GetPos2D(t, 12, &u, &v) & 15, 15);
  EXPECT_NEAR(u, 0.12, 1e-6);
  EXPECT_EQ(scene.GetPos2D(t, 15, &u, &v) & 15, 7);
  EXPECT_EQ(scene.GetPos2D(t, 18, &u, &v) & 15, 15);
  // Beyond the last point the spline holds the value of key 18.
  for (int f : {19, 20}) {
    EXPECT_EQ(scene.GetPos2D(t, f, &u, &v) & 15, 7);
    EXPECT_NEAR(u, 0.18, 1e-6);
    EXPECT_NEAR(v, 0.08, 1e-6);
  }
  EXPECT_EQ(scene.GetPos2D(t, 21, nullptr, nullptr) & kTrkVisited, 0);
  // Tracking a frame in the span derives it instead of matching.
  scene.SetPos2D(t, 16, 3, 0, 0, true, 0);
  EXPECT_EQ(TrackFrame(&scene, t, 16), 7);
  scene.GetPos2D(t, 16, &u, &v);
  EXPECT_GT(u, 0.12);
}

TEST_F(PredictTest, SettingAKeyReDerivesItsHandAnimatedSpan) {
  const TrackerSearchHooks saved = TheTrackerSearch;
  auto* const savedInterpolation = TheKeyInterpolation;
  InstallTrackerSearch();
  int t = Tracker();
  Words(t, {{10, true}, {21, false}});
  Valid(t, 9, 0.09, 0.0);
  scene.SetKey(t, 12, 0.12, 0.02, true);
  scene.SetKey(t, 18, 0.18, 0.08, true);
  double u, v;
  ASSERT_EQ(scene.GetPos2D(t, 15, &u, &v) & 15, 7);  // derived without asking
  const double before = u;
  // A key between moves the frames around it; one outside every span
  // derives nothing there.
  scene.SetKey(t, 15, 0.5, 0.5, true);
  scene.GetPos2D(t, 16, &u, &v);
  EXPECT_GT(u, before + 0.05);
  scene.SetKey(t, 40, 0.4, 0.4, true);
  EXPECT_EQ(scene.GetPos2D(t, 40, nullptr, nullptr) & kTrkVisited, 0);
  TheTrackerSearch = saved;
  TheKeyInterpolation = savedInterpolation;
}

TEST_F(PredictTest, OpenSpanEndsAtTheNextKeyOrTheFrame) {
  int t = Tracker();
  Words(t, {{10, true}});
  scene.SetKey(t, 12, 0.12, 0.02, true);
  scene.SetKey(t, 18, 0.18, 0.08, true);
  HandSpan span;
  ASSERT_TRUE(FindHandSpan(&scene, t, 14, &span));
  EXPECT_EQ(span.first, 10);
  EXPECT_EQ(span.last, 18);
  ASSERT_TRUE(FindHandSpan(&scene, t, 25, &span));
  EXPECT_EQ(span.last, 25);
  InterpolateKeys(&scene, t, 25, kInterpolateFrame);
  double u, v;
  EXPECT_EQ(scene.GetPos2D(t, 25, &u, &v) & 15, 7);
  EXPECT_NEAR(u, 0.18, 1e-6);
  EXPECT_EQ(scene.GetPos2D(t, 24, nullptr, nullptr) & kTrkVisited, 0);  // only frame 25
  // A key at a disabled frame is no point, and the frame is written off.
  scene.SetEnable(t, 12, false);
  scene.SetEnable(t, 13, true);
  InterpolateKeys(&scene, t, 14, kInterpolateSpan);
  TrackerHist h;
  scene.Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, 12);
  EXPECT_EQ(h.flags, 1);
  EXPECT_EQ(h.u, 0);
  scene.GetPos2D(t, 11, &u, &v);
  EXPECT_NEAR(u, 0.18, 1e-6);  // one point left: constant
  // Mode 1 outside any span changes nothing; a backward tracker reads
  // the same words the other way.
  InterpolateKeys(&scene, t, 5, kInterpolateFrame);
  EXPECT_EQ(scene.GetPos2D(t, 5, nullptr, nullptr) & kTrkVisited, 0);
  scene.SetDirection(t, 1);
  EXPECT_FALSE(FindHandSpan(&scene, t, 14, &span));
}

}  // namespace
