// Shot setups: image-format presets ("Shot setup" presets in the user
// source's "Current/Shot Setups" folder) holding a shot's aspect, sensor
// width, squeeze, frame rate, rolling-shutter readout and interlace, so
// that shots of one camera are configured with one choice. A shot keeps
// the preset it was configured from in field 288.
#pragma once

#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;
class WFPreset;

constexpr const char* kShotSetupType = "Shot setup";

// The "Shot Setups" folder, created where the store allows unless
// noCreate (inside a store transaction when it may create); null without.
WFPreset* FindShotSetupsFolder(int noCreate = 0);
// The list of the settings dialog: "Apply Image Format Preset", the
// folder's children, "Load preset", "Update preset", "Save As preset".
void FillShotSetupList(std::vector<Str>* out);
// The 1-based position of the shot's linked preset among the folder's
// children; 0 when it is not one of them.
int ShotSetupSelection(QilI* scene, int shot);
// The shot's linked preset (field 288) found by unique id in the store;
// null when it has none or the preset is gone.
WFPreset* LinkedShotSetup(QilI* scene, int shot);
// Copies the preset's values into the shot and links it (inside the
// caller's hold).
void ApplyShotSetup(QilI* scene, int shot, const WFPreset* preset);
// Writes the six values from the shot (inside a store transaction).
void WriteShotSetupValues(QilI* scene, int shot, WFPreset* preset);
// Saves the shot's values under the name in the folder: an existing "Shot
// setup" child of that name is emptied and reused, else a new one is
// appended. Inside a store transaction; null for an empty name or folder.
WFPreset* SaveShotSetup(QilI* scene, int shot, WFPreset* folder, const char* name);
