// The view area's layout edits: switching layouts, writing the panes back,
// the pane-type menu with its "Custom" copies, maximising a pane, the
// layouts of older scenes and the undo record of every edit.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/quadview.h"
#include "panels/quadview_pvt.h"
#include "panels/roomgr.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"
#include "ui/panels/toolbar.h"
#include "ui/uieventnotes.h"

namespace {

constexpr char kCustom[] = "Custom";
// GetSubMenu counts from zero, so this is the tenth entry; adding an entry ahead of it in the menu
// would shift it.
constexpr int kPaneTypesMenu = 9;   // position in the right-click menus

// The view clock: when the layout last changed.
struct ViewClock {
  bool started = false;
  uint64_t since = 0;
};
ViewClock TheViewClock;
// The layout a maximised pane returns to.
Str RestoreLayoutName;

// Indexed by pane type. 0 marks types 7, 8 and 9, which have no menu command. The ids are not in
// type order: type 10 is 40302, type 11 is 40301.
constexpr int kPaneCommands[kPaneTypeCount] = {40294, 40295, 40296, 40297, 40298, 40299, 40300, 0,     0,
                                               0,     40302, 40301, 40397, 40303, 40304, 40305, 40306, 40469,
                                               40488, 40504, 40505, 40506, 40512, 40513, 40514, 40553, 40597};

// The number after "Custom" in a layout name; 0 for text that is no
// number (or one too large to be a layout's).
int CustomNumber(const char* name) {
  // The name must already have passed IsCustom, or this points at the wrong place. "Custom12"
  // gives 12; "Custom" and "Custom3b" give 0.
  const char* digits = name + std::strlen(kCustom);
  // strtol would accept leading spaces and a sign, so the first character has to be a digit.
  if (*digits < '0' || *digits > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  // The limit leaves room for the caller's highest + 1, which can then reach INT_MAX but not
  // overflow.
  if (errno != 0 || *end != '\0' || n > INT_MAX - 1) return 0;
  return static_cast<int>(n);
}

// A case-sensitive prefix test: a name with other text after "Custom" also counts, and is then
// edited in place.
bool IsCustom(const char* name) { return std::strncmp(name, kCustom, std::strlen(kCustom)) == 0; }

// A copy of the current layout named "Custom" and the next free number,
// selected for the edit.
void CopyAsCustom(ViewLayouts* c) {
  // Numbering goes on from the highest and fills no gaps: with Custom1 and Custom3 present the
  // copy is Custom4, with none it is Custom1.
  int highest = 0;
  for (int i = 0, n = ViewLayouts::LayoutCount(c); i < n; ++i) {
    const char* name = ViewLayouts::LayoutName(c, i);
    if (IsCustom(name)) highest = std::max(highest, CustomNumber(name));
  }
  WFPreset* copy = c->layout->Copy(1);
  Str name;
  name.Printf("%s%d", kCustom, highest + 1);
  copy->SetName(name.Text());
  c->set->InsertChild(copy, -1);
  // Later pane writes go through c->layout, so from here they change the copy and leave the source
  // layout as it was.
  c->layout = copy;
}

// The first layout with exactly one pane, of that type.
int SinglePaneLayoutOf(ViewLayouts* c, int type) {
  // PaneCount and GetPaneType read the selected layout, so the search moves c->layout along. A
  // match stays selected; a miss leaves null, and the caller must select again before using it.
  for (int i = 0, n = ViewLayouts::LayoutCount(c); i < n; ++i) {
    c->layout = c->set->Child(i);
    if (ViewLayouts::PaneCount(c) == 1 && ViewLayouts::GetPaneType(c, 0) == type) return i;
  }
  c->layout = nullptr;
  return -1;
}

// The current room shows the layout from now on, unless the user keeps
// rooms and layouts apart.
void TellCurrentRoom(QilI* scene, const char* layout) {
  if (PrefInt(kPrefNoRoomOnLayout) != 0) return;
  RoomMgr rooms(scene, WFSRC_SCENE);
  const int i = scene->roomIndex;
  if (i < 0 || i >= rooms.RoomCount()) return;
  Room room;
  // The room is read whole and written back whole, so its other settings survive the change of
  // layout name.
  rooms.GetRoom(i, &room);
  room.viewconfig.Set(layout);
  rooms.SetRoom(i, room);
}

// Expects the caller's store transaction to be open. It either switches to an existing one-pane
// layout or edits the current layout, copying it first if it is not a custom one.
void ChangePaneType(QilI* scene, int type) {
  QuadState& st = QuadStateOf(scene);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (!c.set) return;
  if (st.panes.size() == 1) {
    const int at = SinglePaneLayoutOf(&c, type);
    if (at >= 0) {
      ChangeViewLayout(scene, ViewLayouts::LayoutName(&c, at));
      UpdateToolbar(scene, 0);
      return;
    }
  }
  if (!ViewLayouts::SelectLayout(&c, scene->layoutName.Text())) return;
  // The first edit of "Quad" makes a new custom layout; further edits then change that one instead
  // of adding a copy each time.
  if (!IsCustom(c.layout->name.Text())) CopyAsCustom(&c);
  const int menuPane = st.menuPane;
  // The index was noted when the menu opened, so it is checked against both the stored layout and
  // the panes shown.
  if (menuPane >= 0 && menuPane < ViewLayouts::PaneCount(&c) && menuPane < static_cast<int>(st.panes.size())) {
    QuadPane& p = st.panes[static_cast<size_t>(menuPane)];
    p.type = type;
    ViewPane v;
    v.type = type;
    for (int k = 0; k < 4; ++k) {
      v.placement[k] = p.place[k];
      v.saved[k] = p.home[k];
    }
    ViewLayouts::SetPane(&c, menuPane, v);
  }
  // The name must be set before the reload, which looks up the layout to show by it. The reload
  // also empties the pane table, so no pane reference may be used after it.
  scene->layoutName.Set(c.layout->name);
  TellCurrentRoom(scene, scene->layoutName.Text());
  UpdateToolbar(scene, 1);
  ReloadViewportLayouts(scene);
}

}  // namespace

void WFPUndoViewportLayout::GetName(Str* out) { out->Set("ViewportLayout"); }

// The record holds no layout data; it only redraws from the current state. Edits put one at each
// end of their transaction, so one follows the layout writes whether they are replayed forwards or
// backwards.
void WFPUndoViewportLayout::Rebuild() {
  if (!TheSceneInterface) return;
  UpdateToolbar(TheSceneInterface, 1);
  ReloadViewportLayouts(TheSceneInterface);
}

int PaneTypeCommand(int type) { return type >= 0 && type < kPaneTypeCount ? kPaneCommands[type] : 0; }

// A command outside the table gives 0, the same answer as 40294, so the result does not tell
// whether the command was known. The test for 0 keeps command 0 from matching type 7.
int PaneTypeOfCommand(int command) {
  for (int t = 0; t < kPaneTypeCount; ++t)
    if (command != 0 && kPaneCommands[t] == command) return t;
  return 0;
}

// Fails when no layout has the scene's name, whereas the view area falls back to the first layout;
// callers therefore don't write into a layout the scene does not name.
bool OpenCurrentLayout(QilI* scene, ViewLayouts* c) {
  ViewLayouts::Open(c);
  return c->set && ViewLayouts::SelectLayout(c, scene->layoutName.Text());
}

void SavePanePlacements(QilI* scene) {
  ViewLayouts c;
  if (!OpenCurrentLayout(scene, &c)) return;
  const int n = c.layout->ValueCount();
  if (n == 0) return;
  // Deleting from the end keeps the remaining indexes valid. The count was taken beforehand
  // because it also limits how many panes are written back.
  for (int i = n - 1; i >= 0; --i) c.layout->DeleteValue(i);
  const std::vector<QuadPane>& panes = QuadStateOf(scene).panes;
  for (int i = 0; i < n && i < static_cast<int>(panes.size()); ++i)
    ViewLayouts::AppendPane(&c, panes[static_cast<size_t>(i)].type, panes[static_cast<size_t>(i)].place,
                            panes[static_cast<size_t>(i)].home);
}

void ChangeViewLayout(QilI* scene, const char* name) {
  if (!TheViewClock.started) {
    TheViewClock = {true, MonotonicTicks()};
  }
  // Only a different name is reported and restarts the clock; choosing the same layout again still
  // rebuilds the panes.
  if (std::strcmp(name, scene->layoutName.Text()) != 0) {
    const uint64_t now = MonotonicTicks();
    AnalyticsFields fields;
    fields.Add("View", scene->layoutName.Text());
    fields.Add("DurationSec", "%.1lf", static_cast<double>(now - TheViewClock.since) * SecondsPerTick());
    fields.Add("NextView", name);
    Analytics::Write(&TheAnalytics, "ChangeView", fields, nullptr);
    TheViewClock.since = now;
  }
  scene->layoutName.Set(name);
  ReloadViewportLayouts(scene);
}

void QuadPaneMenu(QilI* scene, HWND hwnd, int pane, POINT at) {
  QuadState& st = QuadStateOf(scene);
  // The menu's WM_COMMAND carries only the command id, so the pane it was opened for is remembered
  // here for ChangePaneType.
  st.menuPane = pane;
  HMENU menu = scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, kPaneTypesMenu) : nullptr;
  if (!menu || pane < 0 || pane >= static_cast<int>(st.panes.size())) return;
  const int own = st.panes[static_cast<size_t>(pane)].type;
  for (int t = 0; t < kPaneTypeCount; ++t) {
    if (!kPaneCommands[t]) continue;
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    // The menu is reused for every pane, so the other types are unchecked explicitly to clear the
    // mark left by the last one.
    info.fState = t == own ? MFS_CHECKED : MFS_UNCHECKED;
    SetMenuItemInfo(menu, static_cast<UINT>(kPaneCommands[t]), FALSE, &info);
  }
  // The point is in screen coordinates. The choice arrives at hwnd as a WM_COMMAND, which
  // QuadViewProc hands to QuadPaneTypeCommand.
  TrackPopupMenu(menu, 0, at.x, at.y, 0, hwnd, nullptr);
}

// Works as a toggle: with several panes it switches to the layout named after the pane's type,
// with one pane it goes back to the remembered layout. If the target layout does not exist, the
// view stays as it is.
void QuadMaximise(QilI* scene, int pane) {
  QuadState& st = QuadStateOf(scene);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (st.panes.size() == 1) {
    if (RestoreLayoutName.IsEmpty()) RestoreLayoutName.Set("Quad");
    if (ViewLayouts::FindLayout(&c, RestoreLayoutName.Text()) >= 0) {
      const Str to(RestoreLayoutName.Text());
      ChangeViewLayout(scene, to.Text());
    }
  } else if (pane >= 0 && pane < static_cast<int>(st.panes.size())) {
    const char* name = kPaneTypes[st.panes[static_cast<size_t>(pane)].type].display;
    if (ViewLayouts::FindLayout(&c, name) < 0 && std::strcmp(name, "Phase View") == 0) name = "Phase Editor";
    if (ViewLayouts::FindLayout(&c, name) >= 0) {
      // Must come before ChangeViewLayout, which overwrites the scene's layout name.
      RestoreLayoutName.Set(scene->layoutName);
      const Str to(name);
      ChangeViewLayout(scene, to.Text());
    }
  }
  UpdateToolbar(scene, 0);
}

void QuadPaneTypeCommand(QilI* scene, HWND hwnd, int command) {
  if (!TheWFPStore) return;
  UIEventNotes::Post(command, hwnd, 1);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // All layout writes have to fall between Begin and Accept, so that one undo step takes back the
  // copy, the type and the room's layout together.
  TheWFPStore->Put(new WFPUndoViewportLayout);
  ChangePaneType(scene, PaneTypeOfCommand(command));
  TheWFPStore->Put(new WFPUndoViewportLayout);
  TheWFPStore->Accept("Set viewport pane type");
  UIEventNotes::Post(command, hwnd, 2);
}

// Converts the two lists of an older scene, layout names and panes, into the layout set, replacing
// what the set held. Returns 1 if it did, 0 if the scene has no such names or the set can't be
// opened.
int InitViewportLayouts(QilI* scene) {
  constexpr int kNames = ScnF::OldLayouts40, kPanes = ScnF::OldLayouts41;
  const int namesType = scene->GetSafeType(A_SCENE, kNames);
  if ((namesType != DT_NOD && namesType != DT_LIS) || scene->GetCount(A_SCENE, kNames) == 0) return 0;
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (!c.set) return 0;
  for (int i = c.set->ChildCount() - 1; i >= 0; --i) c.set->DeleteChild(i);
  const int layouts = scene->GetCount(A_SCENE, kNames);
  for (int i = 0; i < layouts; ++i) {
    Str name;
    // An entry that is not a string still adds a layout, because the panes refer to layouts by
    // position.
    if (scene->GetSafeType(A_SCENE, kNames, i) == DT_STR) scene->GetString(&name, A_SCENE, kNames, i);
    ViewLayouts::AddLayout(&c, name.Text());
  }
  const int panesType = scene->GetSafeType(A_SCENE, kPanes);
  const int panes = panesType == DT_NOD || panesType == DT_LIS ? scene->GetCount(A_SCENE, kPanes) : 0;
  for (int i = 0; i < panes; ++i) {
    // Element 0 the layout, 1 the type name, 2-5 the place, 6-9 the home.
    if (scene->GetSafeCount(A_SCENE, kPanes, i) < 10 || scene->GetSafeType(A_SCENE, kPanes, i, 0) != DT_INT ||
        scene->GetSafeType(A_SCENE, kPanes, i, 1) != DT_STR)
      continue;
    const int layout = scene->GetInt(A_SCENE, kPanes, i, 0);
    if (layout < 0 || layout >= layouts) continue;
    Str typeName;
    scene->GetString(&typeName, A_SCENE, kPanes, i, 1);
    int type = 13;  // a name no type has reads as a perspective view
    for (int t = 0; t < kPaneTypeCount; ++t)
      if (std::strcmp(kPaneTypes[t].stored, typeName.Text()) == 0) {
        type = t;
        break;
      }
    double place[4], home[4];
    for (int k = 0; k < 4; ++k) {
      // A missing or non-double coordinate reads as 0; the pane itself is kept.
      place[k] = scene->GetSafeType(A_SCENE, kPanes, i, 2 + k) == DT_DBL ? scene->GetDouble(A_SCENE, kPanes, i, 2 + k) : 0;
      home[k] = scene->GetSafeType(A_SCENE, kPanes, i, 6 + k) == DT_DBL ? scene->GetDouble(A_SCENE, kPanes, i, 6 + k) : 0;
    }
    // AppendPane writes to the selected layout, and panes of different layouts may be mixed in the
    // list, so the layout is selected anew for each pane.
    c.layout = c.set->Child(layout);
    ViewLayouts::AppendPane(&c, type, place, home);
  }
  if (scene->GetSafeType(A_SCENE, ScnF::LayoutName) == DT_STR)
    scene->GetString(&scene->layoutName, A_SCENE, ScnF::LayoutName);
  return 1;
}
