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

class WindowClasses : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    store.Open(TestFolder(), IDOK);
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->mainWindow = Top();
  }
  void TearDown() override {
    WindowTest::TearDown();
    scene.reset();
    store.Close();
  }
  PrivateStore store;
  std::unique_ptr<QilI> scene;
};

TEST_F(WindowClasses, TheFloatingPhaseViewIsThePhaseView) {
  RegisterWindowClasses();
  HWND view = Make(OpenPhaseViewWindow(scene.get()));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(GetPhaView(view), nullptr) << "the window runs another class's procedure";
}

}  // namespace
