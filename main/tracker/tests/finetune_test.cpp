// The fine-tune run: key thinning, the common shape, the frame loop with its
// progress and cancel flag, the closing steps, and refining.
#include "tracker/finetune.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/globals.h"

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/predict.h"
#include "tracker/tracktrackers.h"

namespace {

std::vector<int> gFrames;
std::vector<int> gModes;
// Stands in for the real tracking. Repeated calls for the same frame collapse into one entry, so
// gFrames lists frames in the order walked, however many trackers each has. The mode is read
// during the call because the run puts the old one back before it returns. The stored position is
// left alone.
int Stub(QilI* s, int t, int f, const TrackFrameArgs&) {
  if (gFrames.empty() || gFrames.back() != f) {
    gFrames.push_back(f);
    gModes.push_back(s->GetInt(A_SHOT, 0, ShotF::HandHeld));
  }
  return s->GetPos2D(t, f, nullptr, nullptr);
}

// Each test gets a fresh scene with one camera, a shot of frames 0 to 100, prediction mode 1 and a
// key spacing of 10. Tests that need another range or spacing set it before they call Run.
class FineTuneTest : public ::testing::Test {
 protected:
  FineTuneTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    Range(0, 100);
    scene.SetInt(1, A_SHOT, 0, ShotF::HandHeld);
    scene.SetInt(10, A_SCENE, ScnF::FtuneKeySpacing);
    scene.SetDouble(0.03, A_SCENE, ScnF::FtuneTrackerSize);
    scene.SetDouble(1.5, A_SCENE, ScnF::FtuneTrackerAspect);
    // The two search sizes differ, so a run that swapped them would fail the checks.
    scene.SetDouble(0.04, A_SCENE, ScnF::FtuneUSearch);
    scene.SetDouble(0.05, A_SCENE, ScnF::FtuneVSearch);
    TheTrackOneFrame = Stub;
    gFrames.clear();
    gModes.clear();
  }
  void TearDown() override {
    // The hook is a global: left on the stub, later tests in the same program would track nothing.
    // The depth raised in SetUp is lowered here too, to keep the pair balanced.
    TheTrackOneFrame = TrackFrame;
    scene.mondoDepth--;
  }
  void Range(int start, int stop) {
    // Frames count from 0, so a stop at 100 needs 101 of them.
    scene.SetInt(stop + 1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(stop, A_SHOT, 0, ShotF::Stop);
  }
  int Tracker(const std::vector<int>& keys) {
    int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    for (int f : keys) {
      // Positions are linear in the frame (0.05, -0.1 at frame 50), so a test can work out what
      // any frame should still hold.
      scene.SetKey(t, f, 0.001 * f, -0.002 * f, true);
      scene.SetPos2D(t, f, 15, 0.001 * f, -0.002 * f, true, 0);
    }
    // Kind 3 and source 5 are markers: the tests look for them afterwards to tell whether a run
    // overwrote the field or left it.
    scene.SetInt(3, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(5, A_TRACKER, t, TrkF::BlipSource);
    scene.RebuildObjectTrackerLists();
    return t;
  }
  // Looks at frames 0 to 100 whatever the shot's range is.
  std::vector<int> Keys(int t) {
    std::vector<int> out;
    for (int f = 0; f <= 100; ++f)
      if (scene.HasKeyAt(t, f)) out.push_back(f);
    return out;
  }
  int Run(int selectedOnly = 0, int resetLinks = 0, std::atomic<double>* progress = nullptr,
          const std::atomic<int>* cancel = nullptr) {
    return FineTuneTrackers(&scene, cam.row, selectedOnly, resetLinks, progress, cancel);
  }

  QilI scene;
  ObjRef cam;
};

// Calls ThinKeys directly, without the frame loop. The first and last key of each unbroken run of
// keys stay, and between them one every 10 frames: 101 keys in a row become 0, 10, 20 and so on to
// 100.
TEST_F(FineTuneTest, ThinningKeepsTheEndsOfEveryRunWithinTheSpacing) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> kept;
  };
  std::vector<int> every, tens;
  for (int f = 0; f <= 100; ++f) every.push_back(f);
  for (int f = 0; f <= 100; f += 10) tens.push_back(f);
  const Case cases[] = {
      {every, tens},
      {{0, 1, 50}, {0, 1, 50}},           // the run 0-1 has no inside frame
      {{0, 1, 2, 3}, {0, 3}},             // one run shorter than the spacing
      {{95, 96, 97, 98, 99, 100}, {95, 100}},  // cut at the shot's stop
  };
  for (const Case& c : cases) {
    // A new tracker for each case, since thinning changes the one it is given.
    int t = Tracker(c.keys);
    ThinKeys(&scene, t, 0, 100, 10);
    EXPECT_EQ(Keys(t), c.kept);
    // The thinned frames keep their tracked positions, without the key bit.
    for (int f : c.keys) {
      double u, v;
      int flags = scene.GetPos2D(t, f, &u, &v);
      EXPECT_TRUE(flags & kTrkValid) << f;
      EXPECT_NEAR(u, 0.001 * f, 1e-6) << f;
      bool kept = std::find(c.kept.begin(), c.kept.end(), f) != c.kept.end();
      EXPECT_EQ((flags & kTrkKey) != 0, kept) << f;
    }
  }
}

TEST_F(FineTuneTest, RetrackingGivesEveryTrackerTheShapeSpacingAndDoneMark) {
  std::vector<int> every;
  for (int f = 0; f <= 100; ++f) every.push_back(f);
  int a = Tracker(every), b = Tracker({0, 1, 50});
  // -1 is a value the run does not report, so it shows whether progress was written at all.
  std::atomic<double> progress{-1};
  EXPECT_EQ(Run(0, 1, &progress), 0);
  // Two trackers still give 101 entries only because frames are the outer loop. Walking one
  // tracker after the other would record 202.
  EXPECT_EQ(gFrames.size(), 101u);
  EXPECT_EQ(gFrames.front(), 0);
  EXPECT_EQ(gFrames.back(), 100);
  // The retrack mode holds for every frame of the pass, and the user's mode 1 is back once it
  // ends.
  for (int m : gModes) EXPECT_EQ(m, kPredictRetrack);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::HandHeld), 1) << "the prediction mode comes back";
  EXPECT_DOUBLE_EQ(progress.load(), 100);
  std::vector<int> tens;
  for (int f = 0; f <= 100; f += 10) tens.push_back(f);
  EXPECT_EQ(Keys(a), tens);
  for (int t : {a, b}) {
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), kKindPattern);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AutoKey), 10);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Smooth), 10);
    // The link is cleared because this run passes resetLinks as 1; with 0 it would stay 5.
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipSource), -1);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
    EXPECT_NEAR(scene.GetSize(t, 50), 0.03, 1e-12);
    EXPECT_NEAR(scene.GetAspect(t, 50), 1.5, 1e-12);
    double u, v;
    scene.GetSearchSize(t, 50, &u, &v);
    EXPECT_NEAR(u, 0.04, 1e-12);
    EXPECT_NEAR(v, 0.05, 1e-12);
  }
}

TEST_F(FineTuneTest, ASetCancelFlagTracksNothingButStillAppliesTheSettings) {
  int t = Tracker({0, 10});
  // Set before the run starts, so the loop has to look at it before its first frame.
  const std::atomic<int> cancel{1};
  std::atomic<double> progress{-1};
  Run(0, 0, &progress, &cancel);
  EXPECT_TRUE(gFrames.empty());
  // Not even a first 0 is reported: the flag is seen before progress is written.
  EXPECT_EQ(progress.load(), -1);
  EXPECT_NEAR(scene.GetSize(t, 0), 0.03, 1e-12);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AutoKey), 10);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipSource), 5) << "links kept unless asked";
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::HandHeld), 1);
}

// A spacing a script or a file wrote outside the panel's range runs as the
// panel shows it: below 1 as 1 (refine, no re-tracking), above 1000 as 1000.
TEST_F(FineTuneTest, TheKeySpacingIsClampedBeforeThePass) {
  struct Case {
    // The 7 set below survives where the spacing clamps to 1, as refining leaves AutoKey alone. At
    // 5000 it is replaced by the clamped 1000, and all 101 frames are tracked.
    int stored, autoKey;
    size_t framesTracked;
  };
  for (const Case& c : {Case{0, 7, 0}, Case{-4, 7, 0}, Case{5000, 1000, 101}}) {
    scene.SetInt(c.stored, A_SCENE, ScnF::FtuneKeySpacing);
    // Trackers of earlier cases stay in the scene; the frame count does not grow with them, since
    // Stub records a frame once.
    const int t = Tracker({0, 1, 2, 3});
    scene.SetInt(7, A_TRACKER, t, TrkF::AutoKey);
    gFrames.clear();
    Run();
    EXPECT_EQ(gFrames.size(), c.framesTracked) << c.stored;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AutoKey), c.autoKey) << c.stored;
    // Only the re-tracking case writes Smooth.
    if (c.stored > 1) {
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Smooth), 1000);
    }
  }
}

// An empty selection does not end the run early: progress still reaches 100, but keys, kind and
// done mark stay as they were.
TEST_F(FineTuneTest, SelectedOnlyWithNothingSelectedChangesNoTracker) {
  int t = Tracker({0, 1, 2, 3});
  std::atomic<double> progress{-1};
  Run(1, 0, &progress);
  EXPECT_DOUBLE_EQ(progress.load(), 100) << "the frames are still walked";
  EXPECT_EQ(Keys(t), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), 3);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::HandHeld), 1);
}

TEST_F(FineTuneTest, RefiningKeepsTypeSmoothAndAutoKey) {
  scene.SetInt(1, A_SCENE, ScnF::FtuneKeySpacing);
  int t = Tracker({0, 1, 2, 3});
  // 7 and 4 differ from the spacing of 1 and from each other, so an overwrite or a swap would
  // show.
  scene.SetInt(7, A_TRACKER, t, TrkF::AutoKey);
  scene.SetInt(4, A_TRACKER, t, TrkF::Smooth);
  Run();
  EXPECT_TRUE(gFrames.empty()) << "refining tracks nothing";
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), 3);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AutoKey), 7);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Smooth), 4);
  EXPECT_EQ(Keys(t), (std::vector<int>{0, 1, 2, 3}));
  // Refining still applies the common size and the done mark, though it tracks nothing.
  EXPECT_NEAR(scene.GetSize(t, 0), 0.03, 1e-12);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
}

TEST_F(FineTuneTest, ProgressCountsTheFramesDoneBeforeEachOneShotOfOneFrameIs100) {
  struct Case {
    int start, stop;
    double last;
  };
  // Before the last frame of 3 to 7, 4 of 4 steps are done, which is 100. A shot of one frame has
  // 0 of 0 steps and must still read 100.
  for (const Case& c : {Case{0, 100, 100}, Case{5, 5, 100}, Case{3, 7, 100}}) {
    Range(c.start, c.stop);
    Tracker({c.start});
    std::atomic<double> progress{-1};
    Run(0, 0, &progress);
    EXPECT_DOUBLE_EQ(progress.load(), c.last) << c.start << "-" << c.stop;
  }
}

// Atomic, because the trackers of a frame may be handled on several pool threads at once; Stub's
// plain vectors would not stand that.
std::atomic<int> gCalls{0};
int CountCalls(QilI* s, int t, int f, const TrackFrameArgs&) {
  ++gCalls;
  return s->GetPos2D(t, f, nullptr, nullptr);
}

TEST_F(FineTuneTest, RunsOnAWorkerThreadOverThePool) {
  // Made once and never deleted, so its workers do not have to be stopped when the test ends.
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  ParallelPool* saved = ThePool;
  ThePool = pool;
  TheTrackOneFrame = CountCalls;
  gCalls = 0;
  std::vector<int> list;
  for (int i = 0; i < 6; ++i) list.push_back(Tracker({0, 50, 100}));
  std::atomic<double> progress{-1};
  std::thread worker([&] { Run(0, 0, &progress); });
  // The join comes before the old pool is put back, so the run keeps one pool from start to end.
  worker.join();
  ThePool = saved;
  // One call per tracker and frame, 606 in all, on frames with and without a key alike.
  EXPECT_EQ(gCalls.load(), 6 * 101);
  EXPECT_DOUBLE_EQ(progress.load(), 100);
  for (int t : list) EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
}

}  // namespace
