// The scene object's attributes handled in code: run state, program facts
// and the cache name lists.
#include <gtest/gtest.h>

#include <string>

#include "image/colormapmgr.h"
#include "image/tests/lutfiles.h"
#include "lens/calimapcache.h"
#include "lens/lenspresets.h"
#include "mesh/data/meshrow.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/tests/scenescript.h"
#include "testing/testutil.h"

namespace {

// Runs short scripts against a scene and compares three things: the messages from Reports, the
// script's globals through Text, and the scene or preference data read directly. Shot 0 is active
// and runs from 5 to 40, which gives the play range tests their limits. PrefScriptTest adds a
// preference store open for writes, and PhaseInputTest adds two phases with known input counts.
// Scripts count elements from 1 where the C++ rows count from 0, hence the + 1 when a script is
// put together. Where a script sets r = 1 before a failing read, a final "none" shows that the
// assignment still took place.
class SceneThingTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // A start other than 0 tells clamping to the shot apart from clamping to zero.
    scene.SetInt(5, A_SHOT, 0, ShotF::Start);
    scene.SetInt(40, A_SHOT, 0, ShotF::Stop);
    scene.activeShot = 0;
  }
};

TEST_F(SceneThingTest, ThePlayRangeIsClampedToTheShotAndSavedRangesAreNot) {
  // Each end is clamped by itself and rounded to a whole frame. 1e9 becomes 40 and -5 becomes 5,
  // while 7.5 is inside the shot and rounds to 8. Each row sets both ends, so no row depends on
  // the one before it.
  const struct {
    const char* script;
    int start, stop;
  } cases[] = {
      {"Scene.playStart = 1e9 Scene.playEnd = 1e9", 40, 40},
      {"Scene.playStart = -5 Scene.playEnd = 7.5", 5, 8},
      {"Scene.playStart = 30 Scene.playEnd = 10", 30, 10},  // no order is kept
      {"Scene.playStart = 10.5 Scene.playEnd = 11.5", 10, 12},  // ties to the even neighbour
      {"Scene.playStart = -1e300 Scene.playEnd = 1e300", 5, 40},  // past the int range
      {"z = 0 Scene.playStart = 0 / z Scene.playEnd = 0 / z", 5, 5},  // no number: the shot's start
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), "") << c.script;
    EXPECT_EQ(scene.playStart, c.start) << c.script;
    EXPECT_EQ(scene.playStop, c.stop) << c.script;
  }
  // Slot numbers start at 1 and the arrays at 0, so playStart3 lands in tbarSavedStart[2]. It is
  // rounded, 12.6 to 13, but -1e6 is stored although it lies far outside the shot.
  auto run = Run("Scene.playStart3 = 12.6 Scene.playEnd1 = -1e6 a = Scene.playStart3 b = Scene.playEnd4 "
                 "r = 1 Scene.playStart5 = 2");
  EXPECT_EQ(scene.tbarSavedStart[2], 13);
  EXPECT_EQ(scene.tbarSavedEnd[0], -1000000);
  EXPECT_EQ(Text(*run, "a"), "13");
  // Nothing here sets slot 4, so the script's value is compared with whatever the scene holds.
  EXPECT_EQ(Text(*run, "b"), std::to_string(scene.tbarSavedEnd[3]));
  EXPECT_EQ(Reports(*run), "Can't assign to this object\n");  // only slots 1 to 4
}

TEST_F(SceneThingTest, TheAlternateColourIsOneBitOfTheAppearance) {
  // The value is rounded before it is used as a flag: 0.7 sets the bit and 0.2 clears it. The
  // other bits must survive, so 0xFFFF turns into 0xFEFF, and 0xF0F stays as it is because it
  // already contains 0x100.
  const struct {
    unsigned before;
    const char* script;
    unsigned after;
  } cases[] = {
      {0x0u, "Scene.useAltColor = 1", 0x100u},
      {0xF0Fu, "Scene.useAltColor = 0.7", 0xF0Fu | 0x100u},
      {0xFFFFu, "Scene.useAltColor = 0", 0xFEFFu},
      {0xFFu, "Scene.useAltColor = 0.2", 0xFFu},
  };
  for (const auto& c : cases) {
    scene.taffyFlags = c.before;
    auto run = Run(std::string(c.script) + " r = Scene.useAltColor f = Scene.appearFlags");
    EXPECT_EQ(scene.taffyFlags, c.after) << c.script;
    EXPECT_EQ(Text(*run, "r"), (c.after & 0x100u) ? "1" : "0") << c.script;
    // The flags read as a decimal number, so 0x100 is expected as "256".
    EXPECT_EQ(Text(*run, "f"), std::to_string(c.after)) << c.script;
  }
}

TEST_F(SceneThingTest, ExportUnitsTakeShortOrLongNamesInAnyCase) {
  // The order of the rows matters: the unit carries over from one to the next, and the two refused
  // names must leave the "yd" set just before them. An empty name is refused like an unknown one.
  const struct {
    const char* name;
    const char* read;
    const char* report;
  } cases[] = {
      {"Meters", "m", ""},
      {"KM", "km", ""},
      {"yd", "yd", ""},
      {"furlongs", "yd", "Unknown/unsupported units setting string\nCan't assign to this object\n"},
      {"", "yd", "Unknown/unsupported units setting string\nCan't assign to this object\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Reports(*Run(std::string("Scene.exportUnits = \"") + c.name + "\"")), c.report) << c.name;
    EXPECT_EQ(Text(*Run("r = Scene.exportUnits"), "r"), c.read) << c.name;
  }
  // The scene stores the unit as a number, and 2 is the one for yards that the refused names left
  // in place.
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::ExportUnits), 2);
}

TEST_F(SceneThingTest, EditMeshAndRootPhaseTakeTheirObjectsOnly) {
  const int mesh = CreateMesh(&scene);
  const int phase = NewPhase(&scene, 1);
  ASSERT_GE(phase, 0);
  const std::string m = "Mesh[" + std::to_string(mesh + 1) + "]", p = "Phase[" + std::to_string(phase + 1) + "]";
  auto run = Run("Scene.editMesh = " + m + " Scene.rootPhase = " + p + " a = (Scene.editMesh == " + m +
                 ") b = (Scene.rootPhase == " + p + ")");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "1");
  EXPECT_EQ(Text(*run, "b"), "1");
  EXPECT_EQ(GetRootPhase(&scene), phase);
  // The two attributes treat a wrong value differently. A number given to editMesh clears it to -1
  // without a message, while rootPhase refuses the number and keeps its phase.
  auto others = Run("Scene.editMesh = 5 a = Scene.editMesh r = 1 Scene.rootPhase = 5");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::EditMesh), -1);
  EXPECT_EQ(Text(*others, "a"), "none");
  EXPECT_EQ(Reports(*others), "Can't assign to this object\n");
  EXPECT_EQ(GetRootPhase(&scene), phase);
  // A name that was never set evaluates to none, and none is accepted as "no root phase", unlike
  // the number above.
  Run("Scene.rootPhase = nothingHere");
  EXPECT_EQ(GetRootPhase(&scene), -1);
}

TEST_F(SceneThingTest, ProgramFactsAreReadOnly) {
  auto run = Run("a = Scene.platform b = Scene.OSbits c = Scene.version d = Scene.release e = Scene.build "
                 "f = Scene.marketing g = Scene.codePage");
  EXPECT_EQ(Reports(*run), "");
  // Several rows change together with the program's version: c starts with the value of f and ends
  // with that of e.
  const std::pair<const char*, const char*> facts[] = {{"a", "MACTEL"}, {"b", "64"},    {"c", "2025.2.2068"},
                                                       {"d", "2502"},   {"e", "2068"},  {"f", "2025"},
                                                       {"g", "0"}};
  for (const auto& f : facts) EXPECT_EQ(Text(*run, f.first), f.second) << f.first;
  auto refused = Run("r = 1 Scene.platform = \"X\"");
  EXPECT_EQ(Reports(*refused), "Can't assign to this object\n");
}

TEST_F(SceneThingTest, FailuresAndWithdrawnNamesReport) {
  // A failed assignment gives two messages, first the attribute's own reason and then the general
  // refusal. The withdrawn names give just their own message, for reading and writing alike, and
  // the space before its line end is part of the expected text.
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"Scene.clipboard = nothingHere", "trying to put null on the clipboard\nCan't assign to this object\n"},
      {"r = Scene.exportMultiple",
       "exportMultiple has been withdrawn; this functionality is now controlled by presets. \n"},
      {"Scene.exportMultiplePref = 1",
       "exportMultiplePref has been withdrawn; this functionality is now controlled by presets. \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reports(*Run(c.script)), c.report) << c.script;
}

TEST_F(SceneThingTest, TheNameListsCountTheCachesAndRefuseOtherIndexes) {
  // The test program loads neither colour maps nor lens maps.
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = #Scene.colorMaps", "0", ""},
      {"r = #Scene.lensPresets", "0", ""},
      {"r = 1 r = Scene.colorMaps[1]", "none", "object index out of range\n"},
      {"r = 1 r = Scene.lensPresets[0]", "none", "object index out of range\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    // r was 1 before the refused index, so "none" shows that the read gave no value and the script
    // still assigned it. Index 0 is refused because the lists start at 1.
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
  }
}

// A lens file of that title with a small radial curve.
std::string LensFile(const char* title) {
  std::string s = std::string("<Lens title=\"") + title + "\">\n <DATA>\n";
  for (int i = 0; i <= 10; ++i) {
    // Eleven samples from radius 0 to 2. At i = 5 the radius 1 maps to 1.01, and at i = 10 the
    // radius 2 maps to 2 * 1.04 = 2.08.
    const double r = i * 0.2;
    s += "  <sample rin=\"" + std::to_string(r) + "\" rout=\"" + std::to_string(r * (1 + 0.01 * r * r)) + "\"/>\n";
  }
  return s + " </DATA>\n</Lens>\n";
}

// Each element is the entry's name at the time it is read; the lens maps
// stand in their cache's name order, not the order they were added in.
TEST_F(SceneThingTest, TheNameListsGiveTheCachesNames) {
  const std::string dir = TestFolder();
  // Empties the shared preset list so that it adds nothing to the count of 2 expected below; the
  // call at the end does the same for later tests.
  SetLensPresets({});
  CaliMapCache lenses;  // publishes itself for the list
  WriteTextFile(dir + "/b.lni", LensFile("Zeiss 50"));
  WriteTextFile(dir + "/a.lni", LensFile("Cooke 25"));
  ASSERT_GE(lenses.Add((dir + "/b.lni").c_str()), 0);
  ASSERT_GE(lenses.Add((dir + "/a.lni").c_str()), 0);
  ColorMapMgr maps;
  // The script reads colour maps through this global, so the local manager stands in for the one
  // that was there.
  ColorMapMgr* const old = TheColorMapMgr;
  TheColorMapMgr = &maps;
  const std::string cube = dir + "/grade.cube";
  WriteTextFile(cube, luttest::IdentityCube());
  ASSERT_EQ(maps.AddFile(cube.c_str()), 0);
  // The index past the end comes last, after the values that the checks need have been assigned.
  auto run = Run("l = Scene.lensPresets n = #l a = l[1] b = l[2] m = #Scene.colorMaps c = Scene.colorMaps[1] "
                 "r = 1 r = l[3]");
  // The globals already hold the names, so the old manager can return before the checks. The local
  // one must not stay published once this function ends.
  TheColorMapMgr = old;
  EXPECT_EQ(Text(*run, "n"), "2");
  EXPECT_EQ(Text(*run, "a"), dir + "/a.lni");  // maps added by path are named by it
  EXPECT_EQ(Text(*run, "b"), dir + "/b.lni");
  EXPECT_EQ(Text(*run, "m"), "1");
  EXPECT_EQ(Text(*run, "c"), cube);
  EXPECT_EQ(Reports(*run), "object index out of range\n");
  SetLensPresets({});
}

// Also the index the next phase will get, which is how the test below finds the new row.
int PhaseRows(QilI& scene) { return scene.GetCount(A_PHASE); }

TEST_F(SceneThingTest, NewPhaseByKindNumberOrTitle) {
  Str title;
  // The title is asked of the program instead of being spelled out, so the test follows a renamed
  // kind. An empty title would make the lookup by name pointless.
  GetKindTitle(7, &title);
  ASSERT_FALSE(title.IsEmpty());
  const struct {
    // Pasted between the parentheses of the call, so a title needs its own quotes. Numbers are
    // rounded, which makes 52.4 kind 52, the highest; 53 and -1 lie outside.
    std::string args;
    int kind;  // of the new row; -1 no phase made
  } cases[] = {
      {"53", -1}, {"-1", -1}, {"52.4", 52}, {"1", 1}, {"\"" + std::string(title.Text()) + "\"", 7},
      {"\"no such kind\"", -1},
      {"\"\"", -1},  // kind 0 has no title and makes no phase
  };
  for (const auto& c : cases) {
    const int before = PhaseRows(scene);
    auto run = Run("p = Scene.NewPhase(" + c.args + ")");
    EXPECT_EQ(Reports(*run), "") << c.args;
    // The comparison adds 1 when a phase is expected and 0 when not, so a refused kind must leave
    // no half-made row behind. The refusal itself is silent.
    EXPECT_EQ(PhaseRows(scene), before + (c.kind >= 0)) << c.args;
    if (c.kind >= 0) {
      EXPECT_EQ(scene.GetInt(A_PHASE, before, PhzF::Kind), c.kind) << c.args;
    }
    // Evaluate gives a null pointer when p is none, so it is checked before the type name is read.
    TmsRef* p = run->interp.GetGlobal("p")->Evaluate();
    EXPECT_EQ(p ? std::string(p->TypeName()) : "none", c.kind >= 0 ? "QilPhase" : "none") << c.args;
  }
  EXPECT_EQ(Text(*Run("r = Scene.NPhaseKind()"), "r"), "52");
}

TEST_F(SceneThingTest, SaveDeferredGivesThePreviousFlag) {
  // Each call returns what the one before it stored. 2.6 is rounded, so the last call returns 3,
  // and it leaves the flag at 0 again.
  auto run = Run("a = Scene.SaveDeferred(1) b = Scene.SaveDeferred(2.6) c = Scene.SaveDeferred(0)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_EQ(Text(*run, "b"), "1");
  EXPECT_EQ(Text(*run, "c"), "3");
}

TEST_F(SceneThingTest, CallsThatFitNoRowEndInTheFinalError) {
  // Known members with the wrong number or type of arguments end in the same message as a name
  // that doesn't exist, because no row of the call table fits.
  const char* const calls[] = {"Scene.NewPhase()", "Scene.NewPhase(1, 2)", "Scene.SaveDeferred(\"1\")",
                               "Scene.NPhaseKind(1)", "Scene.SetFrame()", "Scene.AddAttr(\"x\", 1)",
                               "Scene.ReportInfo()", "Scene.NoSuchCall(1)"};
  for (const char* call : calls)
    EXPECT_EQ(Reports(*Run(std::string("r = ") + call)), "Call, but not a function, or no member functions\n")
        << call;
}

// Script runs with the preference store open for writes.
class PrefScriptTest : public SceneThingTest {
protected:
  void SetUp() override {
    SceneThingTest::SetUp();
    // A store may already exist, and then it is used as it stands.
    if (!TheWFPrefs) WFPStore::Create();
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
  }
  void TearDown() override {
    // Closes what SetUp began, while the store is still there and before the base fixture takes
    // the rest down.
    TheWFPStore->Accept("test");
    SceneThingTest::TearDown();
  }
};

// An angle spinner is seen in degrees, a plain number as stored.
TEST_F(PrefScriptTest, NumbersAreSeenInTheDefinitionsUnits) {
  // Preference 220 is the one scripts call plnrotmaxsm. It is stored in radians, and 0.0174533 is
  // one degree to seven places, so the first read is compared with 1.0 to within 1e-5.
  TheWFPrefs->SetDouble(220, 0.0174533);
  auto run = Run("n = #Pref a = Pref.plnrotmaxsm k = Pref[\"plnrotmaxsm\"].kind Pref.plnrotmaxsm = 90 "
                 "p = Pref[\"plnrotmaxsm\"] v = p.value c = p.config");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "n"), "413");
  EXPECT_NEAR(run->interp.GetGlobal("a")->Evaluate()->ToDouble(), 1.0, 1e-5);
  EXPECT_EQ(Text(*run, "k"), "6");
  // The script assigned 90 degrees, and the store must hold half of pi.
  EXPECT_NEAR(TheWFPrefs->GetDouble(220), 1.5707963267948966, 1e-12);
  EXPECT_NEAR(run->interp.GetGlobal("v")->Evaluate()->ToDouble(), 90, 1e-9);
  EXPECT_EQ(Text(*run, "c"), "0.000 45 0.1");  // a script's value is not limited to the range
}

TEST_F(PrefScriptTest, ListsAndItemsReportWhatTheyDoNotHave) {
  // A position outside the list is reported, but an unknown name just gives none. The lists have
  // 413 and 393 entries, so 414 and 394 are the first positions past the end. In the rows that
  // fail on an assignment r stays 1, since nothing was assigned to it.
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = 1 r = Pref[414]", "none", "object index out of range\n"},
      {"r = 1 r = Pref[0]", "none", "object index out of range\n"},
      {"r = 1 r = Pref[5.0].nothing", "none", "No such attribute\n"},
      {"r = 1 Pref[2].attr = 3", "1", "No such attribute\nCan't assign to this object\n"},
      {"r = Pref.noSuchPreference", "none", ""},
      {"r = Pref[\"noSuchPreference\"]", "none", ""},
      {"r = 1 r = ColorPref[394]", "none", "object index out of range\n"},
      {"r = 1 ColorPref[1].kind = 3", "1", "No such attribute\nCan't assign to this object\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
  }
}

TEST_F(PrefScriptTest, ColoursByPositionAndDescription) {
  // Position 1 and the description lead to the same object, which is what the comparison with c
  // checks. The colour is read back after the assignment through the object fetched before it.
  auto run = Run("n = #ColorPref c = ColorPref[1] k = c.kind d = c.description f = c.default i = c.index "
                 "same = (ColorPref[\"UI Background\"] == c) c.color = 255 now = c.color");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "n"), "393");
  EXPECT_EQ(Text(*run, "k"), "88");
  EXPECT_EQ(Text(*run, "d"), "UI Background");
  // 3158064 is 0x303030, a dark grey with three equal parts.
  EXPECT_EQ(Text(*run, "f"), "3158064");
  EXPECT_EQ(Text(*run, "i"), "1");
  EXPECT_EQ(Text(*run, "same"), "1");
  // The entry's kind, 88, is also its index among the stored colours.
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, 88), 255);
  EXPECT_EQ(Text(*run, "now"), "255");
}

// The user's folder preset may hold more values than the program names
// folders (a newer version's, a hand-edited file): every value is an
// element, named by itself.
TEST_F(PrefScriptTest, FolderPreferencesAreTheUsersValuesByName) {
  WFPreset* folders = TheWFPStore->GetFolderPrefs(2);
  ASSERT_TRUE(folders);
  while (folders->ValueCount()) folders->DeleteValue(0);
  // Two more values than there are names, so a list limited to the named folders would come out
  // two short.
  const int n = kFolderNameCount + 2;
  for (int i = 0; i < n; ++i) {
    const std::string name = "folder" + std::to_string(i + 1);
    folders->PutValue(WFValue::NewStr(name.c_str(), ("/p/" + name).c_str()));
  }
  const std::string last = std::to_string(n);
  // The rows share one folder preset and run in order. The index n + 1 has to be refused before
  // the later row adds a value, because "added" then takes exactly that position. Assigning to an
  // unknown name adds a value, and assigning to a known one replaces it.
  const struct {
    std::string script;
    std::string r;
    const char* report;
  } cases[] = {
      {"r = #FolderPref", last, ""},
      {"r = FolderPref[" + last + "].name", "folder" + last, ""},
      {"r = FolderPref[" + last + "].value", "/p/folder" + last, ""},
      {"r = FolderPref[\"folder3\"].index", "3", ""},
      {"r = 1 r = FolderPref[0]", "none", "object index out of range\n"},
      {"r = 1 r = FolderPref[" + std::to_string(n + 1) + "]", "none", "object index out of range\n"},
      {"r = FolderPref[\"nope\"]", "none", ""},
      {"FolderPref[\"folder2\"] = \"/q\" r = FolderPref[2].value", "/q", ""},
      {"FolderPref[\"added\"] = \"/a\" r = FolderPref[\"added\"].index", std::to_string(n + 1), ""},
      {"r = 1 FolderPref[\"x\"] = 5", "1", "bad associative assignment value\nCan't assign to this object\n"},
      {"r = 1 FolderPref[1].name = \"y\"", "1", "No such attribute\nCan't assign to this object\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.r) << c.script;
  }
}

// Two phases, the first with one input slot.
class PhaseInputTest : public SceneThingTest {
protected:
  void SetUp() override {
    SceneThingTest::SetUp();
    a = NewPhase(&scene, 1);
    b = NewPhase(&scene, 1);
    // A fatal failure here keeps the test body from running with a row of -1.
    ASSERT_TRUE(a >= 0 && b >= 0);
    while (Inputs(a) > 1) DisconnectPhaseInput(&scene, a, Inputs(a) - 1);
    // The number of slots a new phase starts with isn't relied on: a is cut down or extended to
    // one slot, and b is emptied.
    if (Inputs(a) == 0) ConnectPhaseInput(&scene, a, 0, 0);
    while (Inputs(b) > 0) DisconnectPhaseInput(&scene, b, 0);
  }
  int Inputs(int row) { return scene.GetCount(A_PHASE, row, PhzF::Inputs); }
  int a = -1, b = -1;
};

TEST_F(PhaseInputTest, SlotsGrowToTheOneSetAndLoopsAreRefused) {
  const std::string pa = "Phase[" + std::to_string(a + 1) + "]", pb = "Phase[" + std::to_string(b + 1) + "]";
  // Setting slot 3 of a phase with one slot grows it to three. Slot 2, which nobody set, reads as
  // none.
  auto run = Run(pa + ".SetInput(3, " + pb + ") n = " + pa + ".NInput() e = " + pa + ".Input(2) f = " + pa +
                 ".Input(3) same = (f == " + pb + ")");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "n"), "3");
  EXPECT_EQ(Text(*run, "e"), "none");
  EXPECT_EQ(Text(*run, "same"), "1");
  // Every refusal must leave both input counts as they were, so the checks come before any slot is
  // added. The limit is tested at 257, just past it, and at 1e9, where growing first would be
  // ruinous.
  const struct {
    std::string script;
    const char* report;
  } refused[] = {
      {pa + ".SetInput(1, " + pa + ")", "that input would feed the phase into itself\n"},
      {pb + ".SetInput(1, " + pa + ")", "that input would feed the phase into itself\n"},  // a already reads b
      {pa + ".SetInput(1e9, " + pb + ")", "a phase has at most 256 inputs\n"},
      {pa + ".SetInput(257, 0)", "a phase has at most 256 inputs\n"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Reports(*Run(c.script)), c.report) << c.script;
    EXPECT_EQ(Inputs(a), 3) << c.script;
    EXPECT_EQ(Inputs(b), 0) << c.script;
  }
  EXPECT_FALSE(PhaseGraphHasCycle(&scene));
  // Slot 256 is the last one allowed and grows the phase to 256 inputs. Deleting slot 1 leaves 255
  // and moves the others down by one. The clone is a new phase, so it doesn't compare equal to a.
  auto more = Run(pa + ".SetInput(256, 0) " + pa + ".SetInput(3, 5) " + pa + ".DeleteInput(1) n = " + pa +
                  ".NInput() c = " + pa + ".Clone() k = (c == " + pa + ")");
  EXPECT_EQ(Reports(*more), "");
  EXPECT_EQ(Text(*more, "n"), "255");
  EXPECT_EQ(Text(*more, "k"), "0");
  EXPECT_EQ(GetInputRow(&scene, a, 1), -1);  // slot 3, disconnected by a number, moved down
}

}  // namespace
