// The window classes the start-up registers: each view the menus open is
// the real one, not a stand-in registered under its name.
#include "app/appentry.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/tests/apptest.h"
#include "panels/phaseview.h"
#include "platform/tests/wintest.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

class WindowClasses : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    scene->mainWindow = Top();
  }
};

TEST_F(WindowClasses, TheFloatingPhaseViewIsThePhaseView) {
  RegisterWindowClasses();
  HWND view = Make(OpenPhaseViewWindow(scene.get()));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(GetPhaView(view), nullptr) << "the window runs another class's procedure";
}

}  // namespace
