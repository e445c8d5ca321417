// The graph editor's view navigation under the test display: the view zoom
// and its floor, the right click's menu, the current-frame drag's
// auto-scroll, the zoom rectangle, the gutter with the number zone, the
// node list's offsets and the trackers-at-frame status text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/chantracker.h"
#include "graph/editor/gredit.h"
#include "graph/tests/greditfixture.h"
#include "graph/tests/statuscapture.h"
#include "platform/cursor.h"
#include "tracker/access/trackeraxs.h"

namespace {

class GreditNavTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    e = OpenGraphs();
    ASSERT_NE(e, nullptr);
  }
  void TearDown() override {
    if (e->dragMode) e->MouseDispatch(e->hwnd, WM_CAPTURECHANGED, 0, 0);
    GreditWindowTest::TearDown();
  }
  // A press through the dispatcher at a client point (y downwards).
  void Press(UINT msg, int x, int y, WPARAM keys = 0) { e->MouseDispatch(e->hwnd, msg, keys, MAKELPARAM(x, y)); }
  void Move(int x, int y) { e->NavDrag(e->dragMode, WM_MOUSEMOVE, 0, x, y); }
  POINT Pointer() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
  }
  void PutPointer(int x, int y) {
    POINT p{x, y};
    ClientToScreen(e->hwnd, &p);
    SetCursorPos(p.x, p.y);
  }
  int CanvasY() { return e->clientH - 1 - (e->canvas.top + e->canvas.bottom) / 2; }
  Gredit* e = nullptr;
};

TEST_F(GreditNavTest, ARightDragZoomsAboutThePressFrameAndPutsThePointerBack) {
  e->pixPerFrame = 8;
  e->timeOffset = 0;
  const int x = static_cast<int>(e->FrameToX(40)), y = CanvasY() - 100;
  PutPointer(x, y);
  const POINT before = Pointer();
  Press(WM_RBUTTONDOWN, x, y);
  ASSERT_EQ(e->dragMode, 8);
  Move(x + 3, y + 4);  // within the slop: nothing yet
  EXPECT_EQ(e->pixPerFrame, 8);
  Move(x, y + 200);
  EXPECT_NEAR(e->pixPerFrame, 16, 1e-9) << "200 pixels down double the scale";
  EXPECT_NEAR(e->FrameToX(40), x, 1e-6) << "the press frame keeps its place";
  PutPointer(x + 50, y + 50);
  Press(WM_RBUTTONUP, x, y + 200);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(Pointer().x, before.x);
  EXPECT_EQ(Pointer().y, before.y);
}

TEST_F(GreditNavTest, ARightClickWithoutMovementOpensTheCanvasMenuAndLeavesThePointer) {
  const int x = (e->canvas.left + e->canvas.right) / 2, y = CanvasY();
  PutPointer(x + 7, y + 9);
  const POINT before = Pointer();
  e->popupPoint = POINT{-1, -1};
  Press(WM_RBUTTONDOWN, x, y);
  Move(x + 4, y - 4);  // exactly 4 does not count
  Press(WM_RBUTTONUP, x + 4, y - 4);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(e->popupPoint.x, x + 4);
  EXPECT_EQ(e->popupPoint.y, y - 4);
  EXPECT_EQ(Pointer().x, before.x);
  EXPECT_EQ(Pointer().y, before.y);
}

// Zooming out without end (the pointer wraps at the screen's edge) stops
// at a real floor, and frames under the pointer stay frames of the range.
TEST_F(GreditNavTest, ZoomingOutStopsAtARealFloorAndFramesStayInTheRange) {
  const int x = (e->canvas.left + e->canvas.right) / 2, y = CanvasY();
  Press(WM_RBUTTONDOWN, x, y);
  for (int step = 1; step <= 40; ++step) Move(x, y - 100 * step);
  const double floor = e->CanvasWidth() / (40.0 * 100);
  EXPECT_NEAR(e->pixPerFrame, floor, 1e-12);
  Press(WM_RBUTTONUP, x, y - 4000);
  e->pixPerFrame = 1e-300;
  for (double px : {-1e6, 0.0, 1e6}) {
    const int f = e->FrameUnder(px);
    EXPECT_GE(f, 0) << px;
    EXPECT_LE(f, 99) << px;
  }
}

// Over a range of two billion frames the range's own floor is far below
// anything a pixel can show: the zoom stops at a millionth of a pixel.
TEST_F(GreditNavTest, ZoomingOutOverAHugeRangeStopsAtAMillionthOfAPixel) {
  scene.SetInt(2000000000, A_SHOT, 0, ShotF::Stop);
  const int x = (e->canvas.left + e->canvas.right) / 2, y = CanvasY();
  Press(WM_RBUTTONDOWN, x, y);
  for (int step = 1; step <= 100; ++step) Move(x, y - 100 * step);
  EXPECT_DOUBLE_EQ(e->pixPerFrame, 1e-6);
  Press(WM_RBUTTONUP, x, y - 10000);
}

TEST_F(GreditNavTest, TheCurrentFrameAutoScrollsLeftOfTheCanvasAndStopsInsideTheMargin) {
  e->pixPerFrame = 20;
  e->timeOffset = 1000;  // frame 50 at the canvas's left edge
  scene.currentFrame = 60;
  const int y = CanvasY();
  e->StartCurrentFrameDrag(e->hwnd, static_cast<int>(e->FrameToX(60)), y);
  const int outside = e->canvas.left - 25;
  Move(outside, y);
  EXPECT_TRUE(e->autoScroll);
  EXPECT_EQ(scene.currentFrame, 60) << "far outside only the timer moves it";
  PutPointer(outside, y);
  for (int tick = 1; tick <= 3; ++tick) {
    e->NavDrag(7, WM_TIMER, 25, outside, y);
    EXPECT_DOUBLE_EQ(e->timeOffset, 1000 - 20.0 * tick) << tick;
    EXPECT_EQ(scene.currentFrame, static_cast<int>(std::nearbyint(e->XToFrame(e->canvas.left)))) << tick;
  }
  EXPECT_EQ(scene.currentFrame, 47);
  Move(e->canvas.left - 14, y);
  EXPECT_FALSE(e->autoScroll);
  EXPECT_EQ(scene.currentFrame, 46);
  // Ticks of another timer do nothing.
  e->NavDrag(7, WM_TIMER, 2, outside, y);
  EXPECT_DOUBLE_EQ(e->timeOffset, 940);
  // A right press cancels: the frame the drag began with comes back.
  Press(WM_RBUTTONDOWN, e->canvas.left, y);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(scene.currentFrame, 60);
}

TEST_F(GreditNavTest, AZoomRectangleShowsTheWholeFramesItSpans) {
  e->canvasMode = 6;
  e->pixPerFrame = 8;
  e->timeOffset = 0;
  const int y = CanvasY();
  const int x0 = static_cast<int>(std::lround(e->FrameToX(10.2))), x1 = static_cast<int>(std::lround(e->FrameToX(19.7)));
  Press(WM_LBUTTONDOWN, x0, y - 30);
  ASSERT_EQ(e->dragMode, 106);
  Move(x0 + 2, y - 28);
  EXPECT_FALSE(e->boxActive) << "within 4 pixels no rectangle";
  Move(x1, y + 30);
  EXPECT_TRUE(e->boxActive);
  Press(WM_LBUTTONUP, x1, y + 30);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_FALSE(e->boxActive);
  EXPECT_NEAR(e->pixPerFrame, e->CanvasWidth() / 11, 1e-9);
  // The offset is a whole pixel.
  EXPECT_NEAR(e->XToFrame(e->canvas.left), 10, 0.02);
  EXPECT_NEAR(e->XToFrame(e->canvas.left + e->CanvasWidth()), 21, 0.02) << "10 to 20, each a whole frame";
}

TEST_F(GreditNavTest, TheGutterWithTheNumberZoneMovesItWithin60To260) {
  e->showNumberZone = 1;
  e->Layout(e->hwnd);
  const int g = e->gutterX, n = e->numZoneWid;
  const int x = (e->gutter.left + e->gutter.right) / 2, y = CanvasY();
  struct Step {
    int dx, zone;
  } const steps[] = {{40, n + 40}, {500, 260}, {-500, 60}};
  Press(WM_LBUTTONDOWN, x, y);
  ASSERT_EQ(e->dragMode, 12);
  for (const Step& s : steps) {
    Move(x + s.dx, y);
    EXPECT_EQ(e->numZoneWid, s.zone) << s.dx;
    EXPECT_EQ(e->gutterX, g + (s.zone - n)) << "the gutter moves only as much";
  }
  Press(WM_CAPTURECHANGED, x, y);
  EXPECT_EQ(e->gutterX, g);
  EXPECT_EQ(e->numZoneWid, n);
  // Without the number zone the gutter itself moves, inside the window.
  e->showNumberZone = 0;
  e->Layout(e->hwnd);
  const int g2 = e->gutterX;
  Press(WM_LBUTTONDOWN, (e->gutter.left + e->gutter.right) / 2, y);
  Move((e->gutter.left + e->gutter.right) / 2 - 5000, y);
  EXPECT_EQ(e->gutterX, 58);
  Press(WM_LBUTTONUP, 0, y);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(e->gutterX, 58) << "the release keeps it";
  (void)g2;
}

TEST_F(GreditNavTest, TheListDividerKeepsRoomForTheNumberZoneAndTheCanvas) {
  e->showNumberZone = 1;
  e->Layout(e->hwnd);
  const int g = e->gutterX, n = e->numZoneWid;
  const int x = (e->numberSplit.left + e->numberSplit.right) / 2, y = CanvasY();
  Press(WM_LBUTTONDOWN, x, y);
  ASSERT_EQ(e->dragMode, 14);
  struct Step {
    int dx, gutter;
  } const steps[] = {{30, g + 30}, {-5000, n + 58}, {5000, e->clientW - 58}};
  for (const Step& s : steps) {
    Move(x + s.dx, y);
    EXPECT_EQ(e->gutterX, s.gutter) << s.dx;
    EXPECT_EQ(e->numZoneWid, n) << s.dx;
  }
  Press(WM_RBUTTONDOWN, x, y);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(e->gutterX, g);
}

// The thumb lights while the pointer is on it; a tick of its timer clears
// it once the pointer has gone, wherever it went.
TEST_F(GreditNavTest, TheThumbsHoverEndsOnATickAfterThePointerLeft) {
  const RECT& bar = e->listScroll;
  e->thumb = RECT{bar.left, bar.top - 60, bar.right, bar.top - 20};
  const int x = (bar.left + bar.right) / 2, onThumb = e->clientH - 1 - (bar.top - 40);
  PutPointer(x, onThumb);
  e->MouseDispatch(e->hwnd, WM_MOUSEMOVE, 0, 0);
  EXPECT_TRUE(e->overThumb);
  e->MouseDispatch(e->hwnd, WM_TIMER, 2, 0);
  EXPECT_TRUE(e->overThumb) << "still on the thumb";
  PutPointer((e->canvas.left + e->canvas.right) / 2, CanvasY());
  e->MouseDispatch(e->hwnd, WM_TIMER, 2, 0);
  EXPECT_FALSE(e->overThumb);
}

TEST_F(GreditNavTest, TheListsThumbDragsAndPagesALongList) {
  for (int i = 0; i < 80; ++i) scene.CreateTracker(cam.row);
  scene.SyncCache();
  ChannelRoot* root = e->GetRoot();
  root->Child(kForkTrackers)->SetExposed(e->view, true);
  delete root;
  SendMessage(e->hwnd, WM_PAINT, 0, 0);  // the thumb is placed when the list is drawn
  ASSERT_GE(e->thumb.right, e->thumb.left) << "a long list has a thumb";
  const RECT& bar = e->listScroll;
  const int rows = e->ListRows(), barHeight = bar.top - bar.bottom;
  const int low = -18 * (rows - barHeight / 18);
  ASSERT_LT(low, 0);
  const int x = (bar.left + bar.right) / 2;
  const int onThumb = e->clientH - 1 - (e->thumb.top + e->thumb.bottom) / 2;
  Press(WM_LBUTTONDOWN, x, onThumb);
  ASSERT_EQ(e->dragMode, 3);
  Move(x, onThumb + 10);
  EXPECT_EQ(e->yOffset, std::max(low, -static_cast<int>(std::nearbyint(10.0 * 18 * rows / barHeight))));
  Move(x, onThumb + 5000);
  EXPECT_EQ(e->yOffset, low) << "not past the last page";
  Press(WM_LBUTTONUP, x, onThumb);
  EXPECT_EQ(e->dragMode, 0);
  // Below the thumb pages down by the rows the bar holds.
  e->yOffset = 0;
  SendMessage(e->hwnd, WM_PAINT, 0, 0);
  Press(WM_LBUTTONDOWN, x, e->clientH - 1 - (bar.bottom + 2));
  EXPECT_EQ(e->yOffset, std::max(low, -18 * (barHeight / 18)));
}

TEST_F(GreditNavTest, ListOffsetsStayBetweenTheLastPageAndZero) {
  const int x = (e->list.left + e->list.right) / 2, y = e->clientH - 1 - (e->list.top + e->list.bottom) / 2;
  Press(WM_MBUTTONDOWN, x, y);
  ASSERT_EQ(e->dragMode, 2);
  Move(x + 300, y + 300);
  EXPECT_EQ(e->xOffset, 0);
  EXPECT_EQ(e->yOffset, 0);
  Move(x - 30, y - 5000);
  EXPECT_EQ(e->xOffset, -30);
  const int rows = e->ListRows();
  const int low = -18 * std::max(0, rows - (e->list.top - e->list.bottom) / 18);
  EXPECT_EQ(e->yOffset, std::min(0, low));
  Press(WM_MBUTTONUP, x, y);
  EXPECT_EQ(e->dragMode, 0);
  // The scroll bar's right press goes back to the top.
  e->yOffset = -36;
  const int bx = (e->listScroll.left + e->listScroll.right) / 2;
  Press(WM_RBUTTONDOWN, bx, y);
  EXPECT_EQ(e->yOffset, 0);
}

TEST_F(GreditNavTest, TheTimeBarAsAScrollBarPagesResetsAndDragsTheFrame) {
  e->showTimeSlider = 0;
  e->pixPerFrame = 20;
  e->timeOffset = 1000;  // frames 50 to about 78 visible
  scene.currentFrame = 60;
  const int y = e->clientH - 1 - (e->timeWidget.top + e->timeWidget.bottom) / 2;
  const double width = e->CanvasWidth();
  struct Step {
    const char* what;
    UINT msg;
    double x;  // on the bar: a frame's place
    double offset;
  } const steps[] = {
      {"left of the thumb pages back", WM_LBUTTONDOWN, 5, 1000 - width},
      {"right of the thumb pages forward", WM_LBUTTONDOWN, 95, 1000},
      {"a right press shows the whole range", WM_RBUTTONDOWN, 40, 0},
  };
  for (const Step& st : steps) {
    Press(st.msg, static_cast<int>(e->ScrollBarX(st.x, 0, 99)), y);
    EXPECT_EQ(e->dragMode, 0) << st.what;
    if (st.offset == 0) {
      EXPECT_NEAR(e->pixPerFrame, std::clamp(width / 100, 1e-6, width), 1e-9) << st.what;
    } else {
      EXPECT_NEAR(e->timeOffset, std::nearbyint(st.offset), 1) << st.what;
    }
  }
  // Pressing on the current frame's place drags the frame along the bar.
  Press(WM_LBUTTONDOWN, static_cast<int>(e->ScrollBarX(60, 0, 99)), y);
  ASSERT_EQ(e->dragMode, 9);
  Move(static_cast<int>(e->ScrollBarX(30, 0, 99)), y);
  EXPECT_NEAR(scene.currentFrame, 30, 1);
  Press(WM_RBUTTONDOWN, 0, y);
  EXPECT_EQ(scene.currentFrame, 60) << "cancelled";
}

TEST_F(GreditNavTest, AControlMiddlePressScrubsTimeUntilTheMiddleRelease) {
  const int x = (e->canvas.left + e->canvas.right) / 2, y = CanvasY();
  PutPointer(x, y);
  Press(WM_MBUTTONDOWN, x, y, MK_CONTROL);
  EXPECT_EQ(e->dragMode, 55);
  EXPECT_EQ(e->TimeScrub::window, e->hwnd);
  Press(WM_MBUTTONUP, x, y);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_EQ(e->TimeScrub::window, nullptr);
}

TEST_F(GreditNavTest, SettingTheFrameKeepsItBetween15And85PercentOfTheCanvas) {
  e->pixPerFrame = 20;
  e->timeOffset = 0;
  const double right = 0.15 * e->canvas.left + 0.85 * e->canvas.right;
  e->SetFrame(80);
  EXPECT_EQ(scene.currentFrame, 80);
  EXPECT_NEAR(e->FrameToX(80), right, 1);
  // Near the start the view stops at the range's first frame.
  e->SetFrame(2);
  EXPECT_EQ(scene.currentFrame, 2);
  EXPECT_EQ(e->timeOffset, 0);
}

TEST_F(GreditNavTest, AValuePanMovesTheDrawnCurvesAndItsCancelPutsThemBack) {
  const int t = scene.CreateTracker(cam.row);
  scene.SyncCache();
  scene.SetEnable(t, 0, true);
  for (int f = 0; f <= 99; ++f) scene.SetPos2D(t, f, 7, 0.001 * f * f, 0, true, 0.5);
  scene.SetSelected(t, 1);  // a selected tracker's curves show
  ChannelRoot* root = e->GetRoot();
  root->Child(kForkTrackers)->SetExposed(e->view, true);
  ChannelNode* node = root->Child(kForkTrackers)->Child(root->Child(kForkTrackers)->TkIdx(t));
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->IsChannelDrawn(e->view, kTkUVel));
  const int k = node->GetChannelOffsetIndex(kTkUVel);
  delete root;
  const double before = e->PanOffset(k);
  e->canvasMode = 6;
  const int x = (e->canvas.left + e->canvas.right) / 2, y = CanvasY();
  Press(WM_MBUTTONDOWN, x, y);
  ASSERT_EQ(e->dragMode, 13);
  Move(x, y + 30);
  const double h = e->canvas.top - e->canvas.bottom;
  EXPECT_NEAR(e->PanOffset(k), before - 30 * 1.04 / h, 1e-9) << "the curves follow the pointer down";
  Move(x, y + 10);
  EXPECT_NEAR(e->PanOffset(k), before - 10 * 1.04 / h, 1e-9);
  Press(WM_CAPTURECHANGED, x, y);
  EXPECT_EQ(e->dragMode, 0);
  EXPECT_NEAR(e->PanOffset(k), before, 1e-9);
}

TEST_F(GreditNavTest, TrackerCountsAtTheFrameBySolvedAndWantedFar) {
  struct Tracker {
    int from, to;  // tracked frames
    int solved, isFar, wantFar;
  } const trackers[] = {
      {0, 99, 1, 1, 0},   // solved far
      {0, 99, 1, 0, 1},   // solved near: its wish no longer counts
      {0, 99, 0, 0, 1},   // unsolved, wanted far
      {0, 99, 0, 1, 0},   // unsolved: a stale far flag does not count
      {0, 50, 0, 0, 0},   // ends at 50: not ongoing at 50
  };
  for (const Tracker& t : trackers) {
    const int row = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(row, t.from, true);
    if (t.to < 99) scene.SetEnable(row, t.to + 1, false);
    for (int f = t.from; f <= t.to; ++f) scene.SetPos2D(row, f, 7, 0, 0, true, 0.5);
    scene.SetInt(t.solved, A_TRACKER, row, TrkF::SolveState);
    scene.SetInt(t.isFar, A_TRACKER, row, TrkF::IsFar);
    scene.SetInt(t.wantFar, A_TRACKER, row, TrkF::FarRequest);
  }
  struct Case {
    int frame;
    const char* text;
  } const cases[] = {
      {50, "Frame 50:  2 normal, 2 far, ongoing trackers"},
      {49, "Frame 49:  3 normal, 2 far, ongoing trackers"},
      {99, "Frame 99:  2 normal, 2 far, ongoing trackers"},  // the last frame needs itself only
      {100, ""},
      {-1, ""},
  };
  const int offset = scene.GetShotFrameUIOffset(0);
  for (const Case& c : cases) {
    scene.currentFrame = c.frame;
    Str text;
    const bool shown = FrameTrackerCountsText(&scene, &text);
    std::string expected = c.text;
    if (*c.text) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "Frame %d:%s", c.frame + offset, std::strchr(c.text, ':') + 1);
      expected = buf;
    }
    EXPECT_EQ(shown, *c.text != 0) << c.frame;
    EXPECT_EQ(std::string(text.Text()), expected) << c.frame;
  }
  // Outside the shot the line is cleared.
  StatusCapture status("greditnav_status_log.txt");
  scene.currentFrame = 10;
  e->ShowFrameTrackerCounts(0);
  EXPECT_NE(StatusCapture::Last(), "");
  scene.currentFrame = 200;
  e->ShowFrameTrackerCounts(0);
  EXPECT_EQ(StatusCapture::Last(), "");
}

}  // namespace
