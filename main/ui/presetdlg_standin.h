// Stand-ins for the main window's preset dialogs until its panels are
// built: choosing an existing preset of a type (dialog 267) and choosing
// where a new preset goes (dialog 268), each a plain list of full names.
#pragma once

#include "core/str.h"
#include "platform/win32.h"

class WFPStore;
class WFPreset;

constexpr int kPresetChoiceDialog = 267, kPresetChoiceList = 2561, kPresetChoiceSkip = 2562;
constexpr int kPresetSaveDialog = 268, kPresetSaveList = 2564, kPresetSaveName = 2565;

// Every preset of `type` but `leaveOut`, in tree order; null without any.
// OK answers the selected one (with none selected it asks again), "(Skip
// Cancel)" -1, Cancel -1 with flag 0 and null otherwise.
WFPreset* RunPresetChoiceDialog(WFPStore* store, HWND owner, const char* type, WFPreset* leaveOut,
                                WFPreset* preselect, int flag);
// The sources and every preset under them that is not a complete preset
// (the holders); OK answers the selected holder with the typed name left in
// `name`, Cancel null.
WFPreset* RunPresetSaveDialog(WFPStore* store, HWND owner, const char* text, const char* type,
                              WFPreset* current, WFPreset* other, Str* name);
