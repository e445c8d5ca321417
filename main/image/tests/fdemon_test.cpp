// The prefetch demon and the read-ahead window, over a shot whose fetcher
// reads a gated synthetic reader: while the gate is shut nothing finishes,
// so every frame the demon or a window queued in the foreground stays there
// or with a worker, and asking the fetcher about it queues nothing.
#include "image/fdemon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "fetchfixture.h"

namespace {

class DemonTest : public fetchtest::FetchTest {
 protected:
  DemonTest() : scene(1) {}
  void SetUp() override {
    FetchTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetString("empty_shot_8_6_1.333_500_24", A_SHOT, 0, ShotF::Name);
    scene.SetInt(500, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(499, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
    scene.Accept("shot");
    scene.ResyncShots();
    images = scene.GetShotImages(0);
    ASSERT_TRUE(images->IsCurrent());
    FreshFetcher();
    scene.viewFlags |= 0x8000;
    scene.activeShot = 0;
    scene.playStart = 0;
    scene.playStop = 499;
  }
  void TearDown() override {
    DropFetcher();
    FetchTest::TearDown();
  }
  void DropFetcher() {
    if (!fetcher) return;
    reader->OpenGate();
    images->fetcher = nullptr;
    fetcher->Shutdown();
    fetcher.reset();
  }
  // A fetcher over a shut gate in place of the shot's own.
  void FreshFetcher() {
    DropFetcher();
    reader = std::make_unique<fetchtest::SynthReader>(8, 6, 500);
    reader->CloseGate();
    fetcher = std::make_unique<Fetcher>(reader.get(), 500, Str(""), AlphaSequenceLoader());
    images->fetcher = fetcher.get();
  }
  void SetRate(double rate) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(rate, A_SHOT, 0, ShotF::Rate);
    scene.Accept("rate");
  }
  // The frames of lo..hi that were already queued or being read.
  std::vector<int> Queued(int lo, int hi) {
    std::vector<int> out;
    for (int f = lo; f <= hi; ++f) {
      FetchSpec spec;
      FetchSpec::Build(&spec, &scene, 0, f, EARLY_STAGE);
      if (fetcher->IsQueuedOrReading(spec)) out.push_back(f);
    }
    return out;
  }
  static std::vector<int> Range(int lo, int hi) {
    std::vector<int> v;
    for (int f = lo; f <= hi; ++f) v.push_back(f);
    return v;
  }

  QilI scene;
  ShotImages* images = nullptr;
  std::unique_ptr<fetchtest::SynthReader> reader;
  std::unique_ptr<Fetcher> fetcher;
};

TEST_F(DemonTest, StoppedOrPlayingQueuesOneSecondAheadOnTheForegroundQueue) {
  struct Case {
    int playState;
    double rate;
    int lastQueued;
  } cases[] = {{0, 24, 123}, {1, 24, 123}, {0, 2, 103}};
  for (const Case& c : cases) {
    FreshFetcher();
    SetRate(c.rate);
    scene.currentFrame = 100;
    scene.playState = c.playState;
    scene.ui.pbRate = 1;
    PrefetchDemon::Tick(&scene);
    EXPECT_EQ(Queued(90, 140), Range(100, c.lastQueued)) << c.playState << " " << c.rate;
  }
}

TEST_F(DemonTest, BackwardsPlaybackWrapsInsideThePlayRange) {
  scene.currentFrame = 3;
  scene.playStart = 0;
  scene.playStop = 10;
  scene.playState = 1;
  scene.ui.pbRate = -1;
  PrefetchDemon::Tick(&scene);
  EXPECT_EQ(Queued(0, 20), Range(0, 10));
}

TEST_F(DemonTest, NothingIsQueuedWhileDisabledDraggingOrHolding) {
  scene.currentFrame = 100;
  PrefetchDemon::Disable(&scene);
  PrefetchDemon::Tick(&scene);
  PrefetchDemon::Enable(&scene);
  scene.viewFlags &= ~0x8000u;
  PrefetchDemon::Tick(&scene);
  scene.viewFlags |= 0x8000;
  scene.Begin(QM_BEGIN_TAG);
  PrefetchDemon::Tick(&scene);
  scene.Cancel();
  EXPECT_EQ(Queued(100, 101), std::vector<int>{});
}

TEST_F(DemonTest, ReadAheadLeadFollowsTheRangeLength) {
  struct Case {
    int first, last, lead;
  } cases[] = {{0, 4, 0}, {0, 49, 40}, {0, 99, 60}, {0, 400, 60}, {10, 0, 9}};
  for (const Case& c : cases) EXPECT_EQ(ReadAhead(&scene, 0, c.first, c.last).Lead(), c.lead) << c.first << " " << c.last;
}

TEST_F(DemonTest, ReadAheadSlidesOnlyPastTheLowestUnfinishedFrame) {
  ReadAhead window(&scene, 0, 10, 0);  // lead 9: frames 10 down to 2
  window.FrameDone(9);                 // out of order: no slide
  EXPECT_EQ(Queued(0, 1), std::vector<int>{});
  EXPECT_EQ(Queued(2, 10), Range(2, 10));
  window.FrameDone(10);  // 10 and 9 done: 1 and 0 enter the window
  EXPECT_EQ(Queued(0, 10), Range(0, 10));
}

}  // namespace
