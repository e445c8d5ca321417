// The older layout list following the main window's scene: a new scene
// takes the user's file and its first layout; an opened scene its own
// layouts, the factory file when it is from 2015.07 or older, and the
// user's file when it holds none.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "legacy/layoutlist.h"
#include "legacy/layoutview.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/vumgr.h"

namespace {

class LayoutFollowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.Enter();
    WFPStore::Create();
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    WriteTextFile(store.user + "/layout14.ini", "1 Mine\n    cam 0 0 1 1\n1 Mine B\n    top 0 0 1 1\n");
    WriteTextFile(store.support + "/layout14.ini", "1 Factory\n    front 0 0 1 1\n");
    Unsaved();
  }
  void TearDown() override {
    ProgramNewSceneHook = nullptr;
    scene.reset();
    store.Leave();
  }
  // Edits the manager took with OK but never saved.
  static void Unsaved() {
    legacy::LayoutList() = ReadLayoutText("1 Edit\n    cam 0 0 1 1\n1 Edit B\n    top 0 0 1 1\n1 Edit C\n    cam 0 0 1 1\n");
    legacy::CurrentLayoutIndex() = 2;
  }
  static std::string Names() {
    std::string out;
    for (const auto& e : legacy::LayoutList()) out += e.name + ";";
    return out;
  }
  // The scene's layout set holds these layouts only, the last one shown.
  void SceneHolds(const std::string& layouts) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ViewLayouts c;
    ViewLayouts::Open(&c);
    ASSERT_TRUE(c.set);
    for (int i = c.set->ChildCount() - 1; i >= 0; --i) c.set->DeleteChild(i);
    TheWFPStore->Accept("Viewport layout");
    for (const LayoutEntry& e : ReadLayoutText(layouts)) legacy::ShowLayout(scene.get(), e);
  }
  PrivateStoreFolders store;
  std::unique_ptr<QilI> scene;
};

TEST_F(LayoutFollowTest, ANewSceneTakesTheUsersFileAndItsFirstLayout) {
  ProgramNewSceneHook = legacy::FollowNewScene;  // as the older build installs it
  NewScene(scene.get());
  EXPECT_EQ("Mine;Mine B;", Names());
  EXPECT_EQ(0, legacy::CurrentLayoutIndex());
  std::remove((store.user + "/layout14.ini").c_str());
  Unsaved();
  legacy::CurrentLayoutIndex() = 0;
  NewScene(scene.get());
  EXPECT_EQ("Factory;", Names());
}

TEST_F(LayoutFollowTest, AnOpenedSceneBringsItsOwnLayoutsOrAFilesOnes) {
  const char* kTwo = "1 Scene A\n    cam 0 0 1 1\n2 Scene B\n    top 0 0 0.5 1\n    left 0.5 0 1 1\n";
  const struct {
    const char* layouts;
    int version;
    const char* names;
  } kCases[] = {
      {kTwo, 2502, "Scene A;Scene B;"},
      {kTwo, 1508, "Scene A;Scene B;"},
      {kTwo, 1507, "Factory;"},
      {"", 2502, "Mine;Mine B;"},
  };
  for (const auto& c : kCases) {
    SceneHolds(c.layouts);
    Unsaved();
    legacy::FollowOpenedScene(scene.get(), c.version);
    EXPECT_EQ(c.names, Names()) << c.version << " " << c.layouts;
    ASSERT_LT(static_cast<size_t>(legacy::CurrentLayoutIndex()), legacy::LayoutList().size());
  }
  // The scene's own layouts keep their panes, and the one it shows is current.
  SceneHolds(kTwo);
  legacy::FollowOpenedScene(scene.get(), 2502);
  ASSERT_EQ(1, legacy::CurrentLayoutIndex());
  const auto& panes = legacy::LayoutList()[1].panes;
  ASSERT_EQ(2u, panes.size());
  EXPECT_EQ(3, panes[1].kind);
  EXPECT_DOUBLE_EQ(0.5, panes[1].left);
}

}  // namespace
