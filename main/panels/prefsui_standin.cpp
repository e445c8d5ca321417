#include "panels/prefsui_standin.h"

#include "prefs/wfpstore.h"

namespace {
constexpr char kRoomsTag[] = "Begin() at Main/rooms::1";
}

RoomMgr::RoomMgr(void*, int src) : source(src < 0 ? WFSRC_SCENE : src) {}

RoomMgr::~RoomMgr() {
  if (label[0] && TheWFPStore) TheWFPStore->Accept(label);
}

void RoomMgr::ReloadFactoryRooms() {
  if (!TheWFPStore || TheWFPStore->holding) return;
  TheWFPStore->Begin(kRoomsTag);
  label = "Reload rooms from factory";
}

void ApplyPreferences() {}
