// The main toolbar, the undo/redo bar and the support bar, and the refresh
// of the play bar's buttons and the toolbar's lists.
#include "ui/panels/toolbar.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/dlgstr.h"
#include "core/base/str.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/roomgr.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/scripthooks.h"
#include "ui/actions.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/menuroute.h"
#include "ui/panels/playbar.h"
#include "ui/shortcut.h"
#include "ui/panels/toolbar_pvt.h"
#include "ui/panels/toptabber.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vumgr.h"

namespace {

constexpr int kIdmFileSave = 40003, kIdmEditUndo = 40008, kIdmEditRedo = 40009;
constexpr int kIdmHelpReadMsg = 40152, kIdmHelpCheckNow = 40154, kIdmHelpInstall = 40155;
constexpr int kIdmLaunchParlune = 40526;
// Choosing an object is sent as a menu command of this base plus the object's row: row 3 becomes
// 50003.
constexpr int kObjectListBase = 50000;
// Icon cells that ShowPlayButton swaps into the play button's first choice according to the
// direction.
constexpr int kPlayCellForwards = 8, kPlayCellBackwards = 9;
constexpr const char* kCaption = "Quillmere";
constexpr UINT kInfoBox = 0x42040;  // information icon, task-modal, foreground, topmost

// Callbacks set by InstallToolbarHooks. They can be null, so the code tests a hook before calling
// it.
ToolbarHooks gHooks;

NamedToolTip TheViewConfigTip("viewportconfigdropdown", "Select the viewport configuration for this room");
NamedToolTip TheActiveObjectTip(
    "activeobjdropdown",
    "Select the *active* camera or object---the trackers on this camera/object are the visible and editable ones");

// Undo and redo have no fixed text: the callback value makes the tooltip ask on hover, and
// UndoRedoTip answers with the operation due at that time. The row with id 0 ends the table.
const ToolTipRow kUndoRedoTips[] = {
    {IDC_TB_SAVE, "Save File"},
    {IDC_TB_UNDO, LPSTR_TEXTCALLBACK},
    {IDC_TB_REDO, LPSTR_TEXTCALLBACK},
    {0, nullptr},
};
const ToolTipRow kSupportTips[] = {
    {IDC_TB_MESSAGE, "Read important news from Kestrune, Inc."},
    {IDC_TB_CODE, "Check for, or install, a new version"},
    {IDC_TB_PARLUNE, "Start Parlune Instructible Assistant. Right-click for additional menu."},
    {0, nullptr},
};
// SetTableTips also uses the address of a table as the key for looking up its translations.
ToolTipTable TheUndoRedoTable("undoredo", kUndoRedoTips);
ToolTipTable TheSupportTable("support", kSupportTips);

void Redraw(HWND w) {
  // The test for a live window covers handles kept after their window is gone. The background is
  // not erased first.
  if (w && IsWindow(w)) InvalidateRect(w, nullptr, FALSE);
}

// A bar's button, also once its tooltip has replaced its window procedure.
Butt* BarButt(HWND w) { return ButtOf(w); }

Butt* ButtIn(HWND bar, int id) { return bar ? BarButt(GetDlgItem(bar, id)) : nullptr; }

// Accepts a missing button and redraws only on a change, so callers can repeat it freely. The
// value is kept as a number, which lets the assistant's button hold a count of clients.
void SetHighlight(Butt* b, int value) {
  if (!b || b->checked == value) return;
  b->checked = value;
  Redraw(b->window);
}

void SetState(Butt* b, int state) {
  if (!b || b->choice == state) return;
  b->choice = state;
  Redraw(b->window);
}

// The scene source's layout set, never created here.
WFPreset* FindLayoutSet() {
  // The scene source may not be there yet, so the store and its number of sources are checked
  // first. Null simply gives an empty list.
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
  return current ? TheWFPStore->FindChildOfType(current, "Viewport Layouts", "Viewport Layouts", 1) : nullptr;
}

void FillLayoutList(QilI* scene, HWND box) {
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  ViewLayouts layouts;
  layouts.set = FindLayoutSet();
  layouts.source = WFSRC_SCENE;
  int selected = -1;
  if (layouts.set) {
    const int n = ViewLayouts::LayoutCount(&layouts);
    for (int i = 0; i < n; ++i) {
      Str name;
      ViewLayouts::GetLayoutName(&layouts, i, &name);
      SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
      // If several layouts share the name, the first one is selected. Without a match the index
      // stays -1, which clears the box's selection.
      if (selected < 0 && name == scene->layoutName.Text()) selected = i;
    }
  }
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void FillObjectList(QilI* scene, HWND box, int rebuild) {
  const int n = scene->GetSafeCount(A_OBJ);
  Tab<int> order;
  order.SetCount(n);
  // The same ordering must serve here and in ChooseActiveObject, because the box holds names only
  // and its positions are turned back into rows through this list. With no objects a null pointer
  // goes along with the zero capacity, since there is no first element to point at.
  const int listed = ActiveObjectOrder(scene, n ? &order[0] : nullptr, n);
  // Without a rebuild the names stay and only the selection moves, which suits a change of the
  // active object but not one of the list itself.
  if (rebuild) {
    SendMessage(box, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < listed; ++i) {
      Str name;
      scene->GetString(&name, A_OBJ, order[i], ObjF::Name);
      SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
    }
  }
  int at = -1;
  for (int i = 0; i < listed; ++i)
    if (order[i] == scene->activeObject.row) at = i;
  // An active object that is not in the list leaves -1, and the box shows nothing.
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// "  [key]" after both texts when the command has a key in the main context.
void AppendShortcut(int command, Str* text, Str* plain) {
  Str key;
  // A command without a key leaves both texts as they were. With the key text K, "Save File"
  // becomes "Save File  [K]".
  if (!GetShortcutText(command, -1, &key)) return;
  Str tail;
  tail.Printf("  [%s]", key.Text());
  text->Append(tail.Text());
  if (plain) plain->Append(tail.Text());
}

void ChooseViewLayout(QilI* scene, HWND dlg) {
  Str name;
  GetDlgItemStr(dlg, IDC_PB_VIEW, &name);
  if (TheChangeViewLayout) TheChangeViewLayout(scene, name.Text());
  // The key state is negative while Shift is down. The layout has already changed by then; Shift
  // only keeps the current room from remembering it.
  if (GetKeyState(VK_SHIFT) < 0 || scene->roomIndex < 0) return;
  RoomMgr rooms(scene, -1);
  const int count = rooms.RoomCount();
  // The stored room index may be past the end of the room list, and a preference can turn the
  // remembering off.
  if (scene->roomIndex >= count || PrefInt(kPrefNoRoomOnLayout)) return;
  RoomMgr::Room room;
  rooms.GetRoom(scene->roomIndex, &room);
  room.viewconfig = name;
  // The tabs are refreshed only when the room manager reports that the room was stored.
  if (rooms.SetRoom(scene->roomIndex, room)) UpdateRoomTabs(scene);
}  // the room manager accepts its change here

void ChooseActiveObject(QilI* scene, HWND dlg) {
  const int s = static_cast<int>(SendDlgItemMessage(dlg, IDC_TB_ACTOBJ, CB_GETCURSEL, 0, 0));
  const int n = scene->GetSafeCount(A_OBJ);
  // A box without a selection returns a negative index, and the position must also fit the present
  // object count.
  if (n <= 0 || s < 0 || s >= n) return;
  Tab<int> order;
  order.SetCount(n);
  // Position to row: with the order 0, 2, 1, choosing position 1 sends command 50002. The order is
  // worked out again at this moment, and the position is compared with the number listed, which
  // can be below the object count.
  if (s < ActiveObjectOrder(scene, &order[0], n)) RouteMenuCommand(scene, kObjectListBase + order[s], 1);
}

INT_PTR UndoRedoTip(QilI* scene, NMTTDISPINFO* di) {
  // The tooltip identifies its tool by window handle, so idFrom is turned into a control id here.
  const int id = GetDlgCtrlID(reinterpret_cast<HWND>(di->hdr.idFrom));
  Str text, extra;
  if (id == IDC_TB_UNDO || id == IDC_TB_REDO) {
    const bool undo = id == IDC_TB_UNDO;
    text.Set(undo ? "Undo " : "Redo ");
    // When there is an operation to describe, the plain text is a copy of the shown one. Otherwise
    // both come from the button's general tooltip.
    if (undo ? scene->DescribeUndo(&text, 0) : scene->DescribeRedo(&text, 0)) {
      extra = text;
    } else {
      GetToolTipText(undo ? &TheUndoButtonTip : &TheRedoButtonTip, &text, &extra);
    }
    AppendShortcut(undo ? kIdmEditUndo : kIdmEditRedo, &text, &extra);
  } else {
    text.Set("tooltip???");
  }
  // The strings must outlive this function, since the tooltip reads them after it returns;
  // pointers into text and extra would dangle.
  di->lpszText = strdup(text.Text());
  di->lParam = reinterpret_cast<LPARAM>(strdup(extra.Text()));
  return 0;
}

void ShowUndoHintOnce(QilI* scene) {
  // The preference is set only after the box is closed, and from then on this returns at once.
  if (PrefInt(kPrefUndoHintShown) != 0) return;
  MessageBox(scene->mainWindow,
             "You can RIGHT-CLICK the Undo and Redo buttons for a menu of available undo or redo operations, so "
             "that you can undo or redo multiple operations at once. (You can make the menus appear for left AND "
             "right buttons via a preference.)\r\rNote that the tooltip for each button (from hovering over it) "
             "shows what operation will be undone or redone.",
             kCaption, kInfoBox);
  // The change to the preference has to lie between Begin and Accept.
  TheWFPrefs->Begin(QM_BEGIN_TAG);
  TheWFPrefs->SetInt(1, kPrefUndoHintShown);
  TheWFPStore->Accept("Showed undo message");
}

void UnredoCommand(QilI* scene, int id, int code) {
  // A right click opens the list of operations; the preference makes a left click do so too.
  // Saving ignores this.
  const bool lists = code == kButtRightClick || PrefInt(kPrefUndoLists) != 0;
  switch (id) {
    case IDC_TB_UNDO:
      if (lists) {
        // The second argument picks the list: 0 for undo, 1 for redo.
        if (gHooks.buildUndoMenu) gHooks.buildUndoMenu(scene, 0);
        return;
      }
      ShowUndoHintOnce(scene);
      SendMessage(scene->mainWindow, WM_COMMAND, kIdmEditUndo, 0);
      return;
    case IDC_TB_REDO:
      if (lists) {
        if (gHooks.buildUndoMenu) gHooks.buildUndoMenu(scene, 1);
        return;
      }
      // SendMessage returns after the redo has been handled, so the branching question is queued
      // with the redo already done.
      SendMessage(scene->mainWindow, WM_COMMAND, kIdmEditRedo, 0);
      if (gHooks.queueBranchingQuestion) gHooks.queueBranchingQuestion(scene);
      return;
    case IDC_TB_SAVE: SendMessage(scene->mainWindow, WM_COMMAND, kIdmFileSave, 0); return;
    default: DoAction(scene, id, 0); return;
  }
}

void CheckForUpdate(QilI* scene, HWND bar) {
  // Without the hook the result is -1, which takes the default branch and reports that the status
  // is unknown.
  const int r = gHooks.checkMessagesTimestamp ? gHooks.checkMessagesTimestamp(scene, bar, 1) : -1;
  const char* text = nullptr;
  switch (r) {
    case 0:
      text = "You are using the latest build of Quillmere. Earlier builds stay available in the downloads area "
             "of the Kestrune support site.";
      break;
    case 1: text = "Downloading latest build."; break;
    // Posted rather than sent, so the button's own command finishes before the installation
    // starts. No message box is shown in this case.
    case 2: PostMessage(scene->mainWindow, WM_COMMAND, kIdmHelpInstall, 0); return;
    default:
      text = "The update status could not be determined. Please check the downloads area of the Kestrune "
             "support site.";
      break;
  }
  MessageBox(scene->mainWindow, text, "Quillmere Update", kInfoBox);
}

// The assistant's popup at the centre of its button; its commands reach the
// main window.
void ShowParluneMenu(QilI* scene, HWND dlg) {
  // The submenu belongs to the scene's right-click menu, so it is not destroyed here.
  HMENU menu = scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, kPopupParlune) : nullptr;
  HWND button = GetDlgItem(dlg, IDC_TB_PARLUNE);
  if (!menu || !button) return;
  RECT r{};
  GetWindowRect(button, &r);
  // The popup wants screen coordinates, which GetWindowRect gives: edges at 100 and 140 centre it
  // on 120.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, scene->mainWindow, nullptr);
}

void SupportCommand(QilI* scene, HWND dlg, int id, int code) {
  switch (id) {
    case IDC_TB_PARLUNE:
      if (code == kButtRightClick) {
        ShowParluneMenu(scene, dlg);
        return;
      }
      // The launch is handled before SendMessage returns, so the count read next already reflects
      // what it did at once. Clients that connect later need another call of SetParluneHighlight.
      SendMessage(scene->mainWindow, WM_COMMAND, kIdmLaunchParlune, 0);
      SetParluneHighlight(dlg, CountActiveListenerClients());
      return;
    case IDC_TB_CODE: CheckForUpdate(scene, dlg); return;
    case IDC_TB_MESSAGE: SendMessage(scene->mainWindow, WM_COMMAND, kIdmHelpReadMsg, 0); return;
    default: DoAction(scene, id, 0); return;
  }
}

// The support bar's messages 1056 to 1058.
INT_PTR SupportMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The button's id comes in wParam and the new value in lParam, whose meaning depends on the
  // message: a highlight number, a colour-list entry or a pointer to text.
  Butt* b = ButtIn(dlg, static_cast<int>(wParam));
  if (!b) return 0;
  if (msg == WMU_TBHIGHLIGHT) {
    SetHighlight(b, static_cast<int>(lParam));
  } else if (msg == WMU_TBCOLOR) {
    b->checkedMiddle = static_cast<uint32_t>(PrefColor(static_cast<int>(lParam)));
    b->toggles = 1;
    Redraw(b->window);
  } else {
    // The pointer is used as it stands, so the text must be in this process and valid while the
    // message is handled.
    Butt::SetText(b, reinterpret_cast<const char*>(lParam));
  }
  return 0;
}

// Turns a button into the menu command whose shortcut its tooltip shows; other ids pass unchanged.
// Undo and redo are not mapped, because UndoRedoTip adds their shortcuts itself.
int CommandOf(int id) {
  switch (id) {
    case IDC_TB_SAVE: return kIdmFileSave;
    case IDC_TB_PARLUNE: return kIdmLaunchParlune;
    case IDC_TB_CODE: return kIdmHelpCheckNow;
    case IDC_TB_MESSAGE: return kIdmHelpReadMsg;
    default: return id;
  }
}

}  // namespace

// Replaces the whole set: a hook left null in the new one is off even if it was set before.
void InstallToolbarHooks(const ToolbarHooks& hooks) { gHooks = hooks; }

// Null before WM_INITDIALOG and after WM_DESTROY, so handlers that can run at those times must
// check it.
QilI* BarScene(HWND dlg) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

// BarCommonMessage uses the result without a test, so a new bar needs a case here before its
// template can go through that function.
HWND* BarSlot(QilI* scene, int templateId) {
  switch (templateId) {
    case IDD_TOOLBAR: return &scene->mainToolbar;
    case IDD_UNREDO: return &scene->unredoBar;
    case IDD_SUPPORT: return &scene->supportBar;
    case IDD_SELECTOR: return &scene->selectorBar;
    case IDD_PLAYBAR_TEXTS: return &scene->playBar;
    default: return nullptr;
  }
}

// The part the bars' dialog procedures share, called first by each. True means the message is
// finished and *result is the answer; false sends the caller on to its own switch.
bool BarCommonMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, int templateId, INT_PTR* result) {
  *result = 0;
  switch (msg) {
    case WM_INITDIALOG: {
      QilI* scene = reinterpret_cast<QilI*>(lParam);
      // Must come before the bar's own start, which fetches the scene through BarScene.
      SetWindowLongPtr(dlg, GWLP_USERDATA, static_cast<intptr_t>(lParam));
      if (scene) *BarSlot(scene, templateId) = dlg;
      AdjustDialogOnOpen(dlg, templateId);
      return false;  // the bar goes on with its own start
    }
    case WM_DESTROY: {
      // The closing note goes out while the window still has its scene and its slot.
      UIEventNotes::Post(templateId, dlg, 5);
      if (QilI* scene = BarScene(dlg)) {
        HWND* slot = BarSlot(scene, templateId);
        // Cleared only if it still names this window, so a bar opened since then in the same slot
        // keeps its entry.
        if (*slot == dlg) *slot = nullptr;
      }
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return true;
    }
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(dlg, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(kUIBackgroundColour));
      *result = 1;
      return true;
    }
    default: break;
  }
  // The range covers edits, list boxes, buttons, the dialog, scroll bars and statics. For these
  // messages the dialog procedure returns the brush itself, which Windows uses for the background
  // behind the text.
  if (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) {
    SetTextColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kUITextColour)));
    SetBkColor(reinterpret_cast<HDC>(wParam), static_cast<COLORREF>(PrefColor(kUIBackgroundColour)));
    *result = reinterpret_cast<INT_PTR>(GetPrefBrush(kUIBackgroundColour));
    return true;
  }
  return false;
}

// Wraps a bar's handler in the event notes: 1 before it and 2 after it, both sent even when there
// is no scene to act on. The low word of wParam is the control's id, the high word its
// notification code.
void BarCommand(HWND dlg, WPARAM wParam, LPARAM lParam, void (*handle)(QilI*, HWND, int, int)) {
  QilI* scene = BarScene(dlg);
  UIEventNotes::Post(static_cast<int>(wParam), dlg, 1);
  if (scene) handle(scene, dlg, LOWORD(wParam), HIWORD(wParam));
  UIEventNotes::Post(static_cast<int>(wParam), dlg, 2);
  NoteCommandContext(dlg, WM_COMMAND, wParam, lParam);
}

// Lists objects in groups: one that is its own host, then the others that name it as host. Hosts
// 0, 1, 0 give the order 0, 2, 1. An object whose host is not its own host appears nowhere, so the
// result can be shorter than the table.
int ActiveObjectOrder(QilI* scene, int* out, int capacity) {
  const int n = scene->GetSafeCount(A_OBJ);
  int listed = 0;
  for (int i = 0; i < n; ++i) {
    if (scene->GetInt(A_OBJ, i, ObjF::Host) != i) continue;
    // The capacity is tested before writing, here and for the group's members, so a null array
    // with capacity 0 is never touched.
    if (listed < capacity) out[listed++] = i;
    for (int j = 0; j < n; ++j)
      if (j != i && scene->GetInt(A_OBJ, j, ObjF::Host) == i && listed < capacity) out[listed++] = j;
  }
  return listed;
}

void UpdateToolbar(QilI* scene, int rebuild) {
  if (!scene) return;
  // Done before the toolbar is looked at, so the play bar is refreshed even when the main toolbar
  // is closed.
  UpdatePlayButtons(scene);
  HWND bar = scene->mainToolbar;
  if (!bar || !IsWindow(bar)) return;
  if (rebuild)
    if (HWND box = GetDlgItem(bar, IDC_PB_VIEW)) FillLayoutList(scene, box);
  // Runs on each update because the active object can change without the list doing so; rebuild
  // decides whether the names are filled again.
  if (HWND box = GetDlgItem(bar, IDC_TB_ACTOBJ)) FillObjectList(scene, box, rebuild);
}

void ShowPlayButton(QilI* scene, HWND window) {
  Butt* play = ButtIn(window, IDC_PB_PLAY);
  if (!play) return;
  if (play->choiceCount > 0) {
    // Choice 0 is the stopped look, and its icon shows the direction play would take. It needs a
    // redraw only while it is the one on show; SetState handles a change of choice.
    play->choices[0] = scene->ui.pbRate < 0 ? kPlayCellBackwards : kPlayCellForwards;
    if (play->choice == 0) Redraw(play->window);
  }
  SetState(play, scene->playState != 0 ? 1 : 0);
}

void UpdatePlayButtons(QilI* scene) {
  HWND bar = scene->playBar;
  if (!bar || !IsWindow(bar)) return;
  ShowPlayButton(scene, bar);
  // The backwards button follows the sign of the rate, in step with the play button's icon.
  SetState(ButtIn(bar, IDC_PB_GOBWDS), scene->ui.pbRate < 0 ? 1 : 0);
}

// The number of clients is the highlight value, so none turns it off.
void SetParluneHighlight(HWND supportBar, int count) { SetHighlight(ButtIn(supportBar, IDC_TB_PARLUNE), count); }

void SetTableTips(HWND dlg, const ToolTipTable& table, int (*commandOf)(int id)) {
  for (const ToolTipRow* row = table.rows; row->id; ++row) {
    // An id of -1 stands for the bar itself. Only controls that are custom buttons get a tip.
    HWND control = row->id == -1 ? dlg : GetDlgItem(dlg, row->id);
    if (!control || !BarButt(control)) continue;
    // A row without fixed text is answered on hover instead, and gets neither translation nor
    // shortcut here.
    if (!row->text || IsTextCallback(row->text)) {
      SetWindowToolTip(control, LPSTR_TEXTCALLBACK, nullptr);
      continue;
    }
    Str translated, plain(row->text);
    // The table's own text stands in when there is no translation. The plain copy stays
    // untranslated, and both get the shortcut.
    if (!TheTranslations.Find(&table, row->id, &translated)) translated.Set(row->text);
    AppendShortcut(commandOf(row->id), &translated, &plain);
    SetWindowToolTip(control, translated.Text(), plain.Text());
  }
}

// Bar 0 is the undo/redo bar; other values mean the support bar. The shortcuts are written into
// the tips, so this has to run again after a key is reassigned.
void UpdateToolbarTips(QilI* scene, int bar) {
  HWND dlg = scene ? (bar == 0 ? scene->unredoBar : scene->supportBar) : nullptr;
  if (!dlg || !IsWindow(dlg)) return;
  SetTableTips(dlg, bar == 0 ? TheUndoRedoTable : TheSupportTable, CommandOf);
}

INT_PTR ToolbarDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  // For WM_INITDIALOG this stores the scene and returns false, so the case below can rely on
  // BarScene.
  if (BarCommonMessage(dlg, msg, wParam, lParam, IDD_TOOLBAR, &result)) return result;
  switch (msg) {
    case WM_INITDIALOG:
      UpdateToolbar(BarScene(dlg), 1);
      SetToolTipFromTable(GetDlgItem(dlg, IDC_PB_VIEW), &TheViewConfigTip);
      SetToolTipFromTable(GetDlgItem(dlg, IDC_TB_ACTOBJ), &TheActiveObjectTip);
      UIEventNotes::Post(IDD_TOOLBAR, dlg, 4);
      return TRUE;
    case WM_COMMAND:
      BarCommand(dlg, wParam, lParam, [](QilI* scene, HWND d, int id, int code) {
        if (id == IDC_TB_ACTOBJ || id == IDC_PB_VIEW) {
          // The boxes also send notices for focus and for opening the list; acting on those would
          // switch the object or layout before a choice was made.
          if (code != CBN_SELCHANGE) return;
          if (id == IDC_TB_ACTOBJ) ChooseActiveObject(scene, d);
          else ChooseViewLayout(scene, d);
          return;
        }
        DoAction(scene, id, 0);
      });
      return 0;
    default: return FALSE;
  }
}

INT_PTR UnredoDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (BarCommonMessage(dlg, msg, wParam, lParam, IDD_UNREDO, &result)) return result;
  switch (msg) {
    case WM_INITDIALOG:
      for (auto [id, cell] : {std::pair{IDC_TB_SAVE, kIconSave}, {IDC_TB_UNDO, kIconUndo}, {IDC_TB_REDO, kIconRedo}}) {
        GivePanelIcon(dlg, id, cell);
        if (Butt* b = ButtIn(dlg, id)) b->body = 0;  // drawn flat
      }
      UpdateToolbarTips(BarScene(dlg), 0);
      UIEventNotes::Post(IDD_UNREDO, dlg, 4);
      return TRUE;
    case WM_NOTIFY: {
      auto* di = reinterpret_cast<NMTTDISPINFO*>(lParam);
      // Other notifications are ignored, as are tooltip requests that arrive without a scene.
      if (!di || di->hdr.code != kTipGetDispInfo || !BarScene(dlg)) return 0;
      return UndoRedoTip(BarScene(dlg), di);
    }
    case WM_COMMAND:
      BarCommand(dlg, wParam, lParam,
                 [](QilI* scene, HWND, int id, int code) { UnredoCommand(scene, id, code); });
      return 0;
    default: return FALSE;
  }
}

INT_PTR SupportDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  if (BarCommonMessage(dlg, msg, wParam, lParam, IDD_SUPPORT, &result)) return result;
  switch (msg) {
    case WM_INITDIALOG:
      for (int id : {IDC_TB_MESSAGE, IDC_TB_CODE, IDC_TB_PARLUNE}) {
        Butt* b = ButtIn(dlg, id);
        if (!b) continue;
        if (!b->toggles) {
          b->toggles = 1;
          Redraw(b->window);
        }
        // The assistant's button is left out because its highlight is set from the client count
        // right after the loop.
        if (id != IDC_TB_PARLUNE) SetHighlight(b, 0);
      }
      SetParluneHighlight(dlg, CountActiveListenerClients());
      UpdateToolbarTips(BarScene(dlg), 1);
      UIEventNotes::Post(IDD_SUPPORT, dlg, 4);
      return TRUE;
    case WMU_TBHIGHLIGHT:
    case WMU_TBCOLOR:
    case WMU_TBTEXT: return SupportMessage(dlg, msg, wParam, lParam);
    case WM_COMMAND:
      BarCommand(dlg, wParam, lParam, SupportCommand);
      return 0;
    default: return FALSE;
  }
}
