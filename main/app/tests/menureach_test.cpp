// No item of the menu bar is silent: an item whose command has no handler
// is greyed when the bar opens.
#include "app/menureach.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/tests/apptest.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/menuinit.h"

namespace {

constexpr int kMainMenu = 101;

struct Item {
  UINT id = 0, state = 0;
  HMENU sub = nullptr;
  bool separator = false;
  std::string title;
};

Item ItemAt(HMENU menu, int pos) {
  char text[256] = "";
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_STATE;
  info.dwTypeData = text;
  info.cch = sizeof text;
  Item it;
  if (!GetMenuItemInfo(menu, pos, TRUE, &info)) return it;
  it.id = info.wID;
  it.state = info.fState;
  it.sub = info.hSubMenu;
  it.separator = (info.fType & MFT_SEPARATOR) != 0;
  it.title = text;
  return it;
}

// Calls `visit` with every command item (no submenu, no separator) and the
// path of menu titles that leads to it.
template <typename F>
void ForEachCommand(HMENU menu, const std::string& path, F visit, int depth = 0) {
  if (depth > 8) return;
  for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
    const Item it = ItemAt(menu, pos);
    if (it.separator) continue;
    if (it.sub) ForEachCommand(it.sub, path + it.title + " > ", visit, depth + 1);
    else visit(it, path + it.title);
  }
}

class MenuReach : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    scene->mainWindow = Top();
    bar = LoadMenu(nullptr, kMainMenu);
    ASSERT_NE(bar, nullptr);
    SetMenu(scene->mainWindow, bar);
    InstallMenuCommandRuns(MenuCommandRuns);
  }
  void TearDown() override {
    InstallMenuCommandRuns(nullptr);
    SetMenu(scene->mainWindow, nullptr);
    DestroyMenu(bar);
    AppSceneTest::TearDown();
  }
  HMENU bar = nullptr;
};

TEST_F(MenuReach, EveryEnabledItemOfTheMenuBarRunsCodeOfItsOwn) {
  // Twice: the second opening sets the check marks again, which must not
  // bring a greyed item back.
  for (int opening = 0; opening < 2; ++opening) {
    OnInitMenu(scene.get(), bar);
    std::string silent;
    int enabled = 0;
    ForEachCommand(bar, "", [&](const Item& it, const std::string& path) {
      if (it.state & MFS_GRAYED) return;
      ++enabled;
      if (!MenuCommandRuns(it.id)) silent += "\n  " + path + " (" + std::to_string(it.id) + ")";
    });
    EXPECT_TRUE(silent.empty()) << "enabled items that run nothing:" << silent;
    EXPECT_GT(enabled, 100) << "the commands that have landed stay enabled";
  }
}

// The assistant's helper items do nothing here, but the assistant snoops on
// them: they stay enabled so their command notes reach it.
TEST_F(MenuReach, TheParluneHelpersStayEnabled) {
  OnInitMenu(scene.get(), bar);
  std::vector<std::string> helpers;
  ForEachCommand(bar, "", [&](const Item& it, const std::string& path) {
    if (it.id < 40530 || it.id > 40535) return;
    helpers.push_back(path);
    EXPECT_FALSE(it.state & MFS_GRAYED) << path;
  });
  EXPECT_EQ(helpers, (std::vector<std::string>{
                         "Window > Parlune helpers > Listen", "Window > Parlune helpers > Don't listen",
                         "Window > Parlune helpers > Talk", "Window > Parlune helpers > Don't talk",
                         "Window > Parlune helpers > Minimize Parlune", "Window > Parlune helpers > Exit Parlune"}));
}

TEST_F(MenuReach, TheDynamicRangesRunAndTheGapsBetweenThemDoNot) {
  const struct {
    UINT id;
    bool runs;
  } cases[] = {{50000, true},  {51000, true},  {51079, true},  {51150, true},  {51299, true}, {51300, false},
               {51400, true},  {51499, true},  {51500, false}, {52000, true},  {54999, true}, {55000, false},
               {56000, true},  {56099, true},  {56100, false}, {40000, false}, {39999, false}, {40809, false}};
  for (auto c : cases) EXPECT_EQ(MenuCommandRuns(c.id), c.runs) << c.id;
}

}  // namespace
