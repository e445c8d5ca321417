// The action dispatcher: menu commands forwarded, layouts by registry name,
// panels shown.
#include "ui/actions.h"

#include <gtest/gtest.h>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "ui/tests/actiontest.h"

namespace {

class Actions : public ActionTest {};

TEST_F(Actions, MenuCommandsGoToTheMainWindowWithoutARefresh) {
  for (int id : {40000, 40035, 51090, 52000}) {
    // Cleared for each id, so the comparison below sees that id's command alone.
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
    // No expected layout has this name, so an action that switches nothing fails the check instead
    // of passing on the previous case's result.
    scene->layoutName.Set("none");
    DoAction(scene.get(), c.id, 0);
    EXPECT_STREQ(scene->layoutName.Text(), c.layout) << c.id;
  }
  // An id outside the layout ranges leaves the layout alone.
  scene->layoutName.Set("none");
  DoAction(scene.get(), 30038, 0);
  EXPECT_STREQ(scene->layoutName.Text(), "none");
}

TEST_F(Actions, FrameMovesStayWithinTheShot) {
  // The shot must exist before its range can be set, and the edits sit between Begin and Accept.
  // The range 10 to 20 is what the cases below rely on.
  NewScene(scene.get());
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(10, A_SHOT, scene->activeShot, ShotF::Start);
  scene->SetInt(20, A_SHOT, scene->activeShot, ShotF::Stop);
  scene->Accept("range");
  const struct {
    int from, id, to;
  } cases[] = {{15, 1055, 10}, {15, 1064, 20}, {15, 1060, 14}, {10, 1060, 10},
               {15, 1063, 16}, {20, 1063, 20}, {15, 1, 15}};
  // From 15, 1055 jumps to the shot's start and 1064 to its stop, while 1060 and 1063 step one
  // frame back and on. At 10 and 20 the steps stay put, and id 1 moves nothing.
  for (auto c : cases) {
    scene->currentFrame = c.from;
    DoAction(scene.get(), c.id, 1);
    EXPECT_EQ(scene->currentFrame, c.to) << c.id << " from " << c.from;
  }
}

TEST_F(Actions, TrackerEditActionsGoToTheTrackerHook) {
  // Static, so the hook's lambda can write them without a capture.
  static int gotId = 0, gotFromKey = -1;
  TheTrackerActions = [](QilI*, int id, int fromKey) {
    // False declines the id, which lets 30028 below go on to the layout switch.
    if (id != 1070) return false;
    gotId = id, gotFromKey = fromKey;
    return true;
  };
  scene->layoutName.Set("none");
  DoAction(scene.get(), 1070, 1);
  DoAction(scene.get(), 30028, 0);  // not one of them: still a layout
  // The hook is global: it is removed before the checks so that later tests do not run through it.
  TheTrackerActions = nullptr;
  EXPECT_EQ(gotId, 1070);
  EXPECT_EQ(gotFromKey, 1);
  EXPECT_STREQ(scene->layoutName.Text(), "Camera");
}

}  // namespace
