// Saving text files by replacing them: what the replaced file keeps.
#include "prefs/safesave.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <string>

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

TEST_F(SafeSaveTest, FolderMissingIsAnOpenError) {
  Str error;
  EXPECT_EQ(SaveFileReplacing((dir + "/no/such.json").c_str(), "x", 1, &error), 0);
  EXPECT_STREQ(error.Text(), "Couldn't open output file.");
}

}  // namespace
