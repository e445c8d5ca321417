// The View menu's playback and display items.
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"
#include "ui/shortcut.h"
#include "ui/tests/scenetest.h"

namespace {

int gAlerts = 0;

// Run sends each id to OnMenuCommand as a pick from the menu, in list order and on one scene, so
// state left by one command is the start of the next. The alert sound is swapped for a counter and
// the event log emptied before each test, so neither carries anything over from an earlier one.
class ViewMenuTest : public SceneWindowTest {
 protected:
  void SetUp() override {
    SceneWindowTest::SetUp();
    gAlerts = 0;
    oldAlert = TheAlertSound;
    TheAlertSound = [] { ++gAlerts; };
    MenuEvents().clear();
  }
  void TearDown() override {
    // Puts the saved function back, since TheAlertSound outlives the fixture and would otherwise
    // keep counting in later tests.
    TheAlertSound = oldAlert;
    SceneWindowTest::TearDown();
  }
  void Run(std::initializer_list<int> ids) {
    for (int id : ids) OnMenuCommand(scene.get(), id, kCommandFromMenu);
  }

  AlertSoundFn oldAlert = nullptr;
};

// A speed item sets the size of the rate and keeps its sign, while 40025 flips the sign. The first
// row goes 1, 2, -2, -1.
TEST_F(ViewMenuTest, SpeedItemsKeepTheDirection) {
  const struct {
    double from;
    std::vector<int> ids;
    double to;
  } cases[] = {
      {1, {40023, 40025, 40022}, -1},  // Double, Play in Reverse, Normal
      {-2, {40024}, -0.001},           // Frame-By-Frame
      {-1, {40020}, -0.25},   {0.5, {40021}, 0.5}, {-0.25, {40023}, -2}, {-2, {40022}, -1},
      {2, {40025, 40025}, 2},
  };
  for (const auto& c : cases) {
    scene->ui.pbRate = c.from;
    for (int id : c.ids) Run({id});
    EXPECT_EQ(scene->ui.pbRate, c.to) << c.from;
  }
  scene->ui.pingPong = 0;
  Run({40752});
  EXPECT_EQ(scene->ui.pingPong, 1);
}

// Bit 0x1 excludes 0x2 and 0x4, but those two can be on together: from 0x5, item 40434 drops 0x1,
// keeps 0x4 and adds 0x2, giving 0x6.
TEST_F(ViewMenuTest, NameItemsAreAPartialRadioGroup) {
  const struct {
    unsigned from;
    int id;
    unsigned to;
  } cases[] = {
      {0x2, 40435, 0x1},          // all names on clears the other two
      {0x5, 40434, 0x6},          // supervised on clears all
      {0x1, 40442, 0x4},          // selected on clears all
      {0x3, 40434, 0x1},          // supervised off leaves all names shown
      {0x1, 40435, 0x0},          // all off touches nothing else
      {0x800, 40508, 0x0},        // an ordinary flag flips
      {0x0, 40545, 0x2000},
  };
  for (const auto& c : cases) {
    scene->taffyFlags = c.from;
    Run({c.id});
    EXPECT_EQ(scene->taffyFlags, c.to) << c.id << " from " << c.from;
  }
  // Depends on the table's order, as the last row's command must be the latest event.
  EXPECT_EQ(MenuEvents().back(), "Crosshairs");
  EXPECT_EQ(scene->trackerViewFlags, scene->taffyFlags);  // what the views read
}

TEST_F(ViewMenuTest, BurnInPlacesAndContents) {
  Run({40713, 40718});  // In All, then In Camera View
  EXPECT_EQ(scene->burnWhere, 11);
  // Returns the whole value to 0, so the 9 below comes from the next two items alone.
  Run({40710});
  EXPECT_EQ(scene->burnWhere, 0);
  Run({40711, 40719});
  EXPECT_EQ(scene->burnWhere, 9);
  // The values don't follow the order of the ids: 40717 gives 1, ahead of 40715 and 40716.
  const int contents[][2] = {{40714, 0}, {40717, 1}, {40715, 2}, {40716, 3}};
  for (const auto& c : contents) {
    Run({c[0]});
    EXPECT_EQ(scene->burnWhat, c[1]);
  }
}

TEST_F(ViewMenuTest, ImageDoubleBufferAndFlags) {
  // Expected values are XORed with the starting flags, so the test holds whatever the scene's
  // defaults are.
  const unsigned before = scene->viewFlags;
  scene->playState = 1;
  Run({40081});  // Show Image while playing
  EXPECT_EQ(scene->viewFlags, before);
  scene->playState = 0;
  Run({40081});
  EXPECT_EQ(scene->viewFlags, before ^ 0x200);
  // 40081 flips 0x200 a second time, which brings the flags back to their start.
  Run({40081, 40039});  // Double Buffer never changes
  EXPECT_EQ(scene->viewFlags, before);
  EXPECT_EQ(gAlerts, 1);
  Run({40132, 40054});
  EXPECT_EQ(scene->viewFlags, before ^ 0x800 ^ 0x10);
  EXPECT_EQ(MenuEvents().back(), "ShowShadows");
}

TEST_F(ViewMenuTest, ValueItems) {
  Run({40567});
  EXPECT_EQ(scene->showPathsFor, 2);
  Run({40587});
  EXPECT_EQ(scene->timeBarBackground, 1);
  EXPECT_EQ(MenuEvents().back(), "TimebarCount");
  Run({40586});
  EXPECT_EQ(scene->timeBarBackground, 0);
  Run({40143});
  EXPECT_EQ(scene->ui.sortAlpha, 3);
  // Read first because the toggle is checked against the scene's own default; the preference must
  // follow the scene's value.
  const int group = scene->groupByColor;
  Run({40427});
  EXPECT_EQ(scene->groupByColor, !group);
  EXPECT_EQ(PrefInt(75), !group);
  const int shown = scene->showSeedKeys;
  Run({40614});
  EXPECT_EQ(scene->showSeedKeys, !shown);
}

}  // namespace
