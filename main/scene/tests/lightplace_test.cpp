// The light panel's selection of a light and ray, and the two clicks that
// aim a ray: source, then target.
#include "scene/lightplace.h"

#include <gtest/gtest.h>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Drives ray placing without the panel: a test selects a light and ray, sets lightRayMode to 1,
// then hands trackers to PlaceLightRayPoint as clicks. The first click stores the source and moves
// the mode to 2, the second stores the target and returns it to 0. The selection and the mode both
// live in the scene, so the order select, arm, click matters. Each test starts with three trackers
// and one light whose two rays are still empty, with -1 for source and target.
class LightPlaceTest : public ::testing::Test {
 protected:
  LightPlaceTest() : scene(1) {}
  static void SetUpTestSuite() {
    // The preferences are global to the process, so another suite may have created them already.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    for (int& t : trackers) t = scene.CreateTracker(cam.row);
    light = CreateLight(&scene);
    for (int r = 0; r < 2; ++r) InsertLightRay(&scene, light, r);
  }
  void TearDown() override { scene.mondoDepth--; }

  QilI scene;
  ObjRef cam;
  int trackers[3] = {};
  int light = -1;
};

TEST_F(LightPlaceTest, TheSelectionNamesTheLightAndAnExistingRay) {
  struct {
    int light, ray;  // selected
    int wantLight, wantRay;
  } cases[] = {{-1, -1, -1, -1}, {0, -1, 0, -1}, {0, 1, 0, 1}, {0, 2, 0, -1} /* past the rays */};
  for (const auto& c : cases) {
    SelectLight(&scene, c.light, c.ray);
    // 99 is no valid answer, so a call that left ray unwritten would fail even where -1 is wanted.
    int ray = 99;
    EXPECT_EQ(SelectedLight(&scene, &ray), c.wantLight) << c.light << "/" << c.ray;
    EXPECT_EQ(ray, c.wantRay) << c.light << "/" << c.ray;
  }
}

TEST_F(LightPlaceTest, TwoClicksSetSourceThenTargetAndEndPlacing) {
  SelectLight(&scene, light, 1);
  scene.camDrag.lightRayMode = 1;
  PlaceLightRayPoint(&scene, trackers[2]);
  EXPECT_EQ(LightRaySource(&scene, light, 1), trackers[2]);
  EXPECT_EQ(LightRayTarget(&scene, light, 1), -1);
  EXPECT_EQ(scene.camDrag.lightRayMode, 2);
  PlaceLightRayPoint(&scene, trackers[1]);
  EXPECT_EQ(LightRayTarget(&scene, light, 1), trackers[1]);
  EXPECT_EQ(scene.camDrag.lightRayMode, 0);
  PlaceLightRayPoint(&scene, trackers[0]);  // placing has ended
  EXPECT_EQ(LightRaySource(&scene, light, 1), trackers[2]);
  EXPECT_EQ(LightRayTarget(&scene, light, 1), trackers[1]);
  EXPECT_EQ(LightRaySource(&scene, light, 0), -1) << "the other ray is untouched";
}

TEST_F(LightPlaceTest, WithoutASelectedRayAClickChangesNothing) {
  for (int selectedRay : {-1, 5}) {
    SelectLight(&scene, light, selectedRay);
    scene.camDrag.lightRayMode = 1;
    PlaceLightRayPoint(&scene, trackers[0]);
    // The mode still waits for a source, so a ray can be selected afterwards and clicked.
    EXPECT_EQ(scene.camDrag.lightRayMode, 1) << selectedRay;
    for (int r = 0; r < 2; ++r) EXPECT_EQ(LightRaySource(&scene, light, r), -1) << selectedRay;
  }
}

TEST_F(LightPlaceTest, TheSameTrackerTwiceMakesAHighlightRayKeepingItsDistance) {
  // The distance goes in while both ends are still empty, so the clicks must write the trackers
  // alone.
  SetLightRay(&scene, light, 0, -1, -1, 2.5);
  SelectLight(&scene, light, 0);
  scene.camDrag.lightRayMode = 1;
  PlaceLightRayPoint(&scene, trackers[0]);
  PlaceLightRayPoint(&scene, trackers[0]);
  EXPECT_EQ(LightRaySource(&scene, light, 0), trackers[0]);
  EXPECT_EQ(LightRayTarget(&scene, light, 0), trackers[0]);
  EXPECT_EQ(LightRayDistance(&scene, light, 0), 2.5);
}

}  // namespace
