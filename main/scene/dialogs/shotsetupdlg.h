// The shot setup list's commands of the shot settings dialog: a setup
// loaded through the preset chooser, the shot's linked preset updated from
// the shot, and the shot's values saved as a setup of a chosen folder.
// Main thread, while the dialog is open.
#pragma once

struct ShotSettings;

// Applies the chosen "Shot setup" preset as one change "Preset
// configuration"; nothing when there is none or the chooser is left.
void LoadShotSetup(ShotSettings* r);
// Overwrites the linked preset's six values after the user agreed, as the
// store change "Update preset"; without a linked preset, SaveShotSetupAs.
void UpdateShotSetup(ShotSettings* r);
// Saves the shot's values under the entered name in the chosen folder
// (a same-named setup is reused) and links the shot to it; a cancelled
// dialog or an empty name leaves the store as it was.
void SaveShotSetupAs(ShotSettings* r);
