/*
 * Runs the dialog that picks a translation language, and writes the template for a new one. On
 * opening, the stored preference, or else a guess from the system's language, decides which
 * description is shown; a new choice in the list replaces the description and the three check-box
 * labels at once. Preferences change only on OK, inside one Begin and Accept pair. The texts come
 * from the shared table TheLanguageRecords, looked up by name for a chosen language and by code
 * for a guessed one.
 */
#include "ui/panels/langdlg.h"

#include <cstring>

#include "core/dlgstr.h"
#include "core/base/folders.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/namedlg.h"
#include "ui/panels/ctplang.h"
#include "ui/filedlg.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"

namespace {

// The match is exact, case included; a miss gives nullptr, which callers turn into an empty
// description and English labels.
const LanguageRecord* RecordByName(const char* name) {
  for (int i = 0; i < TheLanguageRecordCount; ++i)
    if (std::strcmp(TheLanguageRecords[i].name, name) == 0) return &TheLanguageRecords[i];
  return nullptr;
}

const LanguageRecord* RecordByCode(const Str& code) {
  for (int i = 0; i < TheLanguageRecordCount; ++i)
    if (code == TheLanguageRecords[i].code) return &TheLanguageRecords[i];
  return nullptr;
}

// The description in the chosen language (English itself included); none
// for a language the table lacks.
const char* TranslatedDescription(const LanguageRecord* r) { return r ? r->description : ""; }

void SetText(HWND dialog, int id, const char* text) {
  // Lets the same calls serve a dialog that lacks some of these controls.
  if (!GetDlgItem(dialog, id)) return;
  Str s(text);
  SetDlgItemStr(dialog, id, &s);
}

Str PrefText(int id) {
  Str s;
  if (TheWFPrefs) TheWFPrefs->GetString(&s, id);
  return s;
}

void SetCheck(HWND dialog, int id, int pref) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, PrefInt(pref) ? BST_CHECKED : BST_UNCHECKED, 0);
}

int Checked(HWND dialog, int id) {
  return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void ListText(HWND dialog, Str* out) {
  const int sel = static_cast<int>(SendDlgItemMessage(dialog, kLangList, CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL answers CB_ERR, which is -1, when no row is selected; the result is then empty.
  if (sel < 0) out->Empty();
  else GetComboItemStr(dialog, kLangList, sel, out);
}

void OnInit(HWND dialog) {
  AdjustDialogOnOpen(dialog, kLanguageDialog);
  SetText(dialog, kLangEnglish, kLanguageDescription);
  const Str language = PrefText(kPrefTtLanguage);
  if (!language.IsEmpty()) {
    SetLanguageTexts(dialog, language);
  } else {
    Str code;
    GuessLanguageCode(GetPreferredLanguage(), &code);
    // Only the description follows the guess: the labels stay as they are until a language is
    // chosen, and a code without a record leaves the description empty.
    SetText(dialog, kLangTranslated, TranslatedDescription(RecordByCode(code)));
  }
  SendDlgItemMessage(dialog, kLangList, CB_RESETCONTENT, 0, 0);
  SendDlgItemMessage(dialog, kLangList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("English"));
  int selected = 0;
  const Tab<LanguageFile*>& files = ToolTipLanguageFiles();
  for (int i = 0; i < files.Count(); ++i) {
    SendDlgItemMessage(dialog, kLangList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(files[i]->title.Text()));
    // Row 0 is "English", so file i sits at row i + 1, provided the list keeps the order of
    // adding. The test on selected lets the first of two equal titles win; with no match English
    // stays selected.
    if (!selected && !language.IsEmpty() && EqualIgnoringCase(files[i]->title, language)) selected = i + 1;
  }
  SendDlgItemMessage(dialog, kLangList, CB_SETCURSEL, selected, 0);
  SetCheck(dialog, kLangMenus, kPrefTtMenus);
  SetCheck(dialog, kLangScripts, kPrefTtScripts);
  SetCheck(dialog, kLangDialogs, kPrefTtDialogs);
}

void OnOk(HWND dialog) {
  Str language;
  ListText(dialog, &language);
  // English is stored as an empty name, which OnInit reads back as no language chosen and shows as
  // row 0.
  if (language == "English") language.Empty();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(language, kPrefTtLanguage);
  TheWFPrefs->SetInt(Checked(dialog, kLangMenus), kPrefTtMenus);
  TheWFPrefs->SetInt(Checked(dialog, kLangScripts), kPrefTtScripts);
  TheWFPrefs->SetInt(Checked(dialog, kLangDialogs), kPrefTtDialogs);
  // Cleared on every OK, even when English is kept; Cancel leaves it as it was.
  TheWFPrefs->SetInt(0, kPrefAskLanguage);
  TheWFPStore->Accept("Change Preferences");
  EndDialog(dialog, 1);
}

}  // namespace

void SplitFirstSentence(Str* text, Str* first) {
  const char* t = text->Text();
  const char* stops[] = {".", "\xE3\x80\x82", "\xE0\xA5\xA4", " "};
  const char* cut = nullptr;
  size_t stopLength = 0;
  // Each mark is sought through the whole text before the next is tried, so a "." near the end
  // wins over an earlier ideographic full stop.
  for (const char* stop : stops) {
    cut = std::strstr(t, stop);
    if (cut) {
      stopLength = std::strlen(stop);
      break;
    }
  }
  if (!cut) {
    *first = *text;
    text->Empty();
    return;
  }
  // Counted in bytes with the mark included: 1 for "." or a space, 3 for either of the other two
  // in UTF-8.
  const int firstLength = static_cast<int>(cut - t + stopLength);
  first->SetMidC(t, 0, firstLength);
  const char* rest = t + firstLength;
  while (*rest == ' ') ++rest;
  // The rest still points into the buffer of text, so it is copied out before text is overwritten.
  Str remaining(rest);
  *text = remaining;
}

void SetLanguageTexts(HWND dialog, const char* languageName) {
  const LanguageRecord* r = RecordByName(languageName);
  SetText(dialog, kLangTranslated, TranslatedDescription(r));
  // A copy, because each split below takes a sentence off it. Empty labels in a record fall back
  // to English as an unknown name does.
  Str labels(r && *r->labels ? r->labels : kLanguageLabels);
  // Must follow the order of the sentences in the labels, which is not the order of the control
  // numbers.
  const int order[] = {kLangDialogs, kLangMenus, kLangScripts};
  for (int id : order) {
    Str sentence;
    SplitFirstSentence(&labels, &sentence);
    SetText(dialog, id, sentence);
  }
}

void GuessLanguageCode(const char* preferred, Str* code) {
  Str lang(preferred ? preferred : "");
  // Cut before the comparison, so "en-US.UTF-8" is treated as "en-US"; "de_DE.UTF-8" ends as "de".
  // A null or empty name gives an empty code.
  lang.CutAtFirst('.');
  if (lang == "en-US") {
    code->Set("es");  // as the dialog has always guessed
    return;
  }
  code->SetMidC(lang, 0, lang.Len() < 2 ? lang.Len() : 2);
}

INT_PTR LanguageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  INT_PTR answer = 0;
  // A message answered here does not reach the switch; WM_INITDIALOG is kept out so that OnInit
  // runs in any case.
  if (msg != WM_INITDIALOG && HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog);
      UIEventNotes::Post(kLanguageDialog, dialog, 4);
      return 1;
    case WM_COMMAND: {
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      const int id = LOWORD(wParam);
      if (id == kLangOk) {
        OnOk(dialog);
      } else if (id == kLangCancel) {
        EndDialog(dialog, 2);
      } else if (id == kLangList && HIWORD(wParam) == CBN_SELCHANGE) {
        Str language;
        ListText(dialog, &language);
        SetLanguageTexts(dialog, language);
      }
      // Still has a valid window after OK or Cancel, since EndDialog only marks the dialog to
      // close and does not destroy it at once.
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 1;
    }
    case WM_DESTROY:
      UIEventNotes::Post(kLanguageDialog, dialog, 5);
      return 0;
  }
  return 0;
}

// Leaving either dialog without an answer ends the command before anything is written. The path
// built from the name is only a proposal, which the file dialog may replace.
void WriteCtpTemplate(HWND mainWindow, HMENU mainMenu, HMENU rightClickMenu) {
  Str name;
  if (!RunNameDialog(mainWindow, "Set Name", &name)) return;
  Str path;
  path.Printf("%s/scripts/%s.xml", UserFolder ? UserFolder : "", name.Text());
  static const char kXmlFilter[] = "XML File\0*.xml\0\0";
  if (!RunFileDialogStr(1, &path, 1024, kXmlFilter, "Set the file name in which to save the language", mainWindow,
                        kScriptsFolderKind))
    return;
  WriteCtpTemplateFile(name, path, mainMenu, rightClickMenu);  // the result is not reported
}
