// The language dialog (template 244): the machine-translated language of
// the user interface and which parts are translated, explained in English
// and in the language being chosen (the first time, in the system's). It
// writes four preferences; the translation applies at the next start.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

constexpr int kLanguageDialog = 244;
constexpr int kLangOk = 1, kLangCancel = 2;
constexpr int kLangList = 2343, kLangMenus = 2344, kLangEnglish = 2345, kLangTranslated = 2346;
constexpr int kLangScripts = 2347, kLangDialogs = 2350;

// One language of the dialog's texts.
struct LanguageRecord {
  const char* code;
  const char* name;         // English name, as translation files are titled
  const char* description;  // the English description in that language (UTF-8)
  const char* labels;       // three sentences: dialogs, menus, script names
};
// The shipped records, in the dialog's order; `count` receives their number.
const LanguageRecord* LanguageRecords(int* count);
// The records SetLanguageTexts reads; tests put their own in place.
extern const LanguageRecord* TheLanguageRecords;
extern int TheLanguageRecordCount;

extern const char kLanguageDescription[];  // the English description (control 2345)
extern const char kLanguageLabels[];       // the English check-box labels

// Takes the first sentence off `text`: cut after the first ".", else the
// first ideographic full stop, else the first Devanagari danda, else the
// first space, else all of it; the rest loses its leading spaces.
void SplitFirstSentence(Str* text, Str* first);
// The description of a language (by its English name) in 2346 and its
// labels on 2350, 2344 and 2347; an unknown name: empty description,
// English labels. Missing controls are skipped.
void SetLanguageTexts(HWND dialog, const char* languageName);
// The code of the system's language as the dialog guesses it: cut at ".",
// the first two characters; "en-US" gives "es".
void GuessLanguageCode(const char* preferred, Str* code);

INT_PTR LanguageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The main menu's command for a new community language: asks for its name
// and file and writes the template there.
void WriteCtpTemplate(HWND mainWindow, HMENU mainMenu, HMENU rightClickMenu);
