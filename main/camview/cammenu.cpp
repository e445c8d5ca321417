/*
 * Brings the check marks and enabled states of the camera view's context menu in line with the
 * scene and rebuilds its list of viewable objects. RefreshContextMenu drives the pass: it reads
 * flag words from the scene, tracker attributes through SelectedTrackersAttribute and shot fields
 * from the view's own shot, and hands the values to SetMenuItemState. There -2 greys an item, a
 * positive value checks it and anything else leaves it enabled and unchecked. Two tables tie
 * command ids to flag bits and to attributes.
 */
#include "camview/cammenu.h"

#include "camview/camcmd.h"
#include "camview/camview.h"
#include "core/base/str.h"
#include "platform/menu.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/menuinit.h"
#include "ui/oglmovable.h"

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

// Row 999 gets the last id of the range, 50999; row 1000 gets no item.
void AppendObject(CamView* view, HMENU menu, int row) {
  // Ids past 50999 belong to other commands (the toolbar list, the recent
  // files): such rows get no item rather than someone else's id.
  if (row > kObjectMenuLast - kObjectMenuFirst) return;
  Str name;
  view->scene->GetString(&name, A_OBJ, row, ObjF::Name);
  AppendItem(menu, kObjectMenuFirst + row, name.Text(), row == view->objRow);
}

// Display items and the flag bit each shows: view flags, or tracker view
// flags when `tracker` is set.
struct FlagItem {
  int id;
  bool tracker;
  int bit;
};
// DisplayFlagState takes the first entry with a matching id, so an id must not appear twice. Item
// 40434, for example, shows bit 1 of trackerViewFlags and 40087 shows bit 10 of viewFlags.
constexpr FlagItem kFlagItems[] = {
    {40081, false, 9},  {40056, false, 5},  {40087, false, 10}, {40434, true, 1},
    {40435, true, 0},   {40442, true, 2},   {40443, true, 4},   {40444, true, 5},
    {40080, false, 8},  {40448, true, 9},   {40545, true, 13},  {40520, true, 12},
    {40088, false, 2},  {40617, true, 14},  {40041, false, 3},  {40040, false, 0},
    {40054, false, 4},  {40436, false, 20}, {40437, false, 21}, {40233, false, 16},
    {40679, false, 23}, {40146, false, 12}, {40507, true, 10},  {40508, true, 11},
};

// Tracker items and the attribute each shows.
struct AttrItem {
  int id, attribute;
};
constexpr AttrItem kAttrItems[] = {
    {40189, kAttrEnabled},      {40188, kAttrLocked},     {40193, kAttrBackwards},
    {40198, kAttrZeroWeighted}, {40199, kAttrSeed},       {40200, kAttrPegged},
    {40201, kAttrFar},          {40202, kAttrExportable}, {40544, kAttrCliffhanger},
    {40605, kAttrHandAnimated},
};

constexpr int kCombineTrackers = 40165;

// The fixed choices must equal the whole lock value, while items 40210 to 40212 show bits 0 to 2
// one by one. A value of 13 (binary 1101) checks 40208 and also 40210 and 40212.
void RefreshCoordinates(CamView* view, HMENU menu) {
  const int c = SelectedTrackersAttribute(view->scene, view->objRow, kAttrCoordLocks,
                                          view->scene->currentFrame);
  static const struct {
    int id, value;
  } kChoices[] = {{40204, 0}, {40205, 15}, {40213, 7}, {40206, 12}, {40207, 14}, {40208, 13},
                  {40209, 11}};
  for (const auto& k : kChoices) SetMenuItemState(menu, c == -2 ? -2 : c == k.value, k.id);
  // Shifting -1 would find all three bits set and check every one of the items below.
  const int bits = c < 0 ? 0 : c;  // a mixed value counts as no lock
  for (int b = 0; b < 3; ++b) SetMenuItemState(menu, c == -2 ? -2 : (bits >> b) & 1, 40210 + b);
}

}  // namespace

int DisplayFlagState(QilI* scene, int id) {
  for (const FlagItem& f : kFlagItems) {
    if (f.id != id) continue;
    const unsigned word = f.tracker ? scene->trackerViewFlags : scene->viewFlags;
    return (word >> f.bit) & 1;
  }
  // The negative answer lets a caller tell a command without a flag from a flag that is off.
  return -1;
}

void RefreshContextMenu(CamView* view, HMENU menu) {
  if (!menu) return;
  QilI* scene = view->scene;
  const int frame = scene->currentFrame;
  for (const FlagItem& f : kFlagItems) SetMenuItemState(menu, DisplayFlagState(scene, f.id), f.id);
  for (const AttrItem& a : kAttrItems)
    SetMenuItemState(menu, SelectedTrackersAttribute(scene, view->objRow, a.attribute, frame), a.id);
  const int k = SelectedTrackersAttribute(scene, view->objRow, kAttrKey, frame);
  SetMenuItemState(menu, k, 40190);
  // Item 40203 shows the opposite of 40190. Negative codes pass through unchanged, so -2 disables
  // both items and -1 leaves both unchecked.
  SetMenuItemState(menu, k >= 0 ? 1 - k : k, 40203);
  // These three are never checked; the key attribute only decides whether they are enabled.
  for (int id : {40191, 40192, 40187}) SetMenuItemState(menu, k == -2 ? -2 : 0, id);
  // The counts below read the `selected` list directly, so it is refreshed first.
  scene->RefreshSelection();
  // In a view of another object both items are disabled, whatever the count. With one tracker
  // selected the first is enabled and the combine item is not.
  const bool active = view->objRow == scene->activeObject.row;
  SetMenuItemState(menu, active && scene->selected.Count() >= 1 ? 0 : -2, 40186);
  SetMenuItemState(menu, active && scene->selected.Count() >= 2 ? 0 : -2, kCombineTrackers);
  const int type = SelectedTrackersAttribute(scene, view->objRow, kAttrType, frame);
  for (int t = 0; t < kTrackerTypeCount; ++t)
    SetMenuItemState(menu, type == -2 ? -2 : type == t, kTrackerTypeItems[t]);
  SetMenuItemState(menu, (scene->burnWhere >> 2) & 1, 40718);
  static const struct {
    int id, kind;
  } kBurn[] = {{40714, 0}, {40717, 1}, {40715, 2}, {40716, 3}};
  for (const auto& b : kBurn) SetMenuItemState(menu, scene->burnWhat == b.kind, b.id);
  // The tracking settings the Track menu shows too.
  for (UINT id : {40170u, 40036u, 40082u, 40083u, 40144u, 40344u, 40164u, 40418u, 40419u, 40420u,
                  40421u})
    if (const int on = SettingItemChecked(scene, id); on >= 0) SetMenuItemState(menu, on, id);
  // The view's own shot, which need not be the active one.
  auto shotValue = [&](int field) {
    const int shot = view->shotRow;
    // The type is tested before the read, so a view without a shot, or a shot without this integer
    // field, gives 0 and leaves the items unchecked.
    return shot >= 0 && scene->GetSafeType(A_SHOT, shot, field) == DT_INT
               ? scene->GetInt(A_SHOT, shot, field)
               : 0;
  };
  SetMenuItemState(menu, shotValue(ShotF::LiTracking) != 0, 40676);
  SetMenuItemState(menu, shotValue(ShotF::HandHeld) == 1, 40037);
  SetMenuItemState(menu, shotValue(ShotF::HandHeld) == 2, 40148);
  SetMenuItemState(menu, scene->panelWindows[0] && scene->ui.createTrkMode ? 1 : 0, 40185);
  RefreshCoordinates(view, menu);
  UpdateObjectMenu(view, menu);
  if (view->bars) OGLMovableBars::FillToolbarsMenu(view->bars, menu);
  SetMenuAccelerators(scene, menu, -2, -1, -1);
}

void SetMenuItemState(HMENU menu, int v, int id) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  // MFS_ENABLED is the same zero value as MFS_UNCHECKED, so the last branch also clears a check
  // mark left by an earlier refresh.
  info.fState = v == -2 ? MFS_DISABLED : v > 0 ? MFS_CHECKED : MFS_ENABLED;
  SetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
}

void UpdateObjectMenu(CamView* view, HMENU menu) {
  // Walks from the end, because a deletion moves the later items up and a forward walk would skip
  // the one after it.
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
    // A row that hosts itself is a camera. Hosts {0, 0, 2, 0} give the order 0, 1, 3, 2; an object
    // whose host is not a camera gets no item.
    if (scene->GetInt(A_OBJ, cam, ObjF::Host) != cam) continue;
    AppendObject(view, menu, cam);
    for (int obj = 0; obj < count; ++obj)
      if (obj != cam && scene->GetInt(A_OBJ, obj, ObjF::Host) == cam) AppendObject(view, menu, obj);
  }
}
