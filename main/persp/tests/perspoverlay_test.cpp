// Overlays of the perspective view: the information text, note boxes, the
// lasso's dashes and the 2-D zoom frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "persp/perspect.h"
#include "persp/perspoverlay.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

class PerspOverlayTest : public OffscreenGLTest {
 protected:
  PerspOverlayTest() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&cam, &scene);
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    view->clientWidth = 200, view->clientHeight = 100;
  }
  void TearDown() override {
    SetFirst1(0);
    view.reset();
    scene.mondoDepth--;
    OffscreenGLTest::TearDown();
  }
  static void SetFirst1(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, kPrefFirst1);
    TheWFPStore->Accept("Overlay test preference");
  }
  int Note(double x, double y, int64_t shotId, int stationary = 0) {
    const int n = scene.GetSafeCount(A_NOTE);
    scene.NewNodeTab(A_NOTE, n);
    const Point at{x, y};
    scene.Set(DT_POINT, &at, sizeof at, A_NOTE, n, NoteF::Location);
    scene.Set(DT_LONG, &shotId, 8, A_NOTE, n, NoteF::Shot);
    scene.SetInt(1, A_NOTE, n, NoteF::Show);
    scene.SetInt(0, A_NOTE, n, NoteF::FirstFrame);
    scene.SetInt(100, A_NOTE, n, NoteF::LastFrame);
    scene.SetInt(stationary, A_NOTE, n, NoteF::Stationary);
    return n;
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspOverlayTest, InfoTextShowsTheFreezeFrameWithTheDisplayOffset) {
  SetFirst1(1);
  view->freezeFrame = 10;
  std::string text = PerspInfoText(view.get(), 10);
  EXPECT_EQ(text.rfind("Perspective\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nFrozen at 11f\n"), std::string::npos) << text;
  view->freezeFrame = -1;
  text = PerspInfoText(view.get(), 10);
  EXPECT_EQ(text.find("Frozen"), std::string::npos) << text;
  scene.ui.editPivots = 1;
  text = PerspInfoText(view.get(), 10);
  EXPECT_NE(text.find("*** EDIT PIVOTS ***\n"), std::string::npos) << text;
  scene.ui.editPivots = 0;
}

TEST_F(PerspOverlayTest, NotesShowByShotAndSitTowardsTheCentre) {
  int64_t shotId = 0;
  scene.Get(DT_LONG, &shotId, 8, A_SHOT, 0, ShotF::UniqueId);
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
  const int ofShot = Note(0.5, 0.5, shotId);
  const int ofNone = Note(-0.5, -0.5, shotId + 12345);  // no such shot: shown everywhere
  PerspNoteBox b;
  // Free view: the shot's note is hidden, the other shown.
  EXPECT_FALSE(PerspNotePlace(view.get(), ofShot, 5, &b));
  ASSERT_TRUE(PerspNotePlace(view.get(), ofNone, 5, &b));
  // Without a lock the y factor is 1: (-0.5 + 1) * 50 - 0.5 rounds to 25 (24.5 away from zero).
  EXPECT_EQ(b.ax, 50);
  EXPECT_EQ(b.ay, 25);
  EXPECT_EQ(b.x0, 50);  // left half: box to the right
  EXPECT_EQ(b.x1, 62);  // no font: an empty text, 12 pixels of margin
  EXPECT_FALSE(PerspNotePlace(view.get(), ofNone, 101, &b)) << "past its last frame";
  // Locked to the camera: both shown; k = (200 / 100) / 2 = 1 here, so use 4.
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::ImageAspect);
  view->lockObject = cam.row;
  ASSERT_TRUE(PerspNotePlace(view.get(), ofShot, 5, &b));
  EXPECT_EQ(b.ax, 150);
  EXPECT_EQ(b.ay, int(std::lround((0.5 * 4 + 1) * 50 - 0.5)));
  EXPECT_EQ(b.x1, 150);  // right half: box to the left of the anchor
  EXPECT_EQ(b.x0, 138);
  EXPECT_EQ(b.y1, b.ay);  // lower half: above it
  EXPECT_TRUE(PerspNotePlace(view.get(), ofNone, 5, &b));
}

TEST_F(PerspOverlayTest, LassoDashesAlternateAndCarryOverCorners) {
  // A unit square with dashes of 0.4: dash ends at 0.4, 0.8, 1.2 (past the
  // first corner), ... 3.6 along the 4-long outline.
  const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<LassoVertex> v = LassoDashes(square, 0.4);
  int switches = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i].x == v[i - 1].x && v[i].y == v[i - 1].y && v[i].white != v[i - 1].white) ++switches;
  EXPECT_EQ(switches, 9);
  EXPECT_EQ(v.front().white, 1);
  EXPECT_DOUBLE_EQ(v.back().x, 0);  // closed
  EXPECT_DOUBLE_EQ(v.back().y, 0);
  // The third switch sits 0.2 past the first corner.
  int seen = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i].white != v[i - 1].white && ++seen == 3) {
      EXPECT_NEAR(v[i].x, 1, 1e-12);
      EXPECT_NEAR(v[i].y, 0.2, 1e-12);
    }
  EXPECT_TRUE(LassoDashes({0, 0}, 0.4).empty());
}

TEST_F(PerspOverlayTest, APanOfAThousandthShowsThePinkFrame) {
  view->clientWidth = w_, view->clientHeight = h_;
  for (double oy : {0.0, 0.001}) {
    view->offset2D[1] = oy;
    BeginFrame();
    glEnable(GL_DEPTH_TEST);
    DrawZoomFrame(view.get());
    const std::vector<unsigned char> px = ReadBack();
    const uint32_t edge = Rgb(px, w_ / 2, 1), centre = Rgb(px, w_ / 2, h_ / 2);
    EXPECT_EQ(centre, 0u);
    if (oy == 0) {
      EXPECT_EQ(edge, 0u);
    } else {
      EXPECT_NEAR(int(edge >> 16), 153, 2);  // (1, 0.5, 0.5) at 0.6 over black
      EXPECT_NEAR(int(edge >> 8 & 0xFF), 76, 2);
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
}

// A flashing tracker straight ahead gets a ring 17.5 to 22.5 pixels out in
// "Flash Outline"; a shown note a box in the note background colour beside
// its anchor. Both leave the depth test on and blending off.
TEST_F(PerspOverlayTest, FlashRingsAndNoteBoxesAreDrawnInTheirColours) {
  view->clientWidth = w_, view->clientHeight = h_;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(identity, identity + 12, view->viewLocation);
  view->fov = 2 * std::atan(1.0);
  const int t = scene.CreateTracker(cam.row);
  scene.SetSolvedPos3D(t, Vector{0, 0, -5}, 1);
  scene.flashTrackers.Append(t);
  scene.flashState = 1;
  const int note = Note(-0.5, -0.5, 987654321);  // no such shot: shown in every view
  scene.viewFlags |= 1u << 22;
  auto rgb = [](int word) { return uint32_t(word & 0xFF) << 16 | uint32_t(word & 0xFF00) | uint32_t(word >> 16 & 0xFF); };
  BeginFrame();
  glEnable(GL_DEPTH_TEST);
  DrawFlashRings(view.get(), 0);
  DrawNotes(view.get(), 0);
  const std::vector<unsigned char> px = ReadBack();
  const int cx = w_ / 2, cy = h_ / 2;
  EXPECT_EQ(Rgb(px, cx + 20, cy), rgb(PrefColor(199)));
  EXPECT_EQ(Rgb(px, cx, cy - 20), rgb(PrefColor(199)));
  EXPECT_EQ(Rgb(px, cx + 10, cy), 0u);
  EXPECT_EQ(Rgb(px, cx + 26, cy), 0u);
  PerspNoteBox b;
  ASSERT_TRUE(PerspNotePlace(view.get(), note, 0, &b));
  EXPECT_EQ(Rgb(px, (b.x0 + b.x1) / 2 + 3, (b.y0 + b.y1) / 2 + 3), rgb(PrefColor(296)));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  scene.flashState = -1;  // the flash is over: no ring
  BeginFrame();
  DrawFlashRings(view.get(), 0);
  EXPECT_EQ(Rgb(ReadBack(), cx + 20, cy), 0u);
  scene.flashTrackers.SetCount(0);
  scene.viewFlags &= ~(1u << 22);
}

TEST_F(PerspOverlayTest, TrackerNamesFollowTheNameSwitchesAndTheirColourRules) {
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(identity, identity + 12, view->viewLocation);
  view->fov = 2 * std::atan(1.0);
  view->clientWidth = view->clientHeight = 100;
  scene.activeObject = cam;
  const int other = scene.NewObject(1).row;
  const int mine = scene.CreateTracker(cam.row), theirs = scene.CreateTracker(other);
  const int automatic = scene.CreateTracker(cam.row);
  for (int t : {mine, theirs, automatic}) scene.SetSolvedPos3D(t, {0, 0, -5}, 1);
  scene.SetInt(3, A_TRACKER, automatic, TrkF::BlipSource);
  for (int t : {mine, theirs, automatic}) scene.SetInt(0x818283, A_TRACKER, t, TrkF::Color);
  struct Case {
    unsigned appear;
    int tracker, selected;
    bool shown;
    int colour;  // a colour preference, or -1 for not shown
    const char* what;
  } cases[] = {
      {4, theirs, 1, false, -1, "selected only on the active object counts"},
      {4, mine, 1, true, 9, "selected"},
      {4, mine, 0, false, -1, "selected names, not selected"},
      {2, mine, 0, true, 10, "supervised, no colour of its own"},
      {2, automatic, 0, false, -1, "supervised names leave out automatic ones"},
      {1, automatic, 0, true, 115, "an automatic tracker's colour"},
      {1, theirs, 0, true, 24, "another object's tracker"},
      {0, mine, 0, false, -1, "no name switch"},
  };
  for (const Case& c : cases) {
    scene.trackerViewFlags = c.appear;
    scene.SetInt(c.selected, A_TRACKER, c.tracker, TrkF::Selected);
    double px = 0, py = 0;
    int colour = 0;
    EXPECT_EQ(TrackerLabel(view.get(), c.tracker, 0, &px, &py, &colour), c.shown) << c.what;
    if (c.shown) {
      EXPECT_EQ(colour, PrefColor(c.colour)) << c.what;
      EXPECT_NEAR(px, 49.5, 1e-9) << c.what;
    }
    scene.SetInt(0, A_TRACKER, c.tracker, TrkF::Selected);
  }
  // An unsolved tracker of the locked camera's shot sits at its 2-D point,
  // 0.02 of the half height lower.
  scene.trackerViewFlags = 1;
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  const int flat = scene.CreateTracker(cam.row);
  scene.SetEnable(flat, 0, true);
  scene.SetPos2D(flat, 0, 7, 0.4, 0.2, false, 1);
  view->lockObject = cam.row;
  double px = 0, py = 0;
  int colour = 0;
  ASSERT_TRUE(TrackerLabel(view.get(), flat, 0, &px, &py, &colour));
  EXPECT_NEAR(px, (0.4 + 1) * 50 - 0.5, 1e-4);  // positions are kept in floats
  EXPECT_NEAR(py, (0.2 + 0.02 + 1) * 50 - 0.5, 1e-4);
  view->lockObject = -1;
  EXPECT_FALSE(TrackerLabel(view.get(), flat, 0, &px, &py, &colour)) << "free view: no 3-D point, no label";
  scene.trackerViewFlags = 0;
}

TEST_F(PerspOverlayTest, UnsolvedNamesOnA360ShotAndThroughTheLens) {
  // A 100 x 100 view looking along -z, 90 degrees wide, locked to the
  // camera, whose pose is the identity.
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(identity, identity + 12, view->viewLocation);
  view->fov = 2 * std::atan(1.0);
  view->clientWidth = view->clientHeight = 100;
  view->lockObject = cam.row;
  scene.activeObject = cam;
  scene.trackerViewFlags = 1;
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  OldTransformKey pose{};
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  pose.state = 2;
  scene.SetObjPose(cam, 0, &pose, kPathSolved);
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  // 360 degrees: (u, v) is longitude u pi and latitude v pi / 2, seen
  // from the view; a direction not ahead of it is not labelled.
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  const double down = (std::tan(0.1 * 3.14159265358979323846) + 1) * 50 - 0.5;
  struct {
    double u, v;
    bool shown;
    double px, py;
  } cases[] = {{0.25, 0, true, 99.5, 49.5}, {0, 0.2, true, 49.5, down}, {0.75, 0, false, 0, 0}, {0.5, 0, false, 0, 0}};
  for (const auto& c : cases) {
    scene.SetPos2D(t, 0, 7, c.u, c.v, false, 1);
    double px = 0, py = 0;
    int colour = 0;
    EXPECT_EQ(TrackerLabel(view.get(), t, 0, &px, &py, &colour), c.shown) << c.u << " " << c.v;
    if (!c.shown) continue;
    EXPECT_NEAR(px, c.px, 1e-4) << c.u << " " << c.v;
    EXPECT_NEAR(py, c.py, 1e-4) << c.u << " " << c.v;
  }
  // An ordinary shot through a distorting lens: the image point the lens
  // makes of the ideal point (0.5, 0) is labelled at the ideal point.
  scene.SetInt(0, A_SHOT, 0, ShotF::VrMode);
  scene.SetInt(1, A_OBJ, cam.row, ObjF::AdvLensType);
  scene.SetDouble(0.2, A_OBJ, cam.row, ObjF::Distortion);
  LensParams params{};
  scene.GetObjLens(cam, 0, &params);
  ASSERT_TRUE(IsDistorting(params));
  double fov = 0;
  ASSERT_TRUE(view->GetSubframeFOV(cam.row, 0, &fov));
  SolverLensEng lens;
  SolverLensEng::Init(&lens, params, 1);
  double image[2];
  lens.Distort(nullptr, 0.5, 0, 1 / std::tan(fov / 2), image);
  ASSERT_GT(std::fabs(image[0] - 0.5), 0.01) << "the lens moves the point";
  scene.SetPos2D(t, 0, 7, image[0], image[1], false, 1);
  double px = 0, py = 0;
  int colour = 0;
  ASSERT_TRUE(TrackerLabel(view.get(), t, 0, &px, &py, &colour));
  EXPECT_NEAR(px, 1.5 * 50 - 0.5, 1e-3);
  EXPECT_NEAR(py, (0.02 + 1) * 50 - 0.5, 1e-3);
  scene.trackerViewFlags = 0;
}

}  // namespace
