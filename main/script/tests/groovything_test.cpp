// A camera's grid calibration solver from a script: its attributes, its
// methods and the values that share it.
#include <gtest/gtest.h>

#include <string>

#include "scene/types/fields.h"
#include "script/tests/scenescript.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Runs short scripts on the grid solver that a camera hands out and compares a global and the
// reported errors with expected text. SetUp gives the scene ten frames and four trackers, and
// Expect prepends the line that makes g, so the table rows hold only what follows it. The scene
// lives for a whole test and is shared by the rows of a table, while each row asks the camera for
// a solver again.
class GroovyThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    // Four trackers of a flat grid, seen on every frame.
    const double pts[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
      const int t = scene.CreateTracker(0);
      // The name carries the grid cell: the last tracker, at (1, 1), becomes Grid1x1.
      const std::string name = "Grid" + std::to_string(static_cast<int>(pts[k][0])) + "x" +
                               std::to_string(static_cast<int>(pts[k][1]));
      scene.SetString(name.c_str(), A_TRACKER, t, TrkF::Name);
      scene.SetEnable(t, 0, true);
      for (int f = 0; f < 10; ++f)
        scene.SetPos2D(t, f, 7, 0.1 * pts[k][0] + 0.01 * f, 0.1 * pts[k][1] - 0.02 * k * k, true, 1);
    }
    scene.RebuildObjectTrackerLists();
  }
  void Expect(const std::string& script, const char* value, const char* report = "") {
    auto run = Run("g = Obj[1].Groovy()\n" + script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(GroovyThingTest, AttributesAndMethods) {
  // Values in brackets are joined as text without a gap: "40.25" is mintrackers 4, rounded from
  // 3.6, followed by gridaspadj 0.25. The rows that expect a report set r before the failing
  // statement, so the 1 shows that r was left alone.
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (typeof(g) g.mintrackers g.gridaspadj)", "QilGroovy100", ""},
      {"g.mintrackers = 3.6\ng.gridaspadj = 0.25\nr = (g.mintrackers g.gridaspadj)", "40.25", ""},
      {"g.mintrackers = \"many\"\nr = g.mintrackers", "10", ""},
      {"h = g\nh.mintrackers = 2\nr = g.mintrackers", "2", ""},
      {"h = g\na = (g == h)\nb = (g == Obj[1].Groovy())\nr = (a b)", "10", ""},
      {"g.SetLensType(1, 16)\ng.mintrackers = 4\ng.GetTrackers()\nr = (g.FrameErr(0) g.RMSErr())", "00", ""},
      {"g.SetLensType(1, 16)\ng.mintrackers = 4\ng.GetTrackers()\nr = (g.FrameErr(-3) g.FrameErr(10) g.FrameErr(1e12))", "000",
       ""},
      {"g.lensfov = 90\ng.quadratic = -0.1\nr = (g.lensfov g.quadratic)", "90-0.1", ""},
      {"r = g.SavePath()", "none", ""},
      {"r = 1\ng.SetLensType(8, 16)", "1", "SetLensType: unknown lens type\n"},
      {"r = 1\ng.FrameErr()", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1\ng.Shear(2)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1\nq = g.nothing", "1", "No such attribute\n"},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
}

TEST_F(GroovyThingTest, ObjectsThatAreNotCamerasHaveNoSolver) {
  // Scripts count objects from 1, so this second object is Obj[2] beside the camera Obj[1].
  scene.NewObject(1);
  auto run = Run("r = 1\ng = Obj[2].Groovy()");
  EXPECT_EQ(Reports(*run), "Groovy: not a camera\n");
}

TEST_F(GroovyThingTest, SaveTrkMarksTheGridTrackersSolved) {
  auto run = Run("g = Obj[1].Groovy()\ng.GetTrackers()\ng.SaveTrk()");
  EXPECT_EQ(Reports(*run), "");
  for (int t = 0; t < 4; ++t) EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::SolveState), 1) << t;
}

}  // namespace
