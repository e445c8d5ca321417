/*
 * Supplies translated script titles for menus from one string table, and only when the preferences
 * ask for them.
 */
#include "script/dialogs/scripttitles.h"

#include "core/base/utils.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/panels/translate.h"

namespace {

// Missing preferences count as off, and so does an empty language.
bool WantsTranslatedTitles() {
  if (!TheWFPrefs || !TheWFPrefs->GetInt(kPrefTtScripts)) return false;
  Str language;
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  return !language.IsEmpty();
}

}  // namespace

StringTable TheTamselTitles("tamsel_titles", StringTablePairs(kTamselTitles));

bool TranslateScriptTitle(const char* baseName, const char* title, Str* out) {
  if (!WantsTranslatedTitles()) return false;
  Str text, english;
  // If a script's title no longer equals the table's English, it stays untranslated.
  if (!LookupTranslation(&TheTamselTitles, baseName, &text, &english)) return false;
  // Without a translation the table answers the English text itself.
  if (english != title || text.IsEmpty() || text == english.Text()) return false;
  *out = text;
  return true;
}
