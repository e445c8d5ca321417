// The graph editor window under the test display: its first settings, view
// numbers and the launch toggle, settings kept in the view state and
// clamped when read, the time axis over resizes and degenerate canvases,
// tree numbering and rows, tooltip and range texts, the zoom onto a band,
// and pixels of a paint read back. The grid steps, the value divisions, the
// scroll thumb, the number zone's text and the curve strips are checked
// without a window.
#include "graph/editor/gredit.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "graph/channel.h"
#include "graph/chanroot.h"
#include "graph/editor/greditpick.h"
#include "graph/keylist.h"
#include "graph/tests/greditfixture.h"
#include "platform/glview.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// ---- without a window ----

TEST(GreditGrid, TimeStepsFollowThePixelsPerFrameAndAlwaysEnd) {
  // The rows fit one rule: the minor step is the smallest of 1, 2 or 5 times a power of ten that
  // spans at least 50 pixels, and the major step is the next power of ten above it. At 24 pixels
  // per frame a step of 2 covers 48 pixels, too few, so 5 (120 pixels) is taken, with 10 as the
  // major step.
  struct Case {
    double ppf;
    int64_t minor, major;
  } const cases[] = {
      {100, 1, 10}, {0.5, 100, 1000}, {3, 20, 100}, {50, 1, 10}, {24, 5, 10}, {0.05, 1000, 10000},
  };
  for (const Case& c : cases) {
    int64_t minor = 0, major = 0;
    TimeGridSteps(c.ppf, &minor, &major);
    EXPECT_EQ(minor, c.minor) << c.ppf;
    EXPECT_EQ(major, c.major) << c.ppf;
  }
  // A zero, negative or NaN scale searched for ever before; it now ends with
  // a finite step.
  for (double ppf : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 1e-300}) {
    int64_t minor = 0, major = 0;
    TimeGridSteps(ppf, &minor, &major);
    // Just the sign and the order are checked: for 1e-300 the step that fills 50 pixels is far
    // beyond int64_t, so there is no exact value to expect.
    EXPECT_GE(minor, 1) << ppf;
    EXPECT_GT(major, minor) << ppf;
  }
}

TEST(GreditGrid, ValueDivisionsByCanvasHeight) {
  // The finite rows fit one division per 50 whole pixels and a quarter as many coarse ones, both
  // cut down to an integer and held at 1 or more: 600 gives 12 and 3, 90 gives 1, and 100 gives 2
  // with 2 / 4 raised to 1. Heights of zero, below zero or NaN must also end at 1, so that a
  // caller can divide by them.
  struct Case {
    double height;
    int n, m;
  } const cases[] = {
      {600, 12, 3},
      {90, 1, 1},
      {100, 2, 1},
      {1200, 24, 6},
      {0, 1, 1},
      {-40, 1, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1, 1},
  };
  for (const Case& c : cases) {
    int n = 0, m = 0;
    ValueGridDivisions(c.height, &n, &m);
    EXPECT_EQ(n, c.n) << c.height;
    EXPECT_EQ(m, c.m) << c.height;
  }
}

TEST(GreditList, ThumbSpansTheVisibleShareOfTheLines) {
  // 10 visible lines of 40, scrolled by one: 1/40 to 11/40 of the track.
  const int top = 181, bottom = 1;
  // The track is a pixel shorter than the box at both ends: from 180 down to 2, so 178 pixels. The
  // offset of -18 is one 18-pixel row scrolled away, which puts the thumb from 180 - 4.45 = 175.55
  // down to 180 - 48.95 - 1 = 130.05.
  const double track = (top - 1.0) - (bottom + 1.0);
  double upper = 0, lower = 0;
  ASSERT_TRUE(ScrollThumb(top, bottom, 40, -18, &upper, &lower));
  EXPECT_DOUBLE_EQ(upper, (top - 1) - track / 40);
  EXPECT_DOUBLE_EQ(lower, (top - 1) - track * 11 / 40 - 1);
  EXPECT_FALSE(ScrollThumb(top, bottom, 10, 0, &upper, &lower)) << "all lines visible: no thumb";
  // An empty list must be turned away before the division by its line count.
  EXPECT_FALSE(ScrollThumb(top, bottom, 0, 0, &upper, &lower));
}

TEST(GreditList, NumberZoneTexts) {
  // The text has six significant digits in the manner of %g, so 15000000 takes the exponent form.
  // Values as tiny as 3e-7 of either sign become a plain 0, where %g would print 3e-07 or -3e-07.
  const std::pair<double, const char*> cases[] = {
      {3e-7, "0"},    {-3e-7, "0"},       {15000000, "1.5e+07"},
      {1.25, "1.25"}, {-0.001, "-0.001"}, {123456789, "1.23457e+08"},
  };
  for (auto [value, text] : cases) {
    Str out;
    NumberZoneText(value, &out);
    EXPECT_STREQ(out.Text(), text) << value;
  }
}

TEST(GreditCurves, LoneSamplesDrawOneFrameSegments) {
  // Frames 5 and 9 have no neighbours with a status, so neither could form a line by itself. The
  // strips hold frame and value in turn: the sample 5 at frame 5 becomes (5, 5) to (6, 5), a level
  // segment one frame long.
  ChannelData d;
  d.Size(0, 12);
  for (int f : {5, 9}) {
    d.status[f] = 1;
    d.values[f] = static_cast<float>(f);
  }
  std::vector<std::vector<float>> strips;
  CurveStrips(d, &strips);
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_EQ(strips[0], (std::vector<float>{5, 5, 6, 5}));
  EXPECT_EQ(strips[1], (std::vector<float>{9, 9, 10, 9}));
  // With the gap filled, the same call must replace the old strips with one: five vertices of two
  // floats make the 10 checked below. The filling uses status 2 to show that a status other than 1
  // counts as a sample too.
  for (int f = 5; f <= 9; ++f) d.status[f] = 2;
  CurveStrips(d, &strips);
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0].size(), 10u) << "five joined samples, no extra vertex";
}

TEST(GreditIcons, TintPaintsTheHalvesAndKeepsAlpha) {
  // A 4 x 1 32-bit BMP: header of 54 bytes, then BGRA pixels.
  std::vector<unsigned char> bmp(54 + 16, 0);
  // The fields set are the little-endian low bytes of the pixel offset (54), the info header's
  // size (40), the width (4), the height (1), the planes (1) and the bits per pixel (32). The
  // other header bytes may stay zero, as these values fit in one byte.
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 4;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 32;
  // Each pixel gets its own alpha (0, 10, 20, 30), so a tint that overwrote or moved the alpha
  // would show.
  for (int i = 0; i < 4; ++i) bmp[54 + i * 4 + 3] = static_cast<unsigned char>(10 * i);
  const std::vector<unsigned char> out = TintIconStrip(bmp.data(), bmp.size(), 0x112233, 0x445566);
  ASSERT_EQ(out.size(), bmp.size());
  // Colours are 0x00BBGGRR as in a COLORREF, while the pixels are stored blue first, so 0x445566
  // is written as 44 55 66. The second colour argument paints the left half and the first one the
  // right half.
  const unsigned char left[3] = {0x44, 0x55, 0x66}, right[3] = {0x11, 0x22, 0x33};
  for (int i = 0; i < 4; ++i) {
    const unsigned char* want = i < 2 ? left : right;
    EXPECT_EQ(out[54 + i * 4], want[0]) << i;
    EXPECT_EQ(out[54 + i * 4 + 1], want[1]) << i;
    EXPECT_EQ(out[54 + i * 4 + 2], want[2]) << i;
    EXPECT_EQ(out[54 + i * 4 + 3], 10 * i) << "alpha kept";
  }
  bmp[28] = 24;
  // The check ends the process, so gtest runs the call in a child process and matches the message
  // there; the test itself goes on.
  EXPECT_DEATH(TintIconStrip(bmp.data(), bmp.size(), 0, 0), "biBitCount == 32");
}

// ---- with a window ----

TEST_F(GreditWindowTest, AFirstWindowStartsInGraphsModeWithValueSelectAndTheWideGutter) {
  Gredit* e = Open(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->graff, 1);
  EXPECT_EQ(e->canvasMode, 1) << "Value";
  EXPECT_EQ(e->yardMode, 10) << "Select";
  EXPECT_EQ(e->showNumberZone, 1);
  EXPECT_EQ(e->gutterX, 306);
  EXPECT_FALSE(e->floating);
}

TEST_F(GreditWindowTest, FloatingWindowsTakeTheLowestFreeViewAndTheCommandToggles) {
  HWND first = LaunchFloatingGredit(&scene);
  ASSERT_NE(first, nullptr);
  opened.push_back(first);
  EXPECT_EQ(GreditOf(first)->view, 1);
  EXPECT_TRUE(HasFloatingView(&scene, kGreditClass));
  EXPECT_EQ(LaunchFloatingGredit(&scene), nullptr) << "with only1Misc the second command closes it";
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(HasFloatingView(&scene, kGreditClass));
  EXPECT_EQ(GreditFloatingViews(), 0u);
  // With this preference at 0 a second launch opens another window beside the first instead of
  // closing it.
  SetPref(299, 0);
  HWND again = LaunchFloatingGredit(&scene), second = LaunchFloatingGredit(&scene);
  opened.insert(opened.end(), {again, second});
  EXPECT_EQ(GreditOf(again)->view, 1) << "view 1 again after closing";
  EXPECT_EQ(GreditOf(second)->view, 2);
  EXPECT_TRUE(CloseFloatingView(&scene, kGreditClass));
  EXPECT_FALSE(IsWindow(again)) << "the first of the class in the list";
  // A class with no window must report false, as the caller tells from the result whether
  // something was closed.
  EXPECT_FALSE(CloseFloatingView(&scene, "NoSuchClass"));
}

TEST_F(GreditWindowTest, ReopeningRestoresTheSavedSettingsAndTheOpenTrackerGroup) {
  HWND w = LaunchFloatingGredit(&scene);
  opened.push_back(w);
  Gredit* e = GreditOf(w);
  ASSERT_NE(e, nullptr);
  // These values differ from the ones a first window starts with, so a setting that was not saved
  // or not read back shows up below.
  e->graff = 0;
  e->canvasMode = 3;
  e->squish = 2;
  e->timerangeMode = 1;
  e->numZoneWid = 120;
  e->gutterX = 250;
  e->yOffset = -36;
  e->chanScale[5] = 2.5;
  e->SetOffset(3, 0.25);
  e->shotRanges.push_back({77, 0.5, 3});
  // Closing the window is what writes the settings into view state 1; the checks that follow read
  // them from there.
  DestroyWindow(w);
  Str scratch;
  EditState(1, [&](VuState& s) { s.GetString("scratch0", &scratch, ""); });
  EXPECT_STREQ(scratch.Text(), "2,-1,-1,-1,4778fe01,1")
      << "the active object's trackers are open in view 1";
  // The view state alone brings them back, without the last window's copy.
  GreditLast() = GreditLastSettings{};
  // The group is marked closed in the scene, so the 1 found at the end can have come only from the
  // scratch text saved with the view.
  scene.SetScratchInt(ChannelScratchId(kScratchExposed, 254, 1), 0, A_TRACKER);
  // The lowest free view is 1 again once the first window is gone, so this window reads the state
  // saved above.
  e = GreditOf(LaunchFloatingGredit(&scene));
  ASSERT_NE(e, nullptr);
  opened.push_back(e->hwnd);
  EXPECT_EQ(e->graff, 0);
  EXPECT_EQ(e->canvasMode, 3);
  EXPECT_EQ(e->squish, 2);
  EXPECT_EQ(e->timerangeMode, 1);
  EXPECT_EQ(e->numZoneWid, 120);
  EXPECT_EQ(e->gutterX, 250);
  EXPECT_EQ(e->yOffset, -36);
  EXPECT_DOUBLE_EQ(e->chanScale[5], 2.5);
  EXPECT_DOUBLE_EQ(e->PanOffset(3), 0.25);
  ASSERT_EQ(e->shotRanges.size(), 1u);
  EXPECT_EQ(e->shotRanges[0].shot, 77);
  EXPECT_DOUBLE_EQ(e->shotRanges[0].offset, 3);
  NodeScratch* open = scene.FindScratch(ChannelScratchId(kScratchExposed, 254, 1), A_TRACKER);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->value, 1) << "the saved scratch restored";
}

TEST_F(GreditWindowTest, AWindowWithoutPlacementTakesTheLastClosedOnesRectangle) {
  HWND first = LaunchFloatingGredit(&scene);
  ASSERT_NE(first, nullptr);
  // The size is one that no default is likely to match, so equal sizes at the end mean that the
  // rectangle was carried over.
  SetWindowPos(first, nullptr, 100, 120, 520, 330, SWP_NOZORDER);
  RECT closed{};
  GetWindowRect(first, &closed);
  DestroyWindow(first);
  EXPECT_EQ(GreditLastFloatingRect().left, closed.left);
  EXPECT_EQ(GreditLastFloatingRect().bottom, closed.bottom);
  // View 1 must have no placement of its own, or the next window would use that instead of the
  // last closed rectangle. FitPlacementToScreen drops the 10 x 10 one, and GetPlacement then
  // reports that there is none.
  EditState(1, [](VuState& s) {
    s.SetRect("placement", RECT{0, 0, 10, 10});
    s.FitPlacementToScreen();  // too small: removed
    RECT none{0, 0, 0, 0};
    EXPECT_FALSE(s.GetPlacement(&none));
  });
  HWND next = LaunchFloatingGredit(&scene);
  ASSERT_NE(next, nullptr);
  opened.push_back(next);
  RECT got{};
  GetWindowRect(next, &got);
  // Width and height are compared, not the position.
  EXPECT_EQ(got.right - got.left, closed.right - closed.left);
  EXPECT_EQ(got.bottom - got.top, closed.bottom - closed.top);
}

TEST_F(GreditWindowTest, TheLastWindowsModeCarriesToTheNextOne) {
  Gredit* e = Open(0);
  e->graff = 0;
  e->squish = 1;
  DestroyWindow(e->hwnd);
  // View 3's stored settings are removed so that the mode can reach the new window only through
  // the copy kept from the last one, the reverse of the reopening test, which clears that copy.
  EditState(3, [](VuState& s) { s.RemoveSettings(); });
  e = Open(3);
  EXPECT_EQ(e->graff, 0) << "tracks mode like the last window";
  EXPECT_EQ(e->squish, 1);
}

TEST_F(GreditWindowTest, HandEditedSettingsAreClampedWhenRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each entry is out of range in its own way: too large, negative, zero, NaN or an unknown mode.
  // Reading has to repair them one by one, since a single bad number would otherwise spread into
  // the layout or the mappings.
  EditState(4, [&](VuState& s) {
    s.SetInt("canvas_mode", 99);
    s.SetInt("yard_mode", 2);
    s.SetInt("toolbox_mode", -1);
    s.SetInt("timerange_mode", 7);
    s.SetInt("sort_alpha", 12);
    s.SetInt("gutter.x", 100000000);
    s.SetInt("numZoneWid", -50);
    s.SetInt("yOffset", 40);
    s.SetDouble("chan_scale3", -2);
    s.SetDouble("chan_scale4", 0);
    s.SetDouble("chan_scale6", nan);
    s.SetDouble("chan_offset0", nan);
    s.SetDouble("nrm_z", 0.05);
    s.SetDouble("nrm_o", 1e300);  // a time offset past any frame
  });
  Gredit* e = Open(4);
  ASSERT_NE(e, nullptr);
  // A mode past the end is held at the last one, 99 to 7 here and the sort mode's 12 to 3 below,
  // while the unknown yard mode 2 falls back to Select (10).
  EXPECT_EQ(e->canvasMode, 7);
  EXPECT_EQ(e->yardMode, 10);
  EXPECT_EQ(e->toolboxMode, 0);
  EXPECT_EQ(e->timerangeMode, 0) << "an unknown range mode is the per-shot one";
  EXPECT_EQ(e->sortMode, 3);
  RECT client;
  GetClientRect(e->hwnd, &client);
  // The 21 pixels kept free lie right of the canvas, the same margin that the resize test
  // subtracts.
  EXPECT_LE(e->gutterX, client.right - 21) << "the gutter inside the window";
  EXPECT_GE(e->numZoneWid, 0);
  // Scroll offsets are zero or negative, with -18 meaning one row scrolled away, so a positive one
  // is pulled back to the top.
  EXPECT_EQ(e->yOffset, 0);
  // A scale divides the value range, so zero, negative and NaN scales are replaced by the neutral
  // 1.
  for (int r : {3, 4, 6}) EXPECT_DOUBLE_EQ(e->chanScale[r], 1.0) << r;
  EXPECT_DOUBLE_EQ(e->PanOffset(0), 0.0);
  EXPECT_DOUBLE_EQ(e->timeOffset, 0) << "a bad stored axis is fitted afresh";
  EXPECT_GT(e->pixPerFrame, 0);
  // One frame may fill the canvas at most, so the canvas width is the upper limit of the scale.
  EXPECT_LE(e->pixPerFrame, e->CanvasWidth());
}

TEST_F(GreditWindowTest, AResizeKeepsTheVisibleFrames) {
  Gredit* e = Open(0, 700, 400);
  // The time offset is in pixels: 35 at 7 pixels per frame puts frame 5 at the canvas's left edge.
  e->pixPerFrame = 7;
  e->timeOffset = 35;
  const double left = e->XToFrame(e->canvas.left), right = e->XToFrame(e->canvas.right);
  SetWindowPos(e->hwnd, nullptr, 0, 0, 1100, 400, SWP_NOMOVE | SWP_NOZORDER);
  // The message is also sent by hand, with the new size in it, so that the layout has surely run
  // before the canvas is measured.
  SendMessage(e->hwnd, WM_SIZE, 0, MAKELPARAM(1100, 400));
  EXPECT_GT(e->canvas.right - e->canvas.left, 700 - 306 - 21);
  // Both edges keep their frames, so the scale must have grown with the canvas; a kept scale would
  // show more frames on the right.
  EXPECT_NEAR(e->XToFrame(e->canvas.left), left, 1e-9);
  EXPECT_NEAR(e->XToFrame(e->canvas.right), right, 1e-9);
}

// The keyboard's context menu opens on the canvas, where a still right
// click opens the canvas's menu: at the current frame, or at the canvas's
// middle while that frame is out of sight.
TEST_F(GreditWindowTest, TheKeyboardsMenuOpensOnTheCanvasAtTheCurrentFrame) {
  Gredit* e = Open(0, 700, 400);
  e->pixPerFrame = 7;
  e->timeOffset = 35;
  const int frame = e->db->currentFrame;
  // At 7 pixels per frame and an offset of 35, frame 20 lies 105 pixels right of the canvas's left
  // edge and is in sight. Frame 100000 is far past the right edge, so the middle is expected.
  struct Case {
    int frame;
    bool atFrame;
  } cases[] = {{20, true}, {100000, false}};
  for (const Case& c : cases) {
    e->db->currentFrame = c.frame;
    // The message answers through this point. It starts outside the canvas, so a handler that
    // returned 1 without writing it would fail.
    POINT got{-1, -1};
    ASSERT_EQ(SendMessage(e->hwnd, WM_CONTEXTPOINT, 0, reinterpret_cast<LPARAM>(&got)), 1) << c.frame;
    // The point is in client pixels with y downwards, the canvas rectangle has y upwards; this
    // turns one into the other.
    const int gy = e->clientH - 1 - got.y;
    EXPECT_TRUE(got.x >= e->canvas.left && got.x < e->canvas.right && gy >= e->canvas.bottom && gy < e->canvas.top)
        << c.frame;
    const double want = c.atFrame ? e->FrameToX(c.frame) : (e->canvas.left + e->canvas.right) / 2.0;
    // A pixel of tolerance, because a POINT holds whole numbers while the frame's position is
    // fractional.
    EXPECT_NEAR(got.x, want, 1.0) << c.frame;
  }
  e->db->currentFrame = frame;
}

TEST_F(GreditWindowTest, DegenerateCanvasesKeepTheTimeAxisFinite) {
  // No shots and a canvas of no width gave pixels per frame of 0 or NaN.
  for (int s = scene.GetSafeCount(A_SHOT) - 1; s >= 0; --s) scene.SetInt(0, A_SHOT, s, ShotF::Stop);
  Gredit* e = Open(0, 700, 400);
  // A gutter far wider than the 700-pixel window leaves no room for a canvas, so the layout has to
  // come up with a usable width by itself.
  e->gutterX = 5000;
  e->Layout(e->hwnd);
  for (int merged : {0, 1}) {
    e->ResetHor(merged);
    // The lower limit keeps divisions by the scale finite, and the upper one must hold even for
    // this squeezed canvas.
    EXPECT_GE(e->pixPerFrame, 1e-6) << merged;
    EXPECT_LE(e->pixPerFrame, e->CanvasWidth()) << merged;
    EXPECT_TRUE(std::isfinite(e->timeOffset)) << merged;
  }
  int first = 0, last = 0;
  e->timerangeMode = 1;
  // Shot 0 now starts at frame 1000000000 and stops at 0. The range is handed on reversed, first
  // above last, so ResetHor and ClampHor have to cope with a negative length.
  scene.SetInt(1000000000, A_SHOT, 0, ShotF::Start);
  e->GetTimeRange(&first, &last, 1);
  EXPECT_GT(first, last);
  e->ResetHor(1);
  EXPECT_TRUE(e->pixPerFrame > 0 && std::isfinite(e->timeOffset));
  // Shift-wheel out many notches stays at the smallest scale.
  for (int i = 0; i < 3; ++i) e->ClampHor(first, last);
  RedrawWindow(e->hwnd, nullptr, nullptr, 0x181);
  SendMessage(e->hwnd, WM_PAINT, 0, 0);  // paints (once a hang)
  EXPECT_TRUE(std::isfinite(e->viewWindow[0]));
  // A window of no size at all paints too.
  Gredit* tiny = Open(5, 0, 0);
  ASSERT_NE(tiny, nullptr);
  SendMessage(tiny->hwnd, WM_PAINT, 0, 0);
  EXPECT_GE(tiny->pixPerFrame, 1e-6);
  EXPECT_LE(tiny->pixPerFrame, tiny->CanvasWidth());
  EXPECT_TRUE(std::isfinite(tiny->viewWindow[0]) && std::isfinite(tiny->viewWindow[2]));
}

TEST_F(GreditWindowTest, APaintWhileDrawingIsSuspendedDrawsNothingOfTheScene) {
  Gredit* e = Open(0, 700, 200);  // a list shorter than its lines: a thumb
  scene.drawingSuspended = 1;
  SendMessage(e->hwnd, WM_PAINT, 0, 0);
  // An inverted rectangle, left beyond right, is how the window says that it has no thumb. The
  // same test without suspension must give a proper one, which shows that the first paint really
  // left the list out.
  EXPECT_GT(e->thumb.left, e->thumb.right) << "no list drawn";
  scene.drawingSuspended = 0;
  SendMessage(e->hwnd, WM_PAINT, 0, 0);
  EXPECT_LT(e->thumb.left, e->thumb.right);
}

TEST_F(GreditWindowTest, ClosedTreesNumberTheRootFirstAndShownSelectedNodesWithoutRows) {
  Gredit* e = Open(0);
  ChannelRoot* root = e->GetRoot();
  // The closed state is set first, so the root's children count but nothing beneath them does.
  root->ExposeAll(e->view, false);
  // AssignId returns the next free number: starting at 1, the root takes one and each child takes
  // one.
  EXPECT_EQ(e->AssignId(root, 1), 1 + 1 + root->NChild());
  e->CountLines(root, 0);
  EXPECT_EQ(root->number, 1);
  EXPECT_EQ(root->firstRow, 0);
  for (int i = 0; i < root->NChild(); ++i) {
    EXPECT_EQ(root->Child(i)->number, 2 + i);
    // CountLines hands out rows from 0 while numbers start at 1, so a child's number is its row
    // plus one as long as no node is hidden.
    EXPECT_EQ(root->Child(i)->firstRow, 1 + i);
  }
  // GetRoot builds a new tree and leaves it to the caller to delete.
  delete root;
  // A selected, selectable node that is closed still has its children
  // visited while selected nodes are shown; they get numbers, no rows.
  TestNode fork(e, "fork", 0), tracker(e, "tracker", 2);
  fork.flags = kChanSelectable;
  fork.selected = true;
  fork.exposed = false;
  fork.kids = {[&] { return &tracker; }};
  TestNode top(e, "top", 0);
  top.kids = {[&] { return &fork; }};
  for (int shown : {1, 0}) {
    e->showSelectedNodes = shown;
    // Reset in both rounds, so a number left from the round with selected nodes shown cannot pass
    // for a new one.
    tracker.number = -1;
    e->AssignId(&top, 1);
    EXPECT_EQ(e->CountLines(&top, 0), 2) << "the top and the closed fork";
    // In numbering order top is 1, the fork 2 and the tracker 3. FindId must follow the same
    // visiting rule as AssignId, or it would return a node for a number that was not given out.
    EXPECT_EQ(e->FindId(&top, 3) == &tracker, shown == 1);
    EXPECT_EQ(tracker.number, shown ? 3 : -1);
  }
  top.children.Clear();  // the stack nodes are not the tree's to delete
  fork.children.Clear();
}

TEST_F(GreditWindowTest, RowsListOnlyTheValuesOfTheModeAndHitsFindThem) {
  Gredit* e = Open(0);
  TestNode root(e, "root", 3);
  TestNode child(e, "child", 1);
  root.kids = {[&] { return &child; }};
  // The root's row and its three values, then the child's row and its one value: 6 rows of 18
  // pixels, which ends the list at y 108.
  EXPECT_EQ(e->CountLines(&root, 0), 1 + 3 + 2);
  struct Case {
    // The rows are half open: y 71 is still the root's last value row (54 to 71), 72 is the
    // child's own row, and 108 is past the end. A node's own row reports value -1. Each level and
    // each value row indents by 10, so the child's value lies at 20.
    int y, value;
    ChannelNode* node;
    int x;  // the indentation left at the hit
  } const cases[] = {
      {0, -1, &root, 0},    {18, 0, &root, 10},  {40, 1, &root, 10},    {71, 2, &root, 10},
      {72, -1, &child, 10}, {90, 0, &child, 20}, {108, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    // The hit search moves the cursor as it walks the rows, so it has to start at the origin for
    // every query.
    e->cursorX = 0;
    e->cursorY = 0;
    // A value that no row can have, so a hit that does not set it is noticed.
    int value = -7;
    ChannelNode* hit = e->HitNodeInt(&root, c.y, &value);
    EXPECT_EQ(hit, c.node) << c.y;
    if (!hit) continue;
    EXPECT_EQ(value, c.value) << c.y;
    EXPECT_EQ(e->cursorX, c.x) << c.y;
  }
  root.children.Clear();
}

TEST_F(GreditWindowTest, ATipOverManyCurvesListsTwentyTwoLines) {
  Gredit* e = Open(0);
  TestNode node(e, "many", 25);
  std::vector<GrHitRecord> hits;
  // At position 0.25, nearer to frame 10 than to frame 11, the tip shows the first value, 0.5, and
  // the label [10].
  for (int v = 0; v < 25; ++v) hits.push_back({0.5, 0.75, -1.04, 1.04, 0.25, &node, 1, v, 10});
  hits.push_back(hits.back());  // a duplicate of the same channel is dropped
  Str text;
  e->CurveTipLines(hits, &text);
  const char* p = text.Text();
  int lines = 0;
  // Each line ends in a carriage return, so the returns are counted; the final dots follow the
  // 22nd and have none of their own.
  for (const char* q = p; (q = std::strchr(q, '\r')); ++q) ++lines;
  EXPECT_EQ(lines, 22);
  EXPECT_TRUE(Str(p).EndsWith("\r...")) << p;
  EXPECT_TRUE(Str(p).StartsWith("many/U. Pos[10]: 0.5\rmany/V1[10]: 0.5\r")) << p;
  // Position 0.5 already counts as past the middle: the second value, 0.75, is shown and the label
  // moves on to frame 11.
  hits = {{0.5, 0.75, -1, 1, 0.5, &node, 1, 2, 10}};
  e->CurveTipLines(hits, &text);
  EXPECT_STREQ(text.Text(), "many/V2[11]: 0.75\r") << "past the middle the next frame's value";
}

// The tip a resting pointer asks for over a solved camera's curves: the
// hits name nodes of the tree built for the query, which must still be
// there when their names are read (it was freed first, and every hover of
// a solved scene ended the program).
TEST_F(GreditWindowTest, TheTipOverASolvedCamerasCurvesNamesTheCamera) {
  for (int f = 0; f <= 99; ++f) {
    OldTransformKey key{};
    // No rotation, and a position that moves steadily: x rises from -1 to 0.98, y falls from 0.5
    // to -0.49 and z stays at 0.3. The curves thus cross the tested column well inside their
    // ranges.
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.02 * f - 1, 0.5 - 0.01 * f, 0.3}};
    key.state = 1;
    scene.SetObjPose(cam, f, &key, kPathSolved);
  }
  Gredit* e = OpenGraphs();
  ASSERT_NE(e, nullptr);
  // This tree is gone at the end of the statement. The open state lasts beyond it, so the trees
  // built later for painting and for the tip are open too.
  std::unique_ptr<ChannelRoot>(e->GetRoot())->ExposeAll(e->view, true);
  Str name;
  scene.GetString(&name, A_OBJ, cam.row, ObjF::Name);
  ASSERT_FALSE(name.IsEmpty());
  // A quarter of a frame past 50, so the pointer lies on the segment from 50 to 51 and not on a
  // key.
  const int x = static_cast<int>(std::lround(e->FrameToX(50.25)));
  int tips = 0;
  // The canvas's rows, y downwards.
  const int top = e->clientH - 1 - static_cast<int>(e->canvas.top);
  const int bottom = e->clientH - 1 - static_cast<int>(e->canvas.bottom);
  for (int y = top; y <= bottom; ++y) {
    char* tip = e->GetTipText(e->hwnd, POINT{x, y});
    if (!tip) continue;
    ++tips;
    EXPECT_TRUE(Str(tip).StartsWith(name.Text())) << y << ": " << tip;
    // Matching just "[5" accepts 50 as well as 51, whichever end of the segment the tip picks.
    EXPECT_NE(std::strstr(tip, "[5"), nullptr) << y << ": " << tip;
    // The text is allocated with malloc and belongs to the caller.
    std::free(tip);
  }
  EXPECT_GT(tips, 0) << "no curve under the column of frame 50";
}

TEST_F(GreditWindowTest, RangeReadOutHalvesWithADoubledZoom) {
  Gredit* e = Open(0);
  TestNode node(e, "n", 1);
  Str text;
  e->RangeText(&node, 0, &text);
  // The total range is what the canvas shows: 2% of the nominal width more at either end. For a
  // width of 2 that is 0.04, so 1 becomes 1.04; at double zoom the width is 1 and 0.5 becomes
  // 0.52.
  EXPECT_STREQ(text.Text(), "U. Pos range: nominal -1 to 1, total -1.04 to 1.04");
  e->chanScale[1] = 2;
  e->RangeText(&node, 0, &text);
  EXPECT_STREQ(text.Text(), "U. Pos range: nominal -0.5 to 0.5, total -0.52 to 0.52");
  e->chanScale[1] = 1;
  // Offsets are fractions of the band's height: 0.5 of a range 2 wide shifts it by 1, from -1 .. 1
  // to -2 .. 0. The scale goes by range index and the offset by offset index, hence the different
  // numbers, 1 and 0.
  e->SetOffset(0, 0.5);
  e->RangeText(&node, 0, &text);
  EXPECT_STREQ(text.Text(), "U. Pos range: nominal -2 to 0, total -2.04 to 0.04")
      << "the pan moves both ranges";
}

TEST_F(GreditWindowTest, ZoomInOntoTheMiddleHalfDoublesTheZoomAndAnEmptyBandDoesNothing) {
  Gredit* e = Open(0);
  TestNode node(e, "n", 2);
  std::vector<DeferredZoom> out;
  // ZoomIn changes nothing in the window; it only lists the new zooms and offsets, so MappingOf
  // below still gives the state before the zoom. A band half as high as the canvas's doubles the
  // zoom: heights 0.25 to 0.75 are the values -0.5 to 0.5, which then fill the whole band.
  e->ZoomIn(&node, 0.25, 0.75, &out);
  // The two channels share range index 1 but have an offset index each, so each gets its own
  // record.
  ASSERT_EQ(out.size(), 2u);
  for (const DeferredZoom& z : out) {
    EXPECT_DOUBLE_EQ(z.zoom, 2.0);
    EXPECT_EQ(z.rangeIndex, 1);
    // From now lies at height 0: f + S + (v(from) - nominal) Z / W.
    const ChannelMapping before = e->MappingOf(&node, z.offsetIndex);
    const double a = before.Value(0.25);
    EXPECT_NEAR(before.fraction + z.offset + (a - before.nominal) * z.zoom / before.Width(), 0,
                1e-12);
  }
  out.clear();
  // A band of no height would need an infinite zoom and a reversed one a negative zoom, so both
  // must leave the list empty.
  for (auto band : {std::pair{0.5, 0.5}, std::pair{0.75, 0.25}}) {
    e->ZoomIn(&node, band.first, band.second, &out);
    EXPECT_TRUE(out.empty()) << band.first << " " << band.second;
  }
}

TEST_F(GreditWindowTest, CurveHitsFindLoneSamplesButNotOneAtTheRangesEnd) {
  Gredit* e = Open(0);
  e->pixPerFrame = 20;
  e->timeOffset = 0;
  TestNode node(e, "n", 1);
  node.has = [](int f) { return f == 5 || f == 9; };
  node.sample = [](int, int) { return 0.5; };
  // The canvas shows heights -0.02 to 1.02, so low and high are the values at its bottom and top
  // edges, and y is the row of the value 0.5 between them.
  const ChannelMapping m = e->MappingOf(&node, 0);
  const double low = m.Value(-0.02), high = m.Value(1.02);
  const int y = static_cast<int>(std::lround(
      e->canvas.bottom + (0.5 - low) * (e->canvas.top - e->canvas.bottom) / (high - low)));
  auto x = [&](double frame) { return static_cast<int>(std::lround(e->FrameToX(frame))); };
  std::vector<GrHitRecord> hits;
  e->HitCurve(x(5.25), y, &node, 0, 20, &hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].frame, 5);
  // One pixel is 1/20 of a frame here, which is the tolerance that rounding the pointer to whole
  // pixels needs.
  EXPECT_NEAR(hits[0].position, 0.25, 0.05);
  EXPECT_DOUBLE_EQ(hits[0].value0, 0.5);
  hits.clear();
  e->HitCurve(x(7), y, &node, 0, 20, &hits);
  EXPECT_TRUE(hits.empty()) << "nothing between the two samples";
  // The segment of a lone sample at 9 runs to frame 10, so it lies outside a range that ends at 9
  // and is found once the range reaches 10.
  e->HitCurve(x(9.5), y, &node, 0, 9, &hits);
  EXPECT_TRUE(hits.empty()) << "a lone sample at the range's last frame is no segment";
  e->HitCurve(x(9.5), y, &node, 0, 10, &hits);
  EXPECT_EQ(hits.size(), 1u);
}

// Rectangle queries take a key's exact point: one a fraction of a pixel
// outside the rectangle stays outside even where its rounded pixel lies on
// the edge.
TEST_F(GreditWindowTest, RectangleQueriesUseTheExactPoint) {
  Gredit* e = Open(0);
  e->pixPerFrame = 20;
  e->timeOffset = -0.3;  // frame 5 lies 0.3 pixels right of a whole pixel
  TestNode node(e, "n", 1);
  node.has = [](int f) { return f == 5; };
  node.keyAt = 5;
  node.sample = [](int, int) { return 0.5; };
  const ChannelMapping m = e->MappingOf(&node, 0);
  const double low = m.Value(-0.02), high = m.Value(1.02);
  const double px = e->FrameToX(5);
  const double py = e->canvas.bottom + (0.5 - low) * (e->canvas.top - e->canvas.bottom) / (high - low);
  // The floor gives the pixel just below the point on both axes, so the rectangles can be placed a
  // known fraction away from it.
  const LONG x0 = static_cast<LONG>(std::lround(std::floor(px))), y0 = static_cast<LONG>(std::lround(std::floor(py)));
  ASSERT_NEAR(px - x0, 0.3, 1e-9);
  // The edge that the rounded point would still touch, for y as for x.
  const bool yRoundsDown = py - y0 < 0.5;
  // The whole row that the point would be rounded to. If that is y0, the rectangle hangs below the
  // point with its top there; otherwise it stands above the point with its bottom there. Either
  // way the rounded point would touch the edge while the exact one stays outside, unless py is
  // whole, in which case the edge counts as inside.
  const LONG yNear = yRoundsDown ? y0 : y0 + 1;
  struct Case {
    const char* what;
    RECT rect;  // y upwards: top above bottom
    bool found;
  } cases[] = {
      {"around the point", {x0, y0 + 1, x0 + 1, y0}, true},
      {"right edge 0.3 px short", {x0 - 8, y0 + 8, x0, y0 - 8}, false},
      {"on the point's column", {x0 - 8, y0 + 8, x0 + 1, y0 - 8}, true},
      {"vertical edge short of the point",
       yRoundsDown ? RECT{x0 - 8, yNear, x0 + 8, yNear - 8} : RECT{x0 - 8, yNear + 8, x0 + 8, yNear},
       py == static_cast<double>(yNear)},
  };
  for (const Case& c : cases) {
    // Keys and curve samples are gathered by two functions that must agree; frame 5 is both a key
    // and the one sample here.
    for (bool keysOnly : {true, false}) {
      KeyRecordList out;
      if (keysOnly)
        KeysInRect(e, &node, c.rect, 0, 20, &out);
      else
        CurveFramesInRect(e, &node, c.rect, 0, 20, &out);
      EXPECT_EQ(out.Count(), c.found ? 1 : 0) << c.what << (keysOnly ? " (keys)" : " (samples)");
      if (out.Count() == 1) {
        ASSERT_EQ(out[0]->frames.Count(), 1);
        EXPECT_EQ(out[0]->frames[0], 5);
      }
      // The list holds allocated records that must be freed by hand, so each round has its own
      // list and frees it.
      FreeKeyRecords(&out);
    }
  }
}

TEST_F(GreditWindowTest, AutoZoomFitsTheData) {
  Gredit* e = Open(0);
  TestNode node(e, "n", 2);
  // Channel 0 over [0, 1], channel 1 over [10, 12], both of range index 1
  // (-1 .. 1, W = 2), each its own offset index.
  node.sample = [](int v, int f) { return v == 0 ? f % 2 : 10 + 2 * (f % 2); };
  // The mapping is fetched anew on each call, as AutoZoom changes the scale and the offsets it is
  // made from.
  auto middle = [&](int v, double lo, double hi) {
    const ChannelMapping m = e->MappingOf(&node, v);
    return (m.Height(lo) + m.Height(hi)) / 2;
  };
  // A starting scale other than 1, so that the 1.0 expected below has to be calculated.
  e->chanScale[1] = 5;
  // With 1 as the second argument each channel is centred through its own offset, and the common
  // scale comes from the largest span: 2 / 2 = 1. Channel 0, with a span of 1, then covers half
  // the band.
  e->AutoZoom(&node, 1, &node, 0, 0, 1);
  EXPECT_DOUBLE_EQ(e->chanScale[1], 1.0) << "W over the largest span, 2";
  EXPECT_NEAR(middle(0, 0, 1), 0.5, 1e-12) << "each channel centred in the band";
  EXPECT_NEAR(middle(1, 10, 12), 0.5, 1e-12);
  // With 0 the channels are treated as one: the union 0 to 12 must fit, so the scale is 2 / 12 and
  // the value 12 lies at the top of the band for both.
  e->AutoZoom(&node, 0, &node, 0, 0, 1);
  EXPECT_DOUBLE_EQ(e->chanScale[1], 2.0 / 12) << "the union 0 .. 12 fills the band";
  EXPECT_NEAR(e->MappingOf(&node, 1).Height(12), 1.0, 1e-12);
  EXPECT_NEAR(e->MappingOf(&node, 0).Height(12), 1.0, 1e-12) << "one shared offset";
  // A flat channel at 0 takes the nominal band; without data nothing moves.
  node.sample = [](int, int) { return 0.0; };
  e->AutoZoom(&node, 1, &node, 0, 0, 1);
  EXPECT_DOUBLE_EQ(e->chanScale[1], 1.0);
  node.values = 0;
  e->chanScale[1] = 3;
  e->AutoZoom(&node, 1, &node, 0, 0, 1);
  EXPECT_DOUBLE_EQ(e->chanScale[1], 3.0);
}

TEST_F(GreditWindowTest, APanWithSnapLandsZeroOnTheNearestGridLine) {
  scene.CreateTracker(cam.row);  // the tracker group has curves
  Gredit* e = Open(0);
  ChannelRoot* root = e->GetRoot();
  ChannelNode* group = root->Child(4);
  ASSERT_NE(group, nullptr);
  // The number and the offset index are noted before the tree is deleted. Drags remember a node by
  // number, as the trees are rebuilt on each use and a pointer would not last.
  const int number = group->number, k = group->GetChannelOffsetIndex(0);
  delete root;
  const double H = e->canvas.top - e->canvas.bottom;
  int n, m;
  ValueGridDivisions(H, &n, &m);
  e->dragMode = 5;
  e->dragNode = number;
  e->dragValue = 0;
  e->dragStartY = 100;
  e->dragStartValue = 0;
  for (int snap : {1, 0}) {
    e->snapGrid = snap;
    // The pointer is 3 pixels below the start, which lowers the curve by 3 / H of the band. With
    // snap, the zero line goes to the nearest of the n grid divisions instead.
    e->PanZoom(100 + 3, 0);  // 3 pixels: zero moves off its line and back
    root = e->GetRoot();
    // Multiplied by the number of divisions, a height on a grid line is a whole number.
    const double z = e->MappingOf(e->FindId(root, number), 0).Height(0) * n;
    EXPECT_EQ(std::fabs(z - std::nearbyint(z)) < 1e-9, snap == 1) << z;
    delete root;
  }
  EXPECT_NEAR(e->PanOffset(k), -3 / H, 1e-12) << "without snap the drag moves it";
  e->dragNode = 999;
  e->PanZoom(0, 0);  // a node that vanished: nothing
  EXPECT_NEAR(e->PanOffset(k), -3 / H, 1e-12);
}

TEST_F(GreditWindowTest, EachShotKeepsItsOwnTimeAxisAndAStereoPairShares) {
  scene.NewCamera();
  scene.SetInt(50, A_SHOT, 1, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 1, ShotF::Start);
  scene.SetInt(49, A_SHOT, 1, ShotF::Stop);
  for (int64_t s : {0, 1}) {
    // Distinct ids, 100 and 200, because a shot's axis is remembered by id and not by its row.
    const int64_t uid = 100 * (s + 1);
    scene.Set(DT_LONG, &uid, 8, A_SHOT, static_cast<int>(s), ShotF::UniqueId);
  }
  scene.activeShot = 0;
  Gredit* e = Open(0);
  e->actShotRuid = 100;
  e->pixPerFrame = 7;
  e->timeOffset = 14;
  scene.activeShot = 1;
  // On a change of shot the layout first files the current axis under the old shot's id, then
  // takes up the new shot's own or fits one. Shot 1 has 50 frames, so they share the canvas width.
  e->Layout(e->hwnd);
  EXPECT_EQ(e->actShotRuid, 200);
  EXPECT_DOUBLE_EQ(e->pixPerFrame, e->CanvasWidth() / 50) << "a shot seen first is fitted";
  // Shot 1 gets an axis of its own, so the 7 expected after the two are paired cannot be a
  // leftover of it.
  e->pixPerFrame = 3;
  e->timeOffset = 30;
  scene.activeShot = 0;
  e->Layout(e->hwnd);
  EXPECT_DOUBLE_EQ(e->pixPerFrame, 7);
  EXPECT_DOUBLE_EQ(e->timeOffset, 14) << "the shot's last axis comes back";
  scene.SetInt(99, A_SHOT, 1, ShotF::Stop);  // a pair films the same frames
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
  // Without a proper pair the last check would say nothing about sharing, so the test stops here
  // if the pairing failed.
  ASSERT_EQ(scene.GetStereoPartner(1), 0);
  scene.activeShot = 1;
  e->Layout(e->hwnd);
  EXPECT_EQ(e->actShotRuid, 200);
  EXPECT_DOUBLE_EQ(e->pixPerFrame, 7) << "the two shots of a pair share one axis";
}

TEST_F(GreditWindowTest, TheWheelStepsTheFrameOrScrollsAtTheShotsEnd) {
  Gredit* e = Open(0);
  e->pixPerFrame = 10;
  e->timeOffset = 0;
  const LPARAM overCanvas = MAKELPARAM(e->canvas.left + 50, 100);
  scene.currentFrame = 10;
  // The high word holds the wheel movement, 120 for one notch as in WM_MOUSEWHEEL. Two notches
  // step from frame 10 to 12, and the axis moves by 2 x 10 pixels with them.
  EXPECT_EQ(SendMessage(e->hwnd, 3840, MAKEWPARAM(0, 240), overCanvas), 1);
  EXPECT_EQ(scene.currentFrame, 12);
  EXPECT_EQ(e->timeOffset, 20) << "the current-time bar keeps its pixel";
  scene.currentFrame = 99;
  // At the shot's last frame the step has nowhere to go, so one notch adds one frame's 10 pixels
  // to the offset: 500 becomes 510.
  e->timeOffset = 500;
  SendMessage(e->hwnd, 3840, MAKEWPARAM(0, 120), overCanvas);
  EXPECT_EQ(scene.currentFrame, 99) << "the last frame";
  EXPECT_EQ(e->timeOffset, 510) << "the axis scrolls by a frame instead";
  // Over the node list the wheel scrolls the list, never below its top.
  e->yOffset = 0;
  SendMessage(e->hwnd, 3840, MAKEWPARAM(0, 120), MAKELPARAM(20, 100));
  EXPECT_EQ(e->yOffset, 0);
}

class GreditPaintTest : public GreditWindowTest {
 protected:
  // Takes window pixels with y upwards, as OpenGL does, and scales them to the framebuffer's. Red
  // is in the low byte, the same order as the preference colours, so the two can be compared
  // directly; alpha is left out.
  int At(int x, int yUp) {
    uint8_t p[4] = {};
    glReadPixels(static_cast<int>(x * e->backingScale), static_cast<int>(yUp * e->backingScale), 1,
                 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  // The white clear gives a known background for the comparisons, and glFinish completes the
  // drawing before pixels are read. The function returns void because a fatal gtest assertion
  // needs it.
  void Paint(ChannelNode* root) {
    ASSERT_NE(e->glView, nullptr);
    e->Layout(e->hwnd);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    e->DrawAll(root);
    glFinish();
  }
  // How many pixels of a client rectangle (y upwards) have the colour.
  int Count(const RECT& r, int colour) {
    int n = 0;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.bottom; y < r.top; ++y) n += At(x, y) == colour;
    return n;
  }
  Gredit* e = nullptr;
};

TEST_F(GreditPaintTest, TracksRowsAndBothTimeWidgetModesPaint) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, 39);   // current time
  TheWFPrefs->SetColor(0x0000FF, PREF_COLOR, 184);  // value rows' bars
  TheWFPrefs->SetColor(0xFF0000, PREF_COLOR, 185);  // own rows' bars
  TheWFPrefs->SetColor(0x00FFFF, PREF_COLOR, 193);  // the scroll bar's visible window
  TheWFPStore->Accept("Graph editor colours");
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  e->graff = 0;
  e->colorBkg = 0;
  e->pixPerFrame = 20;
  e->timeOffset = 0;
  scene.currentFrame = 10;
  // The own row and one value row, which have bars of different colours. Rows have to be counted
  // before the paint, as they decide where the bars lie.
  TestNode node(e, "rows", 1);
  e->AssignId(&node, 1);
  e->CountLines(&node, 0);
  for (int slider : {1, 0}) {
    e->showTimeSlider = slider;
    Paint(&node);
    const RECT c = e->canvas, w = e->timeWidget;
    // Frame 5 at 20 pixels per frame, well away from the current-time line at frame 10, which
    // would cover the bars.
    const int x = c.left + 100;
    EXPECT_EQ(At(x, c.top - 9), 0xFF0000) << "the own row's bar, 6 to 12 below the top";
    EXPECT_EQ(At(x, c.top - 18 - 9), 0x0000FF) << "the value row's bar";
    EXPECT_GT(Count(w, 0x00FF00), 0) << "the current frame in the time widget, slider " << slider;
    EXPECT_EQ(Count(w, 0x00FFFF) > 0, slider == 0) << "the visible window only on the scroll bar";
  }
}

TEST_F(GreditPaintTest, PixelsShowTheGridsTimeBarTerminatorAndAKnownCurve) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, 39);   // current time
  TheWFPrefs->SetColor(0xFF00FF, PREF_COLOR, 190);  // terminator and its hatching
  TheWFPrefs->SetColor(0xFF00FF, PREF_COLOR, 191);
  TheWFPStore->Accept("Graph editor colours");
  SetPref(64, 0);  // no smoothing: exact curve pixels
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  e->colorBkg = 0;
  e->Layout(e->hwnd);
  // 25 pixels per frame, frame 0 50 pixels into the canvas: minor lines
  // every 2 frames, major every 10.
  e->pixPerFrame = 25;
  e->timeOffset = -50;
  scene.currentFrame = 8;
  TestNode node(e, "flat", 1);
  node.colour = 0xFF0000;                      // blue
  node.sample = [](int, int) { return 0.0; };  // height 0.5
  Paint(&node);
  const RECT c = e->canvas;
  const int H = c.top - c.bottom, x0 = c.left + 50;
  // Inverse of the canvas's mapping: heights -0.02 to 1.02 span its H pixels, so height 0.5 falls
  // exactly halfway up.
  auto yOf = [&](double h) {
    return static_cast<int>(std::nearbyint(c.bottom + (h + 0.02) / 1.04 * H));
  };
  // The darkest red byte of a 3 x 3 patch, and whether the patch holds a colour.
  auto darkest = [&](int x, int y) {
    int d = 255;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) d = std::min(d, At(x + dx, y + dy) & 0xFF);
    return d;
  };
  auto holds = [&](int x, int y, int colour) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (At(x + dx, y + dy) == colour) return true;
    return false;
  };
  // Ten pixels left of frame 0, where the shot has not begun.
  EXPECT_EQ(At(c.left + 40, yOf(0.58)), 0xFF00FF) << "the terminator left of frame 0";
  EXPECT_EQ(At(static_cast<int>(std::nearbyint(e->FrameToX(8))), yOf(0.58)), 0x00FF00)
      << "the current-time bar";
  EXPECT_TRUE(holds(x0 + 87, yOf(0.5), 0xFF0000)) << "the curve at height 0.5";
  const int y = yOf(0.45);  // on no value-grid line for any division count
  // 87 pixels right of frame 0 is frame 3.48, between the minor lines at 50 and 100 pixels, so
  // this spot must be pure background. Frame 2 lies at 50 pixels and frame 10 at 250.
  const int plain = At(x0 + 87, y) & 0xFF, minor = darkest(x0 + 50, y),
            major = darkest(x0 + 250, y);
  EXPECT_EQ(plain, 0xFF);
  EXPECT_LT(minor, plain) << "a minor time line at frame 2";
  EXPECT_LT(major, minor) << "a major time line at frame 10";
  EXPECT_LT(darkest(x0 + 87, yOf(0)), 0xFF) << "the value grid's line at the band's bottom";
}

// While a value's zoom is dragged its zero line is drawn one base width
// wide and unsmoothed, even when the curves are smoothed and thick.
TEST_F(GreditPaintTest, TheZeroLineOfADraggedZoomStaysThinUnderSmoothing) {
  SetPref(kPrefAntiAliasGraph, 1);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(kPrefGraphLineWidth, 6);
  TheWFPStore->Accept("Graph editor line width");
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  e->colorBkg = 0;
  e->Layout(e->hwnd);
  e->pixPerFrame = 20;
  e->timeOffset = 0;
  TestNode node(e, "dragged", 1);
  node.has = [](int) { return false; };  // no curve: only the zero line differs
  e->AssignId(&node, 1);
  const RECT c = e->canvas;
  const int x = c.left + 200;
  // The colours up the column at x, without the canvas's first and last rows.
  auto column = [&] {
    std::vector<int> out;
    for (int y = c.bottom + 1; y < c.top - 1; ++y) out.push_back(At(x, y));
    return out;
  };
  e->dragMode = 0;
  Paint(&node);
  const std::vector<int> plain = column();
  e->dragMode = 4;
  // The drag names its node by number, which AssignId gave it above.
  e->dragNode = node.number;
  e->dragValue = 0;
  Paint(&node);
  const std::vector<int> dragged = column();
  // The drag is ended before the ASSERT, which may leave the test at once.
  e->dragMode = 0;
  ASSERT_EQ(plain.size(), dragged.size());
  int changed = 0;
  for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != dragged[i];
  EXPECT_EQ(changed, 1) << "one crisp row of the zero line";
}

TEST_F(GreditPaintTest, AValueWithAKeyAtTheCurrentFrameIsUnderlinedInTheList) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x00FFFF, PREF_COLOR, 305);  // key underline
  TheWFPStore->Accept("Graph editor colours");
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->font && e->font->texture);
  TestNode node(e, "keyed", 2);
  scene.currentFrame = 30;
  // The list's second and third rows: the two value rows under the node.
  const RECT rows{e->list.left, e->list.top - 18, e->list.right, e->list.top - 54};
  // The key at frame 29 is the counter-check: a key next to the current frame 30 must not
  // underline the row.
  for (int key : {29, 30}) {
    node.keyAt = key;
    Paint(&node);
    EXPECT_EQ(Count(rows, 0x00FFFF) > 0, key == 30) << "key at " << key;
  }
}

TEST_F(GreditPaintTest, TheExpanderShowsOnlyForNodesWithSomethingUnderThem) {
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  // Without the icons the node with nothing under it would pass for the wrong reason, as no
  // expander could be drawn at all.
  ASSERT_NE(e->listIcons.texture, 0u);
  // The expander column of row 0: the first 16 pixels right of the list's
  // left edge (no horizontal scroll).
  const RECT column{e->list.left, e->list.top, e->list.left + 16, e->list.top - 18};
  auto lit = [&] {
    int n = 0;
    for (int x = column.left; x < column.right; ++x)
      for (int y = column.bottom; y < column.top; ++y) n += (At(x, y) & 0xFF) > 0xA0;
    return n;
  };
  glClearColor(0, 0, 0, 1);
  struct Case {
    // Open and closed nodes with values both need the expander, to close or to open them; a node
    // with neither values nor children must not show one, even when marked as exposed.
    int values;
    bool exposed, wantLit;
  } const cases[] = {{2, true, true}, {2, false, true}, {0, true, false}};
  for (const Case& c : cases) {
    TestNode node(e, "n", c.values);
    node.exposed = c.exposed;
    e->Layout(e->hwnd);
    glClear(GL_COLOR_BUFFER_BIT);
    e->colorBkg = 0;
    e->DrawList(&node);
    glFinish();
    EXPECT_EQ(lit() > 0, c.wantLit) << c.values << " " << c.exposed;
  }
}

// The time widget's toggle shows which form the widget has, the toolbox
// button which size the toolbox has; a hidden toolbox shows no button.
TEST_F(GreditPaintTest, TheToggleAndToolboxButtonsShowTheirState) {
  e = Open(0, 900, 500);
  ASSERT_NE(e, nullptr);
  TestNode node(e, "n", 1);
  // The pixels of a rectangle (y upwards) that are not the white background.
  auto picture = [&](const RECT& r) {
    // Background pixels become -1, which is below any colour, so drawn pixels can be counted and
    // two pictures compared whole.
    std::vector<int> px;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.bottom; y < r.top; ++y) px.push_back(At(x, y) != 0xFFFFFF ? At(x, y) : -1);
    return px;
  };
  auto drawn = [](const std::vector<int>& px) { return std::count_if(px.begin(), px.end(), [](int c) { return c >= 0; }); };
  std::vector<int> toggles[2], buttons[3];
  for (int slider : {0, 1}) {
    e->showTimeSlider = slider;
    Paint(&node);
    toggles[slider] = picture(e->timeToggle);
    EXPECT_GT(drawn(toggles[slider]), 0) << "slider " << slider;
  }
  EXPECT_NE(toggles[0], toggles[1]) << "the two forms show different pictures";
  for (int mode : {0, 1, 2}) {
    e->toolboxMode = mode;
    Paint(&node);
    buttons[mode] = picture(e->toolboxButton);
    EXPECT_EQ(drawn(buttons[mode]) > 0, mode != 0) << "toolbox mode " << mode;
  }
  EXPECT_NE(buttons[1], buttons[2]) << "small and large toolbox show different pictures";
}

TEST_F(GreditPaintTest, ThumbCapsAreTintedIconsWhenPointsAreTooSmall) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x0000FF, PREF_COLOR, 229);  // knob
  TheWFPrefs->SetColor(0x00FF00, PREF_COLOR, 230);  // knob under the mouse
  TheWFPrefs->SetColor(0x808080, PREF_COLOR, 306);  // thumb
  TheWFPStore->Accept("Graph editor colours");
  e = Open(0, 900, 300);
  ASSERT_NE(e, nullptr);
  // 60 values and the node's own row make 61 rows of 18 pixels, 1098 in all, far more than the
  // 300-pixel window shows, so a thumb is certain.
  TestNode node(e, "long", 60);  // more lines than the list shows
  e->Layout(e->hwnd);
  // Called after the colours were accepted, so that the strip is tinted with the knob colour set
  // above.
  e->BuildKnobIcons();
  ASSERT_NE(e->knobIcons.texture, 0u);
  const double realMax = e->maxPointSize;
  for (bool small : {false, true}) {
    // A largest point size of 1 stands in for a driver whose points are too small for the round
    // caps. The first round keeps the real limit and must show no pixel of the knob colour; the
    // second has to fall back to the icons.
    e->maxPointSize = small ? 1 : realMax;
    e->Layout(e->hwnd);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    e->CountLines(&node, 0);
    e->DrawList(&node);
    glFinish();
    ASSERT_LT(e->thumb.left, e->thumb.right) << "a thumb is drawn";
    EXPECT_EQ(Count(e->listScroll, 0x0000FF) > 0, small) << "icons in the knob colour";
  }
}

}  // namespace
