// Community language files: XML files (root element "CTPLanguage") in
// which a translator gives, for menu items and for dialog titles and
// controls, the English text ("from") and its translation ("to"). The
// "language" preference names the file's language; it is loaded at
// start-up as TheCtpLanguage and applied to each dialog as it opens and, unless
// the machine translation of menus is on, to the main menu. A menu command
// writes a template with every English text a translator needs. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"

struct CtpMenuItem {
  int32_t id;  // the command id; 0 for a submenu
  Str from, to;
};

struct CtpDialogItem {
  int32_t id;  // the control id; -1 for controls without one
  Str cls, from, to;
};

struct CtpDialog {
  int32_t id;  // the dialog template id
  Str from, to;
  std::vector<CtpDialogItem> items;
  int32_t applied = -1;  // -1 not yet opened, 0 nothing matched, 1 a control matched
};

class CtpLanguage {
public:
  // Reads a language file; false (and nothing kept) when it cannot be read,
  // its root is not "CTPLanguage" with a language attribute, or it has
  // neither menu items nor dialogs.
  bool Load(const char* path);
  void TranslateDialog(HWND dialog, int dialogId);
  void TranslateMenu(HMENU menu);
  void AddMenuItems(HMENU menu);
  void Clear();
  // Sorts menu items, dialogs and their items by (id, from).
  void SortById();
  // The template's order: (from, id).
  void SortByText();
  // Writes the language as a file; 1 on success.
  int Write(const char* path) const;

  Str encoding{"UTF-8"};
  Str language, lastChange, path;
  int32_t codePageNo = 0;
  Str codePageName, notes;
  std::vector<CtpMenuItem> menuItems;
  std::vector<CtpDialog> dialogs;
};

// The loaded community language, or null.
extern CtpLanguage* TheCtpLanguage;

// The available language files, in scan order.
struct CtpLanguageFile {
  Str title;  // the language attribute
  Str path;
};
std::vector<CtpLanguageFile>& CtpLanguageFiles();

// The script folder scan's part: a ".xml" file whose root is a
// "CTPLanguage" with a non-empty language joins CtpLanguageFiles, a ".csv"
// file joins the tooltip translation files. Extensions ignore case.
void ScanLanguageFile(const char* path);
// Every file directly in a folder, in name order.
void ScanLanguageFolder(const char* folder);

// At main-window creation, before the machine translation: loads the file
// that the "language" preference names and, with "ttMenus" off, translates
// the main menu.
void LoadCtpLanguage(HMENU mainMenu);
// Writes the template of language `name` to `path` from the two menus and
// the dialog text tables; 1 on success.
int WriteCtpTemplateFile(const char* name, const char* path, HMENU mainMenu, HMENU rightClickMenu);

// What every dialog does while it opens: the community language when one is
// loaded, else the machine translation when "ttlanguage" is set and
// "ttDialogs" on.
void TranslateOpeningDialog(HWND dialog, int dialogId);
