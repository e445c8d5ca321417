// A camera view window: when the tracker popup appears by the "Popup View
// Mode" preference, that it stays inside the view and that the release of
// the drag removes it; a drag's capture lost to another window cancels the
// drag; pan to follow; the cursor shapes over a tracker.
#include <cmath>
#include <cstring>

#include "camview/camhooks.h"
#include "camview/cammouse.h"
#include "camview/camview.h"
#include "core/base/globals.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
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
    if (popup) { EXPECT_FALSE(IsWindow(popup)); }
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

// The keyboard's context menu opens at the one selected tracker where it
// has a position on the current frame, else at the view's centre.
TEST_F(CamPopupWindow, TheKeyboardsMenuOpensAtTheSelectedTracker) {
  const POINT centre{view->clientW / 2, view->clientH / 2};
  ASSERT_TRUE(at.x != centre.x || at.y != centre.y);
  struct Case {
    const char* what;
    bool selected;
    int frame;
    bool atTracker;
  } cases[] = {{"selected", true, 0, true}, {"not selected", false, 0, false},
               {"selected, no position on this frame", true, 7, false}};
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSelected(tracker, c.selected ? 1 : 0);
    scene.Accept("Select");
    scene.currentFrame = c.frame;
    POINT got{-1, -1};
    ASSERT_EQ(view->HandleMessage(window, WM_CONTEXTPOINT, 0, reinterpret_cast<LPARAM>(&got)), 1) << c.what;
    const POINT want = c.atTracker ? at : centre;
    EXPECT_EQ(got.x, want.x) << c.what;
    EXPECT_EQ(got.y, want.y) << c.what;
  }
  scene.currentFrame = 0;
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
    if (c.centred) { EXPECT_NEAR(y, view->clientH / 2.0, 1e-6) << c.frame; }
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

// Over a selected planar tracker with its handles shown: a precise cross on
// a corner and on the centre cross, the sizing arrow beyond a corner (it
// turns the quad), the four-way arrow on the outline, which is all a corner
// is once another panel hides the handles.
TEST_F(CamPopupWindow, PlanarCursorShapesFollowThePart) {
  RegisterAppCursors();
  scene.Begin(QM_BEGIN_TAG);
  const int p = scene.CreateTracker(0);
  scene.SetEnable(p, 0, true);
  scene.SetType(p, 4);
  scene.SetInt(4, A_TRACKER, p, TrkF::Kind);
  scene.SetInt(1, A_TRACKER, p, TrkF::Show);
  const double q[8] = {0.2, -0.4, 0.6, -0.4, 0.2, 0.4, 0.6, 0.4};
  Vector rec[4];
  for (int c = 0; c < 4; ++c) {
    scene.SetPlanarCornerKey(c, p, 0, Point{q[2 * c], q[2 * c + 1]});
    rec[c] = Vector{q[2 * c], q[2 * c + 1], 1};
  }
  scene.PutPlanarCorners(p, 0, rec);
  scene.SetPos2D(p, 0, kTrkEnabled | kTrkValid, 0.4, 0, false, 1.0);
  scene.SetSelected(p, 1);
  scene.Accept("Planar");
  scene.currentPanel = 12;
  const auto client = [&](double u, double v) {
    const double ndc[2] = {u, v};
    double x, y;
    view->NDCToClient(ndc, &x, &y);
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  };
  const POINT corner = client(0.6, -0.4), middle = client(0.4, 0);
  const double dx = corner.x - middle.x, dy = corner.y - middle.y, l = std::hypot(dx, dy);
  const POINT beyond{static_cast<LONG>(std::lround(corner.x + 8 * dx / l)),
                     static_cast<LONG>(std::lround(corner.y + 8 * dy / l))};
  const POINT bottomRight = client(0.6, 0.4);
  struct Case {
    POINT at;
    int panel;
    int64_t cursor;
    uint32_t mods = 0;
  } cases[] = {
      {corner, 12, 32515},
      {POINT{middle.x, middle.y + 3}, 12, 32515},
      {beyond, 12, 32642},
      {client(0.4, -0.4), 12, 32646},
      {corner, 0, 32646},
      // With Shift a corner shows the diagonal it resizes along.
      {corner, 12, 32643, kModShift},
      {bottomRight, 12, 32642, kModShift},
  };
  for (const Case& c : cases) {
    SetEventModifierFlags(c.mods);
    scene.currentPanel = c.panel;
    POINT screen = c.at;
    ClientToScreen(window, &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    EXPECT_EQ(view->HandleMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT), 1);
    EXPECT_EQ(GetCurrentCursor(), GetAppCursor(c.cursor)) << c.at.x << "," << c.at.y << " " << c.cursor;
  }
  SetEventModifierFlags(0);
  scene.currentPanel = 0;
}

// Notes: a drag past five pixels moves a note by the mouse's movement in its
// own units (the image's, or the view's for a stationary note) as one step;
// a shorter one records nothing. A press shows the note in the editor, a
// double click opens the editor on it.
int64_t gShownNote = 0;
int gEditedNote = -1;
TEST_F(CamPopupWindow, NotesMoveByDraggingAndOpenTheirEditor) {
  CamViewHooks hooks;
  hooks.showNote = [](QilI*, int64_t uid) { gShownNote = uid; };
  hooks.editNote = [](QilI*, HWND, int row) { gEditedNote = row; };
  InstallCamViewHooks(hooks);
  RECT client;
  GetClientRect(window, &client);
  const struct Case {
    int stationary, dx, dy;
    const char* step;  // "" nothing recorded
  } cases[] = {{0, 0, 0, ""}, {0, 3, 1, ""}, {0, 40, 20, "Moved note"}, {1, 40, 20, "Moved note"}};
  for (const Case& c : cases) {
    const Point start{-0.5, -0.5};
    scene.Begin(QM_BEGIN_TAG);
    const int n = scene.GetSafeCount(A_NOTE);
    scene.NewNodeTab(A_NOTE, n);
    const int64_t uid = 70 + n, noShot = 987654321;
    scene.Set(DT_LONG, &uid, 8, A_NOTE, n, NoteF::UniqueId);
    scene.SetString("A note", A_NOTE, n, NoteF::Text);
    scene.Set(DT_POINT, &start, sizeof start, A_NOTE, n, NoteF::Location);
    scene.SetInt(1, A_NOTE, n, NoteF::Show);
    scene.Set(DT_LONG, &noShot, 8, A_NOTE, n, NoteF::Shot);
    scene.SetInt(0, A_NOTE, n, NoteF::FirstFrame);
    scene.SetInt(99, A_NOTE, n, NoteF::LastFrame);
    scene.SetInt(c.stationary, A_NOTE, n, NoteF::Stationary);
    if (n > 0) scene.SetInt(0, A_NOTE, n - 1, NoteF::Show);  // the earlier case's note
    scene.Accept("Note");
    // Just inside the box, which opens right and down from its anchor.
    POINT press{static_cast<LONG>(std::lround((start.x + 1) / 2 * client.right)) + 8,
                static_cast<LONG>(std::lround((start.y + 1) / 2 * client.bottom)) + 8};
    if (!c.stationary) {
      const double ndc[2] = {start.x, start.y};
      double x, y;
      view->NDCToClient(ndc, &x, &y);
      press = POINT{static_cast<LONG>(std::lround(x)) + 8, static_cast<LONG>(std::lround(y)) + 8};
    }
    ASSERT_EQ(view->PickNote(press, 0), n);
    const int steps = scene.undoable.Count();
    view->HandleMessage(window, WM_LBUTTONDOWN, 0, PackMousePoint(press.x, press.y));
    EXPECT_EQ(scene.camDrag.mouseMode, kCamMoveNote);
    EXPECT_EQ(gShownNote, uid);
    view->HandleMessage(window, WM_MOUSEMOVE, 0, PackMousePoint(press.x + c.dx, press.y + c.dy));
    view->HandleMessage(window, WM_LBUTTONUP, 0, PackMousePoint(press.x + c.dx, press.y + c.dy));
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
    Str step;
    EXPECT_EQ(scene.undoable.Count(), steps + (*c.step ? 1 : 0)) << c.dx;
    if (*c.step) { EXPECT_TRUE(scene.DescribeUndo(&step, 0) && strcmp(step.Text(), c.step) == 0); }
    Point now{0, 0};
    scene.Get(DT_POINT, &now, sizeof now, A_NOTE, n, NoteF::Location);
    double moved[2] = {0, 0};
    if (*c.step && c.stationary) {
      moved[0] = 2.0 * c.dx / client.right;
      moved[1] = 2.0 * c.dy / client.bottom;
    } else if (*c.step) {
      double a[2], b[2];
      view->ClientToNDC(press.x, press.y, a);
      view->ClientToNDC(press.x + c.dx, press.y + c.dy, b);
      moved[0] = b[0] - a[0];
      moved[1] = b[1] - a[1];
      EXPECT_GT(moved[0], 0);
    }
    EXPECT_NEAR(now.x, start.x + moved[0], 1e-9) << c.stationary << " " << c.dx;
    EXPECT_NEAR(now.y, start.y + moved[1], 1e-9) << c.stationary << " " << c.dx;
    gEditedNote = -1;
    view->HandleMessage(window, WM_LBUTTONDBLCLK, 0,
                        PackMousePoint(press.x + c.dx, press.y + c.dy));
    EXPECT_EQ(gEditedNote, n);
  }
  InstallCamViewHooks(CamViewHooks{});
}

// Releasing a new checkline pops up the "Checkline" menu; its choice sets
// the line's orientation.
TEST_F(CamPopupWindow, ANewCheckLineAsksItsOrientation) {
  scene.rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
  ASSERT_NE(scene.rightClickMenus, nullptr);
  scene.ui.createCklMode = 1;
  Send(WM_LBUTTONDOWN, 150, 60);
  ASSERT_EQ(scene.camDrag.mouseMode, kCamAddCheckline);
  Send(WM_MOUSEMOVE, 180, 60);
  EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
  Send(WM_LBUTTONUP, 180, 60);
  Str step;
  ASSERT_TRUE(scene.DescribeUndo(&step, 0));
  EXPECT_STREQ(step.Text(), "Add Checkline");
  GtkWidget* shown = OpenPopupMenuWidget();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(ChooseMenuWidgetItem(shown, 40222));  // "On X Axis"
  const int line = scene.GetCount(A_OBJ, 0, ObjF::CheckPoints) / 2 - 1;
  auto type = [&] {
    int word = -1;
    scene.Get(DT_INT, &word, sizeof word, A_OBJ, 0, ObjF::CheckWords, line);
    return word;
  };
  EXPECT_TRUE(RunUntil([&] { return type() == 257; }));
  Str chosen;
  ASSERT_TRUE(scene.DescribeUndo(&chosen, 0));
  EXPECT_STREQ(chosen.Text(), "Set checkline type");
  RunUntil([] { return OpenPopupMenuWidget() == nullptr; }, 1000);
  scene.ui.createCklMode = 0;
  DestroyMenu(scene.rightClickMenus);
  scene.rightClickMenus = nullptr;
}

}  // namespace
