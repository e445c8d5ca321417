/*
 * Runs the dialog that edits the scene's viewport layouts as panes on a small canvas.
 * OpenLayoutManager keeps one LayoutManager record on its stack; the dialog and canvas procedures
 * find it through GWLP_USERDATA. Commands look up the edited layout by name, change it between
 * Begin and Accept of TheWFPStore, then repaint the canvas and refill the list where names may
 * have changed. A gutter drag keeps one such transaction open from press to release. PanePixels,
 * GutterBits and DragPaneEdges work on plain placements, held as fractions of the canvas, and need
 * no dialog.
 */
#include "ui/panels/vumgrdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/assert.h"
#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "core/undo.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/actions.h"
#include "ui/appcursor.h"
#include "ui/panels/presetdlg.h"
#include "ui/shortcut.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vumgr.h"

namespace {

constexpr char kLayoutSetType[] = "Viewport Layouts";
// Also how far from an edge, in pixels, a press still counts as being on it.
constexpr int kInsideGutter = 3;  // pixels each pane gives up along an interior edge
constexpr int kAppCursor = 100;

const ToolTipRow kViewMgrTips[] = {
    {IDC_PREP_UNDO, "Undo the previous preset operation. Does not affect the *Quillmere* undo status."},
    {IDC_PREP_REDO, "Redo the next preset operation. Does not affect the *Quillmere* undo status."},
    {IDC_VM_VPT,
     "Double-click to change panes, drag gutters, or shift-drag to drag individually. Right-click to reset gutter."},
    {IDC_VM_DUPL, "Duplicate the current layout and edit the duplicate."},
    {IDC_VM_DEL, "Delete the current layout."},
    {IDC_VM_SPLITH, "Split the selected pane horizontally: into a new top and a new bottom pane."},
    {IDC_VM_SPLITV, "Split the selected pane vertically: into a new left and a new right pane."},
    {IDC_VM_DELWND, "Delete the selected pane."},
    {kLayoutBox, "Editable name of the current layout being edited.The '7' key selects 'My Layout'"},
    {IDC_VM_RESET,
     "Load an entire set of layouts from a previously-saved collection. Completely replaces the current collection."},
    {IDC_VM_SAVE, "Save these layouts as a preset collection."},
    {0, nullptr},
};
ToolTipTable gViewMgrTipTable("viewmgr", kViewMgrTips);

// The open dialog's manager: the layout-manager slot through which the
// name records of the store's undo reach it.
LayoutManager* gOpen = nullptr;

// Remembers which layout the dialog edited around a change of the set, so
// that undo and redo bring the dialog back to it.
class ViewMgrNameUndo : public IUndo {
 public:
  explicit ViewMgrNameUndo(const char* name) : saved(name) {}
  // The later name is taken here because the record is made before m->edited changes. Once the
  // dialog has closed, gOpen is null and the record does nothing.
  void Undo() override {
    if (!gOpen) return;
    redo.Set(gOpen->edited);
    gOpen->edited.Set(saved);
  }
  void Redo() override {
    if (gOpen) gOpen->edited.Set(redo);
  }
  void GetName(Str* out) override { out->Set("ViewMgr layout name"); }
  int64_t Size() override { return 88; }

 private:
  Str saved, redo;
};

// Call this inside a store transaction and before m->edited is changed, since it saves the name
// held at that moment.
void RecordName(const LayoutManager* m) { TheWFPStore->Put(new ViewMgrNameUndo(m->edited.Text())); }

// The scene's layout set with the edited layout current (null when absent).
WFPreset* EditedLayout(const LayoutManager* m, ViewLayouts* c) {
  ViewLayouts::Open(c);
  return ViewLayouts::SelectLayout(c, m->edited.Text());
}

void Redraw(const LayoutManager* m) {
  if (m->canvas) InvalidateRect(m->canvas, nullptr, TRUE);
}

// With the canvas gone this gives 0 by 0, a size that DragPaneEdges refuses.
SIZE CanvasSize(const LayoutManager* m) {
  RECT r{0, 0, 0, 0};
  if (m->canvas) GetClientRect(m->canvas, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT PaneRect(const ViewLayouts& c, int i, SIZE size) {
  ViewPane pane;
  ViewLayouts::GetPane(&c, i, &pane);
  return PanePixels(pane.placement, size.cx, size.cy);
}

// Edges at exactly 0 or 1 are the canvas border: they cannot be dragged and get no inset when
// painted.
bool Interior(double edge) { return edge != 0 && edge != 1; }

// ---- gutter drags ----


void StartDrag(LayoutManager* m, int mode, POINT at) {
  // With the capture set, moves and the release reach the canvas even when the mouse leaves it.
  SetCapture(m->canvas);
  m->savedCursor = SetCursor(DragCursor(mode));
  m->dragMode = mode;
  m->dragStart = at;
  // This transaction stays open until EndDrag accepts it or CancelDrag drops it.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // Marks the state that DragTo returns to on each move.
  TheWFPStore->SetSubStart();
}

// dragMode is cleared before the capture is released because ReleaseCapture sends
// WM_CAPTURECHANGED, whose handler would otherwise cancel a second time. That handler passes
// false, since the capture has already gone.
void CancelDrag(LayoutManager* m, bool releaseCapture) {
  m->dragMode = 0;
  if (releaseCapture) ReleaseCapture();
  TheWFPStore->Cancel();
  Redraw(m);
  if (m->savedCursor) SetCursor(m->savedCursor);
}

void EndDrag(LayoutManager* m) {
  TheWFPStore->Accept("Drag gutter");
  // This must come before ReleaseCapture: with the mode still set, the WM_CAPTURECHANGED it sends
  // would run CancelDrag on a drag that was just accepted.
  m->dragMode = 0;
  ReleaseCapture();
  if (m->savedCursor) SetCursor(m->savedCursor);
}

// One edge of a taking-part pane: moved to the mouse when the press was on
// it. `narrower` says which way of moving shrinks the pane.
void MoveEdge(double fraction, int press, int mouse, LONG* edge, int narrowerWhenGreater, int* change) {
  // The edge jumps to the mouse itself: an edge at 200 pressed at 202 and dragged to 230 ends at
  // 230. For a left edge that move gives -1, the pane shrinks; for a right edge it gives 1.
  if (!Interior(fraction) || std::abs(press - *edge) > kInsideGutter) return;
  const LONG old = *edge;
  *edge = mouse;
  if (mouse == old) return;
  *change = (mouse > old) == (narrowerWhenGreater != 0) ? -1 : 1;
}

// Panes that only share an edge do not overlap: 0 to 100 beside 100 to 200 compares 100 < 100,
// which is false.
bool Overlap(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A tenth of the canvas, but at least 8 pixels: 300 gives 30 and 60 gives 8. With Control held it
// is 8 at any size.
int MinimumSize(int extent, bool control) {
  if (control) return 8;
  const int tenth = static_cast<int>(std::lround(extent * 0.1));
  return tenth < 9 ? 8 : tenth;
}

void DragTo(LayoutManager* m, POINT mouse, WPARAM keys) {
  // Each move is computed afresh from the placements at the press, so moves do not add up. When
  // DragPaneEdges refuses one, the panes stay at those starting placements.
  TheWFPStore->RevertToSubStart();
  ViewLayouts c;
  if (!EditedLayout(m, &c)) return;
  const SIZE size = CanvasSize(m);
  const int n = ViewLayouts::PaneCount(&c);
  std::vector<ViewPane> panes(n);
  std::vector<PanePlacement> places(n);
  for (int i = 0; i < n; ++i) {
    ViewLayouts::GetPane(&c, i, &panes[i]);
    for (int k = 0; k < 4; ++k) places[i][k] = panes[i].placement[k];
  }
  // Shift or Control drags only the panes near the press; Control also lowers the minimum size.
  if (DragPaneEdges(&places, size.cx, size.cy, m->dragStart, mouse, (keys & (MK_SHIFT | MK_CONTROL)) != 0,
                    (keys & MK_CONTROL) != 0))
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) panes[i].placement[k] = places[i][k];
      ViewLayouts::SetPane(&c, i, panes[i]);
    }
  Redraw(m);
}

// ---- canvas ----

void SelectAt(LayoutManager* m, POINT at) {
  ViewLayouts c;
  if (EditedLayout(m, &c)) {
    const SIZE size = CanvasSize(m);
    for (int i = 0; i < ViewLayouts::PaneCount(&c); ++i) {
      const RECT r = PaneRect(c, i, size);
      // Right and bottom are exclusive, so a point on a shared edge belongs to one neighbour only.
      // A press outside every pane keeps the old selection.
      if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
        m->selected = i;
        break;
      }
    }
  }
  Redraw(m);
}

void RestorePlacements(LayoutManager* m) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  if (EditedLayout(m, &c)) {
    for (int i = 0; i < ViewLayouts::PaneCount(&c); ++i) {
      ViewPane pane;
      if (!ViewLayouts::GetPane(&c, i, &pane)) continue;
      // Each pane carries a second set of four fractions in saved; this copies it over the current
      // placement.
      std::copy(pane.saved, pane.saved + 4, pane.placement);
      ViewLayouts::SetPane(&c, i, pane);
    }
  }
  TheWFPStore->Accept("Restore plane placements");
  Redraw(m);
}

void PaintCanvas(LayoutManager* m, HDC dc) {
  RECT client;
  GetClientRect(m->canvas, &client);
  std::vector<PanePlacement> places;
  std::vector<int> kinds;
  ViewLayouts c;
  // Without an edited layout both lists stay empty and only the background is painted.
  if (EditedLayout(m, &c))
    for (int i = 0; i < ViewLayouts::PaneCount(&c); ++i) {
      ViewPane pane;
      ViewLayouts::GetPane(&c, i, &pane);
      places.push_back({pane.placement[0], pane.placement[1], pane.placement[2], pane.placement[3]});
      kinds.push_back(pane.type);
    }
  PaintLayoutPanes(dc, client, places, kinds, m->selected,
                   reinterpret_cast<HGDIOBJ>(SendMessage(m->dialog, WM_GETFONT, 0, 0)));
}

INT_PTR PaneTypeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT CanvasProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<LayoutManager*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
  // The control gets messages while it is being created, before InitManager has stored the record.
  if (!m) return DefWindowProc(wnd, msg, wParam, lParam);
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_DESTROY:
      // From here on Redraw does nothing, and OpenLayoutManager checks for this null after the
      // dialog ends.
      m->canvas = nullptr;
      SetWindowLongPtr(wnd, GWLP_USERDATA, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      PaintCanvas(m, dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_SETCURSOR: {
      // The lParam of WM_SETCURSOR holds no position, so the cursor is asked for it.
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(wnd, &p);
      const int t = HitTestGutter(m, p.x, p.y);
      SetCursor(t ? DragCursor(t) : LoadCursor(nullptr, IDC_ARROW));
      return 1;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(wnd);
      const int t = HitTestGutter(m, at.x, at.y);
      if (t) StartDrag(m, t, at);
      else SelectAt(m, at);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m->dragMode && (at.x != m->dragStart.x || at.y != m->dragStart.y)) DragTo(m, at, wParam);
      return 0;
    case WM_LBUTTONUP:
      if (m->dragMode) EndDrag(m);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The first press of the double click has already gone through SelectAt, so the dialog opens
      // for the pane under the mouse.
      if (m->selected >= 0)
        DialogBoxParam(AppInstance, kPaneTypeDialog, m->dialog, PaneTypeProc, reinterpret_cast<LPARAM>(m));
      return 0;
    case WM_RBUTTONDOWN:
      // During a drag the right button abandons it; otherwise it resets all panes of the layout.
      if (m->dragMode) CancelDrag(m, true);
      else RestorePlacements(m);
      return 0;
    case WM_CAPTURECHANGED:
      // Something else took the capture, so the unfinished drag is dropped and its transaction
      // cancelled.
      if (m->dragMode) CancelDrag(m, false);
      return 0;
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

// ---- dialogs 127 and 128 ----

bool OtherPaneOfType(const ViewLayouts& c, int except, int type) {
  for (int i = 0; i < ViewLayouts::PaneCount(&c); ++i)
    if (i != except && ViewLayouts::GetPaneType(&c, i) == type) return true;
  return false;
}

void SetPaneType(HWND dlg, LayoutManager* m) {
  ViewLayouts c;
  if (!EditedLayout(m, &c) || m->selected >= ViewLayouts::PaneCount(&c)) {
    EndDialog(dlg, 0);
    return;
  }
  const int t = static_cast<int>(SendDlgItemMessage(dlg, kLayoutBox, CB_GETCURSEL, 0, 0));
  if (t < 0 || t >= kPaneTypeCount) return;
  // A type marked single may occur once in a layout. A second use is refused: the box returns to
  // the present type and the dialog stays open.
  if (kPaneTypes[t].single && OtherPaneOfType(c, m->selected, t)) {
    SendDlgItemMessage(dlg, kLayoutBox, CB_SETCURSEL, ViewLayouts::GetPaneType(&c, m->selected), 0);
    return;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts::Open(&c);
  ViewLayouts::SelectLayout(&c, m->edited.Text());
  ViewPane pane;
  ViewLayouts::GetPane(&c, m->selected, &pane);
  pane.type = t;
  ViewLayouts::SetPane(&c, m->selected, pane);
  TheWFPStore->Accept("Set pane type");
  Redraw(m);
  EndDialog(dlg, 1);
}

// The common steps of the three dialogs: opening, colours, activity notes.
bool DialogCommon(HWND dlg, int templateId, UINT msg, WPARAM wParam, INT_PTR* answer) {
  // The return value says whether the message was dealt with; only then is *answer the dialog's
  // reply.
  if (msg == WM_DESTROY) UIEventNotes::Post(templateId, dlg, 5);
  return HandlePrefColourMessage(dlg, msg, wParam, answer);
}
void DialogOpened(HWND dlg, int templateId) {
  AdjustDialogOnOpen(dlg, templateId);
  UIEventNotes::Post(templateId, dlg, 4);
}

INT_PTR PaneTypeProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<LayoutManager*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    m = reinterpret_cast<LayoutManager*>(lParam);
    DialogOpened(dlg, kPaneTypeDialog);
    // The rows are added in the order of kPaneTypes, so a row's index is the pane type, which
    // SetPaneType relies on.
    for (const PaneType& t : kPaneTypes)
      SendDlgItemMessage(dlg, kLayoutBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.display));
    ViewLayouts c;
    if (EditedLayout(m, &c) && m->selected < ViewLayouts::PaneCount(&c))
      SendDlgItemMessage(dlg, kLayoutBox, CB_SETCURSEL, ViewLayouts::GetPaneType(&c, m->selected), 0);
    return 1;
  }
  INT_PTR answer = 0;
  if (DialogCommon(dlg, kPaneTypeDialog, msg, wParam, &answer)) return answer;
  if (!m) return 0;
  if (msg == WM_CLOSE) {
    EndDialog(dlg, 0);
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  UIEventNotes::Post(LOWORD(wParam), dlg, 1);
  if (LOWORD(wParam) == IDOK) SetPaneType(dlg, m);
  if (LOWORD(wParam) == IDCANCEL) EndDialog(dlg, 0);
  UIEventNotes::Post(LOWORD(wParam), dlg, 2);
  return 1;
}

// Edits the caller's Str, passed through lParam. It is written only on OK, so cancelling leaves it
// as it was.
INT_PTR LayoutNameProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* name = reinterpret_cast<Str*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    DialogOpened(dlg, kLayoutNameDialog);
    SetDlgItemText(dlg, IDC_VM_LNAME, reinterpret_cast<Str*>(lParam)->Text());
    return 1;
  }
  INT_PTR answer = 0;
  if (DialogCommon(dlg, kLayoutNameDialog, msg, wParam, &answer)) return answer;
  if (!name) return 0;
  if (msg == WM_CLOSE) {
    EndDialog(dlg, 0);
    return 1;
  }
  if (msg != WM_COMMAND) return 0;
  UIEventNotes::Post(LOWORD(wParam), dlg, 1);
  if (LOWORD(wParam) == IDOK) {
    GetDlgItemStr(dlg, IDC_VM_LNAME, name);
    EndDialog(dlg, 1);
  }
  if (LOWORD(wParam) == IDCANCEL) EndDialog(dlg, 0);
  UIEventNotes::Post(LOWORD(wParam), dlg, 2);
  return 1;
}

// ---- commands of dialog 126 ----

void Rename(LayoutManager* m) {
  Str text;
  GetDlgItemStr(m->dialog, kLayoutBox, &text);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  // The layout is still stored under the old name here; m->edited changes only after the new name
  // has been set.
  const int index = ViewLayouts::FindLayout(&c, m->edited.Text());
  if (index < 0) return;
  HWND box = GetDlgItem(m->dialog, kLayoutBox);
  // Rows of the list follow the order of the layouts, so the layout's index is also the row to
  // replace.
  SendMessage(box, CB_DELETESTRING, index, 0);
  SendMessage(box, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.Text()));
  SendMessage(box, CB_SETCURSEL, index, 0);
  TheWFPStore->Continue("Change layout name");
  RecordName(m);
  ViewLayouts::Open(&c);
  c.set->Child(index)->SetName(text.Text());
  m->edited.Set(text);
  TheWFPStore->Accept("Change layout name");
}

void ChooseLayout(LayoutManager* m) {
  GetDlgItemStr(m->dialog, kLayoutBox, &m->edited);
  // The selected index belongs to the panes of the previous layout.
  m->selected = -1;
  Redraw(m);
}

void Duplicate(LayoutManager* m) {
  ViewLayouts c;
  if (!EditedLayout(m, &c)) return;
  Str name(m->edited);
  name.Append(" Copy");
  // The name is asked for before Begin, so cancelling leaves no transaction open.
  if (DialogBoxParam(AppInstance, kLayoutNameDialog, m->dialog, LayoutNameProc,
                     reinterpret_cast<LPARAM>(&name)) != 1)
    return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  RecordName(m);
  // Two handles on the same set: one stays on the edited layout as the source, the other takes the
  // added layout.
  ViewLayouts from, to;
  EditedLayout(m, &from);
  ViewLayouts::Open(&to);
  ViewLayouts::AddLayout(&to, name.Text());
  ViewLayouts::CopyPanes(&to, &from);
  TheWFPStore->Accept("Duplicate layout");
  m->edited.Set(name);
  Redraw(m);
  // This comes after m->edited is set, because the list selects the layout of that name.
  FillLayoutCombo(m);
}

void DeleteLayout(LayoutManager* m) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  const int d = ViewLayouts::FindLayout(&c, m->edited.Text());
  // The last layout is kept, and so is everything when the edited name is not found.
  if (ViewLayouts::LayoutCount(&c) > 1 && d >= 0) {
    RecordName(m);
    c.set->DeleteChild(d);
    // Moves to the layout before the deleted one: of A, B and C, deleting B goes to A. Deleting A
    // goes to index 0, which is now B.
    m->edited.Set(ViewLayouts::LayoutName(&c, d > 0 ? d - 1 : 0));
    m->selected = -1;
  }
  TheWFPStore->Accept("Delete layout");
  Redraw(m);
  FillLayoutCombo(m);
}

void DeletePane(LayoutManager* m) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts c;
  // A layout keeps at least one pane; without a valid selection nothing is removed.
  if (EditedLayout(m, &c) && m->selected >= 0 && m->selected < ViewLayouts::PaneCount(&c) &&
      ViewLayouts::PaneCount(&c) > 1) {
    c.layout->DeleteValue(m->selected);
    // Keeps the index in range: of three panes, deleting number 2 leaves two and selects number 1.
    // Deleting number 0 keeps index 0, now the next pane.
    if (m->selected >= ViewLayouts::PaneCount(&c)) --m->selected;
  }
  TheWFPStore->Accept("Delete pane");
  Redraw(m);
}

void Split(LayoutManager* m, int horizontal) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  SplitPane(m, horizontal);
  TheWFPStore->Accept(horizontal ? "Horizontal split" : "Vertical split");
}

void LoadSet(LayoutManager* m) {
  ViewLayouts scene;
  ViewLayouts::Open(&scene);
  WFPreset* chosen = RunPresetChoiceDialog(TheWFPStore, m->dialog, kLayoutSetType, scene.set, nullptr, 0);
  // Closing the choice without a preset can give null or the special cancelled value; both end
  // quietly.
  if (!chosen || chosen == PresetChoiceCancelled()) return;
  // The scene's own set cannot be its own source, and a locked set cannot be overwritten.
  if (chosen == scene.set || !scene.set || scene.set->IsLocked()) return TheAlertSound();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts from;
  ViewLayouts::Attach(&from, chosen);
  ViewLayouts::CopyFrom(&scene, &from);
  TheWFPStore->Accept("Load layout set from preset");
  m->selected = -1;
  Redraw(m);
  FillLayoutCombo(m);
}

void SaveSet(LayoutManager* m) {
  // Begun before the dialog runs, so whatever the dialog changes in the store belongs to this
  // transaction and the Cancel below covers it.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts scene;
  ViewLayouts::Open(&scene);
  Str name(scene.set ? scene.set->name.Text() : kLayoutSetType);
  WFPreset* folder = RunSavePresetDialog(TheWFPStore, m->dialog, "CompletePreset", kLayoutSetType,
                                         scene.set, nullptr, &name);
  // The dialog returns a folder and leaves the chosen name in name; the preset to write is then
  // looked up under that folder.
  WFPreset* dest = folder && !folder->IsLocked() ? TheWFPStore->FindChild(folder, name.Text(), kLayoutSetType) : nullptr;
  if (!scene.set || !dest || dest == scene.set || dest->IsLocked()) {
    TheWFPStore->Cancel();
    return TheAlertSound();
  }
  ViewLayouts to;
  ViewLayouts::Attach(&to, dest);
  ViewLayouts::CopyFrom(&to, &scene);
  TheWFPStore->Accept("Save layout set as preset");
}

void StoreStep(LayoutManager* m, bool undo) {
  if (undo) TheWFPStore->Undo(0);
  else TheWFPStore->Redo();
  // The step may rename, add or remove layouts, so the list is rebuilt. Any name record in the
  // step has already set m->edited.
  Redraw(m);
  FillLayoutCombo(m);
}

// Edits already accepted in the store stay in each case. takeEdited only decides whether the
// edited layout becomes the scene's: OK and the close box do so, Cancel does not.
void Close(LayoutManager* m, int result, bool takeEdited) {
  if (takeEdited) m->scene->layoutName.Set(m->edited);
  EndDialog(m->dialog, result);
}

void Command(LayoutManager* m, int id, int code) {
  switch (id) {
    case kLayoutBox:
      // Typing in the box renames the layout as the text changes, while picking a row switches to
      // another layout.
      if (code == CBN_EDITCHANGE) Rename(m);
      if (code == CBN_SELCHANGE) ChooseLayout(m);
      return;
    case IDC_VM_DUPL: return Duplicate(m);
    case IDC_VM_DEL: return DeleteLayout(m);
    case IDC_VM_SPLITH: return Split(m, 1);
    case IDC_VM_SPLITV: return Split(m, 0);
    case IDC_VM_DELWND: return DeletePane(m);
    case IDC_VM_RESET: return LoadSet(m);
    case IDC_VM_SAVE: return SaveSet(m);
    case IDC_PREP_UNDO: return StoreStep(m, true);
    case IDC_PREP_REDO: return StoreStep(m, false);
    case IDOK: return Close(m, 1, true);
    case IDCANCEL: return Close(m, 0, false);
    default: return;
  }
}

void InitManager(HWND dlg, LayoutManager* m) {
  m->dialog = dlg;
  AdjustDialogOnOpen(dlg, kLayoutMgrDialog);
  m->canvas = GetDlgItem(dlg, IDC_VM_VPT);
  // CanvasProc passes messages to the default handler until it finds this pointer.
  if (m->canvas) SetWindowLongPtr(m->canvas, GWLP_USERDATA, reinterpret_cast<LPARAM>(m));
  m->tooltip = CreateDialogToolTips(m->scene, kViewMgrTips, dlg, 0);
  gOpen = m;
  FillLayoutCombo(m);
  UIEventNotes::Post(kLayoutMgrDialog, dlg, 4);
}

INT_PTR ManagerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* m = reinterpret_cast<LayoutManager*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    InitManager(dlg, reinterpret_cast<LayoutManager*>(lParam));
    return 1;
  }
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
  if (!m) return 0;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), dlg, 1);
      Command(m, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), dlg, 2);
      return 1;
    case WM_CLOSE: Close(m, 0, true); return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kLayoutMgrDialog, dlg, 5);
      // The record lives on the stack of OpenLayoutManager, so the pointer must not outlast the
      // dialog; undo records test it for null.
      if (gOpen == m) gOpen = nullptr;
      return 0;
    default: return 0;
  }
}

void SwitchViewArea(QilI* scene, const char* name) {
  // The view switch is a hook that may be unset; then nothing happens.
  if (TheChangeViewLayout) TheChangeViewLayout(scene, name);
}

}  // namespace

// The mode is the answer of GutterBits: 1 moves an edge sideways, 2 up or down, and 3, where both
// kinds meet, uses the application's own cursor.
HCURSOR DragCursor(int mode) {
  return GetAppCursor(mode == 1 ? 32644 : mode == 2 ? 32645 : kAppCursor);
}

void PaintLayoutPanes(HDC dc, const RECT& client, const std::vector<PanePlacement>& places,
                      const std::vector<int>& kinds, int selected, HGDIOBJ font) {
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  for (size_t i = 0; i < places.size(); ++i) {
    const PanePlacement& p = places[i];
    RECT r = PanePixels(p.data(), client.right, client.bottom);
    // Only interior edges are inset, so two neighbours leave a grey gutter 6 pixels wide while
    // outer edges touch the border.
    if (Interior(p[0])) r.left += kInsideGutter;
    if (Interior(p[1])) r.top += kInsideGutter;
    if (Interior(p[2])) r.right -= kInsideGutter;
    if (Interior(p[3])) r.bottom -= kInsideGutter;
    FillRect(dc, &r, white);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = r;
    // A kind that is missing or out of range is labelled as type 0, so the table is not read
    // outside its bounds.
    const int kind = i < kinds.size() && kinds[i] >= 0 && kinds[i] < kPaneTypeCount ? kinds[i] : 0;
    DrawText(dc, kPaneTypes[kind].display, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (static_cast<int>(i) != selected) continue;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(160, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, r.left + 1, r.top + 1, nullptr);
    LineTo(dc, r.right - 1, r.top + 1);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left + 1, r.bottom - 1);
    LineTo(dc, r.left + 1, r.top + 1);
    // The pen has to be out of the device context before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (oldFont) SelectObject(dc, oldFont);
}

// Each edge is rounded from its own fraction, so neighbours with the same fraction meet on the
// same pixel: 0.5 of 301 is 151 for both, with no gap or overlap.
RECT PanePixels(const double* p, int w, int h) {
  return RECT{static_cast<LONG>(std::lround(p[0] * w)), static_cast<LONG>(std::lround(p[1] * h)),
              static_cast<LONG>(std::lround(p[2] * w)), static_cast<LONG>(std::lround(p[3] * h))};
}

int HitTestGutter(const LayoutManager* m, int x, int y) {
  ViewLayouts c;
  if (!EditedLayout(m, &c)) return 0;
  const SIZE size = CanvasSize(m);
  std::vector<PanePlacement> places(ViewLayouts::PaneCount(&c));
  for (size_t i = 0; i < places.size(); ++i) {
    ViewPane pane;
    ViewLayouts::GetPane(&c, static_cast<int>(i), &pane);
    for (int k = 0; k < 4; ++k) places[i][k] = pane.placement[k];
  }
  return GutterBits(places, size.cx, size.cy, x, y);
}

// Bit 1 stands for a left or right edge, bit 2 for a top or bottom one. An edge counts along its
// whole line across the canvas: on a width of 300, an edge at 0.5 answers for x from 147 to 153 at
// any height.
int GutterBits(const std::vector<PanePlacement>& places, int w, int h, int x, int y) {
  int bits = 0;
  for (const PanePlacement& p : places) {
    const RECT r = PanePixels(p.data(), w, h);
    if ((Interior(p[0]) && std::abs(x - r.left) <= kInsideGutter) ||
        (Interior(p[2]) && std::abs(x - r.right) <= kInsideGutter))
      bits |= 1;
    if ((Interior(p[1]) && std::abs(y - r.top) <= kInsideGutter) ||
        (Interior(p[3]) && std::abs(y - r.bottom) <= kInsideGutter))
      bits |= 2;
  }
  return bits;
}

// Edges are moved in pixel copies, checked, and written back only when all panes pass, so a
// refusal leaves *places unchanged.
bool DragPaneEdges(std::vector<PanePlacement>* places, int w, int h, POINT s, POINT mouse, bool individual,
                   bool control) {
  // Also keeps the divisions at the end from dividing by zero.
  if (w <= 0 || h <= 0) return false;
  const size_t n = places->size();
  std::vector<RECT> rects(n);
  std::vector<int> wider(n, 0), taller(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const double* p = (*places)[i].data();
    RECT& r = rects[i];
    r = PanePixels(p, w, h);
    // In an individual drag a pane takes part only if the press was in it or within 3 pixels of
    // it. Otherwise each pane with an edge on the pressed line moves, and the gutter shifts as a
    // whole.
    if (individual && !(s.x >= r.left - kInsideGutter && s.x < r.right + kInsideGutter &&
                        s.y >= r.top - kInsideGutter && s.y < r.bottom + kInsideGutter))
      continue;
    MoveEdge(p[0], s.x, mouse.x, &r.left, 1, &wider[i]);
    MoveEdge(p[2], s.x, mouse.x, &r.right, 0, &wider[i]);
    MoveEdge(p[1], s.y, mouse.y, &r.top, 1, &taller[i]);
    MoveEdge(p[3], s.y, mouse.y, &r.bottom, 0, &taller[i]);
  }
  const int minW = MinimumSize(w, control), minH = MinimumSize(h, control);
  for (size_t i = 0; i < n; ++i) {
    // A small pane blocks the drag only if this move shrank it, so one that is already too small
    // can still be widened.
    if (rects[i].right - rects[i].left < minW && wider[i] == -1) return false;
    if (rects[i].bottom - rects[i].top < minH && taller[i] == -1) return false;
    for (size_t k = i + 1; n > 1 && k < n; ++k)
      if (!Empty(rects[i]) && !Empty(rects[k]) && Overlap(rects[i], rects[k])) return false;
  }
  for (size_t i = 0; i < n; ++i) {
    PanePlacement& p = (*places)[i];
    // All edges are rewritten from whole pixels, moved or not: 0.333 of 300 becomes 100 / 300.
    // Border edges come back as exactly 0 or 1, which Interior depends on, and a mouse outside the
    // canvas is clamped to them.
    p[0] = std::max(0.0, static_cast<double>(rects[i].left) / w);
    p[1] = std::max(0.0, static_cast<double>(rects[i].top) / h);
    p[2] = std::min(1.0, static_cast<double>(rects[i].right) / w);
    p[3] = std::min(1.0, static_cast<double>(rects[i].bottom) / h);
  }
  return true;
}

// Opens no store transaction itself; Split wraps the call in one.
void SplitPane(LayoutManager* m, int horizontal) {
  ViewLayouts c;
  if (!EditedLayout(m, &c)) return;
  const int n = ViewLayouts::PaneCount(&c);
  // A lone pane needs no selection before it can be split.
  if (n == 1 && m->selected < 0) m->selected = 0;
  if (m->selected < 0 || m->selected >= n) return;
  ViewPane pane;
  ViewLayouts::GetPane(&c, m->selected, &pane);
  double* p = pane.placement;
  double added[4] = {p[0], p[1], p[2], p[3]};
  if (horizontal) {
    const double mid = (p[1] + p[3]) / 2;
    // The selected pane keeps the top half and the new one gets the bottom: 0.2 to 0.8 becomes 0.2
    // to 0.5 and 0.5 to 0.8. The other branch does the same with left and right.
    p[3] = added[1] = mid;
  } else {
    const double mid = (p[0] + p[2]) / 2;
    p[2] = added[0] = mid;
  }
  ViewLayouts::SetPane(&c, m->selected, pane);
  // A single type may not occur twice, so the new half of such a pane becomes a front view.
  const int type = kPaneTypes[pane.type].single ? PaneTypeOfName("front") : pane.type;
  ViewLayouts::AppendPane(&c, type, added, pane.saved);
  Redraw(m);
}

void FillLayoutCombo(LayoutManager* m) {
  ViewLayouts c;
  ViewLayouts::Open(&c);
  const int n = ViewLayouts::LayoutCount(&c);
  // The edited layout may have vanished through a load, undo or redo; the first one then takes its
  // place.
  if (n > 0 && ViewLayouts::FindLayout(&c, m->edited.Text()) < 0) m->edited.Set(ViewLayouts::LayoutName(&c, 0));
  // Likewise, when the scene's layout is no longer in the set, the view area is switched to the
  // first one while the dialog is still open.
  if (n > 0 && ViewLayouts::FindLayout(&c, m->scene->layoutName.Text()) < 0)
    SwitchViewArea(m->scene, ViewLayouts::LayoutName(&c, 0));
  HWND box = GetDlgItem(m->dialog, kLayoutBox);
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < n; ++i) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ViewLayouts::LayoutName(&c, i)));
  SendMessage(box, CB_SETCURSEL, ViewLayouts::FindLayout(&c, m->edited.Text()), 0);
}

// Null while no layout manager is open.
LayoutManager* OpenLayoutManagerRecord() { return gOpen; }

void RegisterVuMgr() {
  WNDCLASS wc{};
  // Without this style the canvas would get no WM_LBUTTONDBLCLK and the pane type dialog could not
  // be opened.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CanvasProc;
  wc.hInstance = AppInstance;
  wc.hCursor = FindAppCursor(32646);
  if (!wc.hCursor) wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "VuMgr";
  RegisterClass(&wc);
}

void OpenLayoutManager(QilI* scene, HWND parent) {
  LayoutManager m;
  m.scene = scene;
  m.edited.Set(scene->layoutName);
  // The call is modal, so the record on this stack outlives every message that uses it.
  DialogBoxParam(AppInstance, kLayoutMgrDialog, parent, ManagerProc, reinterpret_cast<LPARAM>(&m));
  QM_ASSERT(m.canvas == nullptr);
  ViewLayouts c;
  ViewLayouts::Open(&c);
  // After Cancel the scene may still name a layout that was deleted or renamed in the dialog; it
  // then falls back to the first.
  if (c.set && ViewLayouts::FindLayout(&c, scene->layoutName.Text()) < 0 && ViewLayouts::LayoutCount(&c) > 0)
    scene->layoutName.Set(ViewLayouts::LayoutName(&c, 0));
  // Done whatever the dialog's result, since layout edits stay even after Cancel.
  SwitchViewArea(scene, scene->layoutName.Text());
  UpdateToolbar(scene, 1);
}
