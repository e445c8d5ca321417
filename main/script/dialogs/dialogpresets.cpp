// Load Preset and Save Preset of the script dialogs.
#include "script/dialogs/dialogpresets.h"

#include <cstring>

#include "panels/preffont.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/dialogs/namedlg.h"
#include "scene/qili.h"
#include "script/dialogthing.h"
#include "script/multiexport.h"
#include "script/scripttoolbar.h"
#include "script/tamsel.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/tooltip.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kLoadPreset = 2566, kSavePreset = 2567;

// Zero stands for no source: a null preset and one without the value both give it.
int64_t SourceId(const WFPreset* p) {
  int64_t id = 0;
  if (p && !p->GetI64("SourcePresetID", &id)) id = 0;
  return id;
}

// Both callers write this after CopyChildrenFrom, so the id set here holds whatever the copy
// brought along.
void SetSourceId(WFPreset* p, int64_t id) { p->PutValue(WFValue::NewI64("SourcePresetID", id)); }

// A child of `f` other than `except` named `name`.
bool NameTakenIn(const WFPreset* f, const char* name, const WFPreset* except) {
  // The exception is compared by pointer, so a preset never clashes with its own name. A null
  // folder has no children and gives false.
  for (int i = 0; f && i < f->ChildCount(); ++i)
    if (f->Child(i) != except && f->Child(i)->name == name) return true;
  return false;
}

void Refreshed(DialogObjectThing* d) {
  d->UpdateTitle();
  if (d->scene) UpdateAllViews(d->scene, 0);
}

// Overwrites the scene's preset of the script with the chosen one, then brings the dialog's
// settings and controls into line with it. Each early return comes before the copy, so a cancelled
// load changes no settings.
void LoadPreset(DialogObjectThing* d) {
  Tamsel* in = d->interp;
  WFPStore* store = TheWFPStore;
  WFPreset* s = in->GetScriptPreset(WFSRC_SCENE, 1);
  if (!s) return;
  const int64_t from = SourceId(s);
  WFPreset* chosen = RunPresetChoiceDialog(store, d->window, in->scriptName, s, nullptr, 0);
  if (!chosen || chosen == PresetChoiceCancelled()) return;
  WFPreset* f = s->parent;
  // Reloading the preset the settings came from keeps their present name. With source 12, choosing
  // 12 skips this block, while choosing 15 takes over the name of 15.
  if (chosen->uid != from) {
    Str name(chosen->name);
    // Asks again until no sibling has the name; cancelling gives up the whole load.
    while (NameTakenIn(f, name, s))
      if (!RunNameDialog(d->window, "Enter unique variant", &name)) return;
    s->SetName(name);
  }
  s->CopyChildrenFrom(chosen, 1, 0);
  // Only a preset from another folder is recorded as the source, not a sibling in the scene's own
  // list.
  if (chosen->parent != f) SetSourceId(s, chosen->uid);
  d->LoadSettings(s);
  d->RefreshControls(-1);
  Refreshed(d);
}

void SavePreset(DialogObjectThing* d) {
  Tamsel* in = d->interp;
  WFPStore* store = TheWFPStore;
  // The controls are read before anything else, so the save includes edits still standing in the
  // window.
  d->ReadControls();
  WFPreset* s = in->GetScriptPreset(WFSRC_SCENE, 1);
  if (!s) return;
  const int64_t from = SourceId(s);
  Str entered(in->scriptName);
  WFPreset* folder = RunSavePresetDialog(store, d->window, in->category, in->scriptName, s, nullptr, &entered);
  if (!folder) return;
  WFPreset* t = store->FindChild(folder, entered, in->scriptName);
  if (!t) {
    MessageBeep(0);
    return;
  }
  const bool exporters = in->category == "Exporters";
  // A preset saved from an exporter's dialog can serve as an export stage.
  if (exporters && !t->FindValuePtr("Exporter name")) {
    t->PutValue(WFValue::NewStr("Exporter name", in->scriptName));
    t->PutValue(WFValue::NewDbl("Multi-export enabled", 1));
    Str spec;
    GetDefaultExportSpec(in->scriptName, &spec);
    t->PutValue(WFValue::NewStr("Tagged Export File", spec));
  }
  WFPreset* f = s->parent;
  if (t->parent == f) {
    // Saved into the scene's own list: it becomes the script's preset.
    t->CopyChildrenFrom(s, 1, 0);
    in->presetId = t->uid;
    SetSourceId(t, 0);
    d->SaveSettings(DialogObjectThing::kSettingsInScene);
  } else {
    // With source 12 and target 15 a copy is made. With source 0 or 15 the scene's own preset is
    // used as it is.
    if (from != 0 && from != t->uid) {
      // The scene's settings came from another preset: a copy takes over.
      WFPreset* copy = s->Copy(1);
      // Tested before the insertion, since afterwards the copy itself would count as a holder of
      // the name.
      const bool clash = NameTakenIn(f, entered, nullptr);
      copy->SetName(entered);
      f->InsertChild(copy, -1);
      in->presetId = copy->uid;
      if (clash) {
        Str path, text;
        copy->GetFullName(&path);
        text.Printf("Warning: new active settings '%s' were created to accommodate this request, but there is "
                    "already a setting with this name. Use the %s to rename either to resolve that conflict.",
                    path.Text(), exporters ? "Multi-Export panel" : "Preset Manager");
        MessageBox(d->window, text, "Warning: preset names need adjustment!", MB_OK);
      }
      // From here on the copy stands in for the scene's preset: it is saved, copied to the target
      // and given the source id.
      s = copy;
    }
    // The dialog's settings are saved before s is copied to the target; the other way round the
    // target could receive older values. A failed save only beeps and the copying goes on.
    if (!d->SaveSettings(DialogObjectThing::kSettingsInScene)) MessageBeep(0);
    t->CopyChildrenFrom(s, 1, 0);
    if (!(s->name == entered.Text())) {
      if (!NameTakenIn(f, entered, nullptr))
        s->SetName(entered);
      else
        MessageBox(d->window,
                   "Warning: the preset has been saved to the new location with the name you specified. However, "
                   "renaming the settings to match the new preset name will conflict with an existing settings with "
                   "that name. No renaming has been performed; you may want to adjust the names to avoid possible "
                   "future confusion.",
                   "Warning: preset names may need adjustment", MB_OK);
    }
    SetSourceId(s, t->uid);
  }
  // The target was just filled from s, so a source id that came with it is cleared: a saved preset
  // starts without a source.
  SetSourceId(t, 0);
  Refreshed(d);
}

}  // namespace

void RunScriptDialogPresetButton(DialogObjectThing* d, int id) {
  if (!d || !d->interp || !d->window || !TheWFPStore) return;
  // Inside the script's run the run's own store change holds the edits.
  WFPStoreUnit unit(id == kLoadPreset ? "Load script settings" : "Save script settings");
  if (id == kLoadPreset) LoadPreset(d);
  if (id == kSavePreset) SavePreset(d);
}

void InstallScriptDialogPresets() {
  TheScriptDialogWindowHooks.presetButton = RunScriptDialogPresetButton;
  TheScriptDialogWindowHooks.tooltips = GiveScriptDialogTooltips;
  TheScriptDialogWindowHooks.opened = AdjustDialogOnOpen;
  // The font is looked up at each call, not at installation, so the hook does not hold on to one
  // handle.
  TheScriptDialogWindowHooks.controlFont = [] { return PrefFont::Get(ThePrefFonts[kUIFont]); };
  ScriptToolbarTipHook = [](HWND button, const char* text) { SetWindowToolTip(button, text, nullptr); };
}
