// The colour-curve editor in its pane over a preprocessor object: tooltips,
// point drags and their undo steps, right clicks on keyed points, the range
// markers, the commands over histograms and the pane's buttons.
#include "prep/window/zazedit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "platform/commdlg.h"
#include "prep/tests/prepwintest.h"
#include "ui/panels/butt.h"

namespace {

// A function static gives the status hook, a lambda that captures nothing, a place to leave the
// last text it was handed.
std::string& LastStatus() {
  static std::string text;
  return text;
}

struct Case {
  const char* what;
  double x, y;  // curve coordinates
  const char* tip;
};

constexpr int kPaneW = 1400, kPaneH = 1200;

// Opens the pane for each test and drives it as a user would, with messages sent to its curve
// view. Results are read back from the scene: points, enable bits, ranges and the undo list.
class ZazideTest : public PrepWindowTest {
 protected:
  // A static member hides the base's one instead of overriding it, so the base setup has to be
  // called by name. Registration comes here because SetUp already opens a pane.
  static void SetUpTestSuite() {
    PrepWindowTest::SetUpTestSuite();
    RegisterZazide();
  }
  // A failed ASSERT leaves SetUp at once and gtest then skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    PrepWindowTest::SetUp();
    scene.rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
    ui = new PrepUI(&scene, 0);
    ui->holder = Top(10, 10, 1500, 1300, WS_OVERLAPPEDWINDOW, "holder");
    ShowZazide(ui, 2);
    ASSERT_NE(ui->zazidePane, nullptr);
    // Wider and taller than the template, so that nothing crowds and a
    // marker's one-point step passes a thousand.
    MoveWindow(ui->zazidePane, 0, 0, kPaneW, kPaneH, TRUE);
    ShowWindow(ui->zazidePane, SW_SHOW);
    ShowWindow(ui->holder, SW_SHOW);
    z = ZazideOf(ui->zazidePane);
    ASSERT_NE(z, nullptr);
    view = GetDlgItem(ui->zazidePane, kZazideCurveControl);
    ASSERT_EQ(view, z->view);
    // With histograms off, a paint does not read a frame. A test that wants them sets histMode
    // itself, usually with its own readRawFrame.
    z->histMode = 0;
    z->SetupGL();
    ASSERT_GT(z->plot.right - z->plot.left, 100);
  }
  // Closes in reverse order: the pane while its holder and ui still exist, then the holder, then
  // ui. The menu handle is cleared after it is destroyed, because the scene outlives this call and
  // would otherwise keep a dead handle.
  void TearDown() override {
    ShowZazide(ui, 0);
    EXPECT_EQ(ui->zazidePane, nullptr);
    DestroyWindow(ui->holder);
    delete ui;
    DestroyMenu(scene.rightClickMenus);
    scene.rightClickMenus = nullptr;
    PrepWindowTest::TearDown();
  }

  // Turns curve coordinates into the nearest client point. SetupGL runs first so that the mapping
  // follows the present pane size and ranges. Rounding can shift a position by half a client
  // point, which is why dragged values are compared with a tolerance.
  POINT At(double x, double y) {
    z->SetupGL();
    return POINT{static_cast<int>(std::lround(z->CurveXToClient(x))), static_cast<int>(std::lround(z->CurveYToClient(y)))};
  }
  // SendMessage returns only after the view has handled the message, so a test may check the state
  // on its next line.
  void Mouse(UINT msg, POINT p, WPARAM keys = 0) { SendMessage(view, msg, keys, MAKELPARAM(p.x, p.y)); }
  // One jump from press to release with a single move between them. The release carries no
  // MK_LBUTTON since the button is up by then.
  void Drag(POINT from, POINT to) {
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to);
  }
  // The view writes its text through the Str pointer passed in wParam. A zero result means there
  // is no tip at this place and becomes "(none)".
  std::string Tip(POINT p) {
    Str text;
    if (!SendMessage(view, 3851, reinterpret_cast<WPARAM>(&text), MAKELPARAM(p.x, p.y))) return "(none)";
    return text.Text();
  }
  // Flattens a curve into x, y pairs, so point i sits at [2 * i] and [2 * i + 1]. A curve with
  // just its two ends gives 4 values, one with a middle point gives 6, and that middle point is
  // p[2], p[3].
  std::vector<double> Points(int k, int frame = 0) {
    Tab<double> pts;
    scene.GetKurvePoints(0, k, frame, &pts);
    return std::vector<double>(pts.Items(), pts.Items() + pts.Count());
  }
  // The length of the undo list. An edit merged into the previous step leaves it unchanged, so
  // tests compare it with a count taken before.
  int Steps() { return scene.undoable.Count(); }
  // Bit k enables channel k: Y is 1, R is 2, G is 4 and B is 8. Tests mask with 0x1F where only
  // the five low bits matter.
  int Enables() { return scene.GetInt(A_SHOT, 0, ShotF::KurveEnables); }
  // Y with a third point at (0.5, 0.5) keyed on frame 0.
  void AddMiddleY() {
    // The new point goes in at index 1, between the two ends, and lies on the diagonal, so the
    // curve still passes through (0.25, 0.25). Setting the enables to 1 leaves Y alone switched
    // on.
    Change([&] {
      scene.InsertKurvePoint(0, kZazideY, 1);
      scene.SetKurvePoint(0, kZazideY, 1, 0, 0.5, 0.5);
      scene.SetShotKurveEnables(0, 1);
    });
  }
  // The range holds four values; [2] is the input maximum and [3] the output maximum.
  double MaxInput() {
    double r[4];
    scene.GetShotKurveRange(0, r);
    return r[2];
  }

  PrepUI* ui = nullptr;
  // This and view belong to the pane opened in SetUp. A test that closes and reopens the pane has
  // to look them up again.
  Zazide* z = nullptr;
  HWND view = nullptr;
};

TEST_F(ZazideTest, TooltipsNameTheMarkersTheCurveAndThePoints) {
  AddMiddleY();
  // The key on frame 4 repeats the position of the one on frame 0, so the point stays put between
  // frames 3 and 4 and only the word "keyed" may differ.
  Change([&] { scene.SetKurvePoint(0, kZazideY, 1, 4, 0.5, 0.5); });
  scene.currentFrame = 4;
  // These are the ends of the axes at value 1. The markers lie just outside the plot, hence the 10
  // points below the first and left of the second.
  const POINT in = At(1.0, 0), out = At(0, 1.0);
  const std::string keyedTip = Tip(At(0.5, 0.5));
  EXPECT_EQ(keyedTip, "Luminance (Y) CP2 at 0.5000, 0.5000 keyed");
  scene.currentFrame = 3;
  EXPECT_EQ(Tip(At(0.5, 0.5)), "Luminance (Y) CP2 at 0.5000, 0.5000") << "no key on frame 3";
  EXPECT_EQ(Tip(POINT{in.x, in.y + 10}),
            "Input value control. Maximum input value 1.000. This marker controls where the input=1.0 value is. Drag "
            "it to control the maximum displayed input channel value.");
  EXPECT_EQ(Tip(POINT{out.x - 10, out.y}),
            "Output value control. Maximum output value 1.000. This marker controls where the output=1.0 value is. "
            "Drag it to control the maximum displayed output channel value.");
  EXPECT_EQ(Tip(At(0.25, 0.25)), "Luminance (Y) channel. Right-click to make it on top as the edit channel; wider if it already is.");
  EXPECT_EQ(Tip(At(0.25, 0.8)), "(none)");
}

TEST_F(ZazideTest, ADraggedPointIsKeptFromItsNeighboursAndReportedOnTheStatusLine) {
  AddMiddleY();
  // A local log stands in for the global one, and the hook copies what would reach the status
  // line.
  ErrorLog log;
  const std::string path = TestFolder() + "/zazide_status_log.txt";
  ErrorLog::InitAt(&log, path.c_str(), false);
  ErrorLog* oldLog = TheErrorLog;
  TheErrorLog = &log;
  ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { LastStatus() = text; }});
  const int before = Steps();
  Drag(At(0.5, 0.5), At(0.75, 0.625));
  std::vector<double> p = Points(kZazideY);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_NEAR(p[2], 0.75, 0.01);
  char expected[64];
  // The text is built from the stored position, not from the drag target, so rounding to client
  // points cannot break the comparison. The message counts points from 1, while the undo name
  // below counts from 0: CP2 and Y1 are the same point.
  std::snprintf(expected, sizeof expected, "CP2 moved to %.3f, %.3f\n", p[2], p[3]);
  EXPECT_EQ(LastStatus(), expected);
  // Pushed against the right neighbour it stops 8 points short of it.
  Drag(At(0.75, 0.625), At(1.2, 0.625));
  // The hook and the old log go back before the local log leaves scope, or TheErrorLog would point
  // at a dead object.
  ErrorLog::SetStatusLine(StatusLineHook{});
  TheErrorLog = oldLog;
  p = Points(kZazideY);
  ASSERT_EQ(p.size(), 6u);
  // Compared in client points because the gap is fixed there; in curve units it would change with
  // the pane's width.
  EXPECT_NEAR(z->CurveXToClient(p[2]), z->CurveXToClient(1.0) - 8, 0.5);
  EXPECT_EQ(Steps(), before + 1) << "the second drag of CP1 merges into the first";
  EXPECT_EQ(UndoName(), "Drag CP Y1");
}

// A still press opens and accepts an empty hold unless enabling the curve
// changed something.
TEST_F(ZazideTest, AStillPressAddsAStepOnlyWhenItEnabledAResetCurve) {
  // Enables 2 is red's bit. In the second row the press turns red on, from 0 to 2, and that change
  // is the one step. In the third an edited curve stays disabled, so nothing changed and no step
  // is added.
  struct Still {
    const char* what;
    int enables;
    bool edited;
    int steps;
    int enablesAfter;
  } cases[] = {
      {"enabled reset curve", 2, false, 0, 2},
      {"disabled reset curve", 0, false, 1, 2},
      {"disabled edited curve", 0, true, 0, 0},
  };
  // Shows all five channels, so red can be hit even in the rows where its enable bit is off.
  z->showBits = 0x1F;
  for (const Still& c : cases) {
    Change([&] {
      scene.ResetKurve(A_SHOT, 0, kZazideR);
      // Moves the curve's right end from (1, 1) down to (1, 0.5); the press below follows it
      // there.
      if (c.edited) scene.SetKurvePoint(0, kZazideR, 1, 0, 1, 0.5);
      scene.SetShotKurveEnables(0, c.enables);
    });
    const int before = Steps();
    const POINT p = At(1.0, c.edited ? 0.5 : 1.0);
    z->editChannel = kZazideR;
    Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    // A move of one point each way still counts as no drag: the first and third rows expect no
    // step after it.
    Mouse(WM_MOUSEMOVE, POINT{p.x + 1, p.y + 1}, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p);
    EXPECT_EQ(Steps(), before + c.steps) << c.what;
    EXPECT_EQ(Enables(), c.enablesAfter) << c.what;
    EXPECT_EQ(z->mode, kZazIdle) << c.what;
  }
}

TEST_F(ZazideTest, APressOnTheCurveAddsAPointUnlessTooCloseToANeighbour) {
  AddMiddleY();
  const int before = Steps();
  // This spot lies on the straight stretch between (0, 0) and (0.5, 0.5), away from both points,
  // so the press lands on the curve itself.
  const POINT on = At(0.25, 0.25);
  Mouse(WM_LBUTTONDOWN, on, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, on);
  EXPECT_EQ(Points(kZazideY).size(), 8u);
  EXPECT_EQ(UndoName(), "Add control point");
  EXPECT_EQ(Steps(), before + 1);
  // A curve point 7 client points right of CP2 is refused without a step.
  const double d = 7.0 / (z->plot.right - z->plot.left);
  const POINT near = At(0.5 + d, 0.5 + d);
  // Makes sure the press meets the curve and not CP2. Had it hit the point, the unchanged count
  // would only show that an existing point was grabbed.
  ASSERT_EQ(z->HitTest(near).channel, kZazideY);
  ASSERT_EQ(z->HitTest(near).point, -1);
  Mouse(WM_LBUTTONDOWN, near, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, near);
  EXPECT_EQ(Points(kZazideY).size(), 8u);
  EXPECT_EQ(Steps(), before + 1);
}

TEST_F(ZazideTest, ARightClickOnAPointRemovesTheKeyOfTheKeyFrameOrTheLastKeyAtZero) {
  AddMiddleY();
  // Together with the key from AddMiddleY the point now has keys on frames 0, 5 and 8, each at
  // another height, so each press has to aim at the height of its current frame.
  Change([&] {
    scene.SetKurvePoint(0, kZazideY, 1, 5, 0.5, 0.6);
    scene.SetKurvePoint(0, kZazideY, 1, 8, 0.5, 0.7);
  });
  ui->keyMode = 1;
  scene.currentFrame = 5;
  Mouse(WM_RBUTTONDOWN, At(0.5, 0.6));
  EXPECT_EQ(UndoName(), "Remove CP key on frame");
  EXPECT_EQ(scene.KurvePointKeyCount(0, kZazideY, 1), 2);
  // A negative index means the point has no key on that frame. Of the three keys only the one on
  // frame 5 may go.
  EXPECT_LT(scene.FindKurvePointKey(0, kZazideY, 1, 5), 0);
  EXPECT_GE(scene.FindKurvePointKey(0, kZazideY, 1, 0), 0);
  EXPECT_GE(scene.FindKurvePointKey(0, kZazideY, 1, 8), 0);
  // With key mode off edits key frame 0: the key there goes, the point stays.
  ui->keyMode = 0;
  scene.currentFrame = 0;
  Mouse(WM_RBUTTONDOWN, At(0.5, 0.5));
  EXPECT_EQ(scene.KurvePointKeyCount(0, kZazideY, 1), 1);
  EXPECT_EQ(Points(kZazideY).size(), 6u);
  // A point whose one key is at frame 0 is deleted.
  Change([&] {
    // Frame 0 gets its key back before the one on frame 8 is deleted, so the point has at least
    // one key throughout.
    scene.SetKurvePoint(0, kZazideY, 1, 0, 0.5, 0.5);
    scene.DeleteKurvePointKeys(0, kZazideY, 1, 8, 0);
  });
  ASSERT_EQ(scene.KurvePointKeyCount(0, kZazideY, 1), 1);
  Mouse(WM_RBUTTONDOWN, At(0.5, 0.5));
  EXPECT_EQ(UndoName(), "Delete curve control point");
  EXPECT_EQ(Points(kZazideY).size(), 4u);
}

TEST_F(ZazideTest, MarkerDragsKeepTheMaximaBetweenOneAndAThousand) {
  // Dragging a marker to coordinate c divides the maximum by c, then holds it within 1 to 1000.
  // From 1, a drag to 0.5 gives 1 / 0.5 = 2 and one to 0.25 gives 4, while 1.6 would give 0.625
  // and is raised to 1.
  struct Move {
    const char* what;
    int marker;
    double initial;
    double to;  // where the marker's own coordinate goes, in curve units; 0: one point into the plot
    double expected;
  } cases[] = {
      {"input to 0.5 doubles it", kZazHitInputMax, 1, 0.5, 2.0},
      {"input right of its place lowers it to 1", kZazHitInputMax, 1, 1.6, 1.0},
      {"input past a thousand tops there", kZazHitInputMax, 1, 0, 1000.0},
      {"output to 0.25", kZazHitOutputMax, 1, 0.25, 4.0},
      {"output above the top stays 1", kZazHitOutputMax, 1, 1.05, 1.0},
      {"output past a thousand tops there", kZazHitOutputMax, 1, 0, 1000.0},
  };
  for (const Move& c : cases) {
    // Each row starts from its own maxima; otherwise the result of the previous drag would carry
    // over into the next.
    Change([&] {
      const double r[4] = {0, 0, c.initial, c.initial};
      scene.SetShotKurveRange(0, r);
    });
    const bool input = c.marker == kZazHitInputMax;
    const POINT apex = input ? At(1.0, 0) : At(0, 1.0);
    // Grabs the marker 7 points outside the plot, clear of the curves. Only the coordinate along
    // the marker's axis matters to the drag.
    const POINT press = input ? POINT{apex.x, apex.y + 7} : POINT{apex.x - 7, apex.y};
    POINT to = input ? POINT{static_cast<int>(std::lround(z->CurveXToClient(c.to))), press.y}
                     : POINT{press.x, static_cast<int>(std::lround(z->CurveYToClient(c.to)))};
    if (c.to == 0) {
      if (input) to.x = z->plot.left + 1;
      else to.y = z->plot.bottom - 1;
      // One point from the edge gives a ratio equal to the plot's size in points, so the upper
      // limit is reached only if that size exceeds 1000.
      ASSERT_GT(input ? z->plot.right - z->plot.left : z->plot.bottom - z->plot.top, 1000) << c.what;
    }
    ASSERT_EQ(z->HitTest(press).channel, c.marker) << c.what;
    Drag(press, to);
    double r[4];
    scene.GetShotKurveRange(0, r);
    EXPECT_NEAR(r[input ? 2 : 3], c.expected, c.expected * 0.02) << c.what;
    EXPECT_GE(r[input ? 2 : 3], 1.0) << c.what;
    EXPECT_LE(r[input ? 2 : 3], 1000.0) << c.what;
    EXPECT_EQ(UndoName(), input ? "Adjust kurve input range" : "Adjust kurve output range") << c.what;
  }
}

// The second drag of a point reopens the first one's step; cancelling it
// must leave the first drag in place.
TEST_F(ZazideTest, CancellingAMergedDragKeepsTheEarlierDrag) {
  AddMiddleY();
  Drag(At(0.5, 0.5), At(0.5, 0.75));
  ASSERT_EQ(UndoName(), "Drag CP Y1");
  const int steps = Steps();
  const POINT p = At(0.5, 0.75);
  Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, At(0.5, 0.25), MK_LBUTTON);
  // A right press while the left drag is still running cancels it instead of acting on the point.
  Mouse(WM_RBUTTONDOWN, At(0.5, 0.25));
  EXPECT_EQ(z->mode, kZazIdle);
  const std::vector<double> after = Points(kZazideY);
  ASSERT_EQ(after.size(), 6u);
  EXPECT_NEAR(after[3], 0.75, 0.01) << "the cancel undid the earlier drag too";
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(UndoName(), "Drag CP Y1");
  // One undo returns to the height before the first drag, so the surviving step still holds that
  // drag's starting state.
  scene.Undo(0);
  EXPECT_NEAR(Points(kZazideY)[3], 0.5, 1e-9);
}

TEST_F(ZazideTest, ACancelledNewPointLeavesNoPointAndNoStep) {
  const int steps = Steps();
  Mouse(WM_LBUTTONDOWN, At(0.25, 0.25), MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, At(0.3, 0.6), MK_LBUTTON);
  // Sending the message only tells the view that capture is lost. ReleaseCapture then really gives
  // up whatever capture the press took, so that it does not linger into later tests.
  SendMessage(view, WM_CAPTURECHANGED, 0, 0);
  ReleaseCapture();
  EXPECT_EQ(z->mode, kZazIdle);
  EXPECT_EQ(Points(kZazideY).size(), 4u);
  EXPECT_EQ(Steps(), steps);
}

// A flat 0.25 frame with one red sample of 2.5 in its first pixel, so the brightest value is known
// and lies above 1.
ImgBuffer* RedFloatFrame(Zazide*, const FetchSpec&) {
  // The fixture shot's size, so that no stage resizes it.
  constexpr int w = 64, h = 48;
  std::vector<float> rgb(3 * w * h, 0.25f);
  rgb[0] = 2.5f;
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  for (int y = 0; y < h; ++y) img->PutRowFloat(0, y, w, rgb.data() + 3 * w * y);
  return img;
}

// Counts the reads CountedRead passes on to RedFloatFrame; the test zeroes it before its first
// paint.
int gReads = 0;
ImgBuffer* CountedRead(Zazide* z, const FetchSpec& spec) {
  ++gReads;
  return RedFloatFrame(z, spec);
}

// Painting gathers histograms only when they are shown, and a repaint of
// the same frame reuses the cached frame before the curves.
TEST_F(ZazideTest, PaintingReadsTheFrameOnlyForHistogramsAndOncePerFrame) {
  z->readRawFrame = CountedRead;
  gReads = 0;
  ASSERT_NE(z->glView, nullptr) << "the view has no GL context";
  // Sending WM_PAINT directly runs the handler every time, even with nothing invalid, so two calls
  // in a row are two real repaints.
  auto paint = [&] { SendMessage(view, WM_PAINT, 0, 0); };
  z->histMode = 0;
  paint();
  EXPECT_EQ(gReads, 0);
  EXPECT_EQ(z->histograms[kKurveR].n, 0) << "nothing gathered";
  z->histMode = 1;
  paint();
  paint();
  EXPECT_EQ(gReads, 1);
  EXPECT_FLOAT_EQ(z->histograms[kKurveR].maxSeen, 2.5f);
  scene.currentFrame = 2;
  paint();
  EXPECT_EQ(gReads, 2) << "another frame is read again";
}

TEST_F(ZazideTest, AutoSetMaxInputTakesTheBrightestSampleOfTheRawFrame) {
  z->readRawFrame = RedFloatFrame;
  // Mode 2 is the one the output histogram button selects. The command measures the raw frame all
  // the same, and has to put this mode back afterwards.
  z->histMode = 2;
  SendMessage(view, WM_COMMAND, kZazAutoMaxInput, 0);
  EXPECT_EQ(z->histMode, 2) << "the mode comes back";
  EXPECT_DOUBLE_EQ(MaxInput(), 2.5);
  EXPECT_EQ(UndoName(), "Set Zazide max input value");
  const KurveHist& red = z->histograms[kKurveR];
  ASSERT_GT(red.n, 0);
  EXPECT_FLOAT_EQ(red.maxSeen, 2.5f);
  EXPECT_GT(red.bins[red.n - 1], 0) << "the over-range sample sits in the last bin";
  // Copies the input maximum to the output, so r[3] becomes the 2.5 just found.
  SendMessage(view, WM_COMMAND, kZazMaxOutputFromInput, 0);
  double r[4];
  scene.GetShotKurveRange(0, r);
  EXPECT_DOUBLE_EQ(r[3], 2.5);
  EXPECT_EQ(UndoName(), "Set Zazide max output value");
  // Without a frame the maximum falls back to 1.
  z->readRawFrame = [](Zazide*, const FetchSpec&) -> ImgBuffer* { return nullptr; };
  scene.currentFrame = 1;  // a new spec: the cached frame is not used
  SendMessage(view, WM_COMMAND, kZazAutoMaxInput, 0);
  EXPECT_DOUBLE_EQ(MaxInput(), 1.0);
}

TEST_F(ZazideTest, CopyCommandsWithoutAnEditChannelChangeNothing) {
  z->editChannel = -1;
  const int steps = Steps();
  for (int id : {int{kZazCopyToFirst} + 1, int{kZazCopyFromFirst} + 2, int{kZazResetCurve}}) SendMessage(view, WM_COMMAND, id, 0);
  EXPECT_EQ(Steps(), steps);
  z->editChannel = kZazideY;
  AddMiddleY();
  SendMessage(view, WM_COMMAND, kZazCopyYToRGB, 0);
  EXPECT_EQ(UndoName(), "Copy Y to RGB");
  EXPECT_EQ(Points(kZazideB), Points(kZazideY));
  // 14 is 2 + 4 + 8: R, G and B are on and Y, whose curve they now share, is off. Y is no longer
  // shown either, so the edit channel moves to R.
  EXPECT_EQ(Enables() & 0x1F, 14);
  EXPECT_EQ(z->editChannel, kZazideR);
  EXPECT_EQ(z->showBits, 14);
}

TEST_F(ZazideTest, TheContextMenuChecksTheFilterAndSaturation) {
  z->kernel = 3;
  z->histSaturation = 0;
  HMENU menu = reinterpret_cast<HMENU>(SendMessage(view, 3872, 0, MAKELPARAM(5, 5)));
  ASSERT_NE(menu, nullptr);
  // One entry for each of four filter items in menu order; a kernel of 3 ticks the second and no
  // other.
  const int expected[] = {0, MFS_CHECKED, 0, 0};
  for (int i = 0; i < 4; ++i) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfo(menu, kZazFilterFirst + i, FALSE, &info);
    EXPECT_EQ(info.fState & MFS_CHECKED, static_cast<UINT>(expected[i])) << i;
  }
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfo(menu, kZazSaturation, FALSE, &info);
  EXPECT_EQ(info.fState & MFS_CHECKED, 0u);
}

TEST_F(ZazideTest, PaneButtonsEnableShowAndPickTheEditChannel) {
  // Sends what a real button sends its parent: the control id with the notification code, and the
  // button's window as the last argument.
  auto click = [&](int id, int code = kButtClick) {
    SendMessage(ui->zazidePane, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(ui->zazidePane, id)));
  };
  click(kZazideEnableFirst + kZazideG);
  EXPECT_EQ(UndoName(), "Toggle G enable");
  EXPECT_EQ(Enables() & 0x1F, 1 << kZazideG);
  EXPECT_EQ(z->editChannel, kZazideG);
  // Y was already shown, so enabling G gives 1 + 4 = 5: enabling also shows the channel and makes
  // it the edit channel.
  EXPECT_EQ(z->showBits, 1 | 1 << kZazideG);
  click(kZazideEnableFirst + kZazideG);
  EXPECT_EQ(z->editChannel, kZazideG) << "disabling leaves the edit channel";
  click(kZazideShowFirst + kZazideG);
  EXPECT_EQ(z->editChannel, kZazideY) << "the lowest shown channel takes over";
  click(kZazideShowFirst + kZazideY);
  // With the last shown channel hidden there is nothing left to edit, which -1 stands for.
  EXPECT_EQ(z->editChannel, -1);
  click(kZazideShowFirst + kZazideB, kButtRightClick);
  EXPECT_EQ(z->showBits, 1 << kZazideB);
  EXPECT_EQ(z->editChannel, kZazideB);
  click(kZazideHistIn);
  EXPECT_EQ(z->histMode, 1);
  click(kZazideHistIn);
  EXPECT_EQ(z->histMode, 0);
  // Switches the input histogram on again so that the next click has to replace it: the two modes
  // exclude each other, and so do their checked buttons.
  click(kZazideHistIn);
  click(kZazideHistOut);
  EXPECT_EQ(z->histMode, 2);
  EXPECT_GT(ButtOf(GetDlgItem(ui->zazidePane, kZazideHistOut))->checked, 0);
  EXPECT_EQ(ButtOf(GetDlgItem(ui->zazidePane, kZazideHistIn))->checked, 0);
}

TEST_F(ZazideTest, ANarrowPaneHidesTheHistogramButtonsAndLabels) {
  const int ids[] = {kZazideHistIn, kZazideHistOut, kZazideShowLabel, kZazideEnablesLabel};
  // Reads the control's own WS_VISIBLE bit. IsWindowVisible would also depend on the windows
  // around it.
  auto shown = [&](int id) { return (GetWindowLong(GetDlgItem(ui->zazidePane, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  for (int id : ids) EXPECT_TRUE(shown(id)) << id;
  MoveWindow(ui->zazidePane, 0, 0, 400, kPaneH, TRUE);
  for (int id : ids) EXPECT_FALSE(shown(id)) << id;
  MoveWindow(ui->zazidePane, 0, 0, kPaneW, kPaneH, TRUE);
  for (int id : ids) EXPECT_TRUE(shown(id)) << id;
}

TEST_F(ZazideTest, OpeningTwiceOrClosingTwiceChangesNothing) {
  HWND pane = ui->zazidePane;
  // Opening an open pane keeps the same window, so handles already held stay valid.
  ShowZazide(ui, 2);
  EXPECT_EQ(ui->zazidePane, pane);
  ShowZazide(ui, 0);
  EXPECT_EQ(ui->zazidePane, nullptr);
  ShowZazide(ui, 0);
  EXPECT_EQ(ui->zazidePane, nullptr);
  ShowZazide(ui, 2);
  EXPECT_NE(ui->zazidePane, nullptr);
}

// The cube export proposes the image's name in the user's lens presets and
// writes what is chosen; a cancel writes nothing.
TEST_F(ZazideTest, WritingACubeProposesTheImageNameAndWritesTheChosenFile) {
  Change([&] { scene.SetString("/plates/take.0042.exr", A_SHOT, 0, ShotF::Name); });
  const std::string folder = std::string(UserFolder) + "/scripts/LensPresets";
  const std::string chosen = std::string(UserFolder) + "/written.cube";
  struct Run {
    bool accept;
    bool written;
  } runs[] = {{false, false}, {true, true}};
  // The cancelled run comes first: after the accepted one the file exists and a cancel could no
  // longer be shown to write nothing.
  for (const Run& r : runs) {
    std::string proposed, title;
    // The driver must be in place before the command is sent, as it answers the dialog while that
    // SendMessage is still waiting. Other dialogs are ignored.
    MgrDriver() = [&](HWND, int id) {
      if (id != kSaveFileDialogId) return;
      const FileDialogState* state = OpenFileDialogState();
      proposed = std::string(state->folder) + "|" + state->name;
      title = state->title;
      if (!r.accept) {
        CancelCommonDialog();
        return;
      }
      const char* paths[] = {chosen.c_str()};
      AcceptFileDialog(paths, 1);
    };
    const int steps = Steps();
    SendMessage(view, WM_COMMAND, kZazWriteCube, 0);
    // The driver holds references to this pass's locals, so it is removed before they go out of
    // scope.
    MgrDriver() = nullptr;
    EXPECT_EQ(proposed, folder + "|take.0042.cube");
    EXPECT_EQ(title, "Write .cube ColorMap File");
    struct stat st;
    EXPECT_EQ(stat(chosen.c_str(), &st) == 0, r.written) << (r.accept ? "accepted" : "cancelled");
    EXPECT_EQ(Steps(), steps) << "no undo step";
  }
}

TEST_F(ZazideTest, ADoubleClickOnAPointSwitchesItsCornerInOneStep) {
  AddMiddleY();
  const uint8_t before = scene.GetKurvePointCorner(0, kZazideY, 1);
  const int steps = Steps();
  const POINT p = At(0.5, 0.5);
  // Windows delivers a double click as press, release, double click, release. The first still
  // press on the point adds no step, so the corner change is the only one.
  Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, p);
  Mouse(WM_LBUTTONDBLCLK, p, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(scene.GetKurvePointCorner(0, kZazideY, 1), before == 0 ? 1 : 0);
  EXPECT_EQ(UndoName(), "Change CP corner type");
  EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(ZazideTest, CopyingOntoItselfOnlySetsTheEnableBit) {
  AddMiddleY();
  Change([&] { scene.SetShotKurveEnables(0, 0); });
  // R's points are kept to show at the end that they differed from Y's; if they had been equal,
  // the copy to R would prove nothing.
  const std::vector<double> y = Points(kZazideY), r = Points(kZazideR);
  struct Copy {
    int id;
    const char* label;
    int enables;
  } copies[] = {
      {int{kZazCopyToFirst} + kZazideY, "Copy to Y", 1},
      {int{kZazCopyToFirst} + kZazideR, "Copy to  R", 3},
      {int{kZazCopyFromFirst} + kZazideR, "Copy from R", 3},
  };
  // The rows build on each other. From 0, copying Y onto itself sets bit 1, copying to R adds 2
  // for a total of 3, and copying back from R finds equal points and both bits already set.
  for (const Copy& c : copies) {
    SendMessage(view, WM_COMMAND, c.id, 0);
    EXPECT_EQ(UndoName(), c.label);
    EXPECT_EQ(Enables() & 0x1F, c.enables) << c.label;
    EXPECT_EQ(Points(kZazideY), y) << c.label;
  }
  EXPECT_EQ(Points(kZazideR), y) << "R took Y's points";
  EXPECT_NE(r, y);
}

TEST_F(ZazideTest, TheViewsSettingsComeBackWhenThePaneOpensAgain) {
  z->editChannel = kZazideB;
  z->showBits = 12;
  z->histMode = 2;
  z->kernel = 9;
  // Saves the settings before the pane goes; the object opened next is a new one and has to read
  // them back.
  SendMessage(view, WMU_SAVEVIEWSTATE, 0, 0);
  ShowZazide(ui, 0);
  ShowZazide(ui, 2);
  Zazide* again = ZazideOf(ui->zazidePane);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->editChannel, kZazideB);
  EXPECT_EQ(again->showBits, 12);
  EXPECT_EQ(again->histMode, 2);
  EXPECT_EQ(again->kernel, 9);
  EXPECT_EQ(again->histSaturation, 1) << "saturation is not kept";
}

// Only the last extension is dropped, and only if it is not all digits, so a frame number
// survives: "plate.0001.exr" gives "plate.0001". A path with no file name falls back to
// "colormap".
TEST(ZazideCubeName, FolderAndLastExtensionGoButADigitSuffixStays) {
  const std::pair<const char*, const char*> cases[] = {
      {"/shots/a/plate.0001.exr", "plate.0001"}, {"C:\\shots\\plate.dpx", "plate"}, {"D:clip.mov", "clip"},
      {"take.1234", "take.1234"},               {"", "colormap"},                  {"/dir/", "colormap"},
  };
  for (const auto& [in, out] : cases) {
    Str name;
    ZazideCubeName(in, &name);
    EXPECT_STREQ(name.Text(), out) << in;
  }
}

}  // namespace
