/*
 * Collects the titles and control captions of the program's dialog templates, once, on the first
 * call of InitLanguageTables or an accessor. Each distinct text becomes a key and text pair in
 * TheDialogTranslations, and TranslateDialogFromTable builds the same keys from a live dialog to
 * find its translations. Both sides must format keys alike, or nothing is found.
 */
#include "ui/panels/dlgtexts.h"

#include <cstring>
#include <set>

#include "core/dlgstr.h"
#include "platform/dialog.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace {

constexpr int32_t kDebugFeatureDialog = 146;  // the advanced feature dialog's debug variant
const char* const kCaptionedClasses[] = {"Butt", "Textr", "Chekr", "Groupr", "Boxer", "REdit"};
// An empty list, just the closing null, for the table to hold until the real pairs are built.
const char* const kNoPairs[] = {nullptr};

std::vector<DialogTitleRow> gTitles;
std::vector<DialogControlRow> gControls;
std::vector<std::string> gPairTexts;
// Points into the strings of gPairTexts, which must therefore not grow or change once this is
// filled.
std::vector<const char*> gPairs;
bool gBuilt = false;

bool IsCaptionedClass(const std::string& cls) {
  for (const char* c : kCaptionedClasses)
    if (cls == c) return true;
  return false;
}

}  // namespace

StringTable TheDialogTranslations("dialog_translations", kNoPairs);

// Dialog 120 titled "Open" gives "120::(title)::0::Open".
std::string DialogTitleKey(int dialogId, const char* title) {
  Str key;
  key.Printf("%d::(title)::0::%s", dialogId, title);
  return key.Text();
}

std::string DialogControlKey(int dialogId, const char* cls, int controlId, const char* text) {
  Str key;
  key.Printf("%d::%s::%d::%s", dialogId, cls, controlId, text);
  return key.Text();
}

void InitLanguageTables() {
  if (gBuilt) return;
  gBuilt = true;
  ForEachResource(RT_DIALOG, [](const ResourceEntry& e) {
    if (e.id == kDebugFeatureDialog || !e.data) return;
    std::string title;
    ReadDialogTemplate(e.data, &title, [&](int32_t id, const std::string& cls, const std::string& text) {
      if (IsCaptionedClass(cls) && !text.empty()) gControls.push_back(DialogControlRow{e.id, text, id, cls});
    });
    // Untitled dialogs are kept as well, so their controls still have a dialog to belong to.
    gTitles.push_back(DialogTitleRow{e.id, title});
  });
  // One pair per distinct key; the texts live as long as the tables.
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const DialogTitleRow& t : gTitles)
    if (!t.title.empty() && seen.insert(DialogTitleKey(t.dialogId, t.title.c_str())).second)
      pairs.emplace_back(DialogTitleKey(t.dialogId, t.title.c_str()), t.title);
  for (const DialogControlRow& c : gControls) {
    std::string key = DialogControlKey(c.dialogId, c.cls.c_str(), c.controlId, c.text.c_str());
    if (seen.insert(key).second) pairs.emplace_back(key, c.text);
  }
  gPairTexts.reserve(pairs.size() * 2);
  for (auto& p : pairs) {
    gPairTexts.push_back(p.first);
    gPairTexts.push_back(p.second);
  }
  // Pointers are taken only after the last string is in. The list alternates key and text and ends
  // with a null.
  for (const std::string& s : gPairTexts) gPairs.push_back(s.c_str());
  gPairs.push_back(nullptr);
  TheDialogTranslations.pairs = gPairs.data();
}

const std::vector<DialogTitleRow>& DialogTitles() {
  InitLanguageTables();
  return gTitles;
}

const std::vector<DialogControlRow>& DialogControlTexts() {
  InitLanguageTables();
  return gControls;
}

// The key holds the text now on screen, so this works on English text; a caption already
// translated normally finds no entry and stays. It does not build the tables itself.
void TranslateDialogFromTable(HWND dialog, int dialogId) {
  if (dialogId < 0 || !dialog) return;
  Str text, translated;
  GetDlgItemStr(dialog, 0, &text);
  if (!text.IsEmpty() &&
      TheTranslations.Find(&TheDialogTranslations, NameHash(DialogTitleKey(dialogId, text).c_str()), &translated))
    SetDlgItemStr(dialog, 0, &translated);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    GetDlgItemStr(child, 0, &text);
    if (text.IsEmpty()) continue;
    Str cls;
    GetClassNameStr(child, &cls);
    const std::string key = DialogControlKey(dialogId, cls, GetDlgCtrlID(child), text);
    if (TheTranslations.Find(&TheDialogTranslations, NameHash(key.c_str()), &translated))
      SetDlgItemStr(child, 0, &translated);
  }
}
