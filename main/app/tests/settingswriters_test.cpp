// Two writers of one settings file: every writer of the program that writes
// back a settings file it read (the key map, the layouts, a script bar, the
// presets, the shot presets) keeps what another instance or program wrote
// there since aside before saving over it, and says so; its own last write
// is saved as ever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "core/base/folders.h"
#include "legacy/layoutlist.h"
#include "legacy/shotpresets.h"
#include "panels/scriptbarfile.h"
#include "platform/dlghook.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "script/scripttoolbar.h"
#include "testing/loglines.h"
#include "testing/testutil.h"
#include "ui/keymgr.h"

namespace {

// Another instance's save of the file: a new file renamed over it, in a
// later tick of the file clock than the save before.
void AnotherInstanceSaves(const std::string& path, const std::string& bytes) {
  usleep(20000);
  WriteTextFile(path + ".theirs", bytes);
  ASSERT_EQ(rename((path + ".theirs").c_str(), path.c_str()), 0);
}

std::string EditedName(const std::string& path) {
  const size_t dot = path.rfind('.');
  return path.substr(0, dot) + "_edited" + path.substr(dot);
}

struct Writer {
  const char* what;                      // as the note names it
  std::function<std::string()> path;     // the file, once the folders are set
  std::function<void(const std::string&)> read;   // as the program reads it
  std::function<bool(const std::string&)> write;  // as the program writes it back
};

class SettingsWritersTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    oldHook = SetDialogAnswerHook([](int, const char*, const char*) { return 1; });
  }
  void TearDown() override {
    SetDialogAnswerHook(oldHook);
    ForgetShotPresets();
    StoreTest::TearDown();
  }
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(SettingsWritersTest, AnotherWritersFileIsKeptAsideAndTheOwnLastWriteSavedAsEver) {
  ScriptToolbar bar(nullptr);
  const Writer kWriters[] = {
      {"keyboard map",
       [] {
         Str p;
         KeyMapFilePath(UserFolder, &p);
         return std::string(p.Text());
       },
       [](const std::string& p) { TheKeyMgr.BuildKeyContexts(p.c_str(), {}, {}, {}); },
       [](const std::string& p) { return TheKeyMgr.WriteKeyMapFile(p.c_str()); }},
      {"layouts file", [] { return legacy::UserLayoutFile(); },
       [](const std::string&) { legacy::LoadLayoutList(false); },
       [](const std::string&) { return legacy::SaveLayoutList(nullptr); }},
      {"script bar", [this] { return user + "/bars/mine.tbi"; },
       [&bar](const std::string& p) { ScriptToolbar::ReadFile(&bar, p.c_str()); },
       [&bar](const std::string& p) { return WriteScriptToolbar(bar, p.c_str(), nullptr); }},
      {"preset file", [this] { return UserFile(); },
       [](const std::string&) {
         TheWFPStore->Begin(WFP_BEGIN_TAG);
         TheWFPStore->ReloadSource(WFSRC_USER, nullptr);
         TheWFPStore->Accept("read the presets");
       },
       [](const std::string&) { return TheWFPStore->SaveSource(WFSRC_USER, nullptr) == 1; }},
      {"shot presets file", [this] { return user + "/shotpreset.txt"; },
       [](const std::string&) {
         ForgetShotPresets();
         LoadShotPresets(nullptr);
       },
       [](const std::string&) { return WriteShotPresets(nullptr); }},
  };
  MakeDirs((user + "/bars").c_str());
  WriteTextFile(user + "/bars/mine.tbi", "//TOOLBAR Mine\n\"Solve\" \"[menu]Solve/Go!\"\n");
  WriteTextFile(user + "/shotpreset.txt", "");
  WriteTextFile(support + "/layout14.ini", "1 Single\n0 0 100 100 5\n");
  for (const Writer& w : kWriters) {
    LogLines log;
    const std::string path = w.path();
    w.read(path);
    ASSERT_TRUE(w.write(path)) << w.what << ": the first save";
    w.read(path);
    const std::string theirs = "another instance's " + std::string(w.what) + "\n";
    AnotherInstanceSaves(path, theirs);
    ASSERT_TRUE(w.write(path)) << w.what;
    EXPECT_NE(ReadTextFile(path), theirs) << w.what << ": this one's saved in its place";
    EXPECT_EQ(ReadTextFile(EditedName(path)), theirs) << w.what << ": the other's kept aside";
    EXPECT_NE(log.Text().find("The " + std::string(w.what) + " " + path +
                              " was written by another program since it was read: that file is kept as " +
                              EditedName(path)),
              std::string::npos)
        << w.what << ": " << log.Text();
    // The program's own last write: saved without keeping anything aside.
    unlink(EditedName(path).c_str());
    ASSERT_TRUE(w.write(path)) << w.what;
    EXPECT_FALSE(PathExists(EditedName(path))) << w.what << ": its own last write kept aside";
  }
}

}  // namespace
