// The scene object's catalogue members: the lists are copies of the
// catalogue's entries with their keys in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/master.h"
#include "scene/qili.h"
#include "script/catalogcalls.h"
#include "script/listthing.h"
#include "script/sceneservices.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"

namespace {

// Runs scripts against a scene and checks what they read from the script lists. SetUp puts one
// importer and one tool at the end of the global lists, so a script's newest list element is
// always a known entry. LastEntry turns that element into "key=text" strings, which pins both the
// order of the keys and their values. The lists and services are global, so TearDown has to undo
// each change for the tests that follow.
class CatalogCallsTest : public testing::Test {
protected:
  CatalogCallsTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    // Copied before the install call, so that TearDown can put back the services that were in
    // force.
    saved = TheSceneScriptServices();
    InstallSceneCatalogCalls();
    importer.title = "Cameras In";
    importer.extension = ".cam";
    importer.path = "/scripts/cams/in.tms";
    importer.menuPath = "Cams|Old|";
    importer.origin = kScriptFromUser;
    tool.title = "Tidy";
    tool.path = "/scripts/tidy.tms";
    tool.origin = kScriptFromSystem;
    // The lists are given the addresses of fixture members, so the entries must be gone before the
    // fixture is.
    ImporterList.Add(&importer);
    ToolList.Add(&tool);
  }
  void TearDown() override {
    // Takes off the last entry, which is right only while a test leaves nothing of its own behind
    // in these lists.
    ImporterList.RemoveAt(ImporterList.Count() - 1);
    ToolList.RemoveAt(ToolList.Count() - 1);
    InstallSceneScriptServices(saved);
  }
  // The keys and texts of the last element of the list in the global.
  static std::vector<std::string> LastEntry(ScriptRun& run, const char* global) {
    // A global that holds no list makes the cast null, and the result is then an empty vector.
    auto* list = dynamic_cast<ListThing*>(run.interp.GetGlobal(global)->Evaluate());
    std::vector<std::string> out;
    if (!list || !list->ElementCount()) return out;
    auto* e = dynamic_cast<ListThing*>(list->ElementAt(list->ElementCount() - 1));
    for (int i = 0; e && i < e->ElementCount(); ++i) {
      Str t;
      e->ElementAt(i)->ToStr(t);
      // An element without a key shows as "?", so a lost key fails the comparison instead of
      // crashing it.
      out.push_back(std::string(e->keys[i] ? e->keys[i] : "?") + "=" + t.Text());
    }
    return out;
  }
  QilI scene;
  ScriptEntry importer, tool;
  SceneScriptServices saved;
};

TEST_F(CatalogCallsTest, EntriesKeepTheirKeysInOrder) {
  ScriptRun run(0, &scene);
  // n is the script's own count less the catalogue's, so it must be 0 however many exporters are
  // registered.
  run.Output("i = Scene.Importers() t = Scene.Tools() e = Scene.Exporters() n = #e - " +
             std::to_string(ExporterList.Count()));
  EXPECT_TRUE(run.reports.boxes.empty());
  // The menu path "Cams|Old|" comes out without its closing bar, and kScriptFromUser reads as 2.
  EXPECT_EQ(LastEntry(run, "i"), (std::vector<std::string>{"name=Cameras In", "extension=.cam",
                                                            "file=/scripts/cams/in.tms", "submenu=Cams|Old",
                                                            "source=2"}));
  EXPECT_EQ(LastEntry(run, "t"),
            (std::vector<std::string>{"name=Tidy", "file=/scripts/tidy.tms", "submenu=", "source=1"}));
  Str n;
  run.interp.GetGlobal("n")->Evaluate()->ToStr(n);
  EXPECT_STREQ(n.Text(), "0");
}

// Nothing misplaced and no tidy-up asked: no dialog, no problems.
TEST_F(CatalogCallsTest, TheTidyUpCountsTheProblems) {
  int shown = 0;
  // The hook is a plain function pointer, so the lambda can't capture; it reaches the counter
  // through this static, which is set anew on each run.
  static int* seen;
  seen = &shown;
  auto* const old = ScriptTidyUpDialog;
  ScriptTidyUpDialog = [](QilI*, ScriptVerification*) { return ++*seen; };
  ScriptRun run(0, &scene);
  // 0.2 counts as not asking and 1 as asking. The replacement dialog returns 1, yet b is still
  // "0", so its return value isn't what the script gets.
  run.Output("a = Scene.TidyUpScripts(0.2) b = Scene.TidyUpScripts(1)");
  // Put back right after the run, because the replacement points at a local of this test.
  ScriptTidyUpDialog = old;
  EXPECT_TRUE(run.reports.boxes.empty());
  Str a, b;
  run.interp.GetGlobal("a")->Evaluate()->ToStr(a);
  run.interp.GetGlobal("b")->Evaluate()->ToStr(b);
  EXPECT_STREQ(a.Text(), "0");
  EXPECT_STREQ(b.Text(), "0");
  EXPECT_EQ(shown, 1);  // only the asked tidy-up shows the dialog
}

TEST_F(CatalogCallsTest, IgnoredScriptsByPath) {
  char path[] = "/scripts/old.tms";
  SuppressedScripts.Add(path);
  ScriptRun run(0, &scene);
  run.Output("a = Scene.IsScriptIgnored(\"/scripts/old.tms\") b = Scene.IsScriptIgnored(\"/scripts/new.tms\")");
  SuppressedScripts.RemoveAt(SuppressedScripts.Count() - 1);
  Str a, b;
  run.interp.GetGlobal("a")->Evaluate()->ToStr(a);
  run.interp.GetGlobal("b")->Evaluate()->ToStr(b);
  EXPECT_STREQ(a.Text(), "1");
  EXPECT_STREQ(b.Text(), "0");
}

TEST_F(CatalogCallsTest, TheListsAreCopiesAndArgumentsAreRefused) {
  ScriptRun run(0, &scene);
  run.Output("i = Scene.Importers() r = 1 r = Scene.Tools(1)");
  // Renamed after the script took its list; a list that read through to the entry would now say
  // "Renamed".
  importer.title = "Renamed";
  EXPECT_EQ(LastEntry(run, "i")[0], "name=Cameras In");
  // Asserted, not just expected, since the next line indexes the first report.
  ASSERT_EQ(run.reports.boxes.size(), 1u);
  EXPECT_NE(run.reports.boxes[0].find("Call, but not a function, or no member functions"), std::string::npos);
}

}  // namespace
