// The preference lists' member functions and the store transaction a
// script's preference writes land in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/prefids.h"
#include "prefs/prefsdata.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/tests/scenescript.h"

namespace {

// What the installed preference uses saw: whether a store transaction was
// open when the preferences were applied, and the sources given rooms.
std::vector<int> gOpenAtApply;
std::vector<int> gRoomSources;

class PrefMembersTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    gOpenAtApply.clear();
    gRoomSources.clear();
    InstallPrefsUse({[] { gOpenAtApply.push_back(TheWFPStore->holding); },
                     [](int source) { gRoomSources.push_back(source); }});
  }
  void TearDown() override {
    InstallPrefsUse({});
    SceneScriptTest::TearDown();
  }
  int Steps() { return TheWFPStore->undoable.Count(); }
  void Expect(const std::string& script, const char* r, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), r) << script;
  }
};

// A run that holds no transaction gets one at its first preference write,
// accepted as one step when the run ends.
TEST_F(PrefMembersTest, ARunsWritesLandInOneStepItAccepts) {
  const int steps = Steps();
  const double angle = TheWFPrefs->GetDouble(kPrefPlanarSmoothMaxRot);
  const int colour = TheWFPrefs->GetColor(PREF_COLOR, 88);
  Expect("r = 1 Pref.plnrotmaxsm = 90 ColorPref[1].color = 255 Pref[\"plnrotmaxsm\"].value = 45", "1");
  EXPECT_FALSE(TheWFPStore->holding);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_NEAR(TheWFPrefs->GetDouble(kPrefPlanarSmoothMaxRot), 0.7853981633974483, 1e-12);
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, 88), 255);
  Expect("r = Pref.plnrotmaxsm", "45");  // a run that only reads opens nothing
  EXPECT_EQ(Steps(), steps + 1);
  TheWFPStore->Undo(1);  // one step takes back the whole run
  EXPECT_EQ(TheWFPrefs->GetDouble(kPrefPlanarSmoothMaxRot), angle);
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, 88), colour);
}

// Applying the preferences expects no transaction open: a run's own is
// accepted first; a runner's is accepted and opened again, so the runner's
// own accepting still closes one.
TEST_F(PrefMembersTest, ReloadAppliesWithNoTransactionOpen) {
  const int steps = Steps();
  Expect("Pref.plnrotmaxsm = 10 Pref.Reload() Pref.plnrotmaxsm = 20 r = Pref.plnrotmaxsm", "20");
  EXPECT_EQ(gOpenAtApply, std::vector<int>{0});
  EXPECT_FALSE(TheWFPStore->holding);
  EXPECT_EQ(Steps(), steps + 2);

  TheWFPStore->Begin(WFP_BEGIN_TAG);  // as the tool runner does around a run
  Expect("Pref.plnrotmaxsm = 30 Pref.Reload() Pref.Reload() Pref.plnrotmaxsm = 40 r = 1", "1");
  EXPECT_EQ(gOpenAtApply, (std::vector<int>{0, 0, 0}));
  ASSERT_TRUE(TheWFPStore->HoldingHere());
  TheWFPStore->Accept("runner");
  EXPECT_EQ(Steps(), steps + 4);  // up to the first reload, then the rest with the runner's
  EXPECT_NEAR(TheWFPrefs->GetDouble(kPrefPlanarSmoothMaxRot) * 57.29577951308232, 40, 1e-9);
}

TEST_F(PrefMembersTest, FactoryRoomsGoIntoTheSceneSource) {
  Expect("r = 1 Pref.ResetRoomPrefsFromFactory()", "1");
  EXPECT_EQ(gRoomSources, std::vector<int>{WFSRC_SCENE});
  Expect("r = 1 Pref.ResetRoomPrefsFromFactory(1)", "1", "Call, but not a function, or no member functions\n");
  EXPECT_EQ(gRoomSources.size(), 1u);
}

// The list calls reach only entries the store has: other ids and indexes
// outside a list give the empty string and change nothing.
TEST_F(PrefMembersTest, ListCallsReachOnlyEntriesTheStoreHas) {
  const std::string colours = std::to_string(TheWFPrefs->GetListCount(PREF_COLOR));
  const std::string folders = std::to_string(TheWFPrefs->folder_names.Count());
  const std::string past = std::to_string(TheWFPrefs->folder_names.Count() + 1);
  const struct {
    std::string script;
    std::string r;
    const char* report;
  } cases[] = {
      {"r = (Pref.GetStringFromArray(8, 0) \"/\" Pref.GetStringFromArray(5, 1) \"/\" Pref.GetCountFromArray(5))",
       "//0", ""},
      {"r = (Pref.GetCountFromArray(0) \"/\" Pref.GetCountFromArray(85) Pref.GetStringFromArray(0, 1))",
       colours + "/0", ""},
      {"Pref.SetStringFromArray(8, 99, \"/s/a.qsc\") Pref.SetStringFromArray(8, 0, \"/s/b.qsc\") "
       "r = (Pref.GetStringFromArray(8, 1) \" \" Pref.GetStringFromArray(8, 2))",
       "/s/b.qsc /s/a.qsc", ""},
      {"r = Pref.GetStringFromArray(8, Pref.GetCountFromArray(8) + 1)", "", ""},
      {"Pref.SetStringFromArray(15, 1, \"/f/one\") r = Pref.GetStringFromArray(15, 1)", "/f/one", ""},
      {"Pref.SetStringFromArray(15, " + past + ", \"/f/x\") r = Pref.GetStringFromArray(15, " + past + ")", "", ""},
      {"Pref.SetStringFromArray(15, " + folders + ", \"/f/last\") r = Pref.GetStringFromArray(15, " + folders + ")",
       "/f/last", ""},
      {"Pref.SetStringFromArray(5, 1, \"x\") Pref.ClearArray(8) r = Pref.GetStringFromArray(8, 1)", "/s/b.qsc", ""},
      {"r = 1 r = Pref.GetStringFromArray(8)", "none", "Call, but not a function, or no member functions\n"},
      {"r = 1 r = Pref.Nothing()", "none", "Call, but not a function, or no member functions\n"},
  };
  for (const auto& c : cases) Expect(c.script, c.r.c_str(), c.report);
  EXPECT_FALSE(TheWFPStore->holding);
}

TEST_F(PrefMembersTest, ColoursByTheirColourNumber) {
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"c = ColorPref.ByKind(88.4) r = ((ColorPref.ByKind(88) == ColorPref[1]) c.description)", "1UI Background", ""},
      {"r = 1 r = ColorPref.ByKind(9999)", "none", ""},
      {"r = 1 r = ColorPref.ByKind()", "none", "Call, but not a function, or no member functions\n"},
      {"r = 1 r = ColorPref.Other(88)", "none", "Call, but not a function, or no member functions\n"},
  };
  for (const auto& c : cases) Expect(c.script, c.r, c.report);
}

// A source that cannot be written is a problem the script is told of.
TEST_F(PrefMembersTest, SaveReportsASourceItCouldNotWrite) {
  TheWFPStore->noUndo++;  // as start-up adds sources
  static const int bad = TheWFPStore->AddSource("Unwritable", "/nonexistent-folder/presets.json", nullptr);
  TheWFPStore->noUndo--;
  ASSERT_FALSE(TheWFPStore->IsSourceLocked(bad));
  auto run = Run("Pref.Save()");
  ASSERT_EQ(run->reports.boxes.size(), 1u);
  EXPECT_EQ(run->reports.boxes[0].rfind("Run-time problem, ", 0), 0u) << run->reports.boxes[0];
  EXPECT_NE(run->reports.boxes[0].find("Couldn't open output file"), std::string::npos) << run->reports.boxes[0];
}

}  // namespace
