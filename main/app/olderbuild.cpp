/*
 * Puts legacy mechanisms in place of the standard ones by filling handler overrides, hook pointers
 * and service tables. InstallOlderBuild does the wiring in one pass, and the small functions
 * before it adapt legacy calls to the signatures those slots take. Most of the legacy code then
 * runs only when a menu command, dialog or scene reaches its slot.
 */
#include "app/olderbuild.h"

#include "app/appentry.h"
#include "app/batcher.h"
#include "app/menu.h"
#include "legacy/layoutmgr.h"
#include "legacy/layoutview.h"
#include "legacy/multiexplist.h"
#include "legacy/multiexprun.h"
#include "legacy/nnevalml.h"
#include "legacy/olderresources.h"
#include "legacy/shotpresets.h"
#include "legacy/stickyvalues.h"
#include "ml/nneval.h"
#include "platform/menu.h"
#include "scene/dialogs/shotdlg.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "script/dialogthing.h"

namespace {

constexpr int kExportMultiple = 40495, kConfigureMultiExport = 40496, kLayoutManager = 40062;

void ConfigureMultiExport(QilI* scene, int) {
  MenuEvent("MultiExportConfig");
  ConfigureMultiExportList(scene, scene->mainWindow);
}

void ExportMultiple(QilI* scene, int) {
  Str errors;
  RunMultiExportList(scene, &errors);
}

void LayoutManager(QilI* scene, int) {
  MenuEvent("LaunchViewManager");
  legacy::RegisterLayoutCanvas();
  legacy::OpenLayoutManager(scene, scene->mainWindow);
}

// Gives the value store a writer that returns nothing; any result of WriteStickyValues is not
// passed on.
void WriteRemembered(const DialogObjectThing& dialog) { WriteStickyValues(dialog); }

// The shot settings dialog reads the preset file the first time it opens.
void OpenShotPresets(HWND dlg) {
  // A load that leaves the store null is tried again at the next opening.
  if (!ShotPresetStore()) LoadShotPresets(dlg);
}

void FillShotPresets(HWND list) { FillShotPresetMenu(list); }

// Finds the item by command id, since FALSE means the id is not a position. The cast is only for
// the structure's non-const field; setting an item reads the text.
void Rename(HMENU menu, int id, const char* text) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
}

// Only the captions change; the ids stay those whose handlers are overridden below.
void OlderMenu(HMENU menu) {
  Rename(menu, kConfigureMultiExport, "Configure Multi-export");
  Rename(menu, kExportMultiple, "Export Multiple");
}

}  // namespace

void InstallOlderBuild() {
  InstallOlderResources();
  OverrideMenuHandler(kConfigureMultiExport, ConfigureMultiExport);
  OverrideMenuHandler(kLayoutManager, LayoutManager);
  ProgramNewSceneHook = legacy::FollowNewScene;
  ProgramSceneOpenedHook = legacy::FollowOpenedScene;
  OverrideMenuHandler(kExportMultiple, ExportMultiple);
  BatchServices batch = StandardBatchServices();
  // Starting from the standard services keeps every other batch entry as it was.
  batch.exportAll = RunMultiExportList;
  InstallBatchServices(batch);
  ProgramMenuHook = OlderMenu;
  TheDialogValueStore = {ReadStickyValues, WriteRemembered};
  TheShotPresetList = {OpenShotPresets, FillShotPresets, SelectMatchingShotPreset, OnShotPresetSelected};
  TheNNDirectLoader = LoadCoreMLNetwork;
}
