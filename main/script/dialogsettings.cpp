// A script dialog's confirmed values, kept twice in the preset store: with
// the scene (in the script's own preset, so a multi-export stage carries
// its own) and in the user's most recently used tree, so that a new scene
// starts from the user's last choice.
#include <algorithm>
#include <cstring>
#include <string>

#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/dialogthing.h"
#include "script/tamsel.h"
#include "ui/vucache.h"

namespace {

constexpr int kToolRun = 2;

// Leaves out the separator, which IsNumericDialogKind counts as a number. Separators and buttons
// are in neither group here, so SaveSettings writes nothing for them and LoadSettings leaves them
// alone.
bool StoredAsNumber(int kind) {
  return kind == kDlgInt || kind == kDlgFloat || kind == kDlgCheck || kind == kDlgRadio;
}
bool StoredAsText(int kind) {
  switch (kind) {
    case kDlgOpenFile: case kDlgSaveFile: case kDlgPath: case kDlgString: case kDlgStartRadio:
    case kDlgInfo: case kDlgChoice: case kDlgEditableChoice: case kDlgHidden:
      return true;
    default:
      return false;
  }
}

// The last child of `holder` of the settings type; null when none.
WFPreset* LastOfType(WFPreset* holder, const char* type) {
  for (int i = holder ? holder->ChildCount() - 1 : -1; i >= 0; --i)
    if (holder->Child(i)->type == type) return holder->Child(i);
  return nullptr;
}

}  // namespace

// Script "Grid" with dialog id "size" gives "Grid.size", so two dialogs of one script keep their
// values apart under the same holder.
void DialogObjectThing::SettingsType(Str* out) const {
  out->Printf("%s.%s", interp ? interp->scriptName.Text() : "", idName.Text());
}

WFPreset* DialogObjectThing::SettingsHolder(int destination, bool create) {
  WFPStore* store = TheWFPStore;
  if (!store || !interp) return nullptr;
  if (destination == kSettingsInScene) return interp->GetScriptPreset(WFSRC_SCENE, create ? 1 : 0);
  if (interp->category.IsEmpty()) return nullptr;
  WFPreset* list = store->GetMRUList(create ? interp->category.Text() : nullptr, interp->category);
  return list ? store->FindChildOfType(list, interp->scriptName, interp->scriptName, create ? 0 : 1) : nullptr;
}

DialogValueStore TheDialogValueStore;

void DialogObjectThing::LoadSettings(WFPreset* from) {
  if (!from && TheDialogValueStore.read) {
    TheDialogValueStore.read(this);
    LoadOlderSettings();
    return;
  }
  Str type;
  SettingsType(&type);
  WFPreset* settings = nullptr;
  if (from) {
    settings = LastOfType(from, type);
  } else {
    // The scene's preset wins, and the user's last values are asked for when the scene has none.
    // One preset supplies everything; the two are not merged item by item.
    settings = LastOfType(SettingsHolder(kSettingsInScene, false), type);
    if (!settings) settings = LastOfType(SettingsHolder(kSettingsMostRecent, false), type);
  }
  if (!settings) {
    if (!from) LoadOlderSettings();
    return;
  }
  for (int i = 0; i < items.Count(); ++i) {
    DialogItem& it = *items[i];
    // What the script assigned outranks a stored value. An item the preset does not know keeps the
    // value it had, which in Show and Detach is the default set just before.
    if (it.setByScript || it.name.IsEmpty()) continue;
    const WFValue* v = settings->FindValuePtr(it.name);
    if (!v) continue;
    // A value of the other kind (an item that changed its kind) is left.
    if (v->valuetype == WFVT_dbl && StoredAsNumber(it.kind)) it.value = v->dval;
    if (v->valuetype == WFVT_str && StoredAsText(it.kind)) it.valueText = v->Text() ? v->Text() : "";
  }
}

void DialogObjectThing::LoadOlderSettings() {
  VuState state;
  if (!VuCache::ExamineWindowState(&TheVuCache, &state, kVuScriptDialog, 0, idName)) return;
  for (int i = 0; i < items.Count(); ++i) {
    DialogItem& it = *items[i];
    if (it.setByScript) continue;
    // "tms." id name "." item name, without blanks.
    std::string key = std::string("tms.") + idName.Text() + "." + (it.name.Text() ? it.name.Text() : "");
    // Id "My Grid" and item "Box Width" become "tms.MyGrid.BoxWidth".
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    double number = 0;
    Str text;
    if (state.GetDouble(key.c_str(), &number, 0))
      it.value = number;
    else if (state.GetString(key.c_str(), &text, nullptr))
      it.valueText = text;
  }
  state.End();
}

WFPreset* DialogObjectThing::SaveSettings(int destination) {
  WFPreset* holder = SettingsHolder(destination, true);
  if (!holder || holder->IsLocked()) return nullptr;
  Str type;
  SettingsType(&type);
  // Searched from the end, as LastOfType does, so the preset replaced is the one a load would
  // find. A locked one ends the save before anything has changed.
  for (int i = holder->ChildCount() - 1; i >= 0; --i) {
    if (!(holder->Child(i)->type == type.Text())) continue;
    if (holder->Child(i)->IsLocked()) return nullptr;
    holder->DeleteChild(i);
    break;
  }
  // Title "Grid" is saved as "Grid Settings", but as plain "Grid" for a detached dialog or a tool
  // run. An empty title falls back on the script's name.
  Str name(title.IsEmpty() && interp ? interp->scriptName.Text() : title.Text());
  if (!detached && (!interp || interp->scriptKind != kToolRun)) name.Append(" Settings");
  auto* settings = new WFPreset;
  settings->SetName(name);
  settings->SetType(type);
  for (int i = 0; i < items.Count(); ++i) {
    const DialogItem& it = *items[i];
    const char* tip = nullptr;
    // 1000 + i is the id SetToolTip gives the item's own control, so the item's place in the list
    // links it to its tip. The Browse button's entry, at 4000 + i, is not used.
    for (int t = 0; t < tooltips.Count(); ++t)
      if (tooltips[t]->controlId == 1000 + i) tip = tooltips[t]->text;
    if (StoredAsNumber(it.kind))
      settings->PutValue(WFValue::NewDbl(it.name, it.value, tip));
    else if (StoredAsText(it.kind))
      settings->PutValue(WFValue::NewStr(it.name, it.valueText, tip));
  }
  holder->InsertChild(settings, -1);
  return holder;
}

// Once a write callback is set it takes the place of both presets. Otherwise the two saves are
// independent: a locked holder in the scene does not stop the user's own copy.
void DialogObjectThing::SaveAttributes() {
  if (TheDialogValueStore.write) {
    TheDialogValueStore.write(*this);
    return;
  }
  SaveSettings(kSettingsInScene);
  SaveSettings(kSettingsMostRecent);
}
