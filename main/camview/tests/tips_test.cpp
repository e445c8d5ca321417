// The camera view's hover texts and a tracker's information text.
#include <cairo.h>

#include <string>

#include "camview/camlayers.h"
#include "camview/camtips.h"
#include "camview/tests/camtest.h"
#include "platform/dc.h"
#include "scene/types/datatypes.h"
#include "tracker/access/trackeraxs.h"

namespace {

// A Cairo image that is the current graphics context, so that text can be
// measured without a window.
class TextContext {
 public:
  // Eight by eight pixels are enough, since the surface is there for measuring text and its pixels
  // are not looked at. The pushed context stays current until the destructor pops it.
  TextContext() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cr_ = cairo_create(surface_);
    PushGraphicsContext(cr_);
  }
  ~TextContext() {
    // The context leaves the graphics stack before it is destroyed, so the current context never
    // points at a freed one.
    PopGraphicsContext();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Each test sets up scene items in a 200-pixel square view and asks for the tip at a client pixel.
// A normalized coordinate c falls on pixel 100 + 100 * c, so -0.5 is pixel 50 and 0.2 is pixel
// 120.
class TipsTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    SquareView(200);
    scene.viewFlags = 0;
    scene.currentPanel = -1;
  }
  // Appends a note shown on frames 2 to 40 and returns its row. The note refers to its shot by
  // unique id, not by row, so an id that no shot has can be passed too.
  int AddNote(int number, int64_t shotUid, Point at) {
    const int n = scene.GetSafeCount(A_NOTE);
    scene.NewNodeTab(A_NOTE, n);
    scene.SetInt(number, A_NOTE, n, NoteF::Number);
    scene.SetString("A note", A_NOTE, n, NoteF::Text);
    scene.Set(DT_POINT, &at, sizeof at, A_NOTE, n, NoteF::Location);
    scene.SetInt(1, A_NOTE, n, NoteF::Show);
    scene.Set(DT_LONG, &shotUid, 8, A_NOTE, n, NoteF::Shot);
    scene.SetInt(2, A_NOTE, n, NoteF::FirstFrame);
    scene.SetInt(40, A_NOTE, n, NoteF::LastFrame);
    scene.SetInt(0, A_NOTE, n, NoteF::Stationary);
    return n;
  }
  // A refused tip becomes "(none)", which keeps it apart from a tip with empty text.
  std::string Tip(POINT pt) {
    Str out;
    return CamViewTipText(view.get(), pt, &out) ? out.Text() : "(none)";
  }
  TextContext text;
};

TEST_F(TipsTest, NoteTipsNameTheirFramesAndCamera) {
  int64_t uid = 0;
  scene.Get(DT_LONG, &uid, 8, A_SHOT, 0, ShotF::UniqueId);
  scene.SetString("Camera01", A_OBJ, cam.row, ObjF::Name);
  AddNote(3, uid + 999, Point{-0.5, -0.5});  // its shot was deleted
  AddNote(4, uid, Point{0.5, 0.5});
  // Frame 5 lies inside the notes' range of 2 to 40.
  scene.currentFrame = 5;
  // The tip shows frame numbers as the user sees them, so the expected text adds the shot's offset
  // to the stored 2 and 40.
  const int offset = scene.GetShotFrameUIOffset(0);
  EXPECT_EQ(Tip(POINT{60, 60}), "Note3, all cameras");
  EXPECT_EQ(Tip(POINT{140, 140}),
            "Note4, frames " + std::to_string(2 + offset) + " to " + std::to_string(40 + offset) + ", Camera01");
  // The colour belongs to the lookup just made, so it is checked before the next Tip call.
  EXPECT_EQ(view->tipColor, 73);
  EXPECT_EQ(Tip(POINT{100, 20}), "(none)");
}

TEST_F(TipsTest, UnlinkedBlipReportsATrailOfOneFrame) {
  scene.ui.peelMode = 1;
  scene.currentPanel = 7;
  Blip b = kDefaultBlip;
  b.u = 0.2f, b.v = 0.2f, b.type = 1;
  scene.NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, 0, 0);
  scene.Set(DT_BLIP, &b, sizeof b, A_BLIP, 0, 0, 0);
  scene.currentFrame = 0;
  EXPECT_EQ(Tip(POINT{120, 120}), "Trail of 1 frames");
  // Blip, panel and pointer stay as they were; switching the peel mode off is enough to lose the
  // tip.
  scene.ui.peelMode = 0;
  EXPECT_EQ(Tip(POINT{120, 120}), "(none)");
}

TEST_F(TipsTest, GarbageSplineOriginTip) {
  // The spline and its vertex list share one row number, so both tables get a node at sp.
  const int sp = scene.GetSafeCount(A_SPLINE);
  scene.NewNodeTab(A_SPLINE, sp);
  scene.NewNodeTab(A_SPLINEVTX, sp);
  scene.SetString("Spline2", A_SPLINE, sp, SplF::Name);
  scene.SetInt(-1, A_SPLINE, sp, SplF::Object);
  scene.SetInt(0, A_SPLINE, sp, SplF::Shot);
  scene.SetInt(1, A_SPLINE, sp, SplF::Show);
  scene.SetInt(0, A_SPLINE, sp, SplF::Lock);
  // The origin falls on pixel (50, 50), exactly where the tip is asked for.
  const RotoKey origin{1, -0.5f, -0.5f};
  scene.NewList(DT_ROTOKEY, &origin, sizeof origin, A_SPLINEVTX, sp, 0);
  scene.Set(DT_ROTOKEY, &origin, sizeof origin, A_SPLINEVTX, sp, 0, 0);
  const int n = scene.GetSafeCount(A_SHOT, 0, ShotF::Splines);
  // The list is created only when the shot has none, so existing splines are kept and the new one
  // goes in at the end, index n.
  if (scene.GetSafeType(A_SHOT, 0, ShotF::Splines) != DT_LIS) {
    const int none = -1;
    scene.NewList(DT_INT, &none, 4, A_SHOT, 0, ShotF::Splines);
  }
  scene.Set(DT_INT, &sp, 4, A_SHOT, 0, ShotF::Splines, n);
  scene.viewFlags = 1u << 23;
  scene.currentPanel = 8;
  scene.activeObject = cam;
  scene.currentFrame = 0;
  EXPECT_EQ(Tip(POINT{50, 50}), "Spline2 Origin (Garbage). Click to deselect all control points.");
}

TEST_F(TipsTest, NoTipForTheOneSelectedTrackerWhileTracking) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetString("Tracker1", A_TRACKER, t, TrkF::Name);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsExported);
  scene.SetEnable(t, 1, true);
  scene.SetKey(t, 1, 0, 0, false);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid | kTrkKey, 0, 0, false, 1.0);
  scene.SetSizeWHKey(t, 1, 0.1, 0.1);
  scene.SetSearchSize(t, 1, 0, 0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.viewFlags = 1u << 5;
  scene.currentFrame = 1;
  scene.activeObject = cam;
  scene.trackingMode = 1;  // the tracker panel is open
  // The box is centred on pixel 100 and reaches 10 pixels each way, so its left side is at x = 90.
  const POINT onBox{90, 100};  // the pattern box's left side
  struct Case {
    bool selected;
    const char* tip;
    int colour;
  };
  // Texts are compared as prefixes, because coordinates follow "2D: ". The first case's colour is
  // a filler that is not checked.
  const Case cases[] = {{true, "(none)", 0}, {false, "Tracker1\r\n2D: ", 86}};
  for (const Case& k : cases) {
    scene.DeselectAll();
    if (k.selected) scene.SetSelected(t, 1);
    EXPECT_EQ(Tip(onBox).rfind(k.tip, 0), 0u) << k.selected;  // the information text
    if (!k.selected) { EXPECT_EQ(view->tipColor, k.colour); }  // supervised
  }
  scene.trackingMode = 0;
}

// An automatic tracker is drawn as a diamond through its pattern box's side
// middles: the pointer resting anywhere on or in it (widened by the line
// tolerance, 4) shows its tip, though the pick finds it only near the box's
// sides; a corner of the box outside the diamond shows none.
TEST_F(TipsTest, AnAutomaticTrackersTipShowsOverItsDiamond) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetString("Tracker13", A_TRACKER, t, TrkF::Name);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsExported);
  // Setting a blip source makes this tracker automatic; the test above leaves the field alone and
  // gets a supervised one.
  scene.SetInt(0, A_TRACKER, t, TrkF::BlipSource);
  scene.SetEnable(t, 1, true);
  scene.SetKey(t, 1, 0, 0, false);
  scene.SetPos2D(t, 1, kTrkEnabled | kTrkValid | kTrkKey, 0, 0, false, 1.0);
  scene.SetSizeWHKey(t, 1, 0.3, 0.3);  // the box 70..130 of the 200-pixel view
  scene.SetSearchSize(t, 1, 0, 0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.viewFlags = 1u << 5;
  scene.currentFrame = 1;
  scene.activeObject = cam;
  // The diamond holds points whose x and y distances from (100, 100) add up to at most 30. (85,
  // 85) gives 15 + 15, right on the edge; (100, 68) is 2 pixels past the top corner, within the
  // tolerance. (76, 76) gives 48, about 13 pixels outside the edge, though still inside the box.
  const struct {
    POINT at;
    bool tip;
  } cases[] = {{{100, 100}, true}, {{85, 85}, true}, {{100, 68}, true}, {{76, 76}, false}};
  for (const auto& c : cases) {
    const std::string tip = Tip(c.at);
    EXPECT_EQ(tip.rfind("Tracker13\r\n2D: ", 0) == 0, c.tip) << c.at.x << "," << c.at.y << ": " << tip;
  }
}

// These tests ask the scene for the text directly, with no view or pointer involved.
class InfoTextTest : public CamTest {
 protected:
  int Tracker() {
    const int t = scene.CreateTracker(cam.row);
    scene.SetString("Tracker7", A_TRACKER, t, TrkF::Name);
    // Exported, so that "no export" stays off the name line unless a test clears the flag.
    scene.SetInt(1, A_TRACKER, t, TrkF::IsExported);
    return t;
  }
  std::string Info(int t, int frame = 0) {
    Str out;
    scene.GetInfoText(t, frame, &out);
    return out.Text();
  }
};

TEST_F(InfoTextTest, PlainTrackerIsJustItsName) {
  const int t = Tracker();
  EXPECT_EQ(Info(t), "Tracker7");
  scene.SetInt(0, A_TRACKER, t, TrkF::IsExported);
  scene.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
  EXPECT_EQ(Info(t), "Tracker7 (ZWT, seed, no export)");
  // One flag at a time on the name line: a solved tracker is not motion
  // capture.
  const struct {
    int field, value;
    const char* text;
  } cases[] = {
      {TrkF::SolveState, 2, "Tracker7 (mocap)"},         {TrkF::SolveState, 1, "Tracker7"},
      {TrkF::Cliffhanger, 1, "Tracker7 (cliffhanger)"}, {TrkF::AxisLocks, 0x10, "Tracker7 (pegged)"},
  };
  // A new tracker for each case keeps the flags from adding up.
  for (const auto& c : cases) {
    const int u = Tracker();
    scene.SetInt(c.value, A_TRACKER, u, c.field);
    const std::string info = Info(u);
    // When there is no CR, find gives npos and substr keeps the whole text.
    EXPECT_EQ(info.substr(0, info.find('\r')), c.text) << c.field << " " << c.value;  // the first line
  }
}

TEST_F(InfoTextTest, LockDigitsFollowTheWorldSize) {
  struct Case {
    double worldSize;
    const char* text;
  };
  // World size 1 gives five decimals and 100 gives three; at 1e6 none are left, so 1.5 is rounded
  // to 2.
  const Case cases[] = {{100, "Tracker7\r\nLocks: x=1.500"}, {1e6, "Tracker7\r\nLocks: x=2"}, {1, "Tracker7\r\nLocks: x=1.50000"}};
  for (const Case& k : cases) {
    // Starts each case from a newly set up scene.
    SetUp();
    const int t = Tracker();
    scene.SetDouble(k.worldSize, A_OBJ, cam.row, ObjF::WorldSize);
    const Vector lock{1.5, 2, 3};
    scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
    // Bit 1 locks x alone, so the stored y and z are not listed.
    scene.SetInt(1, A_TRACKER, t, TrkF::AxisLocks);
    EXPECT_EQ(Info(t), k.text) << k.worldSize;
  }
}

TEST_F(InfoTextTest, AxisModeSwapsTheShownAxes) {
  struct Case {
    int mode, bits;
    const char* text;
  };
  // The bits name stored axes: 2 is y and 4 is z, so 6 locks both. In mode 2 the stored z, 3, is
  // shown as y with its sign kept.
  const Case cases[] = {
      {0, 6, "Tracker7\r\nLocks: y=2.000 z=3.000"},
      {1, 2, "Tracker7\r\nLocks: z=-2.000"},  // stored y is shown as -z
      {2, 4, "Tracker7\r\nLocks: y=3.000"},
  };
  for (const Case& k : cases) {
    SetUp();
    const int t = Tracker();
    // The world size is fixed at 100 so that every value has three decimals.
    scene.SetDouble(100, A_OBJ, cam.row, ObjF::WorldSize);
    scene.SetInt(k.mode, A_SCENE, ScnF::AxisMode);
    const Vector lock{1, 2, 3};
    scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
    scene.SetInt(k.bits, A_TRACKER, t, TrkF::AxisLocks);
    EXPECT_EQ(Info(t), k.text) << k.mode;
  }
}

}  // namespace
