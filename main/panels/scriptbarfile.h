// The script bar manager's side of the ".tbi" files: writing a toolbar
// back, and the catalogue of everything a button can run (tool scripts,
// toolbars, exporters, importers and the main menu's commands) under the
// names the files store. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"

class ScriptToolbar;

struct ToolCatalogueEntry {
  std::string name;   // what a button's target must equal
  std::string label;  // kind word, "- " and the name, as listed
  std::string file;   // the script's path, or "[menu]"
};

// Writes "//TOOLBAR name" and one "\"label\" \"target\"" line per button
// to `path` through a temporary file, so a failed write leaves the old file
// whole. A failure is reported ("Error: could not write file. Save
// elsewhere") over `owner`; the toolbar keeps its content. True on success.
bool WriteScriptToolbar(const ScriptToolbar& toolbar, const char* path, HWND owner);
// Tools, toolbars, exporters and importers from the script scan, each group
// sorted by label, then the menu commands of `mainWindow`'s menu bar in menu
// order.
std::vector<ToolCatalogueEntry> BuildToolCatalogue(HWND mainWindow);
// The id of the first plain text item, depth first, whose raw text after
// any leading "*" equals `text` exactly; -1 when none.
int FindMenuCommandByText(HMENU menu, const char* text);
// The name after its first "|" (a menu command without its top menu), or
// the whole name.
std::string DefaultButtonLabel(const ToolCatalogueEntry& entry);
