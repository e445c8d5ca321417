// The dialog text tables derived from the templates, their keys, and the
// machine translation of an opening dialog.
#include "ui/panels/dlgtexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dlgstr.h"
#include "platform/dialog.h"
#include "platform/resource.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"

namespace {
#include "langtexts_test_rc.inc"

// Follows dialog texts from the templates to the screen: first the rows and titles read from the
// templates, then the keys composed from them, and last a live dialog translated through the
// global translation table. A static object registers the test resources before any test runs. The
// translation test has to fill and sort the global table before it sets a translation, and its
// fixture clears the table again.
struct TestTables {
  TestTables() {
    AddResourceTable(kLanguageTestResources, sizeof kLanguageTestResources / sizeof kLanguageTestResources[0]);
  }
} gTestTables;

// Joins each row as class, id and text, in table order, so that one comparison covers a dialog's
// content and its sequence.
std::vector<std::string> RowsOf(int dialogId) {
  std::vector<std::string> rows;
  for (const DialogControlRow& r : DialogControlTexts())
    if (r.dialogId == dialogId) rows.push_back(r.cls + " " + std::to_string(r.controlId) + " " + r.text);
  return rows;
}

const DialogTitleRow* TitleOf(int dialogId) {
  for (const DialogTitleRow& t : DialogTitles())
    if (t.dialogId == dialogId) return &t;
  return nullptr;
}

bool HasKey(const std::string& key) {
  // Keys and their partners alternate and a null ends the array, so steps of two visit the keys
  // alone.
  for (const char* const* p = TheDialogTranslations.pairs; *p; p += 2)
    if (key == p[0]) return true;
  return false;
}

TEST(DialogTexts, RowsFollowTheTemplatesByTheRules) {
  // Two equal static texts remain two rows here, although they later share one key. The EDIT
  // control 3002 gives no row.
  EXPECT_EQ(RowsOf(930), (std::vector<std::string>{"Textr -1 Start Frame", "Textr -1 Start Frame",
                                                   "Butt 3001 Apply", "Chekr 3004 Keep"}));
  ASSERT_NE(TitleOf(930), nullptr);
  EXPECT_EQ(TitleOf(930)->title, "Test Texts");
  ASSERT_NE(TitleOf(931), nullptr) << "a template of controls without rows still has a title row";
  EXPECT_EQ(TitleOf(931)->title, "");
  EXPECT_TRUE(RowsOf(931).empty());
  EXPECT_EQ(TitleOf(146), nullptr) << "the debug dialog is left out";
  EXPECT_TRUE(RowsOf(146).empty());

  // The program's own dialogs whose caption stays the template's.
  const struct {
    int dialogId;
    const char* title;
  } kTitles[] = {{244, "Set Quillmere's Language for Tooltips and, optionally, other items"},
                 {266, "Enter Description"},
                 {140, "Keyboard Manager"},
                 {136, "Quillmere Batch Handling"}};
  for (const auto& c : kTitles) {
    ASSERT_NE(TitleOf(c.dialogId), nullptr) << c.dialogId;
    EXPECT_EQ(TitleOf(c.dialogId)->title, c.title) << c.dialogId;
  }
  std::vector<std::string> texts;
  // The whole list is compared, so an added, dropped or reordered control in this template fails
  // the test.
  for (const DialogControlRow& r : DialogControlTexts())
    if (r.dialogId == 244) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"OK", "Cancel", "Language", "Translate menus",
                                             "Translate script names", "Translate much of the user interface",
                                             "(english)", "(translated)"}));
}

std::vector<std::string> TextsOf(int dialogId) {
  std::vector<std::string> texts;
  for (const DialogControlRow& r : DialogControlTexts())
    if (r.dialogId == dialogId) texts.push_back(r.text);
  return texts;
}

// Dialogs whose texts others look up under their ids: the play bar opens
// from 188 but is translated under 112, and the settings dialogs open from
// the templates named here.
TEST(DialogTexts, TemplatesLookedUpByTheirIdsGiveTheirTitlesAndRows) {
  // An empty title, as for 112, still needs a title row: TitleOf must find it and give "".
  const struct {
    int dialogId;
    const char* title;
    std::vector<std::string> texts;
  } kDialogs[] = {
      {112, "", {"<<", "Play", "<", ">>", "|<", ">|", ">"}},
      {157, "Set Preset Name", {"OK", "Cancel"}},
      {174, "OpenEXR Output Controls", {"OK", "Cancel", "DWA allowed error:", "Compression Method:"}},
      {179,
       "Spinal Editing Controls",
       {"Enable", "Finish", "Lock Weight", "Drag time (sec)", "Time at release", "Update ZWTs, lights, etc on drag",
        "Preferences Controls", "Set Prefs", "Get from Prefs", "Restore Defaults"}},
  };
  for (const auto& d : kDialogs) {
    ASSERT_NE(TitleOf(d.dialogId), nullptr) << d.dialogId;
    EXPECT_EQ(TitleOf(d.dialogId)->title, d.title) << d.dialogId;
    EXPECT_EQ(TextsOf(d.dialogId), d.texts) << d.dialogId;
  }
  // The live play bar's buttons keep 188's ids and classes, so the keys it
  // composes under 112 are found.
  const struct {
    int id;
    const char* text;
  } kPlayBar[] = {{1055, "<<"}, {1057, "Play"}, {1060, "<"}, {1064, ">>"}, {1071, "|<"}, {1075, ">|"}, {1063, ">"}};
  // The key is composed from dialog, class, id and text, for example "112::Butt::1057::Play". A
  // changed id, class or caption in the template would break the lookup for that button.
  for (const auto& b : kPlayBar) EXPECT_TRUE(HasKey(DialogControlKey(112, "Butt", b.id, b.text))) << b.text;
}

TEST(DialogTexts, KeysAreDistinctAndNamedByDialogClassIdAndText) {
  InitLanguageTables();
  // A title uses "(title)" in place of the class and 0 as its id, so it shares the four-part form
  // of the control keys.
  EXPECT_TRUE(HasKey("930::(title)::0::Test Texts"));
  EXPECT_TRUE(HasKey("930::Textr::-1::Start Frame"));
  EXPECT_TRUE(HasKey("930::Butt::3001::Apply"));
  EXPECT_FALSE(HasKey("931::(title)::0::")) << "no pair for an empty title";
  // RowsOf(930) has this row twice; counting the key shows that the pairs are reduced to one.
  int repeated = 0;
  for (const char* const* p = TheDialogTranslations.pairs; *p; p += 2)
    repeated += std::string(p[0]) == "930::Textr::-1::Start Frame";
  EXPECT_EQ(repeated, 1) << "identical rows give one pair";
}

class DialogTranslation : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // Dialog 930 contains Butt and Chekr controls, so both classes must be registered before a
    // test creates it.
    RegisterButt();
    RegisterChekr();
  }
  void TearDown() override {
    // The table is global, and translations set by one test would otherwise show up in the next.
    TheTranslations.Clear();
    WindowTest::TearDown();
  }
  void Translate(const std::string& key, const char* text) {
    Str out;
    // Find looks the key up by its hash and returns the position plus one, with 0 for not found.
    // Hence the check against 0 and the "found - 1" for SetTranslation. A failed ASSERT leaves
    // this helper but not the calling test.
    const int found = TheTranslations.Find(&TheDialogTranslations, NameHash(key.c_str()), &out);
    ASSERT_NE(found, 0) << key;
    TheTranslations.SetTranslation(found - 1, text);
  }
  static std::string Text(HWND w) {
    Str s;
    GetDlgItemStr(w, 0, &s);
    return s.Text();
  }
};

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST_F(DialogTranslation, AnOpeningDialogTakesItsTranslations) {
  // The table is emptied, refilled with the English texts and sorted before Translate searches it
  // for keys.
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.SortFull();
  Translate("930::(title)::0::Test Texts", "Testtexte");
  Translate("930::Butt::3001::Apply", "Anwenden");
  Translate("930::Textr::-1::Start Frame", "Anfangsbild");

  HWND dlg = Make(CreateDialogParam(nullptr, 930, nullptr, QuietProc, 0));
  ASSERT_NE(dlg, nullptr);
  // This call comes first, while the title is still English, so that any effect of the negative id
  // would show.
  TranslateDialogFromTable(dlg, -1);
  EXPECT_EQ(Text(dlg), "Test Texts") << "a dialog id below 0 is left alone";
  TranslateDialogFromTable(dlg, 930);
  EXPECT_EQ(Text(dlg), "Testtexte");
  EXPECT_EQ(Text(GetDlgItem(dlg, 3001)), "Anwenden");
  EXPECT_EQ(Text(GetDlgItem(dlg, 3004)), "Keep") << "no translation: the English text";
  EXPECT_EQ(Text(GetDlgItem(dlg, 3002)), "Typed") << "an EDIT has no entry";
  int translatedStatics = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    translatedStatics += Text(c) == "Anfangsbild";
  // Both static texts have the key "930::Textr::-1::Start Frame", so the single translation set
  // above reaches two controls.
  EXPECT_EQ(translatedStatics, 2);
}

}  // namespace
