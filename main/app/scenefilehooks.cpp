// What the scene files call up into: the view state a save stores and an
// open restores, and the importers of mesh files; and the room changes and
// camera views the panel carrier asks for.
#include "app/appentry.h"

#include "camview/camview_standin.h"
#include "interchange/fbximport_standin.h"
#include "mesh/meshgeom_standin.h"
#include "panels/prefsui_standin.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "ui/carrier.h"
#include "ui/toptabber.h"
#include "ui/viewrefresh.h"
#include "ui/vucache_standin.h"
#include "ui/winlayout.h"

namespace {

void ResetOpenedSceneViewports(QilI* scene, int fromPrefs) { ResetSceneViewportSettings(nullptr, scene, fromPrefs); }

// The room that shows the panel becomes the scene's room; there are no
// floating windows to close yet.
void ChangeRoomForPanel(QilI* scene, int panel, int) {
  RoomMgr rooms(scene, -1);
  const int room = rooms.FindRoomByPanel(panel);
  if (room >= 0) scene->roomIndex = room;
}

// A panel's menu command outside FLOAT_MANY: the room that shows the panel
// becomes the scene's room and, as a room change does, its panel opens.
// The rooms keep no layouts of their own yet.
void ChangeRoomForPanelCommand(QilI* scene, int panel) {
  ChangeRoomForPanel(scene, panel, 0);
  CarrierOpenPanel(scene, panel, -1);
}

bool PanelOpen(QilI* scene) { return scene->currentPanelWindow != nullptr; }

// After a scene's view state is restored: the title, the layout, the room
// tabs and every view.
void RefreshInterface(QilI* scene) {
  UpdateMainTitle(scene);
  LayoutMainWindow(scene, nullptr);
  UpdateRoomTabs(scene);
  UpdateAllViews(scene, 0);
}

ViewStateHook MainWindowViewState() {
  ViewStateHook hook;
  hook.panelOpen = PanelOpen;
  hook.closePanel = CarrierClosePanel;
  hook.resetViewportSettings = ResetOpenedSceneViewports;
  hook.changeRoomForPanel = ChangeRoomForPanel;
  hook.refreshInterface = RefreshInterface;
  return hook;
}

}  // namespace

void InstallSceneFileHooks() {
  // Until the view cache keeps windows of its own, the main window is the
  // one window whose state a save stores.
  InstallSceneSaveHook({SaveInterfaceState});
  InstallViewStateHook(MainWindowViewState());
  InstallCarrierHooks({ChangeRoomForPanelCommand, FindCamViews, LayoutMainWindow, UpdateRoomTabs});
  InstallMeshImporters({ImportDXFMesh, ImportOBJMesh, ImportFBXFile, ImportLidarPoints});
}
