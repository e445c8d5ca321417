// Unsolve on a fully solved 100-frame camera: the ranges, the tracker and
// frame minimums, the continuity walk, the clean-up with its discontinuity
// count, the solver mode and the report.
#include "tools/unsolve.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/types/datatypes.h"
#include "tools/tests/toolscene.h"

namespace {

// Starts each test with a camera whose 100 path frames all count as solved and whose solver mode
// is 0. The tests add the trackers, since the minimums depend on which frames those cover.
class UnsolveTest : public ToolSceneTest {
 protected:
  UnsolveTest() : ToolSceneTest(100) {}
  void SetUp() override {
    ToolSceneTest::SetUp();
    if (scene.GetSafeType(A_OBJ, cam.row, ObjF::SolvedPath) != DT_LIS)
      scene.NewList(DT_HEXKEY, nullptr, sizeof(HexKey), A_OBJ, cam.row, ObjF::SolvedPath);
    for (int f = 0; f < 100; ++f) {
      HexKey k{};
      k.x = f;
      k.state = 2;
      scene.Set(DT_HEXKEY, &k, sizeof k, A_OBJ, cam.row, ObjF::SolvedPath, f);
    }
    scene.SetInt(0, A_OBJ, cam.row, ObjF::SolverMode);
  }
  // A solved tracker valid on frames first .. last.
  int Tracker(int first, int last) {
    const int t = ToolSceneTest::Tracker(first, last);
    const Vector p{1, 2, 3};
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    // Unsolve lists only trackers in solve state 1, so without this the tracker would count for no
    // frame.
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    return t;
  }
  std::string Run(int count, int kind, int force, int minTrackerFrames, int minFrameTrackers) {
    return Unsolve(&scene, cam.row, UnsolveArgs{count, kind, force, minTrackerFrames, minFrameTrackers}).Text();
  }
  bool Solved(int f) {
    HexKey k{};
    scene.Get(DT_HEXKEY, &k, sizeof k, A_OBJ, cam.row, ObjF::SolvedPath, f);
    return k.state == 2;
  }
  bool TrackerSolved(int t) { return scene.GetInt(A_TRACKER, t, TrkF::SolveState) == 1; }
  int SolvedCount(int first, int last) {
    int n = 0;
    for (int f = first; f <= last; ++f) n += Solved(f);
    return n;
  }
};

TEST_F(UnsolveTest, TheLastTenFramesGoAndATrackerSeenMostlyInThemFollows) {
  for (int i = 0; i < 6; ++i) Tracker(0, 99);
  // With 90 to 99 gone this tracker keeps 85 to 89, 5 solved frames against the 20 required; the
  // other six keep 90 each.
  const int late = Tracker(85, 99);
  EXPECT_EQ(Run(10, 0, 0, 20, 3), "UNSOLVE: frame range 90 to 99: 10 frames and 1 trackers.\n");
  EXPECT_EQ(SolvedCount(0, 89), 90);
  EXPECT_EQ(SolvedCount(90, 99), 0);
  EXPECT_FALSE(TrackerSolved(late));
  Vector p{};
  scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, late, TrkF::SolvedPos);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.z, 0);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::SolverMode), 1) << "Automatic becomes Refine";
}

TEST_F(UnsolveTest, TheFirstFramesAndThePlayRangeNameTheirRange) {
  for (int i = 0; i < 4; ++i) Tracker(0, 99);
  EXPECT_EQ(Run(5, 1, 0, 10, 3), "UNSOLVE: frame range 0 to 4: 5 frames and 0 trackers.\n");
  EXPECT_EQ(SolvedCount(0, 4), 0);
  scene.playStart = 95;
  // A play range past the shot is cut to its last frame, so 95 to 200 becomes 95 to 99.
  scene.playStop = 200;
  EXPECT_EQ(Run(0, 2, 0, 10, 3), "UNSOLVE: frame range 95 to 99: 5 frames and 0 trackers.\n");
  // Ten frames are already out, so the whole shot yields 90, not 100.
  EXPECT_EQ(Run(0, 17, 0, 10, 3), "UNSOLVE: frame range 0 to 99: 90 frames and 4 trackers.\n")
      << "every tracker is left without a solved frame";
}

TEST_F(UnsolveTest, ABreakInContinuityTakesEverythingBeyondItUnlessTheShotIsASurvey) {
  // Frames 0..19 and 20..99 share only two trackers; three are needed.
  Tracker(0, 99);
  Tracker(0, 99);
  const int c = Tracker(0, 19), d = Tracker(0, 19);
  Tracker(20, 99);
  Tracker(20, 99);
  // Taking out 40 to 49 makes the walk start at 50 and go down. Frames 50 and 39 share four
  // trackers, 20 and 19 only two, so 0 to 19 go as well: 10 + 20 = 30 frames. The two trackers
  // seen only there then have no solved frame left.
  scene.playStart = 40;
  scene.playStop = 49;
  EXPECT_EQ(Run(0, 2, 0, 10, 3), "UNSOLVE: frame range 40 to 49: 30 frames and 2 trackers.\n");
  EXPECT_EQ(SolvedCount(0, 19), 0);
  EXPECT_EQ(SolvedCount(20, 39), 20);
  EXPECT_FALSE(TrackerSolved(c));
  EXPECT_FALSE(TrackerSolved(d));
}

TEST_F(UnsolveTest, ASurveyShotSkipsTheContinuityWalk) {
  Tracker(0, 99);
  Tracker(0, 99);
  Tracker(0, 19);
  Tracker(0, 19);
  Tracker(20, 99);
  Tracker(20, 99);
  scene.SetInt(1, A_SHOT, 0, ShotF::IsSurvey);
  scene.playStart = 40;
  scene.playStop = 49;
  EXPECT_EQ(Run(0, 2, 0, 10, 3), "UNSOLVE: frame range 40 to 49: 10 frames and 0 trackers.\n");
  EXPECT_EQ(SolvedCount(0, 19), 20);
}

TEST_F(UnsolveTest, ACleanUpWithForceUnsolvesTheThinAndCountsDiscontinuities) {
  Tracker(0, 99);
  Tracker(0, 99);
  Tracker(0, 49);
  Tracker(0, 49);
  Tracker(50, 99);
  Tracker(50, 99);
  // Five solved frames are below the minimum of 10, and force lets it go though no frame it sees
  // was touched. Frames 49 and 50 share two trackers where three are needed, which is the one
  // discontinuity.
  const int brief = Tracker(10, 14);
  EXPECT_EQ(Run(0, 3, 1, 10, 3),
            "UNSOLVE: 0 frames and 1 trackers.\n"
            "UNSOLVE: 1 frame/frame discontinuities detected, check graph editor.\n");
  EXPECT_FALSE(TrackerSolved(brief));
  EXPECT_EQ(SolvedCount(0, 99), 100);
  // Without force a range-less call changes no frame or tracker.
  Tracker(10, 14);
  // No range and no force skip the removal loop and the discontinuity count, so the new five-frame
  // tracker stays solved.
  EXPECT_EQ(Run(0, 3, 0, 10, 3), "UNSOLVE: 0 frames and 0 trackers.\n");
}

TEST_F(UnsolveTest, TheSolverModeBecomesARefiningOneEvenWhenNothingWasUnsolved) {
  struct Case {
    int before, after;
  };
  // Modes 7, 9 and 10 stay as they are, 2 becomes 3, and the others become 1, even 3.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 1}, Case{7, 7}, Case{9, 9}, Case{10, 10}}) {
    scene.SetInt(c.before, A_OBJ, cam.row, ObjF::SolverMode);
    Run(0, 3, 0, 10, 3);
    EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::SolverMode), c.after) << c.before;
  }
}

TEST_F(UnsolveTest, AnObjectWithoutASolvedPathIsLeftAlone) {
  // An empty path makes Unsolve return before it writes the solver mode, which is why the mode is
  // still 0 below.
  scene.Delete(100, A_OBJ, cam.row, ObjF::SolvedPath, 0);
  scene.SetInt(0, A_OBJ, cam.row, ObjF::SolverMode);
  EXPECT_EQ(Run(10, 0, 1, 10, 3), "");
  EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::SolverMode), 0);
}

}  // namespace
