// The Load Preset and Save Preset buttons of a script's modal dialog: whole
// settings copied between the scene's preset of the script and named
// presets, through the preset choice and save dialogs. Start-up installs
// them into the script dialog window.
#pragma once

class DialogObjectThing;

// Load Preset (2566) or Save Preset (2567) for the dialog's open window.
void RunScriptDialogPresetButton(DialogObjectThing* d, int id);
void InstallScriptDialogPresets();
