#include "camview/cammenu.h"

#include "camview/camcmd.h"
#include "camview/camview.h"
#include "core/str.h"
#include "platform/menu.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

void AppendItem(HMENU menu, int id, const char* text, bool checked) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
  info.fType = MFT_STRING;
  info.wID = static_cast<UINT>(id);
  info.dwTypeData = const_cast<char*>(text);
  info.fState = checked ? MFS_CHECKED : MFS_UNCHECKED;
  InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

void AppendObject(CamView* view, HMENU menu, int row) {
  // Ids past 50999 belong to other commands (the toolbar list, the recent
  // files): such rows get no item rather than someone else's id.
  if (row > kObjectMenuLast - kObjectMenuFirst) return;
  Str name;
  view->scene->GetString(&name, A_OBJ, row, ObjF::Name);
  AppendItem(menu, kObjectMenuFirst + row, name.Text(), row == view->objRow);
}

}  // namespace

void SetMenuItemState(HMENU menu, int v, int id) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = v == -2 ? MFS_DISABLED : v > 0 ? MFS_CHECKED : MFS_ENABLED;
  SetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
}

void UpdateObjectMenu(CamView* view, HMENU menu) {
  for (int pos = GetMenuItemCount(menu) - 1; pos >= 0; --pos) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &info)) continue;
    const int id = static_cast<int>(info.wID);
    if (id >= kObjectMenuFirst && id <= kObjectMenuLast)
      DeleteMenu(menu, static_cast<UINT>(pos), MF_BYPOSITION);
  }
  QilI* scene = view->scene;
  const int count = scene->GetCount(A_OBJ);
  for (int cam = 0; cam < count; ++cam) {
    if (scene->GetInt(A_OBJ, cam, ObjF::Host) != cam) continue;
    AppendObject(view, menu, cam);
    for (int obj = 0; obj < count; ++obj)
      if (obj != cam && scene->GetInt(A_OBJ, obj, ObjF::Host) == cam) AppendObject(view, menu, obj);
  }
}
