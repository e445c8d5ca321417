// The interface state kept with a scene: the keys round-trip through a saved
// and reopened file, keys of the wrong type or missing leave their members,
// one view flag stays the session's, node scratch values come back only on
// nodes that exist, and the restore applies the play range, time bar and
// panel of the file.
#include "scene/viewstate.h"

#include <cmath>
#include <cstring>

#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"
#include "scene/nodetab.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/tests/scenefilesfixture.h"
#include "script/scenesource.h"

namespace {

QilI* gCurrent = nullptr;

// The windows above the scene, as a test sees them.
struct FakeUi {
  bool panelOpen = true;
  bool timeBar = true;
  int timeBarReloads = 0;
  int closedPanels = 0;
  int roomPanel = -1;
} gUi;

ViewStateHook FakeHook() {
  ViewStateHook h;
  h.panelOpen = [](QilI*) { return gUi.panelOpen; };
  h.timeBarExists = [](QilI*) { return gUi.timeBar; };
  h.showTimeBar = [](QilI*, int show) { gUi.timeBar = show != 0; };
  h.reloadTimeBar = [](QilI*) { gUi.timeBarReloads++; };
  h.closePanel = [](QilI*) {
    gUi.panelOpen = false;
    gUi.closedPanels++;
  };
  h.changeRoomForPanel = [](QilI*, int panel, int) { gUi.roomPanel = panel; };
  return h;
}

class ViewStateTest : public scenefiles::SceneFilesTest {
protected:
  void SetUp() override {
    SceneFilesTest::SetUp();
    gCurrent = &*scene;
    InstallSceneSource([]() -> Scene* { return gCurrent; });
    InstallViewStateHook(FakeHook());
    InstallSceneSaveHook({SaveInterfaceState});
    gUi = FakeUi();
    LoadInterfaceState(&*scene, 0);
  }
  void TearDown() override {
    InstallSceneSaveHook({});
    InstallViewStateHook({});
    InstallSceneSource(nullptr);
    gCurrent = nullptr;
    SceneFilesTest::TearDown();
  }
  WFPreset* MainPreset() { return SceneWindowStatePreset(kMainWindowMenuId, 0, 0); }
  // Changes the main window's preset inside a store change.
  template <class F>
  void EditPreset(F f) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    f(MainPreset());
    TheWFPStore->Accept("test");
  }
  std::string SaveAndReopen(const char* name) {
    scene->fileName = Path(name).c_str();
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
    const std::string p = Path(name);
    scene.reset();
    scene.emplace(0);
    gCurrent = &*scene;
    EXPECT_EQ(OpenSceneFile(&*scene, p.c_str(), 0), 1);
    RestoreSceneViewState(&*scene, 0);
    return p;
  }
};

TEST_F(ViewStateTest, SaveAndReopenKeepsTheInterfaceState) {
  scene->ui.pbRate = 0.5;
  scene->ui.pingPong = 1;
  scene->ui.safeMask = int64_t(1) << 40;
  scene->ui.exportSelectedId = 0x123456789abLL;
  scene->ui.customGrid[9] = 2.5;
  scene->groupByColor = 1;
  scene->taffyFlags = 0x81;
  scene->layoutName = "Quad";
  TheToolSettings.spnSize = 3.25;
  TheToolSettings.lidarAxisMode = 2;
  gUi.timeBar = false;
  gUi.panelOpen = false;
  SaveAndReopen("ui.qmf");
  TheToolSettings = ToolSettings();

  // The tool settings are process-wide: reset above, back from the file.
  LoadInterfaceState(&*scene, 1);
  EXPECT_DOUBLE_EQ(scene->ui.pbRate, 0.5);
  EXPECT_EQ(scene->ui.pingPong, 1);
  EXPECT_EQ(scene->ui.safeMask, int64_t(1) << 40);
  EXPECT_EQ(scene->ui.exportSelectedId, 0x123456789abLL);
  EXPECT_DOUBLE_EQ(scene->ui.customGrid[9], 2.5);
  EXPECT_EQ(scene->groupByColor, 1);
  EXPECT_EQ(scene->taffyFlags, 0x81u);
  EXPECT_STREQ(scene->layoutName.Text(), "Quad");
  EXPECT_DOUBLE_EQ(TheToolSettings.spnSize, 3.25);
  EXPECT_EQ(TheToolSettings.lidarAxisMode, 2);
}

TEST_F(ViewStateTest, TimeBarAndPanelComeBackAsSaved) {
  gUi.timeBar = false;
  gUi.panelOpen = false;
  SaveAndReopen("hidden.qmf");
  gUi = FakeUi();  // a fresh window with the time bar and a panel
  RestoreSceneViewState(&*scene, 0);
  EXPECT_FALSE(gUi.timeBar);
  EXPECT_FALSE(gUi.panelOpen);
  const int panel = scene->GetInt(A_SCENE, ScnF::ViewState);
  EXPECT_EQ(gUi.roomPanel, panel < 0 ? 9 : panel);
}

TEST_F(ViewStateTest, WithoutViewStateTheTimeBarShows) {
  gUi.timeBar = false;
  RestoreSceneViewState(&*scene, 0);
  EXPECT_TRUE(gUi.timeBar);
  EXPECT_EQ(gUi.closedPanels, 0);
}

// A time bar already shown (a new scene after the start's empty one) takes
// the new scene's state, so it shows the new shot rather than the old scale;
// one shown anew loads it as it is made.
TEST_F(ViewStateTest, AShownTimeBarReloadsItsStateForTheNewScene) {
  RestoreSceneViewState(&*scene, 0);
  EXPECT_EQ(gUi.timeBarReloads, 1);
  gUi.timeBar = false;
  RestoreSceneViewState(&*scene, 0);
  EXPECT_TRUE(gUi.timeBar);
  EXPECT_EQ(gUi.timeBarReloads, 1);
}

TEST_F(ViewStateTest, NoSavedRangePlaysTheWholeShot) {
  scene->mondoDepth++;
  scene->SetInt(-1, A_SCENE, ScnF::PlayStartAtSave);
  scene->SetInt(7, A_SCENE, ScnF::PlayEndAtSave);
  scene->mondoDepth--;
  RestoreSceneViewState(&*scene, 0);
  EXPECT_EQ(scene->playStart, scene->activeShotStart);
  EXPECT_EQ(scene->playStop, scene->activeShotStop);

  scene->mondoDepth++;
  scene->SetInt(2, A_SCENE, ScnF::PlayStartAtSave);
  scene->mondoDepth--;
  RestoreSceneViewState(&*scene, 0);
  EXPECT_EQ(scene->playStart, 2);
  EXPECT_EQ(scene->playStop, 7);
}

TEST_F(ViewStateTest, ValuesOfTheWrongTypeOrMissingLeaveMembers) {
  scene->ui.pbRate = 1.5;
  scene->ui.safeMask = 9;
  scene->ui.pingPong = 4;
  EditPreset([](WFPreset* p) {
    p->PutValue(WFValue::NewStr("pbrate", "2"));
    p->PutValue(WFValue::NewDbl("safe_mask", 3));  // a double where a 64-bit value belongs
  });
  EditPreset([](WFPreset* p) {
    const int i = p->FindValue("pingpong");
    if (i >= 0) p->DeleteValue(i);
  });
  LoadInterfaceState(&*scene, 1);
  EXPECT_DOUBLE_EQ(scene->ui.pbRate, 1.5);
  EXPECT_EQ(scene->ui.safeMask, 9);
  EXPECT_EQ(scene->ui.pingPong, 4);
}

// A scene's playback rate is one the player can play, or the rate stays as
// it was: at 0 playback would spin on one frame.
TEST_F(ViewStateTest, ARateThePlayerCannotPlayLeavesTheRate) {
  const struct {
    double stored, expected;
  } kCases[] = {{0.0, 1.5}, {-0.0, 1.5}, {std::nan(""), 1.5}, {HUGE_VAL, 1.5}, {-HUGE_VAL, 1.5},
                {4.9e-324, 1.5}, {-1e-310, 1.5},
                // Past the play menu's speeds, kept as stored.
                {2.5, 2.5}, {-0.0001, -0.0001}, {1.7976931348623157e308, 1.7976931348623157e308},
                {-23.976, -23.976}, {-0.25, -0.25}, {0.001, 0.001}};
  for (const auto& c : kCases) {
    scene->ui.pbRate = 1.5;
    EditPreset([&](WFPreset* p) { p->PutValue(WFValue::NewDbl("pbrate", c.stored)); });
    LoadInterfaceState(&*scene, 1);
    EXPECT_EQ(scene->ui.pbRate, c.expected) << c.stored;
  }
}

TEST_F(ViewStateTest, BrushSettingsReadFromASceneStayWithinTheirLimits) {
  const double nan = std::nan("");
  const struct {
    const char* key;
    double stored;
    double expected;
  } kCases[] = {
      {"g.fuzrad", 0, 1},           {"g.fuzrad", 1e6, 1000},     {"g.fuzrad", nan, 40},
      {"g.fuzstr", -5, 0},          {"g.fuzstr", 250, 100},      {"g.fuzflow", 1e6, 2},
      {"g.fuzflow", -1, 0},         {"g.fuzflow", nan, 1},       {"g.soften_range", 0, 1e-8},
      {"g.soften_range", 1e300, 1e8}, {"g.relaxkernel", 0, 1}, {"g.relaxkernel", 99, 50},
      {"g.fuzrad", 123.5, 123.5},
  };
  for (const auto& c : kCases) {
    TheToolSettings.fuzRad = 40;
    TheToolSettings.fuzStr = 100;
    TheToolSettings.fuzFlow = 1;
    TheToolSettings.softenRange = 10;
    TheToolSettings.relaxKernel = 1;
    EditPreset([&](WFPreset* p) { p->PutValue(WFValue::NewDbl(c.key, c.stored)); });
    LoadInterfaceState(&*scene, 1);
    const double got = std::strcmp(c.key, "g.fuzrad") == 0         ? TheToolSettings.fuzRad
                       : std::strcmp(c.key, "g.fuzstr") == 0        ? TheToolSettings.fuzStr
                       : std::strcmp(c.key, "g.fuzflow") == 0       ? TheToolSettings.fuzFlow
                       : std::strcmp(c.key, "g.soften_range") == 0  ? TheToolSettings.softenRange
                                                                    : TheToolSettings.relaxKernel;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.key << " " << c.stored;
    EditPreset([&](WFPreset* p) { p->PutValue(WFValue::NewDbl(c.key, c.expected)); });
  }
}

TEST_F(ViewStateTest, OneViewFlagStaysTheSessions) {
  const struct {
    unsigned running, stored, expected;
  } kCases[] = {{2, 0, 2}, {0, 2, 0}, {2, 5, 7}, {0, 0xFF, 0xFD}};
  for (const auto& c : kCases) {
    EditPreset([&](WFPreset* p) { p->PutValue(WFValue::NewDbl("view_flags", c.stored)); });
    scene->viewFlags = c.running;
    LoadInterfaceState(&*scene, 1);
    EXPECT_EQ(scene->viewFlags, c.expected) << c.running << " " << c.stored;
  }
}

TEST_F(ViewStateTest, ScratchValuesRoundTripOnNodesThatExist) {
  QilI other(0);  // made first: a new scene resets the scene's presets
  NewScene(&other);
  LoadInterfaceState(&*scene, 0);
  scene->SetScratchInt(0x47630012, 5, A_SHOT, 0);
  scene->SetScratchInt(0x68767870, 6, A_OBJ);
  scene->SetScratchInt(0x12345678, 7, A_OBJ);  // another family: not kept
  SaveInterfaceState(&*scene);
  WFPreset* p = MainPreset();
  ASSERT_TRUE(p);
  Str text;
  ASSERT_TRUE(p->GetStr("scratch0", &text));
  EXPECT_STREQ(text.Text(), "1,0,-1,-1,47630012,5");
  ASSERT_TRUE(p->GetStr("scratch1", &text));
  EXPECT_STREQ(text.Text(), "3,-1,-1,-1,68767870,6");
  EXPECT_FALSE(p->GetStr("scratch2", &text));

  LoadInterfaceState(&other, 1);
  EXPECT_EQ(other.GetScratchInt(0x47630012, A_SHOT, 0), 5);
  EXPECT_EQ(other.GetScratchInt(0x68767870, A_OBJ), 6);
  EXPECT_EQ(other.GetScratchInt(0x12345678, A_OBJ), 0);
}

TEST_F(ViewStateTest, ScratchValuesStopAtAGapAndSkipBadRecords) {
  EditPreset([](WFPreset* p) {
    p->PutValue(WFValue::NewStr("scratch0", "1,0,-1,-1,47630001,11"));
    p->PutValue(WFValue::NewStr("scratch1", "1,999,-1,-1,47630002,12"));  // row past the end
    p->PutValue(WFValue::NewStr("scratch3", "1,0,-1,-1,47630003,13"));    // after the gap
  });
  EditPreset([](WFPreset* p) {
    const int i = p->FindValue("scratch2");
    if (i >= 0) p->DeleteValue(i);
  });
  LoadInterfaceState(&*scene, 1);
  EXPECT_EQ(scene->GetScratchInt(0x47630001, A_SHOT, 0), 11);
  EXPECT_EQ(scene->GetScratchInt(0x47630003, A_SHOT, 0), 0) << "read past a missing number";

  // A record that does not parse, or names no node, is passed over.
  const char* const kBad[] = {"1,0,-1,-1,zz,1", "1,0,-1", "1,0,-1,-1,47630004,1,extra", "1,-1,0,-1,47630004,1",
                              "-1,-1,-1,-1,47630004,1", "99,0,-1,-1,47630004,1"};
  for (const char* bad : kBad) {
    EditPreset([&](WFPreset* p) { p->PutValue(WFValue::NewStr("scratch2", bad)); });
    LoadInterfaceState(&*scene, 1);
    EXPECT_EQ(scene->GetScratchInt(0x47630003, A_SHOT, 0), 13) << bad;
    EXPECT_EQ(scene->GetScratchInt(0x47630004, A_SHOT, 0), 0) << bad;
    EXPECT_EQ(scene->GetScratchInt(0x47630004, A_SCENE), 0) << bad;
  }
  EXPECT_EQ(scene->GetScratchInt(0x47630002, A_SHOT, 0), 0);
}

}  // namespace
