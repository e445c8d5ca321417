// The import of an older version's settings at the first start: its
// preferences file converted value by value, the files and folders that
// keep their format copied, the scripts' remembered dialog settings and the
// old viewport layouts turned into presets, and a list of what the user
// still has to bring over by hand.
#pragma once

#include <vector>

#include "core/base/str.h"

class WFPreset;

// A script dialog's remembered settings: the dialog's key (the first
// argument of its NewDialog call; the old file is the key + ".txt"), the
// script's title, the preset that holds the values and the script kind
// ("Importers", "Exporters" or "Tools").
struct StickyRecord {
  Str key, title, settingsName, kind;
  static void Set(StickyRecord* r, const char* key, const char* kind, const char* title, const char* settingsName);
};

struct ImportList {
  Str oldFolder;     // the older version's settings folder
  Str sharedFolder;  // its all-user folder
  Str newFolder;     // the user folder
  int defaultRooms = 0;  // the old file held default room setups
  int multiExport = 0;   // the old file held a multiple-exporter setup
  std::vector<StickyRecord> sticky;
  ~ImportList();
};

// The whole import; asks first, and does nothing without the old folder
// and its "prefs14.dat". `home` null reads HOME.
void ImportOlderSettings(ImportList* list, const char* home = nullptr);

// ---- the steps, for tests ----

// Works out the three folders; false when there is nothing to import.
bool FindOlderSettings(ImportList* list, const char* home);
// The old preferences file into the current preferences (one transaction).
void ConvertOldPreferences(ImportList* list, const char* path);
// Copies old folder + "/" + name when it exists and the new one does not.
int CopySettingsFile(ImportList* list, const char* name, int overwrite);
// Creates the folder in the new settings folder and, only when it was new,
// copies the old one's tree into it.
int CopySettingsFolder(ImportList* list, const char* name);
// Entries not starting with "." (symbolic links skipped): folders created
// and copied, files copied without replacing any. Returns the files copied.
int CopyFolderTree(const char* from, const char* to);
void AddBuiltInStickyRecords(ImportList* list);
void ScanScriptsForDialogs(ImportList* list, const char* folder);
void ReadScriptDialogs(ImportList* list, const char* path);
// The first record of the key, or null.
const StickyRecord* FindStickyRecord(const ImportList* list, const char* key);
// Reads an old sticky file's items into the preset; returns how many.
int ReadStickyFile(const char* path, WFPreset* target);
void ConvertStickySettings(ImportList* list);
void ConvertOldLayouts(ImportList* list);
int CountSharedItems(ImportList* list, const char* name);
void ImportSummary(ImportList* list, Str* out);
