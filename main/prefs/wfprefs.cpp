/*
 * Maps numeric preference ids to named values held in preset groups of one store source. The
 * constructor builds the in-memory tables; the scalar getters go through Lookup and give zero or
 * empty text when a value is missing or has another type, while the setters build a new value and
 * hand it to its group. Colours, folders and recently used entries have separate paths, because
 * they are addressed by position or by name instead of by id. Whole preference trees can also be
 * copied or merged from another source. AddToMRUList and ClearMRUList join a store transaction
 * that is already held, or else open and close their own.
 */
#include "prefs/wfprefs.h"

#include <cmath>
#include <climits>
#include <cstring>
#include <ctime>

#include "core/base/assert.h"
#include "prefs/preftables.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"

WFPrefs* TheWFPrefs = nullptr;

// The position in this array is the group index kept in each map entry. The ordinary groups must
// come first and the two list groups last, because kColorGroup and kFolderGroup are computed from
// kPreferenceGroupCount.
const char* const kPrefGroupNames[kPreferenceGroupCount + 2] = {
    "Appearance", "Undo/Redo", "User Interface", "Mouse/Tablet", "Perspective",
    "Image Input", "ARRIRAW", "Blackmagic RAW", "ProRes", "RED RAW", "Meshes", "Tracking",
    "Neural Supervised", "Auto-Tracking", "Planar Tracking", "GeoH Tracking", "RivadAduro",
    "Solver", "Tracker Cleanup", "Fine-tune Trackers", "File New", "File Open", "File Save",
    "File Export", "Image Output", "Parlune", "System", "GPU", "macOS-Specific",
    "Linux-Specific", "Questions Asked", "Spinal Presets",
    // The list groups.
    "User Interface Color Preferences", "Folder Preferences"};

// Callers of GetListString and SetListString address folders by position in this array, and the
// text is the stored value's name. Reordering would make an index refer to another folder;
// renaming would lose sight of the stored path.
const char* const kFolderNames[kFolderNameCount] = {
    "Batch In", "Batch Out", "Image", "Scenes", "Imports", "Exports", "Previews", "Scripts",
    "Phase Library", "Disk Cache", "Mesh Deduplication Area", "ANN Store (obsolete)",
    "Prepset Library (obsolete)", "Mask ML Filename Template"};

namespace {

constexpr char kCurrentName[] = "Current";
constexpr char kCurrentType[] = "CompletePreset";
constexpr char kPreferencesName[] = "Preferences";
constexpr int kColorGroup = kPreferenceGroupCount;       // "User Interface Color Preferences"
constexpr int kFolderGroup = kPreferenceGroupCount + 1;  // "Folder Preferences"

// The preference map's transaction tags.
constexpr char kMRUAddTag[] = "Begin() at Main/wfprefs::895";
constexpr char kMRUClearTag[] = "Begin() at Main/wfprefs::941";
constexpr char kMRUDropTag[] = "Begin() at Main/wfprefs::971";

// Searches the ordinary groups alone, so a table row that names a list group gets -1 and trips the
// assertion in the constructor.
int GroupIndexOf(const char* name) {
  for (int i = 0; i < kPreferenceGroupCount; ++i)
    if (std::strcmp(kPrefGroupNames[i], name) == 0) return i;
  return -1;
}

// A whole number as an int, saturated: a hand-edited file may hold anything.
int ToInt(double d) {
  // NaN has to be caught first: it fails both range comparisons below, and converting it to int is
  // undefined. The range tests come before the cast for the same reason, so 3e9 gives INT_MAX.
  if (std::isnan(d)) return 0;
  d = NearInt(d);
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}


}  // namespace

// Fills tables in memory and does not touch the store, so the object can be built before the store
// is there.
WFPrefs::WFPrefs(int src) : source(src) {
  for (int i = 0; i < kPreferenceGroupCount; ++i) {
    groups.Add(kPrefGroupNames[i]);
    group_count.Add(0);
  }
  // Registers one id. Ids may arrive in any order and with gaps: the map is padded with entries
  // whose group_idx is -1, which later marks an id as undefined. Defining id 5 first, for
  // instance, creates entries 0 to 5 and fills the last. An id defined twice fails the assertion.
  auto define = [this](int id, const char* group, const char* name, const char* tip) {
    int gi = GroupIndexOf(group);
    QM_ASSERT(gi >= 0);
    while (map.Count() <= id) map.Add(Entry{-1, -1, nullptr, nullptr});
    if (!(map[id].group_idx < 0)) AssertFailAt("map[ki].group_idx < 0", __FILE__, __LINE__);
    // The second field is the hint: the number of preferences already defined in this group, which
    // is the value's position if the group is stored in table order.
    map[id] = Entry{static_cast<int16_t>(gi), static_cast<int16_t>(group_count[gi]), name,
                    tip && tip[0] ? tip : nullptr};
    group_count[gi]++;
  };
  for (const PrefTableRow& row : kPrefTable)
    if (row.id >= 0) define(row.id, row.group, row.name, row.tooltip);
  for (const PrefExtraDef& def : kPrefExtraDefs) define(def.id, def.group, def.name, def.tooltip);
  // The order matters: groups holds exactly the ordinary groups here, so the first id gets index
  // kColorGroup and the second kFolderGroup.
  const int lists[2] = {PREF_COLOR, PREF_FOLDERS};
  for (int k = 0; k < 2; ++k) {
    int a0 = lists[k];
    if (!(a0 < map.Count() && map[a0].group_idx < 0))
      AssertFailAt("a0 < map.Count() && map[a0].group_idx < 0", __FILE__, __LINE__);
    // The null name makes the scalar getters and setters treat a list id as having no value of its
    // own.
    map[a0] = Entry{static_cast<int16_t>(groups.Count()), -1, nullptr, nullptr};
    groups.Add(kPrefGroupNames[kPreferenceGroupCount + k]);
  }
  for (const char* name : kFolderNames) folder_names.Add(name);
  // Turns the table round, from colour number to table row. Numbers without a row stay -1, which
  // SetColor tests for.
  for (int j = 0; j < kColorTableRows; ++j) {
    int number = kColorTable[j].number;
    while (colour_rows.Count() <= number) colour_rows.Add(-1);
    colour_rows[number] = j;
  }
}

const WFPrefs::Entry& WFPrefs::EntryOf(int id) const { return map[id]; }

void WFPrefs::Begin(const char* tag) { TheWFPStore->Begin(tag); }
void WFPrefs::Cancel() { TheWFPStore->Cancel(); }

// Goes from the source to its "Current" preset and on to "Preferences". Null when there is no
// store or the source index is out of range.
WFPreset* WFPrefs::PreferencesPreset() {
  WFPStore* store = TheWFPStore;
  if (!store || source < 0 || source >= store->NSource()) return nullptr;
  WFPreset* current = store->FindChild(store->Source(source), kCurrentName, kCurrentType);
  return store->FindChildOfType(current, kPreferencesName, kPreferencesName);
}

WFPreset* WFPrefs::GroupPreset(int groupIdx) {
  WFPreset* prefs = PreferencesPreset();
  if (!prefs) return nullptr;
  const char* name = groups[groupIdx];
  return TheWFPStore->FindChildOfType(prefs, name, name);
}

void WFPrefs::CreateGroups() {
  // The loop covers the two list groups as well, since the constructor appended their names to
  // groups.
  for (int gi = 0; gi < groups.Count(); ++gi) GroupPreset(gi);
}

// Tries the expected position before searching by name. The hint is used only if the group holds
// as many values as the tables define and the name at that position matches, so a reordered or
// incomplete group still resolves correctly through the search. Returns -1 for undefined ids, list
// ids and a null group.
int WFPrefs::FindValueIndex(WFPreset* group, int id) {
  const Entry& e = EntryOf(id);
  if (e.group_idx < 0 || !e.name || !group) return -1;
  if (e.group_idx < kPreferenceGroupCount && group->ValueCount() == group_count[e.group_idx] &&
      e.hint >= 0 && e.hint < group->ValueCount()) {
    const WFValue* v = group->Value(e.hint);
    if (v->name && std::strcmp(v->name, e.name) == 0) return e.hint;
  }
  return group->FindValue(e.name);
}

// The result points at the value inside the group, not at a copy, so it should not be kept across
// a change to that group.
WFValue* WFPrefs::Lookup(int id) {
  const Entry& e = EntryOf(id);
  if (e.group_idx < 0 || !e.name) return nullptr;
  WFPreset* group = GroupPreset(e.group_idx);
  int i = FindValueIndex(group, id);
  return i < 0 ? nullptr : group->Value(i);
}

int WFPrefs::GetInt(int id) {
  const WFValue* v = Lookup(id);
  // Text stored under a numeric preference reads as 0, the same as a missing value.
  return v && v->valuetype == WFVT_dbl ? ToInt(v->dval) : 0;
}

double WFPrefs::GetDouble(int id) {
  const WFValue* v = Lookup(id);
  return v && v->valuetype == WFVT_dbl ? v->dval : 0.0;
}

void WFPrefs::GetString(Str* out, int id) {
  // Emptied first, so a missing or non-text value cannot leave the caller's earlier text in place.
  out->Empty();
  const WFValue* v = Lookup(id);
  if (v && v->valuetype == WFVT_str) out->Set(v->Text());
}

// 4 stands for a number and 5 for text; 0 covers both a missing value and one of another type.
int WFPrefs::GetType(int id) {
  const WFValue* v = Lookup(id);
  if (!v) return 0;
  if (v->valuetype == WFVT_dbl) return 4;
  if (v->valuetype == WFVT_str) return 5;
  return 0;
}

// Takes ownership of value in every case: it is deleted when the group is absent or locked, and
// otherwise passed to the group. Callers must not use it afterwards.
void WFPrefs::StoreValue(int id, WFValue* value) {
  const Entry& e = EntryOf(id);
  WFPreset* group = e.group_idx >= 0 && e.name ? GroupPreset(e.group_idx) : nullptr;
  if (!group || group->IsLocked()) {
    delete value;
    return;
  }
  group->PutValue(value);
}

void WFPrefs::SetInt(int value, int id) { SetDouble(id, static_cast<double>(value)); }

void WFPrefs::SetDouble(int id, double value) {
  const Entry& e = EntryOf(id);
  // Checked before the value is built, because an undefined or list id has no name to give it.
  if (e.group_idx < 0 || !e.name) return;
  StoreValue(id, WFValue::NewDbl(e.name, value, e.tooltip));
}

void WFPrefs::SetString(const char* text, int id) {
  const Entry& e = EntryOf(id);
  if (e.group_idx < 0 || !e.name) return;
  StoreValue(id, WFValue::NewStr(e.name, text ? text : "", e.tooltip));
}

// The colour number is the value's position in the colour group; names play no part in reading. An
// index outside the stored values gives 0.
int WFPrefs::GetColor(int list, int colour) {
  if (list != PREF_COLOR) AssertFailAt("a0 == PREF_COLOR", __FILE__, __LINE__);
  WFPreset* group = GroupPreset(kColorGroup);
  if (!group || colour < 0 || colour >= group->ValueCount()) return 0;
  const WFValue* v = group->Value(colour);
  // Anything but a colour (a hand-edited file) reads as absent.
  if (v->valuetype != WFVT_rgb) return 0;
  // Reads the packed colour that SetColor puts in dval, not the separate channels.
  return ToInt(v->dval);
}

int WFPrefs::ColorCount() {
  WFPreset* group = GroupPreset(kColorGroup);
  return group ? group->ValueCount() : 0;
}

void WFPrefs::SetColor(int rgb, int list, int colour) {
  if (list != PREF_COLOR) AssertFailAt("a0 == PREF_COLOR", __FILE__, __LINE__);
  WFPreset* group = GroupPreset(kColorGroup);
  if (!group || group->IsLocked() || colour < 0 || colour >= colour_rows.Count()) return;
  // Positions must match colour numbers, so gaps are filled with black. With 3 values stored and
  // colour 5 wanted, color_index3 to color_index5 are added, and the last of them is then replaced
  // below.
  while (group->ValueCount() <= colour) {
    Str name;
    name.Printf("color_index%d", group->ValueCount());
    const double black[3] = {0, 0, 0};
    group->AppendValue(WFValue::NewArray(WFVT_rgb, name, black, 3));
  }
  int row = colour_rows[colour];
  if (row < 0) return;
  // The first channel is the lowest byte: 0x030201 splits into 1, 2 and 3.
  const double chans[3] = {static_cast<double>(rgb & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
                           static_cast<double>((rgb >> 16) & 0xFF)};
  WFValue* v = WFValue::NewArray(WFVT_rgb, kColorTable[row].name, chans, 3);
  // GetColor reads the colour back from dval, so the packed number must be stored beside the
  // channels.
  v->dval = static_cast<double>(rgb);
  group->ReplaceValue(colour, v);
}

int WFPrefs::GetListCount(int id) {
  switch (id) {
    case PREF_COLOR:
      // This is the number of colours the tables know; ColorCount gives the number actually
      // stored, which can be smaller.
      return colour_rows.Count();
    case PREF_MRU_FILES:
    case PREF_MRU_EXPORTERS:
    case PREF_MRU_SCRIPTS: {
      // Never created here: a null display name forbids it.
      static const char* const kTypes[] = {"MRUQuillmereFiles", "MRUExporters", "MRUScripts"};
      const char* type = kTypes[id == PREF_MRU_FILES ? 0 : id == PREF_MRU_EXPORTERS ? 1 : 2];
      WFPreset* list = TheWFPStore->GetMRUList(nullptr, type);
      return list ? list->ValueCount() : 0;
    }
    case PREF_FOLDERS: {
      WFPreset* group = GroupPreset(kFolderGroup);
      return group ? group->ValueCount() : 0;
    }
    case 85:
    case 113:
    case 331:
      return 0;
    default:
      AssertFailAt("0", __FILE__, __LINE__);
  }
}

// Uses the same 5 for text as GetType; 3 marks colours.
int WFPrefs::GetListType(int id) {
  if (id == PREF_COLOR) return 3;
  if (id == PREF_MRU_FILES || id == PREF_FOLDERS || id == PREF_MRU_EXPORTERS ||
      id == PREF_MRU_SCRIPTS)
    return 5;
  AssertFailAt("0", __FILE__, __LINE__);
}

namespace {
const char* MRUType(int id) {
  return id == PREF_MRU_FILES ? "MRUQuillmereFiles" : id == PREF_MRU_EXPORTERS ? "MRUExporters" : "MRUScripts";
}
void MRUEntry(int id, int index, Str* out) {
  out->Empty();
  WFPreset* list = TheWFPStore ? TheWFPStore->GetMRUList(nullptr, MRUType(id)) : nullptr;
  // Scripts ask for any index: past either end there is no entry.
  if (!list || index < 0 || index >= list->ValueCount()) return;
  const WFValue* v = list->Value(index);
  // The entry itself is the value's name; its text is the time of use written by AddToMRUList.
  out->Set(v->name);
}
}  // namespace

void WFPrefs::GetListString(Str* out, int id, int index) {
  out->Empty();
  if (id == PREF_MRU_FILES || id == PREF_MRU_EXPORTERS || id == PREF_MRU_SCRIPTS) {
    MRUEntry(id, index, out);
    return;
  }
  if (id != PREF_FOLDERS) AssertFailAt("0", __FILE__, __LINE__);
  // Unlike the recently used lists, where a bad index gives empty text, a folder index out of
  // range is an assertion failure.
  if (!(index >= 0 && index < folder_names.Count()))
    AssertFailAt("a1 >= 0 && a1 < folder_names.Count()", __FILE__, __LINE__);
  WFPreset* group = GroupPreset(kFolderGroup);
  // Looked up by name because the group's order need not follow folder_names: index 2 means
  // "Image" wherever that value is stored.
  const WFValue* v = group ? group->FindValuePtr(folder_names[index]) : nullptr;
  if (v && v->valuetype == WFVT_str) out->Set(v->Text());
}

// For the recently used lists the index is ignored and the text goes to the front. The number
// passed along is the id of the preference that holds that list's maximum length.
void WFPrefs::SetListString(const char* text, int id, int index) {
  switch (id) {
    case PREF_MRU_FILES:
      AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", text, 87);
      return;
    case PREF_MRU_EXPORTERS:
      AddToMRUList("MRU Exporters", "MRUExporters", text, 88);
      return;
    case PREF_MRU_SCRIPTS:
      AddToMRUList("MRU Scripts", "MRUScripts", text, 318);
      return;
    case PREF_FOLDERS: {
      WFPreset* group = GroupPreset(kFolderGroup);
      if (!group || group->IsLocked() || index < 0 || index >= folder_names.Count()) return;
      group->PutValue(WFValue::NewStr(folder_names[index], text ? text : ""));
      return;
    }
    default:
      return;
  }
}

// The name is used as given, without checking it against folder_names.
void WFPrefs::SetFolderPref(const char* name, const char* path) {
  WFPreset* group = GroupPreset(kFolderGroup);
  if (!group || group->IsLocked()) return;
  group->PutValue(WFValue::NewStr(name, path ? path : ""));
}

namespace {
// Does for any source what PreferencesPreset does for the object's own, but expects the store to
// exist.
WFPreset* PreferencesOf(int src) {
  WFPStore* store = TheWFPStore;
  if (src < 0 || src >= store->NSource()) return nullptr;
  WFPreset* current = store->FindChild(store->Source(src), kCurrentName, kCurrentType);
  return store->FindChildOfType(current, kPreferencesName, kPreferencesName);
}

bool HasValueNamed(const WFPreset* p, const char* name) { return p->FindValue(name) >= 0; }

WFPreset* LastChildOfType(WFPreset* p, const char* type) { return p->FindChildByType(type); }

// Preferences that once shared one value name, and so one value: the later
// one now has a name of its own. A group written before the split holds
// only the shared name, whose value stood for both; it is copied under the
// new name so that each keeps what the user had.
struct SharedValueName {
  const char* shared;   // the name both were stored under
  const char* ownName;  // the later preference's name now
};
constexpr SharedValueName kSharedValueNames[] = {
    {"Keep last settings", "Keep last render settings"},  // 454 and 453
};

// `factory`: the built-in group of the same type, whose value gives the
// copy its own tooltip.
void AdoptSharedValueNames(WFPreset* group, const WFPreset* factory) {
  for (const SharedValueName& pair : kSharedValueNames) {
    int old = group->FindValue(pair.shared);
    // An existing value under the new name wins, so running this again changes nothing.
    if (old < 0 || HasValueNamed(group, pair.ownName)) continue;
    // A clone is renamed, not the original, so the shared name keeps its value for the earlier
    // preference.
    WFValue* copy = WFValue::Clone(*group->Value(old));
    copy->SetName(pair.ownName);
    int own = factory->FindValue(pair.ownName);
    copy->SetTooltip(own >= 0 ? factory->Value(own)->tooltip : nullptr);
    group->AppendValue(copy);
  }
}
}  // namespace

int WFPrefs::CopyPreferencesFrom(int from) {
  WFPreset* theirs = PreferencesOf(from);
  WFPreset* mine = PreferencesPreset();
  if (!theirs || !mine || mine->IsLocked()) return 0;
  // Deleting from the end keeps the remaining indices valid.
  for (int i = mine->ChildCount() - 1; i >= 0; --i) mine->DeleteChild(i);
  for (int i = 0; i < theirs->ChildCount(); ++i) mine->InsertChild(theirs->Child(i)->Copy(1), -1);
  return 1;
}

// Brings this source's preferences in line with another's while keeping the values already set
// here. Missing groups are copied whole; groups found only here are left alone, since the loop
// walks the other source's groups. Returns 0 without changes when either side is missing or this
// one is locked.
int WFPrefs::MergePreferencesFrom(int from) {
  WFPreset* theirs = PreferencesOf(from);
  WFPreset* mine = PreferencesPreset();
  if (!theirs || !mine || mine->IsLocked()) return 0;
  for (int g = 0; g < theirs->ChildCount(); ++g) {
    WFPreset* group = theirs->Child(g);
    WFPreset* target = LastChildOfType(mine, group->type);
    if (!target) {
      mine->InsertChild(group->Copy(1), -1);
      continue;
    }
    // Folders are only added to: names unknown to the other source stay.
    if (group->type == kPrefGroupNames[kFolderGroup]) {
      for (int i = 0; i < group->ValueCount(); ++i)
        if (!HasValueNamed(target, group->Value(i)->name))
          target->AppendValue(WFValue::Clone(*group->Value(i)));
      continue;
    }
    if (group->type == kPrefGroupNames[kColorGroup]) {
      // Colours are positional: only those missing at the end are added.
      for (int i = target->ValueCount(); i < group->ValueCount(); ++i)
        target->AppendValue(WFValue::Clone(*group->Value(i)));
      continue;
    }
    // Must run before missing values are appended. Otherwise the other source's value would
    // already occupy the new name, and the user's setting would not be carried over.
    AdoptSharedValueNames(target, group);
    // The index stays put after a deletion, because the next value slides into the freed position.
    for (int i = 0; i < target->ValueCount();) {
      if (!HasValueNamed(group, target->Value(i)->name))
        target->DeleteValue(i);
      else
        ++i;
    }
    // Values are appended at the end, so the order can differ from the tables; the name check in
    // FindValueIndex allows for that.
    for (int i = 0; i < group->ValueCount(); ++i)
      if (!HasValueNamed(target, group->Value(i)->name))
        target->AppendValue(WFValue::Clone(*group->Value(i)));
  }
  return 1;
}

// These three give 0 until TheWFPrefs is set, so callers need no check of their own.
int PrefInt(int id) { return TheWFPrefs ? TheWFPrefs->GetInt(id) : 0; }
double PrefDouble(int id) { return TheWFPrefs ? TheWFPrefs->GetDouble(id) : 0.0; }
int PrefColor(int colour) { return TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, colour) : 0; }

// ---------------------------------------------------------------- MRU lists

void GetMRUSceneFile(int index, Str* out) { MRUEntry(PREF_MRU_FILES, index, out); }
void GetMRUExporter(int index, Str* out) { MRUEntry(PREF_MRU_EXPORTERS, index, out); }
void GetMRUScript(int index, Str* out) { MRUEntry(PREF_MRU_SCRIPTS, index, out); }

// Puts entry at the front of a list, stamped with the current UTC time, trims the list to the
// length held by preference lengthId and saves the user source. A null entry is ignored.
void AddToMRUList(const char* displayName, const char* type, const char* entry, int lengthId) {
  WFPStore* store = TheWFPStore;
  if (!store || !entry) return;
  // A transaction already held belongs to the caller, who also ends it; only one opened here is
  // accepted or cancelled here.
  const bool opened = !store->HoldingHere();
  if (opened) store->Begin(kMRUAddTag);
  const int length = PrefInt(lengthId);
  WFPreset* list = store->GetMRUList(displayName, type);
  if (!list || list->IsLocked()) {
    if (opened) store->Cancel();
    return;
  }
  // Removing the earlier occurrence first moves a repeated entry instead of duplicating it: adding
  // c to a, b, c gives c, a, b.
  int old = list->FindValue(entry);
  if (old >= 0) list->DeleteValue(old);
  char when[64];
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  list->InsertValue(0, WFValue::NewStr(entry, when));
  while (list->ValueCount() > length && list->ValueCount() > 0) list->DeleteValue(list->ValueCount() - 1);
  if (opened) {
    Str label("Update ");
    label.Append(type);
    store->Accept(label);
  }
  Str error;
  store->SaveSource(WFSRC_USER, &error);
}

void DropMRUSceneFile(const char* entry) {
  WFPStore* store = TheWFPStore;
  if (!store) return;
  WFPreset* list = store->GetMRUList(nullptr, "MRUQuillmereFiles");
  if (!list || list->IsLocked()) return;
  store->Begin(kMRUDropTag);
  // A null or unknown entry leaves the list as it is, but the transaction is still accepted, so
  // each Begin here has its end.
  int i = entry ? list->FindValue(entry) : -1;
  if (i >= 0) list->DeleteValue(i);
  store->Accept("Drop old MRU");
}

void ClearMRUList(const char* displayName, const char* type) {
  WFPStore* store = TheWFPStore;
  if (!store) return;
  const bool opened = !store->HoldingHere();
  if (opened) store->Begin(kMRUClearTag);
  WFPreset* list = store->GetMRUList(displayName, type);
  if (list && !list->IsLocked()) {
    for (int i = list->ValueCount() - 1; i >= 0; --i) list->DeleteValue(i);
    if (opened) store->Accept("Clear MRU data");
  } else if (opened) {
    // With no list or a locked one nothing was cleared, so the transaction opened above is
    // cancelled instead of left open.
    store->Cancel();
  }
}
