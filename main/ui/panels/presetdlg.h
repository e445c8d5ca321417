// Choosing presets from all preset sources: an existing preset of a type to
// load ("Load from an Existing Preset?", dialog 267), the folder a preset is
// saved into ("Save Preset", dialog 268) and a new folder for it ("Create
// New Preset Library Folder", dialog 269). Every preset type uses them: the
// layout manager's layout sets, projects, script dialogs. Presets are only
// read, except for the folder dialog 269 creates (recorded in the store's
// undo, so the caller's open transaction can cancel it). Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

class WFPStore;
class WFPreset;

constexpr int kPresetChoiceDialog = 267, kPresetChoiceList = 2561, kPresetChoiceSource = 2562,
              kPresetChoiceIntro = 2563, kPresetChoiceSkipCancel = 7;
constexpr int kPresetSaveDialog = 268, kPresetSaveList = 2564, kPresetSaveName = 2565,
              kPresetSaveNewFolder = 2569;
constexpr int kPresetFolderDialog = 269;

// "   <ORIGINAL>": the suffix of the preset the replaced one came from.
extern const char kOriginalSuffix[];
// "(locked) ", before locked entries, and after a locked preset's name in
// the preset manager: words every font shows, where a padlock character
// is a box of hex digits without a font that has one.
extern const char kLockPrefix[];

// The answer of the load dialog's Cancel.
inline WFPreset* PresetChoiceCancelled() { return reinterpret_cast<WFPreset*>(-1); }

struct PresetChoice {
  HWND dialog = nullptr;
  WFPStore* store = nullptr;
  Str type;                      // the preset type offered
  WFPreset* replaced = nullptr;  // what the choice replaces or what is saved
  WFPreset* origin = nullptr;    // the preset `replaced` was copied from
  Tab<WFPreset*> shown;          // parallel to the list's lines
  WFPreset* result = nullptr;    // a preset, null (Skip) or -1 (Cancel)
  int skip = 0;
  Tab<WFPreset*> candidates;
};

struct PresetSave : PresetChoice {
  Str folderType;
  Str* name = nullptr;  // proposed name in, entered name out
  Tab<int> isPreset;    // parallel to `shown`: an existing preset of `type`
};

// Every preset of the record's type in the store but the replaced one, and
// the origin from the replaced preset's "SourcePresetID" when none was
// given. Returns the number of candidates.
int PreparePresetChoice(PresetChoice* r);
void ReleasePresetChoice(PresetChoice* r);
// The source of a preset: the index of its top-level ancestor among the
// store root's children; -1 beyond 100 levels or outside the store.
int PresetSourceOf(const WFPreset* p);
// Rebuilds the load list: every candidate, or with a filter other than -1
// only those of that source; OK enabled only with a selection.
void FillChoiceList(PresetChoice* r, HWND dlg, int filter);

// The chosen preset, null for Skip, -1 for Cancel; null at once without a
// dialog when there are no candidates. Without `skip` the buttons read OK
// and Cancel; with it Apply, Skip and Cancel.
WFPreset* RunPresetChoiceDialog(WFPStore* store, HWND parent, const char* type,
                                WFPreset* replaced, WFPreset* origin, int skip);
// The folder under which the caller stores the preset (it finds or creates
// the child itself), `name` holding the entered text; null on Cancel.
WFPreset* RunSavePresetDialog(WFPStore* store, HWND parent, const char* folderType,
                              const char* presetType, WFPreset* saving, WFPreset* origin,
                              Str* name);
