// What the listener's words need of the user interface: playback, the
// control panels, view layouts, rooms and the menus' states. The listener
// sits below these, so start-up hands them over here.
#include "app/listenerui.h"

#include "camview/camgroup.h"
#include "core/base/str.h"
#include "panels/factorylayouts.h"
#include "panels/listenerbutt.h"
#include "panels/quadview.h"
#include "panels/saveseqdlg.h"
#include "panels/roomgr.h"
#include "scene/qili.h"
#include "script/listenercmd.h"
#include "script/listenertms.h"
#include "ui/carrier.h"
#include "ui/menuinit.h"
#include "ui/panels/playback.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/toptabber.h"
#include "ui/vumgr.h"

namespace {

bool KnownLayout(const char* name) {
  ViewLayouts layouts;
  ViewLayouts::Open(&layouts);
  return ViewLayouts::FindLayout(&layouts, name) >= 0;
}

// A name that is no layout, of the user's or of the factory's (added to
// the user's as it is shown), would become the scene's layout name with
// the old panes still shown.
bool ShowLayout(QilI* scene, const char* name) {
  if (!KnownLayout(name) && !AddFactoryLayout(name)) return false;
  ChangeViewLayout(scene, name);
  UpdateToolbar(scene, 0);
  return true;
}

void RoomName(QilI* scene, Str* out) {
  RoomMgr rooms(scene, -1);
  rooms.GetCurrentRoomName(out);
}

// The room of that exact name; false when none has it.
bool EnterRoom(QilI* scene, const char* name) {
  RoomMgr rooms(scene, -1);
  const int index = rooms.FindRoom(name);
  if (index >= 0) rooms.ChangeRoom(index, 0);
  return index >= 0;
}

bool EnterRoomOfPanel(QilI* scene, int panel) {
  RoomMgr rooms(scene, -1);
  const int index = rooms.FindRoomByPanel(panel);
  if (index >= 0) rooms.ChangeRoom(index, 0);
  return index >= 0;
}

// A known layout is shown, and the current room, when there is one, keeps
// it as its own from now on.
bool ShowLayoutInRoom(QilI* scene, const char* name) {
  if (!KnownLayout(name) || !ShowLayout(scene, name)) return false;
  RoomMgr rooms(scene, -1);
  const int index = scene->roomIndex;
  if (index < 0 || index >= rooms.RoomCount()) return true;
  Room room;
  if (!rooms.GetRoom(index, &room)) return true;
  room.viewconfig.Set(name);
  if (rooms.SetRoom(index, room)) UpdateRoomTabs(scene);
  return true;
}

}  // namespace

void InstallListenerUiHooks() {
  ListenerUiHooks hooks;
  hooks.startPlayback = StartPlayback;
  hooks.updatePlayButtons = UpdatePlayButtons;
  hooks.openPanel = [](QilI* scene, int panel) { CarrierOpenPanel(scene, panel, -1); };
  hooks.setFloatingPanelMode = CarrierSetFloatMode;
  hooks.changeViewLayout = ShowLayout;
  hooks.initMenu = OnInitMenu;
  hooks.roomName = RoomName;
  hooks.enterRoom = EnterRoom;
  hooks.enterRoomOfPanel = EnterRoomOfPanel;
  hooks.showLayoutInRoom = ShowLayoutInRoom;
  hooks.updateCamViewGeometry = UpdateAllCamViewGeometry;
  hooks.computeTimeBarScale = ComputeTimeBarScale;
  hooks.runSaveSequence = [](QilI* scene, int shot) { return RunSaveSequence(scene, shot, scene->mainWindow, 0, 0); };
  hooks.paneCount = QuadPaneCount;
  hooks.paneWindow = [](QilI* scene, int index, int* type) -> HWND {
    const QuadPane* pane = QuadPaneAt(scene, index);
    *type = pane ? pane->type : -1;
    return pane ? pane->window : nullptr;
  };
  InstallListenerUi(hooks);
  InstallListenerScriptWords();
  InstallListenerButtonOptions();
}
