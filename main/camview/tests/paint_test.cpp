// The software painter into a memory drawing surface, and picking: the
// background without the image, the drawing order of selected trackers,
// hidden trackers, trail squares above zoom 4, a probe-pixel reference of a
// small scene, the selected tracker winning a pick, and handle tolerances.
#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "camview/map3d.h"
#include "camview/tests/camtest.h"
#include "camview/tests/canvastest.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "platform/dc.h"
#include "scene/types/datatypes.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kSize = 100;

// A colour-list entry as the canvas holds it (opaque ARGB).
uint32_t Argb(int colourIndex) {
  uint32_t c = static_cast<uint32_t>(PrefColor(colourIndex));
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

constexpr unsigned kShowTrackers = 1u << 5, kShowTrails = 1u << 8, kShowImage = 1u << 9;

class PaintTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    SetAspect(1.0);
    MakeView(kSize, kSize, kSize, kSize);
  }
  // A supervised tracker of the camera keyed at the frames from `first`,
  // stepping `du` across; half size `half`.
  int Tracker(double u, double v, double half, int first = 1, int frames = 1, double du = 0) {
    int t = scene.CreateTracker(cam.row);
    for (int k = 0; k < frames; ++k) {
      scene.SetEnable(t, first + k, true);
      scene.SetKey(t, first + k, u + k * du, v, false);
      scene.SetPos2D(t, first + k, kTrkEnabled | kTrkValid | kTrkKey, u + k * du, v, false, 1.0);
    }
    scene.SetSizeWHKey(t, first, half, half);
    scene.SetSearchSize(t, first, 0, 0);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    return t;
  }
  // The view's title is the camera's name, with "*" while it is the active
  // object; an empty name on an inactive object leaves the corner clear.
  void NoTitle(bool inactive) {
    scene.SetString("", A_OBJ, cam.row, ObjF::Name);
    if (inactive) scene.activeObject = scene.NewObject(1);
  }
  void Paint(Canvas* c) {
    scene.currentFrame = 1;
    view->BuildSelectionMap();
    view->PaintInto(c->dc());
  }
  // The picture with the time burn-in sent to `where` (4: the camera view).
  std::unique_ptr<Canvas> PaintBurnIn(int where) {
    scene.burnWhere = where;
    auto c = std::make_unique<Canvas>();
    Paint(c.get());
    return c;
  }
};

TEST_F(PaintTest, WithoutTheImageTheAreaIsColour81AndTrackersStillDraw) {
  ASSERT_NE(Argb(81), Argb(10));
  Tracker(0, 0, 0.1);
  scene.viewFlags = kShowTrackers;
  Canvas c;
  Paint(&c);
  EXPECT_EQ(c.At(5, 5), Argb(81));
  EXPECT_EQ(c.At(45, 50), Argb(10));  // the pattern box's left side
}

// The frame keeps its orientation and colours on the way into the view:
// its top row at the top, blue, green and red where they belong.
// Both ways in are covered: an 8-bit frame read in place, a 16-bit one
// through its rows.
TEST_F(PaintTest, FrameIsDrawnUprightWithItsColours) {
  for (int deep = 0; deep < 2; ++deep) {
    SCOPED_TRACE(deep ? "16-bit" : "8-bit");
    ImgBuffer* frame = QuadrantFrame(kSize, kSize, deep == 1);
    Canvas c;
    ASSERT_TRUE(view->DrawFrame(c.dc(), frame));
    EXPECT_EQ(c.At(10, 10), 0xFFFF0000u);
    EXPECT_EQ(c.At(90, 10), 0xFFFF8000u);
    EXPECT_EQ(c.At(10, 90), 0xFF0000FFu);
    EXPECT_EQ(c.At(90, 90), 0xFF0080FFu);
    EXPECT_EQ(view->visX1 - view->visX0, kSize);
    delete frame;
  }
}

// The Alpha display type shows the frame's alpha as grey, and an isolated
// channel 5 does the same under the Normal type.
TEST_F(PaintTest, AlphaDisplayShowsTheAlphaAsGrey) {
  ImgBuffer* frame = NewGeneric24(kSize, kSize, nullptr, 1);
  std::vector<uint8_t> row(kSize * 3, 0), alpha(kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) row[x * 3 + 2] = 255;  // red everywhere
    frame->PutRow8(0, y, kSize, row.data());
  }
  frame->AllocAlpha(1);
  for (int y = 0; y < kSize; ++y) {
    std::fill(alpha.begin(), alpha.end(), y < kSize / 2 ? 0 : 255);
    frame->PutAlphaRow(0, y, kSize, alpha.data());
  }
  struct Case {
    int kind, channel;
  };
  const Case cases[] = {{3, 0}, {0, 5}};
  for (const Case& k : cases) {
    scene.SetInt(k.kind, A_SCENE, ScnF::CameraViewType);
    view->channel = k.channel;
    Canvas c;
    ASSERT_TRUE(view->DrawFrame(c.dc(), frame));
    EXPECT_EQ(c.At(10, 10), 0xFF000000u) << k.kind;
    EXPECT_EQ(c.At(10, 90), 0xFFFFFFFFu) << k.kind;
  }
  scene.SetInt(0, A_SCENE, ScnF::CameraViewType);
  view->channel = 0;
  delete frame;
}

TEST_F(PaintTest, HiddenTrackerDrawsNothing) {
  int t = Tracker(0, 0, 0.1, 0, 3, 0.05);
  scene.SetInt(0, A_TRACKER, t, TrkF::Show);
  scene.viewFlags = kShowTrackers | kShowTrails;
  NoTitle(true);
  Canvas c;
  Paint(&c);
  for (int y = 0; y < kSize; y += 1)
    for (int x = 0; x < kSize; x += 1) ASSERT_EQ(c.At(x, y), Argb(81)) << x << "," << y;
}

TEST_F(PaintTest, SelectedTrackerIsDrawnLastInEitherRowOrder) {
  ASSERT_NE(Argb(9), Argb(10));
  for (int selectedFirst = 0; selectedFirst < 2; ++selectedFirst) {
    SetUp();
    int a = Tracker(0, 0, 0.1), b = Tracker(0, 0, 0.1);
    scene.DeselectAll();
    scene.SetSelected(selectedFirst ? a : b, 1);
    scene.viewFlags = kShowTrackers;
    Canvas c;
    Paint(&c);
    EXPECT_EQ(c.At(45, 50), Argb(9)) << selectedFirst;
  }
}

TEST_F(PaintTest, TrailSquaresAppearAboveZoomFourOnly) {
  struct Case {
    double zoom;
    bool squares;
  };
  const Case cases[] = {{4.0, false}, {4.01, true}};
  const int hs = PrefInt(340);
  for (const Case& k : cases) {
    SetUp();
    Tracker(-0.9, -0.9, 0.001, 0, 3, 0.05);  // frames 0-2; the view shows frame 1
    scene.viewFlags = kShowTrails;
    view->zoom = k.zoom;
    Canvas c;
    Paint(&c);
    double ndc[2] = {-0.85, -0.9}, x, y;
    view->NDCToClient(ndc, &x, &y);
    const int px = static_cast<int>(std::lround(x)) + hs,
              py = static_cast<int>(std::lround(y)) + hs;
    // The future square's lower right corner lies outside the prior one.
    EXPECT_EQ(c.At(px, py) == Argb(48), k.squares) << k.zoom;
  }
}

// A trail stays inside the shot's frame range: with the range starting at
// frame 2, the prior trail from frame 3 ends at frame 2 even though the
// tracker has positions before it.
TEST_F(PaintTest, TrailStaysInsideTheShotsFrameRange) {
  for (int start : {0, 2}) {
    SetUp();
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    Tracker(-0.5, 0, 0.001, 0, 6, 0.1);  // frames 0-5 at x 25, 30, 35, 40, 45, 50
    scene.viewFlags = kShowTrails;
    Canvas c;
    scene.currentFrame = 3;
    view->BuildSelectionMap();
    view->PaintInto(c.dc());
    EXPECT_EQ(c.At(37, 50), Argb(49)) << start;  // between frames 3 and 2
    EXPECT_EQ(c.At(27, 50) == Argb(49), start == 0) << start;  // between frames 1 and 0
  }
}

// A reference picture of a small scene, given as probe pixels worked out
// from the drawing rules: an unselected tracker box, a selected one, the
// background between them.
TEST_F(PaintTest, FixtureSceneMatchesItsProbePixels) {
  Tracker(-0.5, -0.5, 0.1);        // box 20..30 around (25, 25)
  int s = Tracker(0.5, 0.5, 0.1);  // box 70..80 around (75, 75)
  scene.DeselectAll();
  scene.SetSelected(s, 1);
  scene.viewFlags = kShowTrackers;
  Canvas c;
  Paint(&c);
  struct Probe {
    int x, y, colour;
  };
  const Probe probes[] = {
      {20, 25, 10}, {30, 25, 10}, {25, 20, 10}, {25, 30, 10},  // unselected box sides
      {70, 75, 9},  {80, 75, 9},  {75, 70, 9},  {75, 80, 9},   // selected box sides
      {25, 25, 10}, {75, 75, 9},                               // centre dots
      {50, 50, 81}, {27, 27, 81}, {5, 95, 81},                 // background
  };
  for (const Probe& p : probes) EXPECT_EQ(c.At(p.x, p.y), Argb(p.colour)) << p.x << "," << p.y;
}

TEST_F(PaintTest, LinkLineAndCoordinateAxisSymbol) {
  ASSERT_NE(Argb(77), Argb(81));
  ASSERT_NE(Argb(76), Argb(81));
  int a = Tracker(-0.5, 0, 0.01), b = Tracker(0.5, 0, 0.01);  // (25, 50) and (75, 50)
  scene.SetInt(b, A_TRACKER, a, TrkF::Opposite);
  int axis = Tracker(0, -0.6, 0.01);  // (50, 20)
  scene.SetInt(1, A_TRACKER, axis, TrkF::AxisLocks);
  scene.viewFlags = kShowTrackers | (1u << 3);
  scene.trackerViewFlags = 0;  // no names over the symbols
  Canvas c;
  Paint(&c);
  EXPECT_EQ(c.At(50, 50), Argb(77));  // the middle of the link line
  EXPECT_EQ(c.At(50, 27), Argb(76));  // the vertical arm, 7 pixels below
  EXPECT_EQ(c.At(43, 20), Argb(76));  // the horizontal arm
  EXPECT_EQ(c.At(50, 35), Argb(81));
}

TEST_F(PaintTest, FlashingTrackerGetsTheFlashColoursAndRing) {
  int t = Tracker(0, 0, 0.1);
  scene.flashTrackers.Add(t);
  scene.viewFlags = kShowTrackers;
  struct Case {
    int phase, body;
  };
  const Case cases[] = {{0, 79}, {1, 78}};
  for (const Case& k : cases) {
    scene.flashState = k.phase;
    Canvas c;
    Paint(&c);
    EXPECT_EQ(c.At(45, 50), Argb(k.body)) << k.phase;
    EXPECT_EQ(c.At(30, 50), Argb(199)) << k.phase;  // the ring, 20 pixels out
    EXPECT_EQ(c.At(50, 30), Argb(199)) << k.phase;
  }
  scene.flashState = -1;
  Canvas c;
  Paint(&c);
  EXPECT_EQ(c.At(30, 50), Argb(81));
}

// The radar's radius divides by the object's RMS error; without one (0)
// the circle is skipped.
TEST_F(PaintTest, RadarCircleScalesWithTheErrorAndIsSkippedWithoutAnRmsError) {
  struct Case {
    double rms;
    bool circle;
  };
  const Case cases[] = {{1.0, true}, {0.0, false}};
  for (const Case& k : cases) {
    SetUp();
    int t = Tracker(0.1, 0, 0.01);
    const Vector solved{0, 0, -1};  // straight ahead: client (50, 50)
    scene.Set(DT_VECTOR, &solved, sizeof solved, A_TRACKER, t, TrkF::SolvedPos);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    scene.SetDouble(k.rms, A_OBJ, cam.row, ObjF::RmsErr);
    scene.viewFlags = 1u << 2;  // the tracker layer needs one of its flags: Show 3-D Points
    scene.trackerViewFlags = 1u << 9;
    NoTitle(false);
    Canvas c;
    Paint(&c);
    // e = 0.1 over an image 100 pixels wide: radius 4 * 100 * 0.1 / 1 = 40.
    EXPECT_EQ(c.At(10, 50) == Argb(238), k.circle)
        << k.rms;  // left and top: the box excludes its right and bottom
    EXPECT_EQ(c.At(50, 10) == Argb(238), k.circle) << k.rms;
    EXPECT_EQ(c.At(70, 50), Argb(81)) << k.rms;
  }
}

TEST_F(PaintTest, OfTwoTrackersOnOneSpotTheSelectedIsPicked) {
  for (int selectedFirst = 0; selectedFirst < 2; ++selectedFirst) {
    SetUp();
    int a = Tracker(0, 0, 0.1), b = Tracker(0, 0, 0.1);
    int want = selectedFirst ? a : b;
    scene.DeselectAll();
    scene.SetSelected(want, 1);
    scene.viewFlags = kShowTrackers;
    EXPECT_EQ(view->PickTracker(POINT{50, 50}, 1), want) << selectedFirst;
  }
}

TEST_F(PaintTest, HandleHitsAtRadiusAndMissesOneFurther) {
  int t = Tracker(0, 0, 0.1);  // the pattern-size handle sits at (55, 55)
  const int r = PrefInt(340) + PrefInt(362);
  struct Case {
    int dx, dy, bits;
  };
  const Case cases[] = {{r, 0, 1},      {r + 1, 0, 0}, {0, -r, 1},
                        {0, -r - 1, 0}, {-r, r, 1},    {r, r + 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(view->HitTrackerHandles(t, 1, 55 + c.dx, 55 + c.dy), c.bits) << c.dx << "," << c.dy;
  }
}

TEST_F(PaintTest, OnlySelectedTrackersHidesTheOthersFromPicking) {
  int a = Tracker(0, 0, 0.1);
  Tracker(0.5, 0.5, 0.1);
  scene.DeselectAll();
  scene.SetSelected(a, 1);
  scene.viewFlags = kShowTrackers;
  scene.trackerViewFlags = 1u << 11;
  EXPECT_EQ(view->PickTracker(POINT{50, 50}, 1), a);
  EXPECT_EQ(view->PickTracker(POINT{75, 75}, 1), -1);
}

// With the offset edit mode on, a tracker with an active offset answers on
// its offset cross (arms out to 16 pixels), not on its pattern box.
TEST_F(PaintTest, OffsetEditModeHitsTheCrossNotThePatternBox) {
  int t = Tracker(0, 0, 0.1);  // box 45..55 around (50, 50)
  scene.SetOffsetActive(t, 1, true);
  scene.SetOffset(t, 1, 0.4, 0);  // the cross sits at (70, 50)
  scene.viewFlags = kShowTrackers;
  Map3DCamView map(view.get());
  map.Setup(nullptr, 1, nullptr);
  struct Case {
    int editOffsets, x, y, hit;
  };
  const Case cases[] = {
      {1, 45, 45, 0},  // the pattern box is not there while editing
      {1, 86, 50, 1},  // 16 pixels out on the right arm
      {1, 70, 34, 1},  // 16 pixels up
      {0, 86 + PrefInt(363) + 1, 50, 0},
      {0, 45, 45, 1},  // outside the edit mode the box answers
      {0, 78, 50, 1},  // and the cross's arms reach 8 pixels
  };
  for (const Case& c : cases) {
    scene.ui.editOffsets = c.editOffsets;
    EXPECT_EQ(view->HitTestTracker(POINT{c.x, c.y}, t, 1, &map) & 1, c.hit)
        << c.editOffsets << " " << c.x << "," << c.y;
  }
  scene.ui.editOffsets = 0;
}

TEST_F(PaintTest, CheckLineEndsWinOverTheLine) {
  const Point a{-0.5, 0}, b{0.5, 0};  // client (25, 50) to (75, 50)
  scene.Set(DT_POINT, &a, sizeof a, A_OBJ, cam.row, ObjF::CheckPoints, 0);
  scene.Set(DT_POINT, &b, sizeof b, A_OBJ, cam.row, ObjF::CheckPoints, 1);
  const int r = PrefInt(340) + PrefInt(362), g = PrefInt(363);
  struct Case {
    int x, y;
    bool hit;
    int part;
  };
  const Case cases[] = {{25 + r, 50, true, 1},
                        {75, 50 - r, true, 2},
                        {50, 50 + g, true, 0},
                        {50, 50 + g + 1, false, 0}};
  for (const Case& c : cases) {
    int part = -7;
    EXPECT_EQ(view->PickCheckline(POINT{c.x, c.y}, &cam.row, &part), c.hit) << c.x << "," << c.y;
    if (c.hit) { EXPECT_EQ(part, c.part) << c.x << "," << c.y; }
  }
}

TEST_F(PaintTest, SelectionReadOut) {
  int a = Tracker(0, 0, 0.1), b = Tracker(0.2, 0, 0.1), c = Tracker(0.4, 0, 0.1);
  Str text;
  scene.DeselectAll();
  GetSelectionStatusText(&scene, &text);
  EXPECT_STREQ(text.Text(), "(none)");
  scene.SetSelected(a, 1);
  scene.SetSelected(b, 1);
  GetSelectionStatusText(&scene, &text);
  EXPECT_STREQ(text.Text(), "(2 trackers)");  // neither has a 3-D position
  const Vector pa{0, 0, 0}, pb{3, 4, 0};
  scene.Set(DT_VECTOR, &pa, sizeof pa, A_TRACKER, a, TrkF::SolvedPos);
  scene.Set(DT_VECTOR, &pb, sizeof pb, A_TRACKER, b, TrkF::SolvedPos);
  scene.SetInt(1, A_TRACKER, a, TrkF::SolveState);
  scene.SetInt(1, A_TRACKER, b, TrkF::SolveState);
  GetSelectionStatusText(&scene, &text);
  Str na, nb;
  scene.GetString(&na, A_TRACKER, a, TrkF::Name);
  scene.GetString(&nb, A_TRACKER, b, TrkF::Name);
  EXPECT_EQ(std::string(text.Text()), std::string(na.Text()) + "/" + nb.Text() + " = 5");
  scene.SetSelected(c, 1);
  GetSelectionStatusText(&scene, &text);
  EXPECT_STREQ(text.Text(), "(3 trackers)");
}

}  // namespace

namespace {

// The display channel, gamma and exposure reach the picture, on 8-bit
// frames and on 16-bit ones (their own deep path for gamma and exposure).
TEST_F(PaintTest, DisplayChannelAndExposureChangeOnlyThePicture) {
  struct Case {
    bool deep;
    int channel;
    double gamma, exposure;
    uint32_t want;
  } cases[] = {
      {false, 0, 1, 0, 0xFF785028u}, {false, 2, 1, 0, 0xFF787878u}, {false, 3, 1, 0, 0xFF505050u},
      {false, 4, 1, 0, 0xFF282828u}, {false, 0, 1, 2, 0xFFF0A050u}, {true, 0, 1, 2, 0xFFF0A050u},
      {true, 4, 1, 2, 0xFF282828u},  {true, 0, 1, -2, 0xFF3C2814u},
  };
  for (const Case& k : cases) {
    ImgBuffer* frame =
        k.deep ? NewGeneric48(kSize, kSize, nullptr, 1) : NewGeneric24(kSize, kSize, nullptr, 1);
    std::vector<uint8_t> row(kSize * 3);
    for (int x = 0; x < kSize; ++x) row[3 * x] = 40, row[3 * x + 1] = 80, row[3 * x + 2] = 120;
    for (int y = 0; y < kSize; ++y) frame->PutRow8(0, y, kSize, row.data());
    view->channel = k.channel;
    view->gamma = k.gamma;
    view->exposure = k.exposure;
    Canvas c;
    ASSERT_TRUE(view->DrawFrame(c.dc(), frame));
    EXPECT_EQ(c.At(30, 70), k.want) << k.deep << " " << k.channel << " " << k.exposure;
    uint8_t back[3];
    frame->GetRow8(0, 0, 1, back);
    EXPECT_EQ(back[2], 120);  // the frame itself is untouched
    delete frame;
  }
}

}  // namespace
// The same kind of scene against its stored reference picture, every
// pixel (tests/data/fixture_scene.txt; read here, never written).
TEST_F(PaintTest, FixtureSceneMatchesItsReferencePicture) {
  std::ifstream in(QM_CAMVIEW_TEST_DATA "/fixture_scene.txt");
  ASSERT_TRUE(in) << "no reference picture";
  std::map<char, int> legend;
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '=') {
      legend[line[2]] = std::stoi(line.substr(4));
    } else {
      rows.push_back(line);
    }
  }
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSize));
  Tracker(-0.5, -0.5, 0.1);
  int s = Tracker(0.5, 0.5, 0.1);
  Tracker(-0.7, 0.5, 0.06, 0, 4, 0.2);
  scene.DeselectAll();
  scene.SetSelected(s, 1);
  scene.viewFlags = kShowTrackers | kShowTrails;
  scene.trackerViewFlags = 0;  // no names: the picture does not hang on a font
  NoTitle(true);
  Canvas c;
  Paint(&c);
  int wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    ASSERT_EQ(rows[y].size(), static_cast<size_t>(kSize)) << "row " << y;
    for (int x = 0; x < kSize; ++x) {
      ASSERT_TRUE(legend.count(rows[y][x])) << x << "," << y;
      if (c.At(x, y) != Argb(legend[rows[y][x]]) && wrong++ < 10)
        ADD_FAILURE() << "pixel " << x << "," << y << " is not colour " << legend[rows[y][x]];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A note is drawn after the time burn-in, so the burn-in never covers it:
// inside the note's box the picture is the same with and without it.
TEST_F(PaintTest, ANoteLiesOverTheBurnIn) {
  scene.viewFlags = 1u << 22;  // Show Notes
  scene.burnWhat = 0;
  int64_t uid = 0;
  scene.Get(DT_LONG, &uid, 8, A_SHOT, 0, ShotF::UniqueId);
  scene.NewNodeTab(A_NOTE, 0);
  scene.SetInt(1, A_NOTE, 0, NoteF::Number);
  scene.SetString("WWWWWWWWWWWWWWWW", A_NOTE, 0, NoteF::Text);
  const Point corner{-1, -0.19};  // client (0, 40): the box runs right and down
  scene.Set(DT_POINT, &corner, sizeof corner, A_NOTE, 0, NoteF::Location);
  scene.SetInt(1, A_NOTE, 0, NoteF::Stationary);
  scene.SetInt(1, A_NOTE, 0, NoteF::Show);
  scene.Set(DT_LONG, &uid, 8, A_NOTE, 0, NoteF::Shot);
  scene.SetInt(0, A_NOTE, 0, NoteF::FirstFrame);
  scene.SetInt(10, A_NOTE, 0, NoteF::LastFrame);
  scene.SetInt(0x818283, A_NOTE, 0, NoteF::Color);
  auto plain = PaintBurnIn(1 | 2 | 8);
  auto burnt = PaintBurnIn(4);
  // The burn-in's band (rows 36 to 67) crosses the note's box.
  ASSERT_EQ(plain->At(kSize / 2, 44), Argb(296));
  int inBox = 0, differs = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (plain->At(x, y) != Argb(296) && plain->At(x, y) != Argb(297)) continue;
      ++inBox;
      differs += plain->At(x, y) != burnt->At(x, y);
    }
  EXPECT_GT(inBox, kSize * 15);
  EXPECT_EQ(differs, 0);
}

// The time burn-in lands in the band two glyph heights above the bottom,
// only when the camera view is one of its destinations.
TEST_F(PaintTest, BurnInDrawsInItsBandOnlyForTheCameraView) {
  scene.viewFlags = 0;
  scene.burnWhat = 0;
  auto plain = PaintBurnIn(1 | 2 | 8);
  auto burnt = PaintBurnIn(4);
  int changedInBand = 0, changedOutside = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool differs = plain->At(x, y) != burnt->At(x, y);
      const bool inBand = y >= kSize - 64 && y < kSize - 32;
      (inBand ? changedInBand : changedOutside) += differs;
    }
  EXPECT_GT(changedInBand, 21 * 32);
  EXPECT_EQ(changedOutside, 0);
}
