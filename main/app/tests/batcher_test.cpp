// Batch processing: submission into the queue, and the batch window with
// its scanning thread working through jobs.
#include "app/batcher.h"
#include "app/tests/apptest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/replacing.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/ruid.h"
#include "scene/shots/shotimages.h"
#include "scene/uid_pvt.h"
#include "image/fetcher.h"
#include "core/parallel.h"
#include "core/base/globals.h"
#include "testing/testutil.h"
#include "testing/threadless.h"
#include "ui/analytics.h"
#include "ui/help.h"
#include "ui/panels/butt.h"
#include "core/cliptext.h"
#include "ui/panels/lister.h"

namespace {

// The scene file names of the export runs a job asked for, oldest first.
std::vector<std::string>& RecordedExportAllCalls() {
  static std::vector<std::string> calls;
  return calls;
}
int RecordExportAll(QilI* scene, Str* message) {
  RecordedExportAllCalls().push_back(scene ? scene->fileName.Text() : "");
  if (message) message->Empty();
  return 0;
}

std::vector<std::string>& gBoxes = AnsweredBoxes();
int& gAnswer = BoxAnswer();

// What the job's services did.
struct Calls {
  int solves = 0, blips = 0, writes = 0;
  int writeResult = 1;
  bool cancelInWrite = false;
  bool stopNowInWrite = false;  // presses "Stop Now" while the job runs
  bool closeInWrite = false;    // closes the window while the job runs
  std::vector<std::string> scripts;  // run by path
  std::vector<std::string> tools;    // run by title
  bool timerInBlips = false;         // a progress tick while blips are found
  std::string queueAgainInWrite;     // a job written here while the job runs
} gCalls;

// As the solver does, it names its stages in its window's title.
int StubSolve(QilI* scene) {
  if (scene->solverDialog) SetWindowText(scene->solverDialog, "Done solving.");
  return ++gCalls.solves, 0;
}
bool StubBlips(QilI* scene, int, int, int) {
  if (gCalls.timerInBlips) {
    scene->progressFrame = 10;
    scene->progressFrameOffset = 2;
    scene->progressFraction = 0.25f;
    SendMessage(scene->batchWindow, WM_TIMER, 0, 0);
  }
  return ++gCalls.blips, true;
}
int StubTool(QilI*, const char* title) { return gCalls.tools.push_back(title), 1; }
void StubScript(QilI*, const char* path) { gCalls.scripts.push_back(path); }
int StubWrite(QilI* scene, int) {
  ++gCalls.writes;
  BatchLogScene(scene, "\rFrame 3 (30.0%)");
  if (gCalls.cancelInWrite) RequestBatchCancel(scene);
  if (gCalls.stopNowInWrite) SendMessage(scene->batchWindow, WM_COMMAND, IDC_BATCH_STOPACTIVE, 0);
  if (gCalls.closeInWrite) SendMessage(scene->batchWindow, WM_CLOSE, 0, 0);
  if (!gCalls.queueAgainInWrite.empty()) WriteTextFile(gCalls.queueAgainInWrite, "the scene queued again");
  return gCalls.writeResult;
}

std::vector<std::string> ListLines(HWND dialog) {
  std::vector<std::string> lines;
  HWND list = GetDlgItem(dialog, IDC_CRK_LIST);
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const int len = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, i, 0));
    std::string line(len + 1, '\0');
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    // Without the 26-character time stamp.
    lines.push_back(line.c_str() + (line.size() > 26 ? 26 : 0));
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& l : lines)
    if (l.compare(0, start.size(), start) == 0) return true;
  return false;
}

// Drives the batch window from a timer: waits for `goal` in the log, then
// stops scanning and closes; `atStart` runs once the window scans.
struct Drive {
  std::string goal;
  std::function<void(HWND)> atStart;
  std::vector<std::string> lines;
  std::string title;  // the window's when scanning stopped
  int step = 0;
  bool watchdog = false;
  bool refusedClose = false;
  gint64 deadline = 0;
  HWND dialog = nullptr;
} TheDrive;

gboolean Poll(gpointer) {
  Drive& d = TheDrive;
  if (!d.dialog || !IsWindow(d.dialog)) return G_SOURCE_REMOVE;
  BatchState* state = reinterpret_cast<BatchState*>(GetWindowLongPtr(d.dialog, GWLP_USERDATA));
  if (g_get_monotonic_time() > d.deadline) {
    d.watchdog = true;
    SendMessage(d.dialog, WM_ENDSESSION, 1, 0);
    return G_SOURCE_REMOVE;
  }
  const std::vector<std::string> lines = ListLines(d.dialog);
  if (d.step == 0 && HasLine(lines, "Started scanning.")) {
    if (d.atStart) d.atStart(d.dialog);
    if (!IsWindow(d.dialog)) return G_SOURCE_REMOVE;
    d.step = 1;
  } else if (d.step == 1 && HasLine(lines, d.goal)) {
    SendMessage(d.dialog, WM_COMMAND, IDC_BATCH_STOPSCAN, 0);
    d.step = 2;
  } else if (d.step == 2 && !state->running) {
    d.lines = lines;
    char title[128] = "";
    GetWindowText(d.dialog, title, sizeof title);
    d.title = title;
    SendMessage(d.dialog, WM_CLOSE, 0, 0);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void StartDriving(HWND dialog, int templateId) {
  if (templateId != IDD_BATCHER) return;
  TheDrive.dialog = dialog;
  g_timeout_add(10, Poll, nullptr);
}

class BatchTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterLister();
  }
  void SetUp() override {
    WindowTest::SetUp();
    folder = TestFolder();
    store.Open(folder, IDOK);
    SetOutMode(0);
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->FlushUndo();
    BatchServices s;
    s.solve = StubSolve;
    s.findBlips = StubBlips;
    s.writeSequence = StubWrite;
    s.runScript = StubScript;
    s.runToolByName = StubTool;
    s.exportAll = RecordExportAll;
    s.pollMs = 10;
    s.joinMs = 10000;
    InstallBatchServices(s);
    gCalls = Calls{};
    RecordedExportAllCalls().clear();
    TheDrive = Drive{};
    TheDrive.deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    input = folder + "/BatchIn";
    output = folder + "/BatchOut";
  }
  void TearDown() override {
    InstallBatchServices(StandardBatchServices());
    scene.reset();
    store.Close();
    WindowTest::TearDown();
  }
  void SetOutMode(int mode) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(mode, kPrefBatchOutMode);
    TheWFPStore->Accept("test");
  }
  void SetShotImage(const char* path) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(path, A_SHOT, 0, ShotF::Name);
    scene->Accept("test");
  }
  // A saved scene at `path`, submitted with `mode`.
  void SubmitSaved(const std::string& path, int mode) {
    scene->fileName = path.c_str();
    ASSERT_EQ(1, SaveSceneFile(scene.get(), kSaveBatchQueued));
    ASSERT_EQ(1, BatchSubmit(scene.get(), mode));
  }
  // Submits the scene saved as <a new folder>/s.qmf and runs the batch
  // window until that job is done; returns the folder.
  std::string RunSavedJob(int mode) {
    const std::string p = MakeTempDir("p");
    SubmitSaved(p + "/s.qmf", mode);
    scene->unsavedChanges = 0;  // nothing for the start to offer saving
    TheDrive.goal = "Finished processing s.qmf";
    RunBatchWindow();
    return p;
  }
  void RunBatchWindow() {
    DialogDriveHook previous = SetDialogDriveHook(StartDriving);
    BatchStartup(scene.get());
    SetDialogDriveHook(previous);
    EXPECT_FALSE(TheDrive.watchdog);
    EXPECT_EQ(nullptr, scene->batchWindow);
  }
  std::string ReadSetting(const std::string& path, int field) {
    QilI other(1);
    other.batchJob = 1;  // missing shot images are noted, never asked for
    if (!OpenSceneFile(&other, path.c_str(), 0)) return "<unreadable>";
    Str text;
    other.GetString(&text, A_SCENE, field);
    return text.Text();
  }

  std::unique_ptr<QilI> scene;
  std::string folder, input, output;
  PrivateStore store;
};


// With no thread to scan on (an address-space limit) the window says why
// and stays open, and the queued job is left as it was; before, the
// scanner's start ended the program.
TEST_F(BatchTest, NoThreadToScanOnIsSaidAndTheJobStaysQueued) {
  DialogDriveHook drive = SetDialogDriveHook([](HWND dialog, int templateId) {
    if (templateId == IDD_BATCHER) SendMessage(dialog, WM_COMMAND, IDC_BATCH_CLOSE, 0);
  });
  // Once with threads and nothing queued: the fonts' matching runs on
  // threads of its own, once for each font the window shows.
  scene->unsavedChanges = 0;
  BatchStartup(scene.get());
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchSolve);
  scene->unsavedChanges = 0;
  gCalls = Calls{};
  gBoxes.clear();
  {
    NoThreadsHere none;
    BatchStartup(scene.get());
  }
  SetDialogDriveHook(drive);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Quillmere|No thread could be started for batch processing (", 0), 0u)
      << gBoxes[0];
  EXPECT_EQ(nullptr, scene->batchWindow);
  EXPECT_EQ(0, gCalls.solves);
  EXPECT_TRUE(PathExists(input + "/s.qmf"));
  EXPECT_FALSE(PathExists(input + "/s.qmf.running"));
}

TEST_F(BatchTest, AnUntitledSceneIsQueuedUnderItsFirstShotsName) {
  SetShotImage("/a/b/plate.0001.dpx");
  scene->unsavedChanges = 3;
  ASSERT_EQ(1, BatchSubmit(scene.get(), kBatchTrackSolve));
  const std::string job = input + "/plate.0001.qmf";
  EXPECT_TRUE(PathExists(job));
  EXPECT_FALSE(PathExists(input + "/plate.0001.tmp"));
  EXPECT_EQ("/a/b/plate.0001.qmf", ReadSetting(job, ScnF::BatchOriginalSource));
  EXPECT_EQ("None", ReadSetting(job, ScnF::ExportType));  // the default exporter was filled in
  EXPECT_TRUE(scene->fileName.IsEmpty());
  EXPECT_EQ(0, scene->unsavedChanges);
  EXPECT_EQ(kBatchTrackSolve, scene->GetInt(A_SHOT, 0, ShotF::RenderReady));
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(BatchTest, AnExistingJobIsReplacedOnlyWhenTheUserSaysSo) {
  SetShotImage("/a/b/plate.0001.dpx");
  MakeDirs(input.c_str());
  WriteTextFile(input + "/plate.0001.qmf", "earlier job");
  gAnswer = IDCANCEL;
  EXPECT_EQ(0, BatchSubmit(scene.get(), kBatchRender));
  EXPECT_EQ("earlier job", ReadTextFile(input + "/plate.0001.qmf"));
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ("Quillmere|Batch job plate.0001 already exists, overwrite?", gBoxes[0]);
  gAnswer = IDOK;
  EXPECT_EQ(1, BatchSubmit(scene.get(), kBatchRender));
  EXPECT_NE("earlier job", ReadTextFile(input + "/plate.0001.qmf"));
}

// A colleague plants a link to the user's private file at a name the
// queueing makes in the shared input folder (the job's, or the name an
// earlier version wrote it aside under): the job is queued as a file of its
// own and the private file keeps its text.
TEST_F(BatchTest, AJobQueuedWhereALinkIsPlantedNeverFollowsIt) {
  SetShotImage("/a/b/plate.0001.dpx");
  const std::string privateFile = MakeTempDir("private") + "/notes.txt";
  for (const char* planted : {"/plate.0001.tmp", "/plate.0001.qmf"}) {
    MakeDirs(input.c_str());
    WriteTextFile(privateFile, "private notes");
    const std::string at = input + planted, job = input + "/plate.0001.qmf";
    unlink(job.c_str());
    unlink(at.c_str());
    ASSERT_EQ(symlink(privateFile.c_str(), at.c_str()), 0);
    gAnswer = IDOK;
    EXPECT_EQ(1, BatchSubmit(scene.get(), kBatchRender)) << planted;
    EXPECT_TRUE(ReadTextFile(privateFile) == "private notes") << planted;  // not the job written through
    struct stat st {};
    ASSERT_EQ(lstat(job.c_str(), &st), 0) << planted;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << planted;
    EXPECT_EQ("/a/b/plate.0001.qmf", ReadSetting(job, ScnF::BatchOriginalSource)) << planted;
    unlink(at.c_str());
  }
}

TEST_F(BatchTest, TheBatchProcessHasNoMainWindowAndWritesTheResultBesideTheSource) {
  const std::string p = MakeTempDir("p");
  WriteTextFile(p + "/s_batched.qmf", "old result");
  SubmitSaved(p + "/s.qmf", kBatchSolve);
  TheDrive.goal = "Finished processing s.qmf";
  RunBatchWindow();

  EXPECT_EQ(nullptr, scene->mainWindow);
  const std::vector<std::string>& lines = TheDrive.lines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("Started scanning.", lines.front());
  EXPECT_TRUE(HasLine(lines, "Starting to process s.qmf"));
  EXPECT_TRUE(HasLine(lines, "Solving ..."));
  EXPECT_TRUE(HasLine(lines, "Multi-Exported 0 files"));
  EXPECT_EQ("Stopped scanning.", lines.back());
  EXPECT_EQ(1, gCalls.solves);
  EXPECT_EQ(0, gCalls.blips);  // solve only: no tracking
  EXPECT_EQ(1u, RecordedExportAllCalls().size());
  EXPECT_EQ(p + "/s_batched.qmf", RecordedExportAllCalls()[0]);

  EXPECT_EQ("old result", ReadTextFile(p + "/s_batched.bac"));
  EXPECT_EQ("", ReadSetting(p + "/s_batched.qmf", ScnF::BatchOriginalSource));
  EXPECT_FALSE(PathExists(input + "/s.qmf"));
  EXPECT_FALSE(PathExists(input + "/s.qmf.running"));
}

// An earlier result is replaced as every save replaces a file: it keeps its
// mode, and each of its names gets the new result; the backup holds the old.
TEST_F(BatchTest, AnEarlierResultKeepsItsModeAndEveryName) {
  for (const bool twoNames : {false, true}) {
    const std::string p = MakeTempDir("p"), result = p + "/s_batched.qmf", other = p + "/shared.qmf";
    WriteTextFile(result, "old result");
    ASSERT_EQ(chmod(result.c_str(), 0640), 0);
    if (twoNames) ASSERT_EQ(link(result.c_str(), other.c_str()), 0);
    SubmitSaved(p + "/s.qmf", kBatchSolve);
    TheDrive = Drive{};
    TheDrive.deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    TheDrive.goal = "Finished processing s.qmf";
    RunBatchWindow();
    struct stat st {};
    ASSERT_EQ(stat(result.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << twoNames;
    EXPECT_EQ(st.st_nlink, twoNames ? 2u : 1u);
    EXPECT_EQ("", ReadSetting(result, ScnF::BatchOriginalSource)) << twoNames;
    if (twoNames) EXPECT_TRUE(ReadTextFile(other) == ReadTextFile(result)) << "the other name kept the old result";
    EXPECT_EQ("old result", ReadTextFile(p + "/s_batched.bac")) << twoNames;
  }
}

// A thread logs while the main thread closes the window: the window and
// its list are looked at only on the main thread, so the line lands in the
// list or is dropped once the window is gone (the thread sanitizer run
// reported the thread's look-up racing the window's destruction).
TEST_F(BatchTest, LinesLoggedWhileTheWindowClosesAreShownOrDropped) {
  for (int round = 0; round < 20; ++round) {
    HWND window = CreateWindowEx(0, "QmTest", "batch", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 80, window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_CRK_LIST)), nullptr, nullptr);
    ASSERT_NE(nullptr, list);
    scene->batchWindow = window;
    std::atomic<bool> done{false};
    std::thread logger([&] {
      for (int i = 0; i < 50; ++i) BatchLogScene(scene.get(), "a line");
      done = true;
    });
    for (int i = 0; i < 10; ++i) ServeSendQueue();
    DestroyWindow(window);
    scene->batchWindow = nullptr;  // as the batch window's WM_DESTROY does
    while (!done) ServeSendQueue();
    logger.join();
  }
}

TEST_F(BatchTest, MissingFilesOfAJobAreNotedInTheLog) {
  TheBatchLog = BatchLogScene;
  SetShotImage("/nonexistent/q/plate.0001.dpx");
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchSolve);
  scene->unsavedChanges = 0;  // nothing for the start to offer saving
  TheDrive.goal = "Finished processing s.qmf";
  RunBatchWindow();
  TheBatchLog = nullptr;
  EXPECT_TRUE(HasLine(TheDrive.lines, "Warning: file /nonexistent/q/plate.0001.dpx not found"));
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(BatchTest, OnlyShotsWithASolvableObjectAreTracked) {
  const struct {
    int solverMode;
    int blips, solves;
  } kCases[] = {{0, 1, 1}, {7, 0, 0}, {9, 0, 0}};
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    scene->Begin(QM_BEGIN_TAG);
    for (int o = 0; o < scene->GetCount(A_OBJ); ++o) scene->SetInt(c.solverMode, A_OBJ, o, ObjF::SolverMode);
    scene->Accept("test");
    RunSavedJob(kBatchTrackSolve);
    EXPECT_EQ(c.blips, gCalls.blips) << c.solverMode;
    EXPECT_EQ(c.solves, gCalls.solves) << c.solverMode;
    EXPECT_EQ(1u, RecordedExportAllCalls().size()) << c.solverMode;  // a solve job exports
  }
}

TEST_F(BatchTest, OutModeOneWritesIntoTheOutputQueue) {
  SetOutMode(1);
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchSolve);
  TheDrive.goal = "Finished processing s.qmf";
  RunBatchWindow();
  EXPECT_TRUE(PathExists(output + "/s.qmf"));
  EXPECT_FALSE(PathExists(p + "/s_batched.qmf"));
  EXPECT_FALSE(PathExists(input + "/s.qmf"));
}

TEST_F(BatchTest, SequenceLinesReplaceTheProgressLineAndFailuresSayError) {
  struct Case {
    int writeResult;
    const char* line;
    int modeAfter;  // of the shot in the result
  };
  const Case kCases[] = {
      {1, "Wrote sequence to ", kBatchNothing},
      {0, "ERROR: couldn't write the sequence to ", kBatchRender},
  };
  for (const Case& c : kCases) {
    TearDown();
    SetUp();
    const std::string p = MakeTempDir("p");
    SubmitSaved(p + "/s.qmf", kBatchRender);
    gCalls.writeResult = c.writeResult;
    TheDrive.goal = "Finished processing s.qmf";
    RunBatchWindow();
    const std::vector<std::string>& lines = TheDrive.lines;
    EXPECT_FALSE(HasLine(lines, " Frame 3")) << c.writeResult;  // replaced, one line
    EXPECT_TRUE(HasLine(lines, std::string(" ") + c.line)) << c.writeResult;
    EXPECT_EQ(c.writeResult == 0, !HasLine(lines, " Wrote sequence to")) << c.writeResult;
    EXPECT_EQ(0, gCalls.solves);
    EXPECT_TRUE(RecordedExportAllCalls().empty());  // a render-only job exports nothing
    QilI result(1);
    ASSERT_TRUE(OpenSceneFile(&result, (p + "/s_batched.qmf").c_str(), 0));
    EXPECT_EQ(c.modeAfter, result.GetInt(A_SHOT, 0, ShotF::RenderReady));
  }
}

TEST_F(BatchTest, ACancelledJobStaysQueuedAndScanningStops) {
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchRender);
  gCalls.cancelInWrite = true;
  gCalls.writeResult = 0;
  TheDrive.goal = "Stopped scanning.";
  RunBatchWindow();
  EXPECT_TRUE(HasLine(TheDrive.lines, "Sequence write cancelled"));
  EXPECT_TRUE(PathExists(input + "/s.qmf"));
  EXPECT_FALSE(PathExists(p + "/s_batched.qmf"));
  EXPECT_EQ(0, scene->batchCancelFlag.load());
}

// The scene queued again while its job ran: the job cut short goes back
// beside it, never over it, and the log says where.
TEST_F(BatchTest, AJobQueuedAgainWhileItRanIsNotWrittenOverByItsPutBack) {
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchRender);
  const std::string taken = ReadTextFile(input + "/s.qmf");
  gCalls.cancelInWrite = true;
  gCalls.writeResult = 0;
  gCalls.queueAgainInWrite = input + "/s.qmf";
  TheDrive.goal = "Stopped scanning.";
  RunBatchWindow();
  EXPECT_EQ("the scene queued again", ReadTextFile(input + "/s.qmf"));
  EXPECT_EQ(taken, ReadTextFile(input + "/s.qmf.older"));
  EXPECT_TRUE(HasLine(TheDrive.lines, input + "/s.qmf was queued again meanwhile; the job taken from it is kept as " +
                                          input + "/s.qmf.older"));
}

// Another instance queues a job of the same name while this one writes its
// own: the job the user agreed to replace (or none) is the only one
// replaced, and the box says so.
std::string gOtherJob;
int QueueOtherJobAtSync(const char* step) {
  if (std::strcmp(step, "sync") != 0 || gOtherJob.empty()) return 0;
  usleep(20000);  // a later tick of the file clock than the job seen
  WriteTextFile(gOtherJob, "another instance's job");
  gOtherJob.clear();
  return 0;
}

TEST_F(BatchTest, AJobQueuedMeanwhileByAnotherInstanceIsNotOverwritten) {
  SetShotImage("/a/b/plate.0001.dpx");
  MakeDirs(input.c_str());
  const std::string job = input + "/plate.0001.qmf";
  for (const bool asked : {false, true}) {
    unlink(job.c_str());
    if (asked) WriteTextFile(job, "earlier job");
    gAnswer = IDOK;
    gBoxes.clear();
    gOtherJob = job;
    SetReplacingStepHook(QueueOtherJobAtSync);
    EXPECT_EQ(0, BatchSubmit(scene.get(), kBatchRender)) << asked;
    SetReplacingStepHook(nullptr);
    EXPECT_EQ("another instance's job", ReadTextFile(job)) << asked;
    ASSERT_FALSE(gBoxes.empty());
    EXPECT_EQ("Quillmere|Batch job plate.0001 was queued by another program meanwhile: it is not overwritten.",
              gBoxes.back());
  }
}

// "Stop Now" while a job runs asks first; only OK cancels it.
TEST_F(BatchTest, StopNowAsksBeforeCancellingTheRunningJob) {
  const struct {
    int answer;
    bool cancelled;
  } kCases[] = {{IDOK, true}, {IDCANCEL, false}};
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    const std::string p = MakeTempDir("p");
    SubmitSaved(p + "/s.qmf", kBatchRender);
    scene->unsavedChanges = 0;
    gCalls.stopNowInWrite = true;
    gBoxes.clear();
    gAnswer = c.answer;
    TheDrive.goal = c.cancelled ? "Stopped scanning." : "Finished processing s.qmf";
    RunBatchWindow();
    ASSERT_EQ(1u, gBoxes.size()) << c.answer;
    EXPECT_EQ("Quillmere|Cancel running job?", gBoxes[0]);
    EXPECT_EQ(c.cancelled, HasLine(TheDrive.lines, "Sequence write cancelled")) << c.answer;
    EXPECT_EQ(c.cancelled, PathExists(input + "/s.qmf")) << c.answer;  // a cancelled job stays queued
    EXPECT_EQ(!c.cancelled, PathExists(p + "/s_batched.qmf")) << c.answer;
  }
}

TEST_F(BatchTest, CopyLogPutsEveryLineOnTheClipboard) {
  static std::string copied;
  copied.clear();
  CopyTextToClipboard("");
  TheDrive.atStart = [](HWND dialog) {
    SendMessage(dialog, WM_COMMAND, IDC_BATCH_COPYLOG, 0);
    if (char* text = GetClipboardText()) {
      copied = text;
      std::free(text);
    }
  };
  TheDrive.goal = "Started scanning.";
  RunBatchWindow();
  // One line so far: the time stamp, ": ", the message and a line feed.
  ASSERT_EQ(26u + 18u, copied.size()) << copied;
  EXPECT_EQ(": Started scanning.\n", copied.substr(24));
}

// A roto spline asking for the mask model runs its script once before the
// job tracks, and the job's record says whether it ran.
TEST_F(BatchTest, AMaskModelSplineRunsTheMaskScript) {
  const struct {
    const char* layerInfo;
    const char* invoked;
  } kCases[] = {{"{\"VuvaRI\": {\"model\": 2}}", "yes"}, {"VuvaRI without its quotes", "no"}};
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    scene->Begin(QM_BEGIN_TAG);
    const int spline = scene->CreateSpline(0, SplineShape::FullFrame());
    scene->SetString(c.layerInfo, A_SPLINE, spline, SplF::LayerInfo);
    scene->Accept("test");
    TheAnalytics.records.clear();
    RunSavedJob(kBatchSolve);
    const bool yes = std::string(c.invoked) == "yes";
    ASSERT_EQ(yes ? 1u : 0u, gCalls.scripts.size()) << c.layerInfo;
    const std::string tail = "/Contents/Resources/scripts/Embedded/vuvaRI.tms";
    if (yes) {
      EXPECT_EQ(tail, gCalls.scripts[0].substr(gCalls.scripts[0].size() - std::min(tail.size(), gCalls.scripts[0].size())));
    }
    const Analytics::Record* job = nullptr;
    for (const Analytics::Record& r : TheAnalytics.records)
      if (r.name == "BatcherFile") job = &r;
    ASSERT_NE(nullptr, job) << c.layerInfo;
    ASSERT_EQ(4, job->fields.Count());
    const char* const keys[] = {"BatchType", "VuvaRIInvoked", "Export", "ElapsedSec"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(keys[i], job->fields.Key(i));
    EXPECT_STREQ("Solve", job->fields.Value(0));
    EXPECT_STREQ(c.invoked, job->fields.Value(1));
  }
}

// While blips are found the window's timer logs the frame and the share
// done; after a solve the post-solve tool script runs, after tracking alone
// nothing does.
TEST_F(BatchTest, TrackingLogsItsProgressAndASolveRunsThePostSolveScript) {
  const struct {
    int mode;
    std::vector<std::string> tools;
  } kCases[] = {{kBatchTrackSolve, {"Post-Solve Script"}}, {kBatchTrack, {}}};
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    scene->Begin(QM_BEGIN_TAG);
    for (int o = 0; o < scene->GetCount(A_OBJ); ++o) scene->SetInt(0, A_OBJ, o, ObjF::SolverMode);
    scene->Accept("test");
    gCalls.timerInBlips = true;
    RunSavedJob(c.mode);
    const std::vector<std::string>& lines = TheDrive.lines;
    const auto progress = std::find(lines.begin(), lines.end(), " Frame 12 (25.0%)");
    ASSERT_NE(lines.end(), progress) << c.mode;
    ASSERT_NE(lines.end(), progress + 1);
    EXPECT_EQ(0u, (progress + 1)->rfind("Completed 10 frames, ", 0)) << *(progress + 1);
    EXPECT_EQ(c.tools, gCalls.tools) << c.mode;
    EXPECT_EQ("Quillmere Batch Handling", TheDrive.title) << "the solver's title left on the batch window";
  }
}

TEST_F(BatchTest, AnUnreadableJobMovesToTheOutputQueue) {
  MakeDirs(input.c_str());
  WriteTextFile(input + "/broken.qmf", "not a scene");
  TheDrive.goal = "Couldn't open broken.qmf, likely missing files";
  RunBatchWindow();
  EXPECT_EQ("not a scene", ReadTextFile(output + "/broken.qmf"));
  EXPECT_FALSE(PathExists(input + "/broken.qmf"));
}

TEST_F(BatchTest, AJobClaimedByAnotherProcessIsLeftAlone) {
  MakeDirs(input.c_str());
  WriteTextFile(input + "/taken.qmf.running", "another process works on it");
  TheDrive.goal = "Started scanning.";
  RunBatchWindow();
  EXPECT_FALSE(HasLine(TheDrive.lines, "Starting to process"));
  EXPECT_TRUE(PathExists(input + "/taken.qmf.running"));
}

// Closing while the queue is scanned asks first, however it is asked for
// (the close box and Escape send WM_CLOSE); OK stops scanning and the
// window closes by itself once the thread has ended, Cancel changes nothing.
TEST_F(BatchTest, ClosingWhileScanningAsksFirst) {
  const struct {
    UINT msg;
    WPARAM wParam;
    int answer;
  } kCases[] = {{WM_CLOSE, 0, IDOK},
                {WM_CLOSE, 0, IDCANCEL},
                {WM_COMMAND, IDC_BATCH_CLOSE, IDOK},
                {WM_COMMAND, IDC_BATCH_CLOSE, IDCANCEL}};
  static const auto* current = &kCases[0];
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    current = &c;
    gBoxes.clear();
    gAnswer = c.answer;
    TheDrive.atStart = [](HWND dialog) {
      SendMessage(dialog, WM_COMMAND, IDC_BATCH_STOPACTIVE, 0);  // no job runs: no question
      SendMessage(dialog, current->msg, current->wParam, 0);
      TheDrive.refusedClose = IsWindow(dialog);
      TheDrive.lines = ListLines(dialog);
    };
    // Answered OK, nothing else closes the window.
    TheDrive.goal = c.answer == IDOK ? "<the window closes by itself>" : "Started scanning.";
    RunBatchWindow();
    ASSERT_EQ(1u, gBoxes.size()) << c.msg << " " << c.answer;
    EXPECT_EQ(std::string("Quillmere|") +
                  "Batch processing is waiting for jobs in the input queue. Stop it and close the batch window?",
              gBoxes[0]);
    EXPECT_TRUE(TheDrive.refusedClose) << "closed before the scanning thread ended";
    EXPECT_EQ(c.answer == IDOK, HasLine(TheDrive.lines, "Stopping: the window closes when scanning has stopped."));
    EXPECT_EQ(0, scene->batchCancelFlag.load());
  }
}

// Closed while a job runs, the job is cancelled and stays queued, as after
// "Stop Now".
TEST_F(BatchTest, ClosingDuringAJobCancelsItAndLeavesItQueued) {
  const std::string p = MakeTempDir("p");
  SubmitSaved(p + "/s.qmf", kBatchRender);
  scene->unsavedChanges = 0;
  gCalls.closeInWrite = true;
  gCalls.writeResult = 0;
  gBoxes.clear();
  gAnswer = IDOK;
  TheDrive.goal = "<the window closes by itself>";
  RunBatchWindow();
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ(std::string("Quillmere|") +
                "A batch job is running. Cancel it and close the batch window? The job stays in the input queue "
                "for the next run.",
            gBoxes[0]);
  EXPECT_TRUE(PathExists(input + "/s.qmf"));
  EXPECT_FALSE(PathExists(p + "/s_batched.qmf"));
  EXPECT_EQ(0, scene->batchCancelFlag.load());
}

TEST_F(BatchTest, ShutdownClosesAtOnceWithoutAsking) {
  TheDrive.atStart = [](HWND dialog) { SendMessage(dialog, WM_ENDSESSION, 1, 0); };
  RunBatchWindow();
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(0, scene->batchCancelFlag.load());
}

// The queue folders are opened with the system's opener; one that cannot
// be had, or that nothing opens, is said.
TEST_F(BatchTest, AQueueFolderThatCannotBeOpenedIsSaid) {
  static std::vector<std::string> opened;
  static int opens = 1;
  InstallDocumentOpener([](const char* target) {
    opened.push_back(target);
    return opens;
  });
  const struct {
    const char* what;
    bool plainFile;  // a file where the folder should be
    int opens;
    bool said;
  } kCases[] = {{"a folder", false, 1, false}, {"a folder nothing opens", false, 0, true},
                {"a file", true, 1, true}};
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    std::filesystem::remove_all(input);
    if (c.plainFile) std::ofstream(input) << "not a folder\n";
    else mkdir(input.c_str(), 0700);
    opened.clear();
    opens = c.opens;
    gBoxes.clear();
    OpenBatchFolder(scene.get(), 0);
    EXPECT_EQ(opened.size(), c.plainFile ? 0u : 1u) << c.what;
    if (!c.plainFile && !opened.empty()) {
      EXPECT_EQ(opened[0], "file:" + input) << c.what;
    }
    ASSERT_EQ(gBoxes.size(), c.said ? 1u : 0u) << c.what;
    if (c.plainFile) {
      EXPECT_EQ(gBoxes[0], "Quillmere|Quillmere could not open the batch input queue: \"" + input +
                               "\" is not a folder and could not be made one. Its place is set in the preferences.");
    }
  }
  InstallDocumentOpener(StandardDocumentOpener);
}

// Two shots side by side: shot 0 (with the scene's camera) and a new shot
// 1, marked as the two eyes of a stereo pair when `stereo`.
void AddSecondShot(QilI* scene, bool stereo) {
  scene->Begin(QM_BEGIN_TAG);
  const int shot = scene->NewShot();
  if (stereo) {
    scene->SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene->SetInt(2, A_SHOT, shot, ShotF::StereoType);
  }
  scene->Accept("test");
  scene->activeShot = 0;
}

TEST_F(BatchTest, AStereoPairIsMarkedTogetherUnlessOneEyeIsToBeRendered) {
  const struct {
    int mode, answer;
    bool asked;
    int rightMode;  // 0 when only the active (left) shot was marked
  } kCases[] = {
      {kBatchRender, IDYES, true, kBatchRender},
      {kBatchRender, IDCANCEL, true, kBatchRender},
      {kBatchRender, IDNO, true, 0},
      {kBatchSolve, IDNO, false, kBatchSolve},
  };
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    SetShotImage("/a/b/plate.0001.dpx");
    AddSecondShot(scene.get(), true);
    ASSERT_TRUE(scene->IsShotStereo(0));
    std::remove((input + "/plate.0001.qmf").c_str());  // the previous case's job: no overwrite question
    gBoxes.clear();
    gAnswer = c.answer;
    ASSERT_EQ(1, BatchSubmit(scene.get(), c.mode)) << c.answer;
    EXPECT_EQ(c.asked ? 1u : 0u, gBoxes.size()) << c.answer;
    if (c.asked && !gBoxes.empty()) { EXPECT_EQ("Quillmere|Output left and right sequences?", gBoxes[0]); }
    EXPECT_EQ(c.mode, scene->GetInt(A_SHOT, 0, ShotF::RenderReady)) << c.answer;
    EXPECT_EQ(c.rightMode, scene->GetInt(A_SHOT, 1, ShotF::RenderReady)) << c.answer;
  }
}

// One shot to render and one to track and solve: a sequence job, which
// writes the sequence, tracks and solves nothing, and still exports.
TEST_F(BatchTest, AJobWithAShotToRenderIsASequenceJob) {
  AddSecondShot(scene.get(), false);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(kBatchRender, A_SHOT, 1, ShotF::RenderReady);
  scene->Accept("test");
  RunSavedJob(kBatchTrackSolve);
  EXPECT_EQ(1, gCalls.writes);
  EXPECT_EQ(0, gCalls.blips);
  EXPECT_EQ(0, gCalls.solves);
  EXPECT_EQ(1u, RecordedExportAllCalls().size());
  EXPECT_TRUE(HasLine(TheDrive.lines, " Wrote sequence to"));
}

// A job saved by a machine whose clock runs ahead: a little is waited out,
// much stops scanning with the job queued again, and neither shows a box.
TEST_F(BatchTest, AJobSavedInTheFutureWaitsOrStopsScanning) {
  static int sleptMs;
  SetClockSkewSleep([](int ms) { sleptMs = ms; });
  TheClockSkewLog = [](Scene* s, const char* text) { BatchLogScene(static_cast<QilI*>(s), text); };
  const struct {
    double ahead;
    const char* line;
    bool processed;
  } kCases[] = {
      {30, "Resynchronizing clocks, please wait for ", true},
      {2 * 86400 + 1,
       "Unsynchronized clocks, can not open this file successfully for another 2.0 days. Quillmere must quit.", false},
  };
  for (const auto& c : kCases) {
    TearDown();
    SetUp();
    sleptMs = -1;
    const std::string p = MakeTempDir("p");
    SubmitSaved(p + "/s.qmf", kBatchSolve);
    scene->unsavedChanges = 0;
    const int64_t stamped = CurrentTimeStamp();
    {
      Scene job;
      ASSERT_EQ(1, job.ReadFile((input + "/s.qmf").c_str()));
      const int64_t ahead = stamped + static_cast<int64_t>(c.ahead * 1e7);
      job.mondoDepth++;
      job.Set(DT_LONG, &ahead, 8, A_SCENE, ScnF::SaveStamp);
      job.mondoDepth--;
      ASSERT_EQ(1, Scene::WriteFile(&job, (input + "/s.qmf").c_str(), 0));
    }
    TheDrive.goal = c.processed ? "Finished processing s.qmf" : "Stopped scanning.";
    RunBatchWindow();
    // The wait is the skew left when the job was looked at, and half a
    // second: the skew is less by however long the machine took to get
    // there since the stamp (long on a loaded one or in a sanitizer's run).
    const double tookMs = static_cast<double>(CurrentTimeStamp() - stamped) * 1e-4;
    const bool sleptTheSkew = sleptMs >= 30499 - tookMs && sleptMs <= 30500;
    const std::vector<std::string>& lines = TheDrive.lines;
    EXPECT_TRUE(HasLine(lines, c.line)) << c.ahead;
    EXPECT_EQ(c.processed, PathExists(p + "/s_batched.qmf")) << c.ahead;
    EXPECT_EQ(!c.processed, PathExists(input + "/s.qmf")) << c.ahead;  // queued again, not claimed
    EXPECT_EQ(c.processed ? 1 : 0, gCalls.solves) << c.ahead;
    EXPECT_EQ(c.processed, sleptTheSkew) << sleptMs;
    EXPECT_TRUE(gBoxes.empty()) << c.ahead;
  }
  TheClockSkewLog = nullptr;
  SetClockSkewSleep(nullptr);
}

// The shot caches of a job keep six frames per pool thread, and lose the
// limit when the job is done.
TEST_F(BatchTest, AJobBoundsEachShotsCacheWhileItRuns) {
  InstallShotImages(kShotImagesOfShots);
  static int limitInSolve;
  static Fetcher* fetcher;
  InstallBatchServices([] {
    BatchServices s;
    s.solve = [](QilI* scene) {
      ShotImages* images = scene->GetShotImages(0);
      fetcher = images ? images->GetFetcher() : nullptr;
      limitInSolve = fetcher ? fetcher->Cache().FrameLimit() : -1;
      return 0;
    };
    s.exportAll = RecordExportAll;
    s.pollMs = 10;
    s.joinMs = 10000;
    return s;
  }());
  ParallelPool pool;
  ParallelPool::Init(&pool, 1);
  ParallelPool* previous = ThePool;
  const int previousCount = PoolThreadCount;
  ThePool = &pool;
  limitInSolve = -2;
  fetcher = nullptr;
  SetShotImage("/nonexistent/q/plate.0001.dpx");
  RunSavedJob(kBatchSolve);
  ThePool = previous;
  CloseHandle(pool.jobToken);  // one thread: no worker waits on them
  CloseHandle(pool.done);
  const int threads = PoolThreadCount;
  PoolThreadCount = previousCount;
  ASSERT_NE(nullptr, fetcher);  // the missing images' stand-in shot has one
  EXPECT_EQ(6 * threads, limitInSolve);
  ShotImages* images = scene->GetShotImages(0);
  ASSERT_NE(nullptr, images);
  ASSERT_NE(nullptr, images->GetFetcher());
  EXPECT_EQ(0, images->GetFetcher()->Cache().FrameLimit());
}

}  // namespace
