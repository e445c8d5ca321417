/*
 * Runs the layout manager dialog, its canvas and its two prompts around one LayoutManagerRun.
 * OpenLayoutManager fills the run with a copy of the list, and the dialog and the canvas each
 * reach it through their GWLP_USERDATA. Buttons and name changes go through Command, mouse input
 * through LayoutCanvasProc; both change run.editor and then redraw. OK copies the result into
 * LayoutList and CurrentLayoutIndex, from which OpenLayoutManager shows the current layout when
 * the dialog has ended.
 */
#include "legacy/layoutmgr.h"

#include <string>

#include "core/base/globals.h"
#include "legacy/layoutview.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/panels/vumgrdlg.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"
#include "ui/vumgr.h"

namespace legacy {
namespace {

constexpr int kManagerDialog = 126, kTypeDialog = 127, kNameDialog = 128;
constexpr int kDuplicate = 1190, kDeleteLayout = 1191, kSplitHor = 1192, kSplitVert = 1193, kDeletePane = 1194,
              kReset = 1195, kSaveAll = 1196;

const ToolTipRow kManagerTips[] = {
    {IDOK, "Stop editing and close; use these layouts for the current scene."},
    {IDCANCEL, "Stop editing, do not change any layouts"},
    {kLayoutCanvas,
     "Double-click to change panes, drag gutters, or shift-drag to drag individually. Right-click to reset gutter."},
    {kDuplicate, "Duplicate the current layout and edit the duplicate."},
    {kDeleteLayout, "Delete the current layout."},
    {kSplitHor, "Split the selected pane horizontally: into a new top and a new bottom pane."},
    {kSplitVert, "Split the selected pane vertically: into a new left and a new right pane."},
    {kDeletePane, "Delete the selected pane."},
    {kLayoutNames, "Editable name of the current layout being edited.The '7' key selects 'My Layout'"},
    {kReset, "Reset the layouts back to your personal presets  or even to the factory layouts."},
    {kSaveAll, "Save the layouts as your personal set of defaults."},
    {0, nullptr},
};

// Null until the window's pointer has been set and again after it is cleared, so callers test the
// result before using it.
LayoutManagerRun* RunOf(HWND w) { return reinterpret_cast<LayoutManagerRun*>(GetWindowLongPtr(w, GWLP_USERDATA)); }

// RDW_UPDATENOW paints before the call returns, so a drag shows each step rather than waiting for
// the queue to empty. `canvas` is null once the window is destroyed.
void Redraw(LayoutManagerRun* r) {
  if (r->canvas) RedrawWindow(r->canvas, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Item n of the list stands for working[n]; the selection handler and Rename rely on this, so it
// has to run after layouts are added, removed or reloaded. CB_SETCURSEL sends no CBN_SELCHANGE, so
// Command is not entered again from here.
void RefillNames(LayoutManagerRun* r) {
  SendDlgItemMessage(r->dialog, kLayoutNames, CB_RESETCONTENT, 0, 0);
  for (const LayoutEntry& e : r->editor.working)
    SendDlgItemMessage(r->dialog, kLayoutNames, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  SendDlgItemMessage(r->dialog, kLayoutNames, CB_SETCURSEL, static_cast<WPARAM>(r->editor.selectedLayout), 0);
}

// Only OK ends the prompt with 1. Cancel gives 2 and a dialog that cannot be created gives another
// value, so both count as no answer.
bool AskName(HWND owner, std::string* name) {
  return DialogBoxParam(AppInstance, kNameDialog, owner, LayoutNameProc, reinterpret_cast<LPARAM>(name)) == 1;
}

void Duplicate(LayoutManagerRun* r) {
  LayoutEntry* e = r->editor.Layout();
  if (!e) return;
  std::string name = e->name + " Copy";
  if (!AskName(r->dialog, &name)) return;
  // A separate copy is changed and pushed, because growing `working` may move its entries and
  // leave `e` pointing at freed memory.
  LayoutEntry copy = *e;
  copy.name = name;
  r->editor.working.push_back(copy);
  r->editor.selectedLayout = static_cast<int>(r->editor.working.size()) - 1;
  r->editor.selectedPane = -1;
  Redraw(r);
  RefillNames(r);
}

// This replaces LayoutList itself, so a later Cancel does not bring the old list back. When the
// load fails the list stays as it was, and the working copy is taken from that, dropping the edits
// made so far.
void Reload(LayoutManagerRun* r) {
  const int answer = MessageBox(r->dialog, "Go back to the factory layouts(YES) or only\rback to your personal layouts(NO)?",
                                "Quillmere", MB_YESNOCANCEL);
  if (answer != IDYES && answer != IDNO) return;
  LoadLayoutList(answer == IDYES);
  r->editor.working = LayoutList();
  r->editor.selectedLayout = 0;
  r->editor.selectedPane = -1;
  Redraw(r);
  RefillNames(r);
}

void SaveAll(LayoutManagerRun* r) {
  if (MessageBox(r->dialog, "Save all layouts for future runs?", "Quillmere", MB_YESNO) != IDYES) return;
  // SaveLayoutList writes the shared list, not the working copy, so the copy has to be stored
  // first. The edits therefore stay in memory even if the dialog is then cancelled or the file
  // cannot be written.
  LayoutList() = r->editor.working;
  SaveLayoutList(r->dialog);
}

// The edited name goes to the layout and to its item in the list, in the
// same place, so the list keeps showing what the layout is called.
void Rename(LayoutManagerRun* r) {
  char text[1024] = {};
  GetDlgItemText(r->dialog, kLayoutNames, text, sizeof text);
  // Layout() is used unchecked, so callers must make sure that a layout is selected, as Command
  // does.
  r->editor.Layout()->name = text;
  HWND box = GetDlgItem(r->dialog, kLayoutNames);
  const WPARAM at = static_cast<WPARAM>(r->editor.selectedLayout);
  // A combo box has no message to change an item's text, so the item is deleted and inserted again
  // at the same index, then selected again.
  SendMessage(box, CB_DELETESTRING, at, 0);
  SendMessage(box, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(text));
  SendMessage(box, CB_SETCURSEL, at, 0);
}

// `id` and `code` are the two halves of WM_COMMAND's wParam. `code` matters only for the name
// list, where choosing an item switches layouts and typing renames the current one.
void Command(LayoutManagerRun* r, int id, int code) {
  LayoutEditor& ed = r->editor;
  switch (id) {
    case IDOK:
      LayoutList() = ed.working;
      // The index is stored together with the list it refers to, before the dialog ends, because
      // OpenLayoutManager reads both straight afterwards.
      CurrentLayoutIndex() = ed.selectedLayout;
      EndDialog(r->dialog, 1);
      return;
    case IDCANCEL: EndDialog(r->dialog, 0); return;
    case kLayoutNames:
      if (code == CBN_SELCHANGE) {
        const int k = static_cast<int>(SendDlgItemMessage(r->dialog, id, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is chosen; the layout then stays as it is.
        if (k >= 0 && k < static_cast<int>(ed.working.size())) ed.selectedLayout = k;
        ed.selectedPane = -1;
        Redraw(r);
      } else if (code == CBN_EDITCHANGE && ed.Layout()) {
        Rename(r);
      }
      return;
    case kDuplicate: return Duplicate(r);
    case kDeleteLayout:
      ed.DeleteLayout();
      Redraw(r);
      return RefillNames(r);
    case kSplitHor:
    case kSplitVert:
      ed.SplitPane(id == kSplitHor);
      return Redraw(r);
    case kDeletePane:
      ed.DeletePane();
      return Redraw(r);
    case kReset: return Reload(r);
    case kSaveAll: return SaveAll(r);
    default: return;
  }
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and height. Without a
// canvas the size is 0 by 0.
SIZE CanvasSize(LayoutManagerRun* r) {
  RECT c{};
  if (r->canvas) GetClientRect(r->canvas, &c);
  return SIZE{c.right, c.bottom};
}

// `places` and `kinds` are filled in step, so one index means the same pane in both and in
// selectedPane. Without a layout both stay empty.
void Paint(LayoutManagerRun* r, HDC dc) {
  RECT client;
  GetClientRect(r->canvas, &client);
  std::vector<PanePlacement> places;
  std::vector<int> kinds;
  if (const LayoutEntry* e = r->editor.Layout())
    for (const LayoutPane& p : e->panes) {
      places.push_back({p.left, p.top, p.right, p.bottom});
      kinds.push_back(p.kind);
    }
  PaintLayoutPanes(dc, client, places, kinds, r->editor.selectedPane,
                   reinterpret_cast<HGDIOBJ>(SendMessage(r->dialog, WM_GETFONT, 0, 0)));
}

// Puts back the panes as they were when the button went down. `release` is false when the capture
// is already gone.
void CancelDrag(LayoutManagerRun* r, bool release) {
  LayoutEditor& ed = r->editor;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to the canvas at once; with the
  // mode still set, that message would start a second cancel.
  ed.dragMode = 0;
  if (release) ReleaseCapture();
  if (LayoutEntry* e = ed.Layout()) e->panes = ed.dragBackup;
  if (r->savedCursor) SetCursor(r->savedCursor);
  Redraw(r);
}

void ButtonDown(LayoutManagerRun* r, POINT at) {
  LayoutEditor& ed = r->editor;
  SetFocus(r->canvas);
  ed.last = at;
  const SIZE size = CanvasSize(r);
  // Gutters are tested before panes, so a press near a shared edge starts a drag and leaves the
  // selection alone.
  const int gutter = ed.Gutters(size.cx, size.cy, at.x, at.y);
  if (gutter) {
    SetCapture(r->canvas);
    // SetCursor returns the cursor it replaces, which CancelDrag sets again.
    r->savedCursor = SetCursor(DragCursor(gutter));
    ed.dragMode = gutter;
    // The copy has to be made before the first DragTo, since that overwrites the rectangles in
    // place.
    if (LayoutEntry* e = ed.Layout()) ed.dragBackup = e->panes;
    return;
  }
  const LayoutEntry* e = ed.Layout();
  for (size_t i = 0; e && i < e->panes.size(); ++i) {
    const LayoutPane& p = e->panes[i];
    const double frac[4] = {p.left, p.top, p.right, p.bottom};
    const RECT px = PanePixels(frac, size.cx, size.cy);
    // The right and bottom edges are left out, so a pixel on a shared edge belongs to one pane:
    // with panes at 0 to 100 and 100 to 200, x = 100 selects the second.
    if (at.x >= px.left && at.x < px.right && at.y >= px.top && at.y < px.bottom) {
      ed.selectedPane = static_cast<int>(i);
      Redraw(r);
      return;
    }
  }
}

}  // namespace

// lParam carries the caller's string, which supplies the first text and is overwritten only on OK.
// Messages that come before WM_INITDIALOG find a null `name` and are not handled.
INT_PTR LayoutNameProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* name = reinterpret_cast<std::string*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    AdjustDialogOnOpen(dlg, kNameDialog);
    SetDlgItemText(dlg, kLayoutNameEdit, reinterpret_cast<std::string*>(lParam)->c_str());
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  if (msg != WM_COMMAND || !name) return 0;
  if (LOWORD(wParam) == IDOK) {
    char text[1024] = {};
    GetDlgItemText(dlg, kLayoutNameEdit, text, sizeof text);
    *name = text;
    EndDialog(dlg, 1);
  } else if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dlg, 2);
  }
  return 1;
}

// The list is filled in kind order, so an item's index is the pane kind itself, both when
// selecting and when reading the choice. This prompt's list has the same control id as the name
// list of the manager dialog.
INT_PTR PaneTypeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  LayoutManagerRun* r = RunOf(dlg);
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    r = reinterpret_cast<LayoutManagerRun*>(lParam);
    AdjustDialogOnOpen(dlg, kTypeDialog);
    for (int k = 0; k < kPaneTypeCount; ++k)
      SendDlgItemMessage(dlg, kLayoutNames, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPaneTypes[k].display));
    const LayoutEntry* e = r->editor.Layout();
    const int pane = r->editor.selectedPane;
    if (e && pane >= 0 && pane < static_cast<int>(e->panes.size()))
      SendDlgItemMessage(dlg, kLayoutNames, CB_SETCURSEL, static_cast<WPARAM>(e->panes[pane].kind), 0);
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  if (msg != WM_COMMAND || !r) return 0;
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dlg, 0);
  } else if (LOWORD(wParam) == IDOK) {
    const int k = static_cast<int>(SendDlgItemMessage(dlg, kLayoutNames, CB_GETCURSEL, 0, 0));
    // SetPaneKind also refuses -1, the answer when nothing is selected. A refusal leaves the
    // prompt open for another choice.
    if (r->editor.SetPaneKind(k)) {
      Redraw(r);
      EndDialog(dlg, 1);
    } else if (const LayoutEntry* e = r->editor.Layout()) {
      // A single pane kind already in the layout: the pane's own kind again.
      const int pane = r->editor.selectedPane;
      if (pane >= 0 && pane < static_cast<int>(e->panes.size()))
        SendDlgItemMessage(dlg, kLayoutNames, CB_SETCURSEL, static_cast<WPARAM>(e->panes[pane].kind), 0);
    }
  }
  return 1;
}

LRESULT LayoutCanvasProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LayoutManagerRun* r = RunOf(wnd);
  // Messages sent while the canvas is being created, before the manager dialog has attached the
  // run, get the default handling.
  if (!r) return DefWindowProc(wnd, msg, wParam, lParam);
  LayoutEditor& ed = r->editor;
  // Meaningful for mouse messages only. The macros keep the sign, so a captured mouse left of or
  // above the canvas gives negative values.
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const SIZE size = CanvasSize(r);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      Paint(r, dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_SETCURSOR: {
      // WM_SETCURSOR does not carry the mouse position in lParam, so it is asked for and converted
      // to canvas coordinates.
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(wnd, &p);
      const int g = ed.Gutters(size.cx, size.cy, p.x, p.y);
      SetCursor(g ? DragCursor(g) : LoadCursor(nullptr, IDC_ARROW));
      // Returning nonzero ends the processing; the default handling would set the class cursor
      // over this one.
      return 1;
    }
    case WM_LBUTTONDOWN: ButtonDown(r, at); return 0;
    case WM_MOUSEMOVE:
      // Windows can send WM_MOUSEMOVE without a change of position, and those are skipped.
      if (ed.dragMode && (at.x != ed.last.x || at.y != ed.last.y)) {
        // Ctrl implies individual dragging: Shift gives true and false for the last two arguments,
        // Ctrl gives true and true, no key gives false and false.
        ed.DragTo(size.cx, size.cy, at, (wParam & (MK_SHIFT | MK_CONTROL)) != 0, (wParam & MK_CONTROL) != 0);
        Redraw(r);
      }
      return 0;
    case WM_LBUTTONUP:
      if (ed.dragMode) {
        // The mode goes first here too, or the WM_CAPTURECHANGED from ReleaseCapture would undo
        // the finished drag.
        ed.dragMode = 0;
        ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONDOWN:
      // During a drag the right button cancels it; otherwise it returns the whole layout to its
      // saved rectangles.
      if (ed.dragMode) {
        CancelDrag(r, true);
      } else {
        ed.RestoreSaved();
        Redraw(r);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Still set only when the capture was lost in the middle of a drag, for instance to another
      // window, so the drag is undone.
      if (ed.dragMode) CancelDrag(r, false);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The first click of the pair came as WM_LBUTTONDOWN and has already selected the pane under
      // the mouse, unless it hit a gutter.
      if (ed.selectedPane >= 0)
        DialogBoxParam(AppInstance, kTypeDialog, r->dialog, PaneTypeProc, reinterpret_cast<LPARAM>(r));
      return 0;
    case WM_DESTROY:
      r->canvas = nullptr;
      SetWindowLongPtr(wnd, GWLP_USERDATA, 0);
      return 0;
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

INT_PTR LayoutManagerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    auto* r = reinterpret_cast<LayoutManagerRun*>(lParam);
    // RefillNames below sends its messages through r->dialog, so this has to be set before it
    // runs.
    r->dialog = dlg;
    AdjustDialogOnOpen(dlg, kManagerDialog);
    r->canvas = GetDlgItem(dlg, kLayoutCanvas);
    if (r->canvas) SetWindowLongPtr(r->canvas, GWLP_USERDATA, lParam);
    CreateDialogToolTips(r->scene, kManagerTips, dlg, 0);
    RefillNames(r);
    UIEventNotes::Post(kManagerDialog, dlg, 4);
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  LayoutManagerRun* r = RunOf(dlg);
  if (!r) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 1);
      Command(r, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dlg, 2);
      return 1;
    case WM_CLOSE: EndDialog(dlg, 0); return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kManagerDialog, dlg, 5);
      // The run lives on OpenLayoutManager's stack, so both windows let go of it here; later
      // messages then find no run instead of a dead pointer.
      if (r->canvas) SetWindowLongPtr(r->canvas, GWLP_USERDATA, 0);
      SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

// Has to run before a dialog with a "VuMgr" control is created. CS_DBLCLKS is needed for the
// canvas to get WM_LBUTTONDBLCLK at all.
void RegisterLayoutCanvas() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = LayoutCanvasProc;
  wc.lpszClassName = "VuMgr";
  RegisterClass(&wc);
}

int OpenLayoutManager(QilI* scene, HWND parent) {
  LayoutManagerRun run;
  run.scene = scene;
  // Without a layout file the list starts from the layouts the view area
  // is built from.
  if (LayoutList().empty() && !LoadLayoutList(false)) LayoutList() = SceneLayouts(scene, &CurrentLayoutIndex());
  const auto current = [] { return static_cast<size_t>(CurrentLayoutIndex()); };
  // The current entry takes the live panes before the list is copied, so editing starts from what
  // the scene shows. This changes the shared list, so it holds after Cancel as well.
  if (CurrentLayoutIndex() >= 0 && current() < LayoutList().size()) StoreLivePanes(scene, &LayoutList()[current()]);
  run.editor.working = LayoutList();
  run.editor.selectedLayout = CurrentLayoutIndex();
  if (run.editor.selectedLayout < 0 || run.editor.selectedLayout >= static_cast<int>(run.editor.working.size()))
    run.editor.selectedLayout = 0;
  const int result = static_cast<int>(
      DialogBoxParam(AppInstance, kManagerDialog, parent, LayoutManagerProc, reinterpret_cast<LPARAM>(&run)));
  // OK or a reload may have replaced the list, so the index is checked again before it is used.
  if (CurrentLayoutIndex() < 0 || current() >= LayoutList().size()) CurrentLayoutIndex() = 0;
  // Done after Cancel too, since a reload or Save All may already have changed the list.
  // ShowLayout leaves an unchanged layout alone.
  if (current() < LayoutList().size()) ShowLayout(scene, LayoutList()[current()]);
  return result == 1 ? 1 : 0;
}

}  // namespace legacy
