// The copies the end of a run keeps: beside the scene's file when its folder
// takes it, else in the user folder with the note the next start reads; an
// untitled scene always in the user folder; nothing that was not written.
#include "scene/scenekeep.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "scene/sceneopen.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

class KeepTest : public scenefiles::SceneFilesTest {
 protected:
  std::string Note() const {
    std::ifstream in(Path("last_crash_file.txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The change the copy must hold, read back from the file.
  int KeptValue(const std::string& path) {
    QilI other(1);
    if (!OpenSceneFile(&other, path.c_str(), 1)) return -1;
    return other.GetInt(A_SCENE, ScnF::NextTrackerNumber);
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

TEST_F(KeepTest, AChangedSceneIsKeptBesideItsFileOrInTheUserFolder) {
  const std::string scenes = Path("scenes");
  ASSERT_EQ(mkdir(scenes.c_str(), 0755), 0);
  WriteTextFile(Path("plain"), "not a folder");
  const struct {
    const char* why;
    std::string fileName;  // the scene's, empty for an untitled scene
    std::string kept;      // where the copy goes
    bool noted;            // named by the note for the next start
  } cases[] = {
      {"untitled", "", Path("untitledSystemShutDown.qmf"), true},
      {"its own folder", scenes + "/shot.qmf", scenes + "/shotSystemShutDown.qmf", false},
      {"a folder that is a file", Path("plain") + "/shot2.qmf", Path("shot2SystemShutDown.qmf"), true},
      {"a folder that is gone", Path("gone") + "/shot3.qmf", Path("shot3SystemShutDown.qmf"), true},
      // No room in the name for the suffix: kept whole under another name.
      {"a name at the bound", Path("gone") + "/" + std::string(250, 'n') + ".qmf", Path("untitledSystemShutDown.qmf"),
       true},
  };
  int value = 40;
  for (const auto& c : cases) {
    std::remove(Path("last_crash_file.txt").c_str());
    scene->fileName.Set(c.fileName.c_str());
    Change(++value);
    ASSERT_TRUE(KeepSceneWithoutWindows(&*scene)) << c.why;
    EXPECT_EQ(KeptValue(c.kept), value) << c.why;
    EXPECT_EQ(Note(), c.noted ? c.kept + "\n" : "") << c.why;
    if (c.fileName.empty() || c.noted) {
      EXPECT_EQ(Mode(c.kept), 0600u) << c.why << ": another user can read it";
    }
    EXPECT_STREQ(scene->fileName.Text(), c.fileName.c_str()) << c.why << ": the scene was renamed";
  }
}

TEST_F(KeepTest, AnUnchangedSceneLeavesNothing) {
  scene->unsavedChanges = 0;
  EXPECT_TRUE(KeepSceneWithoutWindows(&*scene));
  EXPECT_FALSE(Exists(Path("untitledSystemShutDown.qmf")));
  EXPECT_FALSE(Exists(Path("last_crash_file.txt")));
}

// A full disk everywhere (a file size limit of one block): said, and no
// cut copy or note is left to be offered at the next start.
TEST_F(KeepTest, AFullDiskLeavesNoCutCopyAndNoNote) {
  Change(7);
  for (int i = 0; i < 2000; ++i) Change(i);  // more than the limit holds
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 512;
  auto oldXfsz = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  scene->fileName.Set(Path("full.qmf").c_str());
  const bool kept = KeepSceneWithoutWindows(&*scene);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldXfsz);
  EXPECT_FALSE(kept);
  for (const char* name : {"fullSystemShutDown.qmf", "last_crash_file.txt"})
    EXPECT_FALSE(Exists(Path(name))) << name;
}

}  // namespace
