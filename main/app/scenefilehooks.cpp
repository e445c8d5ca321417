// What the scene files call up into: the view state a save stores and an
// open restores, and the importers of mesh files.
#include "app/appentry.h"

#include "interchange/fbximport_standin.h"
#include "mesh/meshgeom_standin.h"
#include "panels/prefsui_standin.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "ui/vucache_standin.h"

namespace {

void ResetOpenedSceneViewports(QilI* scene, int fromPrefs) { ResetSceneViewportSettings(nullptr, scene, fromPrefs); }

// The room that shows the panel becomes the scene's room; there are no
// floating windows to close yet.
void ChangeRoomForPanel(QilI* scene, int panel, int) {
  RoomMgr rooms(scene, -1);
  const int room = rooms.FindRoomByPanel(panel);
  if (room >= 0) scene->roomIndex = room;
}

ViewStateHook MainWindowViewState() {
  ViewStateHook hook;
  hook.resetViewportSettings = ResetOpenedSceneViewports;
  hook.changeRoomForPanel = ChangeRoomForPanel;
  return hook;
}

}  // namespace

void InstallSceneFileHooks() {
  // Until the view cache keeps windows of its own, the main window is the
  // one window whose state a save stores.
  InstallSceneSaveHook({SaveInterfaceState});
  InstallViewStateHook(MainWindowViewState());
  InstallMeshImporters({ImportDXFMesh, ImportOBJMesh, ImportFBXFile, ImportLidarPoints});
}
