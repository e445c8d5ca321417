// The preferences dialog's rules: the thread choices for the machine, the
// sensor width in its unit, the sound's shown name, and the folder presets
// edited by typing, tags and the folder chooser, each as one undo step.
#include "panels/prefsdlg.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/dlgdrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

namespace {

// Half rounds up and More, one and a half times the count, rounds down: 7 gives 4 and 10. A single
// processor therefore still shows 1 for both and not 0.
TEST(PrefsDialogRules, ThreadChoicesFollowTheProcessorCount) {
  static const struct {
    int processors;
    const char* text;
  } kRows[] = {{10, "Disable|Enable (10)|Single|Half (5)|More (15)"},
               {7, "Disable|Enable (7)|Single|Half (4)|More (10)"},
               {1, "Disable|Enable (1)|Single|Half (1)|More (1)"}};
  for (const auto& row : kRows) {
    Str text;
    FormatThreadChoices(row.processors, &text);
    EXPECT_STREQ(text.Text(), row.text) << row.processors;
  }
}

// The width is kept in millimetres and divided by the unit's scale: 25.4 / 25.4 shows 1 inch. The
// shown value stays within 0.01 and 5000 in the millimetre rows, and a scale of 0 is taken as
// millimetres instead of being divided by.
TEST(PrefsDialogRules, SensorWidthInItsUnit) {
  static const struct {
    double mm, units, shown;
    const char* label;
  } kRows[] = {{25.4, 25.4, 1.0, "in"}, {25.4, 1.0, 25.4, "mm"}, {0.0, 1.0, 0.01, "mm"},
               {1e6, 1.0, 5000.0, "mm"}, {36.0, 0.0, 36.0, "mm"}};
  for (const auto& row : kRows) {
    EXPECT_DOUBLE_EQ(PlateWidthInUnits(row.mm, row.units), row.shown) << row.mm << " " << row.units;
    EXPECT_STREQ(PlateUnitLabel(row.units), row.label) << row.units;
  }
  // 1 "in" toggled to millimetres shows 25.4, and back again 1.
  const double mm = RescalePlateWidth(1.0, PlateUnitScaling(true), PlateUnitScaling(false));
  EXPECT_DOUBLE_EQ(mm, 25.4);
  EXPECT_STREQ(PlateUnitLabel(PlateUnitScaling(false)), "mm");
  EXPECT_DOUBLE_EQ(RescalePlateWidth(mm, PlateUnitScaling(false), PlateUnitScaling(true)), 1.0);
}

TEST(PrefsDialogRules, SoundBaseName) {
  // Slash, backslash and the drive's colon all end the folder part. Just the last ending goes, so
  // chime.1.wav keeps its .1, the number in take.0042 stays, and the dot in the folder a.b is not
  // mistaken for an ending.
  static const struct {
    const char* path;
    const char* name;
  } kRows[] = {{"/usr/share/sounds/done.wav", "done"}, {"C:\\Sounds\\chime.1.wav", "chime.1"},
               {"D:bell", "bell"},                       {"take.0042", "take.0042"},
               {"/a.b/noext", "noext"},                  {"", ""},
               {nullptr, ""}};
  for (const auto& row : kRows) {
    // Filled beforehand so that the empty and the null path have to clear the result, not merely
    // leave it alone.
    Str name("stale");
    SoundBaseName(row.path, &name);
    EXPECT_STREQ(name.Text(), row.name) << (row.path ? row.path : "(null)");
  }
}

TEST(PrefsDialogRules, TagGoesInAtTheSelection) {
  // The tag replaces the selection and the caret lands behind it: at 3, with six characters, 3 + 6
  // = 9. Positions outside the text are pulled to its ends, so 10 to 20 in "abc" appends. A
  // reversed selection, 4 to 1, removes nothing and inserts at 4.
  static const struct {
    const char* text;
    int start, end;
    const char* built;
    int caret;
  } kRows[] = {{"abcdef", 3, 3, "abc<HOME>def", 9}, {"abcdef", 1, 4, "a<HOME>ef", 7},
               {"abcdef", 4, 1, "abcd<HOME>ef", 10}, {"abc", 10, 20, "abc<HOME>", 9},
               {"", 0, 0, "<HOME>", 6},             {"abc", -5, -1, "<HOME>abc", 6}};
  for (const auto& row : kRows) {
    Str built;
    EXPECT_EQ(InsertFolderTag(row.text, row.start, row.end, "<HOME>", &built), row.caret) << row.text;
    EXPECT_STREQ(built.Text(), row.built) << row.text << " " << row.start << "," << row.end;
  }
}

TEST(PrefsDialogRules, TablesAreComplete) {
  for (const FolderTag& t : kFolderTags) {
    ASSERT_NE(t.tag, nullptr);
    EXPECT_EQ(t.tag[0], '<');
    EXPECT_NE(t.description[0], 0);
  }
  int tips = 0;
  // The table has no count of its own: a row whose id is 0 ends it. Adding or removing a tip means
  // changing the number expected below.
  for (const ToolTipRow* t = kPrefsTips; t->id; ++t) ++tips;
  EXPECT_EQ(tips, 21);
}

class FolderPrefs : public DialogDriveTest {
protected:
  void SetUp() override {
    DialogDriveTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    folders_ = TheWFPStore->GetFolderPrefs(2);
    if (folders_) folders_->PutStr(kName, "abcdef", nullptr);
    TheWFPStore->Accept("Test folders");
    // Checked only after Accept, because a failed assertion returns at once and would leave the
    // transaction open. The write above is guarded against null for the same reason.
    ASSERT_NE(folders_, nullptr);
  }
  Str Value() const {
    Str text;
    folders_->GetStr(kName, &text);
    return text;
  }
  // Index 0 is the step that the next Undo would take back.
  std::string NextUndo() const {
    Str out;
    TheWFPStore->DescribeUndo(&out, 0);
    return out.Text();
  }
  static constexpr const char* kName = "Image";
  WFPreset* folders_ = nullptr;
};

TEST_F(FolderPrefs, FiveKeystrokesMakeOneUndoStep) {
  const std::string before = NextUndo();
  const char* typed[] = {"abcdef1", "abcdef12", "abcdef123", "abcdef1234", "abcdef12345"};
  // The result is 1 when the text was stored; a locked preset gives 0.
  for (const char* text : typed) ASSERT_EQ(TypeFolderPref(folders_, kName, text), 1);
  EXPECT_STREQ(Value().Text(), "abcdef12345");
  EXPECT_EQ(NextUndo(), "Typing in folder prefs");
  // A single undo brings back the text from before all five, and the step then on top is the one
  // from before the typing, so nothing of it remains in the list.
  TheWFPStore->Undo(1);
  EXPECT_STREQ(Value().Text(), "abcdef");
  EXPECT_EQ(NextUndo(), before);
}

TEST_F(FolderPrefs, TagAfterThreeOfSixCharacters) {
  int start = 3, end = 3;
  Str shown;
  ASSERT_EQ(AddTagToFolderPref(folders_, kName, 1, &start, &end, &shown), 1);
  EXPECT_STREQ(Value().Text(), "abc<PROJECTS>def");
  EXPECT_STREQ(shown.Text(), "abc<PROJECTS>def");
  // The tag has ten characters, so the caret moves from 3 to 13, and both ends move so that
  // nothing is left selected.
  EXPECT_EQ(start, 13);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(NextUndo(), "Add tag to pref");
  // The "(Add filename tag)" entry past the tags inserts nothing.
  EXPECT_EQ(AddTagToFolderPref(folders_, kName, kFolderTagCount, &start, &end, &shown), 0);
  EXPECT_STREQ(Value().Text(), "abc<PROJECTS>def");
}

TEST_F(FolderPrefs, BrowseKeepsTheWholePath) {
  // 7 + 300 + 7 = 314 characters, more than the 260 of MAX_PATH, so a path cut to a fixed buffer
  // would show up here.
  const std::string longPath = "/shots/" + std::string(300, 'f') + "/plates";
  std::string title;
  // The driver plays the user while the folder dialog is open: it accepts the path, which lets
  // BrowseFolderPref return.
  Driver() = [&](int id) {
    EXPECT_EQ(id, kFolderDialogId);
    title = OpenFileDialogState()->title;
    const char* chosen = longPath.c_str();
    AcceptFileDialog(&chosen, 1);
  };
  Str shown;
  ASSERT_EQ(BrowseFolderPref(nullptr, folders_, kName, &shown), 1);
  EXPECT_EQ(title, "Select Folder");
  EXPECT_EQ(std::string(Value().Text()), longPath);
  EXPECT_EQ(std::string(shown.Text()), longPath);
  EXPECT_EQ(NextUndo(), "Clear folder");
}

TEST_F(FolderPrefs, CancelledBrowseAndLockedPresetChangeNothing) {
  Driver() = [](int) { CancelCommonDialog(); };
  Str shown("kept");
  EXPECT_EQ(BrowseFolderPref(nullptr, folders_, kName, &shown), 0);
  EXPECT_STREQ(shown.Text(), "kept");
  EXPECT_STREQ(Value().Text(), "abcdef");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // SetLocked returns the state it replaces, which is put back at the end. The lock is itself
  // changed inside a transaction.
  const int old = folders_->SetLocked(1);
  TheWFPStore->Accept("Lock folders");
  // Both ways of storing refuse a locked preset with 0, clearing it included.
  EXPECT_EQ(TypeFolderPref(folders_, kName, "x"), 0);
  EXPECT_EQ(StoreFolderPref(folders_, kName, "", "Clear folder"), 0);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  folders_->SetLocked(old);
  TheWFPStore->Accept("Unlock folders");
  EXPECT_STREQ(Value().Text(), "abcdef");
}

}  // namespace
