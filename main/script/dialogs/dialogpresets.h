// What the script dialog window takes from the floor of the program's
// dialogs: the Load Preset and Save Preset buttons of a modal dialog (whole
// settings copied between the scene's preset of the script and named
// presets, through the preset choice and save dialogs) and the tooltips of
// its controls and of the script toolbars' buttons, and the dialog font and
// translation as the window opens. Start-up installs them.
#pragma once

class DialogObjectThing;

// Load Preset (2566) or Save Preset (2567) for the dialog's open window.
void RunScriptDialogPresetButton(DialogObjectThing* d, int id);
// Every tooltip row of the dialog whose control exists, translated where
// the user-interface table has the row's key with the same original text.
void GiveScriptDialogTooltips(DialogObjectThing* d);
void InstallScriptDialogPresets();
