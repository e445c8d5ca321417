// The action dispatcher: menu commands forwarded, layouts by registry name,
// panels shown.
#include "ui/actions.h"

#include <gtest/gtest.h>

#include "ui/tests/actiontest.h"

namespace {

class Actions : public ActionTest {};

TEST_F(Actions, MenuCommandsGoToTheMainWindowWithoutARefresh) {
  for (int id : {40000, 40035, 51090, 52000}) {
    Log().clear();
    DoAction(scene.get(), id, 1);
    EXPECT_EQ(Commands(main), std::to_string(id));
    EXPECT_EQ(CountMessages(WM_PAINT, main), 0);
  }
}

TEST_F(Actions, LayoutActionsSwitchToTheRegistryNameWithoutView) {
  const struct {
    int id;
    const char* layout;
  } cases[] = {{30028, "Camera"},
               {30029, "Perspective"},
               {30031, "Quad Perspective"},
               {30044, "Constrained Pts"},
               {30059, "Camera & Perspective"},
               {30066, "Graph Editor"}};
  for (auto c : cases) {
    scene->layoutName.Set("none");
    DoAction(scene.get(), c.id, 0);
    EXPECT_STREQ(scene->layoutName.Text(), c.layout) << c.id;
  }
  // An id outside the layout ranges leaves the layout alone.
  scene->layoutName.Set("none");
  DoAction(scene.get(), 30038, 0);
  EXPECT_STREQ(scene->layoutName.Text(), "none");
}

}  // namespace
