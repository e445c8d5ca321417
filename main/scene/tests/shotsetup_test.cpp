// Shot setups in the user source's "Shot Setups" folder.
#include "scene/shotsetup.h"

#include <gtest/gtest.h>

#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Saves a shot's format values as presets in a folder, lists them as menu entries and applies them
// to a changed shot. The preset store is global and outlives a test, so SetUp empties the folder
// each time. Preset edits rely on the store's Begin, which stays open until TearDown accepts it,
// while scene edits get their own Begin and Accept in SetShot and Apply.
class ShotSetupTest : public ::testing::Test {
 protected:
  ShotSetupTest() : scene(1) {}
  void SetUp() override {
    if (!TheWFPStore) WFPStore::Create();
    NewScene(&scene);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    folder = FindShotSetupsFolder();
    // A null folder ends SetUp here and gtest skips the test body, so the tests use the pointer
    // unchecked. Presets left by an earlier test would shift the counts and list positions.
    ASSERT_NE(folder, nullptr);
    while (folder->ChildCount()) folder->DeleteChild(0);
  }
  void TearDown() override { TheWFPStore->Accept("test"); }
  void SetShot(double aspect, double rate, int rolling, double readout, int interlace) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(aspect, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetDouble(rate, A_SHOT, 0, ShotF::Rate);
    scene.SetInt(rolling, A_SHOT, 0, ShotF::EnableRolling);
    scene.SetDouble(readout, A_SHOT, 0, ShotF::RollingShutter);
    scene.SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
    scene.Accept("shot");
  }
  void Apply(const WFPreset* p) {
    scene.Begin(QM_BEGIN_TAG);
    ApplyShotSetup(&scene, 0, p);
    scene.Accept("Preset configuration");
  }

  QilI scene;
  WFPreset* folder = nullptr;
};

TEST_F(ShotSetupTest, SavingUnderAnExistingNameReplacesItsValues) {
  SetShot(1.5, 24, 0, 0.2, 0);
  WFPreset* a = SaveShotSetup(&scene, 0, folder, "Alexa");
  SetShot(2.0, 25, 1, 0.3, 0);
  WFPreset* b = SaveShotSetup(&scene, 0, folder, "Alexa");
  EXPECT_EQ(a, b);
  EXPECT_EQ(folder->ChildCount(), 1);
  // Still six after two saves: values are overwritten, not appended, which would give twelve.
  EXPECT_EQ(b->ValueCount(), 6);
  EXPECT_EQ(SaveShotSetup(&scene, 0, folder, ""), nullptr);
  std::vector<Str> list;
  FillShotSetupList(&list);
  // One preset between four fixed entries; a preset made for the empty name would be a sixth.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_STREQ(list[1].Text(), "Alexa");
  EXPECT_STREQ(list[4].Text(), "Save As preset");
}

// Names of 24 characters or more live on the heap: the list keeps copies of
// its own, whatever becomes of the temporaries and the presets after.
TEST_F(ShotSetupTest, TheListKeepsItsOwnCopiesOfLongNames) {
  const char* kLong = "Alexa Mini LF Open Gate 4.5K";
  ASSERT_NE(SaveShotSetup(&scene, 0, folder, kLong), nullptr);
  std::vector<Str> list;
  FillShotSetupList(&list);
  ASSERT_EQ(list.size(), 5u);
  const char* kWant[] = {"Apply Image Format Preset", kLong, "Load preset", "Update preset", "Save As preset"};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_STREQ(list[i].Text(), kWant[i]) << i;
  // Compares addresses, not characters: equal pointers would mean a shared buffer.
  EXPECT_NE(list[1].Text(), folder->Child(0)->name.Text());
}

TEST_F(ShotSetupTest, ApplyingSetsTheSourceAspectAndLinksThePreset) {
  SetShot(2.0, 25, 1, 0.3, 2);
  WFPreset* p = SaveShotSetup(&scene, 0, folder, "Wide");
  // Every field differs from the saved setup, so the checks below pass only if applying wrote
  // them.
  SetShot(1.0, 30, 0, 0.1, 0);
  EXPECT_EQ(ShotSetupSelection(&scene, 0), 0);
  Apply(p);
  // The aspect saved from ImageAspect arrives in ReferenceAspect.
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, 0, ShotF::ReferenceAspect), 2.0);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, 0, ShotF::Rate), 25);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::EnableRolling), 1);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, 0, ShotF::RollingShutter), 0.3);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Interlace), 2);
  EXPECT_EQ(ShotSetupSelection(&scene, 0), 1);
}

TEST_F(ShotSetupTest, RollZeroTurnsRollingOffAndMissingInterlaceStays) {
  SetShot(1.5, 24, 0, 0, 0);
  WFPreset* p = SaveShotSetup(&scene, 0, folder, "Global shutter");
  p->DeleteValue(p->FindValue("interlace"));
  SetShot(1.5, 24, 1, 0.25, 3);
  Apply(p);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::EnableRolling), 0);
  // The saved readout of 0 only clears the switch; the shot's 0.25 survives.
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, 0, ShotF::RollingShutter), 0.25);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Interlace), 3);
}

}  // namespace
