// The remembered tool settings start the program with their defaults, and
// the interface state saves each under its own key: a default wired to the
// wrong member, or a member saved under another key, shows here.
#include <gtest/gtest.h>

#include <cstring>

#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"
#include "scene/tests/scenefilesfixture.h"
#include "scene/viewstate.h"
#include "script/scenesource.h"
#include "script/tamsel.h"

namespace {

QilI* gCurrent = nullptr;

class ToolDefaultsTest : public scenefiles::SceneFilesTest {
 protected:
  void SetUp() override {
    SceneFilesTest::SetUp();
    gCurrent = &*scene;
    InstallSceneSource([]() -> Scene* { return gCurrent; });
    saved = TheToolSettings;
    LoadInterfaceState(&*scene, 0);  // makes the main window's preset
  }
  void TearDown() override {
    TheToolSettings = saved;
    InstallSceneSource(nullptr);
    gCurrent = nullptr;
    SceneFilesTest::TearDown();
  }
  ToolSettings saved;
};

TEST_F(ToolDefaultsTest, EachSettingIsSavedUnderItsKeyWithItsDefault) {
  const struct {
    const char* key;
    double value;
  } defaults[] = {
      {"g.spn_size", 0.02},     {"g.spn_density", -0.7},    {"g.spn_sharp", 0.75},
      {"g.fuzrad", 40},         {"g.fuzstr", 100},          {"g.fuzflow", 1},
      {"g.relaxkernel", 1},     {"g.airbrush_thru", 0},     {"g.airbrush_updating", 0},
      {"g.smudge_softly", 0},   {"g.lockRelaxBoundary", 0}, {"g.soften_range", 10},
      {"g.meshAlignFlags", 1},  {"g.show_planar_rgb", 1},   {"g.jeoshow", 0},
      {"g.affect_all_wsz", 1},  {"g.gyro_affect", 2},       {"g.maintain_aspect", 1},
      {"g.dpx_do_compress", 1}, {"g.sgi_do_compress", 1},   {"g.tga_do_compress", 1},
      {"g.tif_do_compress", 1}, {"g.lidar_recenter", -1},   {"g.lidar_axismode", -1},
      {"g.lidar_colormode", 1},
  };
  // Bytes no default has, so a member the defaults miss shows.
  std::memset(static_cast<void*>(&TheToolSettings), 0x41, sizeof TheToolSettings);

  SetToolSettingDefaults();
  SaveInterfaceState(&*scene);

  WFPreset* state = SceneWindowStatePreset(kMainWindowMenuId, 0, 0);
  ASSERT_NE(state, nullptr);
  for (const auto& d : defaults) {
    const WFValue* v = state->FindValuePtr(d.key);
    ASSERT_NE(v, nullptr) << d.key;
    EXPECT_EQ(v->valuetype, WFVT_dbl) << d.key;
    EXPECT_EQ(v->dval, d.value) << d.key;
  }
}

}  // namespace
