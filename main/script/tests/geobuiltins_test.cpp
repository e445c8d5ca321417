/*
 * Runs short scripts that call the geometry, file name, integer list and interpolator builtins,
 * and checks the values, printed text and run-time errors they give. The geometry tests leave
 * their result in the script global `t`, which Components reads back as plain doubles and Apply
 * uses as a transform to move a point. Each table case gets its own ScriptRun, so neither
 * variables nor reports carry over to the next one. The last test builds an integer list straight
 * from C++ instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/intlistthing.h"
#include "script/tests/scriptrun.h"

namespace {

// The components of the global `t` after the script, empty when it holds
// nothing.
std::vector<double> Components(ScriptRun& run) {
  TmsRef* t = run.interp.GetGlobal("t")->Evaluate();
  std::vector<double> out;
  if (!t) return out;
  // With a null buffer GetComponents only answers how many values there are: 2 for a point, 3 for
  // a vector, 12 for a transform. The buffer must have that size before the second call fills it.
  out.resize(static_cast<size_t>(t->GetComponents(nullptr)));
  t->GetComponents(out.data());
  return out;
}

// p as a row through the transform: p R + P.
std::vector<double> Apply(const std::vector<double>& m, const std::vector<double>& p) {
  std::vector<double> out(3);
  // m is three rows of three, then the position in elements 9 to 11. For Mangle(1) the second row
  // is {0,0,-1} and the third {0,1,0}, so {1,2,3} gives y = 3 * 1 = 3 and z = 2 * -1 = -2.
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
  return out;
}

TEST(GeometryBuiltinsTest, TransformsMovePoints) {
  // The rotations pin the sense of a positive angle: X goes to Y about Z, Y to Z about X, Z to X
  // about Y. Mode 2 swaps Y and Z, so Mangle and Demangle agree there; in mode 1 they differ in
  // sign.
  const struct {
    const char* script;
    std::vector<double> point, moved;
  } cases[] = {
      {"t = RotZ(90)", {1, 0, 0}, {0, 1, 0}},
      {"t = RotX(90)", {0, 1, 0}, {0, 0, 1}},
      {"t = RotY(90)", {0, 0, 1}, {1, 0, 0}},
      {"t = Mangle(1)", {0, 0, 1}, {0, 1, 0}},
      {"t = Mangle(1)", {1, 2, 3}, {1, 3, -2}},
      {"t = Demangle(1)", {0, 1, 0}, {0, 0, 1}},
      {"t = Mangle(2)", {1, 2, 3}, {1, 3, 2}},
      {"t = Demangle(2)", {1, 2, 3}, {1, 3, 2}},
      {"t = Mangle(0)", {1, 2, 3}, {1, 2, 3}},
      {"t = Mangle(-1)", {1, 2, 3}, {1, 2, 3}},  // no scene: Z up
      {"t = Offset(Vector(5, 6, 7))", {1, 2, 3}, {6, 8, 10}},
      {"t = Transform(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(5, 6, 7))", {1, 2, 3}, {6, 8, 10}},
      {"t = Transform(2)", {1, 2, 3}, {2, 4, 6}},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    run.Output(c.script);
    // The streamed text is evaluated only when the check fails, and then there is a box to read.
    EXPECT_TRUE(run.reports.boxes.empty()) << c.script << ": " << run.reports.boxes[0];
    const std::vector<double> m = Components(run);
    // Apply reads up to m[11], so a result of any other size has to end the test here.
    ASSERT_EQ(m.size(), 12u) << c.script;
    const std::vector<double> got = Apply(m, c.point);
    // The cosine of 90 degrees is about 6e-17 in doubles, not 0, hence the tolerance.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], c.moved[j], 1e-12) << c.script << " axis " << j;
  }
}

// A mode outside -1..2 reached the axis-mode conversion's assertion: it is
// taken as Z up with a run-time error.
TEST(GeometryBuiltinsTest, BadCallsAndModes) {
  // Bad arguments to RotX, RotY, Offset and Mangle are reported as a failed call, while Point,
  // Vector and Transform give nothing without a report (a null `report`).
  const struct {
    const char* script;
    int components;
    const char* report;
  } cases[] = {
      {"t = Mangle(7)", 12, "Axis mode 7 in Mangle is not 0, 1 or 2; Z up is used."},
      {"t = Demangle(-2)", 12, "Axis mode -2 in Demangle is not 0, 1 or 2; Z up is used."},
      {"t = RotX()", 0, "Call, but not a function, or no member functions"},
      {"t = RotY(\"9\")", 0, "Call, but not a function, or no member functions"},
      {"t = Offset(3)", 0, "Call, but not a function, or no member functions"},
      {"t = Mangle(null)", 0, "Call, but not a function, or no member functions"},
      {"t = Point(1, \"2\")", 0, nullptr},
      {"t = Point(1, 2)", 2, nullptr},
      {"t = Vector(1, 2)", 0, nullptr},
      {"t = Vector(1, 2, 3)", 3, nullptr},
      {"t = Transform(Vector(1, 0, 0))", 0, nullptr},
      {"t = Transform(Vector(1, 0, 0), Vector(0, 1, 0), 3, Vector(5, 6, 7))", 0, nullptr},
      {"t = Transform(\"2\")", 0, nullptr},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    run.Output(c.script);
    // Checked for the reporting cases too: a bad axis mode is reported and still yields a full
    // transform.
    EXPECT_EQ(static_cast<int>(Components(run).size()), c.components) << c.script;
    if (!c.report) {
      EXPECT_TRUE(run.reports.boxes.empty()) << c.script << ": " << run.reports.boxes[0];
      continue;
    }
    ASSERT_EQ(run.reports.boxes.size(), 1u) << c.script;
    EXPECT_NE(run.reports.boxes[0].find(c.report), std::string::npos) << run.reports.boxes[0];
  }
  // The bad mode still gives the identity.
  ScriptRun run;
  run.Output("t = Mangle(7)");
  EXPECT_EQ(Components(run), std::vector<double>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(GeometryBuiltinsTest, FileNamesIntegerListsAndTheInterpolator) {
  // A number keeps its zero padding and grows when it must: 0099 becomes 0100, 999 becomes 1000,
  // and a name without digits gains a 1. Renumbering with -1 leaves the name alone, and 2.5 counts
  // as 2.
  const struct {
    const char* script;
    const char* output;
    const char* report;
  } cases[] = {
      {"IncrementFileName(\"shot0099.png\") \" \" IncrementFileName(\"shot.png\") \" \" "
       "IncrementFileName(\"a999.tif\") \" \" IncrementFileName(\"take12\")",
       "shot0100.png shot1.png a1000.tif take13", nullptr},
      {"RenumberFileName(\"img_0007.exr\", 12) \" \" RenumberFileName(\"img_0007.exr\", 123456) \" \" "
       "RenumberFileName(\"img_0007.exr\", -1) \" \" RenumberFileName(\"img_0007.exr\", 2.5)",
       "img_0012.exr img_123456.exr img_0007.exr img_0002.exr", nullptr},
      {"\"[\" IncrementFileName() IncrementFileName(null) IncrementFileName(\"\") RenumberFileName(\"a1\") "
       "RenumberFileName(\"a1\", null) \"]\"",
       "[]", nullptr},
      {"m = IdentityMap(3) #m \" \" m[2] \" \" typeof(m) \" \" #IdentityMap(0) #IdentityMap(-4) \" \" "
       "for (x in m) x end",
       "3 2 QilIntList 00 123", nullptr},
      {"m = IdentityMap(3) typeof(m[0])", "null", "object index out of range"},
      {"m = IdentityMap(3) m[4]", "", "object index out of range"},
      {"m = IdentityMap(2) m[1] = 5", "", "Can't change object list's element"},
      {"typeof(IdentityMap(\"3\")) typeof(SplineInterpolator(1, 2))", "nullSplineInterpolator", nullptr},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    EXPECT_EQ(run.Output(c.script), c.output) << c.script;
    if (!c.report) {
      EXPECT_TRUE(run.reports.boxes.empty()) << c.script << ": " << run.reports.boxes[0];
      continue;
    }
    // More than one report is accepted here; only the first is compared.
    ASSERT_GE(run.reports.boxes.size(), 1u) << c.script;
    EXPECT_NE(run.reports.boxes[0].find(c.report), std::string::npos) << run.reports.boxes[0];
  }
}

TEST(GeometryBuiltinsTest, IntegerListFromZeroBasedValues) {
  Tamsel interp(nullptr, 1);
  const int zeroBased[3] = {0, 4, 9};
  // The holders are declared after the interpreter, so they let go of their values before it is
  // destroyed.
  TmsHold list(NewQilIntListThing(&interp, zeroBased, 3, 1));
  ASSERT_EQ(list->ObjectCount(), 3);
  TmsHold copy(list->Clone());
  for (int i = 1; i <= 3; ++i) {
    TmsHold a(list->ObjectAt(i, 1)), b(copy->ObjectAt(i, 1));
    // Values are stored from zero but read from one, and so are the indexes: 0, 4, 9 read as 1, 5,
    // 10 at 1, 2, 3.
    EXPECT_EQ(a->ToDouble(), zeroBased[i - 1] + 1);
    EXPECT_EQ(b->ToDouble(), zeroBased[i - 1] + 1);
  }
  EXPECT_EQ(list->Compare(list.get()), 0);
  // The clone has equal elements and still compares as different, so equal contents alone do not
  // make two lists equal.
  EXPECT_NE(list->Compare(copy.get()), 0);
}

}  // namespace
