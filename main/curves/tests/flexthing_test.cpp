// Selection items of flexes and curves: names, capabilities, deletion,
// moving, colours, rebuilding from the stored selection, and codes that
// cannot wrap onto another row.
#include "curves/access/flexthing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"

namespace {

// Each test starts from a fresh scene holding one flex, row 0, whose three seed points lie at x =
// 0, 1 and 2. Solve fills the flex's second point table and At reads either table by field, so a
// test can switch the flex from unsolved to solved and see which table an item touched.
class FlexThingTest : public ::testing::Test {
 protected:
  FlexThingTest() : scene(1) {}
  static void SetUpTestSuite() {
    // The preferences are global and outlive one suite, so they are created only when none exist
    // yet.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
    flex = scene.NewFlex();
    for (int i = 0; i < 3; ++i) scene.SetSeedPoint(flex, i, Vector{double(i), 0, 0});
  }
  // Balances the increment in SetUp before the scene is destroyed.
  void TearDown() override { scene.mondoDepth--; }
  // Writes two points at x = 10 and 11. Their count and their centroid, 10.5, differ from those of
  // the seeds, so a mix-up of the tables shows.
  void Solve() {
    for (int i = 0; i < 2; ++i) {
      const Vector p{10.0 + i, 0, 0};
      scene.Set(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::SolvedPoints, i);
    }
  }
  Vector At(int field, int i) {
    Vector v{};
    scene.Get(DT_VECTOR, &v, sizeof v, A_FLEX, flex, field, i);
    return v;
  }
  std::string Name(Thing& t) {
    Str s;
    t.GetName(s);
    return s.Text();
  }
  QilI scene;
  int flex = -1;
};

TEST_F(FlexThingTest, NamesSayThePart) {
  scene.NewFlex();  // Flex2
  const int curve = scene.NewCurve(1);
  // Rows and parts count from zero but names count from one: row 1 gives Flex2, and its part 2
  // gives Key3.
  const struct {
    int kind, row, part;
    const char* name;
  } cases[] = {
      {KIND_FLEX, 1, kFlexWhole, "Flex2"}, {KIND_FLEX, 1, kFlexStart, "Flex2.Start"},
      {KIND_FLEX, 1, kFlexEnd, "Flex2.End"}, {KIND_FLEX, 1, 2, "Flex2.Key3"},
      {KIND_CURVE, curve, -1, "Curve1"},    {KIND_CURVE, curve, 0, "Curve1.CP1"},
  };
  for (const auto& c : cases) {
    // The cast gives both branches of the conditional the common type Thing*.
    std::unique_ptr<Thing> t(c.kind == KIND_FLEX ? static_cast<Thing*>(new FlexThing(&scene, FlexThingCode(c.row, c.part)))
                                                 : new CurveThing(&scene, FlexThingCode(c.row, c.part)));
    EXPECT_EQ(Name(*t), c.name);
  }
}

TEST_F(FlexThingTest, CapabilitiesFollowThePartAndTheSolution) {
  // Solving takes the bits 0x006 from the whole flex and leaves a seed point with none, while the
  // end handles are expected to have 0x12 either way.
  const struct {
    bool solved;
    int part, caps;
  } cases[] = {{false, kFlexWhole, 0x396}, {true, kFlexWhole, 0x390}, {false, 1, 0x12},
               {true, 1, 0},               {true, kFlexStart, 0x12},   {false, kFlexEnd, 0x12}};
  for (const auto& c : cases) {
    // The cases switch between solved and unsolved in both directions, so an unsolved case must
    // first clear points left by an earlier one.
    if (c.solved) Solve();
    else if (const int n = scene.GetCount(A_FLEX, flex, FlexF::SolvedPoints)) scene.Delete(n, A_FLEX, flex, FlexF::SolvedPoints, 0);
    EXPECT_EQ(FlexThing(&scene, FlexThingCode(flex, c.part)).GetCapabilities(), c.caps) << c.solved << " " << c.part;
  }
  EXPECT_EQ(CurveThing(&scene, FlexThingCode(scene.NewCurve(flex))).GetCapabilities(), 0x10);
}

TEST_F(FlexThingTest, DeletingAPointTakesOnlyAnUnsolvedSeedPoint) {
  // The start handle is no seed point, so this must remove nothing; the count of 3 below covers
  // both this call and the delete on the solved flex.
  FlexThing(&scene, FlexThingCode(flex, kFlexStart)).Delete();
  FlexThing point(&scene, FlexThingCode(flex, 1));
  Solve();
  point.Delete();
  EXPECT_EQ(scene.GetCount(A_FLEX, flex, FlexF::SeedPoints), 3);
  // Removing both points that Solve wrote makes the flex unsolved again, so the same item can now
  // delete its seed.
  scene.Delete(2, A_FLEX, flex, FlexF::SolvedPoints, 0);
  point.Delete();
  EXPECT_EQ(scene.GetCount(A_FLEX, flex, FlexF::SeedPoints), 2);
  // The seed at x = 1 is gone and the one at x = 2 has moved down to index 1.
  EXPECT_EQ(At(FlexF::SeedPoints, 1).x, 2.0);
  EXPECT_EQ(scene.GetCount(A_FLEX), 1);
}

TEST_F(FlexThingTest, DeletingCurvesAndControlPointsKeepsTheTablesParallel) {
  const int a = scene.NewCurve(flex), b = scene.NewCurve(flex);
  scene.InsertCurvePoint(b, 0, 0);
  scene.InsertCurvePoint(b, 0, 1);
  CurveThing(&scene, FlexThingCode(b, 0)).Delete();
  EXPECT_EQ(scene.CurvePointCount(b), 1);
  // Deleting row 0 shifts curve b from row 1 to row 0. Its one remaining control point must then
  // be found under row 0, which fails if only one of the two tables loses its row.
  CurveThing(&scene, FlexThingCode(a)).Delete();
  EXPECT_EQ(scene.GetCount(A_CURVE), 1);
  EXPECT_EQ(scene.GetCount(A_CURVEVTX), 1);
  EXPECT_EQ(scene.CurvePointCount(0), 1);
}

TEST_F(FlexThingTest, MovingTheWholeFlexTurnsItAboutItsCentroid) {
  FlexThing whole(&scene, FlexThingCode(flex));
  Transform local;
  whole.GetLocalTransform(0, local);
  EXPECT_EQ(local.m[9], 1.0);  // the seed points' centroid
  // A quarter turn about z with the centroid moved to (5, 5, 0).
  whole.SetLocalTransform(0, Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 5, 0}});
  // Seed 0 lies at (-1, 0, 0) from the centroid; the turn takes that to (0, -1, 0), so it lands on
  // (5, 4, 0), and seed 2 lands opposite on (5, 6, 0).
  EXPECT_NEAR(At(FlexF::SeedPoints, 0).x, 5, 1e-12);
  EXPECT_NEAR(At(FlexF::SeedPoints, 0).y, 4, 1e-12);
  EXPECT_NEAR(At(FlexF::SeedPoints, 2).y, 6, 1e-12);
  Solve();
  // Once solved, the same item moves the solved points: with their centroid taken from 10.5 to 0,
  // the point at x = 10 goes to -0.5.
  whole.SetLocalTransform(0, TranslationTransform(0, 0, 1));
  EXPECT_NEAR(At(FlexF::SolvedPoints, 0).x, -0.5, 1e-12);
  EXPECT_NEAR(At(FlexF::SolvedPoints, 0).z, 1, 1e-12);
  EXPECT_NEAR(At(FlexF::SeedPoints, 0).y, 4, 1e-12);  // the seeds stay
  FlexThing end(&scene, FlexThingCode(flex, kFlexEnd));
  end.SetLocalTransform(0, TranslationTransform(7, 8, 9));
  end.GetLocalTransform(0, local);
  EXPECT_EQ(local.m[10], 8.0);
}

TEST_F(FlexThingTest, DefaultColourIsThePreference) {
  FlexThing t(&scene, FlexThingCode(flex));
  // No colour has been set on this flex yet, so the getter falls back to the preference until
  // SetColor stores a value.
  EXPECT_EQ(t.GetColor(), TheWFPrefs->GetColor(PREF_COLOR, 107));
  t.SetColor(0x123456);
  EXPECT_EQ(t.GetColor(), 0x123456);
  t.SetHidden(true);
  EXPECT_TRUE(t.IsHidden());
  t.SetExported(false);
  EXPECT_FALSE(t.IsExported());
}

TEST_F(FlexThingTest, TheStoredSelectionRebuildsOnlyExistingItems) {
  const int curve = scene.NewCurve(flex);
  scene.InsertCurvePoint(curve, 0, 0);
  // The flex has seeds 0 to 2 and the curve has one control point, so a code fails either by its
  // row (flex 1, curve + 1) or by its part (control point 1).
  const struct {
    int kind, code;
    bool made;
  } cases[] = {
      {KIND_FLEX, FlexThingCode(flex, 2), true}, {KIND_FLEX, FlexThingCode(1), false},
      {KIND_FLEX, -1, false},                   {KIND_CURVE, FlexThingCode(curve, 0), true},
      {KIND_CURVE, FlexThingCode(curve, 1), false}, {KIND_CURVE, FlexThingCode(curve + 1), false},
  };
  for (const auto& c : cases) {
    scene.SetInt(c.kind, A_SCENE, ScnF::SelectionKind);
    scene.SetInt(c.code, A_SCENE, ScnF::SelectionRow);
    // The caller owns the returned item, and null means that the stored kind and code name
    // nothing.
    std::unique_ptr<Thing> t(GetSelectionThing(&scene));
    EXPECT_EQ(t != nullptr, c.made) << c.kind << " " << c.code;
    if (t) {
      EXPECT_EQ(t->GetKind(), c.kind);
    }
  }
}

// Row 32768 would wrap to a negative code and its item would delete
// another row; such rows are never made and their codes name nothing.
TEST_F(FlexThingTest, RowsPast32767AreRefused) {
  // Adds rows to both tables directly and in step, so the curves are at their limit before
  // NewCurve and CloneCurve are tried.
  for (int c = 0; c < kMaxFlexRows; ++c) scene.NewNodeTab(A_CURVE, c), scene.NewNodeTab(A_CURVEVTX, c);
  EXPECT_EQ(scene.NewCurve(flex), -1);
  EXPECT_EQ(scene.CloneCurve(0), -1);
  EXPECT_EQ(scene.GetCount(A_CURVE), kMaxFlexRows);
  EXPECT_EQ(FlexThingCode(kMaxFlexRows), -1);
  EXPECT_EQ(FlexThingCode(0, 32768), -1);
  // The code here is -1, so the delete must find no row and leave the count as it was.
  CurveThing(&scene, FlexThingCode(kMaxFlexRows)).Delete();
  EXPECT_EQ(scene.GetCount(A_CURVE), kMaxFlexRows);
  // A code keeps its row above the low 16 bits: 32767 << 16 is 2147418112, which still fits a
  // signed 32-bit int, so the last row reads back unchanged.
  EXPECT_EQ(FlexThingCode(kMaxFlexRows - 1, 5) >> 16, kMaxFlexRows - 1);
}

}  // namespace
