// Export All over the scene's export stages: child order, the output names
// from templates, the scene's export fields put back, the overrides of the
// exported flags and where the problems go in and out of batch mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/lights.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/exportoverrides.h"
#include "script/multiexport.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"

namespace {

// Builds a fresh scene and preference store for each test, with an application folder holding two
// one-line exporter scripts, "Cam Export" and "Point Export", that the scan makes available. Tests
// append stages to the store, run them or edit their override lists, then read back the files
// written, the scene's fields and flags, the undo labels and the message boxes. Scene edits stand
// between the scene's Begin and Accept or under a raised mondoDepth, while stage edits go through
// the store's own Begin and Accept. The scripts must be on disk before the scan, and AppFolder is
// put back at the end.
class MultiExportTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    oldApp = AppFolder;
    app = folder.dir + "/app";
    // AppFolder points into the buffer of the member app, so app must not change while a test
    // runs, and TearDown restores the old pointer before the fixture is destroyed.
    AppFolder = const_cast<char*>(app.c_str());
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    // Drops the steps left from building the scene, so Steps() shows only what the test itself
    // records.
    scene->FlushUndo();
    // The first line carries the extension and the title, the rest is the script. The extension
    // works with a dot (".fbx") or without ("txt"), and each body prints one known word that
    // identifies the exporter in its output file.
    folder.Write("app/scripts/a.tms", "//TAMSELX .fbx Cam Export\ncam\n");
    folder.Write("app/scripts/b.tms", "//TAMSELX txt Point Export\npoints\n");
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(scene.get(), mode);
  }
  void TearDown() override {
    ScanScriptFolders(nullptr, 0);
    scene.reset();
    AppFolder = oldApp;
    StoreTest::TearDown();
  }
  // Appends a stage; `overrides` are value names with 1 or 0.
  WFPreset* AddStage(const char* name, const char* exporter, const std::string& tagged, int enabled,
                     const std::vector<std::pair<const char*, int>>& overrides = {}) {
    // The stage and its overrides go in as one store step. Later checks of the newest undo label
    // therefore see the edit under test, not pieces of this setup.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* stages = GetMultiExportStages();
    WFPreset* stage = new WFPreset;
    stage->SetName(name);
    stage->SetType(exporter);
    stage->AppendValue(WFValue::NewStr("Exporter name", exporter));
    stage->AppendValue(WFValue::NewDbl("Multi-export enabled", enabled));
    stage->AppendValue(WFValue::NewStr("Tagged Export File", tagged.c_str()));
    // Overrides live in a child preset made only when there are some. {"Mesh.Ground", 0} becomes a
    // number value named "Mesh.Ground" holding 0, which means not exported.
    if (!overrides.empty()) {
      WFPreset* o = new WFPreset;
      o->SetName("Exportable");
      o->SetType("ExportableSettings");
      for (const auto& [what, flag] : overrides) o->AppendValue(WFValue::NewDbl(what, flag));
      stage->InsertChild(o, -1);
    }
    // Index -1 puts the stage last, so the stages stand in the order of the AddStage calls
    // whatever their names.
    stages->InsertChild(stage, -1);
    TheWFPStore->Accept("test");
    return stage;
  }
  void SetExportFields(const char* type, const char* file) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(type, A_SCENE, ScnF::ExportType);
    scene->SetString(file, A_SCENE, ScnF::ExportFile);
    scene->Accept("test");
    // The flush keeps this setup out of Steps(), which the export test expects to hold a single
    // entry.
    scene->FlushUndo();
  }
  std::string Setting(int field) {
    Str s;
    scene->GetString(&s, A_SCENE, field);
    return s.Text();
  }
  std::vector<std::string> Steps() {
    std::vector<std::string> all;
    for (int n = scene->undoable.Count() - 1; n >= 0; --n) {
      Str label;
      scene->DescribeUndo(&label, n);
      all.push_back(label.Text());
    }
    return all;
  }
  int Flag(int table, int row, int field) { return scene->GetInt(table, row, field); }

  ScriptFolder folder;
  ScriptReports reports;
  std::string app;
  char* oldApp = nullptr;
  std::unique_ptr<QilI> scene;
};

// A null error text goes with interactive runs. With no stage list the run must leave neither an
// undo step nor a message box.
TEST_F(MultiExportTest, WithoutAStageListNothingRuns) {
  EXPECT_EQ(RunMultiExport(scene.get(), nullptr), 0);
  EXPECT_TRUE(Steps().empty());
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(MultiExportTest, EnabledStagesRunInChildOrderAndTheExportFieldsComeBack) {
  const std::string out = folder.dir + "/out";
  // <EXPORTER> becomes the exporter's title, so this writes "Point Export_pts" with .txt in place
  // of .dat. The names z, a, m, b, c are out of alphabetical order on purpose of the check:
  // sorting must play no part.
  AddStage("z first", "Point Export", out + "/<EXPORTER>_pts.dat", 1);
  AddStage("a off", "Cam Export", out + "/off.txt", 0);
  AddStage("m missing", "Nope", out + "/nope.txt", 1);
  AddStage("b cam", "Cam Export", out + "/deep/<EXPORTER>_cam.txt", 1);
  AddStage("c frames", "Cam Export", out + "/plate.0101", 1);
  // "Older" is no exporter's title, so the fields have to come back as plain text, without being
  // looked up.
  SetExportFields("Older", "/elsewhere/older.txt");

  // Five stages less the disabled one and the one whose exporter is unknown leave 3; a stage that
  // can't find its exporter is not counted and does not stop those after it.
  EXPECT_EQ(RunMultiExport(scene.get(), nullptr), 3);
  // The template's extension gives way to the exporter's; a dot and digits
  // are part of the name, so the extension follows them.
  EXPECT_EQ(ScriptFolder::Read(out + "/Point Export_pts.txt"), "points\n");
  // The test never makes the "out" or "deep" folders, so the run has to create the missing folders
  // on the way to its file.
  EXPECT_EQ(ScriptFolder::Read(out + "/deep/Cam Export_cam.fbx"), "cam\n");
  EXPECT_EQ(ScriptFolder::Read(out + "/plate.0101.fbx"), "cam\n");
  EXPECT_EQ(ScriptFolder::Read(out + "/off.fbx"), "") << "a disabled stage does not run";
  EXPECT_EQ(Setting(ScnF::ExportType), "Older");
  EXPECT_EQ(Setting(ScnF::ExportFile), "/elsewhere/older.txt");
  EXPECT_EQ(reports.boxes, std::vector<std::string>{"Couldn't locate exporter Nope, ignored. "});
  EXPECT_EQ(Steps(), std::vector<std::string>{"Multi-export"}) << "the whole run is one undo step";
}

TEST_F(MultiExportTest, NoEnabledStageRunsNothing) {
  // Here the stage list exists but its only stage is off, unlike the run with no list at all; both
  // give 0.
  AddStage("off", "Cam Export", folder.dir + "/off.txt", 0);
  EXPECT_EQ(RunMultiExport(scene.get(), nullptr), 0);
  EXPECT_EQ(ScriptFolder::Read(folder.dir + "/off.fbx"), "");
}

TEST_F(MultiExportTest, BatchRunsPutEveryProblemInTheCallersText) {
  AddStage("missing", "Nope", folder.dir + "/nope.txt", 1);
  AddStage("cam", "Cam Export", folder.dir + "/cam", 1, {{"Mesh.Ground", 0}});
  // With batchJob set, problems are added to the caller's text instead of opening a box that would
  // wait for a user.
  scene->batchJob = 1;
  Str errors;
  EXPECT_EQ(RunMultiExport(scene.get(), &errors), 1);
  scene->batchJob = 0;
  // The messages join in stage order with nothing put between them: the first ends in a space, the
  // second in a line break. Only the second stage counts as run.
  EXPECT_STREQ(errors.Text(), "Couldn't locate exporter Nope, ignored. Nothing named Mesh.Ground!\n");
  EXPECT_TRUE(reports.boxes.empty());
  EXPECT_EQ(ScriptFolder::Read(folder.dir + "/cam.fbx"), "cam\n") << "a stage with a bad override still runs";
}

TEST_F(MultiExportTest, TheDefaultSpecComesFromTheExporterThenTheCommonFolderPreference) {
  Str out;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr("Multi-Export Files", "/all/<SHOTNAME>", nullptr);
  // A preference named "Exporter: " plus the title wins over the common one. "Point Export" has
  // none, so it falls back to "/all/<SHOTNAME>", as does a null exporter. The tags stay unexpanded
  // in the answer.
  TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr("Exporter: Cam Export", "/cams/<SHOTNAME>", nullptr);
  TheWFPStore->Accept("test");
  const struct {
    const char* exporter;
    const char* spec;
  } kCases[] = {{"Cam Export", "/cams/<SHOTNAME>"}, {"Point Export", "/all/<SHOTNAME>"}, {nullptr, "/all/<SHOTNAME>"}};
  for (const auto& c : kCases) {
    // The same Str serves all the cases, so each call must replace its text rather than add to it.
    EXPECT_EQ(GetDefaultExportSpec(c.exporter, &out), 1);
    EXPECT_STREQ(out.Text(), c.spec) << (c.exporter ? c.exporter : "(none)");
  }
  EXPECT_EQ(FindExporterIndex("cam export"), -1) << "titles match exactly";
  EXPECT_GE(FindExporterIndex("Cam Export"), 0);
}

TEST_F(MultiExportTest, OverridesSetEveryMatchAndReportNamesThatMatchNoneOrMany) {
  // Raised while the rows are edited directly, outside Begin and Accept; each increment needs its
  // matching decrement before the test goes on to real edits.
  scene->mondoDepth++;
  // Rows 0 camera, 1 a second camera of the same name, 2 a moving object.
  scene->CopyNodes(1, &*scene, A_OBJ, 1, -1, A_OBJ, 0, -1);
  scene->CopyNodes(1, &*scene, A_OBJ, 2, -1, A_OBJ, 0, -1);
  // A row that hosts itself is a camera. Row 1 gets host 1 and is one; row 2 gets host 0 and is a
  // moving object of the first camera.
  scene->SetInt(1, A_OBJ, 1, ObjF::Host);
  scene->SetInt(0, A_OBJ, 2, ObjF::Host);
  // Row 0 is not named here: the clash relies on the new scene's camera already being called
  // Camera01.
  scene->SetString("Camera01", A_OBJ, 1, ObjF::Name);
  scene->SetString("Rig", A_OBJ, 2, ObjF::Name);
  const int m = CreateMesh(&*scene);
  scene->SetString("Rock", A_MESH, m, MeshF::Name);
  // All flags start at 1, so a written 0 shows and a row no override names can be seen to keep its
  // 1.
  for (int o = 0; o < 3; ++o) scene->SetInt(1, A_OBJ, o, ObjF::IsExported);
  scene->SetInt(1, A_MESH, m, MeshF::IsExported);
  scene->mondoDepth--;

  WFPreset overrides;
  overrides.AppendValue(WFValue::NewDbl("Camera01", 0));
  overrides.AppendValue(WFValue::NewDbl("All Lights", 1));
  overrides.AppendValue(WFValue::NewDbl("Mesh.Ground", 0));
  overrides.AppendValue(WFValue::NewDbl("Mesh.Rock", 0));
  Str messages;
  scene->Begin(QM_BEGIN_TAG);
  ApplyExportableOverrides(scene.get(), &overrides, &messages);
  scene->Accept("test");
  // Messages follow the order of the overrides. A name with several matches is reported yet still
  // applied to each, so rows 0 and 1 both go to 0; a name without a match changes nothing.
  EXPECT_STREQ(messages.Text(), "Multiple objects named Camera01!\nNothing named Mesh.Ground!\n")
      << "a whole class never reports, even when it is empty";
  EXPECT_EQ(Flag(A_OBJ, 0, ObjF::IsExported), 0);
  EXPECT_EQ(Flag(A_OBJ, 1, ObjF::IsExported), 0);
  EXPECT_EQ(Flag(A_OBJ, 2, ObjF::IsExported), 1) << "unlisted items keep their flags";
  EXPECT_EQ(Flag(A_MESH, m, MeshF::IsExported), 0);

  WFPreset objects;
  // The object rows start at 0, 0, 1 from the run above, so the expected 1, 1, 0 is a change in
  // each of them. "All Cameras" reaches rows 0 and 1, "All Objects" the moving object.
  objects.AppendValue(WFValue::NewDbl("All Objects", 0));
  objects.AppendValue(WFValue::NewDbl("All Cameras", 1));
  messages.Empty();
  scene->Begin(QM_BEGIN_TAG);
  ApplyExportableOverrides(scene.get(), &objects, &messages);
  scene->Accept("test");
  EXPECT_STREQ(messages.Text(), "");
  EXPECT_EQ(Flag(A_OBJ, 0, ObjF::IsExported), 1);
  EXPECT_EQ(Flag(A_OBJ, 1, ObjF::IsExported), 1);
  EXPECT_EQ(Flag(A_OBJ, 2, ObjF::IsExported), 0);
}

TEST_F(MultiExportTest, TrackerOverridesNameTheirOwnerEvenWhenItsNameHasADot) {
  scene->mondoDepth++;
  // The dot in the owner's name means "Cam.1.T" can't be split at its first dot: the owner is
  // "Cam.1" and the tracker "T".
  scene->SetString("Cam.1", A_OBJ, 0, ObjF::Name);
  const int a = scene->CreateTracker(0), b = scene->CreateTracker(0);
  scene->SetString("T", A_TRACKER, a, TrkF::Name);
  scene->SetString("U", A_TRACKER, b, TrkF::Name);
  scene->SetInt(1, A_TRACKER, a, TrkF::IsExported);
  scene->SetInt(1, A_TRACKER, b, TrkF::IsExported);
  scene->mondoDepth--;
  // The cases build on each other, since the flags carry over: from 1, 1 to 0, 1, then 0, 0, then
  // 1, 1, which the last, unmatched name leaves alone. Reordering them changes the expected
  // values.
  const struct {
    const char* name;
    int flag;
    int a, b;
    const char* messages;
  } kCases[] = {
      {"Cam.1.T", 0, 0, 1, ""},
      {"Cam.1.All Trackers", 0, 0, 0, ""},
      {"All Trackers", 1, 1, 1, ""},
      {"Cam.T", 0, 1, 1, "Nothing named Cam.T!\n"},
  };
  for (const auto& c : kCases) {
    WFPreset overrides;
    overrides.AppendValue(WFValue::NewDbl(c.name, c.flag));
    Str messages;
    scene->Begin(QM_BEGIN_TAG);
    ApplyExportableOverrides(scene.get(), &overrides, &messages);
    scene->Accept("test");
    EXPECT_EQ(Flag(A_TRACKER, a, TrkF::IsExported), c.a) << c.name;
    EXPECT_EQ(Flag(A_TRACKER, b, TrkF::IsExported), c.b) << c.name;
    EXPECT_STREQ(messages.Text(), c.messages) << c.name;
  }
}

// The override lists of a scene with a camera holding one tracker, a moving
// object and a mesh; the camera is exported, the mesh not, and a single
// tracker that no list offers by itself is exported too.
class OverrideListTest : public MultiExportTest {
protected:
  void SetUp() override {
    MultiExportTest::SetUp();
    scene->mondoDepth++;
    scene->CopyNodes(1, &*scene, A_OBJ, 1, -1, A_OBJ, 0, -1);
    scene->SetInt(0, A_OBJ, 1, ObjF::Host);
    scene->SetString("Camera01", A_OBJ, 0, ObjF::Name);
    scene->SetString("Rig", A_OBJ, 1, ObjF::Name);
    tracker = scene->CreateTracker(0);
    scene->SetString("T", A_TRACKER, tracker, TrkF::Name);
    mesh = CreateMesh(&*scene);
    scene->SetString("Rock", A_MESH, mesh, MeshF::Name);
    scene->mondoDepth--;
    // The stored values are what the lists below show, in this order. The output name "x" is never
    // used, as no test of this class runs the export.
    stage = AddStage("cam", "Cam Export", "x", 1, {{"Camera01", 1}, {"Mesh.Rock", 0}, {"Camera01.T", 1}});
  }
  // Kind 1 builds the exported list and kind 0 the not-exported one. The count returned through
  // prefixed covers only the leading entries whose stored state is the list's own.
  std::vector<std::string> List(int kind, int* prefixed = nullptr) {
    OverrideListContext ctx;
    ctx.scene = scene.get();
    ctx.overrides = FindOverridePreset(stage, false);
    const int n = BuildOverrideList(&ctx, kind);
    if (prefixed) *prefixed = n;
    return ctx.out;
  }
  // name=value of every stored override, in order.
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    WFPreset* o = FindOverridePreset(stage, false);
    for (int i = 0; o && i < o->ValueCount(); ++i)
      out.push_back(std::string(o->Value(i)->name) + "=" + std::to_string(static_cast<int>(o->Value(i)->dval)));
    return out;
  }
  // Reads the preference store's undo, not the scene's, because override edits are changes to the
  // stage. The label is copied into the returned string before the local Str goes away.
  std::string NextUndo() {
    Str label;
    return TheWFPStore->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  WFPreset* stage = nullptr;
  int tracker = -1, mesh = -1;
};

// UP goes before an entry stored as 1 and DOWN before one stored as 0, in either list. The closing
// space belongs to the prefix.
#define UP "\xF0\x9F\x91\x8D "
#define DOWN "\xF0\x9F\x91\x8E "

TEST_F(OverrideListTest, EachListPutsItsOwnStateFirstAndMarksTheOther) {
  int prefixed = -1;
  EXPECT_EQ(List(1, &prefixed), (std::vector<std::string>{UP "Camera01", UP "Camera01.T", "Camera01.All Trackers",
                                                          "Rig", DOWN "Mesh.Rock"}));
  EXPECT_EQ(prefixed, 2);
  // Only Mesh.Rock is stored as 0, so it leads and the count is 1. Camera01.T comes last because a
  // single tracker is not offered by itself: it appears only for its stored override.
  EXPECT_EQ(List(0, &prefixed), (std::vector<std::string>{DOWN "Mesh.Rock", UP "Camera01", "Camera01.All Trackers",
                                                          "Rig", UP "Camera01.T"}));
  EXPECT_EQ(prefixed, 1);
}

TEST_F(OverrideListTest, ManyMeshesShowOnlyTheWholeClassAndTheStoredOnes) {
  scene->mondoDepth++;
  // With Rock this makes 25 meshes, enough for "All Meshes" to replace the single entries.
  // Mesh.Rock stays, as its stored override could not otherwise be seen or removed.
  for (int i = 0; i < 24; ++i) scene->SetString(("M" + std::to_string(i)).c_str(), A_MESH, CreateMesh(&*scene), MeshF::Name);
  scene->mondoDepth--;
  const std::vector<std::string> list = List(1);
  EXPECT_EQ(list, (std::vector<std::string>{UP "Camera01", UP "Camera01.T", "Camera01.All Trackers", "Rig",
                                            "All Meshes", DOWN "Mesh.Rock"}));
}

TEST_F(OverrideListTest, ChoosingAnEntryTogglesItsOverride) {
  // Each step starts from the overrides the one before it left. An entry already in the list's own
  // state loses its override, one without an override gains it at the end, and one in the opposite
  // state turns: Camera01 goes from 1 to 0 when chosen in list 0. The label follows the list's
  // kind, even when the choice removes an override.
  const struct {
    int kind;
    const char* entry;
    std::vector<std::string> stored;
    const char* label;
  } kSteps[] = {
      {1, UP "Camera01", {"Mesh.Rock=0", "Camera01.T=1"}, "Set exportable override"},
      {1, "Camera01", {"Mesh.Rock=0", "Camera01.T=1", "Camera01=1"}, "Set exportable override"},
      {0, UP "Camera01", {"Mesh.Rock=0", "Camera01.T=1", "Camera01=0"}, "Set not-exportable override"},
      {0, "Rig", {"Mesh.Rock=0", "Camera01.T=1", "Camera01=0", "Rig=0"}, "Set not-exportable override"},
  };
  for (const auto& step : kSteps) {
    ToggleOverrideEntry(stage, step.kind, step.entry);
    EXPECT_EQ(Stored(), step.stored) << step.entry;
    EXPECT_EQ(NextUndo(), step.label) << step.entry;
  }
}

TEST_F(OverrideListTest, SwapTurnsEveryStateAndKeepsTheOrder) {
  SwapOverrides(stage);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Camera01=0", "Mesh.Rock=1", "Camera01.T=0"}));
  EXPECT_EQ(NextUndo(), "Swap exported/not-exported lists");
  ClearOverrides(stage);
  EXPECT_EQ(Stored(), std::vector<std::string>{});
  EXPECT_EQ(NextUndo(), "Clear exported/not lists");
}

TEST_F(OverrideListTest, ALockedStageRefusesEveryEdit) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  stage->locked = 1;
  TheWFPStore->Accept("lock");
  const std::vector<std::string> before = Stored();
  // Rig has no override yet, so a toggle that got through would leave "Rig=0" behind, and a clear
  // that got through would leave nothing.
  ToggleOverrideEntry(stage, 0, "Rig");
  SwapOverrides(stage);
  AddSelectionOverrides(scene.get(), stage, 1);
  ClearOverrides(stage);
  EXPECT_EQ(Stored(), before);
}

TEST_F(OverrideListTest, TheSelectionNamesWhatItHolds) {
  scene->mondoDepth++;
  const int light = CreateLight(scene.get());
  scene->SetString("Key", A_LIGHT, light, LightF::Name);
  scene->mondoDepth--;
  // The array owns the items to the end of the test, which selects the third one again after the
  // loop. The light's item number holds the row above the low 16 bits: row 0 gives 65535.
  const struct {
    std::unique_ptr<Thing> item;
    std::vector<std::string> names;
  } kCases[] = {
      {std::make_unique<MeshThing>(scene.get(), mesh), {"Mesh.Rock"}},
      {std::make_unique<TrackerThing>(scene.get(), tracker), {"Camera01.T"}},
      {std::make_unique<ObjThing>(scene.get(), 1), {"Rig"}},
      {std::make_unique<LightThing>(scene.get(), light * 65536 + 0xFFFF), {"Light.Key"}},
      {nullptr, {}},
  };
  for (const auto& c : kCases) {
    scene->Begin(QM_BEGIN_TAG);
    // The last case passes null, which leaves nothing selected and so no names.
    SelectThing(scene.get(), c.item.get());
    scene->Accept("select");
    std::vector<std::string> names;
    SelectionOverrideNames(scene.get(), &names);
    EXPECT_EQ(names, c.names) << (c.names.empty() ? "nothing" : c.names[0]);
  }
  scene->Begin(QM_BEGIN_TAG);
  SelectThing(scene.get(), kCases[2].item.get());
  scene->Accept("select");
  AddSelectionOverrides(scene.get(), stage, 0);
  // The last case emptied the selection, so Rig was selected anew; kind 0 stores it as 0, after
  // the overrides already there.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Camera01=1", "Mesh.Rock=0", "Camera01.T=1", "Rig=0"}));
  EXPECT_EQ(NextUndo(), "Selection not-exportable override");
}

}  // namespace
