// The window classes the start-up registers: each view the menus open is
// the real one, not a stand-in registered under its name.
#include "app/appentry.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "app/tests/apptest.h"
#include "graph/editor/gredit.h"
#include "panels/phaseview.h"
#include "persp/perspect.h"
#include "platform/macwindow.h"
#include "platform/window.h"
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

// A floating view reads to a screen reader as its pane does: a canvas named
// as the layouts name it, not an unnamed panel.
TEST_F(WindowClasses, FloatingViewsReadAsCanvasesNamedAsTheirPanes) {
  RegisterWindowClasses();
  const struct {
    const char* name;
    HWND (*open)(QilI*);
  } kViews[] = {{"Perspective", OpenFloatingPerspective},
                {"Graph Editor", [](QilI* s) { return LaunchFloatingGredit(s); }},
                {"Phase View", OpenPhaseViewWindow}};
  for (const auto& v : kViews) {
    SCOPED_TRACE(v.name);
    HWND view = Make(v.open(scene.get()));
    ASSERT_NE(view, nullptr);
    AtkObject* acc = gtk_widget_get_accessible(view->nsView);
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_CANVAS);
    EXPECT_STREQ(atk_object_get_name(acc), v.name);
    DestroyWindow(view);
  }
}

}  // namespace
