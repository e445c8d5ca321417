// The planar overlay's mouse handling: creating by four clicks, the drag
// threshold, rescaling and rotating, the Shift right-click on a corner at
// the main frame. A 200 x 200 image fills a 200 x 200 client area: image u =
// -0.5 is pixel 50, and the selected tracker's quad spans pixels 50 to 150.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camview/camplanar.h"
#include "camview/tests/camtest.h"
#include "panels/planaroverlay.h"
#include "planar/planartrack.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "tracker/access/linepick.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kKeyC = 8;  // the hardware key code of C
std::vector<std::string> gBoxes;

int AnswerBoxes(int, const char*, const char* text) {
  gBoxes.push_back(text ? text : "");
  return IDOK;
}

LPARAM Pack(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

class PlanarOverlayTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    ActiveSquareView(200);
    gLineHitTolerance = 4;
    InstallPlanarTracking();
    TheTrackerSearch.trackFrame = [](QilI* s, int tr, int f, int* keys, TrackFrameInfo*, int) {
      return TrackPlanarFrame(s, tr, f, keys);
    };
    gBoxes.clear();
    SetDialogAnswerHook(AnswerBoxes);
    t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 0, true);
    scene.SetType(t, 4);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    SetQuad(t, 0, {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
    scene.RefreshSelection();
    scene.currentPanel = 12;
    view->BuildSelectionMap();
    scene.mondoDepth--;  // holds record steps from here on
  }
  void TearDown() override {
    scene.mondoDepth++;
    SetDialogAnswerHook(nullptr);
    SetHardwareModifierFlags(0);
    TheTrackerSearch.trackFrame = nullptr;
    ThePlanarDrag() = PlanarDragState();
    CamTest::TearDown();
  }
  void SetQuad(int tracker, int f, const std::vector<double>& q) {
    for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, tracker, f, Point{q[2 * c], q[2 * c + 1]});
    scene.TrackFrame(tracker, f);
  }
  int Send(UINT msg, int x, int y, WPARAM wp = 0) {
    return PlanarOverlayMouse(&scene, nullptr, view.get(), msg, wp, Pack(x, y));
  }
  // A press, moves to each point and a release at the last.
  void Drag(std::vector<POINT> path, WPARAM downFlags = 0, WPARAM moveFlags = 0) {
    Send(WM_LBUTTONDOWN, path[0].x, path[0].y, MK_LBUTTON | downFlags);
    for (size_t i = 1; i < path.size(); ++i) Send(WM_MOUSEMOVE, path[i].x, path[i].y, MK_LBUTTON | moveFlags);
    Send(WM_LBUTTONUP, path.back().x, path.back().y, moveFlags);
  }
  // The corner keys at frame 0 in client pixels.
  std::vector<double> Corners(int tracker) {
    std::vector<double> out;
    for (int c = 0; c < 4; ++c) {
      const Point k = scene.GetPlanarCornerKey(c, tracker, 0);
      double ndc[2] = {k.x, k.y}, x, y;
      view->NDCToClient(ndc, &x, &y);
      out.push_back(x);
      out.push_back(y);
    }
    return out;
  }
  int Steps() { return scene.undoable.Count(); }
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? std::string(name.Text()) : std::string();
  }

  int t = -1;
};

void ExpectCorners(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " value " << i;
}

// Clicks TL, TR, BR, BL; moving between clicks places the next corner.
TEST_F(PlanarOverlayTest, FourClicksCreateAPlanarTrackerAndOneSpotCancels) {
  struct Case {
    const char* name;
    std::vector<POINT> clicks;
    bool created;
  };
  const Case cases[] = {
      {"four corners", {{20, 30}, {80, 30}, {80, 90}, {20, 90}}, true},
      {"one spot", {{40, 40}, {40, 40}, {40, 40}, {40, 40}}, false},
  };
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.DeselectAll();
    scene.Accept("Nothing selected");
    const int rows = scene.GetCount(A_TRACKER), steps = Steps();
    ASSERT_EQ(Send(WM_LBUTTONDOWN, 190, 190, MK_LBUTTON), 0) << "no selection, no Create button: the view's";
    SetHardwareKeyState(kKeyC, true);
    ASSERT_EQ(Send(WM_LBUTTONDOWN, c.clicks[0].x, c.clicks[0].y, MK_LBUTTON), 1);
    SetHardwareKeyState(kKeyC, false);
    ASSERT_EQ(ThePlanarDrag().mode, kPlanarCreate);
    Send(WM_LBUTTONUP, c.clicks[0].x, c.clicks[0].y);
    for (int k = 1; k < 4; ++k) {
      Send(WM_MOUSEMOVE, c.clicks[k].x, c.clicks[k].y);
      Send(WM_LBUTTONDOWN, c.clicks[k].x, c.clicks[k].y, MK_LBUTTON);
      Send(WM_LBUTTONUP, c.clicks[k].x, c.clicks[k].y);
    }
    EXPECT_EQ(ThePlanarDrag().mode, 0) << c.name;
    EXPECT_EQ(Steps(), steps + (c.created ? 1 : 0)) << c.name;
    EXPECT_EQ(scene.GetCount(A_TRACKER), rows + (c.created ? 1 : 0)) << c.name;
    if (!c.created) continue;
    EXPECT_EQ(LastStep(), "Create planar tracker");
    const int made = rows;
    EXPECT_EQ(scene.GetInt(A_TRACKER, made, TrkF::Kind), 4);
    // Corner order TL, TR, BL, BR; the clicks went TL, TR, BR, BL.
    ExpectCorners(Corners(made), {20, 30, 80, 30, 20, 90, 80, 90}, 1.0, c.name);
  }
}

// The fourth click finishes the tracker the first click made, also when
// the selection changed meanwhile: with nothing selected it is still
// created; with the old tracker selected four clicks on one spot still
// cancel. The old tracker keeps its corners.
TEST_F(PlanarOverlayTest, TheFourthClickFinishesTheCreatedTrackerWhateverIsSelected) {
  struct Case {
    const char* name;
    bool selectOld;
    std::vector<POINT> clicks;
    bool created;
  };
  const Case cases[] = {
      {"nothing selected", false, {{20, 30}, {80, 30}, {80, 90}, {20, 90}}, true},
      {"the old one selected, one spot", true, {{40, 40}, {40, 40}, {40, 40}, {40, 40}}, false},
  };
  const std::vector<double> before = Corners(t);
  for (const Case& c : cases) {
    const int rows = scene.GetCount(A_TRACKER), steps = Steps();
    SetHardwareKeyState(kKeyC, true);
    Send(WM_LBUTTONDOWN, c.clicks[0].x, c.clicks[0].y, MK_LBUTTON);
    SetHardwareKeyState(kKeyC, false);
    const int made = ThePlanarDrag().tracker;
    Send(WM_LBUTTONUP, c.clicks[0].x, c.clicks[0].y);
    for (int k = 1; k < 4; ++k) {
      Send(WM_MOUSEMOVE, c.clicks[k].x, c.clicks[k].y);
      Send(WM_LBUTTONDOWN, c.clicks[k].x, c.clicks[k].y, MK_LBUTTON);
      if (k == 3) {  // the selection changes inside the open hold before the last release
        scene.DeselectAll();
        if (c.selectOld) scene.SetSelected(t, 1);
      }
      Send(WM_LBUTTONUP, c.clicks[k].x, c.clicks[k].y);
    }
    EXPECT_EQ(Steps(), steps + (c.created ? 1 : 0)) << c.name;
    EXPECT_EQ(scene.GetCount(A_TRACKER), rows + (c.created ? 1 : 0)) << c.name;
    if (c.created) ExpectCorners(Corners(made), {20, 30, 80, 30, 20, 90, 80, 90}, 1.0, c.name);
    ExpectCorners(Corners(t), before, 1e-9, "old");
  }
}

// A press on a corner handle and a release under 5 pixels away leaves no
// step; 5 pixels makes one.
TEST_F(PlanarOverlayTest, ACornerDragUnderFivePixelsLeavesNoStep) {
  struct Case {
    int dx;
    bool step;
  };
  for (const Case& c : {Case{4, false}, Case{5, true}}) {
    const int steps = Steps();
    Drag({{150, 150}, {150 + c.dx, 150}});
    EXPECT_EQ(Steps(), steps + (c.step ? 1 : 0)) << c.dx;
    if (c.step) {
      EXPECT_EQ(LastStep(), "Move planar tracker corner");
    }
  }
}

// A corner drag re-derives the grid from the corners it keys: the quad
// starts with the default four lines a side; spanning half of a shot 1920
// pixels wide it has room for more lines than the cap allows.
TEST_F(PlanarOverlayTest, ACornerDragUpdatesTheGrid) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetPlanarMotionType(t, 0);
  scene.Accept("2-D");
  ASSERT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarGridX), 4);
  ASSERT_GT(PrefInt(PrefId::PlnMaxLines), 4);
  Drag({{150, 150}, {170, 170}, {190, 190}});
  EXPECT_EQ(LastStep(), "Move planar tracker corner");
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarGridX), PrefInt(PrefId::PlnMaxLines));
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarGridY), PrefInt(PrefId::PlnMaxLines));
}

// Shift on a corner rescales; without Shift during the move the rectangle
// becomes symmetric about the plane's centre with the pointer on a corner.
// A pointer on the mid-line keeps a pixel of height and finite corners.
TEST_F(PlanarOverlayTest, RescalingIsSymmetricAboutTheCentreAndNeverCollapses) {
  struct Case {
    const char* name;
    int motion;
    POINT to;
    WPARAM moveFlags;
    std::vector<double> want;  // empty: only finite and at least a pixel tall
  };
  const Case cases[] = {
      {"2-D", 0, {130, 120}, 0, {70, 80, 130, 80, 70, 120, 130, 120}},
      {"2-D with Shift: uniform about the centre", 0, {125, 125}, MK_SHIFT, {75, 75, 125, 75, 75, 125, 125, 125}},
      {"2-D on the mid-line", 0, {130, 100}, 0, {}},
      {"3-D on the mid-line", 1, {130, 100}, 0, {}},
      {"3-D with Shift onto the centre", 1, {100, 100}, MK_SHIFT, {}},
  };
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetPlanarMotionType(t, c.motion);
    SetQuad(t, 0, {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    scene.Accept("Reset");
    Drag({{150, 150}, {140, 140}, c.to}, MK_SHIFT, c.moveFlags);
    EXPECT_EQ(LastStep(), "Rescale planar tracker") << c.name;
    const std::vector<double> got = Corners(t);
    if (!c.want.empty()) {
      ExpectCorners(got, c.want, 0.5, c.name);
      continue;
    }
    for (double v : got) EXPECT_TRUE(std::isfinite(v)) << c.name;
    EXPECT_GE(std::fabs(got[5] - got[1]), 0.9) << c.name << ": the height collapsed";
  }
}

// Dragging the point beyond the TR corner half a turn about the centre
// mirrors every corner through it.
TEST_F(PlanarOverlayTest, AHalfTurnMirrorsTheCorners) {
  // TR is at (150, 50), its point beyond at (156, 44); the centre (100, 100).
  for (int motion : {0, 1}) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetPlanarMotionType(t, motion);
    SetQuad(t, 0, {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    scene.Accept("Reset");
    Drag({{156, 44}, {150, 40}, {100, 156}, {44, 156}});
    EXPECT_EQ(LastStep(), "Rotate planar tracker") << motion;
    ExpectCorners(Corners(t), {150, 150, 50, 150, 150, 50, 50, 50}, 0.5, motion ? "3-D" : "2-D");
  }
}

// Shift right-click on a corner at the main frame deletes that key; the
// main frame moves to the other key and the warning says so.
TEST_F(PlanarOverlayTest, ShiftRightClickAtTheMainFrameWarnsThatItMoved) {
  scene.Begin(QM_BEGIN_TAG);
  SetQuad(t, 5, {-0.4, -0.4, 0.4, -0.4, -0.4, 0.4, 0.4, 0.4});
  scene.SetPlanarMainFrame(t, 0);
  scene.Accept("Second key");
  ASSERT_EQ(Send(WM_RBUTTONDOWN, 150, 150), 1) << "without Shift: consumed, nothing done";
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(scene.IsPlanarCornerKeyed(0, t, 0));
  SetHardwareModifierFlags(kModShift);
  EXPECT_EQ(Send(WM_RBUTTONDOWN, 150, 150, MK_SHIFT), 1);
  EXPECT_EQ(LastStep(), "Delete planar tracker key");
  EXPECT_FALSE(scene.IsPlanarCornerKeyed(0, t, 0));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Warning: Main frame changed. You may need to rerun the tracker on already-tracked frames.");
}

}  // namespace
