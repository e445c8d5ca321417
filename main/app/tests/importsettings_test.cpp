// The import of an older version's settings, from a fixture HOME.
#include "app/importsettings.h"
#include "app/tests/apptest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "testing/testutil.h"
#include "ui/vumgr.h"

namespace {

// Every test lays out an old settings folder under a made-up HOME, with a separate user folder and
// preset store as the target, and drives one stage of the import or all of it. The stages work
// through a shared ImportList: FindOlderSettings enters the folders, the built-in and script
// readers add the sticky records, and the convert and copy steps use both. A test that calls a
// stage directly therefore has to fill the list first. Results are read back from the preset
// store, the user folder and the recorded message boxes.
std::vector<std::string>& gBoxes = AnsweredBoxes();
// A reference, so a test that assigns to it changes what the coming boxes are answered.
int& gAnswer = BoxAnswer();

class ImportTest : public WindowTest {
 protected:
  // Both folders are made before the store opens in `user`. IDYES lets the import question pass
  // unless a test sets gAnswer.
  void SetUp() override {
    WindowTest::SetUp();
    home = TestFolder() + "/home";
    user = TestFolder() + "/user";
    old = home + "/Library/Application Support/Quillmere";
    MakeDirs(old.c_str());
    MakeDirs(user.c_str());
    store.Open(user, IDYES);
  }
  // Takes down in the reverse order of SetUp: the store first, then the window fixture under it.
  void TearDown() override {
    store.Close();
    WindowTest::TearDown();
  }
  // An old preferences file of `entries` root entries with these integers.
  void WritePrefs(int entries, const std::vector<std::pair<int, int>>& ints) {
    Scene db;
    db.mondoDepth = 1;
    // Setting the highest index gives the file its length: 200 entries end at index 199.
    db.SetInt(0, entries - 1);
    // The pairs are (index, value) while SetInt takes the value first. A pair at or past `entries`
    // is dropped, since writing it would lengthen the file: {425, 512} is left out of 200 entries
    // and written into 500.
    for (const auto& v : ints)
      if (v.first < entries) db.SetInt(v.second, v.first);
    // Index 460 exists only from 461 entries on, so a shorter file goes without it and keeps its
    // length.
    if (entries > 460) db.SetInt(1, 460);  // texts are UTF-8 already
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(1, Scene::WriteFile(&db, (old + "/prefs14.dat").c_str(), 1));
  }
  WFPreset* Find(const char* path) { return TheWFPStore->FindByPath(path); }

  std::string home, user, old;
  PrivateStore store;
};

// SetUp has made the old folder, so it is the absence of prefs14.dat alone that keeps the import
// silent.
TEST_F(ImportTest, NothingIsAskedWithoutTheOldPreferencesFile) {
  ImportList list;
  ImportOlderSettings(&list, home.c_str());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ImportTest, OldIntegersArriveConvertedAndAShortFileSetsTheTrackerFlag) {
  // 512 arrives tenfold, 600 as it is. The order of the rows counts: the short file does not carry
  // 425, so what an earlier row left there shows through. The first row leaves 5120, which the
  // short-file check of the second expects; 600 has to come last.
  const struct {
    int stored;
    int arrives;
  } kCases[] = {{512, 5120}, {600, 600}};
  for (const auto& c : kCases) {
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    // Clears the flag for each row, so that finding it set below proves that this row's short file
    // set it.
    TheWFPrefs->SetInt(TheWFPrefs->GetInt(77) & ~0x1000, 77);
    TheWFPStore->Accept("test");
    WritePrefs(200, {{425, c.stored}});
    ImportList list;
    ASSERT_TRUE(FindOlderSettings(&list, home.c_str()));
    ConvertOldPreferences(&list, (old + "/prefs14.dat").c_str());
    // 425 lies past the file's 200 entries: only a longer file carries it.
    EXPECT_EQ(5120, TheWFPrefs->GetInt(425));
    EXPECT_NE(0, TheWFPrefs->GetInt(77) & 0x1000);
    // Now 425 lies inside the file. 271 is 2, the current colour scheme, so the conversion has no
    // colour question to ask.
    WritePrefs(500, {{425, c.stored}, {271, 2}});
    ConvertOldPreferences(&list, (old + "/prefs14.dat").c_str());
    EXPECT_EQ(c.arrives, TheWFPrefs->GetInt(425)) << c.stored;
  }
}

TEST_F(ImportTest, StickyTextsArriveUnderTheExportersPresets) {
  MakeDirs((old + "/sticky").c_str());
  // A line holds a type letter, a name and a value. Text is written as the hex of its bytes: 2F 74
  // 6D 70 arrives as "/tmp". The letter q brings nothing over, so "odd" must be missing from the
  // result.
  WriteTextFile(old + "/sticky/aetrk.txt", "s filename 2F746D70\nd width 1920\nq odd 12\n");
  WriteTextFile(old + "/sticky/unknownkey.txt", "s filename 2F746D70\n");
  ImportList list;
  FindOlderSettings(&list, home.c_str());  // the folders; no preferences file is needed here
  // The records tie a file's key, here aetrk, to its preset titles, so they have to be in the list
  // before the sticky files are converted.
  AddBuiltInStickyRecords(&list);
  ConvertStickySettings(&list);
  WFPreset* title = Find("User/Most Recently Used/Exporters/AfterEffects 2-D Clipboard");
  ASSERT_NE(nullptr, title);
  Str text;
  EXPECT_TRUE(title->GetStr("Exporter name", &text));
  EXPECT_STREQ("AfterEffects 2-D Clipboard", text.Text());
  ASSERT_NE(nullptr, title->FindValuePtr("Multi-export enabled"));
  // The dialog's values go into a child preset named after the settings, while the exporter's name
  // and the multi-export value sit one level up in the title's preset.
  WFPreset* settings = Find("User/Most Recently Used/Exporters/AfterEffects 2-D Clipboard/AfterEffects 2-D Clipboard Settings");
  ASSERT_NE(nullptr, settings);
  EXPECT_TRUE(settings->GetStr("filename", &text));
  EXPECT_STREQ("/tmp", text.Text());
  EXPECT_NE(nullptr, settings->FindValuePtr("width"));
  EXPECT_EQ(nullptr, settings->FindValuePtr("odd"));
}

TEST_F(ImportTest, ScriptDialogsWithoutATitleAndWithDetachUseThePlainTitle) {
  // The settings name is the second argument of NewDialog if there is one, else the header's title
  // with " Settings" added, or the bare title when the script calls Detach. The importer row
  // writes its key with an escape, \x6b for k, and must still be found as "mykey".
  const struct {
    const char* script;
    const char* settings;  // null: no record
  } kCases[] = {
      {"//TAMSELX mine My Exporter\n@[ x = NewDialog(\"mykey\") ]@\n", "My Exporter Settings"},
      {"//TAMSELX mine My Exporter\n@[ x = NewDialog(\"mykey\")\nx.Detach() ]@\n", "My Exporter"},
      // An exporter is template text outside "@[" and "]@": not code.
      {"//TAMSELX mine My Exporter\nx = NewDialog(\"mykey\")\n", nullptr},
      {"//TAMSELI mine My Importer\nx = NewDialog(\"my\\x6bey\") // NewDialog(\"other\")\n",
       "My Importer Settings"},
      {"//TAMSELT My Tool\nx = NewDialog(\"mykey\", \"Tool Things\")\n", "Tool Things"},
      {"// no header\nx = NewDialog(\"mykey\")\n", nullptr},
  };
  for (const auto& c : kCases) {
    // A new list for each row: the script file is overwritten under the same path, and a record
    // from the row before would hide a missing one.
    ImportList list;
    const std::string path = TestFolder() + "/s.tms";
    WriteTextFile(path, c.script);
    ReadScriptDialogs(&list, path.c_str());
    const StickyRecord* r = FindStickyRecord(&list, "mykey");
    if (!c.settings) {
      EXPECT_EQ(nullptr, r) << c.script;
      continue;
    }
    ASSERT_NE(nullptr, r) << c.script;
    EXPECT_STREQ(c.settings, r->settingsName.Text()) << c.script;
  }
}

// Built-in records come first: they win over the user's scripts, and of two
// built-in records of one key the earlier wins. A key whose built-in texts
// are not known here is brought over only through a script that names it.
TEST_F(ImportTest, BuiltInStickyRecordsWinOverScannedOnes) {
  const std::string scripts = TestFolder() + "/scripts";
  MakeDirs(scripts.c_str());
  // nuke5 also has a built-in record, so "Other Nuke" must not show up. bvhexp has none, and its
  // titles can come only from the script below.
  WriteTextFile(scripts + "/n.tms", "//TAMSELX nuke Other Nuke\n@[ x = NewDialog(\"nuke5\") ]@\n");
  WriteTextFile(scripts + "/b.tms", "//TAMSELX bvh BVH Motion\n@[ x = NewDialog(\"bvhexp\") ]@\n");
  ImportList list;
  AddBuiltInStickyRecords(&list);
  ScanScriptsForDialogs(&list, scripts.c_str());
  // The flameInstall and lensmaster_ana rows show that a built-in settings name need not be the
  // title plus " Settings". No script here names shadowmap, so it stays without a record.
  const struct {
    const char* key;
    const char* title;  // null: no record
    const char* settings;
    const char* kind;
  } kCases[] = {
      {"nuke5", "Nuke (Current)", "Nuke (Current) Settings", "Exporters"},
      {"abcscnimport", "Alembic ABC Scene Import", "Alembic ABC Scene Import Settings", "Importers"},
      {"flameInstall", "Flame 2025+", "Quillmere/Flame Configuration", "Exporters"},
      {"lensmaster_ana", "Lens Master Calibration", "Lens Master Calibration - Anamorphic Settings", "Tools"},
      {"bvhexp", "BVH Motion", "BVH Motion Settings", "Exporters"},
      {"shadowmap", nullptr, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    const StickyRecord* r = FindStickyRecord(&list, c.key);
    if (!c.title) {
      EXPECT_EQ(nullptr, r) << c.key;
      continue;
    }
    ASSERT_NE(nullptr, r) << c.key;
    EXPECT_STREQ(c.title, r->title.Text()) << c.key;
    EXPECT_STREQ(c.settings, r->settingsName.Text()) << c.key;
    EXPECT_STREQ(c.kind, r->kind.Text()) << c.key;
  }
}

TEST_F(ImportTest, ALayoutIsReplacedOnlyByOneWithAtLeastAsManyPanes) {
  // The old file's Quad has four panes. Five existing ones are more and stay; none means that
  // there is no Quad yet and it is added. Four against four must end as four, not eight, so a
  // replacement may not append to the old panes.
  const struct {
    int existingPanes;
    int panesAfter;
  } kCases[] = {{4, 4}, {5, 5}, {0, 4}};
  for (const auto& c : kCases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Current", "CompletePreset");
    WFPreset* set = TheWFPStore->FindChildOfType(current, "Viewport Layouts", "Viewport Layouts");
    while (set->ChildCount() > 0) set->DeleteChild(0);
    ViewLayouts v;
    ViewLayouts::Attach(&v, set);
    if (c.existingPanes) {
      ViewLayouts::AddLayout(&v, "Quad");
      const double box[4] = {0, 0, 1, 1};
      for (int i = 0; i < c.existingPanes; ++i) ViewLayouts::AppendPane(&v, 1, box, box);
    }
    TheWFPStore->Accept("test");
    // The last pane has an unknown name but still counts: the row that starts without a layout
    // expects four panes.
    WriteTextFile(old + "/layout14.ini",
                  "4 Quad\nCamera 0 0 0.5 0.5\nTop 0.5 0 1 0.5\nLeft 0 0.5 0.5 1\nNoSuchPane 0.5 0.5 1 1\n");
    ImportList list;
    FindOlderSettings(&list, home.c_str());
    ConvertOldLayouts(&list);
    // Attached anew because the conversion has worked on the presets behind `v`. SelectLayout
    // comes before PaneCount, which is given no layout name and counts the selected one.
    ViewLayouts check;
    ViewLayouts::Attach(&check, set);
    ASSERT_NE(nullptr, ViewLayouts::SelectLayout(&check, "Quad"));
    EXPECT_EQ(c.panesAfter, ViewLayouts::PaneCount(&check)) << c.existingPanes;
  }
}

TEST_F(ImportTest, FoldersAreCopiedOnlyWhenNewAndLinksAreSkipped) {
  MakeDirs((old + "/scripts/sub").c_str());
  WriteTextFile(old + "/scripts/a.tms", "//TAMSELT A\n");
  WriteTextFile(old + "/scripts/sub/b.tms", "//TAMSELT B\n");
  WriteTextFile(old + "/scripts/.hidden", "x");
  // One link leads to a folder and one to a file. The calls are asserted because a link that was
  // never made would let the checks for its absence pass.
  ASSERT_EQ(0, symlink("/etc", (old + "/scripts/etc").c_str()));
  ASSERT_EQ(0, symlink("/etc/hostname", (old + "/scripts/host.tms").c_str()));
  MakeDirs((old + "/PhaseLibrary").c_str());
  WriteTextFile(old + "/PhaseLibrary/p.qph", "old");
  MakeDirs((user + "/PhaseLibrary").c_str());
  WriteTextFile(user + "/PhaseLibrary/mine.qph", "mine");

  ImportList list;
  FindOlderSettings(&list, home.c_str());  // the folders; no preferences file is needed here
  // The two are a.tms and sub/b.tms: files in subfolders count, the hidden file and the links do
  // not.
  EXPECT_EQ(2, CopySettingsFolder(&list, "scripts"));
  EXPECT_TRUE(PathExists(user + "/scripts/sub/b.tms"));
  EXPECT_FALSE(PathExists(user + "/scripts/.hidden"));
  EXPECT_FALSE(PathExists(user + "/scripts/etc"));
  EXPECT_FALSE(PathExists(user + "/scripts/host.tms"));
  EXPECT_EQ(0, CopySettingsFolder(&list, "PhaseLibrary"));  // there already: not merged
  EXPECT_FALSE(PathExists(user + "/PhaseLibrary/p.qph"));
}

// Copied, an older setting becomes the user's own: a script, a folder of
// them or a key map that another user could have written stays behind.
TEST_F(ImportTest, WhatAnotherUserCouldHaveWrittenIsNotImported) {
  MakeDirs((old + "/scripts/open").c_str());
  WriteTextFile(old + "/scripts/mine.tms", "//TAMSELT Mine\n");
  WriteTextFile(old + "/scripts/loose.tms", "//TAMSELT Loose\n");
  WriteTextFile(old + "/scripts/open/in.tms", "//TAMSELT In\n");
  WriteTextFile(old + "/keybd14.ini", "4 A Fill All\n");
  // chmod sets the modes exactly, whereas the mode of a newly made file or folder depends on the
  // umask. Both values let any user write.
  chmod((old + "/scripts/loose.tms").c_str(), 0666);
  chmod((old + "/scripts/open").c_str(), 0777);
  chmod((old + "/keybd14.ini").c_str(), 0666);
  ImportList list;
  FindOlderSettings(&list, home.c_str());
  // Only mine.tms is counted. in.tms was not loosened itself but stays behind with its folder,
  // where anyone could have put it.
  EXPECT_EQ(1, CopySettingsFolder(&list, "scripts"));
  EXPECT_TRUE(PathExists(user + "/scripts/mine.tms"));
  EXPECT_FALSE(PathExists(user + "/scripts/loose.tms"));
  EXPECT_FALSE(PathExists(user + "/scripts/open"));
  EXPECT_EQ(0, CopySettingsFile(&list, "keybd14.ini", 0));
  EXPECT_FALSE(PathExists(user + "/keybd14.ini"));
}

TEST_F(ImportTest, TheWholeImportAsksOnceAndEndsWithTheSummary) {
  // 300 entries are enough to hold index 271.
  WritePrefs(300, {{271, 2}});  // the current colour scheme: no colour question
  WriteTextFile(old + "/keybd14.ini", "old keys");
  // This file is not converted; the summary names it as something to update by hand.
  WriteTextFile(old + "/safe14.ini", "areas");
  MakeDirs((user + "/scripts").c_str());
  // The only source of the titles for the key "existing": the header gives "Existing", and the
  // dialog has no title of its own, so its settings become "Existing Settings".
  WriteTextFile(user + "/scripts/e.tms", "//TAMSELX e Existing\n@[ d = NewDialog(\"existing\") ]@\n");
  MakeDirs((old + "/sticky").c_str());
  WriteTextFile(old + "/sticky/existing.txt", "d level 3\n");
  ImportList list;
  ImportOlderSettings(&list, home.c_str());
  // Exactly the question and the summary. Asserted, since both boxes are indexed below.
  ASSERT_EQ(2u, gBoxes.size());
  EXPECT_EQ("Quillmere :  Import older settings?|We found existing Quillmere settings at '" + old +
                "'.\r\n \r\nImport them?",
            gBoxes[0]);
  EXPECT_EQ("Quillmere : Upgrade Complete.|We've completed bringing in most old settings. Here are less common "
            "items you may need to update manually:\n \n* Custom safe areas (safe14.ini)\n",
            gBoxes[1]);
  EXPECT_EQ("old keys", ReadTextFile(user + "/keybd14.ini"));
  // The existing scripts folder was not replaced, yet its scripts were scanned.
  EXPECT_NE(nullptr, Find("User/Most Recently Used/Exporters/Existing/Existing Settings"));
}

TEST_F(ImportTest, DecliningChangesNothing) {
  WritePrefs(300, {{425, 512}});
  WriteTextFile(old + "/keybd14.ini", "old keys");
  // Set before the import asks. After a refusal no summary follows, so one box is all that may
  // appear.
  gAnswer = IDNO;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(4000, 425);
  TheWFPStore->Accept("test");
  ImportList list;
  ImportOlderSettings(&list, home.c_str());
  EXPECT_EQ(1u, gBoxes.size());
  // The value set above must survive, and the key map, which the accepted import copies, must not
  // turn up in the user folder.
  EXPECT_EQ(4000, TheWFPrefs->GetInt(425));
  EXPECT_FALSE(PathExists(user + "/keybd14.ini"));
}

}  // namespace
