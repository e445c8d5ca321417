// The main menu's dispatch: static ids, the dynamic ranges and the File
// menu's commands.
#include "app/menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/fonehome.h"
#include "app/menu_pvt.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/fetchspec.h"
#include "platform/commdlg.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/shots/shotopen.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "testing/testutil.h"
#include "tracker/hierview.h"
#include "ui/analytics.h"
#include "ui/ressyms.h"
#include "ui/viewrefresh.h"
#include "ui/tests/menutexts.h"

namespace {

// What the message boxes asked, and the answer each gets.
std::vector<std::string> gBoxes;
int gAnswer = IDOK;
int AnswerBoxes(int templateId, const char* caption, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gBoxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
  return gAnswer;
}

// The services' calls, recorded.
std::vector<std::string> gCalls;
std::string gChosen;  // the file a dialog answers; empty cancels
bool RecordChoose(QilI*, const char* title, const char*, const char*, Str* out) {
  gCalls.push_back(std::string("choose:") + title);
  out->Set(gChosen.c_str());
  return !gChosen.empty();
}
void RecordSend(QilI*, unsigned msg, int id) { gCalls.push_back("send:" + std::to_string(msg) + ":" + std::to_string(id)); }
int RecordStart(const char* path, const char* const* argv) {
  std::string call = std::string("start:") + path;
  for (const char* const* a = argv; *a; ++a) call += std::string(" [") + *a + "]";
  gCalls.push_back(call);
  return 0;
}
void RecordScript(QilI*, int id) { gCalls.push_back("script:" + std::to_string(id)); }
void RecordBar(QilI*, int index) { gCalls.push_back("bar:" + std::to_string(index)); }
bool OneExporter(int kind, int index, Str* out) {
  if (kind != 0 || index > 0) return false;
  out->Set("Maya ASCII");
  return true;
}

void RecordExporter(QilI*, const char* name) { gCalls.push_back(std::string("exporter:") + (name ? name : "(last)")); }
void RecordMultiExport(QilI*) { gCalls.push_back("multiexport"); }
int RecordExportAll(QilI*, Str*) {
  gCalls.push_back("exportall");
  return 0;
}
void RecordFolder(int which) { gCalls.push_back("folder:" + std::to_string(which)); }
void RecordBatchFolder(QilI*, int which) { gCalls.push_back("batchfolder:" + std::to_string(which)); }
void RecordSubmit(QilI*, int mode) { gCalls.push_back("submit:" + std::to_string(mode)); }
void RecordSceneInfo(QilI*) { gCalls.push_back("sceneinfo"); }
void RecordLanguage(QilI*) { gCalls.push_back("language"); }

class MenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder = TestFolder();
    support = folder + "/support";
    MakeDirs(support.c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
    WFPStore::Create();
    // The update-check question was answered once (no checks), so the scene
    // commands do not ask it.
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, kPrefCheckUpdates);
    TheWFPStore->Accept("No update checks");
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->FlushUndo();
    oldHook = SetDialogAnswerHook(AnswerBoxes);
    MenuServices s;
    s.chooseFile = RecordChoose;
    s.sendToMain = RecordSend;
    s.startProcess = RecordStart;
    s.runScriptMenuCommand = RecordScript;
    s.runScriptBar = RecordBar;
    s.scriptName = OneExporter;
    s.runExporter = RecordExporter;
    s.configureMultiExport = RecordMultiExport;
    s.exportAll = RecordExportAll;
    s.openFolder = RecordFolder;
    s.openBatchFolder = RecordBatchFolder;
    s.batchSubmit = RecordSubmit;
    s.sceneInfo = RecordSceneInfo;
    s.writeLanguageTemplate = RecordLanguage;
    InstallMenuServices(s);
    gBoxes.clear();
    gCalls.clear();
    gChosen.clear();
    gAnswer = IDOK;
    MenuEvents().clear();
  }
  void TearDown() override {
    InstallMenuServices(StandardMenuServices());
    SetDialogAnswerHook(oldHook);
    scene.reset();
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    WindowTest::TearDown();
  }
  int UndoSteps() {
    int n = 0;
    Str label;
    while (scene->DescribeUndo(&label, n)) ++n;
    return n;
  }

  std::unique_ptr<QilI> scene;
  std::string folder, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(MenuTest, HierarchyViewCommandOpensAndThenClosesTheView) {
  RegisterHierViewClass();
  OnMenuCommand(scene.get(), IDM_LAUNCH_HIERVIEW, kCommandFromMenu);
  ASSERT_EQ(scene->floatingViewList.Count(), 1);
  HWND view = scene->floatingViewList[0];
  EXPECT_NE(HierViewOf(view), nullptr);
  OnMenuCommand(scene.get(), IDM_LAUNCH_HIERVIEW, kCommandFromMenu);
  EXPECT_EQ(scene->floatingViewList.Count(), 0);
  EXPECT_FALSE(IsWindow(view));
}

TEST_F(MenuTest, IdsWithoutHandlerOrRangeDoNothing) {
  for (int id : {40028, 51000 /* no recent file */, 51300, 51399, 55000, 55999, 56100, 60000}) {
    OnMenuCommand(scene.get(), id, kCommandFromMenu);
  }
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(0, UndoSteps());
  EXPECT_EQ(nullptr, FindMenuHandler(40028));
  EXPECT_NE(nullptr, FindMenuHandler(IDM_FILE_SAVE));
}

TEST_F(MenuTest, ObjectListPastTheEndDoesNothingAndAKnownObjectIsOneStep) {
  const int objects = scene->GetCount(A_OBJ);
  OnMenuCommand(scene.get(), kObjectListBase + objects, kCommandFromObjectList);
  EXPECT_EQ(0, UndoSteps());
  // Choosing the object that is already active still makes its step.
  OnMenuCommand(scene.get(), kObjectListBase + 0, kCommandFromObjectList);
  ASSERT_EQ(1, UndoSteps());
  Str label, name;
  scene->DescribeUndo(&label, 0);
  scene->GetString(&name, A_OBJ, 0, ObjF::Name);
  EXPECT_EQ(std::string("Change to ") + name.Text(), label.Text());
}

TEST_F(MenuTest, SafeAreaIdsFlipTheirBitModulo64) {
  struct Case {
    int first, second;
  } cases[] = {{51100, 51164}, {51100 + 5, 51164 + 5}, {51100 + 35, 51164 + 35}, {51163, 51163}};
  for (const Case& c : cases) {
    scene->ui.safeMask = 0;
    OnMenuCommand(scene.get(), c.first, 0);
    const int bit = (c.first - kSafeAreaBase) % 64;
    EXPECT_EQ(int64_t{1} << bit, scene->ui.safeMask) << c.first;
    OnMenuCommand(scene.get(), c.second, 0);
    EXPECT_EQ(0, scene->ui.safeMask) << c.second;
  }
}

TEST_F(MenuTest, ScriptRangesAndScriptBarsGoToTheScripts) {
  for (int id : {52000, 52007, 53001, 54999}) OnMenuCommand(scene.get(), id, 0);
  OnMenuCommand(scene.get(), 51203, 0);
  EXPECT_EQ((std::vector<std::string>{"script:52000", "script:52007", "script:53001", "script:54999", "bar:3"}),
            gCalls);
}

TEST_F(MenuTest, RecentExporterFoundByNameOrReported) {
  AddToMRUList("MRU Exporters", "MRUExporters", "maya ascii", 88);
  AddToMRUList("MRU Exporters", "MRUExporters", "Gone Exporter", 88);
  OnMenuCommand(scene.get(), kRecentExporterBase + 0, 0);  // "Gone Exporter"
  EXPECT_EQ((std::vector<std::string>{"Quillmere|Exporter no longer available."}), gBoxes);
  EXPECT_TRUE(gCalls.empty());
  OnMenuCommand(scene.get(), kRecentExporterBase + 1, 0);  // found case-free
  EXPECT_EQ((std::vector<std::string>{"script:52000"}), gCalls);
  OnMenuCommand(scene.get(), kRecentExporterBase + 2, 0);  // past the list
  EXPECT_EQ(1u, gBoxes.size());
  Str first;
  GetMRUExporter(0, &first);
  EXPECT_STREQ("Gone Exporter", first.Text());
}

TEST_F(MenuTest, RecentScriptThatALaterScanNoLongerFindsIsReported) {
  AddToMRUList("MRU Scripts", "MRUScripts", "Maya ASCII", 318);  // an exporter's title, not a tool's
  OnMenuCommand(scene.get(), kRecentScriptBase + 0, 0);
  EXPECT_EQ((std::vector<std::string>{"Quillmere|Script no longer available."}), gBoxes);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(MenuTest, DeletedRecentSceneDoesNothingSaysNothingAndStaysListed) {
  const std::string path = folder + "/gone.qmf";
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", path.c_str(), 87);
  scene->unsavedChanges = 1;
  scene->playState = 1;
  OnMenuCommand(scene.get(), kRecentSceneBase + 0, 0);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(2, scene->playState);  // asked to stop all the same
  Str first;
  GetMRUSceneFile(0, &first);
  EXPECT_EQ(path, first.Text());
}

TEST_F(MenuTest, RecentSceneAsksToSaveAndCancelKeepsTheScene) {
  const std::string path = folder + "/recent.qmf";
  WriteTextFile(path, "not a scene");
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", path.c_str(), 87);
  scene->unsavedChanges = 1;
  scene->fileName.Set("kept.qmf");
  gAnswer = IDCANCEL;
  OnMenuCommand(scene.get(), kRecentSceneBase + 0, 0);
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ("Quillmere|Scene changed, save file?", gBoxes[0]);
  EXPECT_STREQ("kept.qmf", scene->fileName.Text());
  EXPECT_EQ(1, scene->unsavedChanges);
}

TEST_F(MenuTest, RecentSceneOpensAndMovesToTheTopOfTheList) {
  const std::string path = folder + "/good.qmf";
  scene->fileName.Set(path.c_str());
  ASSERT_TRUE(SaveSceneFile(scene.get(), kSaveNormal));
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", path.c_str(), 87);
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", (folder + "/other.qmf").c_str(), 87);
  scene->fileName.Empty();
  scene->playState = 1;
  OnMenuCommand(scene.get(), kRecentSceneBase + 1, 0);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(path, scene->fileName.Text());
  EXPECT_EQ(2, scene->playState);
  Str first;
  GetMRUSceneFile(0, &first);
  EXPECT_EQ(path, first.Text());
}

// "Increment upon open": a scene opened through File > Open or the recent
// list goes on under its next version, one step on, not two.
TEST_F(MenuTest, IncrementUponOpenAdvancesTheNameOnce) {
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(1, kPrefIncOpen);
  TheWFPStore->Accept("Increment upon open");
  const std::string opened = folder + "/shot5.qmf", next = folder + "/shot6.qmf";
  const struct {
    const char* how;
    int command;
  } kOpens[] = {{"open", IDM_FILE_OPEN}, {"recent", kRecentSceneBase + 0}};
  for (const auto& c : kOpens) {
    scene->fileName.Set(opened.c_str());
    ASSERT_TRUE(SaveSceneFile(scene.get(), kSaveNormal)) << c.how;
    AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", opened.c_str(), 87);
    gChosen = opened;
    scene->fileName.Empty();
    OnMenuCommand(scene.get(), c.command, 0);
    EXPECT_EQ(next, scene->fileName.Text()) << c.how;
  }
}

TEST_F(MenuTest, CancelAtTheSaveQuestionChangesNothing) {
  for (int id : {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_CLOSE}) {
    gBoxes.clear();
    gCalls.clear();
    scene->unsavedChanges = 1;
    scene->fileName.Set("mine.qmf");
    const uint64_t saved = scene->lastSaveTime;
    gAnswer = IDCANCEL;
    OnMenuCommand(scene.get(), id, 0);
    EXPECT_EQ((std::vector<std::string>{"Quillmere|Scene changed, save file?"}), gBoxes) << id;
    EXPECT_TRUE(gCalls.empty()) << id;  // no file dialog, no one-frame question
    EXPECT_STREQ("mine.qmf", scene->fileName.Text()) << id;
    EXPECT_EQ(saved, scene->lastSaveTime) << id;
  }
}

// A No to the save question gives the changes up only with the scene: a
// chooser cancelled after it, or a file that cannot be opened, leaves the
// scene as unsaved as before, and the next question is asked again. A No
// followed by a file that opens asks once.
TEST_F(MenuTest, NoThenACancelledStepKeepsTheSceneUnsaved) {
  const std::string bad = folder + "/bad.qmf", good = folder + "/good.qmf";
  WriteTextFile(bad, "not a scene");
  scene->fileName.Set(good.c_str());
  ASSERT_TRUE(SaveSceneFile(scene.get(), kSaveNormal));
  const struct {
    const char* what;
    int command;
    std::string chosen;  // the chooser's answer; empty cancels
  } cases[] = {
      {"New, chooser cancelled", IDM_FILE_NEW, ""},
      {"Open, chooser cancelled", IDM_FILE_OPEN, ""},
      {"Open, an unreadable file", IDM_FILE_OPEN, bad},
  };
  for (const auto& c : cases) {
    scene->fileName.Set("mine.qmf");
    scene->unsavedChanges = 2;
    gBoxes.clear();
    gAnswer = IDNO;
    gChosen = c.chosen;
    OnMenuCommand(scene.get(), c.command, 0);
    EXPECT_EQ(2, scene->unsavedChanges) << c.what;
    EXPECT_STREQ("mine.qmf", scene->fileName.Text()) << c.what;
    EXPECT_EQ(1, std::count(gBoxes.begin(), gBoxes.end(), "Quillmere|Scene changed, save file?")) << c.what;
    gBoxes.clear();
    EXPECT_EQ(1, AskSaveScene(scene.get())) << c.what;
    EXPECT_EQ((std::vector<std::string>{"Quillmere|Scene changed, save file?"}), gBoxes)
        << c.what << ": the next question was not asked";
  }
  gBoxes.clear();
  gChosen = good;
  scene->unsavedChanges = 2;
  OnMenuCommand(scene.get(), IDM_FILE_OPEN, 0);
  EXPECT_EQ(good, scene->fileName.Text());
  EXPECT_EQ(0, scene->unsavedChanges);
  EXPECT_EQ((std::vector<std::string>{"Quillmere|Scene changed, save file?"}), gBoxes) << "asked twice";
  gChosen.clear();
}

// The update question of New, Open and Merge: put once per run however it
// is answered; Cancel leaves the preference unanswered, so the next start
// asks again, and an answer is kept.
TEST_F(MenuTest, TheUpdateQuestionIsPutOncePerRun) {
  auto asked = [] {
    int n = 0;
    for (const std::string& box : gBoxes) n += box.find("automatically check for Quillmere updates") != std::string::npos;
    return n;
  };
  auto setConsent = [](int value) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, kPrefCheckUpdates);
    TheWFPStore->Accept("setup");
  };
  setConsent(-1);
  TheUpdateInfo.consentAsked = false;
  gAnswer = IDCANCEL;
  for (int id : {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_MERGE, IDM_FILE_NEW}) OnMenuCommand(scene.get(), id, 0);
  EXPECT_EQ(1, asked());
  EXPECT_EQ(-1, PrefInt(kPrefCheckUpdates));

  TheUpdateInfo.consentAsked = false;  // the next start
  gBoxes.clear();
  gAnswer = IDNO;
  for (int id : {IDM_FILE_OPEN, IDM_FILE_MERGE, IDM_FILE_NEW}) OnMenuCommand(scene.get(), id, 0);
  EXPECT_EQ(1, asked());
  EXPECT_EQ(0, PrefInt(kPrefCheckUpdates));
  TheUpdateInfo.consentAsked = false;
  OnMenuCommand(scene.get(), IDM_FILE_OPEN, 0);
  EXPECT_EQ(1, asked()) << "an answer is kept";
  setConsent(0);
}

// The one-frame question of New: Yes and No set the frame fetcher's switch
// and the preference and are not asked again; Cancel leaves both and asks
// again next time. New goes on to its file dialog in every case.
TEST_F(MenuTest, TheOneFrameQuestionSetsTheFetcherAndIsAskedUntilAnswered) {
  const struct {
    int answer, read1f, asked;
  } kCases[] = {{IDCANCEL, 1, 0}, {IDNO, 0, 1}, {IDYES, 1, 1}};
  for (const auto& c : kCases) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(1, 70);
    TheWFPrefs->SetInt(0, 296);
    TheWFPStore->Accept("setup");
    TheFramePrefs.read1f = 1;
    gBoxes.clear();
    gCalls.clear();
    gAnswer = c.answer;
    OnMenuCommand(scene.get(), IDM_FILE_NEW, 0);
    ASSERT_EQ(1u, gBoxes.size()) << c.answer;
    EXPECT_EQ(0u, gBoxes[0].find("Quillmere Helpful Configuration Question|The 'Shot/Read 1f at a time' menu item is ON."));
    EXPECT_EQ((std::vector<std::string>{"choose:Select Image File"}), gCalls) << c.answer;
    EXPECT_EQ(c.read1f, TheFramePrefs.read1f.load()) << c.answer;
    EXPECT_EQ(c.read1f, PrefInt(70)) << c.answer;
    EXPECT_EQ(c.asked, PrefInt(296)) << c.answer;
  }
  gBoxes.clear();
  OnMenuCommand(scene.get(), IDM_FILE_NEW, 0);
  EXPECT_TRUE(gBoxes.empty()) << "answered once, never asked again";
}

// A new shot whose settings made it the left eye of a stereo pair asks for
// the right eye's file, which becomes the second shot with its own camera; a
// shot the settings leave mono asks for nothing more.
TEST_F(MenuTest, FileNewOfALeftEyeAsksForItsRightEye) {
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(1, 296);  // the one-frame question was answered
  TheWFPStore->Accept("setup");
  gChosen = "empty_shot_64_48_1.333_100_24";
  auto oldEdit = EditShotHook;
  auto oldChoose = ChooseShotFileHook;
  static int stereoType;
  EditShotHook = [](QilI* s, int shot, HWND, int, int) {
    s->Begin(QM_BEGIN_TAG);
    s->SetInt(stereoType, A_SHOT, shot, ShotF::StereoType);
    s->Accept("Stereo Mode");
    return true;
  };
  static int rightAsked = 0;
  ChooseShotFileHook = [](HWND, Str* path) {
    ++rightAsked;
    path->Set("empty_shot_64_48_1.333_90_24");
    return true;
  };
  const struct {
    int stereoType, shots;
  } kCases[] = {{1, 2}, {0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stereoType);
    stereoType = c.stereoType;
    rightAsked = 0;
    OnMenuCommand(scene.get(), IDM_FILE_NEW, 0);
    EXPECT_EQ(rightAsked, c.shots - 1);
    ASSERT_EQ(scene->GetCount(A_SHOT), c.shots);
    EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::StereoType), c.stereoType);
    if (c.shots == 1) continue;
    EXPECT_TRUE(scene->IsShotStereo(0));
    EXPECT_EQ(scene->GetInt(A_SHOT, 1, ShotF::StereoType), 2);
    EXPECT_EQ(scene->GetInt(A_SHOT, 1, ShotF::FrameCount), 90);
    EXPECT_GE(scene->GetShotCamera(1), 0);
  }
  EditShotHook = oldEdit;
  ChooseShotFileHook = oldChoose;
}

// Merge records whether the incoming names were made unique.
TEST_F(MenuTest, MergeRecordsTheUniqueNamesAnswer) {
  gChosen = folder + "/missing.qmf";
  gAnswer = IDNO;
  OnMenuCommand(scene.get(), IDM_FILE_MERGE, 0);
  EXPECT_EQ((std::vector<std::string>{"FileMerge MakeUnique=no"}), MenuEvents());
  ASSERT_FALSE(TheAnalytics.records.empty());
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ("Event", r.name);
  EXPECT_EQ("Menu", r.type);
  ASSERT_EQ(2, r.fields.Count());
  EXPECT_STREQ("FileMerge", r.fields.Value(0));
  EXPECT_STREQ("MakeUnique", r.fields.Key(1));
  EXPECT_EQ(0, UndoSteps());
}

TEST_F(MenuTest, SaveNextVersionOfAnUntitledSceneIsSaveAs) {
  OnMenuCommand(scene.get(), IDM_FILE_SAVE_VERSION, 0);
  EXPECT_EQ((std::vector<std::string>{"send:" + std::to_string(WM_COMMAND) + ":" + std::to_string(IDM_FILE_SAVE_AS)}),
            gCalls);
  EXPECT_TRUE(MenuEvents().empty());
}

// Save Next Version writes the next version, also while "Increment save
// file name" advances every save: the name moves one step, not two.
TEST_F(MenuTest, SaveNextVersionAdvancesOnceWithAutoIncrement) {
  for (int autoinc : {0, 1}) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(autoinc, kPrefAutoinc);
    TheWFPStore->Accept("Increment save file name");
    scene->fileName.Set((folder + "/take" + std::to_string(autoinc) + "_5.qmf").c_str());
    OnMenuCommand(scene.get(), IDM_FILE_SAVE_VERSION, 0);
    const std::string next = folder + "/take" + std::to_string(autoinc) + "_6.qmf";
    EXPECT_EQ(next, scene->fileName.Text()) << autoinc;
    EXPECT_TRUE(PathExists(next)) << autoinc;
  }
}

// Save a Copy writes the copy where the save dialog says and lists it
// first among the recent scenes, while the scene keeps its own name (an
// untitled one stays untitled) and its unsaved changes: the copy is not the
// scene's file.
std::string gCopyPath;
void AcceptSaveAtCopyPath(HWND, int id) {
  if (id != kSaveFileDialogId) return;
  const char* paths[] = {gCopyPath.c_str()};
  AcceptFileDialog(paths, 1);
}

TEST_F(MenuTest, SaveACopyWritesTheCopyAndKeepsTheScenesNameAndChanges) {
  const DialogDriveHook oldDrive = SetDialogDriveHook(AcceptSaveAtCopyPath);
  const struct {
    const char* own;  // the scene's file name before; empty: untitled
  } kCases[] = {{"mine.qmf"}, {""}};
  int n = 0;
  for (const auto& c : kCases) {
    const std::string own = c.own[0] ? folder + "/" + c.own : "";
    gCopyPath = folder + "/copy" + std::to_string(n++) + ".qmf";
    scene->fileName.Set(own.c_str());
    scene->unsavedChanges = 1;
    OnMenuCommand(scene.get(), IDM_FILE_SAVE_COPY, 0);
    EXPECT_TRUE(PathExists(gCopyPath)) << c.own;
    EXPECT_FALSE(!own.empty() && PathExists(own)) << c.own << ": the scene's own file is not written";
    EXPECT_EQ(own, scene->fileName.Text()) << c.own;
    EXPECT_EQ(1, scene->unsavedChanges) << c.own;
    Str first;
    GetMRUSceneFile(0, &first);
    EXPECT_EQ(gCopyPath, first.Text()) << c.own;
    QilI reread(1);
    EXPECT_TRUE(OpenSceneFile(&reread, gCopyPath.c_str(), 1)) << c.own;
  }
  EXPECT_EQ((std::vector<std::string>{"FileSaveCopy", "FileSaveCopy"}), MenuEvents());
  SetDialogDriveHook(oldDrive);
}

TEST_F(MenuTest, BadSceneFileGivesCouldntOpen) {
  gChosen = folder + "/bad.qmf";
  WriteTextFile(gChosen, "garbage that is no scene");
  scene->fileName.Set("before.qmf");
  OnMenuCommand(scene.get(), IDM_FILE_OPEN, 0);
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_EQ("Quillmere|Couldn't open the file", gBoxes.back());
  EXPECT_STREQ("before.qmf", scene->fileName.Text());
  Str first;
  GetMRUSceneFile(0, &first);
  EXPECT_STRNE(gChosen.c_str(), first.Text());
  EXPECT_EQ((std::vector<std::string>{"FileOpen"}), MenuEvents());
}

// File > Open takes no action on a ".wdl" file, and opens no shot from an
// image list whose moved images the user declines to look for: either way
// the scene stays as it was.
TEST_F(MenuTest, FileOpenOpensNoShotFromWdlFilesOrDeclinedRelocations) {
  const std::string moved = folder + "/moved";
  MakeDirs(moved.c_str());
  for (const char* name : {"a.bmp", "b.bmp"})
    ASSERT_EQ(std::system(("convert -size 4x2 xc:gray " + moved + "/" + name + " 2>/dev/null").c_str()), 0);
  WriteTextFile(moved + "/list.ifl", "/gone/away/a.bmp\n/gone/b.bmp\n");
  WriteTextFile(folder + "/layout.WDL", "not a shot");
  const struct {
    std::string file;
    size_t boxes;
  } cases[] = {{folder + "/layout.WDL", 0}, {moved + "/list.ifl", 1}};
  for (const auto& c : cases) {
    gChosen = c.file;
    gBoxes.clear();
    MenuEvents().clear();
    gAnswer = IDCANCEL;
    Str before;
    scene->GetString(&before, A_SHOT, 0, ShotF::Name);
    OnMenuCommand(scene.get(), IDM_FILE_OPEN, 0);
    Str after;
    scene->GetString(&after, A_SHOT, 0, ShotF::Name);
    EXPECT_STREQ(after.Text(), before.Text()) << c.file;
    EXPECT_TRUE(MenuEvents().empty()) << c.file;
    EXPECT_EQ(gBoxes.size(), c.boxes) << c.file;
    EXPECT_EQ(0, UndoSteps()) << c.file;
  }
  EXPECT_EQ(ReadTextFile(moved + "/list.ifl"), "/gone/away/a.bmp\n/gone/b.bmp\n");
}

TEST_F(MenuTest, CancelledFileDialogsChangeNothing) {
  for (int id : {IDM_FILE_OPEN, IDM_FILE_MERGE, IDM_IMPPNT, IDM_IMPTKP}) {
    gCalls.clear();
    OnMenuCommand(scene.get(), id, 0);
    EXPECT_EQ(1u, gCalls.size()) << id;
  }
  EXPECT_EQ(0, UndoSteps());
  EXPECT_TRUE(MenuEvents().empty());
}

TEST_F(MenuTest, ReplaceMeshWithoutAMeshSelectedWarnsBeforeAnyDialog) {
  OnMenuCommand(scene.get(), IDM_IMP_REPLMESH, 0);
  EXPECT_EQ((std::vector<std::string>{"Quillmere|Select one mesh to replace with a new file"}), gBoxes);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(MenuTest, FailedMeshImportIsReportedAndLeavesNoStep) {
  gChosen = folder + "/broken.obj";
  WriteTextFile(gChosen, "this is no mesh");
  OnMenuCommand(scene.get(), IDM_IMPMESH, 0);
  EXPECT_EQ((std::vector<std::string>{"Quillmere|Couldn't import that mesh"}), gBoxes);
  EXPECT_EQ(0, UndoSteps());
  EXPECT_EQ((std::vector<std::string>{"ImportMesh Extension=obj Success=no"}), MenuEvents());
}

TEST_F(MenuTest, PointsImportIsOneUndoStep) {
  gChosen = folder + "/pts.txt";
  WriteTextFile(gChosen, "1 2 3\n4 5 6 far corner\n");
  const int before = scene->GetCount(A_HELPER);
  OnMenuCommand(scene.get(), IDM_IMPPNT, 0);
  EXPECT_EQ(before + 2, scene->GetCount(A_HELPER));
  ASSERT_EQ(1, UndoSteps());
  Str label;
  scene->DescribeUndo(&label, 0);
  EXPECT_STREQ("Points Import", label.Text());
  scene->Undo(0);
  EXPECT_EQ(before, scene->GetCount(A_HELPER));
}

// Lines cut at the bound are said in one box, by their numbers, once the
// import's one undoable step is closed: both imports.
TEST_F(MenuTest, LinesCutInAnImportAreSaidInOneBox) {
  const struct {
    int command;
    int table;
    const char* label;
  } kCases[] = {{IDM_IMPPNT, A_HELPER, "Points Import"}, {IDM_IMPTKP, A_TRACKER, "Tracker Location Import"}};
  for (const auto& c : kCases) {
    gBoxes.clear();
    gChosen = folder + "/cut" + std::to_string(c.command) + ".txt";
    WriteTextFile(gChosen, "1 2 3 near\n4 5 6 " + std::string(300, 'n') + "\n7 8 9 " + std::string(300, 'm') + "\n");
    const int before = scene->GetCount(c.table), steps = UndoSteps();
    OnMenuCommand(scene.get(), c.command, 0);
    EXPECT_EQ(scene->GetCount(c.table), before + 3) << c.label;
    EXPECT_EQ(UndoSteps(), steps + 1) << c.label;
    Str label;
    scene->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), c.label);
    EXPECT_EQ(gBoxes, (std::vector<std::string>{"Quillmere|" + gChosen +
                                                ": Lines 2 and 3 are longer than 259 characters: their names were cut "
                                                "to fit the first 259."}))
        << c.label;
  }
}

// A save that writes the scene takes the title's edited mark away at once,
// with no view refresh after it.
TEST_F(MenuTest, TheTitlesEditedMarkFollowsTheSave) {
  HWND main = Top();
  scene->mainWindow = main;
  int n = 0;
  for (int command : {IDM_FILE_SAVE, IDM_FILE_SAVE_VERSION}) {
    SCOPED_TRACE(command);
    scene->fileName.Set((folder + "/marked_" + std::to_string(++n) + ".qmf").c_str());
    scene->unsavedChanges = 1;
    UpdateAllViews(scene.get(), 0);
    ASSERT_EQ(main->edited, 1);
    OnMenuCommand(scene.get(), command, 0);
    EXPECT_EQ(scene->unsavedChanges, 0);
    EXPECT_EQ(main->edited, 0) << "the title keeps its edited mark";
  }
  scene->mainWindow = nullptr;
}

TEST_F(MenuTest, BatchStartRunsOurOwnExecutableWithDashB) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  OnMenuCommand(scene.get(), IDM_FILE_BATCH, 0);
  EXPECT_EQ((std::vector<std::string>{std::string("start:") + exe + " [-b]"}), gCalls);
  EXPECT_EQ((std::vector<std::string>{"StartBatcher"}), MenuEvents());
}

// The rows that hand their work to the exporters, the folders, the batch
// queue and the dialogs: each reaches its service once, after its usage
// event, and changes nothing in the scene.
TEST_F(MenuTest, ExportFolderBatchAndInfoRowsReachTheirServices) {
  const struct {
    int id;
    const char* call;
    const char* event;  // "" for none
  } kRows[] = {
      {IDM_EXPORT_AGAIN, "exporter:(last)", ""},
      {IDM_EXPORT_MULTICONFIG, "multiexport", ""},
      {IDM_EXPORT_MULTIPLE, "exportall", ""},
      {IDM_FILE_EXPOUT, "batchfolder:2", ""},
      {IDM_FILE_BATINP, "batchfolder:0", ""},
      {IDM_FILE_BATOUT, "batchfolder:1", ""},
      {IDM_FILE_USERAPP, "folder:2", ""},
      {IDM_FILE_SCNINFO, "sceneinfo", ""},
      {IDM_FILE_NEWLANG, "language", "NewLanguage"},
      {IDM_FILE_SUBMIT, "submit:0", "SubmitNormal"},
      {IDM_FILE_SUBREND, "submit:1", "SubmitRender"},
      {IDM_FILE_SUBTRK, "submit:2", "SubmitTrack"},
      {IDM_FILE_SUBSOLVE, "submit:3", "SubmitSolve"},
  };
  for (const auto& row : kRows) {
    gCalls.clear();
    MenuEvents().clear();
    OnMenuCommand(scene.get(), row.id, 0);
    EXPECT_EQ(std::vector<std::string>{row.call}, gCalls) << row.id;
    EXPECT_EQ(*row.event ? std::vector<std::string>{row.event} : std::vector<std::string>{}, MenuEvents()) << row.id;
  }
  EXPECT_EQ(0, UndoSteps());
  EXPECT_TRUE(gBoxes.empty());
}

// Close from a menu pick shows the splash layout; from a program caller the
// fresh scene keeps its own view state's layout. Either way the scene is
// fresh and untitled.
TEST_F(MenuTest, OnlyAMenuPickOfCloseShowsTheSplashLayout) {
  const struct {
    int source;
    const char* layout;
  } kCases[] = {{kCommandFromMenu, "Splash"}, {kCommandFromObjectList, "Camera"}};  // a fresh view state
  for (const auto& c : kCases) {
    scene->layoutName.Set("Quad");
    scene->fileName.Set("/tmp/elsewhere.qmf");
    OnMenuCommand(scene.get(), IDM_FILE_CLOSE, c.source);
    EXPECT_STREQ(c.layout, scene->layoutName.Text()) << c.source;
    EXPECT_TRUE(scene->fileName.IsEmpty());
    EXPECT_EQ(1, scene->GetCount(A_OBJ));
  }
}

TEST_F(MenuTest, ExitSendsCloseToTheMainWindow) {
  OnMenuCommand(scene.get(), IDM_FILE_EXIT, 0);
  EXPECT_EQ((std::vector<std::string>{"send:" + std::to_string(WM_CLOSE) + ":0"}), gCalls);
}

TEST_F(MenuTest, AboutBoxNamesTheProductAndThanks) {
  OnMenuCommand(scene.get(), IDM_HELP_ABOUT, 0);
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ(0u, gBoxes[0].find("Quillmere Acknowledgements|Quillmere 2025 Build "));
  EXPECT_NE(std::string::npos, gBoxes[0].find(" 64-bit\rCompiled "));
  EXPECT_NE(std::string::npos, gBoxes[0].find("\r\rPartly based on the following:"));
  EXPECT_NE(std::string::npos, gBoxes[0].find("\r\rThanks to all contributors!"));
}

// The dumps never follow a link planted in the shared folder, and are ours
// alone.
TEST_F(MenuTest, PrivateDumpFileRefusesLinksAndIsOwnerOnly) {
  const std::string target = folder + "/victim.txt";
  const std::string link = folder + "/dump-link.txt";
  WriteTextFile(target, "precious");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  EXPECT_EQ(nullptr, OpenPrivateDumpFile(link.c_str()));
  EXPECT_EQ("precious", ReadTextFile(target));

  const std::string plain = folder + "/dump.txt";
  WriteTextFile(plain, "old");
  chmod(plain.c_str(), 0644);
  FILE* f = OpenPrivateDumpFile(plain.c_str());
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  struct stat st;
  ASSERT_EQ(0, stat(plain.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  EXPECT_EQ("", ReadTextFile(plain));
}

// A dump is a new file: one planted first, as another user's file open to
// all or as a second name of one of ours, is never written through.
TEST_F(MenuTest, PrivateDumpFileIsNewAndNeverAnotherUsersFile) {
  const std::string target = folder + "/victim.txt";
  const std::string hard = folder + "/dump-hard.txt";
  WriteTextFile(target, "precious");
  ASSERT_EQ(0, link(target.c_str(), hard.c_str()));
  EXPECT_EQ(nullptr, OpenPrivateDumpFile(hard.c_str()));
  EXPECT_EQ("precious", ReadTextFile(target));

  if (geteuid() == 0) {  // only root can give a file to another user here
    const std::string planted = folder + "/dump-planted.txt";
    WriteTextFile(planted, "theirs");
    ASSERT_EQ(0, chmod(planted.c_str(), 0666));
    ASSERT_EQ(0, chown(planted.c_str(), 4321, 4321));
    EXPECT_EQ(nullptr, OpenPrivateDumpFile(planted.c_str()));
    EXPECT_EQ("theirs", ReadTextFile(planted));
  }
}

// The scene's and the undo lists' dumps go to the logs folder, the user's
// own, not to the temporary folder every user writes in.
TEST_F(MenuTest, DumpsGoToTheLogsFolder) {
  const std::string logs = folder + "/logs";
  mkdir(logs.c_str(), 0700);
  char* saved = LogsFolder;
  LogsFolder = strdup(logs.c_str());
  OnMenuCommand(scene.get(), IDM_FILE_DUMP, kCommandFromMenu);
  for (const char* name : {"dump.txt", "undodump.txt"}) {
    struct stat st;
    ASSERT_EQ(0, stat((logs + "/" + name).c_str(), &st)) << name;
    EXPECT_EQ(0600u, st.st_mode & 0777u) << name;
  }
  free(LogsFolder);
  LogsFolder = saved;
}

TEST_F(MenuTest, HandledStaticIdsHaveSymbolicNames) {
  EXPECT_GE(CountMenuHandlers(), 15);
  for (int id = kFirstMenuCommand; id <= kLastMenuCommand; ++id) {
    if (!FindMenuHandler(id)) continue;
    bool named = false;
    for (const ResourceSymbol* s = kResourceSymbols; s->name; ++s) named |= s->id == id;
    EXPECT_TRUE(named) << id;
  }
}

TEST_F(MenuTest, MenuBarTemplateHoldsTheMenusAndEveryHandledCommand) {
  HMENU bar = LoadMenu(nullptr, 101);
  ASSERT_NE(nullptr, bar);
  const char* titles[] = {"File", "Edit", "View", "Track", "Shot", "Script", "Window", "Help"};
  ASSERT_EQ(8, GetMenuItemCount(bar));
  for (int i = 0; i < 8; ++i) {
    char text[64] = {};
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfo(bar, i, TRUE, &info));
    EXPECT_STREQ(titles[i], text);
  }
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(30, GetMenuItemCount(file));  // ends with the separator the recent files follow
  std::vector<std::pair<int, std::string>> items;
  CollectMenuItems(bar, &items);
  for (int id = kFirstMenuCommand; id <= kLastMenuCommand; ++id) {
    if (!FindMenuHandler(id)) continue;
    bool found = false;
    for (const auto& item : items) found |= item.first == id;
    EXPECT_TRUE(found) << id;
  }
  const std::pair<int, std::string> some[] = {{40004, "Save As"}, {40539, "Save Next Version"}, {40005, "About"},
                                              {40392, "Mitchell2 x 8"}, {40026, "Trackers"}};
  for (const auto& want : some) {
    bool found = false;
    for (const auto& item : items) found |= item == want;
    EXPECT_TRUE(found) << want.second;
  }
  DestroyMenu(bar);
}

}  // namespace

// A command with two handlers would run only the later list's: every id
// belongs to one list once.
TEST(MenuHandlers, EveryCommandHasOneHandler) {
  std::map<int, int> seen;
  for (const MenuHandlerRow* rows : {kFileMenuHandlers, kViewMenuHandlers, kEditMenuHandlers, kShotMenuHandlers,
                                     kNoteMenuHandlers, kServiceMenuHandlers, kOtherMenuHandlers})
    for (const MenuHandlerRow* r = rows; r->id; ++r) EXPECT_EQ(++seen[r->id], 1) << "command " << r->id;
}
