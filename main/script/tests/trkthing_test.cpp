// A tracker's script object: the objects it leads to, its positions and its
// 2-D state at the frame.
#include <gtest/gtest.h>

#include "scene/datatypes.h"
#include "script/tests/scenescript.h"

namespace {

// Tracker "t" (Trk[1]) of object row 1, hosted by the new scene's camera,
// tracked at frame 0 only and not solved, with a stored position.
class TrkThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    tracker = scene.CreateTracker(1);
    scene.SetString("t", A_TRACKER, tracker, TrkF::Name);
    scene.SetEnable(tracker, 0, true);
    scene.SetPos2D(tracker, 0, 4, 0.25, -0.5, true, 1);
    const Vector stored{1, 2, 3};
    scene.Set(DT_VECTOR, &stored, sizeof stored, A_TRACKER, tracker, TrkF::SolvedPos);
  }
  void Expect(const char* script, const char* value) {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), "") << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  int tracker = -1;
};

TEST_F(TrkThingTest, ReadsAtTheFrame) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = ((Trk[1].obj == Obj[2]) (Trk[1].illumCam == Obj[1]) (Trk[1].shot == Obj[1].shot))",
       "111"},
      {"frame = 0 r = (Trk[1].valid Trk[1].uv Trk[1].u Trk[1].v)", "1{0.25,-0.5}0.25-0.5"},
      // Past the track's end and before the shot: untracked.
      {"frame = 7 r = (Trk[1].valid Trk[1].uv)", "0{0,0}"},
      {"frame = -1 r = (Trk[1].valid Trk[1].outcome Trk[1].uv)", "00{0,0}"},
      // Unsolved: the world names give the stored position, in the
      // script's axes like it.
      {"frame = 3 axisMode = 1 r = (Trk[1].wvec Trk[1].ovec Trk[1].wy Trk[1].oz)",
       "{1,3,-2}{1,3,-2}3-2"},
      {"frame = -1 r = (Trk[1].wvec Trk[1].ovec)", "{0,0,0}{1,2,3}"},
      {"r = Trk[1].target", "none"},
      // Unsolved: nothing to project.
      {"frame = 0 r = (Trk[1].valid3d Trk[1].pu Trk[1].pv Trk[1].puv Trk[1].inFront Trk[1].fom)",
       "000{0,0}01"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

// Solved, the tracker has a world position at every frame but a negative one.
TEST_F(TrkThingTest, ASolvedTrackerHasAWorldPosition) {
  scene.SetSolvedPos3D(tracker, Vector{4, 5, 6}, 1);
  Expect("frame = 2 r = (Trk[1].valid3d Trk[1].ovec)", "1{4,5,6}");
  Expect("frame = -1 r = (Trk[1].valid3d Trk[1].wvec Trk[1].puv)", "0{0,0,0}{0,0}");
}

// The y and z lock bits change places unless the scene's axes are Z up.
TEST_F(TrkThingTest, AxisLocksAsTheSceneAxesShowThem) {
  const struct {
    int mode, locks, shown;
  } cases[] = {{0, 2, 2}, {0, 13, 13}, {1, 2, 4}, {1, 4, 2}, {2, 9, 9}, {1, 17, 1}};
  for (const auto& c : cases) {
    scene.SetInt(c.mode, A_SCENE, ScnF::AxisMode);
    scene.SetInt(c.locks, A_TRACKER, tracker, TrkF::AxisLocks);
    auto run = Run("r = Trk[1].axisAdjLock");
    EXPECT_EQ(Text(*run, "r"), std::to_string(c.shown)) << c.mode << " " << c.locks;
  }
}

// A host cycle of a damaged file leaves the tracker without a camera.
TEST_F(TrkThingTest, AHostCycleGivesNoCamera) {
  scene.NewObject(1);
  scene.SetInt(2, A_OBJ, 1, ObjF::Host);
  scene.SetInt(1, A_OBJ, 2, ObjF::Host);
  Expect("r = Trk[1].illumCam", "none");
}

}  // namespace
