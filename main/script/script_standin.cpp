// Stand-ins for the script tools and the command listener: see the header.
#include "script/script_standin.h"

#include "core/folders.h"
#include "core/globals.h"
#include "script/colormapscan_standin.h"
#include "script/lensscan_standin.h"
#include "ui/filedlg.h"
#include "ui/ui_standin.h"

#include <cstdio>
#include <utility>
#include <vector>

void VerifyScripts(ScriptCheck* check) { check->problems = 0; }
INT_PTR CheckScriptsDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
// Only the lens presets and the colour maps are listed so far: kind 0
// empties the lists, 1 scans the system folder and the extra folders, 2 the
// user's script folder.
void ScanScriptFolders(QilI*, int kind) {
  std::vector<LensPreset> presets;
  if (kind == 0) ColorMapFileList.clear();
  if (kind == 1 || kind == 2) presets = CopyLensPresets();
  auto scan = [&](const char* folder) {
    ScanLensPresetFolder(folder, &presets);
    ScanColorMapFolder(folder, kind, &ColorMapFileList);
  };
  if (kind == 1) {
    Str system;
    system.Printf("%s/Contents/Resources/scripts", AppBundlePath ? AppBundlePath : "");
    scan(system);
    for (int i = 0; i < ScriptFolders.Count(); ++i) scan(ScriptFolders[i]);
  } else if (kind == 2) {
    Str user;
    FolderForKind(kScriptsFolderKind, &user);
    scan(user);
  }
  SetLensPresets(std::move(presets));
}
int StartListener(int port, const char*) {
  std::fprintf(stderr, "Quillmere: the command listener is not available yet (port %d).\n", port);
  return 0;
}
int RunToolByName(QilI*, const char*) { return 0; }
void ListenerHoldMainThread(ListenerClient*, int) {}
int TheActiveListenerClients = 0;
int CountActiveListenerClients() { return TheActiveListenerClients; }
int CountConnectedListenerClients() { return 0; }
void RunScriptFile(const char*) {}
void RunPreferenceScript(QilI*, int) {}
int ScriptToolCount() { return 0; }
const char* ScriptToolName(int) { return ""; }
void LaunchParlune(QilI*, int) {}
