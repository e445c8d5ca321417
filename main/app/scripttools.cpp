// The script tools wired into the program: the lower floors' script hooks,
// the runners' dialogs and messages, folder resolution, the script menus and
// the keyboard actions of the catalogue.
#include "app/scripttools.h"

#include <string>
#include <vector>

#include "app/appentry.h"
#include "core/base/globals.h"
#include "ml/mlscript.h"
#include "platform/menu.h"
#include "scene/qili.h"
#include "script/catalogcalls.h"
#include "script/dialogs/dialogpresets.h"
#include "script/dialogs/scripttitles.h"
#include "script/filetags.h"
#include "script/listenersnoop.h"
#include "script/scripthooks.h"
#include "script/tmscatalog.h"
#include "script/dialogs/tidyupdlg.h"
#include "script/tmsdrive.h"
#include "script/veriscript.h"
#include "ui/filedlg.h"
#include "ui/keymgr.h"
#include "ui/menuinit.h"

namespace {

constexpr UINT kIdmExportAgain = 40048;
constexpr UINT kIdmImportShot = 40010;
constexpr UINT kIdmUserScripts = 40318;
constexpr int kScriptBarsPosition = 3;

// The catalogue generation the menus were last built from; it starts at -1 so that the first build
// does not depend on a stored value.
int gBuiltGeneration = -1;

// The submenu of `menu` that holds the item `id` itself.
HMENU SubmenuWithItem(HMENU menu, UINT id) {
  // GetSubMenu gives null for plain items, which are passed over. The comparison with sub accepts
  // only a menu that holds the item directly, not one that has it deeper down.
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (HMENU sub = GetSubMenu(menu, i))
      if (FindMenuWithTag(sub, id) == sub) return sub;
  return nullptr;
}

void BuildScriptMenus(QilI*, HMENU bar) {
  if (gBuiltGeneration == ScriptCatalogGeneration()) return;
  HMENU importMenu = nullptr, exportMenu = nullptr;
  // Both menus are looked up afresh for each top menu, so when the loop stops at the export item,
  // the import menu comes from that same top menu or is null.
  for (int i = 0; i < GetMenuItemCount(bar) && !exportMenu; ++i) {
    HMENU top = GetSubMenu(bar, i);
    if (!top) continue;
    importMenu = SubmenuWithItem(top, kIdmImportShot);
    exportMenu = SubmenuWithItem(top, kIdmExportAgain);
  }
  HMENU scriptMenu = FindMenuWithTag(bar, kIdmUserScripts);
  HMENU barsMenu = scriptMenu ? GetSubMenu(scriptMenu, kScriptBarsPosition) : nullptr;
  RebuildScriptMenus(exportMenu, importMenu, scriptMenu, barsMenu);
  // Stored only after the rebuild, so later calls return at once until the catalogue's generation
  // changes.
  gBuiltGeneration = ScriptCatalogGeneration();
}

// Holds pointers to the entries' own title texts, not copies, so it must not outlive the entries
// or a change of their titles.
struct Titles {
  explicit Titles(const Tab<ScriptEntry*>& list) {
    for (int i = 0; i < list.Count(); ++i) texts.push_back(list[i]->title.Text());
  }
  // The result points into this object's vector and is valid only while the object lives;
  // RegisterScriptActions therefore keeps its three lists in named locals until the refresh
  // returns.
  ScriptNames Names() const { return {texts.data(), static_cast<int>(texts.size())}; }
  std::vector<const char*> texts;
};

}  // namespace

void RegisterScriptActions() {
  const Titles exporters(ExporterList), importers(ImporterList), tools(ToolList);
  TheKeyMgr.RefreshScriptActions(exporters.Names(), importers.Names(), tools.Names());
}

bool ScriptTitle(int kind, int index, Str* out) {
  // Kind 0 means exporters and 1 importers; any other value means tools. An index outside the list
  // returns false and leaves the output untouched.
  const Tab<ScriptEntry*>& list = kind == 0 ? ExporterList : kind == 1 ? ImporterList : ToolList;
  if (index < 0 || index >= list.Count()) return false;
  *out = list[index]->title;
  return true;
}

void InstallScriptTools() {
  ScriptToolHooks hooks;
  hooks.runToolByName = RunToolByName;
  hooks.runScriptFile = RunScriptFile;
  hooks.runPreferenceScript = RunPreferenceScript;
  hooks.toolCount = [] { return ToolList.Count(); };
  // An index out of range gives an empty name, so a caller whose count has gone stale does not
  // read past the list.
  hooks.toolName = [](int i) { return i >= 0 && i < ToolList.Count() ? ToolList[i]->title.Text() : ""; };
  InstallScriptToolHooks(hooks);
  ScriptTidyUpDialog = ShowScriptTidyUp;
  InstallScriptDialogPresets();
  ScriptTitleTranslation = TranslateScriptTitle;
  // Starts from the standard services and replaces three of them; the rest stay as they were
  // supplied.
  ScriptRunServices run = StandardScriptRunServices();
  run.updateTitle = UpdateMainTitle;
  run.launchParlune = LaunchParlune;
  run.launchPythonTool = LaunchPythonTool;
  InstallScriptRunServices(run);
  CountActiveListenerClientsHook = CountActiveListenerClients;
  // A rules file goes to the snooping assistants as a note of its own.
  QueueParluneRulesHook = [](const char* path) { ListenerBroadcastNote(0, nullptr, kNoteRunRules, path ? path : ""); };
  // Reads TheSceneInterface when the hook is called, not when it is installed, so folders resolve
  // against the scene current at that moment.
  ResolveFolderPathHook = [](Str* folder) { return ResolveFolderPath(TheSceneInterface, folder); };
  InstallScriptMenuBuilder(BuildScriptMenus);
  InstallSceneCatalogCalls();
  InstallSceneMLCalls();
}
