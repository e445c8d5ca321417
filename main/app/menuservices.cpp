// The standard services of the menu commands: processes through
// posix_spawn (never a shell), sends to the main window, the common file
// dialogs, and the subsystems' exporters, folders, batch queue and dialogs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batcher.h"
#include "app/menu.h"
#include "app/sceneinfo.h"
#include "core/base/globals.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/spawn.h"
#include "scene/qili.h"
#include "app/scripttools.h"
#include "scene/shots/shotfilters.h"
#include "script/dialogs/multiexpdlg.h"
#include "script/multiexport.h"
#include "script/scripttoolbar.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "ui/panels/langdlg.h"

bool ChooseOpenFile(HWND owner, const char* title, const char* filter, const char* start, Str* out) {
  char file[4096] = {};
  if (start) std::snprintf(file, sizeof file, "%s", start);
  // One filter of the given name over every file: the readers judge the
  // file afterwards.
  char filters[256] = {};
  const size_t n = std::strlen(filter) < 200 ? std::strlen(filter) : 200;
  std::memcpy(filters, filter, n);
  std::memcpy(filters + n + 1, "*", 2);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  const char* list = ShotFilterList(filter);
  ofn.lpstrFilter = list ? list : filters;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  if (!GetOpenFileName(&ofn)) return false;
  out->Set(file);
  return true;
}

bool ChooseShotFile(HWND owner, Str* path) {
  Str chosen;
  if (!ChooseOpenFile(owner, "Select Image File", "Shot Files", path->Text(), &chosen) || chosen.IsEmpty())
    return false;
  path->Set(chosen.Text());
  return true;
}

namespace {

// The batch copy, the one program started here, works for this one: it
// ends (keeping its work, as at any SIGTERM) when this program does.
int StartProcess(const char* path, const char* const* argv) {
  std::vector<std::string> args{path ? path : ""};
  for (const char* const* a = argv; a && *a; ++a) args.emplace_back(*a);
  int error = 0;
  return SpawnDetached(args, &error, nullptr, /*endsWithUs=*/true) ? 0 : error;
}

void SendToMainWindow(QilI* scene, unsigned msg, int id) {
  if (scene && scene->mainWindow) SendMessage(scene->mainWindow, msg, static_cast<WPARAM>(id), 0);
}

bool ChooseFileDialog(QilI* scene, const char* title, const char* filter, const char* start, Str* out) {
  return ChooseOpenFile(scene ? scene->mainWindow : nullptr, title, filter, start, out);
}

constexpr int kSceneInfoDialog = 183;

void RunSceneInfoDialog(QilI* scene) {
  DialogBoxParam(AppInstance, kSceneInfoDialog, scene->mainWindow, SceneInfoDlgProc, reinterpret_cast<LPARAM>(scene));
}

// Every text of the menu bar and of the right-click menus goes into it.
void WriteLanguageTemplate(QilI* scene) {
  WriteCtpTemplate(scene->mainWindow, scene->mainWindow ? GetMenu(scene->mainWindow) : nullptr,
                   scene->rightClickMenus);
}

}  // namespace

MenuServices StandardMenuServices() {
  MenuServices s;
  s.startProcess = StartProcess;
  s.sendToMain = SendToMainWindow;
  s.chooseFile = ChooseFileDialog;
  s.runScriptMenuCommand = RunScriptMenuCommand;
  s.scriptName = ScriptTitle;
  s.runExporter = RunExporter;
  s.configureMultiExport = OpenMultiExportDialog;
  s.exportAll = RunMultiExport;
  s.runScriptBar = [](QilI* scene, int index) {
    if (index >= 0 && index < ToolbarList.Count()) OpenScriptToolbar(ToolbarList[index]->path, scene, scene->mainWindow);
  };
  s.openFolder = [](int which) { OpenScriptFolder(TheSceneInterface, which); };
  s.openBatchFolder = OpenBatchFolder;
  s.batchSubmit = [](QilI* scene, int mode) { BatchSubmit(scene, mode); };
  s.sceneInfo = RunSceneInfoDialog;
  s.writeLanguageTemplate = WriteLanguageTemplate;
  return s;
}
