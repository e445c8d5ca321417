#include "panels/prefsui_standin.h"

#include "image/framecache.h"
#include "prefs/wfpstore.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "prefs/wfprefs.h"
#include "ui/oglerrlog.h"

namespace {
constexpr char kRoomsTag[] = "Begin() at Main/rooms::1";
constexpr char kRoomsName[] = "Rooms";
}  // namespace

RoomMgr::RoomMgr(QilI* o, int src) : owner(o), source(src < 0 ? WFSRC_SCENE : src) {}

RoomMgr::~RoomMgr() {
  if (label[0] && TheWFPStore) TheWFPStore->Accept(label);
}

WFPreset* RoomMgr::RoomsOf(int src, int noCreate) {
  if (!TheWFPStore || src >= TheWFPStore->NSource()) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", "CompletePreset", noCreate);
  return TheWFPStore->FindChild(current, kRoomsName, kRoomsName, noCreate);
}

void RoomMgr::ReloadFactoryRooms() {
  if (!TheWFPStore || TheWFPStore->holding) return;
  TheWFPStore->Begin(kRoomsTag);
  label = "Reload rooms from factory";
}

void RoomMgr::ReloadRooms(int fromSource) {
  if (!TheWFPStore || fromSource == source) return;
  WFPreset* from = RoomsOf(fromSource, 1);
  if (!from) return;
  if (!TheWFPStore->noUndo && !TheWFPStore->holding) {
    TheWFPStore->Begin(kRoomsTag);
    label = "Reload rooms";
  }
  WFPreset* to = RoomsOf(source, 0);
  if (!to || to->IsLocked()) return;
  to->CopyChildrenFrom(from, 1, 0);
}

void RoomMgr::GetCurrentRoomName(Str* out) {
  out->Empty();
  WFPreset* rooms = RoomsOf(source, 1);
  if (!owner || !rooms) return;
  int i = owner->roomIndex;
  if (i >= 0 && i < rooms->ChildCount()) out->Set(rooms->Child(i)->name);
}

int RoomMgr::FindRoom(const char* name) {
  WFPreset* rooms = RoomsOf(source, 1);
  return rooms && name ? rooms->FindChildIndexByName(name) : -1;
}

int RoomMgr::FindRoomByPanel(int panel) {
  WFPreset* rooms = RoomsOf(source, 1);
  if (!rooms) return -1;
  for (int i = 0; i < rooms->ChildCount(); ++i) {
    int id;
    if (rooms->Child(i)->GetInt("panel_id", &id) && id == panel) return i;
  }
  return -1;
}

int RoomMgr::RoomCount() {
  WFPreset* rooms = RoomsOf(source, 1);
  return rooms ? rooms->ChildCount() : 0;
}

bool RoomMgr::HaveRooms() { return RoomsOf(source, 1) != nullptr; }

bool RoomMgr::GetRoom(int index, Room* out) {
  *out = Room{};
  WFPreset* rooms = RoomsOf(source, 1);
  if (!rooms || index < 0 || index >= rooms->ChildCount()) return false;
  const WFPreset* room = rooms->Child(index);
  out->name.Set(room->name);
  room->GetStr("tooltip", &out->tooltip);
  room->GetInt("panel_id", &out->panel);
  room->GetInt("button_id", &out->button);
  room->GetInt("icon_id", &out->icon);
  room->GetStr("viewconfig", &out->viewconfig);
  return true;
}

bool RoomMgr::SetRoom(int index, const Room& room) {
  WFPreset* rooms = RoomsOf(source, 1);
  if (!rooms || index < 0 || index >= rooms->ChildCount() || rooms->Child(index)->IsLocked()) return false;
  if (!TheWFPStore->noUndo && !TheWFPStore->holding) TheWFPStore->Begin(kRoomsTag);
  rooms->Child(index)->PutStr("viewconfig", room.viewconfig.Text(), nullptr);
  label = "Update a room";
  return true;
}

void RoomMgr::ChangeRoom(int index, int) {
  if (owner && index >= 0 && index < RoomCount()) owner->roomIndex = index;
}

void RoomMgr::HandleTabCommand(int, int) {}

int ChooseNewSceneRoom(QilI* scene) {
  RoomMgr rooms(scene, -1);
  Str name;
  rooms.GetCurrentRoomName(&name);
  rooms.ReloadRooms(WFSRC_USER);
  int room = rooms.FindRoom(name);
  if (room < 0) room = rooms.FindRoomByPanel(scene->panelPair[0]);
  return room < 0 ? 0 : room;
}

void ApplyPreferences() {
  ApplyKeyTypePreferences();
  ApplyFramePreferences();
  if (TheWFPrefs) OGLErrorChecking = TheWFPrefs->GetInt(112) != 0;  // "Show and log OpenGL errors"
}
