// What the listener's words need of the user interface: playback, the
// control panels, view layouts, rooms and the menus' states. The listener
// sits below these, so start-up hands them over here.
#include "app/listenerui.h"

#include "camview/camgroup.h"
#include "core/base/str.h"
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

void ShowLayout(QilI* scene, const char* name) {
  ChangeViewLayout(scene, name);
  UpdateToolbar(scene, 0);
}

void RoomName(QilI* scene, Str* out) {
  RoomMgr rooms(scene, -1);
  rooms.GetCurrentRoomName(out);
}

// The room of that exact name; nothing when none has it.
void EnterRoom(QilI* scene, const char* name) {
  RoomMgr rooms(scene, -1);
  const int index = rooms.FindRoom(name);
  if (index >= 0) rooms.ChangeRoom(index, 0);
}

void EnterRoomOfPanel(QilI* scene, int panel) {
  RoomMgr rooms(scene, -1);
  const int index = rooms.FindRoomByPanel(panel);
  if (index >= 0) rooms.ChangeRoom(index, 0);
}

// A known layout is shown, and the current room, when there is one, keeps
// it as its own from now on.
void ShowLayoutInRoom(QilI* scene, const char* name) {
  ViewLayouts layouts;
  ViewLayouts::Open(&layouts);
  if (ViewLayouts::FindLayout(&layouts, name) < 0) return;
  RoomMgr rooms(scene, -1);
  ShowLayout(scene, name);
  const int index = scene->roomIndex;
  if (index < 0 || index >= rooms.RoomCount()) return;
  Room room;
  if (!rooms.GetRoom(index, &room)) return;
  room.viewconfig.Set(name);
  if (rooms.SetRoom(index, room)) UpdateRoomTabs(scene);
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
