// A script's menu title in the user's language: only with "Translate script
// names" on and a language chosen, and only when the translation was made
// for the title the script has now.
#include "script/dialogs/scripttitles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/menu.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"
#include "ui/panels/translate.h"

namespace {

TEST(ScriptTitlesTest, TheTitleIsTranslatedOnlyWhenAskedAndStillTheSame) {
  const bool ownStore = !TheWFPrefs;
  if (ownStore) WFPStore::Create();
  const std::string path = MakeTempDir("scripttitles") + "/Deutsch.csv";
  AddToolTipLanguageFile(path.c_str());
  WriteTextFile(path, std::to_string(NameHash("tamsel_titles")) + "," + std::to_string(NameHash("abcimport")) +
                          ",\"Alembic-Szene importieren\"\n");
  auto use = [](const char* language, int scripts) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(language, kPrefTtLanguage);
    TheWFPrefs->SetInt(scripts, kPrefTtScripts);
    TheWFPStore->Accept("Test preference");
    HMENU bar = CreatePopupMenu();
    BuildTranslations(bar, nullptr);
    DestroyMenu(bar);
  };
  const struct {
    const char* language;
    int scripts;
    const char* key;
    const char* title;
    const char* shown;  // null: not translated
  } kCases[] = {
      {"Deutsch", 1, "abcimport", "Alembic ABC Scene Import", "Alembic-Szene importieren"},
      {"Deutsch", 0, "abcimport", "Alembic ABC Scene Import", nullptr},
      {"Deutsch", 1, "abcimport", "My Alembic Import", nullptr},  // a user's copy with its own title
      {"Deutsch", 1, "objexport", "Mesh as OBJ File", nullptr},   // no translation in the file
      {"", 1, "abcimport", "Alembic ABC Scene Import", nullptr},
  };
  for (const auto& c : kCases) {
    use(c.language, c.scripts);
    Str out("untouched");
    EXPECT_EQ(TranslateScriptTitle(c.key, c.title, &out), c.shown != nullptr) << c.language << c.scripts << c.title;
    EXPECT_STREQ(out.Text(), c.shown ? c.shown : "untouched") << c.title;
  }
  use("", 0);
  ClearToolTipLanguageFiles();
  if (ownStore) {
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
  }
}

}  // namespace
