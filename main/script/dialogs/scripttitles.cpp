#include "script/dialogs/scripttitles.h"

#include <vector>

#include "core/base/utils.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/panels/translate.h"

namespace {

// Key and English alternating, from the program's table (constant data,
// ready before any static initialiser runs).
const char* const* TitlePairs() {
  static const std::vector<const char*> pairs = [] {
    std::vector<const char*> v;
    for (const StrTablePair* p = kTamselTitles; p->key; ++p) {
      v.push_back(p->key);
      v.push_back(p->value);
    }
    v.push_back(nullptr);
    return v;
  }();
  return pairs.data();
}

bool WantsTranslatedTitles() {
  if (!TheWFPrefs || !TheWFPrefs->GetInt(kPrefTtScripts)) return false;
  Str language;
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  return !language.IsEmpty();
}

}  // namespace

StringTable TheTamselTitles("tamsel_titles", TitlePairs());

bool TranslateScriptTitle(const char* baseName, const char* title, Str* out) {
  if (!WantsTranslatedTitles()) return false;
  Str text, english;
  if (!LookupTranslation(&TheTamselTitles, baseName, &text, &english)) return false;
  // Without a translation the table answers the English text itself.
  if (english != title || text.IsEmpty() || text == english.Text()) return false;
  *out = text;
  return true;
}
