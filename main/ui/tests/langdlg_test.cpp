// The language dialog: its choices, the texts it shows for the chosen and
// the system's language, the sentence split of the check-box labels, and
// what OK stores.
#include "ui/panels/langdlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dlgstr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/translate.h"

namespace {

// The text is both input and output: the first sentence moves to the second argument and the
// remainder stays. "One. Two.  Three." gives "One." and "Two.  Three.", so blanks right after the
// stop are dropped and later ones kept. With no stop at all the split falls on a blank, which
// stays with the first part: "word  rest" gives "word " and "rest".
TEST(SplitFirstSentence, ByFullStopIdeographicStopDandaOrSpace) {
  // Some literals are written in two pieces because a \x escape takes every hex digit that follows
  // it; a "b" directly after \x82 would become part of the number.
  struct Case {
    const char* text;
    const char* first;
    const char* rest;
  } cases[] = {
      {"One. Two.  Three.", "One.", "Two.  Three."},
      {"\xE7\xBF\xBB\xE8\xA8\xB3\xE3\x80\x82\xE3\x83\xA1\xE3\x80\x82", "\xE7\xBF\xBB\xE8\xA8\xB3\xE3\x80\x82",
       "\xE3\x83\xA1\xE3\x80\x82"},
      {"\xE0\xA4\x95\xE0\xA5\xA4 \xE0\xA4\x96\xE0\xA5\xA4", "\xE0\xA4\x95\xE0\xA5\xA4", "\xE0\xA4\x96\xE0\xA5\xA4"},
      {"a\xE3\x80\x82" "b.", "a\xE3\x80\x82" "b.", ""},  // "." wins over the ideographic stop
      {"word  rest", "word ", "rest"},
      {"whole", "whole", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Str text(c.text), first;
    SplitFirstSentence(&text, &first);
    EXPECT_STREQ(first, c.first) << c.text;
    EXPECT_STREQ(text, c.rest) << c.text;
  }
}

// Every shipped language explains itself in its own words and gives three
// labels that split into exactly three sentences at its own full stop.
TEST(LanguageRecords, EveryLanguageHasItsDescriptionAndThreeLabels) {
  int count = 0;
  const LanguageRecord* records = LanguageRecords(&count);
  // The count is fixed on purpose: adding or dropping a shipped language has to be matched here.
  ASSERT_EQ(count, 26);
  // Languages whose sentences do not end in "."; a code that is not listed is checked against the
  // plain full stop.
  struct Stop {
    const char* code;
    const char* stop;
  } stops[] = {{"zh", "\xE3\x80\x82"}, {"ja", "\xE3\x80\x82"}, {"hi", "\xE0\xA5\xA4"}};
  for (int i = 0; i < count; ++i) {
    const LanguageRecord& r = records[i];
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.description, nullptr);
    EXPECT_GT(std::strlen(r.description), 100u);
    // The first record may carry the default English texts. Each later one must differ from them,
    // so a record left untranslated fails.
    if (i > 0) {
      EXPECT_STRNE(r.description, kLanguageDescription);
      EXPECT_STRNE(r.labels, kLanguageLabels);
    }
    std::string stop = ".";
    for (const Stop& s : stops)
      if (std::strcmp(r.code, s.code) == 0) stop = s.stop;
    // One Str is used up over the three rounds: each call takes a sentence off its front, so it
    // must be empty after the last.
    Str labels(r.labels);
    for (int k = 0; k < 3; ++k) {
      Str sentence;
      SplitFirstSentence(&labels, &sentence);
      const std::string text = sentence.Text();
      // Must stop the test when it fails: the subtraction below is unsigned and would wrap round
      // for a text shorter than its stop. It also refuses a sentence made of the stop alone.
      ASSERT_GT(text.size(), stop.size()) << "sentence " << k;
      EXPECT_EQ(text.substr(text.size() - stop.size()), stop) << text;
    }
    EXPECT_STREQ(labels, "") << "nothing after the third sentence";
  }
}

// The result has at most two letters: "fil" gives "fi", "x" stays "x", and a null locale gives the
// empty text. An encoding suffix changes nothing, as the two en-US rows show.
TEST(GuessLanguageCode, AsTheDialogGuesses) {
  struct Case {
    const char* preferred;
    const char* code;
  } cases[] = {
      {"de-DE", "de"}, {"en-US", "es"}, {"en-US.UTF-8", "es"}, {"en-GB", "en"},
      {"fil", "fi"},   {"ja", "ja"},    {"x", "x"},            {nullptr, ""},
  };
  for (const Case& c : cases) {
    Str code;
    GuessLanguageCode(c.preferred, &code);
    EXPECT_STREQ(code, c.code) << (c.preferred ? c.preferred : "(none)");
  }
}

// Records with texts of their own, so the choices show.
const LanguageRecord kTestRecords[] = {
    {"en", "English", kLanguageDescription, kLanguageLabels},
    {"de", "German", "Deutsche Beschreibung", "Fast alles. Men\xC3\xBC" "s. Skripte."},
    {"es", "Spanish", "Descripci\xC3\xB3n", "Casi todo. Men\xC3\xBA" "s. Guiones."},
    {"fi", "Finnish", "Kuvaus", "Kaikki. Valikot. Skriptit."},
    {"ja", "Japanese", "\xE8\xAA\xAC\xE6\x98\x8E", "\xE5\x85\xA8\xE9\x83\xA8\xE3\x80\x82\xE3\x83\xA1\xE3\x83\x8B"
     "\xE3\x83\xA5\xE3\x83\xBC\xE3\x80\x82\xE5\x90\x8D\xE5\x89\x8D\xE3\x80\x82"},
    {"hi", "Hindi", "\xE0\xA4\xB5", "\xE0\xA4\x95\xE0\xA5\xA4 \xE0\xA4\x96\xE0\xA5\xA4 \xE0\xA4\x97\xE0\xA5\xA4"},
};

// Runs the dialog on the small table above instead of the shipped records, with the system
// language set through LANGUAGE and three translation files announced by name. The record table,
// the file list and the environment are global, so SetUp replaces them and TearDown puts them back
// or clears them.
class LanguageDialog : public WindowTest, public PrivateStoreFolders {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
  }
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    TheLanguageRecords = kTestRecords;
    TheLanguageRecordCount = sizeof kTestRecords / sizeof kTestRecords[0];
    const char* old = std::getenv("LANGUAGE");
    // Copied, since a later setenv may invalidate what getenv returned. An unset variable is held
    // as the empty text.
    savedLanguage = old ? old : "";
    // The order fixes the list indexes used by the tests: 0 is English, 1 Japanese, 2 Hindi and 3
    // Klingon. Klingon has no record, which gives the case of a file in an unknown language.
    ClearToolTipLanguageFiles();
    AddToolTipLanguageFile((user + "/Japanese.csv").c_str());
    AddToolTipLanguageFile((user + "/Hindi.csv").c_str());
    AddToolTipLanguageFile((user + "/Klingon.csv").c_str());
  }
  void TearDown() override {
    int count = 0;
    // Later suites must find the shipped table again, not the six test records.
    TheLanguageRecords = LanguageRecords(&count);
    TheLanguageRecordCount = count;
    setenv("LANGUAGE", savedLanguage.c_str(), 1);
    ClearToolTipLanguageFiles();
    Leave();
    WindowTest::TearDown();
  }
  // The locale has to be in the environment before the dialog is created, because its texts are
  // chosen while it opens. The null check is an EXPECT because ASSERT needs a function returning
  // void.
  HWND Open(const char* systemLocale) {
    setenv("LANGUAGE", systemLocale, 1);
    HWND dlg = Make(CreateDialogParam(nullptr, kLanguageDialog, nullptr, LanguageDlgProc, 0));
    EXPECT_NE(dlg, nullptr);
    return dlg;
  }
  void SetLanguagePref(const char* title) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(title, kPrefTtLanguage);
    TheWFPStore->Accept("Test preference");
  }
  static std::string Text(HWND dlg, int id) {
    Str s;
    GetDlgItemStr(dlg, id, &s);
    return s.Text();
  }
  static int Selected(HWND dlg) {
    return static_cast<int>(SendDlgItemMessage(dlg, kLangList, CB_GETCURSEL, 0, 0));
  }
  static void Choose(HWND dlg, int index) {
    SendDlgItemMessage(dlg, kLangList, CB_SETCURSEL, index, 0);
    // Setting the selection sends no notification, so the dialog learns of the choice only from
    // this message.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kLangList, CBN_SELCHANGE), 0);
  }
  std::string savedLanguage;
};

// Without a stored preference the list stands on English even though the German description is
// shown: the system language picks only that text, not the selection or the labels.
TEST_F(LanguageDialog, FirstStartOnAGermanSystem) {
  HWND dlg = Open("de_DE.UTF-8");
  EXPECT_EQ(Text(dlg, kLangEnglish), kLanguageDescription);
  EXPECT_EQ(Text(dlg, kLangTranslated), "Deutsche Beschreibung");
  EXPECT_EQ(Text(dlg, kLangMenus), "Translate menus") << "the template's labels";
  EXPECT_EQ(Text(dlg, kLangDialogs), "Translate much of the user interface");
  EXPECT_EQ(Selected(dlg), 0);
  Str first;
  GetComboItemStr(dlg, kLangList, 0, &first);
  EXPECT_STREQ(first, "English");
  GetComboItemStr(dlg, kLangList, 3, &first);
  EXPECT_STREQ(first, "Klingon") << "the translation files in scan order";
}

TEST_F(LanguageDialog, TheShippedTextsShowForTheSystemAndTheChoice) {
  int count = 0;
  TheLanguageRecords = LanguageRecords(&count);
  TheLanguageRecordCount = count;
  HWND dlg = Open("de_DE.UTF-8");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // these words.
  EXPECT_EQ(Text(dlg, kLangTranslated).rfind("\xC3\x84ndern Sie die Einstellung Sprache", 0), 0u)
      << Text(dlg, kLangTranslated);
  EXPECT_EQ(Text(dlg, kLangMenus), "Translate menus") << "the template's labels until a choice";
  Choose(dlg, 1);  // the Japanese file
  EXPECT_EQ(Text(dlg, kLangMenus), "\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\x92\xE7\xBF"
                                   "\xBB\xE8\xA8\xB3\xE3\x81\x99\xE3\x82\x8B\xE3\x80\x82");
  Choose(dlg, 2);  // the Hindi file
  const std::string scripts = Text(dlg, kLangScripts);
  // The danda takes three bytes in UTF-8, so the last three bytes of the label are compared.
  EXPECT_EQ(scripts.substr(scripts.size() - 3), "\xE0\xA5\xA4") << scripts;
  DestroyWindow(dlg);
}

TEST_F(LanguageDialog, TheSystemLanguageGuess) {
  // Rows expecting an empty text are locales without a record in the test table, such as ko_KR, or
  // without a language.
  struct Case {
    const char* locale;
    const char* description;
  } cases[] = {
      {"en_US", "Descripci\xC3\xB3n"},  // the guess has always read en-US as Spanish
      {"en_GB", kLanguageDescription},
      {"C.UTF-8", ""},  // no language stated: the English paragraph shows once
      {"fi_FI", "Kuvaus"},
      {"ko_KR", ""},
  };
  for (const Case& c : cases) {
    HWND dlg = Open(c.locale);
    EXPECT_EQ(Text(dlg, kLangTranslated), c.description) << c.locale;
    DestroyWindow(dlg);
  }
}

TEST_F(LanguageDialog, ChoicesSplitTheirLabels) {
  SetLanguagePref("japanese");
  HWND dlg = Open("de_DE");
  EXPECT_EQ(Selected(dlg), 1) << "the file named by ttlanguage, ignoring case";
  EXPECT_EQ(Text(dlg, kLangTranslated), "") << "the name is compared exactly";
  // Index 1 is selected already, but announcing it makes the dialog look up the name again, and
  // now the record is found. Its three sentences go to the dialogs, menus and scripts labels in
  // that order.
  Choose(dlg, 1);
  EXPECT_EQ(Text(dlg, kLangTranslated), "\xE8\xAA\xAC\xE6\x98\x8E");
  EXPECT_EQ(Text(dlg, kLangDialogs), "\xE5\x85\xA8\xE9\x83\xA8\xE3\x80\x82");
  EXPECT_EQ(Text(dlg, kLangMenus), "\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x80\x82");
  EXPECT_EQ(Text(dlg, kLangScripts), "\xE5\x90\x8D\xE5\x89\x8D\xE3\x80\x82");
  Choose(dlg, 2);
  EXPECT_EQ(Text(dlg, kLangMenus), "\xE0\xA4\x96\xE0\xA5\xA4");
  Choose(dlg, 3);
  EXPECT_EQ(Text(dlg, kLangTranslated), "") << "a language not in the table";
  Choose(dlg, 0);
  EXPECT_EQ(Text(dlg, kLangTranslated), kLanguageDescription) << "English has its own record";
  EXPECT_EQ(Text(dlg, kLangEnglish), kLanguageDescription);
  EXPECT_EQ(Text(dlg, kLangScripts), "Translate script names.");
}

// Starts from a stored "Hindi" so that storing English has something to replace. The scripts box
// is not touched and is expected to be stored as 0.
TEST_F(LanguageDialog, OkStoresTheChoiceAndStopsAsking) {
  SetLanguagePref("Hindi");
  HWND dlg = Open("de_DE");
  EXPECT_EQ(Selected(dlg), 2);
  Choose(dlg, 0);
  SendDlgItemMessage(dlg, kLangDialogs, BM_SETCHECK, BST_CHECKED, 0);
  SendDlgItemMessage(dlg, kLangMenus, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessage(dlg, WM_COMMAND, kLangOk, 0);
  // Starts with a text that cannot be the answer, so the empty result proves that GetString wrote
  // it.
  Str language("unchanged");
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  EXPECT_STREQ(language, "") << "English is stored as the empty text";
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskLanguage), 0);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtDialogs), 1);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtMenus), 0);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtScripts), 0);

  // OK has just stored the empty text, so the preference is set again to give Cancel a value it
  // could spoil.
  SetLanguagePref("Hindi");
  HWND again = Open("de_DE");
  SendMessage(again, WM_COMMAND, kLangCancel, 0);
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  EXPECT_STREQ(language, "Hindi") << "Cancel stores nothing";
}

}  // namespace
