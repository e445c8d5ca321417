// The user-interface translation table. The interface is written in English
// in static tables owned by the panels, dialogs and tools; at start-up
// TheTranslations gathers one entry per translatable text of those tables
// and of the two menus, keyed so that the owner finds it again, and a
// tooltip translation file (".csv") fills in translations. A lookup yields
// the translation, or the English text when there is none, so callers can
// always show the result.
//
// Owners register their tables at static initialisation by defining one of
// the four node records below; each pushes itself onto its global list. The
// phase kinds' parameter tables come from their own list
// (ThePhaseParamTables), filled at start-up.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "prefs/prefids.h"

struct AreaRow;
struct GuiRow;
struct StrTablePair;

// A tooltip text produced at run time by the window's parent.
#ifndef LPSTR_TEXTCALLBACK
#define LPSTR_TEXTCALLBACK (reinterpret_cast<char*>(static_cast<intptr_t>(-1)))
#endif
inline bool IsTextCallback(const char* text) { return text == LPSTR_TEXTCALLBACK; }

// A dialog's tooltip table: rows of control id and text, ended by id 0.
struct ToolTipRow {
  int32_t id;
  const char* text;  // English, or LPSTR_TEXTCALLBACK
};

struct ToolTipTable {
  ToolTipTable(const char* name, const ToolTipRow* rows);
  const char* name;
  const ToolTipRow* rows;
  ToolTipTable* next;
};

struct GuiTable {
  GuiTable(const char* name, const GuiRow* rows, int32_t count);
  const char* name;
  const GuiRow* rows;
  int32_t count;
  GuiTable* next;
};

// A single tooltip text; owners pass the node itself to GetToolTipText.
struct NamedToolTip {
  NamedToolTip(const char* name, const char* text);
  const char* name;
  const char* text;
  NamedToolTip* next;
};

// Pairs key, English, key, English, ..., ended by a null key.
struct StringTable {
  StringTable(const char* name, const char* const* pairs);
  const char* name;
  const char* const* pairs;
  StringTable* next;
};

// A program table of {key, English} pairs (null key last) laid out as a
// string table's alternating list; made once per call and kept for the
// program's life. The tables are constant data, so any static initialiser
// may call it.
const char* const* StringTablePairs(const StrTablePair* table);

extern ToolTipTable* TheToolTipTables;
extern GuiTable* TheGuiTables;
extern NamedToolTip* TheNamedToolTips;
extern StringTable* TheStringTables;

// h = (h * 257 + byte) mod 2147483647 over the unsigned bytes; "" gives 0.
int32_t NameHash(const char* text);

// The key of a panel definition row's control, from its kind, path and spec
// text: radio buttons (kinds 8, 9) number 11000 + v * 1000 + spec, other
// kinds v, buttons without a path 10000 + spec, else -1.
int32_t ControlKey(int32_t kind, const int32_t path[4], const char* spec);

struct TranslationEntry {
  const void* context;  // the registered table or node; null for menu entries
  const char* name;     // not owned
  int32_t nameHash;
  int32_t key;
  char* translated;     // owned, null until a file supplies it
  const char* english;  // the owner's text; an owned copy for menu entries
};

class TranslationTable {
public:
  ~TranslationTable();

  // Walks the four lists into entries (menus are added by AddMenu); the
  // caller sorts.
  void Gather();
  // Adds a menu's items with ids 40000..41999 and its submenus, recursively.
  void AddMenu(HMENU menu, const char* pathName);
  // Context (unsigned), name hash, key.
  void SortFull();
  // Name hash, key: only while a translation file is read.
  void SortByName();

  // The entry of (context, key): its translation or English into *out, and
  // its index + 1; 0 (out emptied) when there is none. Full order only.
  int Find(const void* context, int32_t key, Str* out) const;
  // The same for a panel control, keyed by ControlKey of its row.
  int FindForControl(const AreaRow& control, Str* out) const;
  // Reports hash conflicts and duplicate keys to the error log; returns
  // their count and leaves the table in the full order.
  int Check();

  // Reads a tooltip translation file (the table in name order); returns the
  // number of translations stored, -1 when it cannot be opened.
  int ReadFile(const char* path);
  // Writes the English template of every entry; 1, or 0 when the file
  // cannot be created.
  int WriteTemplate(const char* path);

  // One stored copy of a menu path name for the table's life.
  const char* Intern(const char* pathName);
  // Frees every translation, entry and interned name.
  void Clear();

  int Count() const { return entries.Count(); }
  const TranslationEntry& Entry(int i) const { return entries[i]; }
  // Sets an entry's translation (null removes it).
  void SetTranslation(int index, const char* text);

private:
  // The index of (context, nameHash, key) by the full order's search with
  // the name hash compared too (menu entries), or -1.
  int FindMenuEntry(int32_t nameHash, int32_t key) const;
  void AddEntry(const void* context, const char* name, int32_t key, const char* english);

  Tab<TranslationEntry> entries;
  Tab<char*> menuNames;
  friend void TranslateMenuFromTable(HMENU, const char*, int32_t);
};

extern TranslationTable TheTranslations;

// Find with key = NameHash(name); on success *english gets the entry's
// English text (untouched otherwise).
int LookupTranslation(const void* context, const char* name, Str* text, Str* english);
// A named tooltip's translation (its own text when none) and its English
// text. The tooltip must not be a callback.
void GetToolTipText(const NamedToolTip* tip, Str* text, Str* english);

// ---- menus and translation files (ui/panels/transfile.cpp) ----

// "&" removed, cut at the first tab.
void CleanMenuText(const char* text, Str* out);
// One menu item by position: its cleaned text, id and submenu.
struct MenuItem {
  Str text;
  int id = 0;
  HMENU sub = nullptr;
};
bool ReadMenuItem(HMENU menu, int pos, MenuItem* item);
// Calls `visit` for every item that reads, by position.
void ForEachMenuItem(HMENU menu, const std::function<void(int pos, MenuItem& item)>& visit);
// Replaces the whole text of the item at a position.
void SetMenuItemText(HMENU menu, int pos, const char* text);
// Equal after upper-casing ASCII letters.
bool EqualIgnoringCase(const char* a, const char* b);
// Replaces the item texts of a menu and its submenus by their table texts.
void TranslateMenuFromTable(HMENU menu, const char* pathName, int32_t pathHash);
// A new malloc'd text with line breaks as U+21A9 and double quotes as
// typographic quotes (the file has no escapes).
char* EscapeCsvText(const char* text);
// A text field as read: U+21A9 becomes CR LF, U+00A0 a space, and a byte
// that starts no valid UTF-8 sequence the replacement character U+FFFD.
void DecodeCsvText(const char* field, Str* out);
// Splits one line into its three fields; false with *missing = 1 or 2 when
// the first or second field is empty or missing.
bool SplitCsvLine(const char* line, Str fields[3], int* missing);

// The available tooltip translation files, in scan order.
struct LanguageFile {
  Str title;  // the file name without folder and extension
  Str path;
};
Tab<LanguageFile*>& ToolTipLanguageFiles();
// Adds a scanned ".csv" file to ToolTipLanguageFiles.
void AddToolTipLanguageFile(const char* path);
void ClearToolTipLanguageFiles();

// The machine translation's start-up: gathers the table, adds the two
// menus, loads the file that "ttlanguage" names and, with "ttMenus",
// translates the menus. Either menu may be null.
void BuildTranslations(HMENU mainMenu, HMENU rightClickMenu);
constexpr const char kMainMenuPath[] = "quillmere_main_menu";
constexpr const char kRightClickMenuPath[] = "quillmere_right-click_menu";
