/*
 * Carries shot setup values between a shot and the presets of TheWFPStore, in either direction.
 * Reading a preset changes the scene; writing one changes the store, and saving under a name then
 * changes the scene as well, to link the shot to the result. Scene and store each have their own
 * Begin and Accept, so a completed save leaves one change in each.
 */
#include "scene/dialogs/shotsetupdlg.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotopen.h"
#include "scene/shotsetup.h"
#include "ui/panels/presetdlg.h"
#include "ui/viewrefresh.h"

void LoadShotSetup(ShotSettings* r) {
  if (!TheWFPStore) return;
  WFPreset* linked = LinkedShotSetup(r->scene, r->shot);
  WFPreset* chosen = RunPresetChoiceDialog(TheWFPStore, r->dialog, kShotSetupType, nullptr, linked, 0);
  // The chooser can answer with null or with its cancelled marker; both leave before Begin, so no
  // empty change is opened.
  if (!chosen || chosen == PresetChoiceCancelled()) return;
  r->scene->Begin(QM_BEGIN_TAG);
  ApplyShotSetup(r->scene, r->shot, chosen);
  r->scene->Accept("Preset configuration");
}

void UpdateShotSetup(ShotSettings* r) {
  WFPreset* linked = LinkedShotSetup(r->scene, r->shot);
  if (!linked) return SaveShotSetupAs(r);
  Str name;
  linked->GetFullName(&name);
  char text[600];
  std::snprintf(text, sizeof text, "About to update (overwrite) the original preset (%s).", name.Text());
  HWND owner = r->dialog ? GetParent(r->dialog) : r->owner;
  if (MessageBox(owner, text, "Quillmere", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WriteShotSetupValues(r->scene, r->shot, linked);
  TheWFPStore->Accept("Update preset");
}

void SaveShotSetupAs(ShotSettings* r) {
  if (!TheWFPStore) return;
  WFPreset* linked = LinkedShotSetup(r->scene, r->shot);
  Str name(linked ? linked->name.Text() : "");
  // Opened before the dialog runs, so the single Cancel below covers every store write from here
  // to a refused or failed save.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* folder =
      RunSavePresetDialog(TheWFPStore, r->dialog, "Shot Setups", kShotSetupType, linked, nullptr, &name);
  WFPreset* saved = folder && !name.IsEmpty() ? SaveShotSetup(r->scene, r->shot, folder, name.Text()) : nullptr;
  if (!saved) {
    TheWFPStore->Cancel();
    return;
  }
  TheWFPStore->Accept("Save shot preset");
  int64_t uid = saved->uid;
  r->scene->Begin(QM_BEGIN_TAG);
  r->scene->Set(DT_LONG, &uid, 8, A_SHOT, r->shot, ShotF::OriginalPresetId);
  r->scene->Accept("Update shot's original preset");
  UpdateAllViews(r->scene, 0);
}
