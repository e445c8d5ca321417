// The exportable overrides of an export stage: a preset of values named
// after scene items ("Camera01", "Mesh.Ground", "All Lights", ...), each 1
// (export) or 0 (do not export), written into the items' exported flags
// before the stage's exporter runs. Unlisted items keep their flags.
#pragma once

#include "core/base/str.h"

class QilI;
class WFPreset;

// Writes the flags the values of `overrides` ask for. A name that matches
// nothing adds "Nothing named %s!\n" to `messages`, one that matches more
// than one item "Multiple objects named %s!\n" (all of them are set). The
// caller holds the scene change.
void ApplyExportableOverrides(QilI* scene, WFPreset* overrides, Str* messages);

// ---- the two lists of the Multi-Export dialog ----

#include <string>
#include <vector>

// Prefixes of the stored states: exported "👍 ", not exported "👎 ".
extern const char kExportedPrefix[];
extern const char kNotExportedPrefix[];

// The working record of one list: list kind 1 is the Exported list, 0 the
// Not-exported one. Entries whose stored value equals the kind carry this
// list's prefix and come first, those of the other kind carry the other
// prefix, candidates without a stored value are plain names.
struct OverrideListContext {
  QilI* scene = nullptr;
  WFPreset* overrides = nullptr;  // may be null
  int kind = 1;
  std::vector<std::string> out;
  int prefixed = 0;
};

// Fills `ctx->out` with one list (after emptying it); the number of entries
// prefixed with this list's own state.
int BuildOverrideList(OverrideListContext* ctx, int kind);
// Adds one candidate name to the list (see OverrideListContext).
void AddOverrideEntry(OverrideListContext* ctx, const char* name);
// The name behind a list entry: the text without a leading thumb prefix.
std::string OverrideEntryName(const char* entry);

// The stage's override preset ("Exportable" of type "ExportableSettings",
// the last of that type); created when `create` and the store allows it.
WFPreset* FindOverridePreset(WFPreset* stage, bool create);

// The editing commands. Each opens one store step with its own label; a
// locked override preset (or stage, or ancestor) refuses with the alert
// sound and changes nothing, the step still closed.
// Choosing `entry` in list `kind`: stores the kind, or, when it is stored
// already, removes the override.
void ToggleOverrideEntry(WFPreset* stage, int kind, const char* entry);
// The scene's selection into the overrides with value `value`.
void AddSelectionOverrides(QilI* scene, WFPreset* stage, int value);
// The names "+Selected" stores for the current selection: the selected
// meshes, else the selected trackers as owner.tracker, else the single
// selected camera, object, helper, light or flex.
void SelectionOverrideNames(QilI* scene, std::vector<std::string>* out);
// Every 1 becomes 0 and every other value 1, in place.
void SwapOverrides(WFPreset* stage);
// Removes every stored value.
void ClearOverrides(WFPreset* stage);
// Applies the stage's overrides to the scene as one scene step; the
// messages of names that matched nothing or several items. 0 when the stage
// has no override preset (the alert sound plays).
int ApplyStageOverridesNow(QilI* scene, WFPreset* stage, Str* messages);
