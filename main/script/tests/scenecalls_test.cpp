// The scene object's run-state, machine and view attributes and its members
// for the views, the run, the preferences and the file-name tags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/parallel.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/thing.h"
#include "script/sceneservices.h"
#include "script/tests/scenescript.h"
#include "script/text/xmlnode.h"
#include "script/sceneitems.h"
#include "script/xmlnodething.h"
#include "ui/vucache.h"
#include "ui/vudisplays.h"
#include "testing/testutil.h"

namespace {

// What the fake services saw.
struct Seen {
  // Static, because the fakes that SetUp installs are lambdas without captures and have nowhere
  // else to write. The values therefore outlive a single test.
  static inline int playButtons = 0, refits = 0;
  static inline int64_t note = 0;
  static inline std::string nameTitle, nameGiven;
  // SetUp resets the counters, the note and the title, but not this answer. A test that sets it to
  // false has to put true back, as the name prompt test does.
  static inline bool nameOk = true;
};

// Runs scripts against a scene whose user-interface services are replaced by fakes that only count
// calls or record arguments. A test runs a script, then compares the script's globals, the scene's
// own fields and Seen.
class SceneCallsTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetInt(5, A_SHOT, 0, ShotF::Start);
    scene.SetInt(40, A_SHOT, 0, ShotF::Stop);
    // Created by the first test that needs it and kept: TearDown does not drop the preferences, so
    // later tests find them as earlier ones left them.
    if (!TheWFPrefs) WFPStore::Create();
    Seen::playButtons = Seen::refits = 0;
    Seen::note = 0;
    Seen::nameTitle.clear();
    SceneScriptServices s;
    s.updatePlayButtons = [](QilI*) { ++Seen::playButtons; };
    s.refitTimeBar = [](QilI*) { ++Seen::refits; };
    // Hands out the address and not the number, so a script's write to the note id lands in
    // Seen::note, where a test can read it.
    s.editedNoteId = [] { return &Seen::note; };
    // The text is replaced whatever the answer is. That lets the cancel case show that the new
    // text is dropped when the service returns false.
    s.askName = [](HWND, const char* title, Str* text) {
      Seen::nameTitle = title;
      Seen::nameGiven = text->Text();
      text->Set("Camera02");
      return Seen::nameOk;
    };
    // The services in place must be read before the fakes go in, or TearDown would put the fakes
    // back.
    saved = TheSceneScriptServices();
    InstallSceneScriptServices(s);
  }
  void TearDown() override {
    InstallSceneScriptServices(saved);
    SceneScriptTest::TearDown();
  }
  // For globals that hold a number: the result of Evaluate is used without a null test. Use Text
  // for a global that may hold nothing, since it answers "none" there.
  static double Number(ScriptRun& run, const char* name) { return run.interp.GetGlobal(name)->Evaluate()->ToDouble(); }
  SceneScriptServices saved;
};

TEST_F(SceneCallsTest, ProgramAndRunFacts) {
  int64_t id = 0;
  // The id is a 64-bit value, hence the long type and the size of 8 bytes.
  scene.Get(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
  // This record is global to the program, so it is copied here and put back at the end of the
  // test.
  const LastOpenedScene before = TheLastOpenedScene;
  TheLastOpenedScene = {2024.01, id};
  auto run = Run("a = Scene.releaseAsWritten t = Scene.threadsUse s = Scene.startFrame f = Scene.scriptFile "
                 "e = Scene.executable u = Scene.userPath y = Scene.systemPath b = Scene.batchRun");
  EXPECT_EQ(Reports(*run), "");
  // 2024.01 comes out as 2401: the last two digits of the year, then the two decimals. This needs
  // the record's id to match the scene's.
  EXPECT_EQ(Text(*run, "a"), "2401");
  EXPECT_EQ(Number(*run, "t"), PoolThreadCount);
  // The expected value comes from the preference and not from the shot, whose start SetUp put at
  // 5.
  EXPECT_EQ(Number(*run, "s"), PrefInt(16));
  EXPECT_EQ(Text(*run, "f"), run->interp.scriptPath);
  // The folder pointers may be null, and a std::string must not be built from null, so an unset
  // folder is compared as empty text.
  EXPECT_EQ(Text(*run, "e"), AppFolder ? AppFolder : "");
  EXPECT_EQ(Text(*run, "u"), UserFolder ? UserFolder : "");
  EXPECT_EQ(Text(*run, "y"), SupportFolder ? SupportFolder : "");
  EXPECT_EQ(Text(*run, "b"), "0");
  // Another scene than the one last read gives 0.
  TheLastOpenedScene.uniqueId = id + 1;
  EXPECT_EQ(Text(*Run("a = Scene.releaseAsWritten"), "a"), "0");
  TheLastOpenedScene = before;
}

TEST_F(SceneCallsTest, MonitorsPastTheListAreZero) {
  // Two displays side by side. The second covers x from 1920 to 3200 and y from 0 to 1024, so its
  // numbers differ from the first in every value the script reads.
  InjectDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}});
  // The cached list has to be emptied after the displays are injected, or the script could be
  // answered from the displays found earlier.
  TheVuCache.displays.clear();
  auto run = Run("n = Scene.nMonitors m = Scene.nMonitor p = Scene.mon1Position s = Scene.mon1Size "
                 "z = Scene.mon3Size q = Scene.mon2Position x = Scene.mon4Size");
  // The fakes are withdrawn before the checks, which only read results the run already holds. The
  // cache is emptied again so that later tests do not see the two made-up displays.
  InjectDisplays({});
  TheVuCache.displays.clear();
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "n"), "2");
  EXPECT_EQ(Text(*run, "m"), "2");
  EXPECT_EQ(Text(*run, "p"), "{1920,0}");
  // The size is right minus left and bottom minus top: 3200 - 1920 = 1280 and 1024 - 0 = 1024.
  EXPECT_EQ(Text(*run, "s"), "{1280,1024}");
  EXPECT_EQ(Text(*run, "z"), "{0,0}");
  // Names count from 0, so with two displays mon2 is the first one past the list.
  EXPECT_EQ(Text(*run, "q"), "{0,0}");
  EXPECT_EQ(Text(*run, "x"), "none");  // only monitors 0 to 3 have names
}

TEST_F(SceneCallsTest, TheSelectionRoundTripsByType) {
  scene.CreateTracker(0);
  scene.NewNodeTab(A_LIGHT, 0);
  scene.NewNodeTab(A_SPLINE, 0);
  const struct {
    const char* script;
    // Gives 1 only if both the type name and the identity match, since the two comparisons are
    // multiplied. A selection read back as the wrong type gives 0.
    const char* same;
  } cases[] = {
      {"Scene.selected = Lite[1]", "(typeof(Scene.selected) == \"QilLite\") * (Scene.selected == Lite[1])"},
      {"Scene.selected = Trk[1]", "(typeof(Scene.selected) == \"QilTrk\") * (Scene.selected == Trk[1])"},
      {"Scene.selected = Obj[1]", "(typeof(Scene.selected) == \"QilObj\") * (Scene.selected == Obj[1])"},
      {"Scene.selected = Trk[1] Scene.selected = 5", "isNull(Scene.selected)"},
      {"Scene.selected = Trk[1] Scene.selected = nothing", "isNull(Scene.selected)"},
  };
  for (const auto& c : cases) {
    auto run = Run(std::string(c.script) + " r = " + c.same);
    EXPECT_EQ(Reports(*run), "") << c.script;
    EXPECT_EQ(Text(*run, "r"), "1") << c.script;
  }
  // A tracker that has gone clears the selection.
  ScriptRun gone(0, &scene);
  // Made from C++ for a tracker number the scene does not have: only one tracker was created, and
  // 9 is far past it.
  gone.interp.GetGlobal("t")->Assign(new QilTrkThing(&gone.interp, 0, 9));
  // Trk[1] is selected first, so the null at the end shows that the assignment cleared something
  // and not that nothing was ever selected.
  gone.Output("Scene.selected = Trk[1] Scene.selected = t r = isNull(Scene.selected)");
  EXPECT_EQ(Text(gone, "r"), "1");
  // A roto spline selected: no object for it.
  scene.SetInt(KIND_SPLINE, A_SCENE, ScnF::SelectionKind);
  scene.SetInt(0, A_SCENE, ScnF::SelectionRow);
  EXPECT_EQ(Text(*Run("r = Scene.selected"), "r"), "none");
}

TEST_F(SceneCallsTest, TheSelectedSplineIsOneOfTheTable) {
  scene.NewNodeTab(A_SPLINE, 0);
  ScriptRun run(0, &scene);
  run.interp.GetGlobal("sp")->Assign(new QilSplineThing(&run.interp, 0, 0));
  // The comparison is made in the same script, while sp still exists. It checks that the attribute
  // gives back an object equal to the one assigned.
  run.Output("Scene.selectedSpline = sp a = (Scene.selectedSpline == sp)");
  EXPECT_EQ(Text(run, "a"), "1");
  EXPECT_EQ(scene.GetSelectedSpline(), 0);
  Run("Scene.selectedSpline = nothing");
  // -1 stands for no selected spline, as row 0 is a valid choice.
  EXPECT_EQ(scene.GetSelectedSpline(), -1);
  // The setter takes a row that does not exist, so it is the script's reader that has to check it
  // against the table and answer with nothing.
  scene.SetSelectedSpline(7);  // past the table
  EXPECT_EQ(Text(*Run("r = Scene.selectedSpline"), "r"), "none");
  EXPECT_EQ(Reports(*Run("r = 1 Scene.selectedSpline = 3")), "Can't assign to this object\n");
}

TEST_F(SceneCallsTest, TheActiveObjectRefitsTheTimeBarAndRefusesOthers) {
  const int second = scene.NewObject(1).row;
  // The new object must not be row 0, or the Obj index below would not tell it from the scene's
  // first object.
  ASSERT_GT(second, 0);
  // Rows count from 0 and script indexes from 1, so row 1 is written Obj[2]. The value is set as
  // activeObj and read as activeObject to show that both names reach the same object.
  auto run = Run("Scene.activeObj = Obj[" + std::to_string(second + 1) + "] r = (Scene.activeObject == Obj[" +
                 std::to_string(second + 1) + "])");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "1");
  EXPECT_EQ(scene.activeObject.row, second);
  EXPECT_EQ(Seen::refits, 1);
  EXPECT_EQ(Reports(*Run("r = 1 Scene.activeObj = 3")), "Can't assign to this object\n");
  EXPECT_EQ(scene.activeObject.row, second);
  // Still 1: a refused assignment must neither move the active object nor refit the time bar.
  EXPECT_EQ(Seen::refits, 1);
}

TEST_F(SceneCallsTest, RunStateWrites) {
  // The note id is passed as text and needs more than 32 bits. The 1.6 is there to show rounding,
  // and assigning nothing to sourceFile comes after a real path to show that it changes nothing.
  auto run = Run("Scene.playRate = 1.5 Scene.splinesChanged = 1.6 Scene.branchName = \"alt\" "
                 "Scene.sourceFile = \"/a/b.mov\" Scene.sourceFile = nothing Scene.editNoteID = \"123456789012345\" "
                 "r = Scene.playRate s = Scene.splinesChanged b = Scene.branchName f = Scene.sourceFile "
                 "n = Scene.editNoteID");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(scene.ui.pbRate, 1.5);
  EXPECT_EQ(Seen::playButtons, 1);
  // A rate the player cannot play (it would spin at 0, and a subnormal or
  // an infinity gives no frame time) is refused.
  for (const char* rate : {"0", "-0", "1e-310", "1e308 * 10", "-1e308 * 10"}) {
    EXPECT_EQ(Reports(*Run(std::string("Scene.playRate = ") + rate)), "Can't assign to this object\n") << rate;
    EXPECT_EQ(scene.ui.pbRate, 1.5) << rate;
  }
  EXPECT_EQ(Seen::playButtons, 1);
  // Any other is kept as given, past the play menu's speeds too.
  for (const double rate : {2.5, -23.976, 1e308, 0.0001, 1.5}) {
    char line[64];
    // Seventeen significant digits are enough to bring any double back exactly from text, so the
    // check below can ask for equality.
    std::snprintf(line, sizeof line, "Scene.playRate = %.17g", rate);
    EXPECT_EQ(Reports(*Run(line)), "") << rate;
    EXPECT_EQ(scene.ui.pbRate, rate) << rate;
  }
  // One from the first script and one for each of the five accepted rates. The five refused ones
  // added none.
  EXPECT_EQ(Seen::playButtons, 6);
  // 1.6 is rounded to 2; cutting off the decimals would have given 1.
  EXPECT_EQ(Text(*run, "s"), "2");
  EXPECT_EQ(std::string(scene.branchName.Text()), "alt");
  EXPECT_EQ(Text(*run, "f"), "/a/b.mov");  // no value leaves it
  EXPECT_EQ(Seen::note, 123456789012345);  // all 64 bits
  EXPECT_EQ(Text(*run, "n"), "123456789012345");
  // Unlike sourceFile, the branch name is emptied when nothing is assigned.
  Run("Scene.branchName = nothing");
  EXPECT_EQ(std::string(scene.branchName.Text()), "");
}

TEST_F(SceneCallsTest, TheClipNodeHoldsOneReference) {
  auto* first = new XmlNode;
  auto* second = new XmlNode;
  {
    // The run lives in an inner block so that its globals, and the references they hold on the
    // nodes, are gone before the counts are checked.
    ScriptRun run(0, &scene);
    run.interp.GetGlobal("x")->Assign(new QilXMLNodeThing(&run.interp, 0, first));
    run.interp.GetGlobal("y")->Assign(new QilXMLNodeThing(&run.interp, 0, second));
    // Assigning x twice must not add a second reference or free the node. Assigning y must then
    // let go of x, and the refused 4 must leave y in place.
    run.Output("Scene.clipXML = x Scene.clipXML = x a = (typeof(Scene.clipXML) == \"QilXMLNode\") "
               "Scene.clipXML = y r = 1 Scene.clipXML = 4");
    EXPECT_EQ(SceneScriptTest::Text(run, "a"), "1");
    EXPECT_EQ(SceneScriptTest::Reports(run), "Can't assign to this object\n");
  }
  EXPECT_EQ(scene.clipXml, second);
  EXPECT_EQ(second->refCount, 2);  // the scene's and our own
  EXPECT_EQ(first->refCount, 1);   // ours alone
  // Gives up the test's own references. The first node has no other holder, while the second stays
  // alive with the scene.
  first->Release();
  second->Release();
}

TEST_F(SceneCallsTest, RoomsAndObsoleteNames) {
  auto run = Run("Scene.activeRoom = \"Tracker\" a = Scene.activeRoom");
  // The room just assigned can be read back within the same run, before it is applied.
  EXPECT_EQ(Text(*run, "a"), "Tracker");
  const std::string report = Reports(*Run("m = Scene.matchFrameNumbers"));
  EXPECT_EQ(report, "Obsolete Scene.matchFrameNumbers being used, script must be updated to use "
                    "Shot.matchFrameNumbers instead!\n");
  // The pending room is applied with the run's end, and is gone then.
  EXPECT_TRUE(run->interp.activeRoom.IsEmpty());
}

// Each list on its own: the attribute, the reader and the clearing name it.
TEST_F(SceneCallsTest, RecentListsReadPastTheirEndsAsEmpty) {
  const struct {
    const char* suffix;
    void (*get)(int, Str*);
    const char* display;
    const char* type;
  } lists[] = {{"file", GetMRUSceneFile, "MRU Quillmere Files", "MRUQuillmereFiles"},
               {"export", GetMRUExporter, "MRU Exporters", "MRUExporters"},
               {"script", GetMRUScript, "MRU Scripts", "MRUScripts"}};
  // All lists are emptied before the first pass, because each pass also expects the other two
  // lists to be empty.
  for (const auto& l : lists) ClearMRUList(l.display, l.type);
  for (const auto& l : lists) {
    const std::string attr = std::string("Scene.MRU") + l.suffix, get = std::string("Scene.GetMRU") + l.suffix;
    // New names go to the front, so after "one" and "two" position 1 is "two" and position 2 is
    // "one". Position 3 is past the end, 0 is before the start, and 1e300 does not fit an int;
    // each reads as empty without an error.
    auto run = Run(attr + " = \"\" e = " + attr + " " + attr + " = \"one\" " + attr + " = \"two\" a = " + attr +
                   " b = " + get + "(2) c = " + get + "(3) d = " + get + "(0) h = " + get + "(1e300)");
    EXPECT_EQ(Reports(*run), "") << l.suffix;
    EXPECT_EQ(Text(*run, "e"), "") << l.suffix;
    EXPECT_EQ(Text(*run, "a"), "two") << l.suffix;
    EXPECT_EQ(Text(*run, "b"), "one") << l.suffix;
    for (const char* past : {"c", "d", "h"}) EXPECT_EQ(Text(*run, past), "") << l.suffix << past;
    Str newest;
    // The C++ reader counts from 0 where the script's counts from 1, so 0 is the newest entry
    // here.
    l.get(0, &newest);
    EXPECT_STREQ(newest.Text(), "two") << l.suffix;
    for (const auto& other : lists) {
      if (&other == &l) continue;
      Str t;
      other.get(0, &t);
      EXPECT_STREQ(t.Text(), "") << l.suffix << " wrote " << other.suffix;
    }
    // Checks the script's clearing and also leaves this list empty for the next pass, which looks
    // at it as one of the others.
    auto cleared = Run(std::string("Scene.ClearMRU") + l.suffix + "() f = " + get + "(1)");
    EXPECT_EQ(Text(*cleared, "f"), "") << l.suffix;
  }
}

// The user's values may outnumber the definitions (older files keep more);
// only positions both reach are folder preferences.
TEST_F(SceneCallsTest, FolderPreferencesByPosition) {
  // The counts are read and the script's change is made between this Begin and the Accept below.
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  const int values = TheWFPrefs->GetListCount(PREF_FOLDERS);
  const int names = TheWFPrefs->folder_names.Count();
  ASSERT_GT(names, 0);
  // Positions run from 1 to the number of definitions, so both ends are read. r is 1 before the
  // failing call, and the "none" checked below shows that the old value does not survive it.
  auto run = Run("Scene.SetFolderPref(1, \"/tmp/qm-first\") a = Scene.FolderPref(1) b = Scene.FolderPref(" +
                 std::to_string(names) + ") r = 1 r = Scene.FolderPref(0)");
  TheWFPStore->Accept("test");
  EXPECT_EQ(Text(*run, "a"), "/tmp/qm-first");
  EXPECT_NE(Text(*run, "b"), "none");
  EXPECT_EQ(Text(*run, "r"), "none");
  EXPECT_EQ(Reports(*run), "object index out of range\n");
  EXPECT_EQ(Reports(*Run("r = Scene.FolderPref(1e300)")), "object index out of range\n");
  // Relies on there being more values than definitions. With 10 definitions and 12 values, 11, 12
  // and 13 are all refused, though values exist at 11 and 12.
  for (int past : {names + 1, values, values + 1}) {
    EXPECT_EQ(Reports(*Run("r = Scene.FolderPref(" + std::to_string(past) + ")")), "object index out of range\n")
        << past;
    EXPECT_EQ(Reports(*Run("Scene.SetFolderPref(" + std::to_string(past) + ", \"x\")")),
              "object index out of range\n")
        << past;
  }
}

TEST_F(SceneCallsTest, TemplateTagsAndTheirExpansion) {
  // A name between double angle brackets is looked up in the environment, so a variable set here
  // gives the expansion a known result.
  setenv("QM_SCENECALLS_TAG", "value", 1);
  auto run = Run("t = Scene.TemplateTags() n = #t a = t[1][\"tag\"] b = t[36][\"description\"] k = t[2][\"description\"] "
                 "x = Scene.ResolveFilenameTags(\"<<QM_SCENECALLS_TAG>>/out\") "
                 "y = Scene.ResolveFilenameTags(\"<<QM_SCENECALLS_TAG>>\", 5)");
  unsetenv("QM_SCENECALLS_TAG");
  EXPECT_EQ(Reports(*run), "");
  // The count and the three entries checked are tied to the table's order, so adding or moving a
  // tag means changing these numbers too.
  EXPECT_EQ(Text(*run, "n"), "36");
  EXPECT_EQ(Text(*run, "a"), "<HOME>");
  EXPECT_EQ(Text(*run, "b"), "Exported file base name");
  EXPECT_EQ(Text(*run, "k"), "Documents folder");
  EXPECT_EQ(Text(*run, "x"), "value/out");
  EXPECT_EQ(Text(*run, "y"), "value");
}

TEST_F(SceneCallsTest, MembersForTheRun) {
  // The process id keeps test programs that run at the same time from writing to one file.
  const std::string path = "/tmp/qm-scenecalls-" + std::to_string(getpid()) + ".qmf";
  // The tracker calls take any arguments: with three numbers or none the result is the same. A
  // save that cannot be written answers 0 and raises no report.
  auto run = Run("a = Scene.RunTrackersFwd(1, 2, 3) b = Scene.RunTrackersFwd() c = Scene.RunTrackersBwd(\"x\") "
                 "s = Scene.Save(\"" + path + "\") t = Scene.Save(\"/nonexistent-folder/x.qmf\") "
                 "Scene.Redraw() Scene.ReloadPanels() Scene.ScrollSolverViewToEnd() Scene.ResetTimeBar()");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), Text(*run, "b"));
  EXPECT_EQ(Text(*run, "c"), "0");
  EXPECT_EQ(Text(*run, "s"), "1");
  EXPECT_EQ(Text(*run, "t"), "0");
  EXPECT_EQ(Seen::refits, 1);
  Scene readBack;
  // Reading the file into a second scene shows that the 1 from Save stands for a file that loads.
  EXPECT_EQ(readBack.ReadFile(path.c_str()), 1);
  EXPECT_TRUE(scene.fileName.IsEmpty());  // the scene's own name is not touched
  std::remove(path.c_str());
}

// A script's save of the scene's own file is held as File > Save's is: the
// scene's own last write is saved again, another program's save since is
// kept (0), and the Save menu knows the script's write as the scene's own.
TEST_F(SceneCallsTest, AScriptsSaveNeverWritesOverAnotherWritersFile) {
  const std::string path = MakeTempDir("scenecalls") + "/base.qmf";
  const std::string save = "s = Scene.Save(\"" + path + "\")";
  EXPECT_EQ(Text(*Run(save), "s"), "1");
  EXPECT_EQ(Text(*Run(save), "s"), "1") << "its own last write";
  usleep(20000);  // another program's save, in a later tick of the file clock
  // The other save is written beside the file and then renamed over it, so the path changes in one
  // step to a different file and not to an edited one.
  WriteTextFile(path + ".theirs", "another program's scene");
  ASSERT_EQ(rename((path + ".theirs").c_str(), path.c_str()), 0);
  auto run = Run(save);
  EXPECT_EQ(Text(*run, "s"), "0");
  EXPECT_EQ(ReadTextFile(path), "another program's scene");
  // With the file gone there is no other program's work to protect, so the same save that was
  // refused above goes through.
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(Text(*Run(save), "s"), "1") << "nothing there to lose";
  // The Save menu's save of that file asks nothing: the script wrote it last.
  scene.fileName = path.c_str();
  // Any question would be answered with Cancel, so a result of 1 means that none stopped the save.
  const DialogAnswerHook old = SetDialogAnswerHook([](int, const char*, const char*) { return IDCANCEL; });
  EXPECT_EQ(SaveSceneFile(&scene, kSaveNormal), 1);
  SetDialogAnswerHook(old);
  scene.fileName.Empty();
}

// A script's solve is the whole scene again, whatever was asked before.
TEST_F(SceneCallsTest, TheScriptedSolveAsksForEveryPhase) {
  // Values as an earlier, narrower solve and a cancelled batch could leave them. Each differs from
  // what the script must set, so the checks below cannot pass by chance.
  scene.solveRunScope = 1;
  scene.solveTargetPhase = 3;
  scene.batchCancelFlag = 1;
  auto run = Run("Scene.Solve() t = Scene.txComputeTextures()");
  EXPECT_EQ(scene.solveRunScope, 2);
  EXPECT_EQ(scene.solveTargetPhase, -1);
  EXPECT_EQ(scene.batchCancelFlag.load(), 0);
  EXPECT_EQ(Text(*run, "t"), "1");  // no meshes: nothing to stop it
}

TEST_F(SceneCallsTest, ShutdownIsARequestForTheRunner) {
  const struct {
    const char* script;
    int state;
  } cases[] = {{"Scene.Shutdown(0) r = 1", 10}, {"Scene.Shutdown(0.7) r = 1", 11}};
  for (const auto& c : cases) {
    auto run = Run(c.script);
    // The script only leaves a state for its runner to act on; nothing quits the process, and the
    // loop goes on to the next case.
    EXPECT_EQ(run->interp.flowState, c.state) << c.script;
    EXPECT_EQ(Text(*run, "r"), "none") << c.script;  // the run ends with the request
  }
}

TEST_F(SceneCallsTest, BatcherMessagesGoToTheBatchLogWhenItIsOpen) {
  // Without a batch window the message becomes a report, with a prefix and a line end added.
  EXPECT_EQ(Reports(*Run("Scene.BatcherMessage(42)")), "Batcher Message: 42\n");
  // Static because the log function below captures nothing. It is cleared before use, as its
  // contents would stay if the test ran again in the same process.
  static std::vector<std::string> logged;
  logged.clear();
  auto* const old = TheBatchLog;
  TheBatchLog = [](QilI*, const char* text) { logged.push_back(text); };
  scene.batchWindow = reinterpret_cast<HWND>(1);
  auto run = Run("Scene.BatcherMessage(\"done %d\")");
  scene.batchWindow = nullptr;
  TheBatchLog = old;
  EXPECT_EQ(Reports(*run), "");
  // The %d arrives unchanged and without the report's prefix: the text is passed on as it is and
  // not used as a format.
  EXPECT_EQ(logged, std::vector<std::string>{"done %d"});
}

TEST_F(SceneCallsTest, TheNamePromptGivesTheNameOrNothing) {
  Seen::nameOk = true;
  auto run = Run("a = Scene.GetSimpleName(\"Camera01\") b = Scene.GetSimpleName(\"x\", \"Rename\")");
  EXPECT_EQ(Text(*run, "a"), "Camera02");
  // Seen keeps the last call only, so this is the title given as the second argument. Without one
  // the title is "Set Name", as the cancelled call shows.
  EXPECT_EQ(Seen::nameTitle, "Rename");
  Seen::nameOk = false;
  // a holds 1 first, so "none" shows that a cancelled prompt gives nothing back, even though the
  // fake had already filled in "Camera02".
  auto cancelled = Run("a = 1 a = Scene.GetSimpleName(\"Camera01\")");
  Seen::nameOk = true;
  EXPECT_EQ(Seen::nameTitle, "Set Name");
  EXPECT_EQ(Seen::nameGiven, "Camera01");
  EXPECT_EQ(Text(*cancelled, "a"), "none");
}

TEST_F(SceneCallsTest, FlashAndClearTheSelectedTrackers) {
  // The tracker left out lies between the two selected ones, so a flash list that took a range or
  // the first two would be caught.
  const int a = scene.CreateTracker(0), b = scene.CreateTracker(0), c = scene.CreateTracker(0);
  for (int t : {a, c}) scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
  scene.SetInt(0, A_TRACKER, b, TrkF::Selected);
  Run("Scene.FlashSelection()");
  // Stops the test here on a wrong count, because the next lines index the list.
  ASSERT_EQ(scene.flashTrackers.Count(), 2);
  EXPECT_EQ(scene.flashTrackers[0], a);
  EXPECT_EQ(scene.flashTrackers[1], c);
  EXPECT_EQ(scene.flashTicks, 0);
  Run("Scene.ClearSelection()");
  for (int t : {a, b, c}) EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 0) << t;
}

TEST_F(SceneCallsTest, WrongArgumentsEndInTheFinalError) {
  // Each call has too many arguments, too few, or one of the wrong type. No text is read as a
  // number, nor a number as text: Shutdown(\"1\") and Save(3) both fail.
  const char* const calls[] = {"Scene.Redraw(1)",          "Scene.Solve(0)",         "Scene.Save(3)",
                               "Scene.Save()",             "Scene.Shutdown(\"1\")",  "Scene.GetSimpleName()",
                               "Scene.txComputeTextures(1)", "Scene.FolderPref(\"1\")", "Scene.GetMRUfile()",
                               "Scene.TemplateTags(1)",    "Scene.BatcherMessage()", "Scene.Beep(1)"};
  for (const char* call : calls)
    EXPECT_EQ(Reports(*Run(std::string("r = ") + call)), "Call, but not a function, or no member functions\n")
        << call;
}

}  // namespace
