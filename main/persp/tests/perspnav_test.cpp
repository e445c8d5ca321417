// Navigation of the perspective view: the navigation words, the wheel (notch
// carry, 2-D zoom about the mouse, dolly, frame stepping), the navigation
// drag (2-D slide, orbit limit, unlocking, keying a render camera, cancel)
// and the toggle of an already chosen mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "persp/permode.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/tracktrackers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes one preference inside a Begin/Accept pair on the global store. The value outlives the
// test that set it, so tests that change a preference set a plain value again at their end.
void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Navigation test preference");
}

// Shared with the dialog hook below. A test that installs the hook sets both first, since globals
// keep their values from test to test.
int gAsked = 0;
int gAnswer = IDYES;
int Answer(int, const char*, const char*) {
  gAsked++;
  return gAnswer;
}

// A window-less view of 100 x 100 points, its camera at (0, 0, 10) looking
// along -y (the default axes), 90 degrees wide.
class PerspNavTest : public ::testing::Test {
 protected:
  PerspNavTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    // The store is a process-wide global that another suite in the same program may already have
    // created, so it is made only when absent.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    // Held one higher for the whole test and lowered again in TearDown. A test that lowers it in
    // between must raise it again to keep the pair balanced.
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    // Frames 0 to 20 are the limits the frame-stepping wheel test runs into.
    scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    // Elements 0 to 8 are the three axes and 9 to 11 the position. The view looks against its
    // third axis (0, -1, 0), so a dolly forward adds to element 10.
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 10};
    std::copy(loc, loc + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->lockObject = -1;
    view->clientWidth = view->clientHeight = 100;
    // Zoom 1 with no offset leaves navigation to the 3-D camera. The tests that set another zoom
    // get 2-D panning instead.
    view->zoom2D = 1, view->offset2D[0] = view->offset2D[1] = 0;
    mode = PerspectModeAt(kNavRow);
  }
  void TearDown() override {
    SetDialogAnswerHook(nullptr);
    scene.mondoDepth--;
  }
  void Wheel(int delta, int x = 50, int y = 50) {
    // The delta travels as a signed 16-bit number in the high word. Narrowing it first keeps a
    // negative one from spreading its sign further: -120 becomes 0xFF88 and then 0xFF880000.
    view->OnWheel(WPARAM(uint32_t(uint16_t(int16_t(delta))) << 16), MAKELPARAM(x, y));
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
  PerspectMode* mode = nullptr;
};

// The latch stands in for held keys: 0 pans, 4 orbits, 5 dollies, 7 dollies slowly and 16 slides
// in 2-D. Ctrl or Alt overrides the latch and clears it, while Shift leaves it alone.
TEST_F(PerspNavTest, NavigationWords) {
  struct Case {
    bool navMode;
    int dragKind, keys, latch;
    double zoom;
    const char* want;
    int latchAfter;
  } cases[] = {
      {true, 0, 0, 5, 1, "Dolly in/out", 5},
      {true, 0, 4, 5, 1, "Dolly in/out slowly", 5},
      {true, 0, 4, 7, 1, "Dolly in/out", 7},    // Shift and the slowly latch cancel
      {true, 0, 1, 4, 1, "Look", 0},             // Ctrl looks and clears the latch
      {true, 0, 2, 0, 1, "Orbit", 0},
      {true, 0, 0, 0, 1, "Pan", 0},
      {true, 0, 1, 0, 2, "2D Panning", 0},
      {true, 0, 4, 16, 1, "2D Panning", 16},
      {false, 0, 2, 0, 1, "Middle: Orbit", 0},
      {false, 10, 0, 0, 1, "Maya: Orbit", 0},
      {true, 11, 4, 5, 1, "Maya: Pan slowly", 5},
      {true, 12, 0, 0, 1, "Maya: Dolly in/out", 0},
  };
  for (const Case& c : cases) {
    // With a mode other than navigation active, the text names the middle button, which is the one
    // that navigates there.
    view->activeMode = c.navMode ? mode : PerspectModeAt(kFovRow);
    view->dragKind = c.dragKind, view->modifierState = c.keys, view->navModifier = c.latch;
    view->zoom2D = c.zoom;
    std::string text;
    view->NavigationText(&text);
    EXPECT_EQ(text, c.want) << c.want;
    EXPECT_EQ(view->navModifier, c.latchAfter) << c.want;
  }
}

// Follows the same precedence as the words: a 2-D zoom beats everything, then a drag kind of 10,
// 11 or 12 fixes orbit, pan or dolly whatever the latch says, then keys, then the latch. Kind 11
// with latch 5 therefore pans, and kind 12 at zoom 1.5 slides in 2-D.
TEST_F(PerspNavTest, TheNavigationButtonADragWouldPress) {
  struct Case {
    int dragKind, keys, latch;
    double zoom;
    int want, latchAfter;
  } cases[] = {
      {0, 0, 0, 1, kPanButton, 0},    {0, 0, 1, 1, kLookButton, 1},   {0, 0, 4, 1, kOrbitButton, 4},
      {0, 0, 5, 1, kDollyButton, 5},  {0, 1, 4, 1, kLookButton, 0},   {0, 2, 0, 1, kOrbitButton, 0},
      {0, 0, 16, 1, kPan2DButton, 16}, {0, 0, 5, 2, kPan2DButton, 5}, {10, 0, 0, 1, kOrbitButton, 0},
      {11, 0, 5, 1, kPanButton, 5},   {12, 0, 0, 1, kDollyButton, 0}, {12, 0, 0, 1.5, kPan2DButton, 0},
  };
  for (const Case& c : cases) {
    view->dragKind = c.dragKind, view->modifierState = c.keys, view->navModifier = c.latch, view->zoom2D = c.zoom;
    EXPECT_EQ(view->NavigationButton(), c.want) << c.dragKind << " keys " << c.keys << " latch " << c.latch;
    EXPECT_EQ(view->navModifier, c.latchAfter);
  }
}

TEST_F(PerspNavTest, WheelNotchesCarryAndZoomAboutTheMouse) {
  view->zoom2D = 2;
  view->offset2D[0] = 0.1, view->offset2D[1] = -0.2;
  // The normalised point under the mouse at (80, 30).
  const double mx = 2 * 80 / 100.0 - 1, my = 2 * 30 / 100.0 - 1;
  // Maps the mouse to the picture point beneath it; y is negated because pixels count downwards.
  // Here mx is 0.6 and my is -0.4, so at zoom 2 the point is (0.6 / 2 + 0.1, 0.4 / 2 - 0.2) =
  // (0.4, 0), and it must stay there while the zoom changes.
  auto under = [&] { return std::make_pair(mx / view->zoom2D + view->offset2D[0], -my / view->zoom2D + view->offset2D[1]); };
  const auto before = under();
  // A notch is 120, so three turns of 40 make one, and one notch multiplies the zoom by the square
  // root of 2.
  Wheel(40, 80, 30);
  Wheel(40, 80, 30);
  EXPECT_EQ(view->zoom2D, 2) << "two thirds of a notch do nothing";
  Wheel(40, 80, 30);
  EXPECT_NEAR(view->zoom2D, 2 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(under().first, before.first, 1e-12);
  EXPECT_NEAR(under().second, before.second, 1e-12);
  Wheel(-120, 80, 30);
  EXPECT_NEAR(view->zoom2D, 2, 1e-12);
}

TEST_F(PerspNavTest, WheelDollyStepIsCappedByTheWorldSize) {
  // The pivot 200 ahead; worldSize 100: a step of at most 0.05 a unit.
  scene.SetDouble(200, A_SCENE, ScnF::PerspOrbit);
  view->worldSize = 100;
  struct Case {
    int width;
    // At width 100 the uncapped step would be 0.7071 * 400 / 100 = 2.83 a unit, so the cap of 0.05
    // applies and the notch moves 2. At width 10000 it is 0.0283, below the cap, and the notch
    // moves about 1.13.
    double want;
  } cases[] = {{100, 40 * 0.05}, {10000, 40 * std::sin(kPi / 4) * 400 / 10000}};
  for (const Case& c : cases) {
    view->clientWidth = c.width;
    // Starts each case from zero so that the coordinate afterwards is the length of one notch.
    view->viewLocation[10] = 0;
    Wheel(120);
    EXPECT_NEAR(view->viewLocation[10], c.want, 1e-12) << c.width;  // forward is +y here
  }
}

TEST_F(PerspNavTest, WheelOnALockedFrozenViewStepsItsFrameWithinTheShot) {
  view->lockObject = cam.row;
  view->freezeFrame = 18;
  scene.currentFrame = 5;
  struct Step {
    int delta, want;
  } steps[] = {{120, 19}, {360, 20}, {-240, 18}, {-120 * 30, 0}};
  // Each step starts from the frame the last one left: 18 + 1 = 19, 19 + 3 is held at the shot's
  // last frame 20, 20 - 2 = 18, and 30 notches back stop at frame 0. The scene's own current frame
  // must not follow.
  for (const Step& s : steps) {
    Wheel(s.delta);
    EXPECT_EQ(view->freezeFrame, s.want) << s.delta;
  }
  EXPECT_EQ(scene.currentFrame, 5);
}

std::vector<std::pair<int, int>> gTracked;  // frame, direction

TEST_F(PerspNavTest, WheelTracksGeoHObjectsWhenEveryDirectionAgrees) {
  // The hook is replaced by a recorder. It captures nothing, so the calls are collected in a
  // global, and the hook is cleared at the end so that later tests do not reach it.
  TheTrackGeoHObjects = [](QilI*, int frame, int direction) { gTracked.emplace_back(frame, direction); };
  gTracked.clear();
  view->lockObject = cam.row;
  scene.currentFrame = 10;
  scene.SetInt(10, A_OBJ, cam.row, ObjF::SolverMode);
  scene.SetInt(0, A_OBJ, cam.row, ObjF::GeoHLock);
  scene.SetInt(1, A_SCENE, ScnF::GeoDirection);  // tracking backwards
  scene.geohScrollTracking = 1;
  scene.playSpeed = -1;
  Wheel(-120);
  Wheel(-120);
  // Each backward notch tracks into the frame it arrives at, 9 and then 8, and leaves the scene
  // there.
  EXPECT_EQ(gTracked, (std::vector<std::pair<int, int>>{{9, 1}, {8, 1}}));
  EXPECT_EQ(scene.currentFrame, 8);
  // Playback forwards: no tracking, the notches step frames.
  scene.playSpeed = 1;
  Wheel(-240);
  EXPECT_EQ(gTracked.size(), 2u);
  EXPECT_EQ(scene.currentFrame, 6);
  // A finished GeoH object is not tracked: the one-frame step and the notch add up.
  scene.playSpeed = -1;
  scene.SetInt(1, A_OBJ, cam.row, ObjF::GeoHLock);
  Wheel(-120);
  EXPECT_EQ(gTracked.size(), 2u);
  EXPECT_EQ(scene.currentFrame, 4);
  scene.geohScrollTracking = 0;
  TheTrackGeoHObjects = nullptr;
}

TEST_F(PerspNavTest, ATwoDimensionalViewOnlySlides) {
  view->zoom2D = 2;
  view->lockObject = cam.row;
  const double before[12] = {view->viewLocation[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, view->viewLocation[11]};
  mode->NavigateDown(view.get(), 50, 50, 0);
  EXPECT_EQ(mode->NavigateDrag(view.get(), 60, 45, 8 /* Ctrl */, 1), 1);
  // Ten pixels right move the offset by 2 * 10 / (100 * zoom 2) = 0.1 to the left, so the picture
  // follows the mouse. The camera does not move, so the lock can stay.
  EXPECT_DOUBLE_EQ(view->offset2D[0], -2.0 * 10 / 200);
  EXPECT_DOUBLE_EQ(view->offset2D[1], 2.0 * -5 / 200);
  EXPECT_EQ(view->lockObject, cam.row);
  EXPECT_EQ(view->viewLocation[11], before[11]);
}

TEST_F(PerspNavTest, OrbitStopsStraightUp) {
  view->navModifier = 4;  // orbit
  mode->NavigateDown(view.get(), 50, 50, 0);
  for (int y = 60; y <= 2000; y += 100) mode->NavigateDrag(view.get(), 50, y, 0, 0);
  // Points into the live matrix, so the later checks see the axis as each drag leaves it.
  const double* a3 = view->viewLocation + 6;
  EXPECT_NEAR(a3[2], 1, 1e-9) << "a3 points up: the camera looks straight down";
  mode->NavigateDrag(view.get(), 50, 2500, 0, 0);
  EXPECT_NEAR(a3[2], 1, 1e-9) << "no flip past the pole";
  mode->NavigateUp(view.get());
}

TEST_F(PerspNavTest, DraggingALockedViewUnlocksButKeysARenderCamera) {
  view->lockObject = cam.row;
  mode->NavigateDown(view.get(), 50, 50, 0);
  // A drag returns 1 when it moves just the view and 2, as further down, when it moves a camera
  // that will be keyed.
  EXPECT_EQ(mode->NavigateDrag(view.get(), 55, 50, 0, 0), 1);
  EXPECT_EQ(view->lockObject, -1) << "a camera with real footage is never keyed";
  mode->NavigateUp(view.get());

  // Look with the position-only lock keeps the lock.
  view->lockObject = cam.row, view->lockPosOnly = 1;
  mode->NavigateDown(view.get(), 50, 50, 0);
  mode->NavigateDrag(view.get(), 55, 50, 8, 0);
  EXPECT_EQ(view->lockObject, cam.row);
  mode->NavigateUp(view.get());

  // A render camera keeps the lock and is keyed at the view's frame.
  view->lockPosOnly = 0;
  scene.SetString("empty_shot_1", A_SHOT, 0, ShotF::Name);
  ASSERT_TRUE(scene.IsRenderCamera(cam));
  // The gesture runs without the level the fixture holds, and the level is put back after the
  // release for TearDown.
  scene.mondoDepth--;
  view->freezeFrame = 3;
  const int keyTypes = DefaultPathKeyTypes;
  DefaultPathKeyTypes = 7;  // linear position keys only, as the preferences may ask
  mode->NavigateDown(view.get(), 50, 50, 0);
  EXPECT_EQ(mode->NavigateDrag(view.get(), 50, 60, 0, 0), 2);
  // Taken before the release, because the key written must hold exactly the position the drag
  // reached.
  const double x = view->viewLocation[9], z = view->viewLocation[11];
  mode->NavigateUp(view.get());
  DefaultPathKeyTypes = keyTypes;
  scene.mondoDepth++;
  EXPECT_EQ(view->lockObject, cam.row);
  OldTransformKey key{};
  // Frame 3 is the view's frozen frame, not the scene's current one.
  scene.GetObjPose(cam, 3, &key, kPathSeed);
  EXPECT_EQ(key.state, 2);
  EXPECT_EQ(key.keyTypes, 7);
  EXPECT_DOUBLE_EQ(key.xform.m[9], x);
  EXPECT_DOUBLE_EQ(key.xform.m[11], z);
}

TEST_F(PerspNavTest, CancelRestoresCameraOffsetAndLock) {
  view->lockObject = cam.row;
  double before[12];
  std::copy(view->viewLocation, view->viewLocation + 12, before);
  mode->NavigateDown(view.get(), 50, 50, 0);
  mode->NavigateDrag(view.get(), 80, 20, 0, 0);
  // Without a drag that really unlocked the view, the checks after the cancel would prove nothing.
  ASSERT_EQ(view->lockObject, -1);
  mode->NavigateCancel(view.get());
  EXPECT_EQ(view->lockObject, cam.row);
  // Compared exactly: cancel has to bring back the saved numbers, since reversing the motion could
  // leave rounding errors.
  for (int i = 0; i < 12; i++) EXPECT_EQ(view->viewLocation[i], before[i]) << i;
}

TEST_F(PerspNavTest, ControlWithTheMiddleButtonNavigatesOnlyWithoutMayaNavigation) {
  const struct {
    int mayaNav, keyFlags, starts;
  } kCases[] = {
      {0, 8, 1},   // plain navigation: Control is one of its modifiers
      {1, 8, 0},   // Maya-style on: the view scrubs time instead
      {-1, 8, 0},  // not yet chosen: the same as on
      {-1, 0, 1},  // without Control every setting navigates
      {1, 0, 1},
  };
  for (const auto& c : kCases) {
    SetPref(kPrefMayaNav, c.mayaNav);
    EXPECT_EQ(mode->NavigateDown(view.get(), 50, 50, c.keyFlags), c.starts)
        << "maya " << c.mayaNav << ", flags " << c.keyFlags;
    // Only a press that started a drag is released, so no drag is left running for the next
    // setting.
    if (c.starts) mode->NavigateUp(view.get());
  }
  SetPref(kPrefMayaNav, 0);
}

TEST_F(PerspNavTest, ChoosingTheActiveModeAgainAsksOnce) {
  // Here -1 means ask, 1 means go back to navigation and 0 means stay in the mode. A Yes in the
  // dialog stores 1.
  SetPref(467, -1);
  SetDialogAnswerHook(Answer);
  gAsked = 0, gAnswer = IDYES;
  PerspectMode* fov = PerspectModeAt(kFovRow);
  view->ToggleMode(fov);
  EXPECT_EQ(view->activeMode, fov);
  EXPECT_EQ(gAsked, 0);
  view->ToggleMode(fov);
  EXPECT_EQ(gAsked, 1);
  EXPECT_EQ(view->activeMode, mode);
  EXPECT_EQ(PrefInt(467), 1);
  // The first call enters the mode from navigation and the second chooses it again, which now
  // leaves it without a question.
  view->ToggleMode(fov);
  view->ToggleMode(fov);
  EXPECT_EQ(gAsked, 1) << "the answer is remembered";
  EXPECT_EQ(view->activeMode, mode);
  view->ToggleMode(mode);
  EXPECT_EQ(view->activeMode, mode) << "navigation stays navigation";
  SetPref(467, 0);
  view->ToggleMode(fov);
  view->ToggleMode(fov);
  EXPECT_EQ(view->activeMode, fov);
  SetPref(467, -1);
}

TEST_F(PerspNavTest, TwoButtonNavigationFollowsTheHeldButtons) {
  // The Windows button bits MK_LBUTTON, MK_RBUTTON and MK_MBUTTON, as a mouse message carries them
  // in its WPARAM.
  constexpr WPARAM L = 1, R = 2, M = 16;
  SetPref(kPrefMayaNav, 0);
  EXPECT_EQ(view->TwoButtonNavigate(WM_LBUTTONDOWN, 50, 50, L, 1), 0) << "off: the modes get the press";
  SetPref(kPrefMayaNav, 1);
  EXPECT_EQ(view->TwoButtonNavigate(WM_MOUSEMOVE, 50, 50, 0, 1), 0) << "no navigation runs";
  view->activeMode = PerspectModeAt(kFovRow);  // any mode
  view->lockObject = cam.row;
  double before[12];
  std::copy(view->viewLocation, view->viewLocation + 12, before);
  // The kind follows the buttons held after each message: left alone gives 10 (orbit), middle
  // alone 11 (pan), and left with either other button 12 (dolly). Releasing one of two buttons
  // switches the kind instead of ending the drag.
  struct Step {
    UINT msg;
    WPARAM held;
    int kind;
  } steps[] = {
      {WM_LBUTTONDOWN, L, 10},     {WM_MOUSEMOVE, L, 10},   {WM_RBUTTONDOWN, L | R, 12},
      {WM_RBUTTONUP, L, 10},       {WM_MBUTTONDOWN, L | M, 12}, {WM_LBUTTONUP, M, 11},
      {WM_MOUSEMOVE, M, 11},
  };
  int x = 50;
  for (const Step& s : steps) {
    // The mouse moves 7 pixels with every message, so a change of buttons also comes with a new
    // position.
    EXPECT_EQ(view->TwoButtonNavigate(s.msg, x += 7, 50, s.held, 1), 1) << s.msg;
    EXPECT_EQ(view->dragKind, s.kind) << s.msg << " held " << s.held;
  }
  EXPECT_NE(view->viewLocation[9], before[9]) << "the moves navigated";
  // Losing the capture puts camera and lock back.
  EXPECT_EQ(view->TwoButtonNavigate(WM_CAPTURECHANGED, x, 50, 0, 1), 1);
  EXPECT_EQ(view->dragKind, 0);
  EXPECT_EQ(view->lockObject, cam.row);
  for (int i = 0; i < 12; i++) EXPECT_EQ(view->viewLocation[i], before[i]) << i;
  // The release of the last button ends it and keeps the motion.
  view->TwoButtonNavigate(WM_MBUTTONDOWN, 50, 50, M, 1);
  view->TwoButtonNavigate(WM_MOUSEMOVE, 70, 50, M, 1);
  view->TwoButtonNavigate(WM_MBUTTONUP, 70, 50, 0, 1);
  EXPECT_EQ(view->dragKind, 0);
  EXPECT_NE(view->viewLocation[9], before[9]);
  SetPref(kPrefMayaNav, 0);
}

}  // namespace
