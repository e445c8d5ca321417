// The installed-script check: which copies of official scripts are
// misplaced in the system and user folders, what the catalogue then
// ignores, and the walk's end at links back up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"

namespace {

// Points the global AppFolder and UserFolder at two subfolders of a scratch folder, so a test
// builds its installation with Sys and User and then runs the check on it. The results land in the
// global TheScriptVerification, which TearDown resets for the next test.
class VerifyTest : public testing::Test {
protected:
  void SetUp() override {
    oldApp = AppFolder;
    oldUser = UserFolder;
    app = folder.dir + "/app";
    user = folder.dir + "/user";
    // The globals borrow the buffers of the members app and user, so those strings must not change
    // while a test runs.
    AppFolder = const_cast<char*>(app.c_str());
    UserFolder = const_cast<char*>(user.c_str());
    unsetenv("QUILLMERE_SCRIPT_PATH");
  }
  void TearDown() override {
    ScanScriptFolders(nullptr, 0);
    TheScriptVerification = ScriptVerification();
    VerifyInstalledScripts(nullptr, &TheScriptVerification);  // empties the suppressed list
    // The old pointers go back while app and user still exist; later the globals would point into
    // destroyed strings.
    AppFolder = oldApp;
    UserFolder = oldUser;
  }
  // The last part of the header line is the title the catalogue finds the script by: the default
  // text gives an exporter called "FBX".
  void Sys(const std::string& rel, const char* text = "//TAMSELX .fbx FBX\n") {
    folder.Write("app/scripts/" + rel, text);
  }
  void User(const std::string& rel, const char* text = "//TAMSELX .fbx FBX\n") {
    folder.Write("user/scripts/" + rel, text);
  }
  // "relative path=class" of the judged files.
  static std::string Classes(const std::vector<std::string>& files, const std::vector<int>& classes) {
    // files[i] belongs to classes[i], so both vectors must have the same length. Sorting makes the
    // result independent of the order in which the folder was walked: files b, a with classes 1,
    // -1 give "a=-1;b=1;".
    std::vector<std::string> all;
    for (size_t i = 0; i < files.size(); ++i) all.push_back(files[i] + "=" + std::to_string(classes[i]));
    std::sort(all.begin(), all.end());
    std::string text;
    for (const std::string& s : all) text += s + ";";
    return text;
  }
  ScriptFolder folder;
  std::string app, user;
  char* oldApp = nullptr;
  char* oldUser = nullptr;
};

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The distribution's system folder lists what it ships: every shipped
// script and the list are listed and present, none of them counts as a
// user's addition, and a stale copy of one at another place of the user's
// folder is left out.
TEST_F(VerifyTest, TheShippedListNamesEveryShippedScript) {
  Sys("scriptlist.txt", ReadWhole(QM_SCRIPT_LIST).c_str());
  std::vector<std::string> shipped;
  for (const auto& f : std::filesystem::directory_iterator(QM_SHIPPED_DIR)) {
    // Looks at the top level of the shipped folder, and the extension must be lower case.
    if (f.path().extension() != ".tms") continue;
    shipped.push_back(f.path().filename().string());
    Sys(shipped.back(), ReadWhole(f.path().string()).c_str());
  }
  ASSERT_FALSE(shipped.empty());
  // Directory order is unspecified, so shipped[0] may be any of the scripts; the expectation below
  // uses the same element.
  User("Old/" + shipped[0], ReadWhole(std::string(QM_SHIPPED_DIR) + "/" + shipped[0]).c_str());
  ScriptVerification& r = TheScriptVerification;
  VerifyInstalledScripts(nullptr, &r);
  EXPECT_EQ(r.listed.size(), shipped.size() + 1) << "the scripts and the list itself";
  EXPECT_EQ(r.present, std::vector<int>(shipped.size() + 1, 1));
  EXPECT_TRUE(r.systemFiles.empty()) << "every file of the folder is official at its place";
  EXPECT_EQ(r.suppressed, std::vector<std::string>{user + "/scripts/Old/" + shipped[0]});
}

TEST_F(VerifyTest, CopiesAtOtherPlacesAreMisplacedAndIgnoredByTheScan) {
  // The list mixes a CRLF end, an empty line and plain LF ends. Three entries must come out, with
  // no carriage return left on a name.
  Sys("scriptlist.txt", "Export/fbx.tms\r\n\nExport/abc.tms\nTools/gone.tms\n");
  Sys("Export/fbx.tms");
  Sys("Old/FBX.TMS", "//TAMSELX .fbx Old FBX\n");  // names compare without case
  Sys("Export/abc.tms", "//TAMSELX .abc Alembic\n");
  Sys("zzz.tms", "//TAMSELT Zed\n");
  Sys(".hidden/fbx.tms", "//TAMSELX .fbx Hidden\n");
  User("Export/fbx.tms", "//TAMSELX .fbx FBX\n");
  User("fbx.tms", "//TAMSELX .fbx Top FBX\n");
  User("mine.tms", "//TAMSELT Mine\n");
  ScriptVerification& r = TheScriptVerification;
  // Two files count as misplaced: Old/FBX.TMS in the system folder and fbx.tms at the top of the
  // user's folder. They are the two paths in r.suppressed.
  EXPECT_EQ(RunScriptTidyUp(nullptr, 0), 2);
  // Sorted by last component: abc, fbx, gone.
  ASSERT_EQ(r.listed.size(), 3u);
  EXPECT_EQ(r.listed[1], "Export/fbx.tms");
  EXPECT_EQ(r.present, (std::vector<int>{1, 1, 0}));
  // Class 1 equals the position of Export/fbx.tms in r.listed, -1 marks a name the list lacks, and
  // -2 a user's file at the official place. System files at their listed places do not appear, nor
  // does the one under .hidden.
  EXPECT_EQ(Classes(r.systemFiles, r.systemClasses), "Old/FBX.TMS=1;scriptlist.txt=-1;zzz.tms=-1;");
  EXPECT_EQ(Classes(r.userFiles, r.userClasses), "Export/fbx.tms=-2;fbx.tms=1;mine.tms=-1;");
  EXPECT_EQ(r.suppressed, (std::vector<std::string>{app + "/scripts/Old/FBX.TMS", user + "/scripts/fbx.tms"}));
  // Asked in lower case for a file stored as Old/FBX.TMS: the lookup ignores case too.
  EXPECT_EQ(IsScriptIgnored((app + "/scripts/old/fbx.tms").c_str()), 1);
  EXPECT_EQ(IsScriptIgnored((app + "/scripts/Export/fbx.tms").c_str()), 0);

  // The scan has to come after the tidy-up, which fills the list of files to leave out.
  for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(nullptr, mode);
  EXPECT_EQ(FindScriptByTitle(ExporterList, "Old FBX"), -1);
  EXPECT_EQ(FindScriptByTitle(ExporterList, "Top FBX"), -1);
  const int fbx = FindScriptByTitle(ExporterList, "FBX");
  ASSERT_GE(fbx, 0);
  EXPECT_EQ(std::string(ExporterList[fbx]->path.Text()), user + "/scripts/Export/fbx.tms") << "the user's copy wins";
  EXPECT_EQ(ExporterList[fbx]->origin, kScriptReplacedByUser);

  std::vector<std::string> novel;
  // Selects by class and gives full paths: -1 picks mine.tms, but not the user's Export/fbx.tms,
  // which has -2.
  r.CollectUserFiles(-1, &novel);
  EXPECT_EQ(novel, (std::vector<std::string>{user + "/scripts/mine.tms"}));
}

TEST_F(VerifyTest, WithoutAListNothingIsJudgedAndEveryUserFileIsNovel) {
  Sys("Old/fbx.tms");
  User("fbx.tms");
  User("Sub/b.tms");
  ScriptVerification& r = TheScriptVerification;
  EXPECT_EQ(RunScriptTidyUp(nullptr, 0), 0);
  EXPECT_TRUE(r.systemFiles.empty());
  EXPECT_EQ(Classes(r.userFiles, r.userClasses), "Sub/b.tms=-1;fbx.tms=-1;");
  EXPECT_TRUE(r.suppressed.empty());
  int shown = 0;
  auto old = ScriptTidyUpDialog;
  // The lambda captures nothing, so it reaches the local counter through a static pointer.
  static int* count = &shown;
  ScriptTidyUpDialog = [](QilI*, ScriptVerification*) { return ++*count; };
  // The dialog returns 1 here, yet the result stays 0: it counts misplaced files and does not pass
  // on the dialog's answer.
  EXPECT_EQ(RunScriptTidyUp(nullptr, 1), 0);
  EXPECT_EQ(shown, 1) << "asked to tidy up, the dialog shows even with nothing misplaced";
  EXPECT_EQ(r.tidy, 1);
  ScriptTidyUpDialog = old;
}

TEST_F(VerifyTest, ListingThroughALinkBackUpEndsWithEachFileOnce) {
  folder.Write("tree/a/one.txt", "1");
  folder.Write("tree/a/b/two.txt", "2");
  folder.Write("tree/.skip/three.txt", "3");
  // A relative target is resolved from the link's own folder, so "../.." in tree/a/b leads to tree
  // itself. A walk that followed it freely would meet a/one.txt again as a/b/loop/a/one.txt, and
  // so on.
  ASSERT_EQ(symlink("../..", (folder.dir + "/tree/a/b/loop").c_str()), 0);
  std::vector<std::string> files;
  // "p/" is put before the relative paths. The .skip folder is left out because of its leading
  // dot.
  ListFolderFiles((folder.dir + "/tree").c_str(), "p/", &files);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"p/a/b/two.txt", "p/a/one.txt"}));
}

}  // namespace
