/*
 * Checks that preferences, colours and folder names read back at their factory values from a new
 * store, and how reset, sync and locked sources change them. SetUp runs the base fixture before it
 * creates the store. Tests read through TheWFPrefs or through a WFPrefs bound to one source, and
 * make their direct edits between Begin and Accept.
 */
#include "prefs/prefsdata.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/cleanup.h"
#include "prefs/preftables.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"

namespace {

class DefaultsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
  }
  // Looks the group up by its type, not its name; null when the preferences preset or the group is
  // absent.
  WFPreset* UserGroup(const char* name) {
    WFPreset* prefs = TheWFPrefs->PreferencesPreset();
    return prefs ? prefs->FindChildByType(name) : nullptr;
  }
};

// Decides which getter the factory check uses: these kinds are read as strings, the others as
// doubles.
bool IsText(int kind) { return kind == PK_TEXT || kind == PK_MODEL || kind == PK_COMPRESSION; }

// Every defined preference reads its factory value through the map, in the
// built-in source and in the freshly seeded user source.
TEST_F(DefaultsTest, EveryPreferenceReadsItsFactoryValue) {
  WFPrefs builtin(WFSRC_BUILTIN);
  auto check = [&](int id, int kind) {
    for (WFPrefs* map : {TheWFPrefs, &builtin}) {
      if (IsText(kind)) {
        Str text;
        map->GetString(&text, id);
        EXPECT_STREQ(text.Text(), FactoryText(id) ? FactoryText(id) : "") << id;
        EXPECT_EQ(map->GetType(id), 5) << id;
      } else {
        EXPECT_EQ(map->GetDouble(id), FactoryNumber(id)) << id;
        EXPECT_EQ(map->GetType(id), 4) << id;
      }
    }
  };
  // Rows with a negative id, such as headers and buttons, hold no value to read. The extra
  // definitions are a separate table and need their own pass.
  for (const PrefTableRow& row : kPrefTable)
    if (row.id >= 0) check(row.id, row.kind);
  for (const PrefExtraDef& def : kPrefExtraDefs) check(def.id, def.kind);
}

// Literal numbers catch a wrong conversion that a comparison with the table's own functions could
// miss: an angle default of 1.0 degree must read as 0.01745 radians, and a default of 30 percent
// as 0.3.
TEST_F(DefaultsTest, TellingFactoryValues) {
  struct Case {
    int id;
    double value;
  } cases[] = {
      {24, 200}, {5, 24.892}, {278, 0.3}, {220, 0.017453292519943295}, {282, -326},
      {401, 0.07000000029802322}, {402, 0.019999999552965164}, {72, 1048592}, {477, 20680},
      {116, 0}, {277, 2.0}, {281, 5.0}, {280, 6}, {498, -1}, {101, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefDouble(c.id), c.value) << c.id;
  Str text;
  TheWFPrefs->GetString(&text, 441);
  EXPECT_STREQ(text.Text(), "23.976 24 25 29.97 30 59.94 50 60 119.88 239.76");
}

TEST_F(DefaultsTest, EveryColourReadsItsFactoryColour) {
  for (const ColorTableRow& row : kColorTable)
    EXPECT_EQ(PrefColor(row.number), row.factory) << row.number;
  EXPECT_EQ(PrefColor(52), 0);  // no row: only a placeholder
  EXPECT_EQ(PrefColor(411), 0);
}

TEST_F(DefaultsTest, FolderValues) {
  Str text;
  TheWFPrefs->GetListString(&text, PREF_FOLDERS, 1);
  EXPECT_EQ(std::string(text.Text()), user + "/BatchOut");
  TheWFPrefs->GetListString(&text, PREF_FOLDERS, 2);
  EXPECT_STREQ(text.Text(), "");
  EXPECT_TRUE(PathExists(user + "/MeshDeDupe"));
  EXPECT_TRUE(PathExists(user + "/PrepSetLibrary"));
  ASSERT_EQ(FolderValueNames.Count(), kFolderValueCount);
  EXPECT_STREQ(FolderValueNames[13], "Mask ML Masks");
}

// The built-in file's own values are never seen: the defaults are rewritten.
TEST_F(DefaultsTest, BuiltinAlwaysCarriesTheFactoryValues) {
  WFPStore* store = TheWFPStore;
  store->Begin(WFP_BEGIN_TAG);
  store->SetSourceLocked(WFSRC_BUILTIN, 0);
  // The value comes first and the id second: preference 24 becomes 50. The source has to be
  // unlocked for this.
  WFPrefs(WFSRC_BUILTIN).SetInt(50, 24);
  store->Accept("test");
  Str error;
  // The altered value must reach the file, or reading 200 after the restart would prove nothing.
  ASSERT_TRUE(store->SaveSource(WFSRC_BUILTIN, &error)) << error.Text();
  Restart();
  EXPECT_EQ(WFPrefs(WFSRC_BUILTIN).GetInt(24), 200);
}

// Damages the user source in several ways before one sync: a missing value returns, an unknown one
// goes, and a changed one (24 set to 50) stays. Folder Preferences differ in that a user's own
// entry is kept.
TEST_F(DefaultsTest, SyncAddsMissingAndDropsUnknownValues) {
  WFPStore* store = TheWFPStore;
  store->Begin(WFP_BEGIN_TAG);
  WFPreset* undo = UserGroup("Undo/Redo");
  ASSERT_NE(undo, nullptr);
  undo->DeleteValue(undo->FindValue("Undo overage MB"));
  TheWFPrefs->SetInt(50, 24);
  undo->AppendValue(WFValue::NewDbl("No version defines this", 1));
  WFPreset* colours = UserGroup("User Interface Color Preferences");
  while (colours->ValueCount() > 200) colours->DeleteValue(colours->ValueCount() - 1);
  WFPreset* folders = UserGroup("Folder Preferences");
  folders->DeleteValue(folders->FindValue("Projects"));
  folders->AppendValue(WFValue::NewStr("My own folder", "/tmp"));
  SyncPrefsWithBuiltin(WFSRC_USER);
  store->Accept("test");
  EXPECT_EQ(PrefInt(349), 5);
  EXPECT_EQ(PrefInt(24), 50);
  EXPECT_EQ(undo->FindValue("No version defines this"), -1);
  // The list grows from 200 back to 411 entries, numbers 0 to 410, with placeholders for numbers
  // that have no table row.
  EXPECT_EQ(colours->ValueCount(), 411);
  EXPECT_EQ(PrefColor(409), kColorTable[WFPrefs(2).colour_rows[409]].factory);
  EXPECT_GE(folders->FindValue("Projects"), 0);
  EXPECT_GE(folders->FindValue("My own folder"), 0);
}

// The control panels hear of reset and merged user preferences through the
// hook start-up installs; without it the store only writes the values.
int gApplied = 0;
std::vector<int> gRoomSources;

TEST_F(DefaultsTest, ResetAndSyncTellThePanels) {
  gApplied = 0;
  gRoomSources.clear();
  // The first callback counts applications, the second records which source was passed. They write
  // to globals because plain functions and other tests share the hook.
  InstallPrefsUse({[] { gApplied++; }, [](int source) { gRoomSources.push_back(source); }});
  WriteDefaultPrefs(WFSRC_USER);
  EXPECT_EQ(gApplied, 1);
  EXPECT_EQ(gRoomSources, std::vector<int>{WFSRC_USER});
  SyncPrefsWithBuiltin(WFSRC_USER);
  EXPECT_EQ(gApplied, 2);
  // Empty callbacks remove the hook, so the reset below leaves the count at 2 and later tests do
  // not reach these lambdas.
  InstallPrefsUse({});
  WriteDefaultPrefs(WFSRC_USER);
  EXPECT_EQ(gApplied, 2);
}

TEST_F(DefaultsTest, CleanupSettingsOnALockedSourceChangeNothing) {
  WFPrefs builtin(WFSRC_BUILTIN);
  CleanupParams params;
  params.minFrames = 99;
  // minFrames is stored as preference 280. On the locked source it stays 6 and `holding` stays
  // false; on the user source the same call writes 99 and leaves a named undo step.
  params.SaveToPrefs(&builtin);
  EXPECT_EQ(builtin.GetInt(280), 6);
  EXPECT_FALSE(TheWFPStore->holding);
  params.SaveToPrefs(TheWFPrefs);
  EXPECT_EQ(PrefInt(280), 99);
  Str name;
  ASSERT_TRUE(TheWFPStore->DescribeUndo(&name, 0));
  EXPECT_STREQ(name.Text(), "Save cleanup settings");
}

}  // namespace
