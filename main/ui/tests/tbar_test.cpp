// The time bar: its scale and steps, the marker and frame drags, the shot
// handle drags, the wheel zoom, the resize and the menu's checks.
#include "ui/panels/tbar.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "core/base/globals.h"
#include "curves/access/flexthing.h"
#include "geoh/access/geohfields.h"
#include "mesh/data/meshrow.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/tests/accessvalue.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/tests/shot.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/thing.h"
#include "testing/testutil.h"
#include "ui/tests/scenetest.h"
#include "ui/vucache.h"
#include "ui/panels/winproc.h"

namespace {

TEST(TimeBarSteps, MajorAndMinorSteps) {
  const struct {
    double ppf;
    int label, major, minor;
  } cases[] = {
      {10, 30, 5, 1},    {10, 29, 5, 1},   {10, 31, 5, 1},     {1, 30, 50, 10},   {0.1, 30, 500, 100},
      {100, 30, 1, 0},   {17, 30, 5, 1},   {3.4, 30, 20, 10},  {0.34, 30, 200, 100}, {0.03, 30, 2000, 1000},
      {1e-12, 30, 1000000000, 500000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeBarMajorStep(c.ppf, c.label), c.major) << c.ppf << " " << c.label;
    EXPECT_EQ(TimeBarMinorStep(c.major), c.minor) << c.major;
  }
}

class TimeBarTest : public SceneWindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterTimeBar();
  }
  void SetUp() override {
    SceneWindowTest::SetUp();
    Shot(0, 99, 100);
    main = Top(0, 0, 800, 200);
    scene->mainWindow = main;
    bar = CreateWindowEx(0, "TimeBar", "", kTimeBarStyle | WS_VISIBLE, 0, 0, 600, 30, main, nullptr, AppInstance,
                         scene.get());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(scene->timeBar, bar);
    scene->tbarPixelsPerFrame = 10;
    scene->tbarOffset = 0;
    scene->tbarWidth = 600;
  }
  void TearDown() override {
    if (IsWindow(bar)) DestroyWindow(bar);
    SceneWindowTest::TearDown();
  }
  void Shot(int start, int stop, int frames) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(frames, A_SHOT, scene->activeShot, ShotF::FrameCount);
    scene->SetInt(start, A_SHOT, scene->activeShot, ShotF::Start);
    scene->SetInt(stop, A_SHOT, scene->activeShot, ShotF::Stop);
    scene->Accept("shot");
    scene->playStart = start;
    scene->playStop = stop;
  }
  int Start() { return scene->GetInt(A_SHOT, scene->activeShot, ShotF::Start); }
  int Stop() { return scene->GetInt(A_SHOT, scene->activeShot, ShotF::Stop); }
  void Send(UINT msg, WPARAM keys, int x, int y) { SendMessage(bar, msg, keys, MAKELPARAM(x, y)); }

  HWND main = nullptr, bar = nullptr;
};

TEST_F(TimeBarTest, AMarkerIsGrabbedOnlyInTheUpperThird) {
  scene->playStart = 20;  // x(20) = 200
  scene->currentFrame = 50;
  EXPECT_EQ(TimeBarMarkerAt(scene.get(), 203, 9, 30), kTbarPlayStart);
  EXPECT_EQ(TimeBarMarkerAt(scene.get(), 203, 11, 30), 0);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 203, 5);
  EXPECT_EQ(scene->tbarDragMode, kTbarPlayStart);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 305, 5);
  EXPECT_EQ(scene->playStart, 30);
  EXPECT_EQ(scene->currentFrame, 30);
  Send(WM_LBUTTONUP, 0, 305, 5);
  EXPECT_EQ(scene->tbarDragMode, kTbarIdle);

  Send(WM_LBUTTONDOWN, MK_LBUTTON, 303, 25);  // the lower part sets the frame
  EXPECT_EQ(scene->tbarDragMode, kTbarFrame);
  EXPECT_EQ(scene->currentFrame, 30);
  EXPECT_EQ(scene->playStart, 30);
  Send(WM_LBUTTONUP, 0, 303, 25);
  EXPECT_EQ(scene->prefetch_disable_count, 0);
}

TEST_F(TimeBarTest, ARightButtonReleaseRestoresTheFrame) {
  scene->currentFrame = 7;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 405, 20);
  EXPECT_EQ(scene->currentFrame, 40);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 455, 20);
  EXPECT_EQ(scene->currentFrame, 45);
  EXPECT_EQ(scene->prefetch_disable_count, 1);
  Send(WM_RBUTTONUP, MK_LBUTTON, 455, 20);
  EXPECT_EQ(scene->currentFrame, 7);
  EXPECT_EQ(scene->tbarDragMode, kTbarIdle);
  EXPECT_EQ(scene->prefetch_disable_count, 0);

  // A marker drag undone the same way by a loss of the capture.
  scene->playStop = 80;  // the end marker sits left of x(81) = 810
  scene->tbarOffset = -300;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 508, 2);
  ASSERT_EQ(scene->tbarDragMode, kTbarPlayEnd);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 405, 2);
  EXPECT_EQ(scene->playStop, 70);
  Send(WM_CAPTURECHANGED, 0, 0, 0);
  EXPECT_EQ(scene->playStop, 80);
}

TEST_F(TimeBarTest, ShiftWheelZoomsBySquareRootOfTwoUpToForty) {
  scene->tbarPixelsPerFrame = 1;
  for (int i = 0; i < 10; ++i) TimeBarWheel(scene.get(), 120, 300, true);
  EXPECT_NEAR(scene->tbarPixelsPerFrame, 32, 1e-9);
  TimeBarWheel(scene.get(), 120, 300, true);
  EXPECT_EQ(scene->tbarPixelsPerFrame, 40);
  // Half notches add up; zooming out stops at 40 / shot length.
  TimeBarWheel(scene.get(), -60, 300, true);
  EXPECT_EQ(scene->tbarPixelsPerFrame, 40);
  TimeBarWheel(scene.get(), -60, 300, true);
  EXPECT_NEAR(scene->tbarPixelsPerFrame, 40 / std::sqrt(2.0), 1e-9);
  for (int i = 0; i < 30; ++i) TimeBarWheel(scene.get(), -120, 300, true);
  EXPECT_NEAR(scene->tbarPixelsPerFrame, 0.4, 1e-12);
}

TEST_F(TimeBarTest, WheelStepsTheFrameAndKeepsItVisible) {
  scene->currentFrame = 59;  // x(60) = 600, the right edge
  TimeBarWheel(scene.get(), 240, 10, false);
  EXPECT_EQ(scene->currentFrame, 61);
  EXPECT_EQ(TimeBarX(scene.get(), 62), 600);
  TimeBarWheel(scene.get(), -120 * 200, 10, false);
  EXPECT_EQ(scene->currentFrame, 0);
}

TEST_F(TimeBarTest, ShiftDragOfTheShotStartStopsAtTheStop) {
  Shot(10, 50, 100);
  scene->playStart = 10;
  scene->playStop = 30;
  Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 102, 20);
  ASSERT_EQ(scene->tbarDragMode, kTbarShotStart);
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 405, 20);
  EXPECT_EQ(Start(), 40);
  EXPECT_EQ(scene->playStart, 40);  // it sat on the old start
  EXPECT_EQ(scene->playStop, 40);
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 595, 20);
  EXPECT_EQ(Start(), 50);
  Send(WM_LBUTTONUP, 0, 595, 20);
  Str label;
  ASSERT_TRUE(scene->DescribeUndo(&label, 0));
  EXPECT_STREQ(label.Text(), "Shot Start");
  EXPECT_GE(scene->playStart, Start());
}

TEST_F(TimeBarTest, ControlShiftDragLengthensTheShot) {
  Shot(0, 49, 50);
  Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 500, 20);
  ASSERT_EQ(scene->tbarDragMode, kTbarShotEnd);
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 705, 20);
  EXPECT_EQ(Stop(), 49);  // without Control the end stops at the last frame
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT | MK_CONTROL, 705, 20);
  EXPECT_EQ(Stop(), 69);
  EXPECT_EQ(scene->GetInt(A_SHOT, scene->activeShot, ShotF::FrameCount), 70);
  EXPECT_EQ(scene->playStop, 69);
  // A right-button release takes it all back.
  Send(WM_RBUTTONUP, MK_LBUTTON, 705, 20);
  EXPECT_EQ(Stop(), 49);
  EXPECT_EQ(scene->GetInt(A_SHOT, scene->activeShot, ShotF::FrameCount), 50);
}

TEST_F(TimeBarTest, ScaleShowsTheWholeShotEvenWhenStartPassesStop) {
  Shot(20, 69, 100);
  ComputeTimeBarScale(scene.get());
  EXPECT_EQ(scene->tbarPixelsPerFrame, 12);
  EXPECT_EQ(TimeBarX(scene.get(), 20), 0);
  EXPECT_EQ(TimeBarX(scene.get(), 70), 600);
  Shot(30, 10, 100);
  ComputeTimeBarScale(scene.get());
  EXPECT_EQ(scene->tbarPixelsPerFrame, 600);
  EXPECT_EQ(TimeBarX(scene.get(), 30), 0);
}

TEST_F(TimeBarTest, ResizingKeepsTheVisibleFrames) {
  scene->tbarOffset = -100;  // frames 10 to 70 visible
  MoveWindow(bar, 0, 0, 300, 30, TRUE);
  EXPECT_EQ(scene->tbarPixelsPerFrame, 5);
  EXPECT_EQ(TimeBarFrameAt(scene.get(), 0), 10);
  EXPECT_EQ(TimeBarFrameAt(scene.get(), 299), 69);
}

TEST_F(TimeBarTest, MenuChecksTheBackground) {
  for (int background : {0, 1}) {
    scene->timeBarBackground = background;
    HMENU menu = TimeBarMenu(scene.get());
    ASSERT_NE(menu, nullptr);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfo(menu, 40586, FALSE, &info));
    EXPECT_EQ((info.fState & MFS_CHECKED) != 0, background == 0);
    ASSERT_TRUE(GetMenuItemInfo(menu, 40587, FALSE, &info));
    EXPECT_EQ((info.fState & MFS_CHECKED) != 0, background == 1);
  }
}

// Shift+F10 and the Menu key open the bar's menu at the current frame,
// scrolled into view where it lay off the bar: the menu's commands that act
// on the frame clicked act on it.
TEST_F(TimeBarTest, TheKeyboardOpensTheMenuAtTheCurrentFrame) {
  ShowWindow(main, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(main->parentNSWindow); }));
  const struct {
    int frame, offset;
  } kCases[] = {{5, 0}, {0, 0}, {90, 0}, {2, -300}, {99, -1000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.frame);
    scene->currentFrame = c.frame;
    scene->tbarOffset = c.offset;
    scene->tbarClickX = -1;
    SetFocus(bar);
    EXPECT_TRUE(OpenContextMenuByKey(bar));
    GtkWidget* shown = OpenPopupMenuWidget();
    ASSERT_NE(shown, nullptr) << "no menu opened";
    EXPECT_EQ(TimeBarFrameAt(scene.get(), scene->tbarClickX), c.frame);
    EXPECT_GE(TimeBarX(scene.get(), c.frame), 0);
    EXPECT_LE(TimeBarX(scene.get(), c.frame + 1), 600);
    EXPECT_EQ(scene->currentFrame, c.frame);
    EXPECT_EQ(scene->tbarDragMode, kTbarIdle);
    EXPECT_EQ(GetCapture(), nullptr);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
    RunUntil([] { return OpenPopupMenuWidget() == nullptr; });
  }
}

}  // namespace

namespace {

Rgb Colour(int index) {
  const COLORREF c = static_cast<COLORREF>(PrefColor(index));
  return Rgb{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4;
}

// Every layer drawn, straight and through the back buffer: both ways show
// the same picture (smoothed edges may round apart by a few levels); a selected tracker's key shows except with the feature
// panel open; the coverage background replaces the cache status.
TEST_F(TimeBarTest, PaintsEveryLayer) {
  ShowWindow(main, SW_SHOW);
  scene->Begin(QM_BEGIN_TAG);
  const int t = scene->CreateTracker(scene->activeObject.row);
  scene->SetPos2D(t, 12, kTrkEnabled | kTrkValid | kTrkKey, 0.5, 0.5, false, 1.0);  // a tracked key
  scene->SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene->SetSelected(t, 1);
  scene->Accept("tracker");
  scene->currentFrame = 30;
  ASSERT_NE(scene->GetPos2D(t, 12, nullptr, nullptr) & kTrkKey, 0);
  ASSERT_NE(scene->tbarBackDC, nullptr);
  ASSERT_NE(Colour(61), Colour(83));
  ASSERT_NE(Colour(329), Colour(83));
  auto paint = [&](unsigned flags) {
    scene->viewFlags = flags;
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(100);
    return std::make_unique<::Shot>(bar, 600, 30);
  };
  for (int panel : {4, 7})
    for (int background : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "panel " << panel << ", background " << background);
      scene->currentPanel = panel;
      scene->timeBarBackground = background;
      auto direct = paint(0), buffered = paint(0x2);
      ASSERT_TRUE(direct->Valid() && buffered->Valid());
      int differ = 0;  // below the labels, whose glyphs each surface smooths its own way
      for (int y = 14; y < 30; ++y)
        for (int x = 0; x < 600; ++x) differ += !Near(direct->At(x, y), buffered->At(x, y));
      EXPECT_EQ(differ, 0);
      const bool key = direct->At(125, 28) == Colour(61);  // inside frame 12's key
      EXPECT_EQ(key, panel != 7);
      EXPECT_EQ(direct->At(505, 15), background == 0 ? Colour(83) : Colour(329));  // frame 50
    }
  scene->currentPanel = -1;
}

// The keys and runs of the selected spline (roto panel), curve point,
// GeoH object and textured mesh (texture panel open): a key's triangle at
// (10 f + 5, 28), a run's fill at (10 f + 5, 15).
TEST_F(TimeBarTest, PaintsTheKeysAndRunsOfTheSelectedItem) {
  ShowWindow(main, SW_SHOW);
  scene->timeBarBackground = 0;
  scene->currentFrame = 90;
  scene->Begin(QM_BEGIN_TAG);
  const int spline = scene->CreateSpline(scene->activeShot, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
  scene->SetSplineEnabled(spline, 10, true);
  scene->SetSplineEnabled(spline, 20, false);
  const int curve = scene->NewCurve(scene->NewFlex());
  scene->InsertCurvePoint(curve, 0, 0);
  scene->SetCurvePoint(curve, 0, 40, 0.1, 0.2, true);
  const ObjRef geoh = scene->NewObject(1);
  scene->InitGeoHFields(geoh, kGeoHGroupAll);
  scene->SetInt(kGeoHSolverMode, A_OBJ, geoh.row, ObjF::SolverMode);
  HexKey solved{};
  solved.state = 2;
  for (int f = 30; f <= 35; ++f) scene->SetObjPathKey(geoh, f, &solved, kPathSolved);
  scene->SetGeoHKeyFrame(geoh, 32, 1);
  const int mesh = CreateMesh(scene.get());
  const uint32_t words[2] = {MakeEnable(50, true), MakeEnable(55, false)};
  scene->NewList(DT_ENABLE, &words[0], 4, A_MESH, mesh, MeshF::TexEnable);
  scene->Set(DT_ENABLE, &words[1], 4, A_MESH, mesh, MeshF::TexEnable, 1);
  scene->Accept("items");
  ASSERT_TRUE(scene->IsSplineKeyedAt(spline, 20));
  ASSERT_TRUE(scene->IsCurveKeyed(curve, 0, 40));
  const struct Case {
    const char* label;
    int kind, code, panel;
    bool texturePanel;
    int runFrame, runColour;  // -1: no run to see
    int keyFrame, keyColour;
  } cases[] = {
      {"spline", -1, -1, 8, false, 15, 29, 20, 61},
      {"curve point", KIND_CURVE, FlexThingCode(curve, 0), 4, false, -1, 0, 40, 61},
      {"GeoH object", KIND_OBJECT, geoh.row, 4, false, 33, 323, 32, 62},
      {"mesh, texture panel open", KIND_MESH, mesh, 4, true, 52, 33, 50, 61},
  };
  auto at = [&](int x, int y) {
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(100);
    ::Shot shot(bar, 600, 30);
    return shot.Valid() ? shot.At(x, y) : Rgb{-1, -1, -1};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(c.kind < 0 ? spline : -1, A_SCENE, ScnF::SelectedSpline);
    scene->SetInt(c.kind, A_SCENE, ScnF::SelectionKind);
    scene->SetInt(c.code, A_SCENE, ScnF::SelectionRow);
    scene->Accept("select");
    scene->currentPanel = c.panel;
    scene->texturePanel = c.texturePanel ? main : nullptr;
    if (c.runFrame >= 0) {
      EXPECT_EQ(at(10 * c.runFrame + 5, 15), Colour(c.runColour));
      EXPECT_EQ(at(10 * (c.runFrame + 10) + 5, 15), Colour(83)) << "past the run";
    }
    EXPECT_EQ(at(10 * c.keyFrame + 5, 28), Colour(c.keyColour));
    // Without its panel (the curve point: without its selection) nothing.
    if (c.kind == KIND_CURVE) {
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
      scene->Accept("deselect");
    }
    scene->currentPanel = c.panel == 8 ? 4 : 8;
    scene->texturePanel = nullptr;
    EXPECT_EQ(at(10 * c.keyFrame + 5, 28), Colour(83));
  }
  scene->currentPanel = -1;
}

}  // namespace

namespace {

// What the server shows: the current frame's cell over the uncached frames,
// and the colour beyond the shot's end.
TEST_F(TimeBarTest, CurrentFrameOverTheCacheStatus) {
  ShowWindow(main, SW_SHOW);
  Shot(0, 39, 100);
  scene->currentFrame = 30;
  scene->timeBarBackground = 0;
  ASSERT_NE(Colour(60), Colour(83));
  ASSERT_NE(Colour(83), Colour(278));
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump(100);
  ::Shot shot(bar, 600, 30);
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.At(305, 20), Colour(60));   // frame 30
  EXPECT_EQ(shot.At(255, 20), Colour(83));   // frame 25, not in the cache
  EXPECT_EQ(shot.At(455, 20), Colour(278));  // past the shot's stop
}

}  // namespace

namespace {

TEST_F(TimeBarTest, TheScaleAndSavedRangesTravelInTheViewState) {
  scene->tbarPixelsPerFrame = 7.5;
  scene->tbarOffset = -150;  // 20 frames
  scene->tbarSavedStart[1] = 12;
  scene->tbarSavedEnd[4] = 34;
  SendMessage(bar, WMU_SAVEVIEWSTATE, 0, 0);
  scene->tbarPixelsPerFrame = 1;
  scene->tbarOffset = 0;
  scene->tbarSavedStart[1] = 0;
  scene->tbarSavedEnd[4] = 0;
  SendMessage(bar, WMU_LOADVIEWSTATE, 0, 0);
  EXPECT_DOUBLE_EQ(scene->tbarPixelsPerFrame, 7.5);
  EXPECT_EQ(scene->tbarOffset, -150);
  EXPECT_EQ(scene->tbarSavedStart[1], 12);
  EXPECT_EQ(scene->tbarSavedEnd[4], 34);
}

}  // namespace

namespace {

// Key codes of the key events, as the window system gives them.
constexpr int kLeftKey = 123, kRightKey = 124, kUpKey = 126, kHomeKey = 115, kEndKey = 119, kPageUpKey = 116,
              kPageDownKey = 121, kEscapeKey = 53, kReturnKey = 36, kTabKey = 48;

bool Press(HWND top, int keyCode, uint32_t mods = 0, const char* chars = "") {
  MacKeyEvent key{top->nsWindow, keyCode, false, mods, chars};
  return DispatchKeyDown(key);
}

// Tab reaches the bar, which then works as a slider of the current frame
// (focused by the pointer, it leaves the keys to the key map):
// one frame, ten, the shot's ends, within the shot and kept in view; the
// keys it leaves (Tab, Shift+Tab, Escape, Return, Up) move no frame, and
// Tab and Shift+Tab move on.
TEST_F(TimeBarTest, TabReachesTheBarWhoseKeysMoveTheFrame) {
  HWND after = Child(main, 0, 40, 60, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  // The focus the pointer gives it (before any key moved the focus) leaves
  // the keys to the key map.
  SetFocus(bar);
  scene->currentFrame = 50;
  Press(main, kRightKey);
  EXPECT_EQ(scene->currentFrame, 50);
  EXPECT_EQ(SendMessage(bar, WM_GETDLGCODE, VK_RIGHT, 0), 0);
  SetFocus(after);
  ASSERT_TRUE(Press(main, kTabKey, 0, "\t"));
  ASSERT_EQ(GetFocus(), bar);
  const struct {
    int from, keyCode;
    const char* chars;
    int to;
  } cases[] = {
      {50, kRightKey, "", 51},    {50, kLeftKey, "", 49},      {50, kPageDownKey, "", 60}, {50, kPageUpKey, "", 40},
      {50, kHomeKey, "", 0},      {50, kEndKey, "", 99},       {95, kPageDownKey, "", 99}, {4, kPageUpKey, "", 0},
      {0, kLeftKey, "", 0},       {99, kRightKey, "", 99},     {50, kEscapeKey, "\x1b", 50},
      {50, kReturnKey, "\r", 50}, {50, kUpKey, "", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.keyCode));
    scene->currentFrame = c.from;
    scene->tbarOffset = 0;
    Press(main, c.keyCode, 0, c.chars);
    EXPECT_EQ(scene->currentFrame, c.to);
    EXPECT_EQ(GetFocus(), bar);
    EXPECT_GE(TimeBarX(scene.get(), c.to), 0);
    EXPECT_LE(TimeBarX(scene.get(), c.to + 1), 600);
  }
  for (WPARAM key : {VK_TAB, VK_ESCAPE, VK_RETURN, VK_UP}) EXPECT_EQ(SendMessage(bar, WM_GETDLGCODE, key, 0), 0) << key;
  // Under a modal dialog (the main window held disabled) and during a drag
  // the keys move nothing.
  scene->currentFrame = 50;
  EnableWindow(main, FALSE);
  SendMessage(bar, WM_KEYDOWN, VK_RIGHT, 0);
  EnableWindow(main, TRUE);
  EXPECT_EQ(scene->currentFrame, 50);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 305, 20);
  SendMessage(bar, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(scene->currentFrame, 30);
  Send(WM_LBUTTONUP, 0, 305, 20);
  SetFocus(bar);
  ASSERT_TRUE(Press(main, kTabKey, 0, "\t"));
  EXPECT_EQ(GetFocus(), after);
  SetFocus(bar);
  ASSERT_TRUE(Press(main, kTabKey, kModShift, "\t"));
  EXPECT_EQ(GetFocus(), after);
}

// Every slider key, from both ends and beyond them, keeps the frame within
// a one-frame shot, a shot whose start has passed its stop, and a new
// scene with no imagery opened; a shot all in view is not scrolled.
TEST_F(TimeBarTest, TheSliderKeysKeepTheFrameInAnyShot) {
  HWND after = Child(main, 0, 40, 60, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  SetFocus(after);
  ASSERT_TRUE(Press(main, kTabKey, 0, "\t"));
  ASSERT_EQ(GetFocus(), bar);
  const struct {
    const char* what;
    int start, stop;  // -1: a new scene's own shot
    int low, high;    // the frames the keys may reach; -1: the shot's own
  } shots[] = {
      {"one frame", 7, 7, 7, 7},
      {"start past stop", 20, 10, 10, 20},
      {"a new scene", -1, -1, -1, -1},
  };
  const int keys[] = {kLeftKey, kRightKey, kPageUpKey, kPageDownKey, kHomeKey, kEndKey};
  for (const auto& sh : shots) {
    if (sh.start < 0) NewScene(scene.get());
    else Shot(sh.start, sh.stop, 100);
    const int low = sh.low < 0 ? Start() : sh.low, high = sh.high < 0 ? Stop() : sh.high;
    ASSERT_LE(low, high);
    ASSERT_LT(high, 50) << "the whole shot shows at ten pixels a frame";
    for (int from : {low - 1, low, high, high + 1}) {
      for (int key : keys) {
        SCOPED_TRACE(testing::Message() << sh.what << " from " << from << " key " << key);
        scene->currentFrame = from;
        scene->tbarPixelsPerFrame = 10;
        scene->tbarOffset = 0;
        Press(main, key);
        EXPECT_GE(scene->currentFrame, low);
        EXPECT_LE(scene->currentFrame, high);
        EXPECT_EQ(scene->tbarOffset, 0) << "scrolled past the shot";
      }
    }
  }
}

// A bar hidden and shown again (a room that hides it makes it anew) comes
// back just after the room bar, so Tab reaches it where it did.
TEST_F(TimeBarTest, ABarShownAgainKeepsItsPlaceInTheTabOrder) {
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  DestroyWindow(bar);
  HWND rooms = Child(main, 0, 0, 60, 20, stop);
  scene->roomTabBar = rooms;
  HWND after = Child(main, 0, 40, 60, 20, stop);
  ShowTimeBar(scene.get(), 1);
  bar = scene->timeBar;
  ASSERT_NE(bar, nullptr);
  ShowTimeBar(scene.get(), 0);
  EXPECT_EQ(scene->timeBar, nullptr);
  ShowTimeBar(scene.get(), 1);
  bar = scene->timeBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetWindow(rooms, GW_HWNDNEXT), bar);
  EXPECT_EQ(NextTabStopInWindow(main, rooms, false), bar);
  EXPECT_EQ(NextTabStopInWindow(main, bar, false), after);
  scene->roomTabBar = nullptr;
}

// A reader finds a slider named "Time Bar" whose value is the current frame
// as the bar numbers it, over the shot's frames, and hears it move.
TEST_F(TimeBarTest, AReaderReadsASliderOfTheShownFrame) {
  auto first1 = [](int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, kPrefFirst1);
    TheWFPStore->Accept("test preference");
  };
  first1(1);
  scene->currentFrame = 50;
  AtkObject* acc = gtk_widget_get_accessible(bar->nsView);
  EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_SLIDER);
  EXPECT_STREQ(atk_object_get_name(acc), "Time Bar");
  ASSERT_TRUE(ATK_IS_VALUE(acc));
  EXPECT_EQ(ReadAccessibleValue(acc).number, 51);
  EXPECT_EQ(ReadAccessibleValue(acc).text, "51");
  AtkRange* range = atk_value_get_range(ATK_VALUE(acc));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(atk_range_get_lower_limit(range), 1);
  EXPECT_EQ(atk_range_get_upper_limit(range), 100);
  atk_range_free(range);
  // A move is told as the bar draws it, once.
  int told = 0;
  g_signal_connect(acc, "notify::accessible-value",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); }), &told);
  NoteAccessibleState(bar);
  scene->currentFrame = 60;
  NoteAccessibleState(bar);
  NoteAccessibleState(bar);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReadAccessibleValue(acc).number, 61);
  g_signal_handlers_disconnect_by_data(acc, &told);
  first1(0);
}

}  // namespace
