// The exporter and tool runs: the export file proposed and remembered, the
// undo units of a run, an aborted export that keeps the previous file, and
// the ways a tool is started by title or preference.
#include "script/tmsdrive.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "prefs/tests/storetest.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/sceneinterchange.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"

namespace {

// Runs exporters, importers and tools on a one-test scene in a temporary folder, with file
// dialogs, messages to the main window and program launches replaced by stubs. The stubs share one
// global record: a test puts the answers in it, calls a runner, then compares what was recorded
// with the files written, the undo labels and the message boxes. Scripts are small files written
// by the tests themselves, and a new one has to be scanned before it can be found by title.
// Folders, hooks, the umask and the exchange writers are process-wide, so what a test changes
// there is put back at its end.
struct Calls {
  std::vector<std::string> proposed;  // what each export dialog was shown
  std::string answer;                 // empty: cancel
  std::vector<std::pair<UINT, WPARAM>> sent, posted;
  std::vector<std::string> importStarts;  // where each import dialog started
  std::string importAnswer;               // empty: cancel
  std::vector<std::string> launched;      // "parlune", "python <path>", "rules <path>"
  int clients = 0;                        // the assistant's connected clients
  int attachPolls = 1;                    // a launched assistant attaches at this count query, 0 never
  int attachAfter = 0;
};
// The hooks capture nothing and reach this record by name, so it lives at namespace scope. SetUp
// assigns a fresh one, which also sets both dialogs back to cancel.
Calls gCalls;

// Points the global folders and hooks at this test's own data. SetUp builds the store, then the
// folders, then the scene; TearDown takes the scene, folders and store down in the opposite order.
class RunTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    oldApp = AppFolder;
    app = folder.dir + "/app";
    // The global is a bare pointer into the buffer of app, so that string must not be changed or
    // destroyed until TearDown has put the old pointer back.
    AppFolder = const_cast<char*>(app.c_str());
    oldLogs = LogsFolder;
    LogsFolder = UserFolder;
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    // Tests compare Steps() with complete lists, so undo units left by setting up the scene would
    // break them.
    scene->FlushUndo();
    gCalls = Calls{};
    ScriptRunServices s;
    // The path arrives holding the proposed name and leaves holding the choice, so the proposal is
    // recorded before it is overwritten. On cancel it is left as it came.
    s.chooseExportFile = [](QilI*, const char*, Str* path) {
      gCalls.proposed.push_back(path->Text());
      if (gCalls.answer.empty()) return false;
      *path = gCalls.answer.c_str();
      return true;
    };
    s.chooseImportFile = [](QilI*, const char*, const char*, Str* path) {
      gCalls.importStarts.push_back(path->Text());
      if (gCalls.importAnswer.empty()) return false;
      *path = gCalls.importAnswer.c_str();
      return true;
    };
    s.sendToMain = [](QilI*, UINT msg, WPARAM w, LPARAM) {
      gCalls.sent.push_back({msg, w});
      return LRESULT{0};
    };
    s.postToMain = [](QilI*, UINT msg, WPARAM w, LPARAM) {
      gCalls.posted.push_back({msg, w});
      return TRUE;
    };
    // A launched assistant attaches after the polls it was given.
    s.launchParlune = [](QilI*, int) {
      gCalls.launched.push_back("parlune");
      gCalls.attachAfter = gCalls.attachPolls;
    };
    s.launchPythonTool = [](QilI*, const char* path) { gCalls.launched.push_back(std::string("python ") + path); };
    InstallScriptRunServices(s);
    CountActiveListenerClientsHook = [] {
      // Counts down only after a launch has set attachAfter. With attachPolls 1 the first query
      // after the launch already reports a client; with 4, three queries report none and the
      // fourth reports one; with 0 the countdown never starts.
      if (gCalls.attachAfter > 0 && --gCalls.attachAfter == 0) ++gCalls.clients;
      return gCalls.clients;
    };
    QueueParluneRulesHook = [](const char* path) { gCalls.launched.push_back(std::string("rules ") + path); };
    // Text between @[ and ]@ is evaluated and the rest is output as it stands, so this script
    // yields "frames " followed by "done" and a line end.
    Exporter("good.tms", "@[ \"frames \" ]@done\n");
    // The first line gives the kind and the title: TAMSELT marks a tool, TAMSELX an exporter and
    // TAMSELI an importer, the last two with a file extension before the title.
    folder.Write("app/scripts/quiet.tms", "//TAMSELT Quiet Tool\n\"nothing\"\n");
    Rescan();
  }
  void TearDown() override {
    InstallScriptRunServices(StandardScriptRunServices());
    CountActiveListenerClientsHook = nullptr;
    QueueParluneRulesHook = nullptr;
    ScanScriptFolders(nullptr, 0);
    scene.reset();
    AppFolder = oldApp;
    LogsFolder = oldLogs;
    StoreTest::TearDown();
  }
  // Writing the same name again changes the body but keeps title and extension, so a test can
  // alter what "Text Export" does without another Rescan.
  void Exporter(const char* name, const std::string& body) {
    folder.Write(std::string("app/scripts/") + name, "//TAMSELX .txt Text Export\n" + body);
  }
  void Rescan() {
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(scene.get(), mode);
  }
  std::string Setting(int field) {
    Str s;
    scene->GetString(&s, A_SCENE, field);
    return s.Text();
  }
  // The labels of the accepted steps, oldest first.
  std::vector<std::string> Steps() {
    std::vector<std::string> all;
    // Index 0 is the newest unit, so counting down from the last index gives the oldest first.
    for (int n = scene->undoable.Count() - 1; n >= 0; --n) {
      Str label;
      scene->DescribeUndo(&label, n);
      all.push_back(label.Text());
    }
    return all;
  }
  // Skips names that begin with a dot, and with them the entries for the folder itself and its
  // parent. A folder that cannot be opened counts as 0.
  static int FilesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  ScriptFolder folder;
  ScriptReports reports;
  std::string app;
  char* oldLogs = nullptr;
  char* oldApp = nullptr;
  std::unique_ptr<QilI> scene;
};

TEST_F(RunTest, AnExportProposesANameThenExportAgainGoesStraightToTheFile) {
  scene->fileName = (folder.dir + "/scenes/shot.qmf").c_str();
  const std::string out = folder.Write("out/shot.txt", "older");
  gCalls.answer = out;
  RunExporter(scene.get(), "Text Export");
  EXPECT_EQ(gCalls.proposed, std::vector<std::string>{"shot.txt"});
  EXPECT_EQ(ScriptFolder::Read(out), "frames done\n");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the mode expected below is 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the new file is as readable as the one it replaced";
  EXPECT_EQ(Setting(ScnF::ExportType), "Text Export");
  EXPECT_EQ(Setting(ScnF::ExportFile), out);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"Set Export File Name", "Export Text Export"}));
  // Walks down the scene's presets level by level. Each lookup is made only if the one before it
  // succeeded, so a missing level fails the expectation below instead of crashing the test.
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
  WFPreset* kind = current ? TheWFPStore->FindChild(current, "Exporters", "Exporters", 1) : nullptr;
  WFPreset* mine = kind ? TheWFPStore->FindChild(kind, "Text Export", "Text Export", 1) : nullptr;
  Str remembered;
  EXPECT_TRUE(mine && mine->GetStr("Export File Name", &remembered));
  EXPECT_EQ(std::string(remembered.Text()), out) << "the scene's exporter preset keeps the file";

  // A null title takes both the kind of export and the file from the scene's settings, which the
  // first run has filled in.
  RunExporter(scene.get(), nullptr);  // Export Again
  RunExporter(scene.get(), "Text Export");
  // Of the three runs so far, the first and the third named an exporter and so opened the dialog.
  EXPECT_EQ(gCalls.proposed.size(), 2u) << "Export Again shows no dialog";
  EXPECT_EQ(gCalls.proposed.back(), out) << "a chosen exporter starts at the last file";
  EXPECT_EQ(Steps(), (std::vector<std::string>{"Set Export File Name", "Export Text Export", "Export Text Export",
                                               "Export Text Export"}))
      << "exporting again to the same file records no new file name";
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(RunTest, TheProposedNameComesFromTheSceneOrItsFirstShot) {
  // The scene's name wins over the shot's. Only the last extension is replaced, so img.0001.dpx
  // keeps its frame number and becomes img.0001.txt.
  struct Case {
    const char* sceneFile;
    const char* shotFile;
    const char* proposed;
  } cases[] = {
      {"/s/shot.qmf", "/i/img.0001.dpx", "shot.txt"},
      {"", "/i/img.0001.dpx", "img.0001.txt"},
      {"", "", "untitled.txt"},
  };
  for (const Case& c : cases) {
    scene->fileName = c.sceneFile;
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(c.shotFile, A_SHOT, 0, ShotF::Name);
    scene->Accept("test");
    // Also drops the proposal of the case before, so each case compares with a list of exactly one
    // name.
    gCalls = Calls{};  // cancels
    RunExporter(scene.get(), "Text Export");
    EXPECT_EQ(gCalls.proposed, std::vector<std::string>{c.proposed}) << c.sceneFile << c.shotFile;
  }
  EXPECT_EQ(Setting(ScnF::ExportFile), "") << "a cancelled dialog changes nothing";
}

TEST_F(RunTest, ExportAgainIntoAPathFromAnOpenedSceneAsksOnce) {
  const std::string out = folder.Write("old/plate.txt", "");
  // The settings are set directly, not by an export, so nobody has yet chosen this path in a
  // dialog. The first Export Again therefore asks, starting at that path, and the answer lets the
  // second one go straight to the file.
  scene->Begin(QM_BEGIN_TAG);  // as a scene file would bring them
  scene->SetString("Text Export", A_SCENE, ScnF::ExportType);
  scene->SetString(out.c_str(), A_SCENE, ScnF::ExportFile);
  scene->Accept("opened");
  gCalls.answer = out;
  RunExporter(scene.get(), nullptr);
  RunExporter(scene.get(), nullptr);
  EXPECT_EQ(gCalls.proposed, std::vector<std::string>{out});
  EXPECT_EQ(ScriptFolder::Read(out), "frames done\n");
}

TEST_F(RunTest, AnAbortedExportKeepsThePreviousFileAndIsUndoable) {
  const std::string dir = folder.dir + "/out";
  const std::string out = folder.Write("out/keep.txt", "");
  gCalls.answer = out;
  RunExporter(scene.get(), "Text Export");
  ASSERT_EQ(ScriptFolder::Read(out), "frames done\n");
  // The script outputs "partial " before it fails, so the run already has text in hand when it
  // aborts, and none of it may reach the target.
  Exporter("good.tms", "partial @[ nosuchfunction(1) ]@never\n");
  RunExporter(scene.get(), nullptr);
  EXPECT_EQ(ScriptFolder::Read(out), "frames done\n") << "the previous export stays byte for byte";
  EXPECT_EQ(FilesIn(dir), 1) << "no partial file is left beside it";
  // The aborted run still leaves an undo unit, so what the script changed before the error can be
  // taken back.
  EXPECT_EQ(Steps().back(), "ABORTED Export Text Export");
  EXPECT_FALSE(reports.boxes.empty()) << "the script error is reported";
}

// An exchange writer as the real ones are: a new file beside the target,
// renamed over it when complete; none when it fails.
double gWriterAnswer = 1;
// The number written into the file tells which write produced it. A call that is told to fail
// returns before counting.
int gWrites = 0;
double WriteExchangeFile(QilI*, const char* path, const char*) {
  if (gWriterAnswer == 0) return 0;
  const std::string part = std::string(path) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 0;
  std::fprintf(f, "exchange file %d", ++gWrites);
  std::fclose(f);
  return std::rename(part.c_str(), path) == 0 ? 1 : 0;
}

TEST_F(RunTest, AnExporterWhoseMemberWritesItsFileKeepsThatFileOnlyWhenAllSucceeds) {
  InstallSceneInterchange({WriteExchangeFile, WriteExchangeFile, nullptr});
  const std::string dir = folder.dir + "/out";
  const std::string out = folder.Write("out/cam.fbx", "older");
  gCalls.answer = out;
  // The cases run in order on one target file. The first two leave writes 1 and 2; the third fails
  // without writing; the fourth does write "exchange file 3", but the later error aborts the run,
  // so the target must still hold number 2.
  struct Case {
    const char* script;
    double answer;
    const char* kept;
  } cases[] = {
      // The script's own text (a line end) does not replace the export.
      {"@[ Scene.ExportFBX(Scene.exportFile, \"\") ]@\n", 1, "exchange file 1"},
      {"@[ r = Scene.ExportABC(Scene.exportFile) ]@\n", 1, "exchange file 2"},
      // A failed export leaves the earlier file, not an empty one.
      {"@[ r = Scene.ExportFBX(Scene.exportFile) ]@\n", 0, "exchange file 2"},
      // An error after the export aborts the run: the earlier file stays.
      {"@[ Scene.ExportFBX(Scene.exportFile) nosuchfunction(1) ]@\n", 1, "exchange file 2"},
  };
  for (const Case& c : cases) {
    gWriterAnswer = c.answer;
    Exporter("good.tms", c.script);
    RunExporter(scene.get(), "Text Export");
    EXPECT_EQ(ScriptFolder::Read(out), c.kept) << c.script;
    EXPECT_EQ(FilesIn(dir), 1) << c.script << ": no partial file is left beside it";
  }
  gWriterAnswer = 1;
  // The writers are installed for the whole process, so they are removed before another test runs.
  InstallSceneInterchange({});
}

// An exchange writer as the FBX and Alembic writers are: the file through
// the replacing path, by the name the run gives.
double WriteThroughThePath(QilI*, const char* path, const char*) {
  FILE* f = OpenReplacing(path);
  return f && std::fputs("exchange file", f) >= 0 && CloseReplacing(f) ? 1 : 0;
}

// Each exporter's file, new or replaced, is what a file there would be:
// a new one has the umask's mode, a replaced one keeps its own, its user
// attributes and its other names; never the run's temporary's mode.
TEST_F(RunTest, EveryExportersFileTakesTheUmasksModeOrKeepsItsOwn) {
  InstallSceneInterchange({WriteThroughThePath, WriteThroughThePath, nullptr});
  // A fixed umask makes the expected mode of a new file a constant: 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  const struct {
    const char* exporter;
    const char* script;
    const char* written;
  } exporters[] = {{"text", "@[ \"frames \" ]@done\n", "frames done\n"},
                   {"FBX", "@[ Scene.ExportFBX(Scene.exportFile) ]@\n", "exchange file"},
                   {"Alembic", "@[ Scene.ExportABC(Scene.exportFile) ]@\n", "exchange file"}};
  for (const auto& e : exporters) {
    Exporter("good.tms", e.script);
    const std::string fresh = folder.dir + "/out/new-" + e.exporter;
    const std::string old = folder.Write(std::string("out/old-") + e.exporter, "older");
    const std::string other = old + ".other-name";
    // This mode differs from the 0644 that a newly created file gets here, so finding 0664
    // afterwards shows that the file's own mode was kept.
    ASSERT_EQ(chmod(old.c_str(), 0664), 0);
    // A second hard link tells rewriting from renaming. Were a new file renamed over the old name,
    // this link would still read "older" and the link count would fall to 1.
    ASSERT_EQ(link(old.c_str(), other.c_str()), 0);
    // Not all file systems hold user attributes; where this call fails, the attribute check below
    // is left out.
    const bool attributes = setxattr(old.c_str(), "user.origin", "shot", 4, 0) == 0;
    for (const std::string& out : {fresh, old}) {
      gCalls.answer = out;
      RunExporter(scene.get(), "Text Export");
      EXPECT_EQ(ScriptFolder::Read(out), e.written) << e.exporter << " " << out;
    }
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << e.exporter;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << e.exporter;
    EXPECT_EQ(st.st_nlink, 2u) << e.exporter;
    EXPECT_EQ(ScriptFolder::Read(other), e.written) << e.exporter;
    char value[8] = {};
    if (attributes) {
      EXPECT_EQ(getxattr(old.c_str(), "user.origin", value, sizeof value), 4) << e.exporter;
    }
  }
  umask(mask);
  InstallSceneInterchange({});
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(RunTest, UnknownExportersAreReportedUnlessNoneIsAsked) {
  // The title is put in the scene's settings and then run with a null title, as Export Again does.
  // "none" and an empty title both mean that no export is wanted, so they end without a box.
  struct Case {
    const char* title;
    bool told;
  } cases[] = {{"Gone Export", true}, {"none", false}, {"", false}};
  for (const Case& c : cases) {
    reports.boxes.clear();
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(c.title, A_SCENE, ScnF::ExportType);
    scene->Accept("test");
    RunExporter(scene.get(), nullptr);
    EXPECT_EQ(reports.boxes, c.told ? std::vector<std::string>{"Unknown kind of export?"} : std::vector<std::string>{})
        << c.title;
  }
  EXPECT_TRUE(gCalls.proposed.empty());
}

TEST_F(RunTest, InBatchAnExportGoesToTheExportsFolderWithoutAsking) {
  scene->fileName = (folder.dir + "/scenes/shot.qmf").c_str();
  // The test does not create this folder, so the run has to make it before it can write shot.txt
  // there.
  const std::string exports = folder.dir + "/batch-exports";
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr("Exports", exports.c_str(), nullptr);
  TheWFPStore->Accept("test");
  // A batch job has nobody to answer: the dialog is skipped and the file is named after the scene,
  // in the folder from the preference set above.
  scene->batchJob = 1;
  RunExporter(scene.get(), "Text Export");
  // With a user present this title gives the "Unknown kind of export?" box; in a batch job it must
  // not.
  RunExporter(scene.get(), "Gone Export");
  scene->batchJob = 0;
  EXPECT_TRUE(gCalls.proposed.empty());
  // The message after << is evaluated only when the expectation fails, that is when there is a
  // box, so the index is valid.
  EXPECT_TRUE(reports.boxes.empty()) << reports.boxes[0];
  EXPECT_EQ(ScriptFolder::Read(exports + "/shot.txt"), "frames done\n");
}

TEST_F(RunTest, SettingsOnlyWritesTheUserFoldersOutputAndNoExportFile) {
  const int exporter = FindScriptByTitle(ExporterList, "Text Export");
  ASSERT_GE(exporter, 0);
  // Runs the script with 2 as the mode for settings only. Its text then goes to script_output.txt,
  // while the exporter's presets are still written.
  EXPECT_EQ(RunExporterScript(scene.get(), nullptr, exporter, 2, nullptr), 1);
  EXPECT_EQ(ScriptFolder::Read(std::string(UserFolder) + "/script_output.txt"), "frames done\n");
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
  WFPreset* kind = current ? TheWFPStore->FindChild(current, "Exporters", "Exporters", 1) : nullptr;
  WFPreset* mine = kind ? TheWFPStore->FindChild(kind, "Text Export", "Text Export", 1) : nullptr;
  ASSERT_NE(mine, nullptr) << "the scene's preset of the exporter";
  Str name;
  EXPECT_TRUE(mine->GetStr("Exporter name", &name));
  EXPECT_STREQ(name.Text(), "Text Export");
  // FindValue gives a negative index for a name the preset does not have.
  EXPECT_LT(mine->FindValue("Export File Name"), 0) << "settings only give no export file";
  EXPECT_GE(mine->FindValue("Multi-export enabled"), 0);
  WFPreset* mru = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Most Recently Used", "MostRecentlyUsed", 1);
  WFPreset* mruKind = mru ? TheWFPStore->FindChild(mru, "Exporters", "Exporters", 1) : nullptr;
  EXPECT_NE(mruKind ? TheWFPStore->FindChild(mruKind, "Text Export", "Text Export", 1) : nullptr, nullptr)
      << "and the user's most recently used one";
}

TEST_F(RunTest, ImportersAskForTheirInputStartingAtTheLastOne) {
  folder.Write("app/scripts/imp.tms", "//TAMSELI .pts Read Points\n\"read\"\n");
  folder.Write("app/scripts/imp2.tms", "//TAMSELI .xyz Read More\n\"more\"\n");
  Rescan();
  const int first = FindScriptByTitle(ImporterList, "Read Points");
  const int second = FindScriptByTitle(ImporterList, "Read More");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const std::string input = folder.Write("in/points.pts", "1 2 3\n");
  // The importers share one remembered file: the third case uses the second importer for the first
  // time, yet its dialog starts at points.pts. A cancelled or failed import adds no undo step, so
  // the last label stays as it was.
  struct Case {
    int importer;
    std::string answer;
    const char* box;    // the message shown, if any
    const char* label;  // the last step afterwards
  } cases[] = {
      {first, "", nullptr, ""},
      {first, input, nullptr, "Import Read Points"},
      {second, folder.dir + "/in/missing.xyz", "Couldn't open input", "Import Read Points"},
      {second, input, nullptr, "Import Read More"},
  };
  std::string lastChosen;
  for (const Case& c : cases) {
    reports.boxes.clear();
    gCalls.importAnswer = c.answer;
    // Menu commands for importers are numbered from 53000 by their place in the list; tools are
    // numbered from 54000.
    RunScriptMenuCommand(scene.get(), 53000 + c.importer);
    EXPECT_EQ(gCalls.importStarts.back(), lastChosen) << "the dialog starts at the last file chosen";
    // A chosen file is remembered even if it could not be opened: the fourth case starts at
    // missing.xyz. A cancel leaves the remembered name alone.
    if (!c.answer.empty()) lastChosen = c.answer;
    EXPECT_EQ(reports.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.answer;
    const std::vector<std::string> steps = Steps();
    EXPECT_EQ(steps.empty() ? "" : steps.back(), c.label) << c.answer;
  }
}

TEST_F(RunTest, PythonToolsAndAssistantRulesGoToTheirPrograms) {
  // These files have no TAMSEL line; their titles come from the text of the first comment, here
  // "Solve Helper" and "Assist Rules".
  const std::string py = folder.Write("app/scripts/solve.py", "# ; Solve Helper\n");
  const std::string plu = folder.Write("app/scripts/rules.plu", "// Assist Rules\n");
  Rescan();
  struct Case {
    bool menu;  // from the Script menu, else by path
    std::string what;
    int clients;
    std::vector<std::string> launched;
  } cases[] = {
      {true, "Solve Helper", 0, {"python " + py}},
      {true, "Assist Rules", 0, {"parlune", "rules " + plu}},
      {true, "Assist Rules", 1, {"rules " + plu}},  // a connected assistant is not started again
      {false, py, 0, {"python " + py}},
      {false, plu, 1, {"rules " + plu}},
  };
  for (const Case& c : cases) {
    gCalls.launched.clear();
    // Set for each case because a launch in the case before has raised the count to 1, and a
    // connected assistant would not be launched again.
    gCalls.clients = c.clients;
    if (c.menu)
      RunScriptMenuCommand(scene.get(), 54000 + FindScriptByTitle(ToolList, c.what.c_str()));
    else
      RunScriptFile(scene.get(), c.what.c_str());
    EXPECT_EQ(gCalls.launched, c.launched) << c.what;
  }
  EXPECT_TRUE(reports.boxes.empty());
}

// A Python tool or a rules file that others may write is handed to no
// program: neither is started, and nothing is run.
TEST_F(RunTest, APythonToolOrRulesFileOthersMayWriteGoesNowhere) {
  const std::string py = folder.Write("mine/solve.py", "# ; Solve Helper\n");
  const std::string plu = folder.Write("mine/rules.plu", "// Assist Rules\n");
  for (const std::string& path : {py, plu}) {
    // The pass with mode 0644 is the control: the same path is launched then, so the empty list at
    // 0666 comes from the permission alone.
    for (const bool loose : {false, true}) {
      chmod(path.c_str(), loose ? 0666 : 0644);
      gCalls.launched.clear();
      // With a client connected, a rules file needs no launch of the assistant, so any entry
      // recorded is the handing over of the file itself.
      gCalls.clients = 1;
      RunScriptFile(scene.get(), path.c_str());
      EXPECT_EQ(gCalls.launched.empty(), loose) << path << (loose ? ", others may write it" : "");
    }
  }
}

// The rules file waits for the launched assistant to attach, so it is told
// to it; one that never attaches is waited for no longer than 2.5 s.
TEST_F(RunTest, AssistantRulesWaitForTheLaunchedAssistant) {
  const std::string plu = folder.Write("app/scripts/rules.plu", "// Assist Rules\n");
  Rescan();
  // Records how many clients were connected at the moment the rules were queued, in place of the
  // path. That shows the order: "1" means the assistant had attached first, and "0" that the rules
  // were queued after the wait had run out.
  QueueParluneRulesHook = [](const char*) { gCalls.launched.push_back(std::to_string(gCalls.clients)); };
  for (int polls : {4, 0}) {
    gCalls.launched.clear();
    gCalls.clients = 0;
    gCalls.attachPolls = polls;
    const auto start = std::chrono::steady_clock::now();
    RunScriptFile(scene.get(), plu.c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(gCalls.launched, (std::vector<std::string>{"parlune", polls ? "1" : "0"})) << polls;
    if (!polls) {
      EXPECT_GE(waited, std::chrono::milliseconds(2500)) << "waited for it as long as that";
    }
  }
  gCalls.attachPolls = 1;
}

TEST_F(RunTest, AToolThatChangesNothingLeavesNoUndoUnit) {
  const int before = scene->undoable.Count();
  const int quiet = FindScriptByTitle(ToolList, "Quiet Tool");
  ASSERT_GE(quiet, 0);
  RunScriptMenuCommand(scene.get(), 54000 + quiet);
  EXPECT_EQ(scene->undoable.Count(), before);
  // The hold taken for the run has been released, although there was no change to accept.
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(ScriptFolder::Read(std::string(UserFolder) + "/script_output.txt"), "nothing");
  Str recent;
  // Index 0 is the latest script run. The tool is remembered even though it left nothing to undo.
  GetMRUScript(0, &recent);
  EXPECT_STREQ(recent.Text(), "Quiet Tool");
}

// A FIFO where the run's output goes is refused and said, not waited on:
// the run ends (in a child, so that a hang fails the test at its bound).
TEST_F(RunTest, AFifoInPlaceOfTheRunsOutputIsRefusedNotWaitedOn) {
  const std::string output = std::string(UserFolder) + "/script_output.txt";
  // Opening a FIFO to write normally blocks until a reader opens the other end, and there is none
  // here.
  ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
  const int quiet = FindScriptByTitle(ToolList, "Quiet Tool");
  ASSERT_GE(quiet, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunScriptMenuCommand(scene.get(), 54000 + quiet);
    // A failed expectation in the child would not reach the parent's results, so the outcome
    // travels as the exit status. _exit also skips destructors and exit handlers, which could
    // clean up files the parent still uses.
    _exit(reports.boxes.size() == 1 ? 0 : 1);
  }
  int status = 0;
  pid_t done = 0;
  // Polls at most 300 times, 100 ms apart, so about 30 s. With WNOHANG, waitpid gives 0 while the
  // child is still running.
  for (int waited = 0; waited < 300 && (done = waitpid(child, &status, WNOHANG)) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (done == 0) {
    kill(child, SIGKILL);
    // Reaps the killed child. Its status then says it ended by a signal, so WIFEXITED below is
    // false, and done stays 0.
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(done, child) << "the run waited on the FIFO";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "one message box says the output was not opened";
  struct stat st {};
  ASSERT_EQ(lstat(output.c_str(), &st), 0);
  // The FIFO is still in place: the run neither deleted it nor put a regular file there.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A tool's Scene.Shutdown ends its run; the runner then closes the main
// window, first forgetting the changes when asked not to save them.
TEST_F(RunTest, AToolsShutdownRequestClosesTheMainWindowAfterTheRun) {
  const struct {
    const char* call;
    bool changesKept;
  } cases[] = {{"Scene.Shutdown(0)", true}, {"Scene.Shutdown(1)", false}};
  for (const auto& c : cases) {
    gCalls.sent.clear();
    // The same property is set before and after the request, so the value left at the end shows
    // where the run stopped.
    const std::string path = folder.Write("closing.tms", std::string("//TAMSELT Closing\nScene.info = \"changed\" ") +
                                                           c.call + " Scene.info = \"after\"\n");
    // Cleared for each case, so a flag seen afterwards comes from this run and not from the one
    // before.
    scene->unsavedChanges = 0;
    RunToolScript(scene.get(), path.c_str(), "Closing", "");
    Str info;
    scene->GetSceneInfo(&info);
    EXPECT_STREQ(info.Text(), "changed") << c.call;  // nothing runs after the request
    EXPECT_EQ(scene->unsavedChanges != 0, c.changesKept) << c.call;
    EXPECT_EQ(gCalls.sent, (std::vector<std::pair<UINT, WPARAM>>{{WM_CLOSE, 0}})) << c.call;
  }
}

// A menu command's tool: found, it is posted; missing, the error log says
// so (nothing posted, no box).
TEST_F(RunTest, AMenuCommandsMissingToolIsReportedInTheErrorLog) {
  ErrorLog log;
  const std::string path = folder.Write("errors.txt", "");
  ErrorLog::InitAt(&log, path.c_str(), false);
  ErrorLog* saved = TheErrorLog;
  // The global points at a local object from here on, so it must be put back before this function
  // returns.
  TheErrorLog = &log;
  EXPECT_EQ(RunNamedTool(scene.get(), "Quiet Tool"), 1);
  EXPECT_EQ(RunNamedTool(scene.get(), "Add Render Camera script"), 0);
  // The log is written out before its file is read below.
  ErrorLog::Flush(&log);
  TheErrorLog = saved;
  EXPECT_EQ(gCalls.posted.size(), 1u);
  EXPECT_NE(ScriptFolder::Read(path).find("The script tool \"Add Render Camera script\" is not installed."),
            std::string::npos);
}

TEST_F(RunTest, ToolsAreStartedByExactTitleOrByPreferenceFile) {
  // Titles are matched with their case, so this one finds no tool and posts nothing.
  EXPECT_EQ(RunToolByName(scene.get(), "quiet tool"), 0);
  EXPECT_EQ(RunToolByName(scene.get(), "Quiet Tool"), 1);
  const WPARAM id = 54000 + FindScriptByTitle(ToolList, "Quiet Tool");
  EXPECT_EQ(gCalls.posted, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, id}}));
  const std::string file = folder.Write("loose.TMS", "//TAMSELT Loose\n\"loose\"\n");
  // The posted count runs on through the cases: the call above made it 1, the title in the first
  // case makes it 2, and no later case adds to it. A path ending in .tms is run at once instead,
  // which shows as output and not as a message.
  struct Case {
    std::string pref;
    size_t posted;
    const char* output;
  } cases[] = {
      {"Quiet Tool", 2, ""},
      {file, 2, ""},  // upper-case extension: a tool title, and no tool has it
      {folder.Write("loose.tms", "//TAMSELT Loose\n\"loose\"\n"), 2, "loose"},
      {"", 2, ""},
  };
  for (const Case& c : cases) {
    // Removes the output of the case before. A file that is not there reads as an empty string,
    // which is what the cases that run no script expect.
    std::remove((std::string(UserFolder) + "/script_output.txt").c_str());
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(c.pref.c_str(), 494);
    TheWFPStore->Accept("test");
    RunPreferenceScript(scene.get(), 494);
    EXPECT_EQ(gCalls.posted.size(), c.posted) << c.pref;
    EXPECT_EQ(ScriptFolder::Read(std::string(UserFolder) + "/script_output.txt"), c.output) << c.pref;
  }
}

}  // namespace
