// Playback steps: the ends of the range, stopping, tracking while playing,
// the redrawn strip, the rate read-out on a test clock, and a real playback
// thread stepping a whole range.
#include "tracker/tracktrackers.h"
#include "ui/panels/playstep.h"

#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "ui/panels/playback.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/tests/scenetest.h"

namespace {

// The tracking run's stand-in for these tests: calls counted, the play
// direction and whether a change was open noted, the answer set.
int TheTrackTrackersAnswer = 0, TheTrackTrackersCalls = 0;
int TheTrackTrackersLastBackwards = -1, TheTrackTrackersInChange = 0;
int RecordTracking(QilI* scene, int direction, int, const Tab<int>*) {
  ++TheTrackTrackersCalls;
  TheTrackTrackersLastBackwards = direction;
  TheTrackTrackersInChange = scene->holding != 0;
  return TheTrackTrackersAnswer;
}

double gNow = 0;
double TestClock() { return gNow; }

std::vector<std::string>& Status() { return StatusCapture::Lines(); }

class PlayStepTest : public SceneWindowTest {
protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    status = std::make_unique<StatusCapture>();
    MakeActiveShot(scene.get(), 200);
    scene->playStart = 10;
    scene->playStop = 20;
    scene->playState = 1;
    scene->ui.pbRate = 1;
    scene->currentPanel = -1;
    TheTrackTrackersCalls = 0;
    TheTrackTrackersAnswer = 0;
    ThePlayTracking = RecordTracking;
    ThePlaybackClock = TestClock;
    ResetPlaybackRates();
  }
  void TearDown() override {
    ThePlayTracking = TrackTrackers;
    status.reset();
    ThePlaybackClock = nullptr;
    SceneWindowTest::TearDown();
  }
  int Step(int from, int by) {
    scene->currentFrame = from;
    PlaybackStep(scene.get(), 0, by);
    return scene->currentFrame;
  }

  std::unique_ptr<StatusCapture> status;
};

TEST_F(PlayStepTest, EndsOfTheRangeWrapTurnOrStop) {
  const struct {
    int from, by, pingpong, panel;
    int to;
    double rate;
    int state;
  } cases[] = {
      {20, 1, 0, -1, 10, 1, 1},  // wraps round
      {20, 1, 1, -1, 20, -1, 1}, // turns round
      {20, 1, 0, 0, 20, 1, 2},   // a tracking panel stops at the end
      {11, -3, 0, -1, 20, 1, 1}, {10, -1, 1, -1, 10, -1, 1}, {10, -1, 0, 12, 10, 1, 2},
      {15, 2, 1, -1, 17, 1, 1},  {15, 0, 0, -1, 15, 1, 1},
  };
  for (const auto& c : cases) {
    scene->ui.pbRate = 1;
    scene->ui.pingPong = c.pingpong;
    scene->currentPanel = c.panel;
    scene->playState = 1;
    EXPECT_EQ(Step(c.from, c.by), c.to) << c.from << " by " << c.by;
    EXPECT_EQ(scene->ui.pbRate, c.rate) << c.from << " by " << c.by;
    EXPECT_EQ(scene->playState, c.state) << c.from << " by " << c.by;
  }
}

TEST_F(PlayStepTest, AStepWhileAChangeIsOpenStopsPlayback) {
  scene->Begin(QM_BEGIN_TAG);
  EXPECT_EQ(Step(12, 1), 12);
  EXPECT_EQ(scene->playState, 2);
  scene->Cancel();
  // A stop already asked for leaves the frame too; the end message does not
  // step.
  EXPECT_EQ(Step(12, 1), 12);
  PlaybackStep(scene.get(), 1, 5);
  PlaybackStep(scene.get(), 7, 5);
  EXPECT_EQ(scene->currentFrame, 12);
}

TEST_F(PlayStepTest, TrackingWhilePlayingRunsInsideAChange) {
  scene->currentPanel = 0;
  scene->playStop = 30;
  for (int f = 12; f < 15; ++f) Step(f, 1);
  EXPECT_EQ(TheTrackTrackersCalls, 3);
  EXPECT_EQ(TheTrackTrackersLastBackwards, 0);
  EXPECT_EQ(TheTrackTrackersInChange, 1);
  EXPECT_EQ(scene->holding, 0);

  // A range of one frame tracks in the direction of the rate.
  scene->playStart = scene->playStop = 14;
  scene->ui.pbRate = -0.5;
  Step(14, 0);
  EXPECT_EQ(TheTrackTrackersLastBackwards, 1);
  EXPECT_EQ(scene->playState, 1);
  // An automatic key stops playback with stop_on_autokey.
  TheTrackTrackersAnswer = 1;
  scene->ui.stopOnAutokey = 1;
  Step(14, 0);
  EXPECT_EQ(scene->playState, 2);
}

TEST_F(PlayStepTest, TheStripAroundBothFrames) {
  scene->tbarPixelsPerFrame = 10;
  scene->tbarOffset = 0;
  int x0 = 0, x1 = 0;
  PlaybackStrip(scene.get(), 5, 6, &x0, &x1);
  EXPECT_EQ(x0, 32);
  EXPECT_EQ(x1, 78);
  PlaybackStrip(scene.get(), 6, 5, &x0, &x1);
  EXPECT_EQ(x0, 32);
  EXPECT_EQ(x1, 78);
}

TEST_F(PlayStepTest, RatesShowAfterTwoSecondsAtMostOnceASecond) {
  // Steps of 2 frames every 0.25 s.
  int shown = 0;
  for (int i = 0; i <= 16; ++i) {
    gNow = 100 + 0.25 * i;
    Step(12, 2);
    if (static_cast<int>(Status().size()) != shown) {
      shown = static_cast<int>(Status().size());
      EXPECT_GT(gNow - 100, 2.0) << "at " << gNow;
    }
  }
  ASSERT_EQ(Status().size(), 2u);  // at 2.25 s and 3.25 s
  EXPECT_EQ(Status()[0], "Playback rate: 8.0 fps, Refresh rate: 4.0 Hz");
  // After a pause of 6 s the next report again waits for 2 s of samples.
  gNow += 6;
  Step(12, 2);
  for (int i = 1; i <= 8; ++i) {
    gNow += 0.25;
    Step(12, 2);
  }
  EXPECT_EQ(Status().size(), 2u);
  gNow += 0.25;
  Step(12, 2);
  EXPECT_EQ(Status().size(), 3u);
}

int gSteps = 0;
std::vector<int> gFrames;
QilI* gScene = nullptr;
int gEnded = 0;

LRESULT PlayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 1160) return DefWindowProc(hwnd, msg, wParam, lParam);
  PlaybackStep(gScene, wParam, lParam);
  if (wParam == 1) {
    ++gEnded;
    return 0;
  }
  ++gSteps;
  if (gScene->playState == 1) gFrames.push_back(gScene->currentFrame);
  if (gScene->currentFrame == 99) gScene->playState = 2;
  return 0;
}

TEST_F(PlayStepTest, APlaybackThreadStepsEveryFrameOnce) {
  ThePlaybackClock = TestClock;
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlayerProc;
  wc.lpszClassName = "PlayStepTestMain";
  RegisterClass(&wc);
  scene->mainWindow = CreateWindowEx(0, "PlayStepTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                     nullptr, AppInstance, nullptr);
  ASSERT_NE(scene->mainWindow, nullptr);
  scene->playStart = 0;
  scene->playStop = 150;
  scene->currentFrame = 0;
  scene->playState = 0;
  scene->ui.pbRate = 0.001;  // "Frame-By-Frame": one frame a step, whatever the clock
  gScene = scene.get();
  gSteps = gEnded = 0;
  gFrames.clear();
  StartPlayback(scene.get());
  EXPECT_EQ(scene->playState, 1);
  ASSERT_TRUE(RunUntil([] { return gEnded == 1 && gScene->playState == 0; }, 20000));
  ASSERT_EQ(gFrames.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(gFrames[static_cast<size_t>(i)], i);
  EXPECT_EQ(gSteps, 100);
  EXPECT_EQ(scene->currentFrame, 99);
  DestroyWindow(scene->mainWindow);
  scene->mainWindow = nullptr;
}

}  // namespace
