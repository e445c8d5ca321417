// Playback: the pacing of the steps, the thread on a test clock and the
// rate the main thread publishes, the pre-roll, and the play bar (its
// buttons, the play button pressed while playing, the direction, ping-pong
// and the frame field).
#include "ui/panels/playback.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/tests/xinput.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/actions.h"
#include "ui/buttimage.h"
#include "ui/panels/butt.h"
#include "ui/panels/playbar.h"
#include "ui/panels/playstep.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/redit.h"
#include "ui/tests/scenetest.h"

namespace {

constexpr UINT kPlayStep = 1160;

// Steps of `n` calls at a fixed time each: the frames of each step.
std::vector<int> Steps(double elapsed, double speed, double rate, int n) {
  PlayPacer pacer;
  std::vector<int> steps;
  int sleep = 0;
  for (int i = 0; i < n; ++i) {
    steps.push_back(pacer.Next(elapsed, speed, rate, false, &sleep));
    EXPECT_EQ(sleep, 0);
  }
  return steps;
}

TEST(PlayPacer, RealTimeStepsSkipFramesAndCarryTheRest) {
  const struct {
    double elapsed, speed, rate;
    std::vector<int> steps;
  } cases[] = {
      {0.1, 1, 24, {2, 3, 2, 3, 2}},          // 2.4 frames a step
      {0.1, -1, 24, {-2, -3, -2, -3, -2}},    // backwards
      {0.1, 0.5, 24, {1, 1, 2, 1, 1}},        // 1.2
      {0.1, 2, 25, {5, 5, 5, 5, 5}},
      {0.02, 0.25, 24, {0, 0, 0, 0, 1}},      // slower than the steps: some stand still
      {0.5, 0.001, 24, {1, 1, 1, 1, 1}},      // frame by frame whatever the time
      {0.5, -0.001, 24, {-1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elapsed << " s at " << c.speed << " x " << c.rate);
    const std::vector<int> got = Steps(c.elapsed, c.speed, c.rate, static_cast<int>(c.steps.size()));
    EXPECT_EQ(got, c.steps);
  }
  const std::vector<int> tenth = Steps(0.1, 1, 24, 100);
  EXPECT_DOUBLE_EQ(std::accumulate(tenth.begin(), tenth.end(), 0) / 100.0, 2.4);
}

// Tracking with drawing that takes nothing: each step is the 2 ms pause
// and the pacing sleep, which the pacer pays back the step after.
TEST(PlayPacer, TrackingTakesOneFrameTimePerFrame) {
  const struct {
    double speed, rate, frameMs;
    int step;
  } cases[] = {{1, 24, 1000.0 / 24}, {-1, 24, 1000.0 / 24}, {0.5, 30, 1000.0 / 15}, {2, 25, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " x " << c.rate);
    PlayPacer pacer;
    double lastSleepMs = 0, totalMs = 0;
    const int n = 48;
    for (int i = 0; i < n; ++i) {
      const double elapsedMs = 2 + lastSleepMs;
      int sleep = -1;
      EXPECT_EQ(pacer.Next(elapsedMs / 1000, c.speed, c.rate, true, &sleep), c.speed < 0 ? -1 : 1);
      if (i > 0) totalMs += elapsedMs;  // the first step had no sleep before it
      lastSleepMs = sleep;
    }
    EXPECT_NEAR(totalMs / (n - 1), c.frameMs, 0.5);
  }
  // Frame by frame is not paced; a step slower than the frame time sleeps
  // nothing; a rate of 0 or not a number is not paced either.
  const struct {
    double elapsed, speed, rate;
  } unpaced[] = {{0.001, 0.001, 24}, {0.2, 1, 24}, {0.001, 1, 0}, {0.001, 1, std::nan("")}};
  for (const auto& u : unpaced) {
    PlayPacer pacer;
    int sleep = -1;
    EXPECT_EQ(pacer.Next(u.elapsed, u.speed, u.rate, true, &sleep), 1) << u.rate;
    EXPECT_EQ(sleep, 0) << u.speed << " " << u.rate;
  }
}

TEST(PlayPacer, HostileRatesGiveBoundedSteps) {
  const double rates[] = {1e300, -1e300, std::nan(""), INFINITY};
  for (double r : rates) {
    PlayPacer pacer;
    int sleep = 0;
    for (int i = 0; i < 3; ++i) {
      const int step = pacer.Next(0.1, 1, r, false, &sleep);
      EXPECT_LE(std::abs(step), 1 << 24) << r;
    }
  }
}

// ---- the thread on a test clock -------------------------------------------

std::atomic<double> gClock{0};
double TestNow() { return gClock; }
void TestSleep(int ms) { gClock = gClock + ms / 1000.0; }

struct Recorder {
  QilI* scene = nullptr;
  std::vector<int> steps;
  int ends = 0;
  int stopAfter = 11;
  double drawSeconds = 0.098;
} gRec;

LRESULT RecordingMain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kPlayStep) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (wParam == 1) {
    ++gRec.ends;
    return 0;
  }
  gRec.steps.push_back(static_cast<int>(lParam));
  // What the scene does not publish the thread must not see.
  gRec.scene->ui.pbRate = 50;
  gClock = gClock + gRec.drawSeconds;
  if (static_cast<int>(gRec.steps.size()) == gRec.stopAfter) gRec.scene->playState = 2;
  AddIdleObserver(gRec.scene->playbackEvent);
  return 0;
}

class PlaybackTest : public SceneWindowTest {
protected:
  static void SetUpTestSuite() {
    SceneWindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterREdit();
    RegisterSpinner();
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingMain;
    wc.lpszClassName = "PlaybackTestMain";
    RegisterClass(&wc);
  }
  void SetUp() override {
    SceneWindowTest::SetUp();
    MakeActiveShot(scene.get(), 200, 24.0);
    scene->playStart = 0;
    scene->playStop = 199;
    scene->ui.pbRate = 1;
    gRec = Recorder{};
    gRec.scene = scene.get();
    gClock = 0;
    SetPlaybackTiming({TestNow, TestSleep});
    main = CreateWindowEx(0, "PlaybackTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100, nullptr, nullptr,
                          AppInstance, nullptr);
    ASSERT_NE(main, nullptr);
    scene->mainWindow = main;
  }
  void TearDown() override {
    if (scene->playState != 0) {
      scene->playState = 2;
      RunUntil([&] { return gRec.ends > 0; }, 5000);
    }
    if (bar) DestroyWindow(bar);
    DestroyWindow(main);
    scene->mainWindow = nullptr;
    SetPlaybackTiming({});
    TheActionServices = ActionServices{};
    SceneWindowTest::TearDown();
  }
  bool RunToEnd() {
    return RunUntil([&] { return gRec.ends == 1 && scene->playState == 0; }, 20000);
  }
  HWND MakePlayBar() {
    bar = CreateDialogParam(AppInstance, IDD_PLAYBAR, main, PlayBarProc, reinterpret_cast<LPARAM>(scene.get()));
    return bar;
  }
  Butt* Button(int id) { return ButtOf(GetDlgItem(bar, id)); }

  HWND main = nullptr;
  HWND bar = nullptr;
};

TEST_F(PlaybackTest, TheThreadStepsInRealTimeAtThePublishedRate) {
  StartPlayback(scene.get());
  EXPECT_EQ(scene->playState, 1);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(gRec.steps.size(), 11u);
  EXPECT_EQ(gRec.steps[0], 0);  // the first only refreshes
  // 0.098 s drawn and the 2 ms pause: 0.1 s a step at 24 fps, and the speed
  // as it was published at the start, not the one written since.
  const int total = std::accumulate(gRec.steps.begin() + 1, gRec.steps.end(), 0);
  EXPECT_EQ(total, 24);
  for (size_t i = 1; i < gRec.steps.size(); ++i) EXPECT_TRUE(gRec.steps[i] == 2 || gRec.steps[i] == 3) << i;
  EXPECT_EQ(gRec.ends, 1);
}

TEST_F(PlaybackTest, AStopRequestedWhileTheThreadSleepsSendsNoStep) {
  StartPlayback(scene.get());
  scene->playState = 2;
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(gRec.steps.empty());
  // A second start while stopped plays again; one while playing does not.
  gRec.stopAfter = 2;
  StartPlayback(scene.get());
  StartPlayback(scene.get());
  ASSERT_TRUE(RunUntil([&] { return gRec.ends == 2 && scene->playState == 0; }, 20000));
  EXPECT_EQ(gRec.steps.size(), 2u);
}

// A stop asked for while the thread waits out a slow speed's frame ends the
// wait: tracking at a ten-thousandth of 24 fps a frame takes 417 s, and a
// stop made a second into it is heard within one slice of the wait.
std::vector<int> gSlept;
void SleepThenStop(int ms) {
  gSlept.push_back(ms);
  gClock = gClock + ms / 1000.0;
  if (gClock > 1.0 && gRec.scene->playState == 1) gRec.scene->playState = 2;
}

TEST_F(PlaybackTest, AStopEndsTheWaitForASlowFrame) {
  gSlept.clear();
  SetPlaybackTiming({TestNow, SleepThenStop});
  scene->currentPanel = 0;  // the tracker panel: playing tracks, a frame at a time
  scene->ui.pbRate = 0.0001;
  StartPlayback(scene.get());
  ASSERT_TRUE(RunToEnd());
  ASSERT_FALSE(gSlept.empty());
  EXPECT_LE(*std::max_element(gSlept.begin(), gSlept.end()), 50) << "a sleep the stop could not end";
  EXPECT_LT(gClock.load(), 1.5) << "the thread slept on past the stop";
  EXPECT_EQ(gRec.ends, 1);
}

TEST_F(PlaybackTest, EachStepPublishesTheRateTheThreadReads) {
  scene->currentFrame = 10;
  scene->ui.pbRate = -0.5;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetDouble(30.0, A_SHOT, scene->activeShot, ShotF::Rate);
  scene->Accept("rate");
  scene->playState = 1;
  PlaybackStep(scene.get(), 0, 1);
  EXPECT_DOUBLE_EQ(scene->playSpeed, -0.5);
  EXPECT_DOUBLE_EQ(scene->playFrameRate, 30.0);
  EXPECT_EQ(scene->playTracking, 0);
  // Ping-pong turns the speed at the end of the range within the step.
  scene->ui.pingPong = 1;
  scene->currentFrame = 199;
  scene->ui.pbRate = 1;
  PlaybackStep(scene.get(), 0, 1);
  EXPECT_DOUBLE_EQ(scene->playSpeed, -1.0);
  scene->playState = 0;
  Pump(20);
}

TEST_F(PlaybackTest, PrerollBacksUpByKeySmoothFromAKeyedFrame) {
  HWND panel = CreateWindowEx(0, "PlaybackTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              AppInstance, nullptr);
  HWND spin = CreateWindowEx(0, "Spinner", "", WS_CHILD, 0, 0, 60, 14, panel, reinterpret_cast<HMENU>(1061),
                             AppInstance, nullptr);
  ASSERT_NE(SpinnerOf(spin), nullptr);
  scene->Begin(QM_BEGIN_TAG);
  const int t = scene->CreateTracker(scene->activeObject.row);
  scene->SetEnable(t, 0, true);
  scene->SetKey(t, 100, 0.1, 0.2, false);
  scene->Accept("tracker");
  ASSERT_GE(scene->FindKey(t, 100), 0);
  ASSERT_TRUE(scene->HasKeyAt(t, 100));
  const struct {
    int preroll;
    bool panelOpen;
    double keySmooth, speed;
    int from, start;
  } cases[] = {
      {1, true, 5, 1, 100, 95},   {1, true, 5, -1, 100, 105}, {1, true, 4.6, 1, 100, 95},
      {1, true, 5, 1, 101, 101},  // no key there
      {0, true, 5, 1, 100, 100},  {1, false, 5, 1, 100, 100}, {1, true, 0, 1, 100, 100},
      {1, true, 5, 1, 100, 95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preroll << c.panelOpen << " " << c.keySmooth << " " << c.speed << " "
                                    << c.from);
    scene->ui.preroll = c.preroll;
    scene->panelWindows[0] = c.panelOpen ? panel : nullptr;
    SpinnerOf(spin)->value = c.keySmooth;
    scene->ui.pbRate = c.speed;
    scene->currentFrame = c.from;
    gRec.ends = 0;
    gRec.steps.clear();
    gRec.stopAfter = 1;
    StartPlayback(scene.get());
    EXPECT_EQ(scene->currentFrame, c.start);
    ASSERT_TRUE(RunToEnd());
  }
  scene->panelWindows[0] = nullptr;
  DestroyWindow(panel);
}

// ---- the play bar ----------------------------------------------------------

int gStarts = 0;
void CountStart(QilI* s) {
  ++gStarts;
  s->playState = 1;  // as if a thread ran
}

TEST_F(PlaybackTest, ThePlayBarsButtonsTheirIconsAndTips) {
  ASSERT_NE(MakePlayBar(), nullptr);
  EXPECT_EQ(scene->playBar, bar);
  for (int id : {1055, 1071, 1060, 1057, 1063, 1075, 1064, 1065, 1066, 1069}) {
    Butt* b = Button(id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_NE(b->normalImage, nullptr) << id;
    ASSERT_NE(b->disabledImage, nullptr) << id;
    // The shapes read on the bar: far from its colour, and dimmer when the
    // button is disabled.
    const auto shapeGrey = [](const ButtBitmap* strip) {
      const uint8_t* p = strip->pixels;
      for (int i = 0; i < strip->byteLength; i += 4)
        if (p[i + 3] == 255) return static_cast<int>(p[i]);
      return -1;
    };
    const COLORREF back = PrefColor(88);
    const int barGrey = (GetRValue(back) + GetGValue(back) + GetBValue(back)) / 3;
    EXPECT_GT(shapeGrey(b->normalImage) - barGrey, 120) << id;
    EXPECT_LT(shapeGrey(b->disabledImage), shapeGrey(b->normalImage)) << id;
  }
  ASSERT_NE(REditOf(GetDlgItem(bar, IDC_PB_FRAME)), nullptr);
  Butt* play = Button(IDC_PB_PLAY);
  ASSERT_EQ(play->choiceCount, 2);
  EXPECT_EQ(play->choices[0], 8);
  EXPECT_EQ(play->choices[1], 10);
  EXPECT_EQ(play->notifiesPress, 1);
  Butt* dir = Button(IDC_PB_GOBWDS);
  ASSERT_EQ(dir->choiceCount, 2);
  EXPECT_EQ(dir->choices[0], 1);
  EXPECT_EQ(dir->choices[1], 0);
  DestroyWindow(bar);
  bar = nullptr;
  EXPECT_EQ(scene->playBar, nullptr);
}

TEST_F(PlaybackTest, PlayWhilePlayingStopsAtMouseDownAndTheReleaseDoesNotRestart) {
  TheActionServices.startPlayback = CountStart;
  gStarts = 0;
  ASSERT_NE(MakePlayBar(), nullptr);
  HWND play = GetDlgItem(bar, IDC_PB_PLAY);
  const LPARAM at = MAKELPARAM(5, 5);
  // Stopped: a click starts playing and the button stays down.
  SendMessage(play, WM_LBUTTONDOWN, MK_LBUTTON, at);
  EXPECT_EQ(scene->playState, 0);
  SendMessage(play, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(gStarts, 1);
  EXPECT_EQ(scene->playState, 1);
  EXPECT_EQ(IsDlgButtonChecked(bar, IDC_PB_PLAY), 1u);
  // Playing: the press asks the stop at once; the release starts nothing.
  SendMessage(play, WM_LBUTTONDOWN, MK_LBUTTON, at);
  EXPECT_EQ(scene->playState, 2);
  SendMessage(play, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(gStarts, 1);
  EXPECT_EQ(scene->playState, 2);
  // The end of playback lets the button up.
  scene->playState = 0;
  PlaybackStep(scene.get(), 1, 0);
  EXPECT_EQ(IsDlgButtonChecked(bar, IDC_PB_PLAY), 0u);
}

// A tracking panel's own Play goes through the same action while the play
// bar's button shows the play state unflipped.
TEST_F(PlaybackTest, APanelsPlayTogglesWhileThePlayBarIsShown) {
  TheActionServices.startPlayback = CountStart;
  gStarts = 0;
  ASSERT_NE(MakePlayBar(), nullptr);
  DoAction(scene.get(), IDC_PB_PLAY, 0);
  EXPECT_EQ(gStarts, 1);
  ASSERT_EQ(scene->playState, 1);
  UpdatePlayButtons(scene.get());  // the bar's button goes down with playing
  DoAction(scene.get(), IDC_PB_PLAY, 0);
  EXPECT_EQ(scene->playState, 2);
  EXPECT_EQ(gStarts, 1);
  scene->playState = 0;
}

TEST_F(PlaybackTest, DirectionAndPingPongShowOnTheButtons) {
  TheActionServices.updatePlayButtons = UpdatePlayButtons;
  ASSERT_NE(MakePlayBar(), nullptr);
  HWND dir = GetDlgItem(bar, IDC_PB_GOBWDS);
  const LPARAM at = MAKELPARAM(5, 5);
  SendMessage(dir, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(dir, WM_LBUTTONUP, 0, at);
  EXPECT_LT(scene->ui.pbRate, 0);
  EXPECT_EQ(Button(IDC_PB_PLAY)->choices[0], 9);  // plays backwards
  SendMessage(dir, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(dir, WM_LBUTTONUP, 0, at);
  EXPECT_GT(scene->ui.pbRate, 0);
  EXPECT_EQ(Button(IDC_PB_PLAY)->choices[0], 8);
  EXPECT_EQ(IsDlgButtonChecked(bar, IDC_PB_GOBWDS), 0u);
  // Ping-pong at the last frame turns back and presses the direction button.
  scene->ui.pingPong = 1;
  scene->playState = 1;
  scene->currentFrame = 199;
  PlaybackStep(scene.get(), 0, 2);
  EXPECT_EQ(scene->currentFrame, 199);
  EXPECT_LT(scene->ui.pbRate, 0);
  EXPECT_EQ(IsDlgButtonChecked(bar, IDC_PB_GOBWDS), 1u);
  scene->playState = 0;
  Pump(20);
}

int FirstFrame1001(QilI*, int) { return 1001; }

TEST_F(PlaybackTest, TheFrameFieldGoesToTheTypedFrameWhenEditingEnds) {
  ShotImagesHook hook = kShotImagesOfShots;
  hook.firstFileFrame = FirstFrame1001;
  InstallShotImages(hook);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(1, A_SHOT, scene->activeShot, ShotF::MatchFrameNumbers);
  scene->Accept("shot");
  ASSERT_EQ(scene->GetShotFrameUIOffset(scene->activeShot), 1001);
  ASSERT_NE(MakePlayBar(), nullptr);
  REdit* field = REditOf(GetDlgItem(bar, IDC_PB_FRAME));
  ASSERT_NE(field, nullptr);
  scene->currentFrame = 50;
  const struct {
    const char* typed;
    int frame;
  } cases[] = {{"1001", 0}, {"1100", 99}, {"1051", 50}, {"1000", 0}, {"99999", 199}, {"1.06e3", 59}, {"@+2", 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetWindowText(field->edit, c.typed);
    // Typing alone changes nothing; Return ends the edit.
    EXPECT_NE(scene->currentFrame, c.frame == 50 ? -1 : c.frame);
    SendMessage(field->window, kREditReturn, 0, 0);
    EXPECT_EQ(scene->currentFrame, c.frame);
  }
  InstallShotImages(kShotImagesOfShots);
}

// Under the C locale a comma is no decimal mark and a blank splits a
// number: what the Frame field cannot take whole keeps the frame, with the
// alert sound, where its leading digits were taken before.
TEST_F(PlaybackTest, TheFrameFieldRefusesWithTheAlertWhatIsNoWholeFrameNumber) {
  const char* const previous = std::getenv("LC_ALL");
  const std::string kept = previous ? previous : "";
  setenv("LC_ALL", "C", 1);
  ASSERT_NE(MakePlayBar(), nullptr);
  REdit* field = REditOf(GetDlgItem(bar, IDC_PB_FRAME));
  ASSERT_NE(field, nullptr);
  const int offset = scene->GetShotFrameUIOffset(scene->activeShot);
  BellWatch* bells = WatchBells();
  ASSERT_NE(bells, nullptr) << "no keyboard extension";
  // A text past any buffer is read whole: its cut head would be a number.
  const std::string longText = "12" + std::string(300, ' ') + "x";
  for (const std::string& wrong : {std::string("1,5"), std::string("1 5"), std::string("2.5"), std::string("3x"),
                                   std::string(), std::string("1e999"), longText}) {
    SCOPED_TRACE(wrong.substr(0, 8));
    scene->currentFrame = 40;
    const int before = BellsRung(bells);
    SetWindowText(field->edit, wrong.c_str());
    SendMessage(field->window, kREditReturn, 0, 0);
    EXPECT_EQ(scene->currentFrame, 40);
    EXPECT_EQ(BellsRung(bells) - before, 1) << "the refusal was not heard";
  }
  const int before = BellsRung(bells);
  SetWindowText(field->edit, std::to_string(12 + offset).c_str());
  SendMessage(field->window, kREditReturn, 0, 0);
  EXPECT_EQ(scene->currentFrame, 12);
  EXPECT_EQ(BellsRung(bells), before);
  EndBellWatch(bells);
  if (previous)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
