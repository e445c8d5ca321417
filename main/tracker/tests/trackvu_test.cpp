// The tracker view: its tone curve, the drag position with the slow
// Control drag, painting, and the window's mouse and wheel handling with
// their undo steps (messages sent to a real window under Xvfb).
#include "tracker/panels/trackvu.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <vector>

#include "camview/camview.h"
#include "platform/dc.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "platform/view_pvt.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/tests/synthshot.h"
#include "tracker/tracktrackers.h"

namespace {

// The tone maps a 16-bit component to a byte. With brightness 0.5 and gain 1, 49152 lies 16384
// above the half, and 16384 / 256 gives 64. With gain 0.5, 16384 yields 127, one less than
// doubling its high byte 0x40 would give, so the table pins the rounding too.
TEST(TrackerViewTone, BrightnessAndGainMapComponents) {
  struct Case {
    double brightness, gain;
    uint16_t c;
    int out;
  };
  const Case cases[] = {
      {0, 1, 0x1234, 0x12},  {0, 1, 0xFFFF, 0xFF},    // gain 1: the high byte
      {0.5, 1, 32767, 0},    {0.5, 1, 32768, 0},      // at or below half: black
      {0.5, 1, 65535, 127},  {0.5, 1, 49152, 64},
      {0, 0.5, 16384, 127},  {0, 0.5, 65535, 255},    // gain 0.5 doubles, clipped
      {0, 0, 100, 255},                               // no gain: the steepest curve
  };
  for (const Case& c : cases) {
    TrackerViewTone tone = TrackerViewToneFor(c.brightness, c.gain);
    EXPECT_EQ(TrackerViewComponent(tone, c.c), c.out) << c.brightness << " " << c.gain << " " << c.c;
  }
}

// The four calls share one view and depend on their order, because the view remembers how far the
// drag had come when Control changed. The position runs against the pointer: 10 pixels right at
// 0.01 a pixel take 0.1 from the start of 0.1.
TEST(TrackerViewDrag, ControlHalfwaySlowsTheDragWithoutAJump) {
  TrkrVuStuff view;
  view.start[0] = 0.1;
  view.start[1] = 0.2;
  view.scale[0] = 0.01;
  view.scale[1] = 0.02;
  view.down = POINT{50, 50};
  // y goes in the high 16 bits and x in the low ones. The plain OR suits the non-negative points
  // used here; a negative x would overwrite y.
  auto at = [](int x, int y) { return static_cast<LPARAM>((y << 16) | x); };
  double p[2];
  TrkrVuStuff::DragPosition(&view, 0, at(60, 50), p);
  EXPECT_DOUBLE_EQ(p[0], 0.1 - 0.1);
  EXPECT_DOUBLE_EQ(p[1], 0.2);
  TrkrVuStuff::DragPosition(&view, MK_CONTROL, at(60, 50), p);
  EXPECT_NEAR(p[0], 0.0, 1e-15) << "pressing Control does not move it";
  TrkrVuStuff::DragPosition(&view, MK_CONTROL, at(80, 50), p);
  // From where Control went down, 20 pixels at 0.01 count for a twentieth, so p moves by 0.01. The
  // factor is a float widened to double: a double 0.05 would be off by about 1.5e-10, far past the
  // 1e-15 allowed.
  EXPECT_NEAR(p[0], 0.0 - 20 * 0.01 * static_cast<double>(0.05f), 1e-15);
  // Measured afresh from the press, (80, 50) would give 0.1 - 0.3 = -0.2; the expected -0.01 shows
  // that the slow stretch stays counted.
  TrkrVuStuff::DragPosition(&view, 0, at(80, 50), p);
  EXPECT_NEAR(p[0], 0.0 - 20 * 0.01 * static_cast<double>(0.05f), 1e-15) << "nor releasing it";
}

std::vector<int> gTracked;
// Takes the place of TrackFrame while a test runs: it searches no image, but notes the frame in
// gTracked and writes a position that differs from frame to frame.
int RecordFrames(QilI* s, int t, int f, const TrackFrameArgs&) {
  gTracked.push_back(f);
  s->SetPos2D(t, f, 7, 0.01 * f, 0, true, 0);
  return 7;
}

// Each test gets a real 64 x 64 tracker window on a scene of frames 0 to 99, with one selected
// tracker at the image centre on frames 0 to 19, and frame 10 current but unkeyed. The expected
// frames and distances rest on these values.
class TrackerViewTest : public WindowTest {
 protected:
  TrackerViewTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    // The window class has to be registered before CreateWindowEx asks for "TrackerView" by name.
    RegisterTrackerView();
    // Raised for the direct scene edits that follow and lowered after them. Tests wrap their own
    // set-up edits in the same pair, which has to balance.
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(1, A_SHOT, 0, ShotF::HiRezFactor);
    scene.SetInt(0, A_SHOT, 0, ShotF::LiTracking);
    t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    scene.SetSizeWHKey(t, 0, 16.0 / shot.width, 16.0 / shot.height);
    scene.SetSearchSize(t, 0, 4.0 / shot.width, 4.0 / shot.height);
    for (int f = 0; f < 20; ++f) scene.SetPos2D(t, f, 7, 0.0, 0.0, false, 0);
    scene.SetSelected(t, 1);
    scene.RebuildObjectTrackerLists();
    scene.mondoDepth--;
    scene.currentFrame = 10;
    images = shot.Images();
    HWND top = Top(100, 100, 200, 200);
    hwnd = Make(CreateWindowEx(0, "TrackerView", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 64, 64, top,
                               nullptr, nullptr, &scene));
    ASSERT_NE(hwnd, nullptr);
    view = GetTrackerView(hwnd);
    ASSERT_NE(view, nullptr);
    // The view gets a pointer to the fixture's own images, so that member has to stay in place as
    // long as the window may paint.
    view->images = &images;
    camView = std::make_unique<CamView>(&scene, nullptr, 0);
    TheTrackOneFrame = RecordFrames;
    // Saved before InstallTrackerSearch can overwrite the hooks, so that TearDown puts back what
    // was there before the test.
    savedSearch = TheTrackerSearch;
    InstallTrackerSearch();
    gTracked.clear();
    // The remainder is shared by the whole process, and the half-notch test ends with -60 in it.
    // Without this reset a following test's first notch would add up to 60 and step no frame.
    TrackerViewWheelRemainder = 0;
  }
  void TearDown() override {
    TheTrackOneFrame = TrackFrame;
    TheTrackerSearch = savedSearch;
    camView.reset();
    WindowTest::TearDown();
  }
  static LPARAM At(int x, int y) { return static_cast<LPARAM>((y << 16) | x); }
  // The delta sits in the high half of the WPARAM as 16 bits. Going through uint16_t turns -120
  // into 0xFF88; without it the sign would spread into the bits above. The low half stays 0, so no
  // key or button counts as held.
  void Wheel(int delta) { SendMessage(hwnd, 3840, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0); }
  Str LastStep() {
    Str name;
    // With nothing to undo the name stays empty, and Last() is not asked for a step that does not
    // exist.
    if (scene.undoable.Count() > 0) scene.undoable.Last()->GetName(&name);
    return name;
  }

  QilI scene;
  ObjRef cam;
  int t = -1;
  SynthShot shot;
  TrackImages images;
  HWND hwnd = nullptr;
  TrkrVuStuff* view = nullptr;
  std::unique_ptr<CamView> camView;
  TrackerSearchHooks savedSearch{};
};

TEST_F(TrackerViewTest, AReaderHearsItAsAPictureByItsName) {
  AtkObject* acc = gtk_widget_get_accessible(hwnd->nsView);
  EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_CANVAS);
  EXPECT_STREQ(atk_object_get_name(acc), "Tracker View");
}

// The frame runs 10, 11, 12, 13, 12 over the four notches. The first two go with the play rate and
// share one undo step; the third still moves forward, but against a rate of -1, so it changes the
// frame without tracking.
TEST_F(TrackerViewTest, AWheelNotchStepsOneFrameAndTracksOnlyInThePlayDirection) {
  scene.trackingMode = 1;
  scene.ui.pbRate = 1;
  Wheel(120);
  EXPECT_EQ(scene.currentFrame, 11);
  EXPECT_EQ(gTracked, std::vector<int>{11});
  EXPECT_STREQ(LastStep().Text(), "Track Trackers");
  const int steps = scene.undoable.Count();
  Wheel(120);
  EXPECT_EQ(scene.undoable.Count(), steps) << "consecutive steps merge into one unit";
  gTracked.clear();
  scene.ui.pbRate = -1;
  Wheel(120);
  EXPECT_EQ(scene.currentFrame, 13);
  EXPECT_TRUE(gTracked.empty());
  scene.ui.pbRate = 1;
  scene.trackingMode = 0;
  Wheel(-120);
  EXPECT_EQ(scene.currentFrame, 12);
  EXPECT_TRUE(gTracked.empty()) << "the panel is closed";
}

// A notch is 120 units: 60 + 60 makes one step and leaves 0, while a lone -60 is kept with its
// sign and leaves the frame alone.
TEST_F(TrackerViewTest, TwoHalfNotchesStepOneFrameWithTheRemainderShared) {
  Wheel(60);
  EXPECT_EQ(scene.currentFrame, 10);
  EXPECT_EQ(TrackerViewWheelRemainder, 60);
  Wheel(60);
  EXPECT_EQ(scene.currentFrame, 11);
  EXPECT_EQ(TrackerViewWheelRemainder, 0);
  Wheel(-60);
  EXPECT_EQ(TrackerViewWheelRemainder, -60) << "one remainder for every view";
}

TEST_F(TrackerViewTest, ADragKeysTheTrackerAndIsOneUndoStep) {
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(32, 32));
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, At(42, 32));
  SendMessage(hwnd, WM_LBUTTONUP, 0, At(42, 32));
  EXPECT_STREQ(LastStep().Text(), "Move Tracker");
  ASSERT_TRUE(scene.HasKeyAt(t, 10));
  double u, v;
  scene.GetPos2D(t, 10, &u, &v);
  // Ten pixels of a 64-pixel view over the 32-pixel pattern: the tracker
  // moves left by ten pattern pixels' worth.
  EXPECT_NEAR(u, -10 * (16.0 / shot.width) / 32, 1e-7);  // stored as a float
  EXPECT_NEAR(v, 0, 1e-12);
  EXPECT_EQ(view->state, kTrkVuIdle);
}

// The position read with an active offset is tracker plus offset. The drag takes d, about 0.052,
// from the tracker and adds it to the offset, so the sum stays at (0.01, 0.02).
TEST_F(TrackerViewTest, AShiftDragKeepsTheOffsetPointAndMovesTheOffsetInstead) {
  scene.mondoDepth++;
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 0, 0.01, 0.02);
  scene.mondoDepth--;
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(10, 10));
  EXPECT_EQ(view->state, kTrkVuMoveKeepOffset);
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(20, 10));
  SendMessage(hwnd, WM_LBUTTONUP, 0, At(20, 10));
  EXPECT_STREQ(LastStep().Text(), "Drag tracker, not offset");
  const double d = 10 * (16.0 / shot.width) / 32;
  double u, v, du, dv;
  scene.GetPos2D(t, 10, &u, &v);
  EXPECT_NEAR(u, 0.01, 1e-6) << "the offset point stays";
  EXPECT_NEAR(v, 0.02, 1e-6);
  scene.GetOffset(t, 10, &du, &dv);
  EXPECT_NEAR(du, 0.01 + d, 1e-6) << "the offset takes the opposite of the movement";
  EXPECT_NEAR(dv, 0.02, 1e-6);
}

TEST_F(TrackerViewTest, ASpotTrackerDraggedNearItsFeatureSnapsOntoIt) {
  // A dark spot at pixel (50.3, 44.6); the tracker starts at (47.5, 43.5).
  shot.grey = [](int, double x, double y) {
    // A Gaussian dip with a sigma of 2.5 pixels: grey 40 at the spot's centre, rising to 220
    // around it.
    return 220 - 180 * std::exp(-((x - 50.3) * (x - 50.3) + (y - 44.6) * (y - 44.6)) / (2 * 2.5 * 2.5));
  };
  struct Case {
    int kind;
    double x, y;
  };
  // A black spot snaps; a pattern tracker stays where the mouse put it.
  for (const Case& c : {Case{1, 50.3, 44.6}, Case{0, 49.5, 43.5}}) {
    // Both kinds start alike: the key left by the first round's drag is deleted and the positions
    // go back to the centre. FindKey is negative when there is no key, as in the first round.
    scene.mondoDepth++;
    scene.SetInt(4, A_SHOT, 0, ShotF::HiRezFactor);
    scene.SetType(t, c.kind);
    const int key = scene.FindKey(t, 10);
    if (key >= 0) scene.DeleteKey(t, key);
    for (int f = 0; f < 20; ++f) scene.SetPos2D(t, f, 7, 0.0, 0.0, false, 0);
    scene.mondoDepth--;
    // Eight view pixels left move the tracker two image pixels right.
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(32, 32));
    SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, At(24, 32));
    SendMessage(hwnd, WM_LBUTTONUP, 0, At(24, 32));
    double u, v;
    scene.GetKey(t, scene.FindKey(t, 10), &u, &v, false);
    // u and v run from -1 to 1 across the image, with pixel centres on whole numbers. In this
    // 96-pixel-wide shot u = 0 is pixel 47.5, and the drag's 4 / 96 brings it to 49.5.
    const double x = shot.width * (1 + u) / 2 - 0.5, y = shot.height * (1 + v) / 2 - 0.5;
    // The spot lies 0.8 pixels across and 1.1 down from where the mouse leaves the tracker, so a
    // tolerance of 0.25 tells a snapped tracker from an unsnapped one.
    EXPECT_NEAR(x, c.x, 0.25) << "kind " << c.kind;
    EXPECT_NEAR(y, c.y, 0.25) << "kind " << c.kind;
  }
}

// The right click has to undo all that the press and the move began: the key on frame 10, the
// changed position, the hold on the scene and the unfinished undo step.
TEST_F(TrackerViewTest, ARightClickMidDragLeavesTheTrackerAndNoUndoStep) {
  const int steps = scene.undoable.Count();
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(32, 32));
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, At(50, 20));
  SendMessage(hwnd, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, At(50, 20));
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_FALSE(scene.HasKeyAt(t, 10));
  double u, v;
  EXPECT_EQ(scene.GetPos2D(t, 10, &u, &v) & kTrkKey, 0);
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(view->state, kTrkVuIdle);
}

// The same through the X server: real button presses and pointer motion.
TEST_F(TrackerViewTest, ARealRightClickMidDragLeavesNoUndoStep) {
  ShowWindow(GetParent(hwnd), SW_SHOW);
  Pump(100);
  POINT c{32, 32};
  ClientToScreen(hwnd, &c);
  const int steps = scene.undoable.Count();
  ASSERT_TRUE(FakeMotionTo(c.x, c.y));
  Pump(50);
  ASSERT_TRUE(FakeButton(1, true));
  // Events from the X server arrive some time after they are sent, so the test waits for the
  // view's state instead of checking it at once.
  ASSERT_TRUE(RunUntil([&] { return view->state == kTrkVuMove; }));
  FakeMotionTo(c.x + 12, c.y - 5);
  // Waits for the drag to have really moved the key; a cancel sent earlier would have no movement
  // to take back.
  RunUntil([&] { return scene.HasKeyAt(t, 10) && scene.FindKey(t, 10) >= 0 && [&] {
                   double u, v;
                   scene.GetKey(t, scene.FindKey(t, 10), &u, &v, false);
                   return u != 0.0;
                 }(); });
  FakeButton(3, true);
  ASSERT_TRUE(RunUntil([&] { return view->state == kTrkVuIdle; }));
  FakeButton(3, false);
  FakeButton(1, false);
  // Lets the two button releases reach the view first, so the checks below also cover a late
  // release adding a step or a key.
  Pump(100);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_FALSE(scene.HasKeyAt(t, 10));
}

TEST_F(TrackerViewTest, RightClicksSetAndRemoveTheKey) {
  SendMessage(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, At(10, 10));
  EXPECT_STREQ(LastStep().Text(), "Set Key");
  EXPECT_TRUE(scene.HasKeyAt(t, 10));
  SendMessage(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, At(10, 10));
  EXPECT_STREQ(LastStep().Text(), "Remove Key");
  EXPECT_FALSE(scene.HasKeyAt(t, 10));
}

// A Cairo image that is the current graphics context while it lives.
class Canvas {
 public:
  explicit Canvas(int size) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cr_ = cairo_create(surface_);
    PushGraphicsContext(cr_);
    // Taken after the push, so that the DC draws into this image; the destructor releases it
    // before the pop for the same reason.
    dc_ = GetDC(nullptr);
  }
  ~Canvas() {
    ReleaseDC(nullptr, dc_);
    PopGraphicsContext();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  HDC dc() const { return dc_; }
  uint32_t At(int x, int y) {
    // Cairo may hold back drawing, so the surface is flushed before its memory is read. Rows are
    // stepped by the stride in bytes, and the mask drops alpha to leave 0xRRGGBB.
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  HDC dc_;
};

TEST_F(TrackerViewTest, BrightnessOneHalfBlacksOutTheLowerHalfOfTheRange) {
  // A ramp from black at the left of the pattern to white at its right.
  const double left = shot.width / 2.0 - 0.5 - 16, span = 32;
  shot.grey = [=](int, double x, double) { return std::clamp((x - left) / span, 0.0, 1.0) * 255; };
  struct Probe {
    int x;
    bool black;
  };
  // The ramp passes one half at the view's centre, x = 32. With brightness 0.5 the probes left of
  // it must turn black and those right of it must not; the round at brightness 0 shows that none
  // is black by itself.
  const Probe probes[] = {{4, true}, {20, true}, {30, true}, {40, false}, {58, false}};
  for (double brightness : {0.0, 0.5}) {
    scene.mondoDepth++;
    scene.SetDouble(brightness, A_TRACKER, t, TrkF::Brightness);
    scene.mondoDepth--;
    Canvas c(64);
    view->PaintInto(c.dc(), 64, 64);
    for (const Probe& p : probes) {
      // The cross-hair row and column are left out.
      const uint32_t px = c.At(p.x, 20);
      SCOPED_TRACE(testing::Message() << "brightness " << brightness << " x " << p.x);
      if (brightness == 0) {
        EXPECT_NE(px, 0u);
      }
      else EXPECT_EQ(px == 0, p.black);
    }
  }
}

TEST_F(TrackerViewTest, ALostTrackerShowsTheRedGreyFill) {
  scene.mondoDepth++;
  // Flags 3 in place of the fixture's 7 make the tracker count as lost on the current frame.
  scene.SetPos2D(t, 10, 3, 0, 0, false, 0);
  scene.mondoDepth--;
  Canvas c(64);
  view->PaintInto(c.dc(), 64, 64);
  EXPECT_EQ(c.At(5, 5), 0xC08080u) << "0x8080C0 as BGR";
}


TEST_F(TrackerViewTest, TheOffsetPointIsShownWhileAnOffsetIsEditedOrDragged) {
  // A ramp across the pattern, and an offset of a quarter pattern to the
  // right: shown with the offset, a pixel left of centre is lighter.
  const double left = shot.width / 2.0 - 0.5 - 16, span = 32;
  shot.grey = [=](int, double x, double) { return std::clamp((x - left) / span, 0.0, 1.0) * 255; };
  scene.mondoDepth++;
  scene.SetOffsetActive(t, 0, true);
  scene.SetOffset(t, 0, 8.0 / shot.width, 0);
  scene.mondoDepth--;
  struct Case {
    const char* what;
    bool editOffsets, offsetDrag, shifted;
  };
  // The raw case has to come first, since the two others are compared with the pixel it stores.
  const Case cases[] = {{"raw", false, false, false},
                        {"Edit Offset on", true, false, true},
                        {"camera view dragging the offset", false, true, true}};
  uint32_t raw = 0;
  for (const Case& k : cases) {
    scene.ui.editOffsets = k.editOffsets;
    scene.camDrag.offsetDragActive = k.offsetDrag;
    Canvas c(64);
    view->PaintInto(c.dc(), 64, 64);
    const uint32_t px = c.At(24, 20) & 0xFF;
    if (!k.shifted) raw = px;
    else EXPECT_GT(px, raw + 20) << k.what;
  }
  scene.ui.editOffsets = false;
  scene.camDrag.offsetDragActive = 0;
}

}  // namespace
