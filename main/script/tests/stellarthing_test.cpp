// A camera's rotation solver from a script: its attributes with their
// ranges, its methods and the values that share one solver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scene/types/fields.h"
#include "script/stellarthing.h"
#include "script/tests/scenescript.h"
#include "tools/stellar.h"

namespace {

// Gives each test a shot of ten frames, 0 to 9, with five trackers on its camera. The range
// messages and the track count in the tests depend on these numbers.
class StellarThingTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    // Five trackers seen on every frame.
    for (int k = 0; k < 5; ++k) {
      const int t = scene.CreateTracker(0);
      scene.SetEnable(t, 0, true);
      // The trackers start 0.3 apart in u and all drift by 0.01 a frame, on three levels of v.
      // Tracker 4 at frame 9 is at u = 1.2 - 0.6 + 0.09 = 0.69, v = 0.
      for (int f = 0; f < 10; ++f) scene.SetPos2D(t, f, 7, 0.3 * k - 0.6 + 0.01 * f, 0.2 * (k % 3) - 0.2, true, 1);
    }
    scene.RebuildObjectTrackerLists();
  }
  // The script runs with the camera's solver already in `s` and its lens set; both the reports and
  // the text of `r` must match.
  void Expect(const std::string& script, const char* value, const char* report = "") {
    auto run = Run("s = Obj[1].Stellar()\ns.lensfov = 60\ns.SetLensType(1, 16)\n" + script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(StellarThingTest, AttributesMethodsAndTheirRanges) {
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (typeof(s) s.goes360 s.mapgx s.mapgy s.maxalternate s.targetframe)", "QilStellar025612815-1", ""},
      {"r = (s.rolloff s.weight360 s.umatchrng s.vmatchrng s.umatchrngfin s.vmatchrngfin)", "0.810.020.020.0070.007", ""},
      {"s.maxalternate = 4.6\ns.rolloff = 0.5\ns.targetframe = 8.7\nr = (s.maxalternate s.rolloff s.targetframe)", "50.59",
       ""},
      {"s.mapgx = \"wide\"\nr = s.mapgx", "256", ""},
      {"r = (s.Setup() == \"\") + (s.RMSErr() >= 0)", "2", ""},
      {"s.goes360 = 1\nr = s.Setup()", "Blips are required!", ""},
      {"s.RemoveRolling(0.5)\ns.Setup()\ns.SavePath()\ns.SaveTrk()\nr = 1", "1", ""},
      // Values that would index past the shot or the map are refused.
      {"r = 1\ns.targetframe = 10", "1", "targetframe: 10 is outside -1 to 9\n"},
      {"r = 1\ns.targetframe = -2", "1", "targetframe: -2 is outside -1 to 9\n"},
      {"r = 1\ns.mapgx = 1", "1", "mapgx: 1 is outside 2 to 8192\n"},
      {"r = 1\ns.mapgy = 1e12", "1", "mapgy: 1e+12 is outside 2 to 8192\n"},
      {"r = 1\ns.maxalternate = 22", "1", "maxalternate: 22 is outside -2000000000 to 21\n"},
      {"r = 1\ns.Match(10, 0)", "1", "Match: the frames 10 and 0 must lie in 0 to 9\n"},
      {"r = 1\ns.Match(3, -1)", "1", "Match: the frames 3 and -1 must lie in 0 to 9\n"},
      {"r = s.Match(9, 0)", "5", ""},
      {"r = 1\ns.Shear()", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1\nq = s.nothing", "1", "No such attribute\n"},
  };
  // Values side by side in parentheses join into one text: 0, 256, 128, 15 and -1 read as
  // "025612815-1". Whole-number attributes round, so 4.6 becomes 5 and 8.7 becomes 9. The refused
  // cases set `r` to 1 first, so it still has a value after the error ends the script.
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
}

TEST_F(StellarThingTest, CopiesShareOneSolver) {
  // Setting `s` to 0 drops one of the two values that share the solver, and `t` must still read
  // 0.25. A second Stellar() call compares unequal, so "0.25", 1 and 0 join to "0.2510".
  auto run = Run("s = Obj[1].Stellar()\nt = s\nt.rolloff = 0.25\nsame = (s == t)\nother = (s == Obj[1].Stellar())\n"
                 "s = 0\nr = (t.rolloff same other)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "0.2510");
  auto* t = dynamic_cast<QilStellarThing*>(run->interp.GetGlobal("t")->Evaluate());
  ASSERT_TRUE(t);
  char text[256], expected[256];
  t->Describe(text);
  // The description holds the solver's address, so the expected text has to be made at run time.
  std::snprintf(expected, sizeof expected, "QilStellar %p", static_cast<void*>(t->solver));
  EXPECT_STREQ(text, expected);
  EXPECT_EQ(t->Kind(), 3);
  EXPECT_EQ(t->solver->TrackCount(), 5);
}

}  // namespace
