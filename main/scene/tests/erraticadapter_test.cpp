// The erratic-tracker detector's set-up over a real new scene through
// QilIErraticView.
#include "scene/shots/erraticadapter.h"

#include <gtest/gtest.h>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

class ErraticAdapterTest : public ::testing::Test {
protected:
  ErraticAdapterTest() : scene(1), view(&scene) {}
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);  // as start-up does
    cam = NewScene(&scene);
    // Sets the mode explicitly, so each test starts from a known non-VR shot.
    SetVrMode(0);
  }
  // The shot's 360 VR mode, which the image preprocessor's reset writes.
  void SetVrMode(int mode) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(mode, A_SHOT, 0, ShotF::VrMode);
    scene.Accept("Change VR Mode");
  }

  QilI scene;
  QilIErraticView view;
  ObjRef cam;
};

TEST_F(ErraticAdapterTest, ReadsTheCamerasShot) {
  ErraticDetector d(&view, &cam.row);
  EXPECT_EQ(d.scene, &view);
  EXPECT_EQ(d.object, cam.row);
  EXPECT_EQ(d.shot, 0);
  EXPECT_EQ(d.width, 1920);
  EXPECT_EQ(d.height, 1080);
  EXPECT_EQ(d.isVR, 0);
  // 1920 / 1080 reduces to 16 / 9. The quotients are compared with a tolerance of a few ulps, the
  // fixed VR values below exactly.
  EXPECT_DOUBLE_EQ(d.aspect, 16.0 / 9);
  EXPECT_DOUBLE_EQ(d.invAspect, 9.0 / 16);
  EXPECT_EQ(d.firstFrame, 0);
  EXPECT_EQ(d.lastFrame, 9);

  SetVrMode(1);
  // A second detector is built after the mode change, as the test reads what the constructor takes
  // from the scene. In VR both aspects are 1 although the images are still 1920 by 1080.
  ErraticDetector vr(&view, &cam.row);
  EXPECT_EQ(vr.isVR, 1);
  EXPECT_EQ(vr.aspect, 1.0);
  EXPECT_EQ(vr.invAspect, 1.0);
}

TEST_F(ErraticAdapterTest, ShotAccessFollowsTheShots) {
  Tab<ErraticShotImages*>& sets = view.ShotAccess();
  ASSERT_EQ(sets.Count(), 1);
  // Kept across the growth of the table below, to show that the entry object itself is neither
  // moved nor replaced.
  ErraticShotImages* first = sets[0];
  // The cast has no run-time check; it relies on the view filling the table with
  // ShotErraticImages.
  EXPECT_EQ(static_cast<ShotErraticImages*>(first)->images, scene.GetShotImages(0));

  scene.Begin(QM_BEGIN_TAG);
  scene.NewCamera();  // with its own new shot
  scene.Accept("new camera");
  // ShotAccess is called again because this call brings the table up to the present number of
  // shots.
  Tab<ErraticShotImages*>& again = view.ShotAccess();
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[0], first);  // entries handed out stay valid
  EXPECT_EQ(static_cast<ShotErraticImages*>(again[1])->images, scene.GetShotImages(1));
  EXPECT_EQ(again[1]->GetWidth(), 1920);
  EXPECT_EQ(again[1]->GetHeight(), 1080);
}

}  // namespace
