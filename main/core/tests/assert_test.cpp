// The failure path: what an assertion leaves on disk for the next start.
#include "core/base/assert.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>

#include "app/appentry.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {
int gAnswer = 6;
bool gAssertAgainInSave = false;
int AnswerAssertDialog(int templateId, const char* caption, const char*) {
  if (templateId == 145) return gAnswer;
  if (gAssertAgainInSave && caption && !std::strcmp(caption, "Quillmere Crash File Saved"))
    AssertFail("raised while saving");
  return 1;  // message boxes: OK
}

pthread_t gTestMainThread = pthread_self();

// Lets the question go its own way (no display here, so nobody can answer
// it) and says on which thread it was asked.
int LeaveTheQuestionUnanswered(int templateId, const char*, const char*) {
  if (templateId != 145) return 1;
  std::fprintf(stderr, "%s\n",
               pthread_equal(pthread_self(), gTestMainThread) ? "asked on the main thread"
                                                              : "asked on a worker thread");
  return kNoAnswer;
}

void RaiseOnWorker(void* text) { AssertFail(static_cast<const char*>(text)); }

struct AssertFailTest : testing::Test {
  void SetUp() override {
    folder = TestFolder();
    UserFolder = strdup(folder.c_str());
    SetDialogAnswerHook(AnswerAssertDialog);
    InstallAppHooks();  // the program's report, as start-up installs it
  }
  // Runs in the death test's child: a scene exists, then an assertion.
  void Crash(int answer, const std::string& sceneFile, const std::string& shotFile) {
    gAnswer = answer;
    auto* scene = new QilI(0);
    scene->fileName.Set(sceneFile.c_str());
    scene->firstShotFile.Set(shotFile.c_str());
    scene->holding = 1;
    TheSceneInterface = scene;
    AssertFail("x > 0");
  }
  std::string folder;
};

TEST_F(AssertFailTest, SaveFirstWritesRecoveryFilesBesideTheScene) {
  std::string scene = folder + "/shot.qmf";
  EXPECT_EXIT(Crash(6, scene, ""), testing::KilledBySignal(SIGILL), "imminent crash");
  EXPECT_TRUE(PathExists(folder + "/shot_recovered.qmf"));
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), folder + "/shot_recovered.qmf\n");
  // The anonymised copy for the crash report, written in every case (the
  // redaction of a scene without tables used to assert inside the report).
  EXPECT_TRUE(PathExists(folder + "/redacted_crash.qmf"));
}

// The recovery copy is as private as the scene it stands for; one in the
// user folder, with no scene file beside it, is the user's alone.
TEST_F(AssertFailTest, TheRecoveryCopyTakesItsScenesMode) {
  const struct {
    const char* scene;  // in the test folder; empty for none
    unsigned mode;      // the scene file's; 0 when there is none
    const char* copy;
    unsigned expected;
  } kCases[] = {{"private.qmf", 0600, "private_recovered.qmf", 0600},
                {"group.qmf", 0640, "group_recovered.qmf", 0640},
                {"", 0, "crash.qmf", 0600}};
  for (const auto& c : kCases) {
    std::string scene = *c.scene ? folder + "/" + c.scene : "";
    if (c.mode) {
      WriteTextFile(scene, "scene");
      chmod(scene.c_str(), c.mode);
    }
    EXPECT_EXIT(Crash(6, scene, ""), testing::KilledBySignal(SIGILL), "");
    struct stat st;
    ASSERT_EQ(0, stat((folder + "/" + c.copy).c_str(), &st)) << c.copy;
    EXPECT_EQ(c.expected, st.st_mode & 0777u) << c.copy;
  }
}

TEST_F(AssertFailTest, UnsavedSceneIsSavedBesideItsFirstShot) {
  std::string shots = folder + "/m";
  mkdir(shots.c_str(), 0777);
  EXPECT_EXIT(Crash(6, "", shots + "/clip.mov"), testing::KilledBySignal(SIGILL), "");
  EXPECT_TRUE(PathExists(shots + "/clip_recovered.qmf"));
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), shots + "/clip_recovered.qmf\n");
}

TEST_F(AssertFailTest, SceneWithoutPathGoesToCrashFileInUserFolder) {
  EXPECT_EXIT(Crash(6, "", ""), testing::KilledBySignal(SIGILL), "");
  EXPECT_TRUE(PathExists(folder + "/crash.qmf"));
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), folder + "/crash.qmf\n");
}

TEST_F(AssertFailTest, UnwritableSceneFolderFallsBackToUserFolder) {
  EXPECT_EXIT(Crash(6, "/nonexistent-dir/a/s.qmf", ""), testing::KilledBySignal(SIGILL), "");
  EXPECT_TRUE(PathExists(folder + "/crash.qmf"));
}

TEST_F(AssertFailTest, JustStopWritesNothing) {
  std::string scene = folder + "/shot.qmf";
  EXPECT_EXIT(Crash(7, scene, ""), testing::KilledBySignal(SIGILL), "");
  EXPECT_FALSE(PathExists(folder + "/shot_recovered.qmf"));
  EXPECT_FALSE(PathExists(folder + "/last_crash_file.txt"));
  // Just Stop writes only the anonymised copy.
  EXPECT_TRUE(PathExists(folder + "/redacted_crash.qmf"));
}

// The note names a file that was written: a save that fails leaves none.
TEST_F(AssertFailTest, AFailedSaveLeavesNoNote) {
  mkdir((folder + "/crash.qmf").c_str(), 0777);  // the file cannot be made
  EXPECT_EXIT(Crash(6, "", ""), testing::KilledBySignal(SIGILL), "");
  EXPECT_FALSE(PathExists(folder + "/last_crash_file.txt"));
}

// Before the main window exists (start-up, batch runs, shutdown) a worker's
// report still reaches the main thread, which is waiting for the worker;
// without a display the question takes the answer nobody gives: save.
TEST_F(AssertFailTest, AWorkerReportWithoutMainWindowIsMadeOnTheMainThread) {
  SetDialogAnswerHook(LeaveTheQuestionUnanswered);
  auto crashOnWorker = [] {
    TheSceneInterface = new QilI(0);
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    _beginthread(RaiseOnWorker, 0, const_cast<char*>("worker boom at start-up"));
    WaitForSingleObject(never, 20000);
    std::fprintf(stderr, "the wait ended without a report\n");
    _exit(3);
  };
  EXPECT_EXIT(crashOnWorker(), testing::KilledBySignal(SIGILL),
              "asked on the main thread.*imminent crash detected:.worker boom at start-up");
  EXPECT_TRUE(PathExists(folder + "/crash.qmf"));
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), folder + "/crash.qmf\n");
}

TEST_F(AssertFailTest, NoUsablePlaceLeavesNoNote) {
  free(UserFolder);
  UserFolder = strdup("/nonexistent-dir/user");
  EXPECT_EXIT(Crash(6, "/nonexistent-dir/a/s.qmf", ""), testing::KilledBySignal(SIGILL),
              "");
  EXPECT_FALSE(PathExists("/nonexistent-dir/user/last_crash_file.txt"));
}

TEST_F(AssertFailTest, AssertionInsideTheReportGoesStraightToTheStop) {
  gAssertAgainInSave = true;
  EXPECT_EXIT(Crash(6, "", ""), testing::KilledBySignal(SIGILL), "");
  EXPECT_TRUE(PathExists(folder + "/last_crash_file.txt"));
  gAssertAgainInSave = false;
}

TEST_F(AssertFailTest, WithoutASceneItStillStops) {
  TheSceneInterface = nullptr;
  EXPECT_EXIT(AssertFail("no scene yet"), testing::KilledBySignal(SIGILL), "no scene yet");
  EXPECT_FALSE(PathExists(folder + "/redacted_crash.qmf"));
}

TEST(AssertText, CarriesSourceLineAndStamps) {
  char buf[512];
  FormatAssertText(buf, sizeof buf, "a < b", "main/core/base/assert.cpp", 12);
  std::string text = buf;
  EXPECT_EQ(text.rfind("a < b \rFile main/core/base/assert.cpp Line 12 \rModified ", 0), 0u) << text;
  EXPECT_EQ(text.find("unknown"), std::string::npos) << "the build lists its sources";
  EXPECT_NE(text.find(" Compiled "), std::string::npos);
}

TEST(AssertText, LongTextIsCutNotOverrun) {
  std::string expr(10000, 'e');
  char buf[64];
  FormatAssertText(buf, sizeof buf, expr.c_str(), "f", 1);
  EXPECT_EQ(std::strlen(buf), sizeof buf - 1);
}

TEST(AssertMacro, FailingConditionStops) {
  SetDialogAnswerHook(AnswerAssertDialog);
  gAnswer = 7;
  int zero = 0;
  EXPECT_EXIT(QM_ASSERT(zero == 1), testing::KilledBySignal(SIGILL), "zero == 1");
}
}  // namespace
