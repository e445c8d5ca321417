// The preprocessor's image view inside the running window: its mapping
// between view pixels and the image planes, and its mouse modes driven by
// mouse messages to the view (POI and ROI drags, check lines, tracker clicks
// and the lasso), each ending in one undo unit of its name.
#include "prep/tests/prepwintest.h"

#include <unistd.h>

#include <filesystem>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "prep/prepshot.h"
#include "prep/window/prepuiview_pvt.h"
#include "tracker/access/trackeraxs.h"
#include "ui/appcursor.h"
#include "testing/scratch.h"

namespace {

constexpr int kViewWidth = 400, kViewHeight = 300;

class PrepViewTest : public PrepWindowTest {
 protected:
  // Runs the window with its view at 400 x 300 showing the plane, margin m;
  // `act` gets the window, which is then cancelled or accepted.
  void InView(int displayType, double m, const std::function<void(PrepUI*)>& act, int result = 1) {
    Run([&](PrepUI* ui) {
      ASSERT_NE(ui->view, nullptr);
      MoveWindow(ui->view, 4, 4, kViewWidth, kViewHeight, TRUE);
      // Drags leave the view; kept clear of the screen's edges they are not
      // wrapped, wherever the window's layout would have put it.
      SetWindowPos(ui->holder, nullptr, 200, 420, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ui->displayType = displayType;
      ui->margin = m;
      ui->RebuildWarpMap(ui->view, PrepViewFlags(ui));
      ui->RedrawView();
      act(ui);
      End(ui, result);
    });
  }
  // Paints the view now, whether or not the window is on screen yet.
  static void Paint(PrepUI* ui) { SendMessage(ui->view, WM_PAINT, 0, 0); }
  static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
  static void Press(PrepUI* ui, POINT p, WPARAM keys = 0) { SendMessage(ui->view, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(p)); }
  static void MoveTo(PrepUI* ui, POINT p) { SendMessage(ui->view, WM_MOUSEMOVE, MK_LBUTTON, At(p)); }
  static void Release(PrepUI* ui, POINT p) { SendMessage(ui->view, WM_LBUTTONUP, 0, At(p)); }
  static POINT Offset(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

  // A tracker of the camera at a padded-plane position on every frame.
  int AddTracker(double u, double v, int selected) {
    int t = -1;
    Change([&] {
      t = scene.CreateTracker(cam.row);
      scene.SetEnable(t, 0, true);
      for (int f = 0; f < kShotFrames; ++f) scene.SetPos2D(t, f, kTrkValid, u, v, false, 1);
      scene.RebuildObjectTrackerLists();
      scene.SetSelected(t, selected);
    });
    return t;
  }
  // Two flat PNG frames made by ImageMagick; the first one's path, empty
  // when they could not be made.
  static std::string MakeFrames(int width, int height) {
    const std::string folder = MakeScratchDir("prepview");
    for (int f = 0; f < 2; ++f) {
      const std::string cmd = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " xc:'rgb(200,60,40)' " + folder + "/plate." + std::to_string(1000 + f).substr(1) +
                              ".png 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) return "";
    }
    return folder + "/plate.000.png";
  }
  int Selected(int t) { return scene.GetInt(A_TRACKER, t, TrkF::Selected); }
  double ShiftX() {
    double xy[2];
    scene.GetShotAdjustMotion(0, 0, xy);
    return xy[0];
  }
  std::vector<double> Roi() {
    double r[4];
    scene.GetShotROI(0, 0, r);
    return {r[0], r[1], r[2], r[3]};
  }
};

// The synthetic shot shows a 16:9 image (its warp's 1920 x 1080 without a
// reader): a 400 x 300 view boxes it at 400 x 225.
TEST_F(PrepViewTest, AMarginShrinksTheImageAboutTheBoxCentre) {
  struct Case {
    double margin, x, y;
    POINT expected;
  } cases[] = {
      {0, 1, 1, {399, 224}},
      {0, -1, -1, {0, 0}},
      {0.5, 1, 1, {299, 168}},   // (0.25 + 0.5) x (box - 1), rounded
      {0.5, -1, -1, {100, 56}},  // 0.25 x (box - 1)
      {1, 1, 1, {266, 149}},
  };
  for (const Case& c : cases) {
    InView(1, c.margin, [&](PrepUI* ui) {
      const SIZE box = ui->ViewBox();
      EXPECT_EQ(box.cx, 400);
      EXPECT_EQ(box.cy, 225);
      const POINT p = ui->ToView(kPlaneFinal, c.x, c.y);
      EXPECT_EQ(p.x, c.expected.x) << "margin " << c.margin << " at " << c.x;
      EXPECT_EQ(p.y, c.expected.y) << "margin " << c.margin << " at " << c.y;
    });
  }
}

TEST_F(PrepViewTest, TheBoxFitsTheWidthUnlessTheHeightIsShort) {
  struct Case {
    int width, height;
    SIZE box;
  } cases[] = {{400, 300, {400, 225}}, {400, 225, {400, 225}}, {400, 100, {178, 100}}, {90, 400, {90, 51}}};
  for (const Case& c : cases) {
    InView(1, 0, [&](PrepUI* ui) {
      MoveWindow(ui->view, 4, 4, c.width, c.height, TRUE);
      const SIZE box = ui->ViewBox();
      EXPECT_EQ(box.cx, c.box.cx) << c.width << " x " << c.height;
      EXPECT_EQ(box.cy, c.box.cy) << c.width << " x " << c.height;
    });
  }
}

// With padding and a pan the three planes differ, so a view pixel taken
// back to the source must come from the plane the view shows.
TEST_F(PrepViewTest, ViewPixelsGoBackToTheSourcePointTheyShow) {
  Change([&] {
    SetPadLeft(0.2);
    scene.SetShotAdjustMotionKey(0, 0, 0.1, -0.05);
  });
  for (int shown : {0, 1})
    for (double m : {0.0, 0.3}) {
      InView(shown, m, [&](PrepUI* ui) {
        const double src[2] = {0.3, -0.2};
        const POINT p = ui->ToView(kPlaneSource, src[0], src[1]);
        double back[2];
        ui->FromView(p, back);
        // A pixel's worth of rounding, scaled by the margin.
        const double tol = 2.0 * (1 + 2 * m) / (kViewHeight - 1);
        EXPECT_NEAR(back[0], src[0], tol) << "shown " << shown << " margin " << m;
        EXPECT_NEAR(back[1], src[1], tol) << "shown " << shown << " margin " << m;
      });
    }
}

// Each move starts again from the press: a second move replaces the first.
TEST_F(PrepViewTest, APoiDragShiftsTheStabiliserAgainstTheFinalPlane) {
  struct Case {
    int shown;
    double shift;
  } cases[] = {{0, 0.125}, {1, -0.125}};
  for (const Case& c : cases) {
    const double before = ShiftX();
    const int units = scene.undoable.Count();
    std::string name;
    int unitsInWindow = 0;
    InView(c.shown, 0, [&](PrepUI* ui) {
      const int start = scene.undoable.Count();
      double poi[2];
      GetPrepReferencePoint(&scene, 0, 0, poi, nullptr, nullptr);
      const POINT p = ui->ToView(kPlaneFinal, poi[0], poi[1]);
      Press(ui, p);
      EXPECT_EQ(ui->mouseMode, kPrepMousePoi);
      MoveTo(ui, Offset(p, 50, 0));
      MoveTo(ui, Offset(p, 100, 0));
      Release(ui, Offset(p, 100, 0));
      EXPECT_EQ(ui->mouseMode, kPrepMouseIdle);
      EXPECT_NEAR(ShiftX() - before, c.shift, 1e-12) << "shown " << c.shown;
      unitsInWindow = scene.undoable.Count() - start;
      name = UndoName();
    }, 0);
    EXPECT_EQ(unitsInWindow, 1);
    EXPECT_EQ(name, "Drag POI");
    EXPECT_EQ(ShiftX(), before) << "the window was cancelled";
    EXPECT_EQ(scene.undoable.Count(), units);
  }
}

TEST_F(PrepViewTest, RoiResizeIsClampedAndAMoveIsNot) {
  struct Case {
    const char* what;
    bool handle;
    int dx, dy;
    std::vector<double> roi;
  } cases[] = {
      // 1 + padding over the view: 1 / 400 per pixel; the half-size takes half.
      {"shrink", true, -200, -300, {0, 0, 0.75, 0.625}},
      {"grow past 1", true, 40, 40, {0, 0, 1, 1}},
      {"shrink past 0", true, -1000, -1000, {0, 0, 0, 0}},
      {"move", false, 400, 0, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<double> roi;
    std::string name;
    InView(1, 0, [&](PrepUI* ui) {
      // The handle sits on the outline's corner; the top edge's middle is
      // outline only.
      const POINT grab = c.handle ? ui->ToView(kPlaneFinal, 1, 1) : ui->ToView(kPlaneFinal, 0, -1);
      Press(ui, grab);
      EXPECT_EQ(ui->mouseMode, c.handle ? kPrepMouseSizeRoi : kPrepMouseMoveRoi) << c.what;
      MoveTo(ui, Offset(grab, c.dx / 2, c.dy / 2));
      MoveTo(ui, Offset(grab, c.dx, c.dy));
      Release(ui, Offset(grab, c.dx, c.dy));
      roi = Roi();
      name = UndoName();
    }, 0);
    ASSERT_EQ(roi.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(roi[i], c.roi[i], 1e-12) << c.what << " component " << i;
    EXPECT_EQ(name, "Drag ROI") << c.what;
  }
}

TEST_F(PrepViewTest, ARightClickCancelsADragAndRestoresTheRoi) {
  const std::vector<double> before = Roi();
  std::vector<double> during, after;
  InView(1, 0, [&](PrepUI* ui) {
    const int units = scene.undoable.Count();
    const POINT grab = ui->ToView(kPlaneFinal, 0, -1);
    Press(ui, grab);
    MoveTo(ui, Offset(grab, 40, 0));
    during = Roi();
    SendMessage(ui->view, WM_RBUTTONDOWN, MK_RBUTTON, At(grab));
    EXPECT_EQ(ui->mouseMode, kPrepMouseIdle);
    EXPECT_EQ(scene.undoable.Count(), units);
    after = Roi();
  });
  EXPECT_NE(during, before);
  EXPECT_EQ(after, before);
}

// A release within 4 pixels of the press only selects; past that the line
// moves with the pointer.
TEST_F(PrepViewTest, AStillClickOnACheckLineOnlySelectsIt) {
  AddCheckLine(-0.5, 0.2, 0.5, 0.2, 0);
  struct Case {
    int dx;
    const char* name;
    bool moved;
  } cases[] = {{0, "Select checkline", false}, {4, "Select checkline", false}, {20, "Move checkline", true}};
  for (const Case& c : cases) {
    TheCheckLines.selection = -1;
    InView(1, 0, [&](PrepUI* ui) {
      const CheckLine line = TheCheckLines.lines[0];
      const POINT a = ui->ToView(kPlaneSource, line.a[0], line.a[1]);
      const POINT b = ui->ToView(kPlaneSource, line.b[0], line.b[1]);
      const POINT mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      const int units = scene.undoable.Count();
      Press(ui, mid);
      MoveTo(ui, Offset(mid, c.dx, 0));
      Release(ui, Offset(mid, c.dx, 0));
      EXPECT_EQ(scene.undoable.Count(), units + 1) << c.dx;
      EXPECT_EQ(UndoName(), c.name) << c.dx;
      EXPECT_EQ(TheCheckLines.selection, 0) << "the whole line";
      EXPECT_EQ(TheCheckLines.modified, c.moved ? 1 : 0) << c.dx;
      const CheckLine now = TheCheckLines.lines[0];
      const POINT a2 = ui->ToView(kPlaneSource, now.a[0], now.a[1]);
      EXPECT_EQ(a2.x - a.x, c.moved ? c.dx : 0) << c.dx;
      EXPECT_NEAR(now.a[1], line.a[1], 1e-9);
    }, 0);
  }
}

TEST_F(PrepViewTest, CheckLineHitsPreferEndsAndEarlierLines) {
  // Line 1's end A lies on line 0's segment.
  AddCheckLine(-0.5, 0.0, 0.5, 0.0, 0);
  AddCheckLine(0.0, 0.0, 0.0, 0.6, 0);
  InView(1, 0, [&](PrepUI* ui) {
    const CheckLine* l = &TheCheckLines.lines[0];
    struct Case {
      POINT p;
      int code;
    } cases[] = {
        {ui->ToView(kPlaneSource, l[0].a[0], l[0].a[1]), 1},
        {Offset(ui->ToView(kPlaneSource, l[0].b[0], l[0].b[1]), 4, -4), 2},
        {ui->ToView(kPlaneSource, 0.0, 0.0), 0},  // line 0's segment before line 1's end
        {ui->ToView(kPlaneSource, 0.0, 0.6), 4 + 2},
        {ui->ToView(kPlaneSource, 0.0, 0.3), 4},
    };
    for (const Case& c : cases) {
      int code = -1;
      EXPECT_EQ(ui->HitCheckLine(c.p, &code), 1) << c.code;
      EXPECT_EQ(code, c.code);
    }
    int code = -1;
    EXPECT_EQ(ui->HitCheckLine(ui->ToView(kPlaneSource, 0.6, -0.6), &code), 0);
  });
}

TEST_F(PrepViewTest, CreateModeStartsALineOfZeroLengthWhoseEndBFollows) {
  CreateChecklineMode = 1;
  InView(1, 0, [&](PrepUI* ui) {
    const POINT p{100, 100};
    Press(ui, p);
    ASSERT_EQ(TheCheckLines.lines.Count(), 1);
    EXPECT_EQ(TheCheckLines.selection, 2);
    EXPECT_EQ(TheCheckLines.modified, 1) << "set before any move";
    MoveTo(ui, Offset(p, 60, 0));
    Release(ui, Offset(p, 60, 0));
    const CheckLine& line = TheCheckLines.lines[0];
    EXPECT_EQ(ui->ToView(kPlaneSource, line.a[0], line.a[1]).x, 100);
    EXPECT_EQ(ui->ToView(kPlaneSource, line.b[0], line.b[1]).x, 160);
    EXPECT_EQ(UndoName(), "Move checkline");

    // A new line given up with the right button leaves the table as it was.
    const int units = scene.undoable.Count();
    Press(ui, Offset(p, 0, 40));
    ASSERT_EQ(TheCheckLines.lines.Count(), 2);
    MoveTo(ui, Offset(p, 30, 40));
    SendMessage(ui->view, WM_RBUTTONDOWN, MK_RBUTTON, At(Offset(p, 30, 40)));
    EXPECT_EQ(TheCheckLines.lines.Count(), 1);
    EXPECT_EQ(TheCheckLines.selection, 2);
    EXPECT_EQ(scene.undoable.Count(), units);
  }, 0);
  CreateChecklineMode = 0;
}

TEST_F(PrepViewTest, ClicksOnTrackersSelectOrToggle) {
  const int a = AddTracker(0.5, 0.5, 1), b = AddTracker(-0.5, -0.5, 0);
  struct Case {
    int target;
    WPARAM keys;
    int a, b;
  } cases[] = {
      {1, 0, 0, 1},          // a plain click deselects the others
      {0, MK_SHIFT, 0, 0},   // Shift on a selected tracker deselects it
      {1, MK_SHIFT, 1, 1},   // and on an unselected one adds it
  };
  for (const Case& c : cases) {
    Change([&] {
      scene.SetSelected(a, 1);
      scene.SetSelected(b, 0);
    });
    InView(0, 0, [&](PrepUI* ui) {
      const double at = c.target ? -0.5 : 0.5;
      Press(ui, Offset(ui->ToView(kPlanePadded, at, at), 1, 0), c.keys);
      Release(ui, ui->ToView(kPlanePadded, at, at));
      EXPECT_EQ(UndoName(), "Select tracker");
    });
    EXPECT_EQ(Selected(a), c.a) << "target " << c.target << " keys " << c.keys;
    EXPECT_EQ(Selected(b), c.b) << "target " << c.target << " keys " << c.keys;
  }
}

TEST_F(PrepViewTest, ALassoSelectsTheTrackersInsideAndOneOfAPointClears) {
  const int inside = AddTracker(0.5, 0.5, 0), outside = AddTracker(-0.5, -0.5, 1);
  InView(0, 0, [&](PrepUI* ui) {
    const POINT m = ui->ToView(kPlanePadded, 0.5, 0.5);
    const POINT corners[] = {Offset(m, -30, -30), Offset(m, 30, -30), Offset(m, 30, 30), Offset(m, -30, 30)};
    Press(ui, corners[0]);
    EXPECT_EQ(ui->mouseMode, kPrepMouseLasso);
    for (int i = 1; i < 4; ++i) MoveTo(ui, corners[i]);
    Release(ui, corners[3]);
    EXPECT_EQ(UndoName(), "Lasso Selection");
    EXPECT_EQ(Selected(inside), 1);
    EXPECT_EQ(Selected(outside), 0);
    EXPECT_EQ(ui->lassoPoints.Count(), 0);

    // A press and a release in place: a lasso of one point.
    const int units = scene.undoable.Count();
    Press(ui, corners[0]);
    MoveTo(ui, Offset(corners[0], 2, 2));
    Release(ui, Offset(corners[0], 2, 2));
    EXPECT_EQ(scene.undoable.Count(), units + 1);
    EXPECT_EQ(UndoName(), "Clear Selection");
    EXPECT_EQ(Selected(inside), 0);
    EXPECT_EQ(Selected(outside), 0);
  });
}

// Tracker positions come from the shot's camera; a shot without one shows
// none and a click where a tracker would be starts a lasso.
TEST_F(PrepViewTest, AShotWithoutACameraDrawsAndSelectsNoTrackers) {
  const int t = AddTracker(0.5, 0.5, 0);
  Change([&] { scene.SetInt(1, A_OBJ, cam.row, ObjF::Shot); });
  ASSERT_LT(scene.GetShotCamera(0), 0);
  InView(0, 0, [&](PrepUI* ui) {
    Tab<PrepViewTracker> sel, unsel;
    CollectViewTrackers(ui, 0, &sel, &unsel);
    EXPECT_EQ(sel.Count() + unsel.Count(), 0);
    const POINT m = ui->ToView(kPlanePadded, 0.5, 0.5);
    EXPECT_EQ(ui->HitTracker(m), -1);
    Press(ui, Offset(m, -30, -30));
    for (POINT q : {Offset(m, 30, -30), Offset(m, 30, 30), Offset(m, -30, 30)}) MoveTo(ui, q);
    Release(ui, Offset(m, -30, 30));
    EXPECT_EQ(UndoName(), "Lasso Selection");
  });
  EXPECT_EQ(Selected(t), 0);
}

TEST_F(PrepViewTest, WithDistortionAppliedLeftClicksDoNothing) {
  const int t = AddTracker(0.5, 0.5, 1);
  Change([&] { scene.SetInt(1, A_SHOT, 0, ShotF::Apply); });
  InView(1, 0, [&](PrepUI* ui) {
    const int units = scene.undoable.Count();
    const POINT m = ui->ToView(kPlanePadded, 0.5, 0.5);
    Press(ui, Offset(m, 40, 40));
    EXPECT_EQ(ui->mouseMode, kPrepMouseIdle);
    Release(ui, Offset(m, 40, 40));
    EXPECT_EQ(scene.undoable.Count(), units);
    EXPECT_EQ(SendMessage(ui->view, WM_SETCURSOR, reinterpret_cast<WPARAM>(ui->view), HTCLIENT), 0);
  });
  EXPECT_EQ(Selected(t), 1);
}

// The padded plane is made from the reader's frame on each paint; during a
// frame drag with the update mode "Neither" the kept image is drawn again.
TEST_F(PrepViewTest, PaintsKeepTheImageShownAndALiveDragUnderNeitherReusesIt) {
  const std::string plate = MakeFrames(64, 36);
  if (plate.empty()) GTEST_SKIP() << "ImageMagick's convert made no frames";
  Change([&] {
    scene.SetString(plate.c_str(), A_SHOT, 0, ShotF::Name);
    scene.SetInt(1, A_SHOT, 0, ShotF::Stop);
    SetPadLeft(0.5);
  });
  scene.ResyncShots();
  ShotImages* images = scene.GetShotImages(0);
  ASSERT_TRUE(images && images->reader) << "the shot did not open its frames";
  InView(0, 0, [&](PrepUI* ui) {
    Paint(ui);
    ImgBuffer* first = ui->viewImage;
    ASSERT_NE(first, nullptr) << "the padded path gave no image";
    EXPECT_GT(first->Wid(), 64) << "the padded frame holds the padding";
    Paint(ui);
    EXPECT_NE(ui->viewImage, first) << "each paint makes the padded frame again";
    ImgBuffer* second = ui->viewImage;
    ui->liveEdit = 1;
    ui->updateMode = 0;
    Paint(ui);
    EXPECT_EQ(ui->viewImage, second);
    ui->updateMode = 1;
    Paint(ui);
    EXPECT_NE(ui->viewImage, second);
    ui->liveEdit = 0;
  });
  Change([&] { scene.SetString("empty_shot_64_48_1.333_10_24", A_SHOT, 0, ShotF::Name); });
  scene.ResyncShots();
  std::filesystem::remove_all(std::filesystem::path(plate).parent_path());
}

// The POI goes before the ROI's handle; in VR mode nothing but trackers and
// the lasso take a press; with trackers hidden empty space takes none.
TEST_F(PrepViewTest, APressStartsTheModeOfWhatItHitsFirst) {
  struct Case {
    const char* what;
    double roi[4];
    int vr, showTrackers;
    double at[2];  // final plane
    int mode;
  } cases[] = {
      {"POI on the handle", {0, 0, 0, 0}, 0, 1, {0, 0}, kPrepMousePoi},
      {"handle", {0, 0, 0.5, 0.5}, 0, 1, {0.5, 0.5}, kPrepMouseSizeRoi},
      {"outline", {0, 0, 0.5, 0.5}, 0, 1, {0, -0.5}, kPrepMouseMoveRoi},
      {"empty space", {0, 0, 0.5, 0.5}, 0, 1, {0.8, -0.8}, kPrepMouseLasso},
      {"empty space, trackers hidden", {0, 0, 0.5, 0.5}, 0, 0, {0.8, -0.8}, kPrepMouseIdle},
      {"VR: the POI", {0, 0, 0.5, 0.5}, 1, 1, {0, 0}, kPrepMouseLasso},
      {"VR: the outline", {0, 0, 0.5, 0.5}, 1, 1, {0, -0.5}, kPrepMouseLasso},
      {"VR, trackers hidden", {0, 0, 0.5, 0.5}, 1, 0, {0, -0.5}, kPrepMouseIdle},
  };
  for (const Case& c : cases) {
    Change([&] {
      scene.SetShotROIKey(0, 0, c.roi);
      scene.SetInt(c.vr, A_SHOT, 0, ShotF::VrMode);
    });
    int mode = -1;
    InView(1, 0, [&](PrepUI* ui) {
      ui->showTrackers = c.showTrackers;
      const POINT p = ui->ToView(kPlaneFinal, c.at[0], c.at[1]);
      Press(ui, Offset(p, 1, 1));
      mode = ui->mouseMode;
      SendMessage(ui->view, WM_RBUTTONDOWN, MK_RBUTTON, At(p));
      EXPECT_EQ(ui->mouseMode, kPrepMouseIdle) << c.what;
    }, 0);
    EXPECT_EQ(mode, c.mode) << c.what;
  }
}

TEST_F(PrepViewTest, TheCursorShowsWhatAPressWouldGrab) {
  AddCheckLine(-0.5, 0.6, 0.5, 0.6, 0);
  Change([&] {
    const double roi[4] = {0, 0, 0.5, 0.5};
    scene.SetShotROIKey(0, 0, roi);
  });
  InView(1, 0, [&](PrepUI* ui) {
    struct Case {
      const char* what;
      POINT p;
      int cursor;
    } cases[] = {
        {"POI", ui->ToView(kPlaneFinal, 0, 0), 32646},
        {"handle", ui->ToView(kPlaneFinal, 0.5, 0.5), 32642},
        {"check line", ui->ToView(kPlaneSource, 0.2, 0.6), 32646},
        {"outline", ui->ToView(kPlaneFinal, -0.2, -0.5), 32646},
        {"nothing", ui->ToView(kPlaneFinal, 0.8, -0.8), 32512},
    };
    for (const Case& c : cases) {
      POINT screen = c.p;
      ClientToScreen(ui->view, &screen);
      SetCursorPos(screen.x, screen.y);
      EXPECT_EQ(SendMessage(ui->view, WM_SETCURSOR, reinterpret_cast<WPARAM>(ui->view), HTCLIENT), 1) << c.what;
      EXPECT_EQ(SetCursor(nullptr), GetAppCursor(c.cursor)) << c.what;
    }
  });
}

// Closing the window mid-drag gives up the drag's open change, so the
// window's own unit still closes.
TEST_F(PrepViewTest, AWindowClosedDuringADragDropsTheDrag) {
  const double before = ShiftX();
  InView(1, 0, [&](PrepUI* ui) {
    double poi[2];
    GetPrepReferencePoint(&scene, 0, 0, poi, nullptr, nullptr);
    const POINT p = ui->ToView(kPlaneFinal, poi[0], poi[1]);
    Press(ui, p);
    MoveTo(ui, Offset(p, 100, 0));
    ASSERT_EQ(ui->mouseMode, kPrepMousePoi);
  }, 1);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(ShiftX(), before);
  EXPECT_EQ(UndoName(), "Image Preprocessor");
}

// A solved camera places a solved tracker where its 3-D point projects; one
// behind the camera, or unsolved, keeps its tracked position.
TEST_F(PrepViewTest, ASolvedCameraShowsTrackersAtTheirProjectedPoints) {
  const int ahead = AddTracker(0.5, 0.5, 0), behind = AddTracker(-0.5, 0.5, 0), unsolved = AddTracker(0.25, -0.5, 0);
  Change([&] {
    for (int f = 0; f < kShotFrames; ++f) {
      OldTransformKey key{};
      key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
      key.state = 2;
      scene.SetObjPose(cam, f, &key, kPathSolved);
    }
    for (auto [t, z] : {std::pair{ahead, -5.0}, std::pair{behind, 5.0}}) {
      const Vector p{0, 0, z};
      scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
      scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    }
  });
  ASSERT_GT(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), 0);
  InView(0, 0, [&](PrepUI* ui) {
    Tab<PrepViewTracker> sel, unsel;
    CollectViewTrackers(ui, 0, &sel, &unsel);
    ASSERT_EQ(unsel.Count(), 3);
    const double expected[3][2] = {{0, 0}, {-0.5, 0.5}, {0.25, -0.5}};
    const int rows[3] = {ahead, behind, unsolved};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(unsel[i].row, rows[i]);
      EXPECT_NEAR(unsel[i].pos[0], expected[i][0], 1e-6) << i;
      EXPECT_NEAR(unsel[i].pos[1], expected[i][1], 1e-6) << i;
    }
  });
}

}  // namespace
