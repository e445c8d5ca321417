// Saving text files by replacing them: what the replaced file keeps.
#include "prefs/safesave.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/cutsave.h"
#include "testing/testutil.h"

namespace {

struct SafeSaveTest : testing::Test {
  void SetUp() override { dir = MakeTempDir("safesave"); }
  int Save(const std::string& path, const std::string& text) {
    Str error;
    return SaveFileReplacing(path.c_str(), text.data(), text.size(), &error);
  }
  std::string dir;
};

TEST_F(SafeSaveTest, ReplacedFileKeepsItsModeAndLinks) {
  const std::string path = dir + "/prefs.json";
  WriteTextFile(path, "old");
  chmod(path.c_str(), 0600);
  ASSERT_EQ(Save(path, "new"), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadTextFile(path), "new");

  ASSERT_EQ(symlink("prefs.json", (dir + "/link.json").c_str()), 0);
  ASSERT_EQ(Save(dir + "/link.json", "through the link"), 1);
  ASSERT_EQ(lstat((dir + "/link.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadTextFile(path), "through the link");
}

TEST_F(SafeSaveTest, LongNameSaves) {
  const std::string path = dir + "/" + std::string(250, 'p');
  ASSERT_EQ(Save(path, "a"), 1);
  ASSERT_EQ(Save(path, "b"), 1);
  EXPECT_EQ(ReadTextFile(path), "b");
}

TEST_F(SafeSaveTest, FullDiskKeepsTheOldFileAndItsMode) {
  const std::string path = dir + "/prefs.json";
  WriteTextFile(path, "old");
  chmod(path.c_str(), 0640);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The size limit stands in for a full disk; the child keeps it to itself.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {16, 16};
    setrlimit(RLIMIT_FSIZE, &lim);
    Str error;
    int ok = SaveFileReplacing(path.c_str(), std::string(4096, 'n').data(), 4096, &error);
    _exit(ok == 0 && std::string(error.Text()) == "Error writing file contents." ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadTextFile(path), "old");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  int names = 0;  // no temporary left behind
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
    closedir(d);
  }
  EXPECT_EQ(names, 1);
}

// A read-only file is not replaced when the caller says so, nor is a link
// that loops turned into a plain file.
TEST_F(SafeSaveTest, ReadOnlyFileAndLinkLoopAreRefused) {
  const std::string path = dir + "/prefs.json";
  WriteTextFile(path, "old");
  chmod(path.c_str(), 0444);
  ReplacingFile file;
  EXPECT_FALSE(file.Open(path.c_str(), true));
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_EQ(ReadTextFile(path), "old");
  ASSERT_TRUE(file.Open(path.c_str()));
  ASSERT_EQ(symlink("b.json", (dir + "/a.json").c_str()), 0);
  ASSERT_EQ(symlink("a.json", (dir + "/b.json").c_str()), 0);
  EXPECT_FALSE(file.Open((dir + "/a.json").c_str()));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(Save(dir + "/a.json", "new"), 0);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/a.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A writable file in a folder that takes no new file is written in place,
// and a write that fails before the new contents are whole leaves the old.
// Run in a child without the powers that let root past the folder's mode.
TEST_F(SafeSaveTest, WritableFileInReadOnlyFolderIsWrittenInPlace) {
  const std::string path = dir + "/prefs.json";
  WriteTextFile(path, "old contents");
  chmod(path.c_str(), 0666);
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
  }
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  for (bool full : {true, false}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Relative names: the folders above may not be open to the child.
      if (chdir(dir.c_str()) != 0) _exit(2);
      // Its copy of the old contents goes to a user folder of its own.
      if (geteuid() == 0 && (setenv("QUILLMERE_USER_FOLDER", NobodysUserFolder().c_str(), 1) != 0 ||
                             setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(2);
      if (full) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4, 4};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      Str error;
      const int ok = SaveFileReplacing("prefs.json", "the new contents", 16, &error);
      _exit(ok == (full ? 0 : 1) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << full;
    EXPECT_EQ(ReadTextFile(path), full ? "old contents" : "the new contents");
  }
  chmod(dir.c_str(), 0755);
}

TEST_F(SafeSaveTest, FolderMissingIsAnOpenError) {
  Str error;
  EXPECT_EQ(SaveFileReplacing((dir + "/no/such.json").c_str(), "x", 1, &error), 0);
  EXPECT_STREQ(error.Text(), "Couldn't open output file.");
}

// A batch's one sweep of its folder takes what killed saves of any file left
// there, never a temporary that a save still holds nor a file of the user's
// that merely looks like one.
TEST_F(SafeSaveTest, AFolderSweepTakesOnlyTheTemporariesNoSaveHolds) {
  ReplacingFile held;
  ASSERT_TRUE(held.Open((dir + "/b.png").c_str()));
  ASSERT_FALSE(SaveKilledAt(dir + "/a.png", "left by a kill", "attributes").empty());
  WriteTextFile(dir + "/.a.png.tmp-123456", "an older form, or the user's");
  WriteTextFile(dir + "/a.png", "a frame");
  EXPECT_EQ(RemoveStaleTempsIn(dir.c_str()), 1);
  std::vector<std::string> names = FolderNames(dir);
  std::sort(names.begin(), names.end());
  const std::string heldName = std::string(held.TempName()).substr(dir.size() + 1);
  std::vector<std::string> want{".a.png.tmp-123456", heldName, "a.png"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
  EXPECT_TRUE(held.Commit());
}

// What is no file in the file's place stays: the save fails and says so.
TEST_F(SafeSaveTest, AFifoOrAFolderInTheFilesPlaceIsNotReplaced) {
  const std::string fifo = dir + "/keys.txt", folder = dir + "/prefs.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {fifo, folder}) {
    EXPECT_EQ(Save(path, "new"), 0) << path;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << path;
  }
  EXPECT_EQ(FolderNames(dir).size(), 2u);
}

}  // namespace
