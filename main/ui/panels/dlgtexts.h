// The English texts of every dialog, known before any dialog opens: the
// caption of each dialog template and of each captioned control of the
// program's own classes. Both tables are derived from the dialog templates
// by fixed rules the first time they are asked for, so they follow the
// templates; "dialog_translations" keys each text for the machine
// translation, exactly as TranslateDialogFromTable composes the key from a
// live dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/win32.h"
#include "ui/panels/translate.h"

struct DialogTitleRow {
  int32_t dialogId;
  std::string title;  // empty for templates without a caption
};

struct DialogControlRow {
  int32_t dialogId;
  std::string text;
  int32_t controlId;  // -1 for controls made without an id
  std::string cls;    // "Butt", "Textr", "Chekr", "Groupr", "Boxer" or "REdit"
};

// Builds both tables and the string table's pairs (once; later calls do
// nothing).
void InitLanguageTables();
const std::vector<DialogTitleRow>& DialogTitles();
const std::vector<DialogControlRow>& DialogControlTexts();
// The registered "dialog_translations" string table.
extern StringTable TheDialogTranslations;

// The key texts of a dialog's title and of one of its controls.
std::string DialogTitleKey(int dialogId, const char* title);
std::string DialogControlKey(int dialogId, const char* cls, int controlId, const char* text);

// Sets the title and the direct children's texts of an opening dialog from
// the machine translation; nothing for a dialog id below 0.
void TranslateDialogFromTable(HWND dialog, int dialogId);
