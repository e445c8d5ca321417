// The views' right-click menus: the popups at their positions, what the
// views and the main window take from them, and the view actions of the
// key manager, which carry the ids of their menu items.
#include <gtest/gtest.h>
#include <strings.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "persp/permodepaint.h"
#include "platform/menu.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/keymgr.h"
#include "ui/menuinit.h"
#include "ui/panels/translate.h"
#include "ui/tests/menutexts.h"

namespace {

struct Item {
  std::string label;
  int id;
};

class RightClickMenuTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    scene = std::make_unique<QilI>(0);
    ASSERT_NE(scene->rightClickMenus, nullptr);
  }
  // The command items of a popup, submenus included, in menu order.
  std::vector<Item> Items(int popup) {
    std::vector<std::pair<int, std::string>> all;
    CollectMenuItems(GetSubMenu(scene->rightClickMenus, popup), &all);
    std::vector<Item> items;
    for (const auto& [id, label] : all)
      if (id) items.push_back({label, id});
    return items;
  }
  std::unique_ptr<QilI> scene;
};

TEST_F(RightClickMenuTest, EveryPopupSitsAtItsPosition) {
  const struct {
    int position;
    const char* title;
  } kPopups[] = {
      {kPopupPerspect, "Perspect"},        {kPopupCamView, "CamView"},
      {kPopupViewport, "Viewport"},        {kPopupCheckline, "Checkline"},
      {kPopupGreditHierGraff, "Gredit Hier Graff"}, {kPopupGreditCanvas, "Gredit Canvas"},
      {kPopupGreditHierTrax, "Gredit Hier Trax"},   {kPopupGreditYard, "Gredit Yard"},
      {kPopupGreditDummy, "Gredit Dummy"}, {kPopupPaneTypes, "Pane Types"},
      {kPopupRivadAduro, "RivadAduro"},    {kPopupTopTabber, "TopTabber"},
      {kPopupPhaserHit, "PhaserHit"},      {kPopupPhaserMiss, "PhaserMiss"},
      {kPopupSolverView, "SolverView"},    {kPopupParlune, "Parlune"},
      {kPopupUndoRedoList, "UndoRedoList"}, {kPopupGeoHAdvanced, "GeoHAdvanced"},
      {kPopupTimeBar, "Time Bar"},         {kPopupCamDummy, "Cam Dummy"},
      {kPopupAxisControl, "Axis Control"}, {kPopupKurveCorrector, "Kurve Corrector"},
      {kPopupPresetManager, "Workflow Preset Manager"},
  };
  ASSERT_EQ(GetMenuItemCount(scene->rightClickMenus), kRightClickPopupCount);
  for (const auto& p : kPopups) {
    EXPECT_EQ(ItemText(scene->rightClickMenus, p.position), p.title) << p.position;
    EXPECT_NE(GetSubMenu(scene->rightClickMenus, p.position), nullptr) << p.title;
  }
  // The history popup is filled when it opens.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(scene->rightClickMenus, kPopupUndoRedoList)), 0);
}

TEST_F(RightClickMenuTest, ASecondaryScenePartHasNoMenus) {
  QilI secondary(1);
  EXPECT_EQ(secondary.rightClickMenus, nullptr);
}

// Items the views and the main window's dispatcher rely on, by popup.
TEST_F(RightClickMenuTest, PopupsCarryTheirCommands) {
  const struct {
    int popup;
    const char* label;
    int id;
  } kItems[] = {
      {kPopupPerspect, "Lock to Current Cam.", 40100},
      {kPopupPerspect, "Rightward-Facing Object Grid", 40141},
      {kPopupPerspect, "Flex", 40217},
      {kPopupCamView, "Seed", 40199},
      {kPopupCamView, "Neural Net", 40503},
      {kPopupCamView, "On the Vertical Axis", 40209},
      {kPopupCamView, "On Z Axis, with length", 40230},
      {kPopupViewport, "Zoom to Fill", 40175},
      {kPopupViewport, "Reload Mesh", 40345},
      {kPopupCheckline, "Parallel to Y Axis", 40226},
      {kPopupGreditCanvas, "Delete Selected Keys-all", 40272},
      {kPopupGreditYard, "Delete Selected Keys(all)", 40272},
      {kPopupPaneTypes, "Splash", 40597},
      {kPopupRivadAduro, "(Locked)", 40188},
      {kPopupTopTabber, "Reset all to Factory", 40461},
      {kPopupPhaserMiss, "Clear root", 40464},
      {kPopupPhaserHit, "Set as root", 40464},
      {kPopupSolverView, "Copy All", 40491},
      {kPopupParlune, "Exit Parlune", 40535},
      {kPopupGeoHAdvanced, "Unbound", 40577},
      {kPopupTimeBar, "Go to playback end", 40641},
      {kPopupCamDummy, "Fill 200%", 40651},
      {kPopupAxisControl, "End of list", 40690},
      {kPopupKurveCorrector, "High filtering", 40738},
      {kPopupPresetManager, "Select Scene actions", 40784},
  };
  for (const auto& want : kItems) {
    bool found = false;
    for (const Item& item : Items(want.popup)) found |= item.label == want.label && item.id == want.id;
    EXPECT_TRUE(found) << want.popup << " " << want.label;
  }
  // The pane types in their menu order, one item per type that has one.
  const std::vector<Item> panes = Items(kPopupPaneTypes);
  ASSERT_EQ(panes.size(), 24u);
  EXPECT_EQ(panes.front().label, "Camera");
  EXPECT_EQ(panes[13].label, "Solve Out View");
  // The fourteen fixed creation objects; scripts' objects are appended.
  int creation = 0;
  for (const Item& item : Items(kPopupViewport)) creation += item.id == 40216 || (item.id >= 40176 && item.id <= 40182);
  EXPECT_EQ(creation, 8);
}

// The toolbar's history popup is the menus' "UndoRedoList": it holds the
// scene's undo steps when it opens.
TEST_F(RightClickMenuTest, TheUndoHistoryFillsItsPopup) {
  const bool ownStore = !TheWFPrefs;
  if (ownStore) WFPStore::Create();
  NewScene(scene.get());
  scene->FlushUndo();
  for (const char* label : {"Nudge Trackers", "Solve"}) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(!scene->GetInt(A_SCENE, ScnF::OnlySelected), A_SCENE, ScnF::OnlySelected);
    scene->Accept(label);
  }
  BuildUndoMenu(scene.get(), 0);
  HMENU popup = GetSubMenu(scene->rightClickMenus, kPopupUndoRedoList);
  ASSERT_EQ(GetMenuItemCount(popup), 2);
  EXPECT_EQ(ItemText(popup, 0), "Solve");
  EXPECT_EQ(ItemText(popup, 1), "Nudge Trackers");
  BuildUndoMenu(scene.get(), 1);  // nothing to redo
  EXPECT_EQ(GetMenuItemCount(popup), 0);
  if (ownStore) {
    scene.reset();
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
  }
}

// The right-click menus are entered among the translations at start-up and
// translated with the menus, each item under its popup's path.
TEST_F(RightClickMenuTest, TheMenusAreTranslatedUnderTheirPopupsPaths) {
  const bool ownStore = !TheWFPrefs;
  if (ownStore) WFPStore::Create();
  const std::string path = MakeTempDir("rtmenu") + "/Deutsch.csv";
  AddToolTipLanguageFile(path.c_str());
  const int32_t solver = NameHash((std::string(kRightClickMenuPath) + ".SolverView").c_str());
  WriteTextFile(path, std::to_string(solver) + ",40491,\"Alles kopieren\"\n");
  auto useLanguage = [](const char* language) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(language, kPrefTtLanguage);
    TheWFPrefs->SetInt(1, kPrefTtMenus);
    TheWFPStore->Accept("Test preference");
  };
  HMENU bar = CreatePopupMenu();
  useLanguage("Deutsch");
  BuildTranslations(bar, scene->rightClickMenus);
  HMENU popup = GetSubMenu(scene->rightClickMenus, kPopupSolverView);
  EXPECT_EQ(ItemText(popup, 2), "Alles kopieren");
  EXPECT_EQ(ItemText(popup, 0), "Home") << "no entry, unchanged";
  useLanguage("");
  BuildTranslations(bar, nullptr);
  DestroyMenu(bar);
  ClearToolTipLanguageFiles();
  if (ownStore) {
    scene.reset();
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
  }
}

// The prefix of a view action's name and the popups that hold its items.
struct ViewPrefix {
  const char* prefix;
  std::vector<int> popups;
};
const ViewPrefix kViewPrefixes[] = {
    {"Persp/", {kPopupPerspect}},
    {"Cam/", {kPopupCamView, kPopupCheckline, kPopupCamDummy}},
    {"3D/", {kPopupViewport}},
    {"Gred/", {kPopupGreditHierGraff, kPopupGreditCanvas, kPopupGreditHierTrax, kPopupGreditYard, kPopupGreditDummy}},
    {"Pane/", {kPopupPaneTypes}},
    {"Simul/", {kPopupRivadAduro}},
    {"_DO_NOT_USE_/", {kPopupTopTabber}},
    {"PhaseView/", {kPopupPhaserHit, kPopupPhaserMiss}},
    {"SolverOut/", {kPopupSolverView}},
    {"Parlune/", {kPopupParlune}},
    {"GeoHAdvanced/", {kPopupGeoHAdvanced}},
    {"TimeBar/", {kPopupTimeBar}},
    {"AxisCtl/", {kPopupAxisControl}},
    {"Zazide/", {kPopupKurveCorrector}},
    {"WFPMgr/", {kPopupPresetManager}},
};

// A view action is named after its item: it carries that item's id, and
// every item of those popups has its action. Only the perspective
// toolbar's buttons have no item (nor an id, but one button).
TEST_F(RightClickMenuTest, ViewActionsCarryTheIdsOfTheirItems) {
  int withoutItem = 0, withoutId = 0;
  for (const ViewPrefix& v : kViewPrefixes) {
    std::map<std::string, std::set<int>> byLabel;
    for (int popup : v.popups)
      for (const Item& item : Items(popup)) {
        std::string lower = item.label;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        byLabel[lower].insert(item.id);
      }
    std::set<std::string> named;
    const size_t n = strlen(v.prefix);
    for (const KeyAction& a : kBuiltinActions) {
      if (strncmp(a.name, v.prefix, n) != 0) continue;
      std::string lower = a.name + n;
      for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      named.insert(lower);
      auto it = byLabel.find(lower);
      if (it == byLabel.end()) {
        ++withoutItem;
        withoutId += a.id == 0;
        continue;
      }
      EXPECT_EQ(it->second.size(), 1u) << a.name;
      EXPECT_EQ(a.id, *it->second.begin()) << a.name;
    }
    for (const auto& [label, ids] : byLabel) EXPECT_TRUE(named.count(label)) << v.prefix << label;
  }
  // "Persp/Opaque" and "Persp/Transparent" carry the ids of their toolbar buttons.
  EXPECT_EQ(withoutItem, 25);
  EXPECT_EQ(withoutId, 23);
}

// The density shortcuts send the commands the view handles, not each other's.
TEST(PerspKeyTableTest, DensityShortcutsSendTheViewsDensityCommands) {
  std::map<std::string, int> ids;
  for (const KeyAction& a : kBuiltinActions) ids[a.name] = a.id;
  EXPECT_EQ(ids["Persp/Opaque"], kPerspOpaqueCommand);
  EXPECT_EQ(ids["Persp/Transparent"], kPerspTranspCommand);
}

}  // namespace
