/*
 * Runs the preset store against real files: first start, unreadable or outdated user files,
 * saving, preferences, recent files and library sources. Create() fills TheWFPStore and reads the
 * user file, or writes one if there is none that can be used. Edits go between Begin and Accept,
 * SaveSource writes them out, and a Restart, or DestroyStore followed by Create, shows what comes
 * back from disk. Message boxes are answered by a hook that counts them, so a test can tell a
 * silent outcome from a reported one.
 */
#include "prefs/wfpstore.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <set>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfvalue.h"

namespace {

int gMessages = 0;
// SetUp clears the counter but not this text, so it means something only once gMessages has gone
// up.
std::string gLastMessage;
// Answers message boxes at once, so that no test waits for a click. Other templates get kNoAnswer
// and are left to their usual handling.
int CountMessages(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gMessages++;
  gLastMessage = text ? text : "";
  return 1;  // IDOK
}

// Gives bare names without the folder, in whatever order readdir yields them; a folder that cannot
// be opened gives an empty list. The prefix user_presets.json also matches the user file itself,
// whereas a longer one such as user_presets.json.bad- finds only the copies.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

class SourcesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    gMessages = 0;
    oldHook = SetDialogAnswerHook(CountMessages);
  }
  void TearDown() override {
    // The previous hook goes back before the base class tears down, the reverse of the order in
    // SetUp.
    SetDialogAnswerHook(oldHook);
    StoreTest::TearDown();
  }
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(SourcesTest, FirstStartWritesTheUserFile) {
  ASSERT_FALSE(PathExists(UserFile()));
  WFPStore::Create();
  EXPECT_EQ(TheWFPStore->userPresetsCreated, 1);
  // The fixed sources take the indices below WFSRC_OTHER, so with no library open the count equals
  // that constant, and the first library added gets that index.
  EXPECT_EQ(TheWFPStore->NSource(), WFSRC_OTHER);
  const std::string text = ReadTextFile(UserFile());
  for (const char* field : {"\"QuillmerePresetType\"", "\"folder\"", "\"Version\"", "\"Build\"",
                            "\"PresetVersion\"", "\"source\"", "\"User\"", "\"LocalTime\"",
                            "\"UTCTime\"", "\"Presets\"", "\"CompletePreset\""})
    EXPECT_NE(text.find(field), std::string::npos) << field;
  EXPECT_EQ(text.find("Update Instructions"), std::string::npos);
  EXPECT_EQ(gMessages, 0);
  Restart();
  EXPECT_EQ(TheWFPStore->userPresetsCreated, 0);
  // 200 is what preference 24 holds when no file has set it. Other tests rely on this to tell
  // defaults from values that were read.
  EXPECT_EQ(PrefInt(24), 200);
  EXPECT_TRUE(FilesStartingWith(user, "user_presets.json.").empty());
}

TEST_F(SourcesTest, VariablesRedirectTheSources) {
  // A facility file: the user source of a first start with a marker preset.
  const std::string other = MakeTempDir("elsewhere");
  const std::string facility = other + "/facility.json";
  WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* marker = new WFPreset;
  marker->SetName("Facility marker");
  TheWFPStore->Source(WFSRC_USER)->InsertChild(marker, -1);
  TheWFPStore->Accept("marker");
  Str error;
  ASSERT_TRUE(TheWFPStore->WriteSourceFile(0, WFSRC_USER, facility.c_str(), nullptr, &error, 0));
  DestroyStore();
  // With the user file gone the next Create is a first start again, the case in which the user
  // source is seeded from the facility source.
  unlink(UserFile().c_str());

  const std::string userFile = other + "/mine.json";
  // Both variables are set while no store exists, because Create is what looks up the file names.
  setenv(kFacilityPresetsEnv, facility.c_str(), 1);
  setenv(kUserPresetsEnv, userFile.c_str(), 1);
  WFPStore::Create();
  EXPECT_STREQ(TheWFPStore->SourceFileName(WFSRC_FACILITY), facility.c_str());
  EXPECT_STREQ(TheWFPStore->SourceFileName(WFSRC_USER), userFile.c_str());
  EXPECT_GE(TheWFPStore->Source(WFSRC_FACILITY)->FindChildIndexByName("Facility marker"), 0);
  // Seeded from the facility source.
  EXPECT_GE(TheWFPStore->Source(WFSRC_USER)->FindChildIndexByName("Facility marker"), 0);
  EXPECT_TRUE(PathExists(userFile));
  EXPECT_FALSE(PathExists(UserFile()));
  EXPECT_EQ(TheWFPStore->IsSourceLocked(WFSRC_FACILITY), 1);
}

TEST_F(SourcesTest, CorruptUserFileIsKeptAsideAndReported) {
  const std::string logPath = user + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, logPath.c_str(), false);
  ErrorLog* oldLog = TheErrorLog;
  // The global log points to a local object only while Create runs. It is flushed before the text
  // is read back, and the old log is restored before any check can leave the test.
  TheErrorLog = &log;
  WriteTextFile(UserFile(), "{ \"Presets\": [ this is not JSON");
  WFPStore::Create();
  ErrorLog::Flush(&log);
  TheErrorLog = oldLog;
  EXPECT_EQ(gMessages, 1);
  EXPECT_NE(gLastMessage.find("user_presets.json"), std::string::npos) << gLastMessage;
  EXPECT_EQ(TheWFPStore->userPresetsCreated, 1);
  EXPECT_EQ(PrefInt(24), 200);
  std::vector<std::string> kept = FilesStartingWith(user, "user_presets.json.bad-");
  ASSERT_EQ(kept.size(), 1u);
  // The copy must hold the very bytes of the broken file, since the file in its old place has been
  // written anew.
  EXPECT_EQ(ReadTextFile(user + "/" + kept[0]), "{ \"Presets\": [ this is not JSON");
  EXPECT_NE(ReadTextFile(UserFile()).find("\"Presets\""), std::string::npos);
  const std::string logged = ReadTextFile(logPath);
  EXPECT_NE(logged.find("replaced because"), std::string::npos) << logged;
  EXPECT_NE(logged.find(kept[0]), std::string::npos) << logged;
}

// Preferences name the scripts run at events and the servers reports go
// to: a user file another user could have written (others may write it, or
// another user owns it) is not read. It is kept aside, the user is told
// why, and the presets made anew are the user's alone; the user's own file
// is read as ever.
TEST_F(SourcesTest, AUserFileAnotherUserCouldHaveWrittenIsKeptAsideUnread) {
  const struct {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string&)> spoil;
    const char* why;  // "" for the user's own
  } kSpoils[] = {
      {"the user's own", false, [](const std::string&) {}, ""},
      {"others may write it", false, [](const std::string& p) { chmod(p.c_str(), 0666); },
       "others may write it"},
      {"another user's", true, [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); },
       "it is owned by nobody"},
  };
  for (const auto& k : kSpoils) {
    // Only root may give a file to another owner, so that case is passed over for ordinary users.
    if (k.needsRoot && geteuid() != 0) continue;
    WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // 321 differs from the default 200, so reading preference 24 later shows whether the file was
    // used or set aside.
    TheWFPrefs->SetInt(321, 24);
    TheWFPStore->Accept("a preference of another user's choosing");
    Str error;
    ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error)) << error.Text();
    DestroyStore();
    // Gives each case the same mode to start from, so that only `spoil` makes the difference.
    chmod(UserFile().c_str(), 0644);
    k.spoil(UserFile());
    gMessages = 0;
    WFPStore::Create();
    std::vector<std::string> kept = FilesStartingWith(user, "user_presets.json.bad-");
    if (!*k.why) {
      EXPECT_EQ(PrefInt(24), 321) << k.name;
      EXPECT_EQ(gMessages, 0) << k.name;
      EXPECT_TRUE(kept.empty()) << k.name;
    } else {
      EXPECT_EQ(PrefInt(24), 200) << k.name;
      EXPECT_EQ(gMessages, 1) << k.name;
      EXPECT_NE(gLastMessage.find(std::string("could not be read (") + k.why + ")"), std::string::npos)
          << k.name << ": " << gLastMessage;
      EXPECT_EQ(kept.size(), 1u) << k.name;
      struct stat st {};
      ASSERT_EQ(stat(UserFile().c_str(), &st), 0) << k.name;
      EXPECT_EQ(st.st_uid, geteuid()) << k.name;
      // 022 masks the write bits of group and others: the mode 0666 set above would leave 022,
      // while 0644 leaves 0.
      EXPECT_EQ(st.st_mode & 022, 0u) << k.name;
    }
    DestroyStore();
    // Copies left here would be counted in the next case, and a remaining user file would keep it
    // from being a first start.
    for (const std::string& name : kept) unlink((user + "/" + name).c_str());
    unlink(UserFile().c_str());
  }
}

// An old format is treated like a broken file, with the copy kept and new presets made, except
// that no message box appears.
TEST_F(SourcesTest, TooOldUserFileIsRefusedWithoutAMessage) {
  const char* old = "{\"QuillmerePresetType\": \"folder\", \"PresetVersion\": 1.0, \"Presets\": []}";
  WriteTextFile(UserFile(), old);
  WFPStore::Create();
  EXPECT_EQ(gMessages, 0);
  EXPECT_EQ(TheWFPStore->userPresetsCreated, 1);
  std::vector<std::string> kept = FilesStartingWith(user, "user_presets.json.bad-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadTextFile(user + "/" + kept[0]), old);
}

TEST_F(SourcesTest, SavesReplaceTheFileWithoutWritingInPlace) {
  WFPStore::Create();
  struct stat before, after;
  ASSERT_EQ(stat(UserFile().c_str(), &before), 0);
  Str error;
  ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error)) << error.Text();
  ASSERT_EQ(stat(UserFile().c_str(), &after), 0);
  // Two files that exist side by side cannot share an inode number, so a changed number shows that
  // the save wrote a second file instead of overwriting the first.
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file was renamed over it
  EXPECT_TRUE(FilesStartingWith(user, "user_presets.json.tmp").empty());
  // A folder that does not exist makes the write return false and fill in the error text.
  EXPECT_FALSE(TheWFPStore->WriteSourceFile(0, WFSRC_USER, (user + "/no/such/dir/x.json").c_str(),
                                            nullptr, &error, 0));
  EXPECT_STREQ(error.Text(), "Couldn't open output file.");
}

// A user file with one preset that cannot be read used to be read without
// it and saved over at exit, the unreadable part lost without a word.
TEST_F(SourcesTest, PartlyReadUserFileIsKeptAsideBeforeItIsReplaced) {
  struct Case {
    const char* name;
    const char* bad;  // a preset object the reader drops
  } cases[] = {
      {"no uid", "{\"name\": \"Lost\", \"type\": \"X\"}"},
      {"a value of the wrong type",
       "{\"uid\": \"7\", \"name\": \"Lost\", \"type\": \"X\", \"values\": {\"v\": true}}"},
  };
  for (const Case& c : cases) {
    DestroyStore();
    // Removes the user file together with the copies of the previous case, as the prefix matches
    // both.
    for (const std::string& f : FilesStartingWith(user, "user_presets.json"))
      unlink((user + "/" + f).c_str());
    WFPStore::Create();  // writes a whole user file
    DestroyStore();
    std::string text = ReadTextFile(UserFile());
    // Depends on the exact spacing the writer uses; the check on the next line stops the test if
    // the text is not found.
    size_t list = text.find("\"Presets\": [");
    ASSERT_NE(list, std::string::npos);
    // The bad entry goes in front of the existing ones, followed by a comma, so the file stays
    // valid JSON and only this one preset is unreadable.
    text.insert(list + std::strlen("\"Presets\": ["), std::string("\n    ") + c.bad + ",");
    WriteTextFile(UserFile(), text);
    gMessages = 0;
    WFPStore::Create();
    EXPECT_EQ(TheWFPStore->userPresetsCreated, 0) << c.name;
    EXPECT_EQ(PrefInt(24), 200) << c.name;
    EXPECT_EQ(gMessages, 0) << c.name;  // nothing replaced yet
    Str error;
    // This first save is what would lose the dropped preset, so the whole file, bad entry
    // included, is copied aside at this point and not when it is read.
    ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error)) << c.name << ": " << error.Text();
    std::vector<std::string> kept = FilesStartingWith(user, "user_presets.json.bad-");
    ASSERT_EQ(kept.size(), 1u) << c.name;
    EXPECT_EQ(ReadTextFile(user + "/" + kept[0]), text) << c.name;
    EXPECT_EQ(gMessages, 1) << c.name;
    EXPECT_NE(gLastMessage.find(kept[0]), std::string::npos) << gLastMessage;
    // Said once: later saves replace the file as usual.
    ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error));
    EXPECT_EQ(FilesStartingWith(user, "user_presets.json.bad-").size(), 1u) << c.name;
    EXPECT_EQ(gMessages, 1) << c.name;
  }
}

TEST_F(SourcesTest, ByteOrderMarkIsSkipped) {
  WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(77, 24);
  TheWFPStore->Accept("limit");
  Str error;
  ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error));
  DestroyStore();
  // These three bytes are the UTF-8 byte order mark. If they were taken for content, the parse
  // would fail at the first character, the file would be set aside and preference 24 would be 200
  // instead of 77.
  WriteTextFile(UserFile(), "\xEF\xBB\xBF" + ReadTextFile(UserFile()));
  WFPStore::Create();
  EXPECT_EQ(TheWFPStore->userPresetsCreated, 0);
  EXPECT_EQ(PrefInt(24), 77);
  EXPECT_TRUE(FilesStartingWith(user, "user_presets.json.bad-").empty());
}

TEST_F(SourcesTest, LeftoverTemporariesGoAndTheFileModeStays) {
  WFPStore::Create();
  DestroyStore();
  // What a save that was killed leaves behind; a file that only looks alike
  // stays.
  WriteTextFile(UserFile() + ".tmp-a1B2c3", "{ half a file");
  ASSERT_EQ(chmod((UserFile() + ".tmp-a1B2c3").c_str(), 0600), 0);  // as mkstemp made it
  // mkstemp fills in six characters, as in a1B2c3; this ending has seven, so the clean-up in
  // Create must leave the file alone.
  WriteTextFile(UserFile() + ".tmp-notmine", "someone else's");
  // A read-only file can still be replaced, because a rename needs write permission on the folder,
  // not on the file. The new file has to take over the 0444.
  ASSERT_EQ(chmod(UserFile().c_str(), 0444), 0);
  WFPStore::Create();
  EXPECT_EQ(FilesStartingWith(user, "user_presets.json.tmp-"),
            std::vector<std::string>{"user_presets.json.tmp-notmine"});
  Str error;
  ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error)) << error.Text();
  struct stat st;
  ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  chmod(UserFile().c_str(), 0644);
}

// 453 and 454 shared one value name, colours 47 and 239 one colour name.
TEST_F(SourcesTest, PreferencesThatSharedANameAreApart) {
  WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // The two preferences get different values on purpose: under one shared name the second write
  // would replace the first and both would read 1. The colours below are told apart in the same
  // way.
  TheWFPrefs->SetInt(0, 453);
  TheWFPrefs->SetInt(1, 454);
  TheWFPrefs->SetColor(0x010203, PREF_COLOR, 47);
  TheWFPrefs->SetColor(0x040506, PREF_COLOR, 239);
  TheWFPStore->Accept("apart");
  EXPECT_EQ(PrefInt(453), 0);
  EXPECT_EQ(PrefInt(454), 1);
  Str error;
  ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error));
  Restart();
  EXPECT_EQ(PrefInt(453), 0);
  EXPECT_EQ(PrefInt(454), 1);
  EXPECT_EQ(PrefColor(47), 0x010203);
  EXPECT_EQ(PrefColor(239), 0x040506);
  // Every colour has a name of its own in the file: a tool that reads the
  // file's objects by name loses none.
  WFPreset* colours = TheWFPrefs->GroupPreset(kPreferenceGroupCount);
  std::set<std::string> names;
  for (int i = 0; i < colours->ValueCount(); i++)
    if (colours->Value(i)->name) names.insert(colours->Value(i)->name);
  // A repeated or missing name would leave the set smaller than the number of values.
  EXPECT_EQ(static_cast<int>(names.size()), colours->ValueCount());
}

// A file written before the split holds the shared name only: its value
// stood for both preferences.
TEST_F(SourcesTest, FileFromBeforeTheSplitReadsTheSharedNameIntoBoth) {
  WFPStore::Create();
  WFPreset* output = TheWFPrefs->PreferencesPreset()->FindChildByType("Image Output");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Taking out the newer name and storing 0 under the shared one gives the file the content it had
  // before the split.
  output->DeleteValue(output->FindValue("Keep last render settings"));
  output->PutValue(WFValue::NewDbl("Keep last settings", 0));
  TheWFPStore->Accept("as written before");
  Str error;
  ASSERT_TRUE(TheWFPStore->SaveSource(WFSRC_USER, &error));
  // If the newer name were still in the file, the restart would simply read it, and the test would
  // show nothing about the shared name.
  ASSERT_EQ(ReadTextFile(UserFile()).find("Keep last render settings"), std::string::npos);
  Restart();
  EXPECT_EQ(PrefInt(453), 0);
  EXPECT_EQ(PrefInt(454), 0);
  output = TheWFPrefs->PreferencesPreset()->FindChildByType("Image Output");
  EXPECT_STREQ(output->Value(output->FindValue("Keep last render settings"))->tooltip,
               "Keep the last render settings.");
}

TEST_F(SourcesTest, WrongTypesInAHandEditedFileReadAsAbsent) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  WFPreset* prefs = TheWFPrefs->PreferencesPreset();
  store->Begin(WFP_BEGIN_TAG);
  // Text in a number preference reads as 0, not as the default 200.
  prefs->FindChildByType("Undo/Redo")->PutValue(WFValue::NewStr("Maximum Undo levels", "many"));
  // A fraction is rounded here, so 2.6 reads as 3, whereas GetInt on a preset refuses a number
  // that is not whole.
  prefs->FindChildByType("Undo/Redo")->PutValue(WFValue::NewDbl("Minimum Undo levels", 2.6));
  prefs->FindChildByType("Appearance")->PutValue(WFValue::NewDbl("UI font name", 3));
  prefs->FindChildByType("User Interface Color Preferences")
      ->ReplaceValue(88, WFValue::NewStr("UI Background", "grey"));
  store->Accept("hand edit");
  EXPECT_EQ(PrefInt(24), 0);
  EXPECT_EQ(PrefDouble(24), 0.0);
  EXPECT_EQ(TheWFPrefs->GetType(24), 5);
  EXPECT_EQ(PrefInt(347), 3);
  // Starts with some text so that the check shows GetString clearing it when the stored value is
  // not a string.
  Str text("x");
  TheWFPrefs->GetString(&text, 99);
  EXPECT_STREQ(text.Text(), "");
  EXPECT_EQ(PrefColor(88), 0);
  // The neighbouring colour keeps its value, so one bad entry does not affect the rest of the
  // group.
  EXPECT_EQ(PrefColor(89), 0xE8E8E8);
}

TEST_F(SourcesTest, LookupsCreateOnlyInsideATransaction) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  WFPreset* userSrc = store->Source(WFSRC_USER);
  const int kids = userSrc->ChildCount();
  // Outside a transaction a failed lookup gives null and adds nothing. The same call after Begin
  // creates the child, and Cancel takes it away again.
  EXPECT_EQ(store->FindChild(userSrc, "Nope", "NopeType"), nullptr);
  EXPECT_EQ(userSrc->ChildCount(), kids);
  store->Begin(WFP_BEGIN_TAG);
  WFPreset* made = store->FindChild(userSrc, "Nope", "NopeType");
  ASSERT_NE(made, nullptr);
  // The type decides: a child of that type is returned even though its name differs from the one
  // asked for.
  EXPECT_EQ(store->FindChildOfType(userSrc, "Other name", "NopeType"), made);
  store->Cancel();
  EXPECT_EQ(userSrc->ChildCount(), kids);

  // A map on a source without preferences: reading creates nothing outside
  // a transaction; inside one it creates the levels, and Cancel removes them.
  store->Begin(WFP_BEGIN_TAG);
  const int lib = store->AddSource("Lib", (user + "/../none.json").c_str(), nullptr);
  store->Accept("open library");
  WFPrefs map(lib);
  EXPECT_EQ(map.GetInt(24), 0);
  EXPECT_EQ(store->Source(lib)->ChildCount(), 0);
  store->Begin(WFP_BEGIN_TAG);
  EXPECT_EQ(map.GetInt(24), 0);
  EXPECT_EQ(store->Source(lib)->ChildCount(), 1);
  store->Cancel();
  EXPECT_EQ(store->Source(lib)->ChildCount(), 0);
}

TEST_F(SourcesTest, WorkerLookupNeverCreatesUnderAnotherThreadsTransaction) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  WFPreset* userSrc = store->Source(WFSRC_USER);
  store->Begin(WFP_BEGIN_TAG);
  // Starts as a non-null marker, so a null afterwards proves that the worker's lookup ran and
  // found nothing.
  WFPreset* found = reinterpret_cast<WFPreset*>(1);
  std::thread worker([&] { found = store->FindChild(userSrc, "Worker", "WorkerType"); });
  // The join also makes it safe to read `found` here, as the worker wrote it without a lock.
  worker.join();
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(userSrc->FindChildIndexByName("Worker"), -1);
  // The same lookup on the thread that opened the transaction does create the child.
  EXPECT_NE(store->FindChild(userSrc, "Worker", "WorkerType"), nullptr);
  store->Cancel();
}

TEST_F(SourcesTest, ColourPlaceholders) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  store->Begin(WFP_BEGIN_TAG);
  const int lib = store->AddSource(nullptr, (user + "/../colours.12.json").c_str(), nullptr);
  // Without a name given, the source is called after its file, minus the folder and the last
  // extension only, so the dot in colours.12 survives.
  EXPECT_STREQ(store->Source(lib)->name.Text(), "colours.12");
  WFPrefs map(lib);
  map.SetColor(0x010203, PREF_COLOR, 2);
  map.SetColor(0x123456, PREF_COLOR, 50);
  WFPreset* group = map.PreferencesPreset()->FindChildByType("User Interface Color Preferences");
  // Colours are stored by position. Setting number 50 in a group that ended at 2 fills the gap
  // with placeholders, which makes 51 values, 0 to 50. Placeholders and numbers past the end both
  // read as 0.
  ASSERT_EQ(group->ValueCount(), 51);
  EXPECT_STREQ(group->Value(3)->name, "color_index3");
  EXPECT_STREQ(group->Value(50)->name, "Spline, current object");
  EXPECT_EQ(map.GetColor(PREF_COLOR, 50), 0x123456);
  EXPECT_EQ(map.GetColor(PREF_COLOR, 49), 0);
  EXPECT_EQ(map.GetColor(PREF_COLOR, 400), 0);
  // Red is the lowest byte of the packed colour, so 0x123456 has 0x56 as its first part.
  EXPECT_EQ(group->Value(50)->Array()[0], 0x56);
  store->Accept("colours");
}

TEST_F(SourcesTest, RecentFiles) {
  WFPStore::Create();
  EXPECT_EQ(TheWFPrefs->GetListCount(PREF_MRU_FILES), 0);
  EXPECT_EQ(TheWFPStore->GetMRUList(nullptr, "MRUQuillmereFiles"), nullptr);
  // Each file goes in at the front, so the list reads c, b, a after the loop. Adding a again moves
  // it instead of repeating it: a, c, b, still three entries.
  for (const char* f : {"/a.qmf", "/b.qmf", "/c.qmf"}) TheWFPrefs->SetListString(f, PREF_MRU_FILES, 0);
  TheWFPrefs->SetListString("/a.qmf", PREF_MRU_FILES, 0);
  ASSERT_EQ(TheWFPrefs->GetListCount(PREF_MRU_FILES), 3);
  Str entry;
  GetMRUSceneFile(0, &entry);
  EXPECT_STREQ(entry.Text(), "/a.qmf");
  GetMRUSceneFile(2, &entry);
  EXPECT_STREQ(entry.Text(), "/b.qmf");
  EXPECT_NE(ReadTextFile(UserFile()).find("/a.qmf"), std::string::npos);  // saved at once
  DropMRUSceneFile("/c.qmf");
  EXPECT_EQ(TheWFPrefs->GetListCount(PREF_MRU_FILES), 2);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Preference 87 limits the length of the list. At 0 the next addition leaves it empty, and the
  // earlier entries go too.
  TheWFPrefs->SetInt(0, 87);
  TheWFPStore->Accept("length");
  TheWFPrefs->SetListString("/d.qmf", PREF_MRU_FILES, 0);
  EXPECT_EQ(TheWFPrefs->GetListCount(PREF_MRU_FILES), 0);
}

// A scene's name is bytes: one that is not UTF-8 names the same file after
// a restart.
TEST_F(SourcesTest, RecentFilesComeBackAsWrittenAfterARestart) {
  WFPStore::Create();
  // The first name holds bytes that cannot occur in UTF-8 and the last is well-formed, so both
  // sorts must pass through the JSON file unchanged.
  const char* names[] = {"/s/bad\xFF\xFE.qmf", "/s/\xED\xB3\xBF.qmf", "/s/caf\xC3\xA9.qmf"};
  for (const char* name : names) TheWFPrefs->SetListString(name, PREF_MRU_FILES, 0);
  Restart();
  ASSERT_EQ(TheWFPrefs->GetListCount(PREF_MRU_FILES), 3);
  for (int k = 0; k < 3; ++k) {
    Str entry;
    GetMRUSceneFile(k, &entry);
    // The newest entry comes first, so entry 0 is names[2].
    EXPECT_STREQ(entry.Text(), names[2 - k]);
  }
}

TEST_F(SourcesTest, UndefinedIdsAndLockedSources) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  store->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(7, 101);
  // Preference 101 is not defined, so setting it records no change; it later reads as 0.
  EXPECT_EQ(store->pending.Count(), 0);
  WFPrefs builtin(WFSRC_BUILTIN);
  builtin.SetInt(7, 24);
  // The built-in source is locked: the write is dropped without a change being recorded, and
  // preference 24 still reads 200 there.
  EXPECT_EQ(store->pending.Count(), 0);
  store->Accept("nothing");
  EXPECT_EQ(PrefInt(101), 0);
  EXPECT_EQ(builtin.GetInt(24), 200);
}

TEST_F(SourcesTest, PathsAndKinds) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  EXPECT_EQ(store->FindByPath("User"), store->Source(WFSRC_USER));
  EXPECT_EQ(store->FindByPath("/User"), store->Source(WFSRC_USER));
  // An empty path means the root, while a path whose first part matches no source gives null.
  EXPECT_EQ(store->FindByPath(""), &store->root);
  EXPECT_EQ(store->FindByPath("Nobody/Current"), nullptr);
  EXPECT_EQ(store->FindByPath("User/Current/Preferences"), TheWFPrefs->PreferencesPreset());
  EXPECT_EQ(store->IsSourceFromFile(WFSRC_SCENE), 0);
  EXPECT_EQ(store->IsSourceFromFile(WFSRC_USER), 1);
  Str text;
  store->DescribeSource(WFSRC_SCENE, &text);
  EXPECT_STREQ(text.Text(), "Scene presets from <QILI>");
  struct Case {
    int index;
    // -1 has a name of its own, and other numbers outside 0 to 3 read as Other. The way back is
    // not exact: 7 gives Other, and Other gives 4.
    const char* name;
  } kinds[] = {{-2, "Other"}, {-1, "Unspecified"}, {0, "Built-in"}, {1, "Facility"},
               {2, "User"},   {3, "Scene"},        {4, "Other"},    {7, "Other"}};
  for (const Case& c : kinds) {
    SourceKindName(c.index, &text);
    EXPECT_STREQ(text.Text(), c.name) << c.index;
  }
  EXPECT_EQ(SourceKindFromName("Other"), 4);
  EXPECT_EQ(SourceKindFromName("Scene"), 3);
  // Names are compared with their case, so "user" is unknown and gives -1.
  EXPECT_EQ(SourceKindFromName("user"), -1);
}

TEST_F(SourcesTest, CurrentSourcesReopenLibrariesLocked) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  const std::string missing = user + "/gone.json";
  store->Begin(WFP_BEGIN_TAG);
  WFPreset* current = store->GetCurrent(WFSRC_USER);
  WFPreset* list = store->FindChildOfType(current, "Current Sources", "SourceLibraryList");
  list->AppendValue(WFValue::NewStr("Lib", missing.c_str()));
  // AppendValue keeps both entries called Lib; PutValue would replace the first with the second.
  list->AppendValue(WFValue::NewStr("Lib", (missing + "2").c_str()));
  store->Accept("libraries");
  Str error;
  store->Begin(WFP_BEGIN_TAG);
  store->RestoreCurrentSources(&error);
  store->Accept("restore");
  // Four fixed sources and the two libraries make six. A library whose file cannot be opened still
  // gets its source, locked and under its stored name, and the failure is added to the error text.
  ASSERT_EQ(store->NSource(), 6);
  EXPECT_STREQ(store->Source(4)->name.Text(), "Lib");
  EXPECT_STREQ(store->Source(5)->name.Text(), "Lib");
  EXPECT_EQ(store->IsSourceLocked(4), 1);
  EXPECT_NE(std::string(error.Text()).find("Lib: Couldn't open preset file.\n"), std::string::npos)
      << error.Text();
}

}  // namespace
