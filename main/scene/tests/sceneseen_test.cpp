// Two writers of one scene file: another instance's save, or another
// program's, since this scene read or wrote the file is never written over
// unasked; the scene's own last write is saved as ever.
#include "scene/sceneseen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/base/replacing.h"
#include "prefs/prefids.h"
#include "scene/scenefile.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

using scenefiles::gAnswers;
using scenefiles::gBoxes;

const char kQuestionTail[] =
    " was changed on the disk since this scene was opened or saved: another program, or Quillmere in another "
    "window, wrote it.\r\rWrite over it with this scene? Yes writes over it, No saves this scene under another "
    "name, Cancel saves nothing.";

// File times come from the kernel's coarse clock: another writer's write
// lands in a later tick than the save before it.
void NextTick() { usleep(20000); }

void ReplaceByRename(const std::string& path, const std::string& bytes) {
  NextTick();
  WriteTextFile(path + ".theirs", bytes);
  ASSERT_EQ(rename((path + ".theirs").c_str(), path.c_str()), 0);
}

void RewriteInPlace(const std::string& path, const std::string& bytes) {
  NextTick();
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class TwoWritersTest : public scenefiles::SceneFilesTest {
 protected:
  void TearDown() override {
    SetReplacingStepHook(nullptr);
    SceneFilesTest::TearDown();
  }
  // The scene saved as base.qmf with `marker`, as its own last write.
  std::string SavedBase(int marker) {
    const std::string path = Path("base.qmf");
    scene->fileName = path.c_str();
    Change(marker);
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
    return path;
  }
  // What the file at `path` holds as its marker; -1 when it is no scene.
  static int Marker(const std::string& path) {
    QilI reader(1);
    if (OpenSceneFile(&reader, path.c_str(), 1) != 1) return -1;
    return reader.GetInt(A_SCENE, ScnF::NextTrackerNumber);
  }
};

// The other instance's copy, read before this scene saved, saved after.
void OtherInstanceSaves(const std::string& path, QilI* other) {
  NextTick();
  other->Begin(QM_BEGIN_TAG);
  other->SetInt(70, A_SCENE, ScnF::NextTrackerNumber);
  other->Accept("the other instance's change");
  ASSERT_EQ(SaveSceneFile(other, kSaveNormal), 1);
}

TEST_F(TwoWritersTest, AnotherWritersSaveIsAskedAboutAndKeptUnlessWrittenOver) {
  const struct {
    const char* what;
    int theirs;  // the marker their file holds; -1 for bytes that are no scene
    void (*write)(const std::string& path, QilI* other);
  } kWriters[] = {
      {"another instance's save", 70, OtherInstanceSaves},
      {"another program's save renamed over it", -1,
       [](const std::string& p, QilI*) { ReplaceByRename(p, "another program's scene"); }},
      {"another program writing it in place", -1,
       [](const std::string& p, QilI*) { RewriteInPlace(p, "another program's scene"); }},
  };
  for (const auto& w : kWriters) {
    const std::string path = SavedBase(1);
    QilI other(1);
    ASSERT_EQ(OpenSceneFile(&other, path.c_str(), 1), 1);
    w.write(path, &other);
    const std::string theirs = Bytes(path);

    // Cancel: nothing is written, and the scene's changes stay unsaved.
    Change(2);
    gBoxes.clear();
    gAnswers = {IDCANCEL};
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0) << w.what;
    ASSERT_EQ(gBoxes.size(), 1u) << w.what;
    EXPECT_EQ(gBoxes[0], path + kQuestionTail);
    EXPECT_EQ(Bytes(path), theirs) << w.what;
    EXPECT_GT(scene->unsavedChanges, 0) << w.what;
    EXPECT_EQ(Marker(path), w.theirs) << w.what;

    // Asked again at the next save; Yes writes over it.
    gBoxes.clear();
    gAnswers = {IDYES};
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1) << w.what;
    EXPECT_EQ(gBoxes.size(), 1u) << w.what;
    EXPECT_EQ(Marker(path), 2) << w.what;
    EXPECT_EQ(scene->unsavedChanges, 0) << w.what;

    // The scene's own last write is saved as ever.
    Change(3);
    gBoxes.clear();
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1) << w.what;
    EXPECT_TRUE(gBoxes.empty()) << w.what << ": " << (gBoxes.empty() ? "" : gBoxes[0]);
    EXPECT_EQ(Marker(path), 3) << w.what;
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(TwoWritersTest, TheFileTheSceneReadOrWroteIsSavedWithoutAQuestion) {
  SetPref(kPrefSaveBackup, 1);  // the backup's second name writes nothing
  const std::string path = SavedBase(1);
  QilI opened(1);
  ASSERT_EQ(OpenSceneFile(&opened, path.c_str(), 1), 1);
  for (int marker : {4, 5}) {
    opened.Begin(QM_BEGIN_TAG);
    opened.SetInt(marker, A_SCENE, ScnF::NextTrackerNumber);
    opened.Accept("change");
    gBoxes.clear();
    EXPECT_EQ(SaveSceneFile(&opened, kSaveNormal), 1) << marker;
    EXPECT_TRUE(gBoxes.empty()) << (gBoxes.empty() ? "" : gBoxes[0]);
    EXPECT_EQ(Marker(path), marker);
  }
  // Removed meanwhile: nothing there to lose.
  ASSERT_EQ(unlink(path.c_str()), 0);
  gBoxes.clear();
  EXPECT_EQ(SaveSceneFile(&opened, kSaveNormal), 1);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(Marker(path), 5);
}

// Another save that lands while this one writes, after the question (or
// none) was answered: the write path's own check keeps it, and the user is
// asked about it.
int gLanded = 0;
int LandAtSync(const char* step) {
  if (std::strcmp(step, "sync") != 0 || gLanded++) return 0;
  const std::string path = TestFolder() + "/base.qmf";
  RewriteInPlace(path, "landed during the write");
  return 0;
}

TEST_F(TwoWritersTest, ASaveLandingDuringTheWriteIsKeptAndAskedAbout) {
  dir = TestFolder();
  const std::string path = SavedBase(1);
  Change(2);
  gLanded = 0;
  SetReplacingStepHook(LandAtSync);
  gBoxes.clear();
  gAnswers = {IDCANCEL};
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0);
  SetReplacingStepHook(nullptr);
  EXPECT_EQ(gLanded, 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], path + kQuestionTail);
  EXPECT_EQ(Bytes(path), "landed during the write");
  EXPECT_GT(scene->unsavedChanges, 0);
}

TEST_F(TwoWritersTest, ABatchJobNeverWritesOverAnotherWritersFile) {
  const std::string path = SavedBase(1);
  ReplaceByRename(path, "another program's scene");
  Change(2);
  scene->batchJob = 1;
  gBoxes.clear();
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0);
  scene->batchJob = 0;
  EXPECT_TRUE(gBoxes.empty()) << "no one to ask";
  EXPECT_EQ(Bytes(path), "another program's scene");
}

}  // namespace
