// The object list and item states of the camera view's right-click menu.
#include <algorithm>
#include <string>
#include <vector>

#include "camview/camcmd.h"
#include "camview/cammenu.h"
#include "camview/tests/camtest.h"
#include "platform/menu.h"
#include "scene/types/fields.h"

namespace {

struct Item {
  int id;
  std::string text;
  bool checked;
};

std::vector<Item> Items(HMENU menu) {
  std::vector<Item> out;
  for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
    char text[64] = "";
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &info);
    out.push_back({static_cast<int>(info.wID), text, (info.fState & MFS_CHECKED) != 0});
  }
  return out;
}

void Append(HMENU menu, int id, const char* text) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID;
  info.wID = static_cast<UINT>(id);
  info.dwTypeData = const_cast<char*>(text);
  InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

class CamMenu : public CamTest {};

// Each camera is followed by the objects it hosts; stale object items go,
// other items stay.
TEST_F(CamMenu, ObjectsListUnderTheirCameras) {
  ObjRef cam2 = scene.NewCamera();
  ObjRef obj2 = scene.NewObject(1);
  scene.SetInt(cam2.row, A_OBJ, obj2.row, ObjF::Host);
  ObjRef obj1 = scene.NewObject(1);
  scene.SetInt(cam.row, A_OBJ, obj1.row, ObjF::Host);
  for (ObjRef o : {cam, cam2, obj1, obj2}) scene.SetObjName(o, ("O" + std::to_string(o.row)).c_str());
  MakeView(100, 100, 100, 100);
  view->SetObject(&obj1.row);
  HMENU menu = CreatePopupMenu();
  Append(menu, 40185, "Create trackers");
  Append(menu, 50007, "stale");
  UpdateObjectMenu(view.get(), menu);
  UpdateObjectMenu(view.get(), menu);  // a second refresh leaves one list
  const std::vector<Item> items = Items(menu);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].id, 40185);
  const int order[] = {cam.row, obj1.row, cam2.row, obj2.row};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(items[k + 1].id, 50000 + order[k]);
    EXPECT_EQ(items[k + 1].text, "O" + std::to_string(order[k]));
    EXPECT_EQ(items[k + 1].checked, order[k] == obj1.row);
  }
  DestroyMenu(menu);
}

// Rows past the thousandth get no item: their ids would be other commands'.
TEST_F(CamMenu, ObjectListStopsAtTheLastOwnId) {
  // Bare rows hosted by the camera: the list reads only the host and name.
  for (int r = scene.GetCount(A_OBJ); r < 1002; ++r) {
    scene.NewNodeTab(A_OBJ, r);
    scene.SetString("O", A_OBJ, r, ObjF::Name);
    scene.SetInt(cam.row, A_OBJ, r, ObjF::Host);
  }
  MakeView(100, 100, 100, 100);
  HMENU menu = CreatePopupMenu();
  UpdateObjectMenu(view.get(), menu);
  const std::vector<Item> items = Items(menu);
  ASSERT_EQ(items.size(), 1000u);
  for (const Item& item : items) {
    EXPECT_GE(item.id, kObjectMenuFirst);
    EXPECT_LE(item.id, kObjectMenuLast);
  }
  DestroyMenu(menu);
}

TEST_F(CamMenu, ItemStateFromValue) {
  HMENU menu = CreatePopupMenu();
  Append(menu, 40189, "Enabled");
  struct Case {
    int v;
    UINT state;
  } cases[] = {{-2, MFS_DISABLED}, {-1, MFS_ENABLED}, {0, MFS_ENABLED}, {1, MFS_CHECKED},
               {3, MFS_CHECKED}};
  for (const Case& c : cases) {
    SetMenuItemState(menu, c.v, 40189);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfo(menu, 0, TRUE, &info);
    EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), c.state) << c.v;
  }
  DestroyMenu(menu);
}

UINT StateOf(HMENU menu, int id) {
  for (const Item& item : Items(menu))
    if (item.id == id) {
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE;
      GetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
      return info.fState & (MFS_DISABLED | MFS_CHECKED);
    }
  return 0xFFFF;
}

// Enabled over three trackers, two enabled at the frame: mixed, neither
// checked nor disabled. Nothing selected, or a view of another object,
// disables the tracker items and the type items.
TEST_F(CamMenu, RefreshShowsTheSelectionsCommonState) {
  scene.activeObject.row = cam.row;
  const int trackers[] = {scene.CreateTracker(cam.row), scene.CreateTracker(cam.row),
                          scene.CreateTracker(cam.row)};
  for (int k = 0; k < 3; ++k) scene.SetEnable(trackers[k], 4, k < 2);
  scene.currentFrame = 4;
  scene.viewFlags = 1u << 9;
  MakeView(100, 100, 100, 100);
  HMENU menu = CreatePopupMenu();
  const int ids[] = {40081, 40056, 40189, 40199, 40194, 40519, 40503, 40186, 40190, 40203};
  for (int id : ids) Append(menu, id, "item");
  RefreshContextMenu(view.get(), menu);
  EXPECT_EQ(StateOf(menu, 40081), MFS_CHECKED);  // Show Image
  EXPECT_EQ(StateOf(menu, 40056), MFS_ENABLED);
  for (int id : {40189, 40199, 40194, 40519, 40503, 40186}) EXPECT_EQ(StateOf(menu, id), MFS_DISABLED) << id;
  for (int t : trackers) scene.SetSelected(t, 1);
  RefreshContextMenu(view.get(), menu);
  EXPECT_EQ(StateOf(menu, 40189), MFS_ENABLED);  // mixed
  EXPECT_EQ(StateOf(menu, 40199), MFS_ENABLED);  // no seeds
  EXPECT_EQ(StateOf(menu, 40194), MFS_CHECKED);  // all Pattern Match
  EXPECT_EQ(StateOf(menu, 40519), MFS_ENABLED);
  EXPECT_EQ(StateOf(menu, 40186), MFS_ENABLED);  // Delete selected
  EXPECT_EQ(StateOf(menu, 40190), MFS_ENABLED);  // no keys
  EXPECT_EQ(StateOf(menu, 40203), MFS_CHECKED);  // so Unkey shows 1
  for (int t : trackers) scene.SetInt(5, A_TRACKER, t, TrkF::Kind);
  RefreshContextMenu(view.get(), menu);
  EXPECT_EQ(StateOf(menu, 40503), MFS_CHECKED);  // all Neural Net
  EXPECT_EQ(StateOf(menu, 40194), MFS_ENABLED);
  ObjRef other = scene.NewObject(1);
  view->SetObject(&other.row);
  RefreshContextMenu(view.get(), menu);
  for (int id : {40189, 40199, 40194, 40186}) EXPECT_EQ(StateOf(menu, id), MFS_DISABLED) << id;
  DestroyMenu(menu);
}

// "Combine trackers" needs two selected trackers of the object the view
// shows, as the active one.
TEST_F(CamMenu, CombineTrackersNeedsTwoSelectedOfTheActiveObject) {
  const int trackers[] = {scene.CreateTracker(cam.row), scene.CreateTracker(cam.row),
                          scene.CreateTracker(cam.row)};
  ObjRef other = scene.NewObject(1);
  const struct Case {
    int selected;
    bool viewShowsActive;
    UINT state;
  } cases[] = {{0, true, MFS_DISABLED}, {1, true, MFS_DISABLED}, {2, true, MFS_ENABLED},
               {3, true, MFS_ENABLED},  {2, false, MFS_DISABLED}};
  MakeView(100, 100, 100, 100);
  HMENU menu = CreatePopupMenu();
  Append(menu, 40165, "Combine trackers");
  for (const Case& c : cases) {
    scene.DeselectAll();
    for (int k = 0; k < c.selected; ++k) scene.SetSelected(trackers[k], 1);
    scene.activeObject.row = c.viewShowsActive ? cam.row : other.row;
    RefreshContextMenu(view.get(), menu);
    EXPECT_EQ(StateOf(menu, 40165), c.state) << c.selected << " " << c.viewShowsActive;
  }
  DestroyMenu(menu);
}

// The tracking settings show as in the Track menu, and "Create trackers"
// only while the tracker panel is open with its Create mode on.
TEST_F(CamMenu, RefreshShowsTheTrackingSettings) {
  MakeView(100, 100, 100, 100);
  HMENU menu = CreatePopupMenu();
  const int ids[] = {40170, 40144, 40344, 40037, 40148, 40418, 40420, 40185};
  for (int id : ids) Append(menu, id, "item");
  struct Case {
    int lock, follow, handHeld, autogen, create, panelOpen;
    std::vector<int> checked;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, {40418}},
      {1, 1, 1, 2, 1, 0, {40170, 40144, 40037, 40420}},  // Create mode without its panel
      {0, 2, 2, 0, 1, 1, {40344, 40148, 40418, 40185}},
  };
  HWND panel = reinterpret_cast<HWND>(&scene);  // only tested for null
  for (const Case& c : cases) {
    scene.ui.shouldLock = c.lock;
    scene.ui.panToFollow = c.follow;
    scene.SetInt(c.handHeld, A_SHOT, scene.activeShot, ShotF::HandHeld);
    scene.keyAutogen = c.autogen;
    scene.ui.createTrkMode = c.create;
    scene.panelWindows[0] = c.panelOpen ? panel : nullptr;
    RefreshContextMenu(view.get(), menu);
    for (int id : ids) {
      const bool want = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      EXPECT_EQ(StateOf(menu, id), want ? MFS_CHECKED : MFS_ENABLED) << id << " lock " << c.lock;
    }
  }
  scene.panelWindows[0] = nullptr;
  // A view of another camera shows its own shot's hand-held prediction.
  ObjRef cam2 = scene.NewCamera();
  scene.SetInt(0, A_SHOT, scene.activeShot, ShotF::HandHeld);
  scene.SetInt(2, A_SHOT, scene.GetInt(A_OBJ, cam2.row, ObjF::Shot), ShotF::HandHeld);
  view->SetObject(&cam2.row);
  RefreshContextMenu(view.get(), menu);
  EXPECT_EQ(StateOf(menu, 40148), MFS_CHECKED);
  EXPECT_EQ(StateOf(menu, 40037), MFS_ENABLED);
  DestroyMenu(menu);
}

}  // namespace
