// The camera view's roto tools: what a press, drag and release leave as
// undo steps, rotation and scaling about the centre, drawing, boxes, key
// and point deletion, and the tracker import.
#include "roto/rotomouse.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camview/camview.h"
#include "platform/controls.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/handedit.h"
#include "roto/rotolayer.h"
#include "roto/rotopanids.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"

namespace {

// The image spans -1 to 1 in u and v over these 200 pixels, so one pixel is 0.01 and pixel p lies
// at p / 100 - 1. Pixel 50 is -0.5 and pixel 140 is 0.4. The expected positions in the tests rest
// on this.
constexpr int kSide = 200;  // the image and the client area, in pixels

// The texts the dialog hook was given, in order. SetUp empties the list, so a test sees just its
// own messages.
std::vector<std::string>& Said() {
  static std::vector<std::string> said;
  return said;
}
int gAnswer = IDYES;
// Stands in for message boxes. It notes the text and replies at once with gAnswer, so a test picks
// the button by setting gAnswer before the mouse press.
int Answer(int, const char*, const char* text) {
  if (text) Said().push_back(text);
  return gAnswer;
}

// Packs a mouse position as window messages carry it, x in the low word and y in the high one. The
// masks keep a negative x from spilling into y.
LPARAM At(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

class RotoMouseTest : public WindowTest {
 protected:
  RotoMouseTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    InstallRotoHooks();  // spline outlines, as start-up gives them
    cam = NewScene(&qi);
    qi.mondoDepth++;
    qi.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    qi.SetInt(0, A_SHOT, 0, ShotF::Start);
    qi.SetInt(99, A_SHOT, 0, ShotF::Stop);
    // With a square image and an aspect of 1, a pixel is the same step in u and v, so the rotation
    // test can use plain sine and cosine.
    qi.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
    qi.mondoDepth--;
    view = std::make_unique<CamView>(&qi, nullptr, 0);
    // The client size has to be in place by hand before the image geometry is worked out from the
    // same side.
    view->clientW = view->clientH = kSide;
    view->objRow = cam.row;
    view->shotRow = 0;
    view->UpdateImageGeometry(kSide, kSide);
    RegisterButt();
    panel = Top(10, 10, 200, 200);
    for (int id : {kRotoCreate, kRotoBox, kRotoCircle, kRotoImport}) {
      HWND b = Child(panel, 0, 0, 20, 20, WS_CHILD | WS_VISIBLE, "Butt", id);
      if (Butt* butt = ButtOf(b)) butt->toggles = 1;
    }
    // The hand edit is one global shared by all tests. It is reset here and in TearDown because a
    // test may end with a press that was never released.
    TheHandEdit() = HandEdit();
    Said().clear();
    gAnswer = IDYES;
    previousHook = SetDialogAnswerHook(Answer);
    SetEventModifierFlags(0);
    qi.keyAllPoints[0] = 0;
  }
  void TearDown() override {
    SetEventModifierFlags(0);
    SetDialogAnswerHook(previousHook);
    TheHandEdit() = HandEdit();
    WindowTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // A box from (-0.5, -0.5) to (0.5, 0.5): its corners at pixels 50 and
  // 150, its centre at 100, the middle of its top edge at (100, 50).
  int Box() {
    // Returns the spline's row. In the vertex numbering the tests use, 0 is the centre and the
    // outline starts at 2, here the corner at pixel (50, 50); 3 is the corner at (150, 50).
    int sp = -1;
    Quiet([&] {
      sp = qi.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
      qi.SetInt(1, A_SPLINE, sp, SplF::Show);
    });
    return sp;
  }
  // Calls the handler directly with no key bits in wParam, so modifiers come from
  // SetEventModifierFlags. A result of 1 means the message was used, 0 that it is left to the
  // view.
  int Mouse(UINT msg, int x, int y) { return HandleRotoMouseInView(&qi, panel, view.get(), msg, 0, At(x, y)); }
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(WM_LBUTTONDOWN, x0, y0);
    Mouse(WM_MOUSEMOVE, x1, y1);
    Mouse(WM_LBUTTONUP, x1, y1);
  }
  void Press(int id) { SendMessage(GetDlgItem(panel, id), BM_SETCHECK, 1, 0); }
  // The name of the newest undo step, or an empty string if there is none to describe.
  std::string LastStep() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  void Pos(int sp, int k, double* u, double* v) { qi.GetSplineVertexUV(sp, k, qi.currentFrame, false, u, v); }

  QilI qi;
  ObjRef cam;
  std::unique_ptr<CamView> view;
  HWND panel = nullptr;
  DialogAnswerHook previousHook = nullptr;
};

TEST_F(RotoMouseTest, APressMovedUnderThreePixelsOnlySelects) {
  struct Case {
    int dx, dy;
    const char* step;
    double moved;  // of the centre in u
  } cases[] = {
      {2, 2, "Select spline", 0},
      {-2, 0, "Select spline", 0},
      {3, 0, "Translate spline", 0.03},
      {0, -3, "Translate spline", 0},
  };
  for (const Case& c : cases) {
    const int sp = Box();
    // Counted after Box, so that the one step expected below is the drag's own. The boxes of
    // earlier passes stay in the scene, and the press must still pick the newest.
    const int before = qi.undoable.Count();
    Drag(100, 50, 100 + c.dx, 50 + c.dy);
    EXPECT_EQ(qi.undoable.Count(), before + 1) << c.dx << "," << c.dy;
    EXPECT_EQ(LastStep(), c.step) << c.dx << "," << c.dy;
    EXPECT_EQ(qi.GetSelectedSpline(), sp);
    double u = 0, v = 0;
    Pos(sp, 0, &u, &v);
    EXPECT_NEAR(u, c.moved, 1e-6) << c.dx << "," << c.dy;
    EXPECT_EQ(TheHandEdit().operation, kEditIdle);
  }
}

// The angle and factor come from the cursor's path around the centre at (100, 100). A drag from
// (100, 50) to (200, 100) swings a quarter turn and goes from 50 to 100 pixels away, hence a
// factor of 2.
TEST_F(RotoMouseTest, ModifiersRotateAndScaleAboutTheCentre) {
  const double q = std::atan(1.0) * 2;  // a quarter turn
  struct Case {
    uint32_t mods;
    int x, y;  // where the drag from the top edge's middle ends
    double angle, factor;
    const char* step;
  } cases[] = {
      {kModControl, 150, 100, q, 1, "Rotate spline"},
      {kModOption, 100, 0, 0, 2, "Scale spline"},
      {kModCommand, 100, 75, 0, 0.5, "Scale spline"},
      {kModControl | kModOption, 200, 100, q, 2, "Scale and rotate spline"},
      {0, 120, 50, 0, 1, "Translate spline"},
  };
  for (const Case& c : cases) {
    const int sp = Box();
    double u0 = 0, v0 = 0;
    Pos(sp, 2, &u0, &v0);
    SetEventModifierFlags(c.mods);
    Drag(100, 50, c.x, c.y);
    SetEventModifierFlags(0);
    EXPECT_EQ(LastStep(), c.step);
    double cu = 0, cv = 0, u = 0, v = 0;
    Pos(sp, 0, &cu, &cv);
    Pos(sp, 2, &u, &v);
    if (c.mods == 0) {
      EXPECT_NEAR(cu, 0.2, 1e-6);
      EXPECT_NEAR(u, u0 + 0.2, 1e-6);
      continue;
    }
    EXPECT_NEAR(cu, 0, 1e-6) << "the centre stays";
    EXPECT_NEAR(cv, 0, 1e-6);
    // The expected corner is the old one turned and scaled about the origin, where the centre
    // lies. For the quarter turn (-0.5, -0.5) becomes (0.5, -0.5), the top left corner going to
    // the top right.
    const double wu = c.factor * (std::cos(c.angle) * u0 - std::sin(c.angle) * v0);
    const double wv = c.factor * (std::sin(c.angle) * u0 + std::cos(c.angle) * v0);
    EXPECT_NEAR(u, wu, 1e-6) << c.step;
    EXPECT_NEAR(v, wv, 1e-6) << c.step;
  }
}

TEST_F(RotoMouseTest, ARightPressDuringADragUndoesIt) {
  const int sp = Box();
  const int before = qi.undoable.Count();
  Mouse(WM_LBUTTONDOWN, 100, 50);
  // Thirty pixels is well past the three that start a translation, so there is a real change to
  // take back.
  Mouse(WM_MOUSEMOVE, 130, 60);
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 130, 60), 1);
  double u = 0, v = 0;
  Pos(sp, 0, &u, &v);
  // Compared exactly, since the old position must be restored and not merely approached.
  EXPECT_EQ(u, 0);
  // Even the selection made by the press leaves no step behind.
  EXPECT_EQ(qi.undoable.Count(), before);
  EXPECT_EQ(TheHandEdit().operation, kEditIdle);
}

// One placed point is dropped even if the mouse moved afterwards, two are kept if it moved, and
// three are kept without a move. The first press sets the centre and is not among the points
// counted.
TEST_F(RotoMouseTest, ADrawnSplineNeedsTwoPointsAndTheMouseMovedAfterTheLast) {
  struct Case {
    int points;
    bool movedAfter;
    bool survives;
  } cases[] = {
      {1, true, false},
      {2, false, false},
      {2, true, true},
      {3, false, true},
  };
  for (const Case& c : cases) {
    const int splines = qi.GetSafeCount(A_SPLINE), steps = qi.undoable.Count();
    Press(kRotoCreate);
    EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 100), 1) << "the centre";
    // The new spline's row is read while the drawing is still under way, as the hand edit holds it
    // then.
    const int sp = TheHandEdit().row;
    const int xs[] = {140, 150, 120};
    for (int i = 0; i < c.points; ++i) {
      Mouse(WM_MOUSEMOVE, xs[i], 60 + 20 * i);
      Mouse(WM_LBUTTONDOWN, xs[i], 60 + 20 * i);
    }
    if (c.movedAfter) Mouse(WM_MOUSEMOVE, 70, 150);
    EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 70, 150), 1);
    EXPECT_EQ(TheHandEdit().operation, kEditIdle);
    const std::string what = std::to_string(c.points) + (c.movedAfter ? " moved" : " still");
    if (!c.survives) {
      EXPECT_EQ(qi.GetSafeCount(A_SPLINE), splines) << what;
      EXPECT_EQ(qi.undoable.Count(), steps) << what;
      continue;
    }
    ASSERT_EQ(qi.GetSafeCount(A_SPLINE), splines + 1) << what;
    EXPECT_EQ(LastStep(), "Create spline");
    // Two vertices come before the outline, so three placed points give five.
    EXPECT_EQ(qi.GetCount(A_SPLINEVTX, sp), 2 + c.points) << what << ": the rubber band goes";
    double u = 0, v = 0;
    // Vertex 2 is the first placed point, at pixel (140, 60).
    Pos(sp, 2, &u, &v);
    EXPECT_NEAR(u, 0.4, 1e-6);
    EXPECT_NEAR(v, -0.4, 1e-6);
    EXPECT_EQ(SendMessage(GetDlgItem(panel, kRotoCreate), BM_GETCHECK, 0, 0), 0) << "one spline at a time";
    // Takes the kept spline away, so that the next pass draws on an empty picture.
    qi.Undo(0);
  }
}

TEST_F(RotoMouseTest, ADoubleClickWhileDrawingMakesCornersFromThatPointOn) {
  Press(kRotoCreate);
  Mouse(WM_LBUTTONDOWN, 100, 100);
  const int sp = TheHandEdit().row;
  for (int x : {140, 150}) {
    Mouse(WM_MOUSEMOVE, x, 60);
    Mouse(WM_LBUTTONDOWN, x, 60);
  }
  // Windows sends this in place of a second button-down, so the point at (150, 60) is already
  // placed. The message changes its kind and adds no vertex.
  EXPECT_EQ(Mouse(WM_LBUTTONDBLCLK, 150, 60), 1);
  Mouse(WM_MOUSEMOVE, 120, 150);
  Mouse(WM_LBUTTONDOWN, 120, 150);
  Mouse(WM_MOUSEMOVE, 60, 150);
  Mouse(WM_RBUTTONDOWN, 60, 150);
  // Two vertices before the outline and three placed points; the double click and the rubber band
  // add none.
  ASSERT_EQ(qi.GetCount(A_SPLINEVTX, sp), 5);
  EXPECT_EQ(qi.GetSplineVertexCorner(sp, 2), 0);
  EXPECT_EQ(qi.GetSplineVertexCorner(sp, 3), 1) << "the double-clicked point";
  EXPECT_EQ(qi.GetSplineVertexCorner(sp, 4), 1) << "and the points after it";
  EXPECT_EQ(TheHandEdit().newCorner, 1);
}

TEST_F(RotoMouseTest, ABoxEndedByARightPressLeavesNoSpline) {
  const int splines = qi.GetSafeCount(A_SPLINE), steps = qi.undoable.Count();
  Press(kRotoBox);
  Mouse(WM_LBUTTONDOWN, 60, 60);
  Mouse(WM_MOUSEMOVE, 120, 140);
  Mouse(WM_RBUTTONDOWN, 120, 140);
  EXPECT_EQ(qi.GetSafeCount(A_SPLINE), splines);
  EXPECT_EQ(qi.undoable.Count(), steps);
  // Released, the same drag makes one box in one step.
  Mouse(WM_LBUTTONDOWN, 60, 60);
  Mouse(WM_MOUSEMOVE, 90, 90);
  Mouse(WM_MOUSEMOVE, 120, 140);
  Mouse(WM_LBUTTONUP, 120, 140);
  EXPECT_EQ(qi.GetSafeCount(A_SPLINE), splines + 1);
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Create Spline Box");
  double u = 0, v = 0;
  // The count taken at the start is the row of the new spline. Its centre is the middle of the
  // drag, pixel (90, 100).
  Pos(splines, 0, &u, &v);
  EXPECT_NEAR(u, -0.1, 1e-6);
  EXPECT_NEAR(v, 0, 1e-6);
}

TEST_F(RotoMouseTest, RightClicksDeleteKeysAndPointsButNeverTheCentre) {
  const int sp = Box();
  const int n = qi.GetCount(A_SPLINEVTX, sp);
  const int steps = qi.undoable.Count();
  SetEventModifierFlags(kModShift);
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 100, 100), 1);
  EXPECT_EQ(qi.GetCount(A_SPLINEVTX, sp), n);
  EXPECT_EQ(qi.undoable.Count(), steps) << "no step for nothing done";
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 50, 50), 1);
  // The later vertices move down by one, so from here on vertex 2 is the corner at (150, 50).
  EXPECT_EQ(qi.GetCount(A_SPLINEVTX, sp), n - 1);
  EXPECT_EQ(LastStep(), "Kill spline point");
  SetEventModifierFlags(0);
  EXPECT_TRUE(qi.IsSplineVertexKeyed(sp, 2, 0));
  Mouse(WM_RBUTTONDOWN, 150, 50);
  EXPECT_EQ(LastStep(), "Kill spline key");
  EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, 2, 0));
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 5, 190), 0) << "nothing hit: the view's";
  // With the key-all flag every point keyed at the frame loses its key.
  qi.keyAllPoints[0] = 1;
  EXPECT_TRUE(qi.IsSplineVertexKeyed(sp, 3, 0));
  Mouse(WM_RBUTTONDOWN, 150, 150);
  EXPECT_EQ(LastStep(), "Kill all spline keys");
  for (int k = 0; k < qi.GetCount(A_SPLINEVTX, sp); ++k) EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, k, 0)) << k;
}

TEST_F(RotoMouseTest, RightClickOnASelectedPointUnkeysEverySelectedPoint) {
  const int sp = Box();
  Mouse(WM_LBUTTONDOWN, 50, 50);  // selects point 2 alone
  Mouse(WM_LBUTTONUP, 50, 50);
  SetEventModifierFlags(kModShift);
  Mouse(WM_LBUTTONDOWN, 150, 50);  // and adds point 3
  // Shift must be off before the right press, which would otherwise delete the point instead of
  // its key.
  SetEventModifierFlags(0);
  EXPECT_EQ(LastStep(), "Select spline point");
  ASSERT_TRUE(qi.IsSplineVertexSelected(sp, 2));
  ASSERT_TRUE(qi.IsSplineVertexSelected(sp, 3));
  Mouse(WM_RBUTTONDOWN, 150, 50);
  EXPECT_EQ(LastStep(), "Kill spline key");
  EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, 2, 0));
  EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, 3, 0));
  EXPECT_TRUE(qi.IsSplineVertexKeyed(sp, 4, 0)) << "not selected";
}

class RotoImportTest : public RotoMouseTest {
 protected:
  // Trackers of the camera valid on the frames given, at (0.1 f, 0.2).
  int Tracker(std::vector<int> frames) {
    int t = -1;
    Quiet([&] {
      t = qi.CreateTracker(cam.row);
      const uint32_t on = kEnableOn;
      qi.Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
      for (int f : frames) qi.SetPos2D(t, f, kTrkValid, 0.01 * f, 0.2, true, 0);
      // The import works on the selected tracker, so calling this twice sets up the refused case.
      qi.SetSelected(t, 1);
    });
    return t;
  }
};

TEST_F(RotoImportTest, TwoSelectedTrackersAreRefused) {
  const int sp = Box();
  Tracker({0, 1});
  Tracker({0, 1});
  Press(kRotoImport);
  const int steps = qi.undoable.Count();
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 50, 50), 1);
  ASSERT_EQ(Said().size(), 1u);
  EXPECT_EQ(Said()[0], "Pre-select exactly one tracker");
  EXPECT_EQ(qi.undoable.Count(), steps);
  // Frame 1 is valid in both trackers, so a key there would show that an import had run.
  EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, 2, 1));
}

TEST_F(RotoImportTest, RelativeMotionKeysExactlyTheTrackersValidFrames) {
  const int sp = Box();
  Tracker({0, 3, 4, 9});
  Press(kRotoImport);
  // Away from the key the box has at frame 0, so the offset must come from the current frame.
  qi.currentFrame = 3;
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 50, 50), 1);
  EXPECT_EQ(LastStep(), "Import Tracker");
  for (int f = 0; f < 12; ++f) {
    const bool valid = f == 0 || f == 3 || f == 4 || f == 9;
    EXPECT_EQ(qi.IsSplineVertexKeyed(sp, 2, f), valid) << f;
  }
  // The point keeps the offset it had from the tracker at frame 3.
  double u = 0, v = 0;
  qi.GetSplineVertexUV(sp, 2, 9, false, &u, &v);
  // At frame 3 the tracker's u is 0.03, an offset of -0.53. At frame 9 it is 0.09, which gives
  // -0.44.
  EXPECT_NEAR(u, -0.5 + 0.06, 1e-6);
  EXPECT_NEAR(v, -0.5, 1e-6);
  qi.GetSplineVertexUV(sp, 2, 6, false, &u, &v);
  EXPECT_NEAR(u, -0.5 + 0.03, 1e-6) << "re-derived between the keys";
  EXPECT_EQ(SendMessage(GetDlgItem(panel, kRotoImport), BM_GETCHECK, 0, 0), 0);
}

// The answers choose the import: yes keeps the offset to the tracker, no takes its positions as
// they are, and cancel stops. The button is pressed once for all three tries, so a try that
// changes nothing leaves the tool on.
TEST_F(RotoImportTest, CancelOrNoPositionAtTheFrameChangesNothing) {
  const int sp = Box();
  Tracker({0, 5});
  Press(kRotoImport);
  const int steps = qi.undoable.Count();
  gAnswer = IDCANCEL;
  Mouse(WM_LBUTTONDOWN, 50, 50);
  gAnswer = IDYES;
  qi.currentFrame = 2;  // the tracker has no position here
  Mouse(WM_LBUTTONDOWN, 50, 50);
  EXPECT_EQ(qi.undoable.Count(), steps);
  EXPECT_FALSE(qi.IsSplineVertexKeyed(sp, 2, 5));
  gAnswer = IDNO;  // absolute positions need none at the frame
  Mouse(WM_LBUTTONDOWN, 50, 50);
  double u = 0, v = 0;
  qi.GetSplineVertexUV(sp, 2, 5, false, &u, &v);
  EXPECT_NEAR(u, 0.05, 1e-6);
  EXPECT_NEAR(v, 0.2, 1e-6);
}

}  // namespace
