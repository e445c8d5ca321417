// What start-up gives the camera view's clicks: an Alt+click links a stereo
// pair only while the simultaneous-tracking tile view is closed, so the view
// must be told when one is open.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "app/tests/apptest.h"
#include "camview/camhooks.h"
#include "platform/tests/wintest.h"
#include "tracker/panels/vidudawnd.h"

namespace {

class CamViewStartupHooks : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    RegisterWindowClasses();
    InstallAppHooks();
  }
};

TEST_F(CamViewStartupHooks, TileViewStateReachesTheCameraView) {
  const auto& hooks = TheCamViewHooks();
  ASSERT_NE(hooks.tileViewOpen, nullptr);
  EXPECT_FALSE(hooks.tileViewOpen(scene.get()));
  HWND tiles = LaunchRivadAduro(scene.get());
  ASSERT_NE(tiles, nullptr);
  Pump(20);
  EXPECT_TRUE(hooks.tileViewOpen(scene.get()));
  DestroyWindow(tiles);
  Pump(20);
  EXPECT_FALSE(hooks.tileViewOpen(scene.get()));
}

}  // namespace
