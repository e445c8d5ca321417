// The Script Bar Manager: a modeless dialog that makes, copies, renames and
// deletes script toolbars and edits their buttons from the tool catalogue.
// Every change is written to the toolbar's file at once and an open toolbar
// window is reopened to show it. Each manager keeps its own copies: several
// may be open, and none sees the others' changes. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/win32.h"
#include "panels/scriptbarfile.h"

class QilI;
class ScriptToolbar;

constexpr int kScriptBarManagerDialog = 203;

enum : int {
  IDC_SCAR_SBUNAME = 1900,
  IDC_SCAR_SBFNAME = 1901,
  IDC_SCAR_SCNEW = 1902,
  IDC_SCAR_SCSAVEAS = 1903,
  IDC_SCAR_SCDELETE = 1904,
  IDC_SCAR_SCCHGNAME = 1905,
  IDC_SCAR_TLIST = 1906,
  IDC_SCAR_TUP = 1907,
  IDC_SCAR_TDOWN = 1908,
  IDC_SCAR_TREMOVE = 1909,
  IDC_SCAR_TUNAME = 1910,
  IDC_SCAR_TFNAME = 1911,
  IDC_SCAR_TADD = 1912,
  IDC_SCAR_LAUNCH = 1913,
  IDC_SCAR_FIND = 1914,
};

struct ManagedToolbar {
  std::unique_ptr<ScriptToolbar> bar;
  std::string file;
};

struct ScriptToolbarManager {
  QilI* scene = nullptr;  // its main window, menu and floating windows
  std::vector<ToolCatalogueEntry> catalogue;
  std::vector<ManagedToolbar> toolbars;
  int selectedToolbar = -1;
  int selectedButton = -1;
  HWND tooltipWindow = nullptr;
};

// Reads the scan's toolbars and builds the catalogue, then opens the
// dialog; null when it could not be made.
HWND CreateScriptToolbarManager(QilI* scene, HWND parent);
INT_PTR ScriptToolbarManagerProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The manager of an open dialog, or null.
ScriptToolbarManager* ScriptToolbarManagerOf(HWND dialog);
