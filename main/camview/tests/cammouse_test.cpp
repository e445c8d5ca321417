// The camera view's mouse: what a press and release record, the
// fine-motion drag with modifiers pressed midway, Escape, the right button's
// zoom and menu, the single-click lasso, spot snapping, click creation,
// the status line and a click that selects a flex. A 1000 x 1000 image fills a 1000 x 1000 client, so client
// x is 500 (u + 1).
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "camview/camcreate.h"
#include "camview/camhooks.h"
#include "camview/cammouse.h"
#include "camview/camplanar.h"
#include "camview/cammouseoverlay.h"
#include "camview/tests/campanelcalls.h"
#include "camview/campopup.h"
#include "camview/tests/camtest.h"
#include "image/pixbuf.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/lights.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/shortcut.h"
#include "ui/tests/mousetrail.h"

namespace {

// The feature the fake search finds, in pixels from where it looks.
double gFeatureDx = 0, gFeatureDy = 0;
NewTrackerSettings gPanel;

// Tracking a frame takes the key there as the frame's valid position.
int TrackAtKey(QilI* s, int t, int f, int*, TrackFrameInfo*, int) {
  const int k = s->FindKey(t, f);
  if (k < 0) return 0;
  double u, v;
  s->GetKey(t, k, &u, &v, true);
  s->SetPos2D(t, f, 15, u, v, true, 1);
  return 15;
}

class CamMouse : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    scene.activeObject.row = cam.row;
    SetAspect(1.0);
    scene.viewFlags |= 1u << 5;  // Show Trackers
    CamViewHooks hooks;
    hooks.trackerPanelSettings = [](QilI*, NewTrackerSettings* out) {
      *out = gPanel;
      return true;
    };
    hooks.refineFrame = [](QilI*, int, int, double p[2], double) {
      p[0] += gFeatureDx * 2 / 1000;
      p[1] += gFeatureDy * 2 / 1000;
      return 1;
    };
    hooks.coordPanelPick = [](QilI*, int t) { RecordedCamPanelCalls().push_back({1, t, 0}); };
    InstallCamViewHooks(hooks);
    InstallCamRoomChange([](QilI*, int panel, int flag) { RecordedCamPanelCalls().push_back({3, panel, flag}); });
    TheTrackerSearch.trackFrame = TrackAtKey;
    gPanel = NewTrackerSettings{};
    gFeatureDx = gFeatureDy = 0;
    MakeView(1000, 1000, 1000, 1000);
    tracker = scene.CreateTracker(cam.row);
    scene.SetEnable(tracker, 0, true);
    scene.SetKey(tracker, 0, 0, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.SetInt(1, A_TRACKER, tracker, TrkF::Show);
    scene.mondoDepth--;  // holds record steps from here on
  }
  void TearDown() override {
    TheTrackerSearch.trackFrame = nullptr;
    SetHardwareKeyState(8, false);
    SetEventModifierFlags(0);
    scene.mondoDepth++;
    CamTest::TearDown();
  }
  void Send(UINT msg, int x, int y, WPARAM keys = 0) {
    view->HandleMessage(nullptr, msg, keys, PackMousePoint(x, y));
  }
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? name.Text() : "";
  }
  double U(int t) {
    double u = 0, v = 0;
    scene.GetPos2D(t, 0, &u, &v);
    return u;
  }
  int tracker = -1;
};

TEST_F(CamMouse, AReleaseWithinTheDeadZoneSelectsAndBeyondItMoves) {
  struct Case {
    int toX;
    const char* label;
    double u;
  } cases[] = {
      {503, "Select Tracker", 0.0},  // 3 px: still a click
      {504, "Select Tracker", 0.0},
      {505, "Move Tracker", 0.0025},  // a quarter of 5 px of the 1000 px image
      {520, "Move Tracker", 0.01},
  };
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetKey(tracker, 0, 0, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.SetSelected(tracker, 0);
    scene.Accept("Reset");
    Send(WM_LBUTTONDOWN, 500, 500);
    ASSERT_EQ(scene.camDrag.mouseMode, kCamMoveTracker);
    Send(WM_MOUSEMOVE, c.toX, 500);
    Send(WM_LBUTTONUP, c.toX, 500);
    EXPECT_EQ(LastStep(), c.label) << c.toX;
    EXPECT_NEAR(U(tracker), c.u, 1e-6) << c.toX;
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
    EXPECT_EQ(scene.camDrag.cursorHidden, 0);
  }
}

// Each button and move message leaves a breadcrumb with the drag running
// when it arrived; Escape ending a drag leaves one too.
TEST_F(CamMouse, MouseMessagesLeaveTheirDragInTheMouseLog) {
  {
    MouseTrailCrumbs trail;
    Send(WM_LBUTTONDOWN, 500, 500);
    Send(WM_MOUSEMOVE, 520, 500);
    Send(WM_LBUTTONUP, 520, 500);
    Send(WM_LBUTTONDOWN, 500, 500);
    view->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  const struct {
    const char* message;
    int dragging;
  } want[] = {{"WM_LBUTTONDOWN", 0}, {"WM_MOUSEMOVE", kCamMoveTracker}, {"WM_LBUTTONUP", kCamMoveTracker},
              {"WM_LBUTTONDOWN", 0}, {"WM_KEYDOWN", kCamMoveTracker}};
  const std::vector<std::string>& crumbs = MouseTrailCrumbs::Crumbs();
  ASSERT_EQ(crumbs.size(), std::size(want));
  for (size_t k = 0; k < std::size(want); ++k) EXPECT_TRUE(IsTrailCrumb(crumbs[k], want[k].message, want[k].dragging));
  EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
}

// With blips shown, a click on one peels its trail into a tracker in one
// step and flashes the new tracker; a click beside it or with blips hidden
// peels nothing.
int gPeeledBlip = -1;
TEST_F(CamMouse, AClickOnABlipPeelsItsTrail) {
  CamViewHooks hooks = TheCamViewHooks();
  hooks.peelBlip = [](QilI* s, int object, int, int blip) {
    gPeeledBlip = blip;
    return s->CreateTracker(object);
  };
  InstallCamViewHooks(hooks);
  scene.mondoDepth++;
  Blip b = kDefaultBlip;
  b.u = 0.5f, b.v = 0.5f, b.type = 1;
  scene.NewList(DT_BLIP, &b, sizeof b, A_BLIP, 0, 0);
  scene.Set(DT_BLIP, &kDefaultBlip, sizeof b, A_BLIP, 0, 0, 0);  // one elsewhere first
  scene.Set(DT_BLIP, &b, sizeof b, A_BLIP, 0, 0, 1);
  scene.mondoDepth--;
  const struct Case {
    int shown, x;
    bool peels;
  } cases[] = {{1, 750, true}, {1, 790, false}, {0, 750, false}};
  for (const Case& c : cases) {
    gPeeledBlip = -1;
    scene.flashTrackers.Clear();
    scene.camDrag.showBlips = c.shown;
    const int before = scene.GetCount(A_TRACKER);
    Send(WM_LBUTTONDOWN, c.x, 750);
    Send(WM_LBUTTONUP, c.x, 750);
    EXPECT_EQ(gPeeledBlip, c.peels ? 1 : -1) << c.shown << " " << c.x;
    EXPECT_EQ(scene.GetCount(A_TRACKER), before + (c.peels ? 1 : 0));
    if (c.peels) {
      EXPECT_EQ(LastStep(), "Peel blip to tracker");
      ASSERT_EQ(scene.flashTrackers.Count(), 1);
      EXPECT_EQ(scene.flashTrackers[0], before);
    } else {
      EXPECT_EQ(scene.flashTrackers.Count(), 0);
    }
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
  }
  scene.camDrag.showBlips = 0;
}

// Pressing a modifier midway re-anchors the drag: no jump at the switch,
// then 2x the mouse with Shift and 1/50 with Control.
TEST_F(CamMouse, ModifiersMidDragChangeTheGainWithoutAJump) {
  struct Case {
    WPARAM keys;
    double after;  // u after 10 more pixels
  } cases[] = {{MK_SHIFT, 0.03 + 2 * 0.02}, {MK_CONTROL, 0.03 + 0.02 * 0.02}, {0, 0.035}};
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetKey(tracker, 0, 0, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.Accept("Reset");
    Send(WM_LBUTTONDOWN, 500, 500);
    Send(WM_MOUSEMOVE, 540, 500);
    EXPECT_NEAR(U(tracker), 0.02, 1e-6);
    Send(WM_MOUSEMOVE, 560, 500, c.keys);
    EXPECT_NEAR(U(tracker), 0.03, 1e-6) << c.keys;  // the quarter gain up to the switch
    Send(WM_MOUSEMOVE, 570, 500, c.keys);
    EXPECT_NEAR(U(tracker), c.after, 1e-6) << c.keys;
    Send(WM_LBUTTONUP, 570, 500, c.keys);
    EXPECT_EQ(LastStep(), "Move Tracker");
  }
}

TEST_F(CamMouse, PanToFollowMovesTheTrackerAgainstTheMouse) {
  scene.ui.panToFollow = 1;
  Send(WM_LBUTTONDOWN, 500, 500);
  Send(WM_MOUSEMOVE, 540, 500);
  EXPECT_NEAR(U(tracker), -0.02, 1e-6);
  Send(WM_LBUTTONUP, 540, 500);
}

TEST_F(CamMouse, EscapeRestoresTheTrackerAndEndsTheDrag) {
  const int steps = scene.undoable.Count();
  Send(WM_LBUTTONDOWN, 500, 500);
  Send(WM_MOUSEMOVE, 560, 520);
  ASSERT_NE(U(tracker), 0);
  view->HandleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(U(tracker), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 0);  // the click's selection too
  EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
  EXPECT_EQ(scene.camDrag.cursorHidden, 0);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(scene.holding, 0);
  Send(WM_LBUTTONUP, 560, 520);  // the release after a cancel records nothing
  EXPECT_EQ(scene.undoable.Count(), steps);
}

// A still right click refreshes and opens the menu (its object list fills);
// a drag of 3 px or more zooms about the press point instead.
TEST_F(CamMouse, RightClickOpensTheMenuAndRightDragZooms) {
  struct Case {
    int dy;
    bool zooms;
  } cases[] = {{0, false}, {-2, false}, {-3, true}, {3, true}};
  for (const Case& c : cases) {
    MakeView(1000, 1000, 1000, 1000);
    HMENU menu = CreatePopupMenu();
    view->contextMenu = menu;
    Send(WM_RBUTTONDOWN, 400, 400);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamZoomDrag);
    Send(WM_MOUSEMOVE, 400, 400 + c.dy);
    Send(WM_RBUTTONUP, 400, 400 + c.dy);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
    EXPECT_EQ(view->zoom != 1.0, c.zooms) << c.dy;
    if (c.zooms) { EXPECT_EQ(view->zoom > 1.0, c.dy < 0) << "upward zooms in"; }
    EXPECT_EQ(GetMenuItemCount(menu) > 0, !c.zooms) << c.dy;
    view->contextMenu = nullptr;
    DestroyMenu(menu);
  }
}

TEST_F(CamMouse, ASingleClickLassoClearsTheSelectionButNotWithControl) {
  struct Case {
    WPARAM keys;
    const char* label;  // null: no step
    int stillSelected;
  } cases[] = {{0, "Clear Selection", 0}, {MK_CONTROL, nullptr, 1}};
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSelected(tracker, 1);
    scene.Accept("Select");
    const int steps = scene.undoable.Count();
    Send(WM_LBUTTONDOWN, 100, 100, c.keys);
    EXPECT_EQ(scene.camDrag.mouseMode, c.keys ? kCamLassoCtrl : kCamLasso);
    Send(WM_LBUTTONUP, 100, 100, c.keys);
    if (c.label) {
      EXPECT_EQ(LastStep(), c.label);
    } else {
      EXPECT_EQ(scene.undoable.Count(), steps);
    }
    EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), c.stillSelected) << c.keys;
  }
}

TEST_F(CamMouse, ALassoSelectsWhatItEnclosesAndShiftKeepsTheSelection) {
  scene.Begin(QM_BEGIN_TAG);
  const int other = scene.CreateTracker(cam.row);
  scene.SetEnable(other, 0, true);
  scene.SetKey(other, 0, 0.8, 0.8, false);  // client (900, 900), outside the lasso
  scene.TrackFrame(other, 0);
  scene.SetInt(1, A_TRACKER, other, TrkF::Show);
  scene.Accept("Other tracker");
  struct Case {
    WPARAM keys;
    int otherSelected;
  } cases[] = {{0, 0}, {MK_SHIFT, 1}};
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSelected(other, 1);
    scene.SetSelected(tracker, 0);
    scene.Accept("Select");
    Send(WM_LBUTTONDOWN, 300, 300, c.keys);
    Send(WM_MOUSEMOVE, 700, 300, c.keys);
    Send(WM_MOUSEMOVE, 700, 700, c.keys);
    Send(WM_MOUSEMOVE, 300, 700, c.keys);
    Send(WM_LBUTTONUP, 300, 700, c.keys);
    EXPECT_EQ(LastStep(), "Lasso Selection");
    EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 1) << c.keys;
    EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::Selected), c.otherSelected) << c.keys;
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 0);
  }
}

// The last lasso that selected stays for the tools that work within it
// (Add many more trackers); a click on empty space keeps it, a cancelled
// lasso does not replace it.
TEST_F(CamMouse, TheLastLassoIsKeptAfterItsRelease) {
  EXPECT_TRUE(LastLassoXY(scene.camDrag).empty());
  Send(WM_LBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 700, 300);
  Send(WM_MOUSEMOVE, 700, 700);
  Send(WM_LBUTTONUP, 700, 700);
  const std::vector<double> kept = LastLassoXY(scene.camDrag);
  ASSERT_EQ(kept.size(), 6u);
  double ndc[2];
  view->ClientToNDC(700, 700, ndc);
  EXPECT_DOUBLE_EQ(kept[4], ndc[0]);
  EXPECT_DOUBLE_EQ(kept[5], ndc[1]);
  Send(WM_LBUTTONDOWN, 100, 100);
  Send(WM_LBUTTONUP, 100, 100);
  EXPECT_EQ(LastLassoXY(scene.camDrag), kept) << "a click draws no lasso";
  Send(WM_LBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 900, 300);
  Send(WM_RBUTTONDOWN, 900, 300);
  EXPECT_EQ(LastLassoXY(scene.camDrag), kept) << "a cancelled lasso";
}

// Spot trackers snap onto a feature found within two pixels; Alt keeps the
// mouse's position, and pattern trackers never snap.
TEST_F(CamMouse, SpotTrackersSnapWithinTwoPixelsUnlessAltIsHeld) {
  struct Case {
    int kind;
    double featureDx;
    bool alt;
    double u;  // after a 20 px drag: 0.01 unsnapped
  } cases[] = {
      {1, 1.5, false, 0.01 + 0.003}, {2, 1.9, false, 0.01 + 0.0038}, {3, -1.9, false, 0.01 - 0.0038},
      {5, 1.0, false, 0.01 + 0.002}, {1, 2.5, false, 0.01},           {1, 1.5, true, 0.01},
      {0, 1.5, false, 0.01},
  };
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetKey(tracker, 0, 0, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.SetInt(c.kind, A_TRACKER, tracker, TrkF::Kind);
    scene.Accept("Reset");
    gFeatureDx = c.featureDx;
    Send(WM_LBUTTONDOWN, 500, 500);  // Alt at the press would link trackers
    SetEventModifierFlags(c.alt ? kModOption : 0);
    Send(WM_MOUSEMOVE, 520, 500);
    Send(WM_LBUTTONUP, 520, 500);
    SetEventModifierFlags(0);
    EXPECT_NEAR(U(tracker), c.u, 1e-6) << c.kind << " " << c.featureDx << " alt " << c.alt;
  }
}

// A dragged planar tracker is keyed by its corners at the frame; with Shift
// only its search corners move.
TEST_F(CamMouse, APlanarTrackerMovesByItsCorners) {
  for (bool shift : {false, true}) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetKey(tracker, 0, 0, 0, false);
    scene.TrackFrame(tracker, 0);
    scene.SetInt(0, A_TRACKER, tracker, TrkF::PlanarMotion);  // 2-D
    const double quad[8] = {-0.1, -0.1, 0.1, -0.1, -0.1, 0.1, 0.1, 0.1};
    Vector rec[4];
    for (int c = 0; c < 4; ++c) {
      scene.SetPlanarCornerKey(c, tracker, 0, Point{quad[2 * c], quad[2 * c + 1]});
      rec[c] = Vector{quad[2 * c], quad[2 * c + 1], 1};
    }
    scene.PutPlanarCorners(tracker, 0, rec);
    scene.Accept("Reset");
    Send(WM_LBUTTONDOWN, 500, 500);
    ASSERT_EQ(scene.camDrag.mouseMode, kCamMoveTracker);
    scene.SetInt(4, A_TRACKER, tracker, TrkF::Kind);  // picked as a point tracker, dragged as planar
    Send(WM_MOUSEMOVE, 520, 500, shift ? MK_SHIFT : 0);
    Send(WM_LBUTTONUP, 520, 500, shift ? MK_SHIFT : 0);
    for (int c = 0; c < 4; ++c) {
      const Point k = scene.GetPlanarCornerKey(c, tracker, 0);
      EXPECT_NEAR(k.x, quad[2 * c] + (shift ? 0 : 0.01), 1e-9) << c << " shift " << shift;
      EXPECT_NEAR(k.y, quad[2 * c + 1], 1e-9) << c << " shift " << shift;
      EXPECT_EQ(scene.IsPlanarSearchKeyed(c, tracker, 0), shift) << c;
    }
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(0, A_TRACKER, tracker, TrkF::Kind);
    scene.Accept("Reset");
  }
}

// With C held and one planar tracker selected, a click brings up the
// planar room and starts the planar tool's creation there.
TEST_F(CamMouse, TheCKeyWithAPlanarTrackerSelectedStartsThePlanarCreation) {
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(4, A_TRACKER, tracker, TrkF::Kind);
  scene.DeselectAll();
  scene.SetSelected(tracker, 1);
  scene.Accept("Planar selected");
  static std::vector<POINT> created;
  created.clear();
  CamPlanarHooks hooks;
  hooks.createAt = [](QilI*, CamView*, POINT pt) { created.push_back(pt); };
  InstallCamPlanarHooks(hooks);
  RecordedCamPanelCalls().clear();
  SetHardwareKeyState(8, true);  // C
  Send(WM_LBUTTONDOWN, 300, 200);
  SetHardwareKeyState(8, false);
  InstallCamPlanarHooks(CamPlanarHooks{});
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].x, 300);
  EXPECT_EQ(created[0].y, 200);
  ASSERT_FALSE(RecordedCamPanelCalls().empty());
  EXPECT_EQ(RecordedCamPanelCalls()[0].kind, 3);
  EXPECT_EQ(RecordedCamPanelCalls()[0].a, 12);
}

// With C held a click on empty space creates a tracker with the panel's
// settings, also while the panel's Create mode is off; a planar type in the
// panel gives the default type.
TEST_F(CamMouse, TheCKeyCreatesATrackerWithThePanelsSettings) {
  struct Case {
    int panelType, kind;
    int colour, colourField;  // -1: no colour of its own stored
    const char* model;        // the tracker's neural model afterwards
  } cases[] = {
      {2, 2, 0x123456, TrkF::Color, ""},
      {4, PrefInt(422), 0x123456, TrkF::Color, ""},
      {-1, PrefInt(422), PrefColor(10), -1, ""},  // the trackers' usual colour
      {5, 5, 0x123456, TrkF::Color, "nets/current"},  // a Neural Net tracker takes the model
  };
  for (const Case& c : cases) {
    gPanel.type = c.panelType;
    gPanel.colour = c.colour;
    gPanel.nnModel = "nets/current";
    gPanel.size = 0.05;
    gPanel.gain = 1;
    const int before = scene.GetCount(A_TRACKER);
    RecordedCamPanelCalls().clear();
    SetHardwareKeyState(8, true);  // C
    Send(WM_LBUTTONDOWN, 300, 200);
    SetHardwareKeyState(8, false);
    Send(WM_LBUTTONUP, 300, 200);
    ASSERT_EQ(scene.GetCount(A_TRACKER), before + 1);
    const int t = before;
    EXPECT_EQ(LastStep(), "Create Tracker");
    double u = 0, v = 0;
    scene.GetPos2D(t, 0, &u, &v);
    EXPECT_NEAR(u, -0.4, 1e-6);
    EXPECT_NEAR(v, -0.6, 1e-6);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), c.kind);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 1);
    EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 0);
    EXPECT_NEAR(scene.GetDouble(A_TRACKER, t, TrkF::Gain), 0.5, 1e-12);
    Str model;
    if (scene.GetSafeType(A_TRACKER, t, TrkF::NnModel) == DT_STR) scene.GetString(&model, A_TRACKER, t, TrkF::NnModel);
    EXPECT_STREQ(model.Text() ? model.Text() : "", c.model) << c.panelType;
    double w, h;
    scene.GetSizeWH(t, 0, &w, &h);
    EXPECT_NEAR(w, 0.05, 1e-6);
    if (c.colourField >= 0) {
      EXPECT_EQ(scene.GetInt(A_TRACKER, t, c.colourField), c.colour);
    }
    else EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Color), kNoOwnColor);
    // The tracker panel was closed: its room was asked for.
    ASSERT_EQ(RecordedCamPanelCalls().size(), 1u);
    EXPECT_EQ(RecordedCamPanelCalls()[0].kind, 3);
    EXPECT_EQ(RecordedCamPanelCalls()[0].a, 0);
  }
}

// Without the tracker panel's settings a creation click creates nothing and
// leaves no hold open.
TEST_F(CamMouse, NoPanelSettingsNoTracker) {
  CamViewHooks none;
  InstallCamViewHooks(none);
  scene.ui.createTrkMode = 1;
  const int before = scene.GetCount(A_TRACKER), steps = scene.undoable.Count();
  Send(WM_LBUTTONDOWN, 300, 200);
  Send(WM_LBUTTONUP, 300, 200);
  EXPECT_EQ(scene.GetCount(A_TRACKER), before);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
}

TEST_F(CamMouse, MiddleButtonPansAndARightPressCancelsThePan) {
  Send(WM_MBUTTONDOWN, 500, 500);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamPan);
  Send(WM_MOUSEMOVE, 530, 480);
  EXPECT_DOUBLE_EQ(view->panX, 30);
  EXPECT_DOUBLE_EQ(view->panY, -20);
  Send(WM_RBUTTONDOWN, 530, 480);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
  EXPECT_DOUBLE_EQ(view->panX, 0);
  EXPECT_DOUBLE_EQ(view->panY, 0);
}

TEST_F(CamMouse, StatusLineReadsPositionSelectionAndLocks) {
  struct Case {
    int lock, zdrop, selected;
    const char* want;
  } cases[] = {
      {0, 0, 0, "X:      250.0\tY:      750.0\tU:    -0.5000\tV:     0.5000\tSel: (none)"},
      {1, 1, 0,
       "X:      250.0\tY:      750.0\tU:    -0.5000\tV:     0.5000\tLock: (none)   ZDROP-LOCK"},
  };
  for (const Case& c : cases) {
    scene.ui.shouldLock = c.lock;
    scene.ui.zdropLock = c.zdrop;
    Str text;
    CamMouseStatusText(view.get(), 250, 750, &text);
    EXPECT_STREQ(text.Text(), c.want);
  }
}

// The handles of the one selected tracker: each drag changes its own
// channel by 0.3 of the movement (100 px: 0.06) and records its label.
TEST_F(CamMouse, HandleDragsChangeTheirChannelWithTheirLabels) {
  InstallCamPrediction([](QilI*, int, int, double* u, double* v) {
    *u = *v = 0;
    return true;
  });
  scene.currentPanel = 0;  // the tracker panel
  enum Setup { kPlain, kOffset, kCrossHair };
  struct Case {
    Setup setup;
    int x, y;
    WPARAM keys;
    int mode;
    const char* label;
  } cases[] = {
      {kPlain, 518, 516, 0, kCamResizeSearch, "Resize Search"},  // before the pattern grows
      {kPlain, 510, 506, 0, kCamResizePattern, "Resize Tracker"},
      {kOffset, 556, 500, 0, kCamDragOffset, "Change offset channel"},
      {kOffset, 556, 500, MK_SHIFT, kCamDragNotOffset, "Drag tracker, not offset"},
      {kCrossHair, 550, 500, 0, kCamCrossHair, "Change crosshair"},
      {kCrossHair, 450, 500, 0, kCamCrossHair + 1, "Change crosshair"},
  };
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetSelected(tracker, 1);
    scene.SetOffsetActive(tracker, 0, c.setup == kOffset);
    scene.SetOffset(tracker, 0, c.setup == kOffset ? 0.1 : 0, 0);
    scene.SetCrossHair(0, tracker, 0, 0.1, 0);
    scene.SetKey(tracker, 0, 0, 0, true);
    scene.TrackFrame(tracker, 0);
    scene.Accept("Setup");
    scene.trackerViewFlags = c.setup == kCrossHair ? 1u << 13 : 0;
    double w0, h0, r0, s0, o0, x0, y0, k0, kv;
    scene.GetSizeWH(tracker, 0, &w0, &h0);
    scene.GetSearchSize(tracker, 0, &r0, &s0);
    scene.GetCrossHair(0, tracker, 0, &x0, &y0);
    scene.GetKey(tracker, 0, &k0, &kv, true);
    o0 = c.setup == kOffset ? 0.1 : 0;
    Send(WM_LBUTTONDOWN, c.x, c.y, c.keys);
    ASSERT_EQ(scene.camDrag.mouseMode, c.mode) << c.label;
    Send(WM_MOUSEMOVE, c.x + 100, c.y, c.keys);
    Send(WM_LBUTTONUP, c.x + 100, c.y, c.keys);
    EXPECT_EQ(LastStep(), c.label);
    double w, h, r, sy, o, ov, x, y, k, kv2;
    scene.GetSizeWH(tracker, 0, &w, &h);
    scene.GetSearchSize(tracker, 0, &r, &sy);
    scene.GetOffset(tracker, 0, &o, &ov);
    scene.GetCrossHair(0, tracker, 0, &x, &y);
    scene.GetKey(tracker, 0, &k, &kv2, true);
    EXPECT_NEAR(w - w0, c.mode == kCamResizePattern ? 0.06 : 0, 1e-6) << c.label;
    EXPECT_NEAR(r - r0, c.mode == kCamResizeSearch ? 0.06 : 0, 1e-6) << c.label;
    const double dOffset = c.mode == kCamDragOffset ? 0.06 : c.mode == kCamDragNotOffset ? -0.06 : 0;
    EXPECT_NEAR(o - o0, dOffset, 1e-6) << c.label;
    EXPECT_NEAR(k - k0, c.mode == kCamDragNotOffset ? 0.06 : 0, 1e-6) << c.label;
    const double dCross = c.mode == kCamCrossHair ? 0.06 : c.mode == kCamCrossHair + 1 ? -0.06 : 0;
    EXPECT_NEAR(x - x0, dCross, 1e-6) << c.label;
  }
  InstallCamPrediction(nullptr);
}

// Clicks on a tracker: Shift toggles it, the delete mode deletes it, a
// Z-drop puts the selected tracker under the mouse, and a tracker of
// another object makes that object active.
TEST_F(CamMouse, ClickVariantsOnTrackers) {
  scene.Begin(QM_BEGIN_TAG);
  ObjRef moving = scene.NewObject(1);
  const int theirs = scene.CreateTracker(moving.row);
  scene.SetEnable(theirs, 0, true);
  scene.SetKey(theirs, 0, 0.5, 0.5, false);
  scene.TrackFrame(theirs, 0);
  scene.SetInt(1, A_TRACKER, theirs, TrkF::Show);
  scene.Accept("Their tracker");
  ASSERT_EQ(scene.GetInt(A_OBJ, moving.row, ObjF::Shot), view->shotRow);

  Send(WM_LBUTTONDOWN, 500, 500, MK_SHIFT);
  Send(WM_LBUTTONUP, 500, 500, MK_SHIFT);
  EXPECT_EQ(LastStep(), "Toggle Selection");
  EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 1);

  SetHardwareKeyState(6, true);  // Z: the selected tracker drops under the mouse
  Send(WM_LBUTTONDOWN, 700, 400);
  SetHardwareKeyState(6, false);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamMoveTracker);
  Send(WM_LBUTTONUP, 700, 400);
  EXPECT_EQ(LastStep(), "Move Tracker");
  EXPECT_NEAR(U(tracker), 0.4, 1e-6);

  Send(WM_LBUTTONDOWN, 750, 750);
  Send(WM_LBUTTONUP, 750, 750);
  EXPECT_EQ(LastStep(), "Switch and Select");
  EXPECT_EQ(scene.activeObject.row, moving.row);
  EXPECT_EQ(scene.GetInt(A_TRACKER, theirs, TrkF::Selected), 1);

  scene.activeObject.row = cam.row;
  scene.ui.deleteTrkMode = 1;
  const int count = scene.GetCount(A_TRACKER);
  Send(WM_LBUTTONDOWN, 700, 400);
  Send(WM_LBUTTONUP, 700, 400);
  EXPECT_EQ(LastStep(), "Delete tracker");
  EXPECT_EQ(scene.GetCount(A_TRACKER), count - 1);
}

// With the rectangle lasso the selection is the rectangle of the press and
// the current point, however the mouse went; shrinking it deselects again.
TEST_F(CamMouse, RectangleLassoFollowsThePressAndTheCurrentPoint) {
  scene.ui.rectangularLasso = 1;
  Send(WM_LBUTTONDOWN, 300, 300);
  Send(WM_MOUSEMOVE, 900, 320);
  Send(WM_MOUSEMOVE, 700, 700);
  EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 1);
  EXPECT_EQ(scene.camDrag.lassoPts.Count(), 4);
  Send(WM_MOUSEMOVE, 400, 400);
  EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 0);
  Send(WM_MOUSEMOVE, 600, 600, MK_CONTROL);  // Control switches to mode 88
  EXPECT_EQ(scene.camDrag.mouseMode, kCamLassoCtrl);
  Send(WM_LBUTTONUP, 600, 600);
  EXPECT_EQ(LastStep(), "Lasso Selection");
  EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 1);
}

// What the panels ask a click to do: the coordinate panel and the light
// panel take the tracker (and it flashes), Alt without a partner beeps, and
// a pending screen-matte pick with no frame in the cache stays pending and
// does nothing else.
TEST_F(CamMouse, PanelModesTakeTheClickedTracker) {
  static int alerts;
  alerts = 0;
  TheAlertSound = [] { ++alerts; };
  struct Case {
    int coord, light, matte;
    uint32_t mods;
    int call;  // recorded panel call kind, 0 none
    int beeps;
  } cases[] = {{1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 2, 0}, {0, 0, 0, kModOption, 0, 1},
               {0, 0, 1, 0, 0, 0}};
  // The light panel's ray takes the click: a light with one ray, selected.
  scene.mondoDepth++;
  const int light = CreateLight(&scene);
  InsertLightRay(&scene, light, 0);
  SelectLight(&scene, light, 0);
  scene.mondoDepth--;
  for (const Case& c : cases) {
    RecordedCamPanelCalls().clear();
    alerts = 0;
    scene.flashState = -1;
    scene.camDrag.coordPickMode = c.coord;
    scene.camDrag.lightRayMode = c.light;
    scene.camDrag.mattePickPending = c.matte;
    SetEventModifierFlags(c.mods);
    Send(WM_LBUTTONDOWN, 500, 500);
    SetEventModifierFlags(0);
    Send(WM_LBUTTONUP, 500, 500);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle);
    EXPECT_EQ(alerts, c.beeps);
    if (c.call == 2) {
      EXPECT_EQ(LightRaySource(&scene, light, 0), tracker);
      EXPECT_EQ(scene.camDrag.lightRayMode, 2) << "the target comes next";
      EXPECT_EQ(LastStep(), "Set ray to tracker");
      EXPECT_EQ(scene.flashState, 0);
    } else if (c.call) {
      ASSERT_EQ(RecordedCamPanelCalls().size(), 1u);
      EXPECT_EQ(RecordedCamPanelCalls()[0].kind, c.call);
      EXPECT_EQ(RecordedCamPanelCalls()[0].a, tracker);
      EXPECT_EQ(scene.flashState, 0);
      ASSERT_EQ(scene.flashTrackers.Count(), 1);
      EXPECT_EQ(scene.flashTrackers[0], tracker);
    } else {
      EXPECT_TRUE(RecordedCamPanelCalls().empty());
    }
    EXPECT_EQ(scene.camDrag.mattePickPending, c.matte);
    EXPECT_EQ(scene.GetInt(A_TRACKER, tracker, TrkF::Selected), 0);
  }
  scene.camDrag.coordPickMode = scene.camDrag.lightRayMode = scene.camDrag.mattePickPending = 0;
  TheAlertSound = nullptr;
}

// A checkline is added where the click is and its second end follows the
// mouse; in the lens panel a click on a line's end drags that end only.
TEST_F(CamMouse, ChecklinesAreAddedAndDragged) {
  auto End = [&](int i) {
    Point p{0, 0};
    scene.Get(DT_POINT, &p, sizeof p, A_OBJ, cam.row, ObjF::CheckPoints, i);
    return p;
  };
  scene.ui.createCklMode = 1;
  Send(WM_LBUTTONDOWN, 200, 200);
  EXPECT_EQ(scene.camDrag.mouseMode, kCamAddCheckline);
  Send(WM_MOUSEMOVE, 300, 250);
  Send(WM_LBUTTONUP, 300, 250);
  EXPECT_EQ(LastStep(), "Add Checkline");
  const int n = scene.GetCount(A_OBJ, cam.row, ObjF::CheckPoints);
  ASSERT_GE(n, 2);
  EXPECT_NEAR(End(n - 2).x, -0.6, 1e-9);
  EXPECT_NEAR(End(n - 1).x, -0.4, 1e-9);
  EXPECT_NEAR(End(n - 1).y, -0.5, 1e-9);
  scene.ui.createCklMode = 0;
  scene.currentPanel = 3;
  struct Case {
    int x, y, toX;
    const char* label;
    double firstX, secondX;
  } cases[] = {
      {300, 250, 302, "Select checkline", -0.6, -0.4},
      {300, 250, 400, "Move checkline", -0.6, -0.2},  // the second end alone
      {300, 225, 350, "Move checkline", -0.5, -0.1},  // the middle: the whole line
  };
  for (const Case& c : cases) {
    Send(WM_LBUTTONDOWN, c.x, c.y);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamMoveCheckline) << c.label;
    Send(WM_MOUSEMOVE, c.toX, c.y);
    Send(WM_LBUTTONUP, c.toX, c.y);
    EXPECT_EQ(LastStep(), c.label);
    EXPECT_NEAR(End(n - 2).x, c.firstX, 1e-9) << c.toX;
    EXPECT_NEAR(End(n - 1).x, c.secondX, 1e-9) << c.toX;
  }
}

// A plain click on a flex where no tracker lies selects the flex as one
// step; the flex runs along client row 375 from x 250 to 750.
TEST_F(CamMouse, APlainClickOnAFlexSelectsIt) {
  scene.mondoDepth++;
  const int f = AddFlex({{-1, 0.5, -2}, {0, 0.5, -2}, {1, 0.5, -2}});
  scene.mondoDepth--;
  Send(WM_LBUTTONDOWN, 300, 375);
  Send(WM_LBUTTONUP, 300, 375);
  EXPECT_EQ(LastStep(), "Select something");
  std::unique_ptr<Thing> selected{GetSelectionThing(&scene)};
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetKind(), KIND_FLEX);
  EXPECT_EQ(selected->GetFlex(), f);
}

// A tracker created in the right eye's view while the left eye has one
// selected tracker without opposite is linked to it as its opposite.
TEST_F(CamMouse, ATrackerMadeInThePartnerEyeIsLinkedToTheUnpairedOne) {
  static int linkedTo;
  linkedTo = -1;
  CamViewHooks hooks = TheCamViewHooks();
  hooks.linkStereoPair = [](QilI*, int x, int) { linkedTo = x; };
  InstallCamViewHooks(hooks);
  scene.Begin(QM_BEGIN_TAG);
  const ObjRef right = scene.NewCamera();
  const int rightShot = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
  for (int shot : {0, rightShot}) {
    scene.SetInt(0, A_SHOT, shot, ShotF::Start);
    scene.SetInt(99, A_SHOT, shot, ShotF::Stop);
    scene.SetInt(100, A_SHOT, shot, ShotF::FrameCount);
  }
  scene.SetSelected(tracker, 1);
  scene.Accept("Stereo pair");
  ASSERT_EQ(scene.GetStereoPartnerObj(cam).row, right.row);
  EXPECT_EQ(FindUnpairedStereoTracker(&scene, right.row), tracker);
  EXPECT_EQ(FindUnpairedStereoTracker(&scene, cam.row), -1);  // the active object itself
  view->SetObject(&right.row);
  view->UpdateImageGeometry(1000, 1000);
  scene.ui.createTrkMode = 1;
  Send(WM_LBUTTONDOWN, 300, 200);
  Send(WM_LBUTTONUP, 300, 200);
  EXPECT_EQ(LastStep(), "Create Tracker");
  EXPECT_EQ(linkedTo, tracker);
  EXPECT_EQ(scene.activeObject.row, right.row);  // the view's object became active
}

// A mouse overlay is offered every button and move first: the script's
// before the tool's, and the first that takes a message ends its handling.
class RecordingOverlay : public CamMouseOverlay {
 public:
  explicit RecordingOverlay(int answer) : answer(answer) {}
  int OnMouse(HWND, UINT msg, WPARAM, LPARAM) override {
    ++asked;
    return msg == WM_LBUTTONDOWN ? answer : 0;
  }
  const char* Name() override { return "Recording"; }
  int answer, asked = 0;
};

TEST_F(CamMouse, OverlaysAreAskedFirstScriptBeforeTool) {
  struct Case {
    int script, tool;  // answers to the press; -1: no overlay in the slot
    bool reachesView;
    int toolAsked;
  } cases[] = {{-1, -1, true, 0}, {0, 0, true, 1}, {0, 1, false, 1}, {1, 0, false, 0},
               {2, -1, false, 0}};
  for (const Case& c : cases) {
    RecordingOverlay script(c.script), tool(c.tool);
    scene.scriptOverlay = c.script >= 0 ? &script : nullptr;
    scene.toolOverlay = c.tool >= 0 ? &tool : nullptr;
    Send(WM_LBUTTONDOWN, 500, 500);
    EXPECT_EQ(scene.camDrag.mouseMode, c.reachesView ? kCamMoveTracker : kCamIdle) << c.script << c.tool;
    EXPECT_EQ(tool.asked, c.toolAsked) << c.script << " " << c.tool;
    Send(WM_LBUTTONUP, 500, 500);
    scene.scriptOverlay = scene.toolOverlay = nullptr;
  }
}

TEST(CamPixelStatus, ReadsThePixelUnderTheMouse) {
  std::vector<float> pixels(4 * 3 * 2, 0.0f);
  pixels[3 * 5 + 0] = 1.0f;  // pixel (1, 1): red 1, green 0.5
  pixels[3 * 5 + 1] = 0.5f;
  GenericFloat image(4, 2, pixels.data(), 0, 1.0f);
  Str text;
  ASSERT_TRUE(CamPixelStatusText(&image, 1.6, 1.9, &text));
  EXPECT_STREQ(text.Text(), "X: 1\tY: 1\tRGB 255, 128, 0\tFLT: 1.0000, 0.5000, 0.0000");
  EXPECT_FALSE(CamPixelStatusText(&image, 4.6, 1.0, &text));
  EXPECT_FALSE(CamPixelStatusText(&image, -0.2, 1.0, &text));
}

// The popup keeps to the right while the tracker moves from the left third
// to the middle, crosses only a sixth past the centre, and comes back only
// a sixth before it.
TEST(CamPopup, OffsetPlacementHasHysteresisAroundTheCentre) {
  struct Case {
    double anchor, current;
    bool right;
  } cases[] = {
      {300, 250, true},   // left third, popup on the left before
      {550, 650, true},   // middle, popup on the right
      {599, 700, true},
      {601, 700, false},  // past a sixth beyond the centre
      {450, 350, false},  // back in the middle with the popup on the left
      {399, 350, true},   // a sixth before the centre
  };
  for (const Case& c : cases) {
    const double centre = PopupOffsetCentre(c.anchor, c.anchor + 20, c.anchor - 20, 500, 600,
                                            c.current, 90);
    EXPECT_DOUBLE_EQ(centre, c.right ? c.anchor + 65 : c.anchor - 65) << c.anchor;
  }
}

// A pick in the image's corner averages only pixels inside the image.
TEST(CamMatte, CornerPickAveragesOnlyPixelsInsideTheImage) {
  const int w = 40, h = 30;
  std::vector<float> pixels(3 * w * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &pixels[3 * (y * w + x)];
      const bool corner = x < 8 && y < 8;
      p[0] = corner ? 1.0f : 0.0f;
      p[2] = corner ? 0.0f : 1.0f;
      p[1] = 0.25f;
    }
  GenericFloat image(w, h, pixels.data(), 0, 1.0f);
  struct Case {
    double x, y;
    double r, g, b;
  } cases[] = {
      {-1, -1, 1, 0.25, 0},  // the top-left pixel: its clipped window is all red
      {1, 1, 0, 0.25, 1},    // the bottom-right one: all blue
  };
  for (const Case& c : cases) {
    double rgb[3];
    ASSERT_TRUE(SampleMatteColor(&image, rgb, c.x, c.y));
    EXPECT_NEAR(rgb[0], c.r, 1e-6);
    EXPECT_NEAR(rgb[1], c.g, 1e-6);
    EXPECT_NEAR(rgb[2], c.b, 1e-6);
  }
  double rgb[3];
  EXPECT_FALSE(SampleMatteColor(&image, rgb, 3, 3));  // wholly outside
}

}  // namespace
