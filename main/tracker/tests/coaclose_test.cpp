// Coalescing the solved trackers closest in 3-D.
#include "tracker/coaclose.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tracker/tests/cleanupscene.h"

namespace {

// Places solved trackers on a line in front of the camera, runs CoalesceClosestTool over them and
// checks the merge count, the rows left and the result text. Run takes the committing path,
// CoalesceClosest(true); the drag test calls CoalesceClosest(false) itself inside an open hold,
// since a preview edits the scene too. Tests that loop over cases call TearDown and SetUp by hand,
// so that each case starts without trackers and row numbers start at 0.
class CoalesceClosestTest : public CleanupScene {
protected:
  // A solved pattern tracker at (x, 0, -4) of `kind` and `colour`.
  int At(double x, int kind = 0, int colour = 0) {
    // Only x varies, so the 3-D distance between two of these trackers is the difference of their
    // x values.
    const double X[3] = {x, 0, -4};
    const int t = Solved(X);
    scene.SetInt(kind, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(colour, A_TRACKER, t, TrkF::Color);
    return t;
  }
  int Run(double maxdist, int maxmerge = 100, int igncolor = 0) {
    CoalesceClosestTool tool(&scene);
    tool.maxdist = maxdist;
    tool.maxmerge = maxmerge;
    tool.igncolor = igncolor;
    const int merges = tool.CoalesceClosest(true);
    result = tool.result.Text();
    return merges;
  }
  std::string result;
};

// Distance is inclusive: 0.5 apart merges at maxdist 0.5 but not at 0.49. Kind 1 merges with 0 and
// 2 with 3, but not 1 with 2, nor 4 with 0.
TEST_F(CoalesceClosestTest, MergesByDistanceKindAndColour) {
  const struct {
    const char* name;
    std::vector<std::array<double, 3>> trackers;  // x, kind, colour
    double maxdist;
    int maxmerge, igncolor;
    // Each merge removes one tracker: three coincident ones give 2 merges and leave 1 row, or 1
    // merge and 2 rows when maxmerge is 1.
    int merges;
  } cases[] = {
      {"three coincident", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0.01, 100, 0, 2},
      {"three coincident, one merge", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0.01, 1, 0, 1},
      {"no merges asked", {{0, 0, 0}, {0, 0, 0}}, 0.01, 0, 0, 0},
      {"black and white", {{0, 1, 0}, {0, 2, 0}}, 0.01, 100, 0, 0},
      {"black and pattern", {{0, 1, 0}, {0, 0, 0}}, 0.01, 100, 0, 1},
      {"white and symmetric", {{0, 2, 0}, {0, 3, 0}}, 0.01, 100, 0, 1},
      {"planar never", {{0, 4, 0}, {0, 0, 0}}, 0.01, 100, 0, 0},
      {"exactly at maxdist", {{0, 0, 0}, {0.5, 0, 0}}, 0.5, 100, 0, 1},
      {"beyond maxdist", {{0, 0, 0}, {0.5, 0, 0}}, 0.49, 100, 0, 0},
      {"colours differ", {{0, 0, 1}, {0, 0, 2}}, 0.01, 100, 0, 0},
      {"colours ignored", {{0, 0, 1}, {0, 0, 2}}, 0.01, 100, 1, 1},
      {"one candidate", {{0, 0, 0}}, 1, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const auto& t : c.trackers) At(t[0], static_cast<int>(t[1]), static_cast<int>(t[2]));
    EXPECT_EQ(Run(c.maxdist, c.maxmerge, c.igncolor), c.merges);
    EXPECT_EQ(scene.TrackerCount(), static_cast<int>(c.trackers.size()) - c.merges);
    EXPECT_EQ(result.rfind("Merged away " + std::to_string(c.merges) + " trackers (", 0), 0u) << result;
  }
}

TEST_F(CoalesceClosestTest, OnlyTheAbsorbedTrackersAreDeleted) {
  At(0);
  At(0.001);
  ObjRef other = scene.NewObject(1);
  const int theirs = scene.CreateTracker(other.row);
  scene.SetDouble(0.25, A_TRACKER, theirs, TrkF::Error);  // marks the row
  scene.RebuildObjectTrackerLists();
  scene.activeObject = cam;
  // Selected on purpose: absorbing trackers must not delete whatever else happens to be selected
  // in another object.
  scene.SetSelected(theirs, 1);
  ASSERT_EQ(Run(0.01), 1);
  ASSERT_EQ(scene.TrackerCount(), 2);
  // The other object's selected tracker is still there, now the second row.
  EXPECT_EQ(scene.GetDouble(A_TRACKER, 1, TrkF::Error), 0.25);
}

TEST_F(CoalesceClosestTest, ZeroWeightIsOnlyForTheRun) {
  const struct {
    bool zeroBefore;
  } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    At(0), At(0);
    // Both trackers get the same prior flag, so whichever survives as row 0 must show that value
    // again after the run.
    for (int t = 0; t < 2; ++t) scene.SetInt(c.zeroBefore, A_TRACKER, t, TrkF::ZeroWeighted);
    ASSERT_EQ(Run(0.01), 1);
    EXPECT_EQ(scene.GetInt(A_TRACKER, 0, TrkF::ZeroWeighted), c.zeroBefore ? 1 : 0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, 0, TrkF::Selected), 1);  // the survivor
  }
}

TEST_F(CoalesceClosestTest, AlternateColoursDecide) {
  const int a = At(0, 0, 1), b = At(0, 0, 1);
  scene.SetInt(5, A_TRACKER, a, TrkF::AltColor);
  scene.SetInt(6, A_TRACKER, b, TrkF::AltColor);
  scene.useAlternateColors = 1;
  // The alternate colours 5 and 6 differ, so nothing merges and the same two trackers serve the
  // second run, where both have colour 1.
  EXPECT_EQ(Run(0.01), 0);
  scene.useAlternateColors = 0;
  EXPECT_EQ(Run(0.01), 1);
}

TEST_F(CoalesceClosestTest, ADistanceDragLeavesTheSceneAsItWas) {
  At(0), At(0.1), At(0.2), At(5);
  scene.mondoDepth = 0;
  scene.Begin("drag");
  scene.SetSubStart();
  CoalesceClosestTool tool(&scene);
  for (double d : {0.05, 0.1, 0.25, 0.15}) {  // each value of the drag
    // Each preview really merges rows, so without this revert the next distance would start from
    // an already reduced scene.
    scene.RevertToSubStart();
    ASSERT_EQ(scene.TrackerCount(), 4);
    tool.maxdist = d;
    tool.CoalesceClosest(false);
  }
  // Only the last value, 0.15, counts: one merge, although 0.25 came before it.
  EXPECT_EQ(scene.TrackerCount(), 3);
  EXPECT_EQ(std::string(tool.result.Text()).rfind("Would merge away 1 trackers (", 0), 0u);
  scene.Cancel();  // the release
  EXPECT_EQ(scene.TrackerCount(), 4);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::ZeroWeighted), 0);
}

}  // namespace
