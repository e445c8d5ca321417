// Projects: complete presets ("CompletePreset") anywhere in the store that
// the user's and the scene's "Current" settings are loaded from and saved
// back into. Each Current names the project it came from in four values
// ("Project Name", "Project Path", "Project UID", "Short Project Name").
// The project dialog (270) loads, saves and saves as. Main thread only.
#pragma once

#include "core/base/win32.h"
#include "ui/panels/tooltip.h"

class WFPreset;

enum {
  kProjectDialog = 270,
  kProjLoad = 2571,
  kProjSave = 2572,
  kProjSaveAs = 2573,
  kProjTagManager = 2583,
  kProjUserName = 2574,
  kProjUserShort = 2575,
  kProjUserPath = 2576,
  kProjSceneName = 2577,
  kProjSceneShort = 2578,
  kProjScenePath = 2579,
};

// The dialog's tooltip table, also entered as "projctrl" among the
// program's control-text tables.
extern const ToolTipRow kProjectTips[];

// Puts the four project values on `target` (inside a transaction).
void SetProjectInfo(WFPreset* target, WFPreset* project, const char* shortName);
// Follows the project a Current names (by path, else by uid) and brings its
// name, path and uid up to date; opens a transaction only when none is
// open. An empty "Project Path" counts as absent: it would name the root;
// so does a "Project UID" that is not a uid.
void UpdateProjectSourceInfo(WFPreset* current);
// Carries a project's content from one complete preset into another
// (inside a transaction).
void CopyProjectInto(WFPreset* source, WFPreset* destination);
void RefreshProjectDialog(HWND dialog);
INT_PTR ProjectDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
