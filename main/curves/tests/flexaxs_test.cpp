// Flexes and curves: default and clone names, deletion with the curves'
// parents renumbered, the on/off track, control points over frames, the
// seed-point lock, the splines and the even resampling of paths.
#include "curves/access/flexaxs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curves/access/pointspline.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

double gClock = 0;
int gSounds = 0;
std::vector<std::string> gPosted;

class FlexTest : public ::testing::Test {
 protected:
  FlexTest() : scene(1) {}
  // The preferences are global to the process, so they are created just once, and not at all if
  // another suite has already done it.
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
    gClock = 10;
    gSounds = 0;
    gPosted.clear();
    // Clock, sound and message are replaced by test doubles: time moves when a test changes
    // gClock, and sounds and messages are recorded for counting.
    SetLockoutHooks(LockoutHooks{[] { return gClock; }, [] { ++gSounds; },
                                 [](QilI*, const char* text) { gPosted.emplace_back(text); }});
  }
  void TearDown() override {
    ResetLockoutHooks();
    scene.mondoDepth--;
  }
  std::string FlexName(int f) {
    Str s;
    scene.GetString(&s, A_FLEX, f, FlexF::Name);
    return s.Text();
  }
  std::string CurveName(int c) {
    Str s;
    scene.GetString(&s, A_CURVE, c, CurveF::Name);
    return s.Text();
  }
  // Reads the raw words of the on/off track, so that a test can check how changes are stored as
  // well as what IsCurveEnabled answers.
  std::vector<uint32_t> Enables(int c) {
    std::vector<uint32_t> words(scene.GetCount(A_CURVE, c, CurveF::Enables));
    for (size_t k = 0; k < words.size(); ++k)
      scene.Get(DT_ENABLE, &words[k], 4, A_CURVE, c, CurveF::Enables, static_cast<int>(k));
    return words;
  }
  int Seeds(int f) { return scene.GetCount(A_FLEX, f, FlexF::SeedPoints); }
  std::vector<Vector> Solved(int f) {
    std::vector<Vector> out(scene.GetCount(A_FLEX, f, FlexF::SolvedPoints));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_VECTOR, &out[i], sizeof out[i], A_FLEX, f, FlexF::SolvedPoints, static_cast<int>(i));
    return out;
  }
  // A flex with seed points along the x axis at the given positions.
  int SeedFlex(const std::vector<double>& xs) {
    const int f = scene.NewFlex();
    // Each index equals the current number of seed points, so every call extends the list by one.
    for (size_t i = 0; i < xs.size(); ++i) scene.SetSeedPoint(f, static_cast<int>(i), Vector{xs[i], 0, 0});
    return f;
  }
  // A curve whose control points are keyed at frame 0 at the given places.
  int KeyedCurve(const std::vector<Point>& points) {
    const int c = scene.NewCurve(-1);
    for (const Point& p : points) {
      // Position 2 lies past the end of the curve, so the points are appended and keep the order
      // of the argument.
      const int cp = scene.InsertCurvePoint(c, 0, 2);
      scene.SetCurvePoint(c, cp, 0, p.x, p.y, true);
    }
    return c;
  }
  QilI scene;
};

// The lower-case "flex2" still occupies number 2, so the third flex becomes Flex3; renamed to
// "FLEX3" it goes on blocking 3, and the next is Flex4. FlexNameExists, by contrast, compares
// case.
TEST_F(FlexTest, DefaultNamesTakeTheFirstFreeNumberIgnoringCase) {
  EXPECT_EQ(FlexName(scene.NewFlex()), "Flex1");
  scene.SetFlexName(scene.NewFlex(), "flex2");
  const int third = scene.NewFlex();
  EXPECT_EQ(FlexName(third), "Flex3");
  scene.SetFlexName(third, "FLEX3");
  EXPECT_EQ(FlexName(scene.NewFlex()), "Flex4");
  EXPECT_TRUE(scene.FlexNameExists("FLEX3"));
  EXPECT_FALSE(scene.FlexNameExists("Flex3"));  // exact comparison
  EXPECT_EQ(CurveName(scene.NewCurve(-1)), "Curve1");
  EXPECT_EQ(CurveName(scene.NewCurve(-1)), "Curve2");
}

TEST_F(FlexTest, NewRowsCarryTheirDefaults) {
  const int f = scene.NewFlex();
  const struct {
    int field, value;
  } ints[] = {{FlexF::Shown, 1},      {FlexF::Object, -1},     {FlexF::StartMode, 1}, {FlexF::EndMode, 1},
              {FlexF::PointCount, 32}, {FlexF::ShowStart, 0},   {FlexF::ShowEnd, 0},   {FlexF::Color, 0x818283},
              {FlexF::Exported, 1},   {FlexF::Lock, 0}};
  for (const auto& c : ints) EXPECT_EQ(scene.GetInt(A_FLEX, f, c.field), c.value) << c.field;
  EXPECT_EQ(scene.GetDouble(A_FLEX, f, FlexF::Stiffness), 1.0);
  EXPECT_EQ(scene.GetDouble(A_FLEX, f, FlexF::Error), 0.0);
  EXPECT_EQ(scene.GetSafeType(A_FLEX, f, FlexF::SolvedPoints), DT_LIS);
  const int c = scene.NewCurve(f);
  EXPECT_EQ(scene.GetInt(A_CURVE, c, CurveF::Flex), f);
  EXPECT_EQ(scene.GetInt(A_CURVE, c, CurveF::SearchWidth), 5);
  EXPECT_EQ(scene.GetDouble(A_CURVE, c, CurveF::AdjRejection), 0.25);
  // Each curve has a row of the same index in A_CURVEVTX for its control points, so the two tables
  // must keep equal lengths.
  EXPECT_EQ(scene.GetSafeCount(A_CURVEVTX), scene.GetSafeCount(A_CURVE));
  int64_t a = 0, b = 0;
  scene.Get(DT_LONG, &a, 8, A_FLEX, f, FlexF::UniqueId);
  scene.Get(DT_LONG, &b, 8, A_CURVE, c, CurveF::UniqueId);
  // The flex was made before the curve, so its id must be the smaller one even though the two rows
  // live in different tables.
  EXPECT_LT(a, b);
}

// A number after an underscore is counted up, so a clone of Road_1 is Road_2 and not Road_1_1.
// Digits without an underscore belong to the base (A12 gives A12_1), and a trailing underscore is
// reused (A_ gives A_1).
TEST_F(FlexTest, ClonesAreNamedAfterTheirBase) {
  const struct {
    const char* source;
    std::vector<std::string> clones;
  } cases[] = {
      {"Road", {"Road_1", "Road_2"}},  // the second clone is of Road_1
      {"A12", {"A12_1"}},
      {"A_", {"A_1"}},
      {"Flex1", {"Flex1_1", "Flex1_2"}},
  };
  for (const auto& c : cases) {
    int src = scene.NewFlex();
    scene.SetFlexName(src, c.source);
    for (const std::string& want : c.clones) {
      // The clone becomes the next source, so a case with two names tests a clone of a clone.
      src = scene.CloneFlex(src);
      EXPECT_EQ(FlexName(src), want) << c.source;
    }
  }
}

TEST_F(FlexTest, LongNamesAreCutTo255Characters) {
  const int f = scene.NewFlex();
  scene.SetFlexName(f, std::string(300, 'x').c_str());
  EXPECT_EQ(FlexName(f).size(), 255u);
  const std::string clone = FlexName(scene.CloneFlex(f));
  // The suffix must fit within the 255 characters, so the base gives up its last two: 253 + 2 =
  // 255.
  EXPECT_EQ(clone, std::string(253, 'x') + "_1");
}

// A row read from a file may be an empty slot: cloning it makes nothing.
TEST_F(FlexTest, CloningAnEmptyRowMakesNothing) {
  // Rows are inserted directly rather than through NewFlex and NewCurve, so none of the defaults
  // are filled in. The control-point row goes in too, to keep that table level with the curves.
  scene.Insert(1, A_FLEX, 0);
  scene.Insert(1, A_CURVE, 0);
  scene.Insert(1, A_CURVEVTX, 0);
  EXPECT_EQ(scene.CloneFlex(0), -1);
  EXPECT_EQ(scene.CloneCurve(0), -1);
  EXPECT_EQ(scene.GetCount(A_FLEX), 1);
  EXPECT_EQ(scene.GetCount(A_CURVE), 1);
}

TEST_F(FlexTest, CloneCurveCopiesItsControlPoints) {
  const int c = KeyedCurve({{0, 0}, {1, 0}});
  const int copy = scene.CloneCurve(c);
  EXPECT_EQ(CurveName(copy), "Curve1_1");
  ASSERT_EQ(scene.CurvePointCount(copy), 2);
  EXPECT_EQ(scene.GetCurvePoint(copy, 1, 0).x, 1.0);
  EXPECT_EQ(scene.GetSafeCount(A_CURVEVTX), scene.GetSafeCount(A_CURVE));
}

TEST_F(FlexTest, DeletingAFlexDeletesItsCurvesAndRenumbersLaterOnes) {
  for (int i = 0; i < 3; ++i) scene.NewFlex();
  // Deleting flex 1 takes curves 1 and 4 with it. Flex 2 moves down to row 1, so its curves must
  // now point to 1, while parent 0 and the parentless -1 stay as they are. The names keep the old
  // parent numbers, which shows which curves survived.
  const int parents[] = {0, 1, 2, -1, 1, 2};
  for (int p : parents) {
    const int c = scene.NewCurve(p);
    scene.SetCurveName(c, ("of" + std::to_string(p)).c_str());
  }
  scene.DeleteFlex(1);
  ASSERT_EQ(scene.GetCount(A_FLEX), 2);
  const struct {
    const char* name;
    int parent;
  } want[] = {{"of0", 0}, {"of2", 1}, {"of-1", -1}, {"of2", 1}};
  ASSERT_EQ(scene.GetCount(A_CURVE), 4);
  ASSERT_EQ(scene.GetCount(A_CURVEVTX), 4);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(CurveName(c), want[c].name);
    EXPECT_EQ(scene.GetInt(A_CURVE, c, CurveF::Flex), want[c].parent);
  }
}

TEST_F(FlexTest, OnOffTrackRecordsOnlyChanges) {
  const int c = scene.NewCurve(-1);
  // A track word holds a frame number, with the top bit set where the curve turns on. A new curve
  // has the single word kOn: on from frame 0.
  constexpr uint32_t kOn = 0x80000000u;
  EXPECT_EQ(Enables(c), (std::vector<uint32_t>{kOn}));
  EXPECT_TRUE(scene.IsCurveEnabled(c, 0));
  EXPECT_TRUE(scene.IsCurveEnabled(c, 500));
  const struct {
    int frame;
    bool on;
    std::vector<uint32_t> track;
  } steps[] = {
      {10, false, {kOn, 10}},
      {10, true, {kOn}},             // back on: the word records no change
      {20, true, {kOn}},             // already on
      {30, false, {kOn, 30}},
      {20, false, {kOn, 20, 30}},    // the following word is not examined
      {0, false, {20, 30}},          // rewritten in place
  };
  // The steps share one curve, so each starts from the track the previous step left; their order
  // matters.
  for (const auto& s : steps) {
    scene.SetCurveEnabled(c, s.frame, s.on);
    EXPECT_EQ(Enables(c), s.track) << s.frame << " " << s.on;
  }
  EXPECT_FALSE(scene.IsCurveEnabled(c, 5));
}

// One key holds its value over all frames, and two keys give a straight line: frame 4 of 10 gives
// 0.4. With keys 0, 1, 0 at frames 0, 10, 20 the natural cubic has second derivative -0.03 at the
// middle key, which adds 0.1875 to the linear 0.5 at frame 5: 0.6875.
TEST_F(FlexTest, ControlPointsFollowTheirKeysOverFrames) {
  const struct {
    std::vector<std::pair<int, float>> keys;  // frame, u (v = -u)
    int frame;
    double u;
  } cases[] = {
      {{}, 3, 0},
      {{{5, 0.5f}}, 0, 0.5},
      {{{5, 0.5f}}, 9, 0.5},
      {{{0, 0}, {10, 1}}, 4, 0.4},
      {{{0, 0}, {10, 1}}, 12, 1},  // past the end: the last key
      {{{0, 0}, {10, 1}, {20, 0}}, 5, 0.6875},  // natural cubic
      {{{0, 0}, {10, 1}, {20, 0}}, 15, 0.6875},
      {{{2, 1}, {10, 0}}, 0, 1},   // before the first key: its value
  };
  for (const auto& c : cases) {
    const int curve = scene.NewCurve(-1);
    const int cp = scene.InsertCurvePoint(curve, 0, 0);
    ASSERT_EQ(cp, 0);
    const RotoKey blank{0, 0, 0};
    // Blanking frames 0 to 20 removes whatever key the insertion left, so that the keys of the
    // case are the ones that count.
    for (int f = 0; f <= 20; ++f) scene.Set(DT_ROTOKEY, &blank, sizeof blank, A_CURVEVTX, curve, cp, f);
    // The keys are written first and the point is recalculated once afterwards, when the whole set
    // is in place.
    for (const auto& k : c.keys) scene.SetCurvePoint(curve, cp, k.first, k.second, -k.second, false);
    scene.RecalcCurvePoint(curve, cp);
    const Point p = scene.GetCurvePoint(curve, cp, c.frame);
    EXPECT_NEAR(p.x, c.u, 1e-6) << c.keys.size() << " keys, frame " << c.frame;
    EXPECT_NEAR(p.y, -c.u, 1e-6);
  }
}

TEST_F(FlexTest, UnkeyingTheOnlyKeyMovesThePointToTheCentre) {
  const int c = KeyedCurve({{0.5, 0.25}});
  // A second key at the same position lets the key at 0 go without moving the point; removing the
  // one at 6 then leaves no key to hold it.
  scene.SetCurvePoint(c, 0, 6, 0.5, 0.25, true);
  scene.UnkeyCurvePoint(c, 0, 0);
  EXPECT_EQ(scene.GetCurvePoint(c, 0, 0).x, 0.5);  // the key at 6 stands
  scene.UnkeyCurvePoint(c, 0, 6);
  for (int f : {0, 3, 6, 40}) {
    EXPECT_EQ(scene.GetCurvePoint(c, 0, f).x, 0.0) << f;
    EXPECT_FALSE(scene.IsCurveKeyed(c, -1, f));
  }
}

TEST_F(FlexTest, BadFramesAndPositionsWriteNothing) {
  const int c = KeyedCurve({{0, 0}});
  // A write at a far frame would lengthen the point's list, so the length is compared as well as
  // the position.
  const int length = scene.GetCount(A_CURVEVTX, c, 0);
  scene.SetCurvePoint(c, 0, kMaxCurveFrames, 1, 1, true);
  scene.SetCurvePoint(c, 0, -1, 1, 1, true);
  scene.SetCurvePoint(c, 0, 0, NAN, 1, true);
  scene.SetCurvePoint(c, 5, 0, 1, 1, true);  // no such control point
  EXPECT_EQ(scene.GetCount(A_CURVEVTX, c, 0), length);
  EXPECT_EQ(scene.GetCurvePoint(c, 0, 0).x, 0.0);
  EXPECT_EQ(scene.InsertCurvePoint(c, kMaxCurveFrames, 0.5), -1);
}

TEST_F(FlexTest, KeyAllAndTransformKeyEveryPoint) {
  const int c = KeyedCurve({{0.5, 0}, {0, 0.5}});
  scene.KeyAllCurvePoints(c, 4);
  EXPECT_TRUE(scene.IsCurveKeyed(c, 0, 4));
  EXPECT_TRUE(scene.IsCurveKeyed(c, 1, 4));
  // The keys at frame 4 are turned by a quarter, doubled, then shifted by 0.1 in u: (0.5, 0) goes
  // to (0, 1) and then (0.1, 1), and (0, 0.5) goes to (-1, 0) and then (-0.9, 0).
  scene.TransformCurveKeys(c, 4, 0.1, 0, 2, M_PI / 2);
  const Point a = scene.GetCurvePoint(c, 0, 4), b = scene.GetCurvePoint(c, 1, 4);
  EXPECT_NEAR(a.x, 0.1, 1e-6);
  EXPECT_NEAR(a.y, 1.0, 1e-6);
  EXPECT_NEAR(b.x, -0.9, 1e-6);
  EXPECT_NEAR(b.y, 0.0, 1e-6);
  EXPECT_EQ(scene.GetCurvePoint(c, 0, 0).x, 0.5f);  // frame 0 untouched
}

// The new point is halfway between its neighbours and gets keys at 0 and 10, where they have
// theirs, besides the insertion frame 5. At frame 5 the neighbours are at (0, 0.5) and (0.75,
// 0.5), so the point is at (0.375, 0.5).
TEST_F(FlexTest, InsertedPointKeepsItsPlaceOnItsNeighboursKeyFrames) {
  const int c = KeyedCurve({{0, 0}, {1, 0}});
  scene.SetCurvePoint(c, 0, 10, 0, 1, false);
  scene.SetCurvePoint(c, 1, 10, 0.5, 1, true);
  scene.RecalcCurvePoint(c, -1);
  const int cp = scene.InsertCurvePoint(c, 5, 0.5);
  ASSERT_EQ(cp, 1);
  ASSERT_EQ(scene.CurvePointCount(c), 3);
  const struct {
    int frame;
    double u, v;
  } want[] = {{0, 0.5, 0}, {10, 0.25, 1}, {5, 0.375, 0.5}};
  for (const auto& w : want) {
    EXPECT_TRUE(scene.IsCurveKeyed(c, cp, w.frame)) << w.frame;
    const Point p = scene.GetCurvePoint(c, cp, w.frame);
    EXPECT_NEAR(p.x, w.u, 1e-6) << w.frame;
    EXPECT_NEAR(p.y, w.v, 1e-6) << w.frame;
  }
}

// Four points in two coincident pairs leave two, whose spline is a straight line. Three equal seed
// points leave one, and the path then has the same value wherever it is evaluated.
TEST_F(FlexTest, CoincidentPointsAreMergedBeforeTheSplines) {
  const int c = KeyedCurve({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
  PointSpline2 shape;
  scene.GetCurvePoints(c, 0, &shape);
  EXPECT_EQ(shape.Count(), 2);
  EXPECT_NEAR(shape.Eval(0.25).x, 0.25, 1e-9);
  EXPECT_EQ(shape.Eval(2).x, 1.0);  // clamped
  PointSpline3 path;
  scene.GetFlexPath(SeedFlex({3, 3, 3}), &path);
  EXPECT_EQ(path.Count(), 1);
  EXPECT_EQ(path.Eval(0.5).x, 3.0);
}

TEST_F(FlexTest, SeedPointsOfALockedFlexAreRefused) {
  const int f = SeedFlex({0, 1});
  scene.SetInt(1, A_FLEX, f, FlexF::Lock);
  scene.SetSeedPoint(f, 0, Vector{9, 9, 9});
  EXPECT_EQ(scene.InsertSeedPoint(f, 0), -1);
  scene.DeleteSeedPoint(f, 1);
  EXPECT_EQ(Seeds(f), 2);
  // Had the refused write gone through, the centroid would be (9 + 1) / 2 = 5.
  EXPECT_EQ(scene.GetFlexCentroid(f).x, 0.5);
  ASSERT_EQ(gPosted.size(), 3u);
  EXPECT_EQ(gPosted[0], "Trying to change something that is locked!");
  EXPECT_EQ(gSounds, 1);  // three refusals within 1.25 s
  // Every refusal posts its message, but the sound is held back for 1.25 s; moving the clock by
  // 1.3 s lets it play again.
  gClock += 1.3;
  scene.SetSeedPoint(f, 0, Vector{9, 9, 9});
  EXPECT_EQ(gSounds, 2);
  scene.SetInt(0, A_FLEX, f, FlexF::Lock);
  EXPECT_EQ(scene.InsertSeedPoint(f, 1), 1);
  scene.DeleteSeedPoint(f, 0);
  EXPECT_EQ(Seeds(f), 2);
  EXPECT_EQ(scene.GetFlexCentroid(f).x, 0.5);  // (0, 0, 0) then 1
}

// The seeds are unevenly spaced on a path of length 4. Steps of 1.5 give 0, 1.5 and 3, and the end
// is added at 4. Steps of 1.999 reach 3.998, which is within 1 % of a step from the end, so the
// end takes that place instead of following it as a fourth point.
TEST_F(FlexTest, EvenResamplingKeepsTheEnds) {
  const struct {
    const char* what;
    double step;  // 0: EquiSpace with n
    int n;
    std::vector<double> xs;
  } cases[] = {
      {"two points", 0, 2, {0, 4}},
      {"five by count", 0, 5, {0, 1, 4}},
      {"steps of 1.5", 1.5, 0, {0, 1.5, 3, 4}},
      {"step past the length", 10, 0, {0, 4}},
      {"remainder under 1 %", 1.999, 0, {0, 1.999, 4}},
  };
  for (const auto& c : cases) {
    const int f = SeedFlex({0, 0.5, 4});
    if (c.step > 0) scene.EquiStep(f, c.step);
    else scene.EquiSpace(f, c.n);
    const std::vector<Vector> got = Solved(f);
    std::vector<double> want = c.xs;
    // The xs of this row are not the expected result; five points over a length of 4 lie one unit
    // apart.
    if (c.n == 5) want = {0, 1, 2, 3, 4};
    // A wrong count must stop the test here, because the loop below indexes got by the size of
    // want.
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i].x, want[i], 2e-3) << c.what << " " << i;
  }
}

TEST_F(FlexTest, ResamplingLeavesShortOrHugeRequestsAlone) {
  const int one = SeedFlex({1});
  scene.EquiSpace(one, 5);
  scene.EquiStep(one, 0.1);
  EXPECT_TRUE(Solved(one).empty());
  const int f = SeedFlex({0, 4});
  scene.EquiSpace(f, kMaxFlexResampled + 1);
  // Over a length of 4 this step would ask for about four billion points; it is refused like the
  // count above the limit, and so is a step that is not a number.
  scene.EquiStep(f, 1e-9);
  scene.EquiStep(f, NAN);
  EXPECT_TRUE(Solved(f).empty());
  // A path of length 0 resamples to its end.
  const int flat = SeedFlex({2, 2});
  // By count, a path without length still yields the requested number of points, all at the same
  // place; by step it yields a single one.
  scene.EquiSpace(flat, 3);
  ASSERT_EQ(Solved(flat).size(), 3u);
  EXPECT_EQ(Solved(flat)[1].x, 2.0);
  scene.EquiStep(flat, 1);
  ASSERT_EQ(Solved(flat).size(), 1u);
}

TEST_F(FlexTest, AHostCarriesItsFlexInsideItsShotsFrames) {
  const ObjRef host = scene.NewObject(1);
  const int shot = scene.GetInt(A_OBJ, host.row, ObjF::Shot);
  scene.SetInt(100, A_SHOT, shot, ShotF::FrameCount);
  OldTransformKey pose{};
  // Row vectors are multiplied from the left, so the seed (1, 0, 0) picks the first row, (0, 1,
  // 0), and the shift takes it to (10, 1, 0).
  pose.xform = Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0}};  // a quarter turn, then 10 along x
  pose.state = 2;
  scene.SetObjPose(host, 99, &pose, kPathSolved);
  const int f = SeedFlex({1});
  scene.SetInt(host.row, A_FLEX, f, FlexF::Object);
  const struct {
    int interlace, frame;
    double x, y;
  } cases[] = {{0, 99, 10, 1}, {0, 100, 1, 0}, {0, -1, 1, 0}, {1, 100, 10, 1}, {2, 199, 10, 1}, {2, 200, 1, 0}};
  // With interlace 0 the host carries the flex on frames 0 to 99 of the 100. A nonzero interlace
  // doubles that range, so 100 and 199 are still carried and 200 is not. Outside the range the
  // points come back untransformed, at (1, 0).
  for (const auto& c : cases) {
    scene.SetInt(c.interlace, A_SHOT, shot, ShotF::Interlace);
    const std::vector<Vector> world = scene.GetFlexWorldPoints(f, c.frame);
    ASSERT_EQ(world.size(), 1u);
    EXPECT_NEAR(world[0].x, c.x, 1e-9) << c.interlace << " " << c.frame;
    EXPECT_NEAR(world[0].y, c.y, 1e-9) << c.interlace << " " << c.frame;
  }
  // Without a host the flex's own coordinates are the world's, even at a frame where the object
  // has a pose.
  scene.SetInt(-1, A_FLEX, f, FlexF::Object);
  EXPECT_EQ(scene.GetFlexWorldPoints(f, 99)[0].x, 1.0);
}

}  // namespace
