// What the scene files call up into: the view state a save stores and an
// open restores, and the importers of mesh files; and the room changes and
// camera views the panel carrier asks for.
#include "app/appentry.h"

#include <vector>

#include "camview/camview.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "duzeruzur/vtxcache.h"
#include "interchange/filmimp.h"
#include "mesh/data/gmcache.h"
#include "mesh/dxfread.h"
#include "mesh/dialogs/lidardlg.h"
#include "mesh/objread.h"
#include "panels/crashreport.h"
#include "panels/planaroptions.h"
#include "panels/roomgr.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/viewstate.h"
#include "script/listenerlaunch.h"
#include "script/listener.h"
#include "script/scripttoolbar.h"
#include "script/tmsdrive.h"
#include "ui/carrier.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/toptabber.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "tracker/panels/advfeat.h"
#include "ui/vudisplays.h"
#include "ui/winlayout.h"

namespace {

// Every open view drops the OpenGL mesh data it holds (a quad view passes
// the message on to its panes); a copy of the list, since a view may
// register or leave while it answers.
void DropViewsMeshGLData(QilI* scene) {
  std::vector<HWND> views;
  for (int i = 0; i < scene->viewWindows.Count(); ++i) views.push_back(scene->viewWindows[i]);
  for (HWND view : views)
    if (IsWindow(view)) SendMessage(view, WMU_DROPGLMESHES, 0, 0);
}

void ResetOpenedSceneViewports(QilI* scene, int fromPrefs) {
  VuCache::LoadSceneViewState(&TheVuCache, scene, fromPrefs);
}

// Every open window writes its view state. A main window whose view state
// names it was among them and wrote its keys on that message; without one
// (no window, or batch runs) they are written here.
void SaveAllWindowState(QilI* scene) {
  VuCache::SaveAllWindowStates(&TheVuCache);
  if (!VuCache::IsWindowKindOpen(nullptr, kVuMainWindow, 0)) SaveInterfaceState(scene);
}

void CloseFloatingWindows(QilI* scene) { VuCache::CloseAllFloatingWindows(&TheVuCache, scene); }

// The scene's interface is set up: the floating windows come back.
void RelaunchFloatingWindows(QilI* scene) { VuCache::LaunchFloatingWindows(&TheVuCache, scene); }

int ImportOBJ(QilI* scene, const char* path, int* mesh, int option) { return ReadOBJ(scene, path, mesh, option) ? 1 : 0; }

void Breadcrumb(const char* category, int menuId) { AddUIBreadcrumb(category, menuId); }

// A view state that had the assistant open starts it again, unless a
// verified assistant is already there.
void OpenAssistant(QilI* scene) {
  if (CountActiveListenerClients() == 0) LaunchParlune(scene, 0);
}

// A scene saved with a tool's detached dialog open runs the tool again,
// which opens its dialog anew; a tool no longer installed is unknown.
int OpenToolScriptFromViewState(QilI* scene, const char* name) { return RunToolByName(scene, name) ? 1 : -1; }

VuOpeners FloatingOpeners() {
  VuOpeners openers;
  openers.openAdvancedFeatures = OpenAdvancedFeaturesFromViewState;
  openers.openContentView = CarrierOpenPanel;
  openers.openScriptBar = OpenScriptToolbarByTitle;
  ThePlanarScriptBarOpener = OpenScriptToolbarByTitle;
  openers.openToolScript = OpenToolScriptFromViewState;
  openers.openAssistant = OpenAssistant;
  openers.breadcrumb = Breadcrumb;
  return openers;
}

// An opened scene enters the room that shows its panel (the one it was
// saved in when that shows it), its layout built and drawn; there are no
// floating windows to close yet.
void ChangeRoomForPanel(QilI* scene, int panel, int) {
  RoomMgr rooms(scene, -1);
  rooms.ChangeRoom(RoomShowingPanel(scene, panel), 0);
}

// A panel's menu command outside FLOAT_MANY: the scene enters the room that
// shows the panel; without one the panel alone opens.
void ChangeRoomForPanelCommand(QilI* scene, int panel) {
  RoomMgr rooms(scene, -1);
  const int room = rooms.FindRoomByPanel(panel);
  if (room >= 0)
    rooms.ChangeRoom(room, 0);
  else
    CarrierOpenPanel(scene, panel, -1);
}

bool PanelOpen(QilI* scene) { return scene->currentPanelWindow != nullptr; }

// After a scene's view state is restored: the floating windows come back,
// then the title, the layout, the room tabs and every view; the status line
// no longer tells of the scene before (its selection, a point in a view).
void RefreshInterface(QilI* scene) {
  ErrorLog::ShowStatus(TheErrorLog, "");
  RelaunchFloatingWindows(scene);
  UpdateMainTitle(scene);
  LayoutMainWindow(scene, nullptr);
  UpdateRoomTabs(scene);
  UpdateToolbar(scene, 1);
  UpdateAllViews(scene, 0);
}

ViewStateHook MainWindowViewState() {
  ViewStateHook hook;
  hook.panelOpen = PanelOpen;
  hook.closePanel = CarrierClosePanel;
  hook.resetViewportSettings = ResetOpenedSceneViewports;
  hook.changeRoomForPanel = ChangeRoomForPanel;
  hook.refreshInterface = RefreshInterface;
  hook.timeBarExists = [](QilI* scene) { return scene->timeBar != nullptr; };
  hook.showTimeBar = ShowTimeBar;
  hook.reloadTimeBar = ReloadTimeBarState;
  hook.displayAt = [](POINT pt, RECT* bounds, RECT* workArea) {
    *bounds = DisplayBoundsAt(pt);
    *workArea = WorkAreaAt(pt);
  };
  return hook;
}

}  // namespace

// With force: a new scene has no view states of its own to keep, so it
// takes the preferences' whatever vucacheMode says about opened scenes.
void ResetNewSceneViewports(QilI* scene) { VuCache::LoadSceneViewState(&TheVuCache, scene, 1); }

void InstallSceneFileHooks() {
  InstallSceneSaveHook({SaveAllWindowState});
  SceneOpenHook open;
  open.closeAllFloatingWindows = CloseFloatingWindows;
  open.importOldViewSettings = ImportOldViewSettings;
  InstallSceneOpenHook(open);
  InstallVuOpeners(FloatingOpeners());
  InstallViewStateHook(MainWindowViewState());
  InstallCarrierHooks({ChangeRoomForPanelCommand, FindCamViews, LayoutMainWindow, UpdateRoomTabs});
  InstallMeshImporters({ReadDXF, ImportOBJ, ImportFbxMesh, ReadLidar});
  SetMeshViewsFlushHook(DropViewsMeshGLData);
  // A new vertex-cache file, and its undo, rebuild the mesh's drawing cache
  // (its key does not see the file) and drop the files no mesh names.
  InstallVertexCacheHook({[](QilI* scene, int mesh) {
    DiscardMeshCache(scene, mesh);
    PruneVertexCaches(TheVertexCaches(), scene);
  }});
}
