// A camera's straight-line calibration from a script: its line store, its
// errors and the values that share one solver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scene/types/fields.h"
#include "script/straitthing.h"
#include "script/tests/scenescript.h"

namespace {

// Each test runs a small script through the base fixture and then reads back the reported errors
// and the printed value of a script variable, so a failed check shows what a script writer would
// see.
class StraitThingTest : public SceneScriptTest {
protected:
  // Puts three lines in front of the script: s becomes a new calibration of object 1 with a lens
  // field of 60 and a lens type set. Every case therefore starts without lines and with the same
  // lens. The reports are compared before the value, and both failures print the script text.
  void Expect(const std::string& script, const char* value, const char* report = "") {
    auto run = Run("s = Obj[1].Strait()\ns.lensfov = 60\ns.SetLensType(1, 16)\n" + script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

// The values are compared as printed text, and a list prints its elements side by side. The
// straight three-point case therefore gives "11", two true comparisons, while the bent one adds
// its two comparisons and gives "2". In the error cases r = 1 comes before the failing call, so
// the "1" shows that the earlier statements took effect.
TEST_F(StraitThingTest, LinesAndTheirErrors) {
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (typeof(s) s.RMSErr())", "QilStrait0", ""},
      {"s.AddPoint(Point(0.1, 0.2))\ns.AddLine()\nr = s.LineErr(0)", "0", ""},
      {"s.AddLine()\ns.AddPoint(Point(-0.5, 0))\ns.AddPoint(Point(0.5, 0))\nr = (s.LineErr(0.4) s.RMSErr())", "00", ""},
      {"s.AddLine()\ns.AddPoint(Point(-0.5, 0))\ns.AddPoint(Point(0, 0))\ns.AddPoint(Point(0.5, 0))\n"
       "r = ((s.LineErr(0) < 1e-12) (s.RMSErr() < 1e-9))",
       "11", ""},
      {"s.AddLine()\ns.AddPoint(Point(-0.5, 0))\ns.AddPoint(Point(0, 0.01))\ns.AddPoint(Point(0.5, 0))\n"
       "r = (s.LineErr(0) > 0) + (s.RMSErr() > 1)",
       "2", ""},
      // Culling: a short last line goes, a long one stays.
      {"s.AddLine()\ns.AddPoint(Point(-0.5, 0))\ns.CullLine()\nr = 1\ns.LineErr(0)", "1",
       "LineErr: no line 0 (the lines are 0 to -1)\n"},
      {"s.AddLine()\ns.AddPoint(Point(-0.5, 0))\ns.AddPoint(Point(0, 0))\ns.AddPoint(Point(0.5, 0))\ns.CullLine()\n"
       "r = (s.LineErr(0) < 1e-12)",
       "1", ""},
      // Indices outside the lines are the script's error.
      {"r = 1\ns.AddLine()\ns.LineErr(1)", "1", "LineErr: no line 1 (the lines are 0 to 0)\n"},
      {"r = 1\ns.AddLine()\ns.LineErr(-1)", "1", "LineErr: no line -1 (the lines are 0 to 0)\n"},
      {"r = 1\ns.AddLine()\ns.LineErr(1e300)", "1", "LineErr: no line 1e+300 (the lines are 0 to 0)\n"},
      // Other arguments go to the base, which knows no such method.
      {"r = 1\ns.AddPoint(0.5)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1\ns.AddLine(2)", "1", "Call, but not a function, or no member functions\n"},
      // The base's attributes and methods.
      {"s.quadratic = -0.1\nr = (s.quadratic s.distotype)", "-0.116", ""},
      {"r = 1\nq = s.nothing", "1", "No such attribute\n"},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
}

// Assigning s to t copies the script value but not the solver. The line is added through t, two of
// its points through s and the third through t, and the error is nonzero only if all three reached
// the same line.
TEST_F(StraitThingTest, CopiesShareOneSolver) {
  // The sum is 1 for e > 0, 1 for the unchanged later error, 1 for s == t and 0 for the comparison
  // with a separately made calibration, so 3. Setting s to 0 before the second LineErr drops one
  // holder, and t must keep the solver alive.
  auto run = Run(
      "s = Obj[1].Strait()\ns.lensfov = 60\ns.SetLensType(1, 16)\nt = s\nt.AddLine()\n"
      "s.AddPoint(Point(-0.5, 0))\ns.AddPoint(Point(0, 0.01))\nt.AddPoint(Point(0.5, 0))\n"
      "e = t.LineErr(0)\nsame = (s == t)\nother = (s == Obj[1].Strait())\n"
      "s = 0\nlater = t.LineErr(0)\nr = (e > 0) + (later == e) + same + other");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "3");
}

TEST_F(StraitThingTest, ItsPrintedFormNamesTheSharedSolver) {
  auto run = Run("s = Obj[1].Strait()\nt = s");
  auto* s = dynamic_cast<QilStraitThing*>(run->interp.GetGlobal("s")->Evaluate());
  auto* t = dynamic_cast<QilStraitThing*>(run->interp.GetGlobal("t")->Evaluate());
  // A failed cast gives null, so the test has to stop here before either pointer is used.
  ASSERT_TRUE(s && t);
  EXPECT_EQ(s->solver, t->solver);
  EXPECT_EQ(s->Kind(), 3);
  char text[256], expected[256];
  s->Describe(text);
  // The address differs from run to run, so the expected text is built from the solver pointer
  // itself.
  std::snprintf(expected, sizeof expected, "QilStrait %p", static_cast<void*>(s->solver));
  EXPECT_STREQ(text, expected);
  EXPECT_EQ(s->object, 0);
  TmsRef* copy = s->Clone();
  // The test takes its own reference to the clone, and the Release at the end gives it back.
  copy->AddRef();
  EXPECT_EQ(dynamic_cast<QilStraitThing*>(copy)->solver, s->solver);
  EXPECT_EQ(s->Compare(copy), 0.0);
  copy->Release();
}

}  // namespace
