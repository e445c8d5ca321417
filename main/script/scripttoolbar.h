// Script toolbars: a ".tbi" file in a script folder lists one button per
// line, each naming an importer, tool or exporter script, another toolbar
// or a main-menu command by text. The command is looked up when the button
// is clicked, so a rescan of the script folders never makes a button run
// another script.
#pragma once

#include <functional>
#include <string>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;
struct ScriptEntry;

struct ToolbarButton {
  Str label;
  Str command;
};

class ScriptToolbar {
public:
  explicit ScriptToolbar(QilI* scene) : scene(scene) {}
  ~ScriptToolbar();
  ScriptToolbar(const ScriptToolbar&) = delete;
  ScriptToolbar& operator=(const ScriptToolbar&) = delete;

  // 1 when the file opens and its first line is "//TOOLBAR " with a title;
  // the entries are read in file order. Other lines that are neither
  // comments nor entries are shown ("Unknown toolbar specification") and
  // skipped. A read that fails is said and gives 0, the toolbar as it was.
  static int ReadFile(ScriptToolbar* toolbar, const char* path);

  QilI* scene;
  Str title;
  Tab<ToolbarButton*> buttons;  // owned
  HWND window = nullptr;
};

// base + the index of the first entry titled exactly `command`, with its
// path and menu path; -1 when none.
int FindCatalogueCommand(const Tab<ScriptEntry*>& list, const char* command, int base, Str* path,
                         Str* menuPath);
// Visits the menu's commands depth first in menu order: each plain text
// item with an id among the fixed commands (40000 to 41999) or the
// safe-area items (51100 to 51199), with its path ("Menu|Item", without
// "&" and shortcuts). A visitor returning true ends the walk.
using MenuCommandVisitor = std::function<bool(const std::string& path, int id)>;
void WalkMenuCommands(HMENU menu, const MenuCommandVisitor& visit);
// The id of the first menu item whose path ("Menu|Item", without "&" and
// shortcuts) is `command`; -1 when none.
int FindMenuCommand(const char* command, HMENU menu);
// The command id a button's text names now: importers, tools, exporters,
// toolbars, then the menu. -1 when nothing has that name.
int ResolveToolbarCommand(QilI* scene, const char* command, Str* path, Str* menuPath);
// A click: resolves the command and posts it to the main window; a
// command that names nothing shows "Script not found". 1 when posted.
int RunToolbarCommand(QilI* scene, const char* command);

// The toolbar dialog template.
constexpr int kScriptToolbarDialog = 201;
// Control id of button i of a toolbar window.
constexpr int kToolbarButtonBase = 1000;
// Reads the toolbar file and opens its floating window, kept above the
// others; null when the file is missing or unusable. Commands that name
// nothing are reported ("Script not found") and get no button.
HWND OpenScriptToolbar(const char* path, QilI* scene, HWND parent);
// Gives a toolbar button its tooltip; the tooltips live above this floor,
// so start-up installs it (null: no tooltips).
extern void (*ScriptToolbarTipHook)(HWND button, const char* text);
// Opens the toolbar of that title from the script catalogue, as a view
// state asks: 1 opened, 0 listed but its file did not read, -1 unknown.
int OpenScriptToolbarByTitle(QilI* scene, const char* title);
