// The view following the scene at its set-up: "Stay Locked to Host" and
// "Pan To Follow" onto trackers, a moving object, or nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

// A window-less view at the origin looking along -z, 90 degrees across.
class PerspFollowTest : public ::testing::Test {
 protected:
  PerspFollowTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, view->viewLocation);
    view->lockObject = -1;
    view->fov = 2 * std::atan(1.0);
    view->clientWidth = 100, view->clientHeight = 50;
    view->panToFollow = 1;
    view->offset2D[0] = 0.7, view->offset2D[1] = -0.3;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(2, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override { scene.mondoDepth--; }
  void Pose(ObjRef o, int frame, double x, double y, double z) {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}};
    key.state = 2;
    scene.SetObjPose(o, frame, &key, kPathSeed);
  }
  int Solved(double x, double y, double z) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, Vector{x, y, z}, 1);
    scene.SetSelected(t, 1);
    return t;
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspFollowTest, StayLockedToHostMovesTheLockToTheActiveObject) {
  const ObjRef moving = scene.NewObject(1);
  int64_t id = 0;
  scene.Get(DT_LONG, &id, 8, A_OBJ, moving.row, ObjF::UniqueId);
  const struct {
    int lock, toHost, wantLock;
  } cases[] = {{cam.row, 1, moving.row}, {cam.row, 0, cam.row}, {-1, 1, -1}};
  for (const auto& c : cases) {
    view->lockObject = c.lock, view->lockToHost = c.toHost, view->restoreLockRuid = 0;
    scene.activeObject = moving;
    view->FollowHost();
    EXPECT_EQ(view->lockObject, c.wantLock) << c.lock << " " << c.toHost;
    EXPECT_EQ(view->restoreLockRuid, c.wantLock == moving.row ? id : 0);
  }
}

TEST_F(PerspFollowTest, NothingSelectedOrEverythingBehindLeavesTheOffset) {
  EXPECT_FALSE(view->PanToFollow(0));
  Solved(1, 1, 3);  // behind the camera
  EXPECT_FALSE(view->PanToFollow(0));
  EXPECT_EQ(view->offset2D[0], 0.7);
  EXPECT_EQ(view->offset2D[1], -0.3);
  view->panToFollow = 0;
  Solved(1, 0, -2);
  EXPECT_FALSE(view->PanToFollow(0));
}

// Solved trackers at their projections (y times the view's w / h), their mean.
TEST_F(PerspFollowTest, SelectedTrackersPanToTheirMeanProjection) {
  Solved(1, 0.25, -2);
  Solved(-0.5, 0, -1);
  Solved(0, 0, 5);  // behind: left out
  ASSERT_TRUE(view->PanToFollow(0));
  EXPECT_NEAR(view->offset2D[0], (0.5 - 0.5) / 2, 1e-12);
  EXPECT_NEAR(view->offset2D[1], (0.25 + 0) / 2, 1e-12);
}

// An unsolved tracker's 2-D position, scaled as the locked view shows it:
// y by -(w / h) / aspect; an unfinished forward tracker takes its last
// tracked frame before the frame.
TEST_F(PerspFollowTest, ATwoDimensionalTrackerPansToItsImagePosition) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  scene.SetPos2D(t, 2, 7, 0.4, 0.2, false, 1);
  scene.SetSelected(t, 1);
  for (int frame : {2, 5}) {
    view->offset2D[0] = view->offset2D[1] = 0;
    ASSERT_TRUE(view->PanToFollow(frame)) << frame;
    EXPECT_NEAR(view->offset2D[0], 0.4, 1e-6) << frame;  // stored as floats
    EXPECT_NEAR(view->offset2D[1], -0.2, 1e-6) << frame;
  }
  view->offset2D[0] = 0;
  EXPECT_FALSE(view->PanToFollow(1));  // nothing tracked before
}

// A moving object is followed at the frame given (a preview movie's frame),
// not at the scene's frame.
TEST_F(PerspFollowTest, AMovingObjectIsFollowedAtTheFrameDrawn) {
  const ObjRef moving = scene.NewObject(1);
  for (int f = 0; f < 4; f++) Pose(moving, f, 0.5 * f, 0, -1);
  std::unique_ptr<Thing> item(MakeCheckedThing(&scene, KIND_OBJECT, moving.row));
  SelectThing(&scene, item.get());
  scene.currentFrame = 0;
  ASSERT_TRUE(view->PanToFollow(3));
  EXPECT_NEAR(view->offset2D[0], 1.5, 1e-12);
  EXPECT_NEAR(view->offset2D[1], 0, 1e-12);
}

}  // namespace
