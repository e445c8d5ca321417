// The camera view's scene layers through a recording back end: what each
// layer draws under its conditions, the blip frame and trail rules, the
// note boxes and the title.
#include <string>
#include <vector>

#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

#include "camview/camflex.h"
#include "camview/camhooks.h"
#include "camview/camlayers.h"
#include "camview/splineoutline.h"
#include "roto/rotolayer.h"
#include "roto/spline.h"
#include "camview/map3d.h"
#include "camview/tests/camtest.h"
#include "scene/types/datatypes.h"
#include "scene/things.h"
#include "scene/selection.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "roto/tests/rotohelp.h"

namespace {

// Drives the camera view's drawing and picking functions with a sink that stores strokes, boxes
// and texts, then compares these with expected pixels, colours and counts. The fixture sets up a
// square view, a camera map and an empty recorder; a test then puts its data in the scene, turns
// on the view flag or panel that the layer looks at, and calls the draw function. Results sit in
// the recorder in drawing order, so an index such as the last stroke or the second box has a
// meaning. Recorders add to what they hold, so a second draw in a test normally goes to a fresh
// one.
struct Stroke {
  std::vector<POINT> pts;
  COLORREF colour;
  double width;
  bool dashed;
};
struct Box {
  RECT r;
  COLORREF colour;
};
// One piece of text with the position it was drawn at. Text centred or fitted in a box is stored
// at the top left corner of that box.
struct Text {
  int x, y;
  std::string text;
  COLORREF colour;
  bool bold;
};

// Stands in for the real drawing surface. Nothing is clipped or merged, so the tests see even
// coordinates far outside the view.
class Recorder : public CamLayerSink {
 public:
  void Polyline(const POINT* p, int n, COLORREF c, double w, bool d) override {
    // The points are copied because the pointer belongs to the drawing code and need not stay
    // valid after the call.
    strokes.push_back(Stroke{std::vector<POINT>(p, p + n), c, w, d});
  }
  void FillBox(int l, int t, int r, int b, COLORREF c) override { boxes.push_back(Box{{l, t, r, b}, c}); }
  // A fixed measure, 7 pixels a character and 14 high, makes box sizes independent of fonts: "Hi"
  // is 14 wide and "Hello" 35.
  SIZE MeasureText(const char* text, bool) override { return SIZE{static_cast<LONG>(7 * strlen(text)), 14}; }
  void TextAt(int x, int y, const char* t, COLORREF c, bool bold) override { texts.push_back(Text{x, y, t, c, bold}); }
  // The bold argument is dropped and stored as false, so a test cannot check boldness for text
  // drawn by this call.
  void TextInBox(const RECT& r, const char* t, COLORREF c, bool) override {
    texts.push_back(Text{r.left, r.top, t, c, false});
  }
  std::vector<Stroke> strokes;
  std::vector<Box> boxes;
  std::vector<Text> texts;
};

// Expected colours are read from the preferences at run time, so the tests hold whatever colours
// are set there.
COLORREF Colour(int index) { return static_cast<COLORREF>(PrefColor(index)); }

class LayersTest : public CamTest {
 protected:
  // Some tests call this again inside a loop to start a case afresh. It closes the panel and
  // clears the view flags, so a test must set those it needs after the call, not before.
  void SetUp() override {
    CamTest::SetUp();
    InstallRotoHooks();  // spline outlines, as start-up gives them
    // In a 200-pixel square view a normalised position p lands on client pixel (p + 1) * 100 on
    // both axes: -0.5 gives 50, 0 gives 100 and 0.5 gives 150. The expected pixels below follow
    // from this.
    SquareView(200);
    map = MakeMap(0);
    scene.viewFlags = 0;
    scene.currentPanel = -1;
    rec = Recorder();
  }
  // Adds a check line to the camera. The two lists run in step, with one flag word and two points
  // for a line, and both are made on the first call.
  void AddCheckLine(Point a, Point b, int flags) {
    const Point zero{0, 0};
    if (scene.GetSafeType(A_OBJ, cam.row, ObjF::CheckPoints) != DT_LIS) {
      scene.NewList(DT_POINT, &zero, sizeof zero, A_OBJ, cam.row, ObjF::CheckPoints);
      const int none = 0;
      scene.NewList(DT_INT, &none, 4, A_OBJ, cam.row, ObjF::CheckWords);
    }
    // The number of flag words is the index of the new line. For the second line i is 1, so its
    // ends go to points 2 and 3; the word must be written last or the count would already have
    // moved on.
    const int i = scene.GetCount(A_OBJ, cam.row, ObjF::CheckWords);
    scene.Set(DT_POINT, &a, sizeof a, A_OBJ, cam.row, ObjF::CheckPoints, 2 * i);
    scene.Set(DT_POINT, &b, sizeof b, A_OBJ, cam.row, ObjF::CheckPoints, 2 * i + 1);
    scene.Set(DT_INT, &flags, 4, A_OBJ, cam.row, ObjF::CheckWords, i);
  }
  // Appends a blip to a frame of shot 0 and returns its index there. The previous and following
  // arguments are indexes into the blip lists of the neighbouring frames, not frame numbers, and
  // -1 means no link.
  int AddBlip(int frame, float u, float v, int previous = -1, int following = -1, uint16_t type = 1) {
    // Starting from the default blip leaves the track field unassigned, which the filter test
    // relies on.
    Blip b = kDefaultBlip;
    b.u = u, b.v = v, b.previous = previous, b.following = following, b.type = type;
    if (scene.GetSafeType(A_BLIP, 0, frame) != DT_LIS)
      scene.NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, 0, frame);
    const int at = scene.GetCount(A_BLIP, 0, frame);
    scene.Set(DT_BLIP, &b, sizeof b, A_BLIP, 0, frame, at);
    return at;
  }
  // Marks a frame of shot 0 as one whose blips are passed over, both when choosing the frame to
  // show and when following trails.
  void SkipFrame(int frame) {
    const char one = 1;
    scene.Set(DT_CHAR, &one, 1, A_SHOT, 0, ShotF::FrameBytes, frame);
  }
  // Adds a visible note and returns its row. Both first and last belong to the range of frames in
  // which the note shows, and the stored number is the row plus one.
  int AddNote(const char* text, Point at, int64_t shotUid, int first, int last, bool stationary = false) {
    const int n = scene.GetSafeCount(A_NOTE);
    scene.NewNodeTab(A_NOTE, n);
    scene.SetInt(n + 1, A_NOTE, n, NoteF::Number);
    scene.SetString(text, A_NOTE, n, NoteF::Text);
    scene.Set(DT_POINT, &at, sizeof at, A_NOTE, n, NoteF::Location);
    scene.SetInt(1, A_NOTE, n, NoteF::Show);
    scene.Set(DT_LONG, &shotUid, 8, A_NOTE, n, NoteF::Shot);
    scene.SetInt(first, A_NOTE, n, NoteF::FirstFrame);
    scene.SetInt(last, A_NOTE, n, NoteF::LastFrame);
    scene.SetInt(0x818283, A_NOTE, n, NoteF::Color);
    scene.SetInt(stationary ? 1 : 0, A_NOTE, n, NoteF::Stationary);
    return n;
  }
  // Notes name their shot by its unique id and not by its row, so the tests must look the id up.
  int64_t ShotUid() {
    int64_t uid = 0;
    scene.Get(DT_LONG, &uid, 8, A_SHOT, 0, ShotF::UniqueId);
    return uid;
  }
  std::unique_ptr<Map3DCamView> map;
  Recorder rec;
};

// The comparison is exact, without a tolerance, so one pixel of bend fails it. A stroke without
// points passes, which is why point counts are checked separately.
bool AllSameY(const Stroke& s) {
  for (const POINT& p : s.pts)
    if (p.y != s.pts[0].y) return false;
  return true;
}
bool AllSameX(const Stroke& s) {
  for (const POINT& p : s.pts)
    if (p.x != s.pts[0].x) return false;
  return true;
}

TEST_F(LayersTest, LensGridNeedsTheLensPanelAndIsStraightWithoutDistortion) {
  scene.viewFlags = 1u << 16;
  DrawLensGrid(view.get(), &rec, map.get());
  EXPECT_TRUE(rec.strokes.empty());  // the lens panel is closed

  // The same recorder is used again here; the count below is right because the first call recorded
  // nothing.
  scene.currentPanel = 3;
  DrawLensGrid(view.get(), &rec, map.get());
  ASSERT_EQ(rec.strokes.size(), 26u);  // the grid, then the centre's X
  // Strokes 0 to 10 are the 11 level lines, 11 to 23 the 13 upright ones, and 24 and 25 the two
  // strokes of the X, 26 in all.
  for (int k = 0; k < 11; ++k) {
    EXPECT_TRUE(AllSameY(rec.strokes[k])) << k;
    EXPECT_EQ(rec.strokes[k].pts.size(), 101u);
  }
  for (int k = 11; k < 24; ++k) EXPECT_TRUE(AllSameX(rec.strokes[k])) << k;
  EXPECT_EQ(rec.strokes[0].pts[0].y, 0);
  EXPECT_EQ(rec.strokes[10].pts[0].y, 200);
  EXPECT_EQ(rec.strokes[17].pts[0].x, 100);  // u = 0 is the seventh vertical line
  EXPECT_EQ(rec.strokes[0].colour, Colour(116));
}

TEST_F(LayersTest, LensCentreIsAnXAtTheCentreOfTypeOne) {
  scene.viewFlags = 1u << 16;
  scene.currentPanel = 3;
  scene.SetInt(1, A_OBJ, cam.row, ObjF::AdvLensType);
  // The centre (0.5, -0.5) is client (150, 50). The first stroke of the X goes from 8 pixels above
  // and left of it to 9 pixels below and right.
  const Point centre{0.5, -0.5};
  scene.Set(DT_POINT, &centre, sizeof centre, A_OBJ, cam.row, ObjF::LensCenter);
  DrawLensGrid(view.get(), &rec, map.get());
  ASSERT_EQ(rec.strokes.size(), 26u);
  const Stroke& a = rec.strokes[24];
  EXPECT_EQ(a.pts[0].x, 150 - 8);
  EXPECT_EQ(a.pts[0].y, 50 - 8);
  EXPECT_EQ(a.pts[1].x, 150 + 9);
  EXPECT_EQ(a.pts[1].y, 50 + 9);
}

TEST_F(LayersTest, CheckLinesDashingArrowsAndAxisColours) {
  scene.currentPanel = 3;
  struct Case {
    int flags, axisMode;
    COLORREF colour;
    bool dashed;
    bool arrowAtFirst;  // the head sits at the first point
  };
  // Bit 0x100 makes the line directed, so it is solid and has a head. The low two bits choose the
  // axis, and the axis mode decides that axis's colour and direction: 0x102 is green in mode 0,
  // but blue and reversed in mode 1.
  const Case cases[] = {
      {0x000, 0, Colour(42), true, false},          // undirected: dashed, no head
      {0x101, 0, RGB(255, 32, 32), false, false},   // the X axis
      {0x102, 0, RGB(32, 255, 32), false, false},
      {0x102, 1, RGB(32, 32, 255), false, true},    // reversed in axis mode 1
      {0x103, 1, RGB(32, 255, 32), false, false},
      {0x103, 2, Colour(42), false, false},
  };
  for (const Case& k : cases) {
    // Without a fresh start the lines of earlier cases would stay on the camera and add their own
    // end squares, and the recorder would still hold the old strokes.
    SetUp();
    scene.currentPanel = 3;
    scene.SetInt(k.axisMode, A_SCENE, ScnF::AxisMode);
    AddCheckLine(Point{-0.5, 0}, Point{0.5, 0}, k.flags);
    DrawCheckLines(view.get(), &rec, map.get());
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].colour, Colour(43));
    // A directed line takes three strokes, the line and the two sides of its head; an undirected
    // one takes just the line.
    ASSERT_EQ(rec.strokes.size(), k.dashed ? 1u : 3u) << k.flags;
    const Stroke& line = rec.strokes[0];
    EXPECT_EQ(line.colour, k.colour) << k.flags << " " << k.axisMode;
    EXPECT_EQ(line.dashed, k.dashed);
    EXPECT_EQ(line.pts.size(), 17u);
    if (!k.dashed) {
      // Both sides of the head start at the tip, so the first point of stroke 1 tells which end it
      // sits on: x is 50 for the first point and 150 for the second.
      const POINT tip = rec.strokes[1].pts[0];
      EXPECT_EQ(tip.x, k.arrowAtFirst ? 50 : 150) << k.flags;
      // 15 pixels back along the line and 5 to either side.
      EXPECT_EQ(std::abs(rec.strokes[1].pts[1].x - tip.x), 15);
      EXPECT_EQ(std::abs(rec.strokes[1].pts[1].y - tip.y), 5);
    }
  }
}

TEST_F(LayersTest, SelectedCheckLineEndsAndWholeLine) {
  scene.currentPanel = 3;
  AddCheckLine(Point{-0.5, 0}, Point{0.5, 0}, 0x100);
  struct Case {
    int end;
    COLORREF first, second, line;
  };
  const Case cases[] = {{-1, Colour(9), Colour(9), Colour(9)},
                        {0, Colour(9), Colour(43), Colour(42)},
                        {1, Colour(43), Colour(9), Colour(42)}};
  for (const Case& k : cases) {
    // The selection packs three values in one number: the camera row times 262144, the line index
    // times 4, and the end plus one. The low part is thus 0 for the whole line, 1 for the first
    // end and 2 for the second.
    ChecklineThing line(&scene, cam.row * 262144 + 0 * 4 + (k.end + 1));
    SelectThing(&scene, &line);
    Recorder r;
    DrawCheckLines(view.get(), &r, map.get());
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0].colour, k.first) << k.end;
    EXPECT_EQ(r.boxes[1].colour, k.second) << k.end;
    EXPECT_EQ(r.strokes[0].colour, k.line) << k.end;
  }
}

// The ends of a check line are image positions: under a distorting lens
// the end squares stay where the line was put (where a click picks them),
// and the line between them is straight in the undistorted image.
TEST_F(LayersTest, CheckLineEndsStayPutUnderADistortingLens) {
  scene.currentPanel = 3;
  scene.SetDouble(0.3, A_OBJ, cam.row, ObjF::Distortion);
  // The map from the fixture was made before the lens had distortion, so a new one is needed; the
  // next check makes sure that its engine really distorts.
  map = MakeMap(0);
  ASSERT_TRUE(map->engine && map->engine->Distorts());
  AddCheckLine(Point{-0.6, -0.6}, Point{0.6, -0.6}, 0x100);
  DrawCheckLines(view.get(), &rec, map.get());
  ASSERT_EQ(rec.boxes.size(), 2u);
  // End squares are centred on their point, so the left edge plus the handle size gives the point
  // back.
  const int hs = PrefInt(kPrefHandleSize);
  EXPECT_EQ(rec.boxes[0].r.left + hs, 40);  // client (40, 40) for (-0.6, -0.6)
  EXPECT_EQ(rec.boxes[0].r.top + hs, 40);
  EXPECT_EQ(rec.boxes[1].r.left + hs, 160);
  const std::vector<POINT>& line = rec.strokes[0].pts;
  ASSERT_EQ(line.size(), 17u);
  EXPECT_NEAR(line.front().x, 40, 1);
  EXPECT_NEAR(line.front().y, 40, 1);
  EXPECT_NEAR(line.back().x, 160, 1);
  EXPECT_NEAR(line.back().y, 40, 1);
  // Index 8 is the middle of the 17 points, where the line strays furthest from the level through
  // its ends at y = 40.
  EXPECT_GT(std::abs(line[8].y - 40), 2);  // bent by the lens
  int part = -1;
  EXPECT_TRUE(view->PickCheckline(POINT{40, 40}, &cam.row, &part));
  // Part 1 is the first end, the same end-plus-one code that a selection uses.
  EXPECT_EQ(part, 1);
}

// While the image preprocessor is open on the camera's shot, its own lines
// and selection are shown and picked in place of the camera's.
TEST_F(LayersTest, ThePreprocessorsLinesReplaceTheCamerasWhileItIsOpen) {
  scene.currentPanel = 3;
  AddCheckLine(Point{-0.5, 0}, Point{0.5, 0}, 0);
  // The hook lambda captures nothing, so the camera it was asked about has to be passed out
  // through a static variable.
  static int askedCamera;
  CamViewHooks hooks;
  hooks.prepCheckLines = [](QilI*, int camera, std::vector<CamCheckLine>* out, int* selection) {
    askedCamera = camera;
    out->assign(1, CamCheckLine{{-0.5, 0.5}, {0.5, 0.5}, 0x101});
    *selection = 4 * 0 + 2;  // its second end
    return true;
  };
  InstallCamViewHooks(hooks);
  askedCamera = -1;
  DrawCheckLines(view.get(), &rec, map.get());
  int part = -1;
  // Client (150, 150) is the second end of the hook's line, and (150, 100) the second end of the
  // camera's own line, which must no longer answer.
  const bool picked = view->PickCheckline(POINT{150, 150}, &cam.row, &part);
  const bool pickedCameras = view->PickCheckline(POINT{150, 100}, &cam.row, &part);
  // The hooks are global, so they are reset before the first check that can leave the test early;
  // otherwise later tests would see the preprocessor's line.
  InstallCamViewHooks(CamViewHooks{});
  EXPECT_EQ(askedCamera, cam.row);
  ASSERT_EQ(rec.boxes.size(), 2u);
  EXPECT_EQ(rec.boxes[0].colour, Colour(43));
  EXPECT_EQ(rec.boxes[1].colour, Colour(9));  // the selected end
  EXPECT_EQ(rec.boxes[1].r.top + PrefInt(kPrefHandleSize), 150);
  EXPECT_EQ(rec.strokes[0].colour, RGB(255, 32, 32));
  EXPECT_TRUE(picked);
  EXPECT_FALSE(pickedCameras);
}

TEST_F(LayersTest, BlipFrameShownStepsOverFramesWithoutBlips) {
  struct Case {
    std::vector<int> skipped;
    int frame, shown;
  };
  // The search goes back first: with 4 and 5 skipped, frame 5 shows frame 3. It turns forward only
  // when nothing earlier is left, so with 0 to 2 skipped frame 1 shows frame 3.
  const Case cases[] = {
      {{5}, 5, 4},
      {{4, 5}, 5, 3},
      {{0, 1, 2}, 1, 3},  // none earlier: the nearest later one
      {{}, 7, 7},
  };
  for (const Case& k : cases) {
    SetUp();
    for (int f : k.skipped) SkipFrame(f);
    EXPECT_EQ(BlipFrameShown(&scene, 0, k.frame), k.shown) << k.frame;
  }
}

TEST_F(LayersTest, FlaggedFrameShowsTheEarlierFramesBlips) {
  scene.currentPanel = 7;
  AddBlip(4, 0.5f, 0.5f);
  AddBlip(5, -0.5f, -0.5f);
  SkipFrame(5);
  scene.currentFrame = 5;
  DrawBlips(view.get(), &rec);
  // Frame 5 has a blip of its own at client (50, 50), but as the frame is skipped, the single
  // square is frame 4's at (150, 150).
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].r.left, 150 - PrefInt(340));
}

// The feature panel over a shot the detector has not run on (no blip row),
// or over a frame past the last one that has blips: nothing is drawn or
// picked, and nothing fails.
TEST_F(LayersTest, AShotOrFrameWithoutBlipsDrawsAndPicksNone) {
  scene.currentPanel = 7;
  // The order matters: the blip added in the second round stays in the scene, so the round without
  // blips has to come first.
  for (const bool someBlips : {false, true}) {
    SCOPED_TRACE(someBlips ? "blips on frame 2 only" : "no blips at all");
    if (someBlips) AddBlip(2, 0.5f, 0.5f);
    for (const int frame : {0, 9}) {
      scene.currentFrame = frame;
      Recorder r;
      DrawBlips(view.get(), &r);
      EXPECT_TRUE(r.boxes.empty()) << frame;
      EXPECT_EQ(PickBlipAt(view.get(), POINT{150, 50}, 0, frame), -1) << frame;
    }
  }
}

// Changes a preference as one accepted edit, so the value outlives the call and holds until it is
// set again.
void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Layer test preference");
}

TEST_F(LayersTest, BlipFiltersAndTheEnforcedTrailMinimum) {
  scene.currentPanel = 7;
  scene.currentFrame = 3;
  AddBlip(3, -0.5f, 0, -1, -1, 1);             // a lone spot
  AddBlip(3, 0, 0, -1, 0, 0x2000);              // a corner, linked on
  AddBlip(4, 0, 0.5f, 1, -1, 1);
  Blip assigned = kDefaultBlip;
  assigned.trk = 7, assigned.u = 0.5f, assigned.type = 1;
  // Index 2 comes right after the two blips added above, which appends the assigned one. Frame 3
  // then holds a free spot, a free corner and an assigned spot.
  scene.Set(DT_BLIP, &assigned, sizeof assigned, A_BLIP, 0, 3, 2);
  struct Case {
    int onlyUnassigned, type, minTrail, enforce;
    int squares;
  };
  // The first case leaves out the assigned spot and gives 2 squares, the second admits all 3. In
  // the last, the lone spot has a trail of 1 and drops out, while the corner reaches 2 through its
  // link to frame 4.
  const Case cases[] = {
      {1, 0, 0, 0, 2}, {0, 0, 0, 0, 3}, {1, 1, 0, 0, 1},  // spots only
      {1, 2, 0, 0, 1},                                   // corners only
      {1, 0, 2, 0, 2},                                   // the minimum needs enforcing
      {1, 0, 2, 1, 1},                                   // only the linked corner has 2
  };
  for (const Case& k : cases) {
    SetPref(91, k.onlyUnassigned);
    SetPref(92, k.type);
    SetPref(90, k.minTrail);
    SetPref(323, k.enforce);
    Recorder r;
    DrawBlips(view.get(), &r);
    EXPECT_EQ(static_cast<int>(r.boxes.size()), k.squares)
        << k.onlyUnassigned << k.type << k.minTrail << k.enforce;
  }
  // Back to unassigned blips of both types with no minimum, so square 0 is the spot and square 1
  // the corner.
  SetPref(91, 1);
  SetPref(92, 0);
  SetPref(90, 0);
  SetPref(323, 0);
  Recorder r;
  DrawBlips(view.get(), &r);
  ASSERT_EQ(r.strokes.size(), 1u);  // the corner's trail forward, in the future colour
  EXPECT_EQ(r.strokes[0].colour, Colour(48));
  EXPECT_EQ(r.boxes[1].colour, Colour(239));
}

// A spline row of the view's shot with control points at the given places
// (frame 0 only).
int AddSpline(QilI& scene, const std::vector<Point>& points, int show) {
  // The row count before the insertion is the new row. The vertex table gets a node at the same
  // row, since a spline and its control points share that number.
  const int sp = scene.GetSafeCount(A_SPLINE);
  scene.NewNodeTab(A_SPLINE, sp);
  scene.NewNodeTab(A_SPLINEVTX, sp);
  scene.SetString("S", A_SPLINE, sp, SplF::Name);
  scene.SetInt(0, A_SPLINE, sp, SplF::Object);
  scene.SetInt(0, A_SPLINE, sp, SplF::Shot);
  scene.SetInt(show, A_SPLINE, sp, SplF::Show);
  scene.SetInt(0, A_SPLINE, sp, SplF::Lock);
  scene.SetInt(0, A_SPLINE, sp, SplF::Ignored);
  scene.SetInt(0x818283, A_SPLINE, sp, SplF::Color);
  // A single key that switches the spline on at frame 0.
  const uint32_t on = MakeEnable(0, true);
  scene.NewList(DT_ENABLE, &on, 4, A_SPLINE, sp, SplF::Enables);
  scene.Set(DT_ENABLE, &on, 4, A_SPLINE, sp, SplF::Enables, 0);
  // Corners: the outline is the polygon through points 2 and up.
  const int corner = 1;
  scene.NewList(DT_INT, &corner, 4, A_SPLINE, sp, SplF::PointFlags);
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    // A control point has its own list of keys by frame; here it holds one key, at frame 0.
    const RotoKey key{0, static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
    scene.NewList(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i);
    scene.Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, i, 0);
    scene.SetInt(corner, A_SPLINE, sp, SplF::PointFlags, i);
  }
  ListSplineOnShot(scene, sp);
  return sp;
}

TEST_F(LayersTest, SplinesOutlinesPointsAndOnlySelected) {
  scene.viewFlags = 1u << 23;
  scene.currentFrame = 0;
  // The centre, the handle (1, 0): outline vertices as stored.
  const std::vector<Point> square = {{0, 0}, {1, 0}, {-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}};
  const int hidden = AddSpline(scene, square, 0);
  AddSpline(scene, square, 1);
  // With -1 no spline is selected, so the outline takes the plain colour and not the selected one.
  scene.SetInt(-1, A_SCENE, ScnF::SelectedSpline);
  DrawRotoSplines(view.get(), &rec);
  ASSERT_EQ(rec.strokes.size(), 1u);  // the hidden one is left out
  // Points 2, 3 and 4 make three vertices, and the first is repeated to close the polygon. The
  // centre and the handle are not part of it.
  EXPECT_EQ(rec.strokes[0].pts.size(), 4u);  // closed through points 2 and up
  EXPECT_EQ(rec.strokes[0].colour, Colour(50));  // the view object's spline
  EXPECT_TRUE(rec.boxes.empty());  // no control points outside the roto panel

  // Only Selected Splines: the selected one shows whatever its show flag.
  scene.viewFlags |= 1u << 12;
  scene.SetInt(hidden, A_SCENE, ScnF::SelectedSpline);
  scene.currentPanel = 8;
  scene.activeObject = cam;
  Recorder r;
  DrawRotoSplines(view.get(), &r);
  // The other spline has its show flag on but is not selected, so in this mode it is the one left
  // out.
  ASSERT_EQ(r.strokes.size(), 1u);
  EXPECT_EQ(r.strokes[0].colour, Colour(378));
  EXPECT_EQ(r.strokes[0].width, 2);
  // The origin, then points 2 to 4: the second entry never gets a square.
  ASSERT_EQ(r.boxes.size(), 4u);
  const int hs = PrefInt(340);
  // The origin's square reaches 2 pixels further on every side than the squares of the outline
  // points.
  EXPECT_EQ(r.boxes[0].r.right - r.boxes[0].r.left, 2 * (hs + 2) + 1);
  EXPECT_EQ(r.boxes[1].r.left, 50 - hs);  // point 2 at (-0.5, -0.5)
}

// A pick on a smooth outline gives the outline parameter of the point hit
// (vertex number and fraction), as the outline evaluates it.
TEST_F(LayersTest, OutlinePickGivesTheOutlineParameter) {
  scene.currentFrame = 0;
  const int sp = AddSpline(scene, {{0, 0}, {1, 0}, {-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}}, 1);
  // Clearing the flags undoes the corners that the helper sets, so the outline is curved and its
  // parameter can no longer be read off a straight edge.
  for (int i = 0; i < 5; ++i) scene.SetInt(0, A_SPLINE, sp, SplF::PointFlags, i);  // smooth
  const scene::Spline outline(&scene, sp, 0, 0.001);
  for (double param : {2.5, 3.25, 4.75}) {
    const scene::UV p = outline.Evaluate(param);
    // Rounding to whole pixels shifts the click by up to half a pixel on each axis, so the
    // parameter found is compared with a tolerance.
    const POINT at{static_cast<LONG>(std::lround((p.u + 1) * 100)), static_cast<LONG>(std::lround((p.v + 1) * 100))};
    int which = 0;
    double t = 0;
    ASSERT_EQ(PickRotoSplinePoint(view.get(), at, 0, 0, &which, &t), sp) << param;
    // No control point was hit, just the outline between them: 2.5 is halfway from point 2 to 3,
    // and 4.75 lies on the stretch that closes the outline.
    EXPECT_EQ(which, -1);
    EXPECT_NEAR(t, param, 0.02) << param;
  }
}

TEST_F(LayersTest, NoteBoxHookAndText) {
  scene.viewFlags = 1u << 22;
  scene.currentFrame = 3;
  AddNote("Hi", Point{-0.5, -0.5}, ShotUid(), 0, 10);  // anchor (50, 50): box right and below
  DrawNotes(view.get(), &rec);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].colour, Colour(296));
  EXPECT_EQ(rec.boxes[0].r.left, 50);
  // The text is 14 wide and the box adds 6 pixels on each side, 12 in all, which also puts the
  // text at x = 56.
  EXPECT_EQ(rec.boxes[0].r.right, 50 + 14 + 12);
  ASSERT_EQ(rec.strokes.size(), 1u);
  const std::vector<POINT>& hook = rec.strokes[0].pts;
  ASSERT_EQ(hook.size(), 3u);
  EXPECT_EQ(hook[1].x, 51);  // one pixel inside the left and top edges
  EXPECT_EQ(hook[1].y, 51);
  // The hook is one stroke through the corner, with arms 10 pixels long to the right and
  // downwards.
  EXPECT_EQ(hook[0].x, 61);
  EXPECT_EQ(hook[2].y, 61);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].x, 56);
  EXPECT_EQ(rec.texts[0].colour, Colour(297));
  scene.viewFlags = 0;
  Recorder off;
  DrawNotes(view.get(), &off);
  EXPECT_TRUE(off.boxes.empty());
}

TEST_F(LayersTest, BlipTrailLengthFollowsLinksOverSkippedFrames) {
  const int a = AddBlip(2, 0, 0, -1, 0);
  AddBlip(4, 0, 0, 0, 0);  // frame 3 is skipped, so 2 links to 4
  AddBlip(5, 0, 0, 0, -1);
  SkipFrame(3);
  // Added second on frame 2, so its index is 1; it has no links and its trail is 1 long.
  const int lone = AddBlip(2, 0.5f, 0.5f);
  struct Case {
    int frame, blip, limit, result;
  };
  // A limit of -1 asks for the whole length, which is 3 from any blip of the trail, as links are
  // followed both ways. With a limit of 0 or more the answer is just whether the trail is at least
  // that long: 3 gives 1 and 4 gives 0.
  const Case cases[] = {
      {2, a, -1, 3},    {4, 0, -1, 3},   {5, 0, -1, 3}, {2, lone, -1, 1},
      {2, a, 1, 1},     {2, a, 0, 1},    {2, a, 3, 1},  {2, a, 4, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(BlipTrailLength(view.get(), 0, k.frame, k.blip, k.limit), k.result)
        << k.frame << " " << k.blip << " " << k.limit;
}

TEST_F(LayersTest, TitleGetsAStarInBoldForTheActiveObject) {
  scene.SetString("Camera01", A_OBJ, cam.row, ObjF::Name);
  for (int active = 0; active < 2; ++active) {
    Recorder r;
    scene.activeObject = ObjRef{active ? cam.row : cam.row + 1};
    PaintViewTitle(view.get(), &r);
    // The title itself is drawn last, at index 9, and so lies over the nine texts before it.
    ASSERT_EQ(r.texts.size(), 10u);
    EXPECT_EQ(r.texts[9].text, active ? "Camera01*" : "Camera01");
    EXPECT_EQ(r.texts[9].bold, active == 1);
    EXPECT_EQ(r.texts[0].colour, Colour(287));
    EXPECT_EQ(r.texts[9].x, 4);
  }
  scene.activeObject = cam;
}

TEST_F(LayersTest, NoteBoxLiesAwayFromTheNearestEdges) {
  struct Case {
    Point at;
    bool stationary;
    int dx, dy;
  };
  // A dx of 1 puts the box to the right of its anchor and -1 to the left; dy does the same for
  // below and above. The box thus grows towards the middle of the view.
  const Case cases[] = {
      {{-0.5, -0.5}, false, 1, 1},
      {{0.5, 0.5}, false, -1, -1},
      {{0, 0}, false, -1, -1},  // exactly at the centre: left of and above
      {{-0.5, 0.5}, true, 1, -1},
  };
  for (const Case& k : cases) {
    SetUp();
    const int n = AddNote("Hello", k.at, ShotUid(), 0, 10, k.stationary);
    CamNoteBox b;
    ASSERT_TRUE(NoteBoxFor(view.get(), n, 3, &rec, &b));
    EXPECT_EQ(b.dx, k.dx);
    EXPECT_EQ(b.dy, k.dy);
    EXPECT_EQ(b.box.right - b.box.left, 35 + 12);
    EXPECT_EQ(b.box.bottom - b.box.top, 14 + 12);
    // The side of the box next to the anchor lies exactly on it: the left side when the box goes
    // right, the right side when it goes left.
    EXPECT_EQ(k.dx > 0 ? b.box.left : b.box.right, b.anchor.x);
    EXPECT_EQ(PickNoteWith(view.get(), POINT{(b.box.left + b.box.right) / 2, (b.box.top + b.box.bottom) / 2}, 3, &rec), n);
    EXPECT_EQ(PickNoteWith(view.get(), POINT{b.box.right, b.box.top}, 3, &rec), -1);  // right edge left out
  }
}

TEST_F(LayersTest, NotesOutsideTheirFramesOrOfOtherShotsAreNotShown) {
  const int other = AddNote("Other", Point{0, 0}, ShotUid() + 12345, 0, 10);  // no such shot: every view
  const int late = AddNote("Late", Point{0, 0}, ShotUid(), 5, 10);
  CamNoteBox b;
  EXPECT_TRUE(NoteBoxFor(view.get(), other, 3, &rec, &b));
  EXPECT_FALSE(NoteBoxFor(view.get(), late, 3, &rec, &b));
  // Frame 10 is the note's last frame and still shows it.
  EXPECT_TRUE(NoteBoxFor(view.get(), late, 10, &rec, &b));
  scene.SetInt(0, A_NOTE, late, NoteF::Show);
  EXPECT_FALSE(NoteBoxFor(view.get(), late, 10, &rec, &b));
}

TEST_F(LayersTest, SafeAreaWithAMissingEdgeDrawsFarOutside) {
  // Without the "Safe Areas" preset nothing is drawn.
  scene.ui.safeMask = 3;
  DrawSafeAreas(view.get(), &rec);
  EXPECT_TRUE(rec.strokes.empty());

  // The preset is changed inside an open edit that is cancelled at the end, so the added areas are
  // never accepted into the store.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 0);
  ASSERT_NE(current, nullptr);
  WFPreset* holder = new WFPreset;
  holder->SetName("Safe Areas");
  holder->SetType("Safe Areas");
  current->InsertChild(holder, -1);
  // Builds one area from the named edges it is given, so that an edge can be left out altogether.
  // Edges are percentages of the image: 10 becomes pixel 20 of 200, and 90 becomes 180.
  auto area = [&](std::initializer_list<std::pair<const char*, double>> values) {
    WFPreset* a = new WFPreset;
    for (const auto& v : values) a->AppendValue(WFValue::NewDbl(v.first, v.second));
    holder->InsertChild(a, -1);
  };
  area({{"x0", 10}, {"y0", 10}, {"x1", 90}, {"y1", 90}});
  area({{"y0", 10}, {"x1", 90}, {"y1", 90}});  // no "x0"
  area({{"x0", 0}, {"y0", 0}, {"x1", 100}, {"y1", 100}});  // its bit is off
  DrawSafeAreas(view.get(), &rec);
  ASSERT_EQ(rec.strokes.size(), 2u);
  const std::vector<POINT>& a = rec.strokes[0].pts;
  // Four corners and the first one again, going down the left side before crossing to the right.
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].x, 20);
  EXPECT_EQ(a[0].y, 20);
  EXPECT_EQ(a[1].y, 180);
  EXPECT_EQ(a[2].x, 180);
  EXPECT_EQ(rec.strokes[0].colour, Colour(200));
  EXPECT_GT(rec.strokes[1].pts[0].x, 1000000);  // far outside, clipped away
  current->DeleteChild(current->IndexOfChild(holder));
  TheWFPStore->Cancel();
}

TEST_F(LayersTest, HelperIsAnXInItsColourOrTheSelectedColour) {
  const int h = scene.GetSafeCount(A_HELPER);
  scene.NewNodeTab(A_HELPER, h);
  const Vector at{0, 0, -10};  // straight ahead: client (100, 100)
  scene.Set(DT_VECTOR, &at, sizeof at, A_HELPER, h, HelpF::Pos);
  scene.SetInt(0x123456, A_HELPER, h, HelpF::Color);
  scene.SetInt(1, A_HELPER, h, HelpF::Show);
  const int lw = PrefInt(30);
  DrawHelpers(view.get(), &rec, map.get());
  ASSERT_EQ(rec.strokes.size(), 2u);
  EXPECT_EQ(rec.strokes[0].colour, 0x123456u);
  EXPECT_EQ(rec.strokes[0].pts[0].x, 96);
  // The far end of the stroke is one pixel further when the line width is 0, at 105 and not 104.
  EXPECT_EQ(rec.strokes[0].pts[1].x, 100 + (lw == 0 ? 5 : 4));
  EXPECT_EQ(rec.strokes[0].width, lw);
  ExtraThing helper(&scene, h);
  SelectThing(&scene, &helper);
  Recorder selected;
  DrawHelpers(view.get(), &selected, map.get());
  ASSERT_EQ(selected.strokes.size(), 2u);
  EXPECT_EQ(selected.strokes[1].colour, Colour(21));
  scene.SetInt(0, A_HELPER, h, HelpF::Show);
  Recorder hidden;
  DrawHelpers(view.get(), &hidden, map.get());
  EXPECT_TRUE(hidden.strokes.empty());
}

TEST_F(LayersTest, CurveIsDrawnOnlyWhereItsEnableTrackIsOn) {
  scene.viewFlags = 1u << 14;
  AddCurve({{-0.3f, 0}, {-0.1f, 0.1f}, {0.1f, 0.2f}, {0.3f, 0.3f}}, 2, 6);
  struct Case {
    int frame;
    bool drawn;
  };
  // The curve is switched on at frame 2 and off again at 6, so 5 is the last frame that draws it.
  const Case cases[] = {{1, false}, {2, true}, {5, true}, {6, false}};
  for (const Case& k : cases) {
    scene.currentFrame = k.frame;
    Recorder r;
    DrawCurves2D(view.get(), &r);
    ASSERT_EQ(r.strokes.size(), k.drawn ? 1u : 0u) << k.frame;
    if (k.drawn) {
      // 24 steps for each of the four control points and one closing point make 97.
      EXPECT_EQ(r.strokes[0].pts.size(), 24u * 4 + 1);
      EXPECT_EQ(r.strokes[0].colour, Colour(102));
      EXPECT_EQ(r.strokes[0].pts[0].x, 70);  // through its first point
    }
  }
}

TEST_F(LayersTest, LassoIsClosedDashedAndLeavesTheListAsItWas) {
  Tab<Point>& lasso = scene.camDrag.lassoPts;
  lasso.Clear();
  lasso.Add(Point{-0.5, -0.5});
  lasso.Add(Point{0.5, -0.5});
  lasso.Add(Point{0.5, 0.5});
  scene.activeObject = cam;
  DrawLasso(view.get(), &rec);
  // The closing side is drawn without adding the first point to the scene's own list.
  EXPECT_EQ(lasso.Count(), 3);
  // 100 + 100 + 141 pixels of path in 8-pixel dashes, alternating colours.
  ASSERT_GE(rec.strokes.size(), 42u);
  EXPECT_EQ(rec.strokes[0].colour, RGB(255, 255, 255));
  EXPECT_EQ(rec.strokes[1].colour, RGB(0, 0, 0));
  EXPECT_EQ(rec.strokes.back().pts[1].x, 50);  // closed back at the first point
  EXPECT_EQ(rec.strokes.back().pts[1].y, 50);
  lasso.Clear();
}

TEST_F(LayersTest, CyclicHostChainStillPaints) {
  ObjRef other = scene.NewObject(1);
  // The new object is already hosted by the camera, so this link makes a loop. A walk up the hosts
  // without a stop would never return.
  scene.SetInt(other.row, A_OBJ, cam.row, ObjF::Host);  // camera -> object -> camera
  scene.viewFlags = 1u << 16 | 1u << 14;
  scene.currentPanel = 3;
  DrawLensGrid(view.get(), &rec, map.get());
  DrawCurves2D(view.get(), &rec);
  // The scene has no curves, so the count is that of the lens grid alone; reaching this line at
  // all is the main point.
  EXPECT_EQ(rec.strokes.size(), 26u);  // it ended

  scene.SetInt(99, A_OBJ, other.row, ObjF::Host);  // a link past the table
  Recorder past;
  DrawLensGrid(view.get(), &past, map.get());
  EXPECT_EQ(past.strokes.size(), 26u);
}

}  // namespace
