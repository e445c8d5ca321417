// The view-adjusting mouse modes: field of view (limits, speed, keying a
// render camera, cancel), grid height and the custom grid, frame scrub and
// 2-D zoom about the press point.
#include "persp/permodenav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Fields of view are held in radians; multiplying by this lets the tests state them in degrees.
constexpr double kDeg = kPi / 180;

// A window-less 200 x 100 view, 60 degrees wide, of a scene whose camera
// has an empty shot of frames 0 to 20 (a render camera).
class PerspModeNavTest : public ::testing::Test {
 protected:
  PerspModeNavTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    // The preferences are global and may already exist from another suite, so they are created
    // only when missing.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    // The depth is raised just for these writes and must be lowered again. The setup opens no
    // hold, and later tests count on an empty undo list when they expect LastStep to be "".
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(20, A_SHOT, 0, ShotF::Stop);
    scene.SetString("empty_shot_1", A_SHOT, 0, ShotF::Name);
    scene.mondoDepth--;
    scene.currentFrame = 5;
    SetHardwareModifierFlags(0);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->fov = 60 * kDeg;
    // With -1 the view is free and follows no camera; the tests that key the camera put its row
    // here.
    view->lockObject = -1;
    view->clientWidth = 200, view->clientHeight = 100;
    view->zoom2D = 1, view->offset2D[0] = view->offset2D[1] = 0;
  }
  // The zoom test leaves Control held, so the flags are cleared here for whatever runs next.
  void TearDown() override { SetHardwareModifierFlags(0); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Reads the camera's field of view key at a frame. The tests take state 2 as the sign that a
  // drag wrote a key there.
  FOVKey SeedKey(int frame) {
    FOVKey k{};
    scene.Get(DT_FOVKEY, &k, sizeof k, A_OBJ, cam.row, ObjF::SeedFov, frame);
    return k;
  }
  // One drag of the mode from (x0, y0) through (x1, y1), released there.
  int DragOnce(PerspectMode* m, int x0, int y0, int x1, int y1, int flags = 0) {
    // The helper returns a value, so it can only use EXPECT; the ASSERT macros need a function
    // returning void.
    EXPECT_EQ(m->ButtonDown(view.get(), x0, y0, flags), 1);
    const int r = m->Drag(view.get(), x1, y1, flags);
    EXPECT_EQ(m->ButtonUp(view.get(), x1, y1, flags), 1) << "the cursor goes back to the press point";
    return r;
  }
  PerspectMode* Mode(const char* name) { return FindPerspectMode(name, 0); }

  // Members are destroyed in reverse order, so the view, which points to the scene, goes first.
  // Keep scene declared above view.
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspModeNavTest, ModesAreInTheRegistryAndHideTheCursor) {
  for (const char* name : {"Field of view", "Move Grid", "Scrub Timebar", "Zoom 2D"}) {
    PerspectMode* m = Mode(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->HidesCursor(), 1) << name;
  }
  EXPECT_EQ(PerspectModeAt(kFovRow), Mode("Field of view"));
}

TEST_F(PerspModeNavTest, ModifierFactors) {
  EXPECT_EQ(PerspModeFactor(0), 1.0);
  EXPECT_EQ(PerspModeFactor(4), 5.0);
  EXPECT_EQ(PerspModeFactor(8), 0.1);
  // Both modifiers together give Control's factor squared, not 5 x 0.1 = 0.5. The long constant is
  // the exact double of 0.1 x 0.1, which EXPECT_EQ needs.
  EXPECT_EQ(PerspModeFactor(12), 0.010000000000000002);
}

TEST_F(PerspModeNavTest, FieldOfViewStopsAtItsLimitsAndShiftIsFiftyTimesControl) {
  PerspectMode* m = Mode("Field of view");
  // At 0.1 degree a pixel, 5000 pixels down would lead from 60 to 560 degrees, but the value stops
  // at 130. The drag back up would end at -370 and stops at 2.
  DragOnce(m, 50, 50, 50, 50 + 5000);
  EXPECT_DOUBLE_EQ(view->fov, 2.2689280275926285);
  DragOnce(m, 50, 5000, 50, 0);
  EXPECT_DOUBLE_EQ(view->fov, 0.03490658503988659);
  struct {
    int flags;
    double degrees;  // for 10 pixels down
  } cases[] = {{0, 1}, {8, 0.1}, {4, 5}, {12, 0.01}};
  double shift = 0, control = 0;
  for (const auto& k : cases) {
    // Each case is measured from 60 degrees, so the previous drag's result must not carry over.
    view->fov = 60 * kDeg;
    DragOnce(m, 50, 50, 50, 60, k.flags);
    EXPECT_NEAR(view->fov - 60 * kDeg, k.degrees * kDeg, 1e-12) << k.flags;
    if (k.flags == 4) shift = view->fov - 60 * kDeg;
    if (k.flags == 8) control = view->fov - 60 * kDeg;
  }
  EXPECT_NEAR(shift / control, 50, 1e-9);
  EXPECT_EQ(LastStep(), "") << "a free view writes no key";
}

TEST_F(PerspModeNavTest, FieldOfViewKeysTheRenderCameraAtTheViewsFrame) {
  PerspectMode* m = Mode("Field of view");
  view->lockObject = cam.row;
  struct {
    int freeze, frame;
  } cases[] = {{-1, 5}, {9, 9}};
  // With freezeFrame at -1 the key lands on the scene's current frame, 5; a view frozen at 9
  // writes its key there instead. Twenty pixels down add 2 degrees to 40.
  for (const auto& k : cases) {
    view->freezeFrame = k.freeze;
    view->fov = 40 * kDeg;
    EXPECT_EQ(DragOnce(m, 50, 50, 50, 70), 2);
    EXPECT_EQ(LastStep(), "Change rendercam FOV");
    const FOVKey key = SeedKey(k.frame);
    EXPECT_EQ(key.state, 2) << k.frame;
    EXPECT_NEAR(key.fovRad, 42 * kDeg, 1e-12) << k.frame;
    // Undoing once must remove the key, which also leaves the scene unkeyed for the next pass.
    scene.Undo(0);
    EXPECT_NE(SeedKey(k.frame).state, 2) << "one step holds the whole drag";
  }
}

TEST_F(PerspModeNavTest, FieldOfViewCancelRestoresAndLeavesNoKey) {
  PerspectMode* m = Mode("Field of view");
  view->lockObject = cam.row;
  view->fov = 40 * kDeg;
  ASSERT_EQ(m->ButtonDown(view.get(), 50, 50, 0), 1);
  EXPECT_EQ(view->modeOwnsStatus, 1);
  m->Drag(view.get(), 50, 80, 0);
  m->Drag(view.get(), 50, 90, 0);
  m->Cancel(view.get());
  // The comparison is exact, so cancel has to bring back the starting value itself; stepping back
  // by arithmetic could leave a rounding error.
  EXPECT_EQ(view->fov, 40 * kDeg);
  EXPECT_EQ(view->modeOwnsStatus, 0);
  EXPECT_NE(SeedKey(5).state, 2);
  EXPECT_EQ(LastStep(), "");
  EXPECT_FALSE(scene.holding);
}

TEST_F(PerspModeNavTest, GridMovesAlongItsNormalAndCancelRestoresIt) {
  PerspectMode* m = Mode("Move Grid");
  view->worldSize = 100;
  // In grid mode 0 the height is the view's own gridPos. Ten pixels down move it by 10 x 0.001 x
  // 100 = 1, from 1 to 0.
  view->gridMode = 0, view->gridPos = 1;
  DragOnce(m, 50, 50, 50, 60);
  EXPECT_DOUBLE_EQ(view->gridPos, 0) << "dragging down lowers the grid";

  // The custom grid: tilted so that its normal is (0, 0.6, 0.8).
  view->gridMode = 7;
  // Three axes followed by the origin: entries 6 to 8 are the normal and 9 to 11 the point that
  // the drag moves.
  const double grid[12] = {1, 0, 0, 0, 0.8, -0.6, 0, 0.6, 0.8, 1, 2, 3};
  std::copy(grid, grid + 12, scene.ui.customGrid);
  ASSERT_EQ(m->ButtonDown(view.get(), 50, 50, 0), 1);
  m->Drag(view.get(), 50, 60, 0);
  m->Drag(view.get(), 50, 80, 4);  // Shift: 5 times, 20 pixels
  // Each move is scaled by the modifier held during that move: 10 plain pixels, then 20 pixels
  // times 5, make 11 units. Scaling the whole 30 pixels by Shift would give 15. The origin's y
  // goes from 2 to -4.6 and its z from 3 to -5.8.
  const double g = (10 + 100) * 0.001 * 100;
  EXPECT_NEAR(scene.ui.customGrid[9], 1, 1e-12);
  EXPECT_NEAR(scene.ui.customGrid[10], 2 - g * 0.6, 1e-12);
  EXPECT_NEAR(scene.ui.customGrid[11], 3 - g * 0.8, 1e-12);
  EXPECT_DOUBLE_EQ(view->gridPos, 0) << "the view's own offset stays";
  m->Cancel(view.get());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(scene.ui.customGrid[i], grid[i]) << i;
  EXPECT_EQ(LastStep(), "");
}

TEST_F(PerspModeNavTest, ScrubMovesTheFrameWithinTheShot) {
  PerspectMode* m = Mode("Scrub Timebar");
  struct {
    int freeze, dx, flags, want;
  } cases[] = {
      {-1, 25, 0, 7},     // nearest(2.5) is 2
      {-1, 35, 0, 9},     // nearest(3.5) is 4
      {-1, 500, 0, 20},   // the shot's stop
      {-1, -200, 0, 0},   // its start
      {-1, 10, 4, 10},    // Shift: five frames
      {3, 30, 0, 6},      // a frozen view moves its own frame
  };
  // Ten pixels make one frame, and halves round to the even number: 25 pixels give 2 frames, 35
  // give 4. Shift turns 10 pixels into 5 frames. From frame 5, 500 pixels would reach 55 and stop
  // at 20.
  for (const auto& k : cases) {
    scene.currentFrame = 5;
    view->freezeFrame = k.freeze;
    ASSERT_EQ(m->ButtonDown(view.get(), 100, 50, k.flags), 1);
    m->Drag(view.get(), 100 + k.dx, 50, k.flags);
    EXPECT_EQ(view->ViewFrame(), k.want) << k.dx;
    if (k.freeze >= 0) {
      // Scrubbing a frozen view must not touch the scene's frame, which other views may share.
      EXPECT_EQ(scene.currentFrame, 5);
      EXPECT_EQ(view->freezeFrame, k.want);
    }
    m->Cancel(view.get());
    EXPECT_EQ(view->ViewFrame(), k.freeze >= 0 ? k.freeze : 5) << "cancel puts the frame back";
  }
}

TEST_F(PerspModeNavTest, ZoomDoublesAboutThePressPoint) {
  PerspectMode* m = Mode("Zoom 2D");
  // The normalised screen position of a pixel and where it looks.
  auto looks = [&](int x, int y, double out[2]) {
    // Screen positions run from -1 to 1 with y downwards, hence the sign change for the second
    // coordinate.
    const double sx = 2.0 * x / view->clientWidth - 1, sy = 2.0 * y / view->clientHeight - 1;
    out[0] = sx / view->zoom2D + view->offset2D[0];
    out[1] = -sy / view->zoom2D + view->offset2D[1];
  };
  struct {
    int centre, px, py;
  } cases[] = {{0, 150, 75}, {0, 20, 10}, {1, 150, 75}};
  for (const auto& k : cases) {
    ZoomPMode::aboutCentre = k.centre;
    view->zoom2D = 1.5, view->offset2D[0] = 0.1, view->offset2D[1] = -0.2;
    // The anchor is the point that must look at the same place before and after. For pixel 150, sx
    // is 0.5 and it looks at 0.5 / 1.5 + 0.1 = 0.433; at zoom 3 the offset has to become 0.267 to
    // keep that. At the centre sx is 0, so the offset stays.
    const int ax = k.centre ? 100 : k.px, ay = k.centre ? 50 : k.py;
    double before[2], after[2];
    looks(ax, ay, before);
    // A hundred pixels up double the zoom, here from 1.5 to 3.
    DragOnce(m, k.px, k.py, k.px, k.py - 100);
    EXPECT_NEAR(view->zoom2D, 3, 1e-12);
    looks(ax, ay, after);
    EXPECT_NEAR(after[0], before[0], 1e-12) << k.px;
    EXPECT_NEAR(after[1], before[1], 1e-12) << k.py;
  }
  // The setting is static and would otherwise change how later tests zoom.
  ZoomPMode::aboutCentre = 0;
  // Control held on the keyboard: a tenth; cancel restores zoom and pan.
  view->zoom2D = 1, view->offset2D[0] = view->offset2D[1] = 0;
  // The flags passed to the mode stay 0 below, so the tenth can only come from the keyboard state.
  // The 1000 pixels up then count as 100, which doubles the zoom once.
  SetHardwareModifierFlags(kModControl);
  ASSERT_EQ(m->ButtonDown(view.get(), 150, 75, 0), 1);
  m->Drag(view.get(), 150, -925, 0);
  EXPECT_NEAR(view->zoom2D, 2, 1e-12);
  m->Cancel(view.get());
  EXPECT_EQ(view->zoom2D, 1);
  EXPECT_EQ(view->offset2D[0], 0);
  EXPECT_EQ(view->offset2D[1], 0);
}

TEST_F(PerspModeNavTest, ADragsValueWaitsForARecentLogMessage) {
  // The status line shows the drag's value, unless a log message was
  // written in the last three seconds (it stays readable).
  static std::string status;
  // The string is static so that the lambda below can write to it without a capture; it keeps its
  // text when the test is repeated in one process.
  status.clear();
  StatusLineHook hook;
  hook.show = [](const char* text) { status = text; };
  ErrorLog::SetStatusLine(hook);
  ErrorLog log;
  ErrorLog::InitAt(&log, "/nonexistent-folder/log.txt", false);
  // The log is a local object, so the global pointer has to be put back before the test ends or it
  // would dangle.
  ErrorLog* saved = TheErrorLog;
  TheErrorLog = &log;
  PerspectMode* m = Mode("Field of view");
  DragOnce(m, 50, 50, 50, 60);
  EXPECT_EQ(status, "Field of view: 61.00 deg");
  // Clears the first drag's text, so that an empty status afterwards proves the second drag showed
  // nothing. That drag has to follow the message within the three seconds.
  status.clear();
  ErrorLog::Log(&log, "a message");
  DragOnce(m, 50, 50, 50, 60);
  EXPECT_EQ(status, "");
  TheErrorLog = saved;
  ErrorLog::SetStatusLine(StatusLineHook{});
}

}  // namespace
