// The sweep of what killed saves left in a folder: a killed save's own
// temporary goes; a save's in progress and a user's file that merely looks
// like one stay.
#include "core/base/replacing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "testing/cutsave.h"
#include "testing/testutil.h"

namespace {

struct SweepTest : testing::Test {
  void SetUp() override {
    dir = MakeTempDir("sweep");
    mask = umask(022);
  }
  void TearDown() override { umask(mask); }
  // The name a save of `name` gives its temporary, without mkstemp's six
  // characters.
  std::string StemOf(const std::string& name) const {
    ReplacingFile save;
    if (!save.Open((dir + "/" + name).c_str())) return "";
    const std::string temp = save.TempName();
    return temp.substr(dir.size() + 1, temp.size() - dir.size() - 1 - 6);
  }
  bool Has(const std::string& name) const {
    const std::vector<std::string> names = FolderNames(dir);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::string dir;
  mode_t mask = 022;
};

void MakeFile(const std::string& path, mode_t mode) {
  WriteTextFile(path, "the user's");
  chmod(path.c_str(), mode);
}

TEST_F(SweepTest, AFolderSweepTakesOnlyWhatAKilledSaveLeft) {
  // Killed with the temporary whole: over a file, as a new file, and with a
  // name so long that the temporary's is cut to fit.
  const std::string longName(240, 'n'), goneLongName(240, 'g');
  WriteTextFile(dir + "/u.qmf", "old");
  WriteTextFile(dir + "/" + longName, "old");
  WriteTextFile(dir + "/" + goneLongName, "old");
  std::vector<std::string> leftovers;
  for (const std::string& name : {std::string("u.qmf"), std::string("new.qmf"), longName}) {
    leftovers.push_back(SaveKilledAt(dir + "/" + name, "new", "attributes"));
    ASSERT_FALSE(leftovers.back().empty()) << name;
  }
  // A cut name whose file is gone cannot be proved a save's: its file's
  // next save takes it.
  const std::string cutAlone = SaveKilledAt(dir + "/" + goneLongName, "new", "attributes");
  ASSERT_FALSE(cutAlone.empty());
  ASSERT_EQ(unlink((dir + "/" + goneLongName).c_str()), 0);

  ReplacingFile held;
  ASSERT_TRUE(held.Open((dir + "/w.qmf").c_str()));
  const std::string stem = StemOf("v.qmf");
  ASSERT_FALSE(stem.empty());
  std::string upper = stem;
  std::transform(upper.end() - 14, upper.end() - 6, upper.end() - 14, [](char c) { return std::toupper(c); });
  ASSERT_NE(upper, stem);
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    std::string name;
    std::function<void(const std::string&)> make;
  } kLookAlikes[] = {
      {"another name's hash", ".notes.0a1b2c3d.tmp-abcdef", [](const std::string& p) { MakeFile(p, 0600); }},
      {"the hash in upper case", upper + "ABCDEF", [](const std::string& p) { MakeFile(p, 0600); }},
      {"characters mkstemp never gives", stem + "ab-c_d", [](const std::string& p) { MakeFile(p, 0600); }},
      {"the user's mode", stem + "abcdef", [](const std::string& p) { MakeFile(p, 0644); }},
      {"another user's", stem + "abcdeg",
       [](const std::string& p) {
         MakeFile(p, 0600);
         ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
       }},
      {"a folder", stem + "abcdeh", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
      {"a link", stem + "abcdei", [this](const std::string& p) { ASSERT_EQ(symlink((dir + "/u.qmf").c_str(), p.c_str()), 0); }},
      {"a FIFO", stem + "abcdej", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  // Only root makes a file of another user.
  auto made = [root](const char* what) { return root || std::string(what) != "another user's"; };
  for (const auto& c : kLookAlikes)
    if (made(c.what)) c.make(dir + "/" + c.name);

  EXPECT_EQ(RemoveStaleTempsIn(dir.c_str()), 3);
  for (const std::string& name : leftovers) EXPECT_FALSE(Has(name)) << name;
  EXPECT_TRUE(Has(cutAlone));
  EXPECT_TRUE(Has(std::string(held.TempName()).substr(dir.size() + 1)));
  for (const auto& c : kLookAlikes) EXPECT_TRUE(!made(c.what) || Has(c.name)) << c.what;
  EXPECT_TRUE(held.Commit());
}

// A file's own look for what earlier versions' killed saves left beside it
// ("NAME.tmp-" and six characters) takes only what mkstemp made.
TEST_F(SweepTest, AFilesLookTakesOnlyAnEarlierVersionsOwnTemporary) {
  WriteTextFile(dir + "/keys.txt", "keys");
  const struct {
    const char* name;
    mode_t mode;
    bool goes;
  } kCases[] = {
      {"keys.txt.tmp-a1B2c3", 0600, true},
      {"keys.txt.tmp-backup", 0644, false},  // the user's
      {"keys.txt.tmp-ab.c_d", 0600, false},
  };
  for (const auto& c : kCases) MakeFile(dir + "/" + c.name, c.mode);
  EXPECT_EQ(RemoveLeftoverTemps((dir + "/keys.txt").c_str()), 1);
  for (const auto& c : kCases) EXPECT_EQ(Has(c.name), !c.goes) << c.name;
}

}  // namespace
