// The preference map: typed access to the numbered preferences of one
// source. A preference is a value in a group preset of the source
// (source, "Current", "Preferences", group); the map knows each id's group,
// value name and tooltip (preftables.h). A missing preference reads as 0,
// 0.0 or the empty text; setters skip undefined ids, locked groups and
// groups that cannot be had, silently. Setters run inside a store
// transaction or in no-undo mode. One map serves the whole run: TheWFPrefs,
// for the user source.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "prefs/prefids.h"

class WFPreset;
class WFValue;

constexpr int kPreferenceGroupCount = 32;  // ordinary groups; then the two list groups
extern const char* const kPrefGroupNames[kPreferenceGroupCount + 2];
constexpr int kFolderNameCount = 14;
extern const char* const kFolderNames[kFolderNameCount];

class WFPrefs {
public:
  // Builds the map for a source; reads no preset.
  explicit WFPrefs(int source);
  ~WFPrefs() = default;

  // Creates, when missing, "Current", "Preferences" and all 34 group
  // presets. Inside a transaction or in no-undo mode.
  void CreateGroups();

  // The store's Begin and Cancel; preference changes close with
  // WFPStore::Accept.
  void Begin(const char* tag);
  void Cancel();

  // Getters (no transaction needed). A value of another type than the
  // preference's, as a hand-edited file may hold, reads as absent; GetInt
  // rounds a number that is not whole.
  int GetInt(int id);
  double GetDouble(int id);
  void GetString(Str* out, int id);
  int GetType(int id);  // 4 number, 5 text, 0 none
  int FindValueIndex(WFPreset* group, int id);

  // Setters. Note the argument orders.
  void SetInt(int value, int id);
  void SetDouble(int id, double value);
  void SetString(const char* text, int id);

  // Colours: `list` must be PREF_COLOR. 0x00BBGGRR; 0 when absent.
  int GetColor(int list, int colour);
  void SetColor(int rgb, int list, int colour);
  // The number of colours the colour list holds.
  int ColorCount();

  // List preferences 0, 8, 15, 33, 319 (85, 113, 331: always empty).
  int GetListCount(int id);
  int GetListType(int id);
  void GetListString(Str* out, int id, int index);
  void SetListString(const char* text, int id, int index);
  void SetFolderPref(const char* name, const char* path);

  // Replace or merge the preference groups of this map's source with those
  // of source `from`. 0 when either "Preferences" is missing or this one is
  // locked; 1 otherwise.
  int CopyPreferencesFrom(int from);
  int MergePreferencesFrom(int from);

  // The group preset of a group index, found (and created where allowed).
  WFPreset* GroupPreset(int groupIdx);
  WFPreset* PreferencesPreset();

  struct Entry {
    int16_t group_idx;  // -1: the id is not defined
    int16_t hint;       // expected position of the value in its group
    const char* name;   // static; null for list preferences
    const char* tooltip;
  };

  // Fields, in order.
  int source;
  Tab<Entry> map;
  Tab<const char*> groups;
  Tab<int> group_count;
  Tab<int> colour_rows;  // colour number -> colour table row, -1 when none
  Tab<const char*> folder_names;

private:
  const Entry& EntryOf(int id) const;
  // The preference's value in its group preset, or null (absent).
  WFValue* Lookup(int id);
  // Stores a new value (owned by the call) by PutValue, or destroys it when
  // the group cannot be had or is locked.
  void StoreValue(int id, WFValue* value);
};

extern WFPrefs* TheWFPrefs;

// Shortcuts through TheWFPrefs (0 / 0.0 while it is null).
int PrefInt(int id);
double PrefDouble(int id);
int PrefColor(int colour);

// The recent-item lists, newest first, kept in the user source.
void GetMRUSceneFile(int index, Str* out);
void GetMRUExporter(int index, Str* out);
void GetMRUScript(int index, Str* out);
// Puts an entry on top of a list (trimmed to the length preference) and
// saves the user source; opens its own transaction when none is open.
void AddToMRUList(const char* displayName, const char* type, const char* entry, int lengthId);
// Outside a transaction only.
void DropMRUSceneFile(const char* entry);
void ClearMRUList(const char* displayName, const char* type);
