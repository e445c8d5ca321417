// A camera view window: when the tracker popup appears by the "Popup View
// Mode" preference, that it stays inside the view and that the release of
// the drag removes it; a drag's capture lost to another window cancels the
// drag; pan to follow; the cursor shapes over a tracker.
#include <cmath>

#include "camview/cammouse.h"
#include "camview/camview.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shotimages.h"
#include "ui/appcursor.h"

namespace {

int TrackAtKey(QilI* s, int t, int f, int*, TrackFrameInfo*, int) {
  const int k = s->FindKey(t, f);
  if (k < 0) return 0;
  double u, v;
  s->GetKey(t, k, &u, &v, true);
  s->SetPos2D(t, f, 15, u, v, true, 1);
  return 15;
}

class CamPopupWindow : public WindowTest {
 protected:
  CamPopupWindow() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    SetPref(20, 0);  // no cursor wrapping
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    RegisterCamView();
    RegisterTestClass("TrackerView");
    TheTrackerSearch.trackFrame = TrackAtKey;
    scene.viewFlags |= 1u << 5;
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
    tracker = scene.CreateTracker(0);
    scene.SetEnable(tracker, 0, true);
    scene.SetKey(tracker, 0, -0.5, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.SetInt(1, A_TRACKER, tracker, TrkF::Show);
    scene.Accept("Tracker");
    window = OpenCameraView(&scene);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsCamViewWindow(window, &view));
    view->UpdateImageGeometry(400, 400);
    const double ndc[2] = {-0.5, 0};
    double x, y;
    view->NDCToClient(ndc, &x, &y);
    at = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    TheTrackerSearch.trackFrame = nullptr;
    WindowTest::TearDown();
  }
  void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test setting");
  }
  void Send(UINT msg, int dx, int dy = 0) {
    view->HandleMessage(window, msg, 0, PackMousePoint(at.x + dx, at.y + dy));
  }

  QilI scene;
  HWND window = nullptr;
  CamView* view = nullptr;
  int tracker = -1;
  POINT at{0, 0};
};

TEST_F(CamPopupWindow, PopupFollowsTheModeAndGoesAtTheRelease) {
  struct Case {
    int mode;  // 0 never, 1 on drag, 2 on click
    bool atPress, atDrag;
  } cases[] = {{1, false, true}, {2, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    SetPref(107, c.mode);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetKey(tracker, 0, -0.5, 0, false);  // back under the press point
    scene.TrackFrame(tracker, 0);
    scene.Accept("Reset");
    Send(WM_LBUTTONDOWN, 0);
    ASSERT_EQ(scene.camDrag.mouseMode, kCamMoveTracker);
    EXPECT_EQ(view->hPopupTracker != nullptr, c.atPress) << c.mode;
    Send(WM_MOUSEMOVE, 40);
    HWND popup = view->hPopupTracker;
    EXPECT_EQ(popup != nullptr, c.atDrag) << c.mode;
    if (popup) {
      RECT p, v;
      GetWindowRect(popup, &p);
      GetWindowRect(window, &v);
      EXPECT_GE(p.left, v.left);
      EXPECT_LE(p.left, v.right);
      EXPECT_GE(p.top, v.top);
      EXPECT_LE(p.top, v.bottom);
    }
    Send(WM_LBUTTONUP, 40);
    // Releasing the capture at the end does not cancel the finished drag.
    Str step;
    ASSERT_TRUE(scene.DescribeUndo(&step, 0));
    EXPECT_STREQ(step.Text(), "Move Tracker");
    EXPECT_EQ(view->hPopupTracker, nullptr);
    if (popup) EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// Another window taking the capture cancels the drag: the tracker goes
// back and nothing is recorded.
TEST_F(CamPopupWindow, LosingTheCaptureCancelsTheDrag) {
  RegisterTestClass("CamPopupOther");
  HWND other = CreateWindowEx(0, "CamPopupOther", "", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  const int steps = scene.undoable.Count();
  Send(WM_LBUTTONDOWN, 0);
  ASSERT_EQ(scene.camDrag.mouseMode, kCamMoveTracker);
  Send(WM_MOUSEMOVE, 40);
  EXPECT_EQ(GetCapture(), window);
  double moved = 0, unused = 0;
  scene.GetPos2D(tracker, 0, &moved, &unused);
  EXPECT_GT(moved, -0.5);
  SetCapture(other);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
  double u = 0, v = 0;
  scene.GetPos2D(tracker, 0, &u, &v);
  EXPECT_NEAR(u, -0.5, 1e-6);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(view->hPopupTracker, nullptr);
  ReleaseCapture();
  DestroyWindow(other);
}

// Pan to follow puts the selected tracker at the client centre; at a frame
// where it has no position, its position at the frame it was tracked from.
TEST_F(CamPopupWindow, PanToFollowCentresTheSelection) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetSelected(tracker, 1);
  scene.Accept("Select");
  struct Case {
    int follow, frame;
    bool centred;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 5, true}};
  for (const Case& c : cases) {
    view->panX = view->panY = 0;
    view->UpdateImageGeometry(400, 400);
    scene.ui.panToFollow = c.follow;
    scene.currentFrame = c.frame;
    view->CenterOnSelection();
    const double ndc[2] = {-0.5, 0};
    double x, y;
    view->NDCToClient(ndc, &x, &y);
    EXPECT_EQ(std::fabs(x - view->clientW / 2.0) < 1e-6, c.centred) << c.follow << " " << c.frame;
    if (c.centred) EXPECT_NEAR(y, view->clientH / 2.0, 1e-6) << c.frame;
  }
  scene.ui.panToFollow = 0;
  scene.currentFrame = 0;
}

// The cursor over the view: the item cursor on a tracker, the four-way
// arrow on its offset handle, the sizing arrow on its pattern handle, the
// arrow elsewhere.
TEST_F(CamPopupWindow, CursorShapeFollowsWhatIsUnderTheMouse) {
  RegisterAppCursors();
  scene.Begin(QM_BEGIN_TAG);
  scene.SetSelected(tracker, 1);
  scene.SetOffsetActive(tracker, 0, true);
  scene.SetOffset(tracker, 0, 0.2, 0);
  scene.SetSizeWHKey(tracker, 0, 0.1, 0.1);  // its handle well away from its centre
  scene.Accept("Offset");
  const auto client = [&](double u, double v) {
    const double ndc[2] = {u, v};
    double x, y;
    view->NDCToClient(ndc, &x, &y);
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  };
  double w, h;
  scene.GetSizeWH(tracker, 0, &w, &h);
  const POINT offsetCentre = client(-0.3, 0), pattern = client(-0.5 + w, h);
  struct Case {
    POINT at;
    int64_t cursor;  // 0: the arrow
  } cases[] = {
      {at, 105},
      {POINT{offsetCentre.x + 6, offsetCentre.y}, 32646},
      {pattern, 32642},
      {POINT{at.x, at.y + 150}, 0},
  };
  for (const Case& c : cases) {
    POINT screen = c.at;
    ClientToScreen(window, &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    POINT back{0, 0};
    GetCursorPos(&back);
    ASSERT_EQ(back.x, screen.x);
    ASSERT_EQ(back.y, screen.y);
    EXPECT_EQ(view->HandleMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT), 1);
    EXPECT_EQ(GetCurrentCursor(), c.cursor ? GetAppCursor(c.cursor) : AppArrowCursor()) << c.cursor;
  }
}

}  // namespace
