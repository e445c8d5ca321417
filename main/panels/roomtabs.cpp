// The room tab menu's commands and the room editor.
#include <strings.h>

#include <cstring>

#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/roomgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/panels/toptabber.h"
#include "ui/uieventnotes.h"
#include "ui/vumgr.h"

namespace {

constexpr char kCaption[] = "Quillmere";
// Control ids of the room editor's dialog template; they must agree with the template.
constexpr int kIdName = 2100, kIdPanel = 2101, kIdSecondary = 2120, kIdLayout = 2102, kIdTimeBar = 2105,
              kIdLaunch = 2103, kIdTooltip = 2104;

// Where the editor was when it last closed; (0, 0) before.
POINT EditorPosition{0, 0};

void Report(QilI* scene, const char* text) {
  MessageBox(scene ? scene->mainWindow : nullptr, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

bool Confirmed(QilI* scene, const char* question) {
  return MessageBox(scene ? scene->mainWindow : nullptr, question, kCaption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// A change of the room set in a transaction of its own; the current room
// stays current by name (or becomes the room of the open panel).
class RoomSetChange {
public:
  // Keeps the current room's name, not its index, because moving or deleting rooms shifts the
  // indexes. The store must exist, which HandleTabCommand checks. There is no destructor to close
  // the transaction, so every path has to reach Accept.
  explicit RoomSetChange(RoomMgr* m) : mgr_(m) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    mgr_->GetCurrentRoomName(&current_);
  }
  void Accept(const char* label) {
    // The name is looked up again after the change. If the current room was the one deleted, the
    // room of the open panel takes its place, or none. The tabs are redrawn last, from the
    // finished set.
    mgr_->SelectRoomByName(current_.Text());
    TheWFPStore->Accept(label);
    if (mgr_->owner) UpdateRoomTabs(mgr_->owner);
  }

private:
  RoomMgr* mgr_;
  Str current_;
};

// Modal: it returns when the editor ends, so the manager passed by pointer stays alive throughout.
// Callers take 1 as written and any other result as no change.
int RunEditor(RoomMgr* mgr) {
  return static_cast<int>(DialogBoxParam(AppInstance, kRoomEditDialog, mgr->owner ? mgr->owner->mainWindow : nullptr,
                                         RoomEditDlgProc, reinterpret_cast<LPARAM>(mgr)));
}

void MoveRoom(RoomMgr* mgr, int index, int to, const char* label) {
  RoomSetChange change(mgr);
  // The target is the gap to move into, counted with the room still in place, so the gaps on
  // either side of it change nothing. In a set of 5, room 2 goes left with target 1 and right with
  // target 4; room 0 going left gives -1 and room 4 going right gives 6, and both are refused.
  if (mgr->rooms && to >= 0 && to <= mgr->rooms->ChildCount() && to != index && to != index + 1 &&
      !mgr->rooms->IsLocked())
    mgr->rooms->MoveChild(index, to);
  change.Accept(label);
}

void SaveRoomsAsPrefs(RoomMgr* mgr) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Made after the transaction opens, so that a missing "Rooms" preset of the user source can be
  // created by the lookup. It edits the presets directly and never gets a label, so its destructor
  // accepts nothing.
  RoomMgr user(mgr->owner, WFSRC_USER);
  // A scene that shows the factory rooms has no preset to copy, and the user's set is then left
  // alone.
  if (user.rooms && mgr->rooms && !user.rooms->IsLocked()) {
    for (int i = user.rooms->ChildCount() - 1; i >= 0; --i) user.rooms->DeleteChild(i);
    for (int i = 0; i < mgr->rooms->ChildCount(); ++i) user.rooms->InsertChild(mgr->rooms->Child(i)->Copy(1), -1);
  }
  TheWFPStore->Accept("Save rooms as preferences");
}

}  // namespace

void RoomMgr::HandleTabCommand(int id, int tab) {
  // The helpers below use the store without testing it.
  if (!TheWFPStore) return;
  // Without a stored set the count is 13, so the tabs of the factory rooms are valid here too.
  const bool valid = tab >= 0 && tab < RoomCount();
  switch (id) {
    case 40453:
      if (!valid) return Report(owner, "Can not switch to this room tab");
      // The 1 changes the panel but keeps the layout and time bar and opens no dialog.
      ChangeRoom(tab, 1);
      return;
    case 40454: {
      if (!valid) return Report(owner, "Can not edit this room tab");
      editIndex = tab;
      editIsNew = 0;
      // The room on screen is entered again in full so that its edits show at once; editing
      // another room leaves the screen as it is.
      if (RunEditor(this) == 1 && owner && tab == owner->roomIndex) ChangeRoom(tab, 0);
      if (owner) UpdateRoomTabs(owner);
      return;
    }
    case 40455: {
      // Not tested with valid, because a click past the last tab gives the room count and means
      // add at the end.
      if (tab < 0) return;
      editIndex = tab;
      editIsNew = 1;
      // Uses editIndex and not tab, because the editor stores there where the new room finally
      // went.
      if (RunEditor(this) == 1) ChangeRoom(editIndex, 0);
      if (owner) UpdateRoomTabs(owner);
      return;
    }
    case 40456:
      if (!valid) return Report(owner, "Can not move this room tab");
      // For the first tab the target is -1, which MoveRoom refuses.
      return MoveRoom(this, tab, tab - 1, "Move tab left");
    case 40457:
      if (!valid) return Report(owner, "Can not move this room tab");
      // The target counts the room itself, which moves out of the way first.
      return MoveRoom(this, tab, tab + 2, "Move tab right");
    case 40458: {
      if (!valid) return Report(owner, "Can not delete this room tab");
      if (IsBuiltIn(tab)) return Report(owner, "Can not delete this built-in room tab");
      if (!Confirmed(owner, "Delete this room tab?")) return;
      // The transaction is already open when DeleteRoom runs, so the undo label is the one given
      // to Accept, not DeleteRoom's own.
      RoomSetChange change(this);
      DeleteRoom(tab);
      change.Accept("Delete room");
      return;
    }
    case 40459:
      if (Confirmed(owner, "Save the current room tab configuration as the preferences for future scenes?"))
        SaveRoomsAsPrefs(this);
      return;
    case 40460:
      if (Confirmed(owner, "Reset the current room tab configuration to the configuration in the preferences?")) {
        RoomSetChange change(this);
        // Joins the open transaction, so replacing the rooms and choosing the current one again
        // form one undo step.
        ReloadRooms(WFSRC_USER);
        change.Accept("Reset rooms to preferences");
      }
      return;
    case 40461:
      if (Confirmed(owner, "Reset the current room tab configuration to the factory defaults?")) {
        RoomSetChange change(this);
        ReloadFactoryRooms();
        change.Accept("Reset rooms to factory");
      }
      return;
    default:
      return;
  }
}

// ---- the room editor ----

namespace {

// Null until WM_INITDIALOG has stored the pointer, so callers test it.
RoomMgr* ManagerOf(HWND dlg) { return reinterpret_cast<RoomMgr*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

void AddItem(HWND dlg, int id, const char* text) {
  SendDlgItemMessage(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
void Select(HWND dlg, int id, int item) { SendDlgItemMessage(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(item), 0); }
// Gives -1 when nothing is selected; EditedRoom treats that like the first item by testing for 0
// or less.
int Selected(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0)); }

// Also -1 for the codes -1 and -2, which the callers sort out themselves.
int PanelPosition(int panel) {
  for (int i = 0; i < kRoomPanelCount; ++i)
    if (kRoomPanels[i].panel == panel) return i;
  return -1;
}

bool EditsBuiltIn(RoomMgr* mgr, const Room& r) { return !mgr->editIsNew && r.button_id > 0; }

// The panel list starts with two fixed entries and the other lists with one. ShowRoom and
// EditedRoom add and subtract exactly these offsets, so an entry added here, or a list that sorts
// itself, would pair items with the wrong values.
void FillLists(HWND dlg) {
  AddItem(dlg, kIdPanel, "Do not change panel");
  AddItem(dlg, kIdPanel, "No panel shown");
  AddItem(dlg, kIdSecondary, "No secondary");
  for (const RoomPanel& p : kRoomPanels) {
    AddItem(dlg, kIdPanel, p.name);
    AddItem(dlg, kIdSecondary, p.name);
  }
  AddItem(dlg, kIdLayout, "Do not change view");
  ViewLayouts c;
  ViewLayouts::Open(&c);
  for (int i = 0, n = ViewLayouts::LayoutCount(&c); i < n; ++i) AddItem(dlg, kIdLayout, ViewLayouts::LayoutName(&c, i));
  AddItem(dlg, kIdLaunch, "Do not launch a dialog");
  for (const LaunchableDialog& d : kLaunchableDialogs) AddItem(dlg, kIdLaunch, d.name);
}

// The room the editor starts from: a new room's defaults, or the room.
Room ShownRoom(RoomMgr* mgr) {
  Room r;
  if (mgr->editIsNew) {
    r.name.Set("Unnamed");
    if (mgr->owner) {
      // A new room proposes what is on screen now: the current layout and the open panel.
      r.viewconfig.Set(mgr->owner->layoutName);
      r.panel_id = mgr->owner->currentPanel;
    }
    return r;
  }
  mgr->GetRoom(mgr->editIndex, &r);
  return r;
}

void ShowRoom(HWND dlg, RoomMgr* mgr, const Room& r) {
  FillLists(dlg);
  SetDlgItemText(dlg, kIdName, r.name.Text());
  const int panelAt = PanelPosition(r.panel_id);
  // Features, panel 7, is at position 2 of the table and so selects item 4; -2 selects item 1, and
  // -1 or an unknown panel item 0.
  Select(dlg, kIdPanel, panelAt >= 0 ? 2 + panelAt : r.panel_id == -2 ? 1 : 0);
  const int secondAt = PanelPosition(r.panel_2nd);
  Select(dlg, kIdSecondary, secondAt >= 0 && r.panel_2nd >= 0 ? 1 + secondAt : 0);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  int layoutItem = 0;
  for (int i = 0, n = ViewLayouts::LayoutCount(&c); i < n; ++i)
    if (AsciiCaseCompare(ViewLayouts::LayoutName(&c, i), r.viewconfig.Text()) == 0) layoutItem = 1 + i;
  Select(dlg, kIdLayout, layoutItem);
  int launchItem = 0;
  for (int i = 0; i < kLaunchableDialogCount && launchItem == 0; ++i)
    if (AsciiCaseCompare(kLaunchableDialogs[i].name, r.launch.Text()) == 0) launchItem = 1 + i;
  Select(dlg, kIdLaunch, launchItem);
  SetDlgItemText(dlg, kIdTooltip, r.tooltip.Text());
  // The box means the time bar is shown, while the flag means it is hidden, so the two are
  // opposites.
  CheckDlgButton(dlg, kIdTimeBar, (r.flags & 1) ? BST_UNCHECKED : BST_CHECKED);
  // A built-in room keeps its panel and dialog. EditedRoom skips the same two controls, so both
  // places must agree on what is locked.
  if (EditsBuiltIn(mgr, r)) {
    EnableWindow(GetDlgItem(dlg, kIdPanel), FALSE);
    EnableWindow(GetDlgItem(dlg, kIdLaunch), FALSE);
  }
}

// The editor's fields over the room being edited (a new room's defaults),
// so what the editor does not show is kept.
Room EditedRoom(HWND dlg, RoomMgr* mgr) {
  Room r;
  // Starting from the stored room carries over the button id, the icon and the other flag bits,
  // which have no control in the dialog.
  if (!mgr->editIsNew) mgr->GetRoom(mgr->editIndex, &r);
  const bool builtIn = EditsBuiltIn(mgr, r);
  GetDlgItemStr(dlg, kIdName, &r.name);
  if (!builtIn) {
    const int item = Selected(dlg, kIdPanel);
    // The reverse of ShowRoom: item 4 gives table position 2, panel 7. No selection counts as "Do
    // not change panel".
    r.panel_id = item <= 0 ? -1 : item == 1 ? -2 : item - 2 < kRoomPanelCount ? kRoomPanels[item - 2].panel : -1;
  }
  const int second = Selected(dlg, kIdSecondary);
  // "No secondary" is stored as -2, so a room that had -1, not given, has -2 after an edit.
  r.panel_2nd = second <= 0 || second - 1 >= kRoomPanelCount ? -2 : kRoomPanels[second - 1].panel;
  if (Selected(dlg, kIdLayout) <= 0) {
    r.viewconfig.Empty();
  } else {
    ViewLayouts c;
    ViewLayouts::Open(&c);
    const int at = Selected(dlg, kIdLayout) - 1;
    // The layouts are opened afresh here, so the item is checked against the present count before
    // its name is read.
    r.viewconfig.Set(at < ViewLayouts::LayoutCount(&c) ? ViewLayouts::LayoutName(&c, at) : "");
  }
  if (!builtIn) {
    const int item = Selected(dlg, kIdLaunch);
    r.launch.Set(item <= 0 || item - 1 >= kLaunchableDialogCount ? "" : kLaunchableDialogs[item - 1].name);
  }
  GetDlgItemStr(dlg, kIdTooltip, &r.tooltip);
  if (IsDlgButtonChecked(dlg, kIdTimeBar) == BST_CHECKED)
    r.flags &= ~1;
  else
    r.flags |= 1;
  // No factory row has these two panels, so DeriveIcon would find no icon for them; a room that
  // already has an icon keeps it.
  if (r.icon_id < 0 && (r.panel_id == 10 || r.panel_id == 15)) r.icon_id = r.panel_id;  // Flex, Hierarchy
  return r;
}

// A new room goes in before the tab it was asked on (at the end past the
// last tab), so no room is written over.
void WriteEditedRoom(RoomMgr* mgr, const Room& r) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  int target = mgr->editIndex;
  if (mgr->editIsNew) {
    const int count = mgr->RoomCount();
    target = mgr->editIndex < 0 || mgr->editIndex > count ? count : mgr->editIndex;
    // Without a writable preset nothing may be inserted, and -1 skips both the insertion and the
    // final write.
    if (!mgr->rooms || mgr->rooms->IsLocked()) target = -1;
    if (target >= 0) {
      Room placeholder;
      placeholder.name.Set("Unnamed");
      if (mgr->owner) {
        placeholder.viewconfig.Set(mgr->owner->layoutName);
        placeholder.panel_id = mgr->owner->currentPanel;
      }
      placeholder.panel_2nd = -2;
      mgr->SetRoom(count, placeholder);
      if (target < count) mgr->rooms->MoveChild(count, target);
      // Rooms from the target on have moved up by one. A room inserted at 2 turns a current index
      // of 3 into 4, so the same room stays current.
      if (mgr->owner && mgr->owner->roomIndex >= target) mgr->owner->roomIndex++;
      // Tells HandleTabCommand which room to enter once the editor has closed.
      mgr->editIndex = target;
    }
  }
  if (target >= 0) mgr->SetRoom(target, r);
  // SetRoom joined the transaction opened above, so the insertion, the move and the write undo
  // together as "Edit Room".
  TheWFPStore->Accept("Edit Room");
  if (mgr->owner) UpdateRoomTabs(mgr->owner);
}

}  // namespace

INT_PTR RoomEditDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = 0;
  switch (msg) {
    case WM_INITDIALOG: {
      auto* mgr = reinterpret_cast<RoomMgr*>(lParam);
      // Kept with the window because later messages do not carry the manager.
      SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
      AdjustDialogOnOpen(dlg, kRoomEditDialog);
      if (mgr) ShowRoom(dlg, mgr, ShownRoom(mgr));
      // (0, 0) stands for no remembered place, and the dialog then stays where it opened.
      // Otherwise it moves there with its size unchanged.
      if (EditorPosition.x != 0 || EditorPosition.y != 0) {
        RECT r{};
        GetWindowRect(dlg, &r);
        MoveWindow(dlg, EditorPosition.x, EditorPosition.y, r.right - r.left, r.bottom - r.top, TRUE);
      }
      ShowWindow(dlg, SW_SHOW);
      UIEventNotes::Post(kRoomEditDialog, dlg, 4);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      RoomMgr* mgr = ManagerOf(dlg);
      if (id == IDCANCEL) {
        // Any value but 1 tells the caller that nothing was written.
        EndDialog(dlg, 2);
      } else if (id == IDOK && mgr && TheWFPStore) {
        // The controls are read and the room is written before the dialog ends, so the caller
        // finds the finished room and editIndex when RunEditor returns.
        WriteEditedRoom(mgr, EditedRoom(dlg, mgr));
        EndDialog(dlg, 1);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 0;
    }
    case WM_DESTROY: {
      UIEventNotes::Post(kRoomEditDialog, dlg, 5);
      RECT r{};
      GetWindowRect(dlg, &r);
      // Taken while the window still exists, and on OK and Cancel alike, so the next editor opens
      // in the same place.
      EditorPosition = {r.left, r.top};
      return 0;
    }
    default:
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
  }
}
