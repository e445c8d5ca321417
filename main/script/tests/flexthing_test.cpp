// Flexes from scripts: names, the curve in the script's axes, even
// re-spacing, seed and way points, the lock and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curves/access/flexaxs.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "script/tests/scenescript.h"

namespace {

// Each Run works on the fixture's one scene, so flexes made in C++ or by an earlier script are
// there for the next script.
class FlexThingTest : public SceneScriptTest {
protected:
  // A flex through these seed points (internal axes).
  int SeededFlex(const std::vector<Vector>& seeds) {
    const int f = scene.NewFlex();
    for (size_t i = 0; i < seeds.size(); ++i) scene.SetSeedPoint(f, static_cast<int>(i), seeds[i]);
    return f;
  }
  // Reads a list field of the flex straight from the scene, in internal axes, so a check need not
  // rely on what scripts are shown.
  std::vector<Vector> Points(int flex, int field) {
    std::vector<Vector> out(scene.GetSafeCount(A_FLEX, flex, field));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_VECTOR, &out[i], sizeof out[i], A_FLEX, flex, field, static_cast<int>(i));
    return out;
  }
  Vector RowVectorOf(int flex, int field) {
    Vector p{0, 0, 0};
    scene.Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, field);
    return p;
  }
  // The script must leave its answer in r, which is compared as text. The expected reports are one
  // string with a newline after each, and by default there must be none.
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(FlexThingTest, NewFlexesTakeTheFirstFreeNumberWhateverTheCase) {
  scene.NewFlex();
  const int second = scene.NewFlex();
  // The lower-case name still occupies number 2, so the next new flex becomes Flex3.
  scene.SetString("flex2", A_FLEX, second, FlexF::Name);
  auto run = Run("f = new Flex r = (f.nm \" \" #Flex \" \" (Flex[\"Flex3\"] == f)) k = Flex[\"flex3\"]");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "Flex3 3 1");
  EXPECT_EQ(Text(*run, "k"), "none");  // keys match the name exactly
  // r is set first to show that the failed lookup overwrites it with nothing.
  Expect("r = 1 r = Flex[7]", "none", "object index out of range\n");
}

// Mode 1 shows an internal (x, y, z) as (x, z, -y), so (1, 2, 3) reads {1,3,-2}; mode 2 shows (x,
// z, y). Interpolate gives the internal axes even in mode 1, hence {4,6,3}. Positions run from 0
// to 1, and those outside stop at the ends: -1 gives the start and 2 the end.
TEST_F(FlexThingTest, TheCurveInTheScriptsAxes) {
  SeededFlex({{1, 2, 3}, {4, 2, 3}, {4, 6, 3}});
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"axisMode = 1 r = (Flex[1].Pt(0) Flex[1].Pt(1) Flex[1].Pt(-1))", "{1,3,-2}{4,3,-6}{1,3,-2}"},
      {"axisMode = 1 r = Flex[1].Interpolate(1)", "{4,6,3}"},
      {"axisMode = 0 r = (Flex[1].Pt(0.5) == Flex[1].Interpolate(0.5))", "1"},
      {"axisMode = 2 r = Flex[1].Pt(2)", "{4,3,6}"},
      // The seed points' polyline is 3 + 4 long; the spline is a little longer.
      {"L = Flex[1].EquiLength() r = ((L > 7) (L < 7.5))", "11"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

TEST_F(FlexThingTest, EvenRespacingKeepsTheEnds) {
  const int f = SeededFlex({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  // The count includes both ends, so 2 points are just the ends. Five points over a length of 4
  // lie 1 apart, which puts the third at x = 2.
  Expect("Flex[1].EquiSpace(2) r = (#Flex[1].way Flex[1].way[1] Flex[1].way[2])", "2{0,0,0}{4,0,0}");
  // Re-spacing again goes along the way points now there.
  Expect("Flex[1].EquiSpace(5) r = Flex[1].way[3]", "{2,0,0}");
  // Re-spacing writes way points and leaves the seed points as they were.
  EXPECT_EQ(Points(f, FlexF::SeedPoints).size(), 5u);
}

// The count is the length over the step, rounded up, plus one: 2 / 0.7 = 2.86 gives 3 + 1 = 4. A
// ratio below about a hundredth is not rounded up, so 2 / 199 = 0.01005 still gives two points but
// 2 / 250 = 0.008 gives one.
TEST_F(FlexThingTest, EquiStepCountsByTheLength) {
  SeededFlex({{0, 0, 0}, {2, 0, 0}});
  const struct {
    const char* step;
    int points;
  } cases[] = {{"1", 3}, {"2", 2}, {"150", 2}, {"199", 2}, {"250", 1}, {"0.7", 4}};
  for (const auto& c : cases) {
    // Way points, when there are some, are what gets re-spaced, so they are cleared to start each
    // row from the seed points.
    auto run = Run(std::string("Flex[1].way.Clear() Flex[1].EquiStep(") + c.step + ") r = #Flex[1].way");
    EXPECT_EQ(Reports(*run), "") << c.step;
    EXPECT_EQ(Text(*run, "r"), std::to_string(c.points)) << c.step;
  }
  // A lone point lies at the end of the curve, not at its start.
  Expect("Flex[1].EquiStep(250) r = Flex[1].way[1]", "{2,0,0}");
}

// Two equal neighbours would repeat a spline knot; the resampled points
// must all be numbers.
TEST_F(FlexThingTest, ARepeatedSeedPointRespacesWithoutNaN) {
  const int f = SeededFlex({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 0, 0}});
  Expect("Flex[1].EquiSpace(4) r = #Flex[1].way", "4");
  for (const Vector& p : Points(f, FlexF::SolvedPoints)) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  // The length is 3, so four points lie 1 apart and the second falls on the repeated seed point.
  EXPECT_NEAR(Points(f, FlexF::SolvedPoints)[1].x, 1, 1e-3);
  // 3 / 0.5 = 6 steps make 7 points.
  Expect("Flex[1].EquiStep(0.5) r = #Flex[1].way", "7");
}

TEST_F(FlexThingTest, HugeRespacingRequestsAreRefused) {
  SeededFlex({{0, 0, 0}, {2, 0, 0}});
  // A length of 2 in steps of 1e-6 would need about two million points, twice the limit.
  Expect("r = 1 Flex[1].EquiStep(1e-6)", "1", "EquiStep makes at most 1000000 points\n");
  Expect("r = 1 Flex[1].EquiSpace(2e9)", "1", "EquiSpace makes at most 1000000 points\n");
  // The refused requests left no way points behind.
  Expect("r = #Flex[1].way", "0");
}

TEST_F(FlexThingTest, OnePointHasNoLength) {
  SeededFlex({{1, 1, 1}});
  // The result is two joined values, length 0 and way point count 0; neither re-spacing call
  // reports anything.
  Expect("Flex[1].EquiSpace(5) Flex[1].EquiStep(0.1) r = (Flex[1].EquiLength() #Flex[1].way)", "00");
}

TEST_F(FlexThingTest, AttributesReadAndWrite) {
  // The default colour is a preference, so the store has to exist before it is read.
  if (!TheWFPrefs) WFPStore::Create();
  const int f = scene.NewFlex();
  const int defaultColour = TheWFPrefs->GetColor(PREF_COLOR, 107);
  // A flex with no colour of its own shows the preference's.
  Expect("r = Flex[1].netcolor", std::to_string(defaultColour));
  Expect("Flex[1].color = 255 r = (Flex[1].netcolor \" \" Flex[1].color)", "255 255");
  // The vector is given in the script's axes: {1,3,-2} in mode 1 must be stored as (1, 2, 3).
  Expect("axisMode = 1 Flex[1].start = Vector(1, 3, -2) r = Flex[1].start", "{1,3,-2}");
  const Vector start = RowVectorOf(f, FlexF::StartHandle);
  EXPECT_EQ(start.x, 1);
  EXPECT_EQ(start.y, 2);
  EXPECT_EQ(start.z, 3);
  Expect("r = 1 Flex[1].start = \"up\"", "1", "No such attribute\nCan't assign to this object\n");
  // The refused assignment left the stored handle alone.
  EXPECT_EQ(RowVectorOf(f, FlexF::StartHandle).y, 2);
  Expect("Flex[1].obj = Obj[1] r = (Flex[1].obj == Obj[1])", "1");
  Expect("r = 1 Flex[1].obj = 3 r = (Flex[1].obj == Obj[1])", "1", "No such attribute\nCan't assign to this object\n");
  // The result joins the name 12, the lock, where 0.6 reads back as 1, and the visibility, 1.
  Expect("Flex[1].nm = 12 Flex[1].lock = 0.6 r = (Flex[1].nm Flex[1].lock Flex[1].isVisible)", "1211");
  Expect("r = 1 r = Flex[1].size", "none", "No such attribute\n");
  Expect("r = 1 Flex[1].Pt()", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(FlexThingTest, SeedAndWayPointsElementByElement) {
  const int f = scene.NewFlex();
  // new on the list adds a point and yields its index, first 1 and then 2, so the joined text is
  // 12.
  Expect("s = Flex[1].seed r = (new s) r = (r new s)", "12");
  // The list has 2 points, and assigning to the index just past the end appends a third.
  Expect("axisMode = 1 Flex[1].seed[3] = Vector(1, 3, -2) r = (#Flex[1].seed Flex[1].seed[3])", "3{1,3,-2}");
  // With 3 points, index 5 would leave a gap and is refused.
  Expect("r = 1 Flex[1].seed[5] = Vector(0, 0, 0)", "1", "object index out of range\nCan't assign to this object\n");
  Expect("r = 1 Flex[1].way[1] = 3", "1", "trying to assign non-vector to vertex\nCan't assign to this object\n");
  Expect("Flex[1].way[1] = Vector(5, 5, 5) r = #Flex[1].way", "1");
  // The lock stops seed points only; the script sees success.
  scene.SetInt(1, A_FLEX, f, FlexF::Lock);
  // Under the lock new still yields 4, the index a new point would have had, but the count stays 3
  // and the first point keeps x = 0, which joins to 430.
  Expect("s = Flex[1].seed r = (new s) Flex[1].seed[1] = Vector(9, 9, 9) r = (r #Flex[1].seed Flex[1].seed[1].x)", "430");
  Expect("Flex[1].way[2] = Vector(1, 1, 1) r = #Flex[1].way", "2");
  Expect("Flex[1].seed.Clear() r = #Flex[1].seed", "0");
}

TEST_F(FlexThingTest, ClonesAndTheFlexsCurves) {
  const int f = scene.NewFlex();
  scene.SetString("Road_4", A_FLEX, f, FlexF::Name);
  scene.NewCurve(-1);
  // The text joins 1 for differing IDs, the name Road_1 and the count 2: the clone keeps the stem
  // of Road_4 and takes the first free number.
  Expect("c = Flex[1].Clone() r = ((c.uniqueID != Flex[1].uniqueID) c.nm #Flex)", "1Road_12");
  // The curve made in C++ belongs to neither flex, so the scene has 2 curves, the first flex 1 and
  // its clone 0.
  Expect("l = Flex[1].curve c = new l r = ((c.flex == Flex[1]) #Flex[1].curve #Curve #Flex[2].curve)", "1120");
  // Position 1 in the flex's own list is the scene's second curve, so the two lists number their
  // curves separately.
  Expect("r = (Flex[1].curve[1] == Curve[2])", "1");
}

}  // namespace
