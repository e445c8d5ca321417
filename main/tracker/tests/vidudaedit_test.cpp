// Editing on the tiles: run ends and the animated expansion steps, the key
// toggle, the slow Control drag and the tooltip.
#include "tracker/vidudaedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Opening goes up in quarters of the run and ends on 127, closing comes down in quarters to 0. A
// run of 300 held to 120 gives 30, 60, 90, while closing 6 goes through 4.5 -> 4, 3 and 1.5 -> 2.
TEST(TileExpansion, StepsOpenAndClose) {
  struct Case {
    int run;
    bool open;
    std::vector<int> want;
  };
  const Case cases[] = {
      {300, true, {30, 60, 90, 127}},  // held to 120 frames
      {120, false, {90, 60, 30, 0}},
      {2, true, {0, 1, 2, 127}},       // halves to even: 0.5 -> 0, 1.5 -> 2
      {6, false, {4, 3, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpansionSteps(c.run, c.open), c.want) << c.run;
  // Quarters of 1 are 0.75 -> 1, 0.5 -> 0, 0.25 -> 0 and then 0.
  EXPECT_EQ(CloseOnFrameSteps(2), (std::vector<int>{1, 0, 0, 0})) << "a short run counts as 1";
  EXPECT_EQ(CloseOnFrameSteps(200), (std::vector<int>{150, 100, 50, 0})) << "no limit of 120";
}

// The position is the start less the mouse travel times the units: 10 pixels at 0.01 take 0.1 to
// 0. The same drag goes through all four calls because a change of Control must carry on from
// where the point stands, not from the press.
TEST(TileDragStep, ControlSlowsFromThePressWithoutAJump) {
  TileDrag drag;
  drag.start[0] = 0.1;
  drag.start[1] = 0.2;
  drag.units[0] = 0.01;
  drag.units[1] = 0.02;
  drag.downX = drag.downY = 50;
  double p[2];
  TileDragPosition(&drag, false, 60, 50, p);
  EXPECT_DOUBLE_EQ(p[0], 0.0);
  TileDragPosition(&drag, true, 60, 50, p);
  EXPECT_NEAR(p[0], 0.0, 1e-15) << "pressing Control does not move it";
  TileDragPosition(&drag, true, 80, 60, p);
  // The factor is 0.05 as a float widened to double. A plain 0.05 would be off by about 1.5e-10
  // here, far outside the tolerance.
  EXPECT_NEAR(p[0], -20 * 0.01 * 0.05000000074505806, 1e-15);
  EXPECT_NEAR(p[1], 0.2 - 10 * 0.02 * 0.05000000074505806, 1e-15);
  TileDragPosition(&drag, false, 80, 60, p);
  EXPECT_NEAR(p[0], -20 * 0.01 * 0.05000000074505806, 1e-15) << "nor releasing it";
}

class TileEditTest : public ::testing::Test {
protected:
  TileEditTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.mondoDepth++;  // records discarded: these tests look at the scene only
    scene.SetInt(400, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(399, A_SHOT, 0, ShotF::Stop);
    scene.activeObject = cam;
    t = scene.CreateTracker(cam.row);
    scene.SetName(t, "Tracker7");
    scene.SetEnable(t, 0, true);  // enabled from the start on
  }
  void TearDown() override { scene.mondoDepth--; }
  // The u position is 0.01 times the frame, so a test can tell from a position which frame it came
  // from.
  void Track(int from, int to) {
    for (int f = from; f <= to; ++f) scene.SetPos2D(t, f, kTileEnabled | kTileTracked, 0.01 * f, 0, true, 0);
  }
  QilI scene;
  ObjRef cam;
  int t = -1;
};

TEST_F(TileEditTest, ExpandedThisOnAKeyBeforeThreeHundredTrackedFrames) {
  Track(10, 310);
  scene.SetKey(t, 10, 0.1, 0, true);
  scene.SetPos2D(t, 10, kTileKeyMask, 0.1, 0, true, 0);  // as re-tracking leaves a key
  ASSERT_TRUE(IsTileKey(scene.GetKeyFlags(t, 10)));
  // Tracking ends at 310, so the run from the key at 10 is 300 frames long and the steps are held
  // to 120. The expansion byte is still 0, which makes this an opening.
  const int end = TileRunEnd(&scene, t, 10, 399);
  EXPECT_EQ(end, 310) << "the run ends before the untracked frame";
  EXPECT_EQ(ExpansionSteps(end - 10, GetTileByte(&scene, kTileExpandId, t, 10) == 0),
            (std::vector<int>{30, 60, 90, 127}));
  EXPECT_EQ(TileRunEnd(&scene, t, 310, 310), 310) << "at the stop";
}

TEST_F(TileEditTest, ShiftRightClickRemovesOrAddsAKey) {
  Track(20, 30);
  EXPECT_FALSE(ToggleTileKey(&scene, t, 5)) << "untracked: nothing";
  // FindKey gives a negative number where there is no key.
  EXPECT_LT(scene.FindKey(t, 5), 0);
  EXPECT_TRUE(ToggleTileKey(&scene, t, 25));
  EXPECT_GE(scene.FindKey(t, 25), 0) << "keyed at its tracked position";
  double u = 0, v = 0;
  scene.GetPos2D(t, 25, &u, &v);
  EXPECT_NEAR(u, 0.25, 1e-6);
  EXPECT_TRUE(ToggleTileKey(&scene, t, 25));
  EXPECT_LT(scene.FindKey(t, 25), 0) << "and removed again";
}

// With nothing tracked the valid range is turned round: it begins at 400, one past the stop, and
// ends at -1, one before the start, hence the two dashes. Auto key and smooth are read from the
// scene so that the test does not hang on their defaults.
TEST_F(TileEditTest, TooltipOfATrackerWithoutTrackedFrames) {
  EXPECT_EQ(BuildTileTipText(&scene, t, 0, 0, 399), "Tracker7 supervised\rValid 400--1 (0 frames, 0 keys)\rKey every " +
                                                        std::to_string(scene.GetInt(A_TRACKER, t, TrkF::AutoKey)) +
                                                        ", smooth over " +
                                                        std::to_string(scene.GetInt(A_TRACKER, t, TrkF::Smooth)));
}

}  // namespace
