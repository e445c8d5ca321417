// The Hierarchy View's left-button commands: clicks on rows and icons,
// SHIFT and CONTROL selection, the drag onto new owners, rename and select
// by colour. Every change is one undo step with a fixed name; a plain press
// keeps its step open through the drag, so the drop and the selection
// change of the press undo together.
#include <algorithm>
#include <memory>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshsel.h"
#include "platform/commdlg.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/hierdrop.h"
#include "tracker/hieritems.h"
#include "tracker/hierview.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

// The hooks may be unset, so each one is tested before it is called.
const HierViewHooks& TheHierViewHooks();

namespace {

// The same key bits reach HierDropOnto unchanged through the drag handlers.
constexpr int kShift = MK_SHIFT, kControl = MK_CONTROL;
constexpr int kSizeNSCursor = 32645;  // IDC_SIZENS: rows move only up and down

using RowCopy = std::unique_ptr<HierNode>;

// Static because the colour dialog writes the user's custom colours back here; they last until the
// program ends.
COLORREF gCustomColours[16] = {};

// The type is checked before the read, so a missing or non-integer field gives the fallback.
int IntOr(QilI* s, int fallback, int a0, int a1, int a2 = -1) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}

void RefreshViews(QilI* s) { UpdateAllViews(s, 0); }

void UpdateTitle(QilI* s) {
  if (TheHierViewHooks().updateTitle) TheHierViewHooks().updateTitle(s);
}

int MeshSelectionCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }
int SelectedMesh(QilI* s, int i) { return s->GetInt(A_SCENE, ScnF::MultiSelection, i); }

// Sets a field on every selected mesh and every selected tracker; false when
// there are neither.
bool SetOnSelection(QilI* s, int meshField, int trackerField, int value) {
  // Refreshed before counting, so both counts below describe the current selection.
  s->RefreshSelection();
  const int meshes = MeshSelectionCount(s), trackers = s->selected.Count();
  for (int i = 0; i < meshes; ++i) s->SetInt(value, A_MESH, SelectedMesh(s, i), meshField);
  for (int i = 0; i < trackers; ++i) s->SetInt(value, A_TRACKER, s->selected[i], trackerField);
  // False tells the caller that nothing was set and that it must act on the clicked row alone.
  return meshes + trackers > 0;
}

// The object a row switches to when clicked: a tracker's owner, a spline's
// camera, a group's object; -1 for every other kind.
int SwitchObjectOf(HierNode* row) {
  switch (row->Kind()) {
    case KIND_TRACKER: return IntOr(row->scene, -1, A_TRACKER, row->item->GetCode(), TrkF::Owner);
    case KIND_SPLINE: return row->item->GetOwnerObject().row;
    case KIND_HIER_TRACKERS: case KIND_HIER_SPLINES: return row->item->GetObject().row;
    default: return -1;
  }
}

// The range check also turns away -1, the answer of SwitchObjectOf for rows that do not switch.
bool IsOtherObject(QilI* s, int o) { return o >= 0 && o < s->GetSafeCount(A_OBJ) && o != s->activeObject.row; }

// The two sides use different fallbacks, -1 and -2, so two shots whose range cannot be read do not
// count as equal.
bool SameShotRange(QilI* s, int a, int b) {
  return IntOr(s, -1, A_SHOT, a, ShotF::Start) == IntOr(s, -2, A_SHOT, b, ShotF::Start) &&
         IntOr(s, -1, A_SHOT, a, ShotF::Stop) == IntOr(s, -2, A_SHOT, b, ShotF::Stop);
}

// The time bar's zoom stays over a switch to a shot of the same range: the
// same shot, or its stereo partner, which always shares the range; any
// other shot gets the zoom fitted to it.
void Switch(QilI* s, int o) {
  // Shot, zoom and offset are copied before SetActiveObject, because they are compared or put back
  // after it.
  const int oldShot = s->activeShot;
  const double pixelsPerFrame = s->tbarPixelsPerFrame;
  const int offset = s->tbarOffset;
  ObjRef to{o};
  SetActiveObject(s, &to, 0);
  const int shot = s->activeShot;
  if (!SameShotRange(s, oldShot, shot)) {
    if (TheHierViewHooks().refitTimeBar) TheHierViewHooks().refitTimeBar(s);
    return;
  }
  s->tbarPixelsPerFrame = pixelsPerFrame;
  s->tbarOffset = offset;
}

}  // namespace

// SHIFT adds the matching items. CONTROL gives them all one state, the opposite of the clicked
// row's, rather than toggling each. Trackers are searched in the active object alone, so the
// caller must switch to the row's owner first; meshes are searched in the whole scene. The caller
// holds the undo step.
void HierView::SelectByColor(HierNode* row, int keys) {
  QilI* s = Scene();
  int state;
  if (keys & kShift) state = 1;
  else if (keys & kControl) state = row->IsSelected() ? 0 : 1;
  else return;
  const int c = row->item->GetColor();
  if (row->Kind() == KIND_TRACKER) {
    const int o = s->activeObject.row;
    // The rows are copied first, so the selection changes below do not run over a list still being
    // read.
    Tab<int> list;
    for (int i = 0, n = s->GetSafeCount(A_OBJ, o, ObjF::Trackers); i < n; ++i)
      list.Add(s->GetInt(A_OBJ, o, ObjF::Trackers, i));
    for (int i = 0; i < list.Count(); ++i)
      if (TrackerThing(s, list[i]).GetColor() == c) s->TrackerAccess::SetSelected(list[i], state);
  } else if (row->Kind() == KIND_MESH) {
    for (int m = 0; m < s->GetSafeCount(A_MESH); ++m)
      if (IntOr(s, 0, A_MESH, m, MeshF::Color) == c) SetMeshSelectedState(s, m, state != 0);
  }
}

// The part of the row that was hit decides the action, tested in the order expand, visibility,
// export, colour, lock; anything else counts as a click on the row itself. Apart from a plain
// press on a row, each change closes its own undo step here.
void HierView::OnLButtonDown(WPARAM keys, POINT p) {
  QilI* s = Scene();
  int parts = 0;
  HierNode* hit = HitTest(p, &parts);
  if (!hit) {
    s->Begin(QM_BEGIN_TAG);
    s->DeselectAll();
    s->Accept("Clear selection");
    RefreshViews(s);
    return;
  }
  // Works on an owned copy, so the row stays usable when a switch or selection change rebuilds the
  // tree.
  RowCopy row(hit->CopyFrom());
  // True with CONTROL or on a collapsed row; it is used for visibility and lock alone.
  const bool hierarchy = (keys & kControl) || !row->IsExpanded();
  if (parts & kHierPartExpand) {
    row->SetExpanded(!row->IsExpanded());
  } else if (parts & kHierPartVisibility) {
    // A hidden row becomes shown, and the reverse. When the row is selected, the whole selection
    // takes this one new state instead of each item flipping its own.
    const bool shown = row->item->IsHidden();
    s->Begin(QM_BEGIN_TAG);
    if (!row->IsSelected() || !SetOnSelection(s, MeshF::Show, TrkF::Show, shown ? 1 : 0))
      row->ApplyVisibility(shown, hierarchy);
    s->Accept("Set visibility");
  } else if (parts & kHierPartExport) {
    const bool exported = row->item->IsExported();
    s->Begin(QM_BEGIN_TAG);
    if (!row->IsSelected() || !SetOnSelection(s, MeshF::IsExported, TrkF::IsExported, exported ? 0 : 1))
      row->item->SetExported(!exported);
    s->Accept("Set exportable");
  } else if (parts & kHierPartColor) {
    if (keys & (kShift | kControl)) {
      // Mesh rows and others keep -1 and never switch, since SelectByColor needs the active object
      // just for trackers.
      int owner = row->Kind() == KIND_TRACKER ? SwitchObjectOf(row.get()) : -1;
      s->Begin(QM_BEGIN_TAG);
      if (IsOtherObject(s, owner)) {
        Switch(s, owner);
        // Must come before SelectByColor, or it would clear what that has just selected.
        s->DeselectAll();
        SelectByColor(row.get(), static_cast<int>(keys));
        UpdateTitle(s);
        s->Accept("Switch and select by color");
      } else {
        SelectByColor(row.get(), static_cast<int>(keys));
        s->Accept("Select by color");
      }
    } else {
      CHOOSECOLOR cc{};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = hwnd;
      cc.rgbResult = static_cast<COLORREF>(row->item->GetColor());
      cc.lpCustColors = gCustomColours;
      cc.Flags = 259;  // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR
      // The step begins after the dialog returns, so a cancelled dialog leaves no undo entry.
      if (ChooseColor(&cc)) {
        const int c = static_cast<int>(cc.rgbResult);
        s->Begin(QM_BEGIN_TAG);
        bool many = false;
        if (row->IsSelected()) {
          s->RefreshSelection();
          for (int i = 0; i < MeshSelectionCount(s); ++i) s->SetInt(c, A_MESH, SelectedMesh(s, i), MeshF::Color);
          for (int i = 0; i < s->selected.Count(); ++i) s->TrackerAccess::SetColor(s->selected[i], c);
          many = MeshSelectionCount(s) + s->selected.Count() > 0;
        }
        // Falls back to the row when it is not selected, or when the selection holds neither
        // meshes nor trackers.
        if (!many) row->item->SetColor(c);
        s->Accept("Set color");
      }
    }
  } else if (parts & kHierPartLock) {
    const bool lock = !row->IsLocked();
    s->Begin(QM_BEGIN_TAG);
    s->RefreshSelection();
    // A lock spreads to selected items of the row's own kind: a tracker row locks the selected
    // trackers and leaves selected meshes alone.
    if (row->Kind() == KIND_TRACKER && row->IsSelected() && s->selected.Count() > 0) {
      // A copy, so the loop does not depend on s->selected while SetDone runs.
      Tab<int> list = s->selected;
      for (int i = 0; i < list.Count(); ++i) s->SetDone(list[i], lock);
    } else if (row->Kind() == KIND_MESH && row->IsSelected() && MeshSelectionCount(s) > 0) {
      for (int i = 0; i < MeshSelectionCount(s); ++i) s->SetInt(lock, A_MESH, SelectedMesh(s, i), MeshF::Lock);
    } else {
      row->SetLocked(lock, hierarchy);
    }
    s->Accept("Set locked");
  } else {
    // A row of another object switches and selects on the press, then returns before the drag
    // setup, so this press cannot start a drag.
    const int other = SwitchObjectOf(row.get());
    if (IsOtherObject(s, other)) {
      s->Begin(QM_BEGIN_TAG);
      Switch(s, other);
      s->DeselectAll();
      row->SetSelected(true);
      s->Accept("Switch and Select");
      RefreshViews(s);
      UpdateTitle(s);
      return;
    }
    const int kind = row->Kind();
    if (keys & kShift) {
      if (kind != KIND_TRACKER && kind != KIND_MESH) return;
      int from = -1, to = -1;
      // Looks upward through neighbours of the same kind for the nearest selected row. With row 4
      // selected, a click on row 7 selects 4 to 7.
      for (int i = hit->index; i >= 0 && root.rows[i]->Kind() == kind && from < 0; --i)
        if (root.rows[i]->IsSelected()) from = i, to = hit->index;
      // Looks downward only if nothing was found above. With row 7 selected, a click on row 4
      // gives 4 to 6; row 7 is selected already.
      for (int i = hit->index; from < 0 && i < rows && root.rows[i]->Kind() == kind; ++i)
        if (root.rows[i]->IsSelected()) from = hit->index, to = i - 1;
      if (from < 0) return;
      // All rows are copied before the first one is selected, because that may rebuild root.rows.
      // The copies are owned here and deleted in the loop.
      Tab<HierNode*> run;
      for (int i = from; i <= to; ++i) run.Add(root.rows[i]->CopyFrom());
      s->Begin(QM_BEGIN_TAG);
      for (int i = 0; i < run.Count(); ++i) {
        run[i]->SetSelected(true);
        delete run[i];
      }
      s->Accept("Multi-select");
    } else if (keys & kControl) {
      s->Begin(QM_BEGIN_TAG);
      row->SetSelected(!row->IsSelected());
      s->RefreshSelection();
      s->Accept("Toggle selection");
    } else {
      // This step stays open on purpose: OnLButtonUp accepts it or CancelDrag cancels it.
      s->Begin(QM_BEGIN_TAG);
      // A press on a selected row keeps the selection, so several items can be dragged together.
      if (!row->IsSelected()) {
        s->DeselectAll();
        row->SetSelected(true);
      }
      s->SetSubStart();
      mouseMode = 1;
      dropAccepted = 0;
      savedCursor = SetCursor(GetAppCursor(kSizeNSCursor));
      // Capture keeps moves and the release coming when the pointer leaves the window, which the
      // scrolling in OnDragMove needs.
      SetCapture(hwnd);
      ErrorLog::ShowStatus(TheErrorLog,
                           "While dragging, CONTROL to clone, SHIFT for same *relative* position, not same *world* "
                           "position.");
    }
  }
  RefreshViews(s);
}

// Above or below the window each move scrolls by one row; inside it, the row under the pointer is
// tested as a drop target.
void HierView::OnDragMove(WPARAM keys, POINT p) {
  QilI* s = Scene();
  BuildTree();
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (p.y < 0) {
    pan.y = std::min(0, static_cast<int>(pan.y) + rowHeight);
  } else if (p.y >= rc.bottom) {
    // The limit leaves the last row at the top: 10 rows of 16 pixels stop at -144.
    pan.y = std::max((1 - rows) * rowHeight, static_cast<int>(pan.y) - rowHeight);
  } else {
    dropTarget = -1;
    int parts = 0;
    HierNode* row = p.x >= 0 ? HitTest(p, &parts) : nullptr;
    HierNode* candidate = row ? row : &root;
    // The test flag makes this a question and moves nothing. A selected row is no target, as it is
    // part of what is being dragged.
    if (!(row && row->IsSelected()) && HierDropOnto(s, candidate, true, static_cast<int>(keys))) {
      // Stays set for the rest of the drag, while dropTarget is worked out again on each move
      // inside the window.
      dropAccepted = 1;
      dropTarget = candidate->index;
    }
  }
  RefreshViews(s);
}

// Closes the step opened by the press, either as a drop or, when no target was accepted during the
// drag, as a change of selection.
void HierView::OnLButtonUp(WPARAM keys, POINT p) {
  QilI* s = Scene();
  mouseMode = 0;
  ReleaseCapture();
  int parts = 0;
  HierNode* row = HitTest(p, &parts);
  if (dropAccepted) {
    // Left of the window or off the rows means the root; a selected row gives null, and nothing is
    // dropped.
    HierNode* target = p.x < 0 || !row ? &root : row->IsSelected() ? nullptr : row;
    // Read before the drop, which may change the tree that target points into.
    const bool ontoSpline = target && target->Kind() == KIND_SPLINE;
    if (target) HierDropOnto(s, target, false, static_cast<int>(keys));
    // Re-parented meshes are drawn from their new frames, not cached ones.
    FlushMeshGLCaches(s);
    // The item whose object becomes active: the selected spline after a drop onto a spline row,
    // otherwise the current selection.
    std::unique_ptr<Thing> item;
    int sp = IntOr(s, -1, A_SCENE, ScnF::SelectedSpline);
    if (ontoSpline && sp >= 0 && sp < s->GetSafeCount(A_SPLINE)) item.reset(new SplineThing(s, sp));
    else item.reset(HierSelectionThing(s));
    int o = -1;
    if (item && (item->GetKind() == KIND_CAMERA || item->GetKind() == KIND_OBJECT)) o = item->GetObject().row;
    else if (item && item->GetKind() == KIND_SPLINE) o = item->GetOwnerObject().row;
    if (IsOtherObject(s, o)) Switch(s, o);
    s->Accept("Change ownership");
    if (TheHierViewHooks().updateToolbar) TheHierViewHooks().updateToolbar(s, 1);
  } else {
    // Camera and object rows switch here and not on the press, so they can be dragged without
    // changing the active object first.
    int o = -1;
    if (row && (row->Kind() == KIND_CAMERA || row->Kind() == KIND_OBJECT)) o = row->item->GetObject().row;
    else if (row && row->Kind() == KIND_SPLINE) o = row->item->GetOwnerObject().row;
    if (IsOtherObject(s, o)) {
      // The selection is saved and put back around the switch, so the press's choice survives it.
      Tab<int> saved;
      s->GetSelectedList(&saved, 0);
      Switch(s, o);
      s->GetSelectedList(&saved, 1);
      s->AcceptMerged("Change selection");
      UpdateTitle(s);
    } else {
      s->AcceptMerged("Change selection");
    }
  }
  dropTarget = -1;
  SetCursor(savedCursor);
  RefreshViews(s);
}

void HierView::CancelDrag() {
  QilI* s = Scene();
  mouseMode = 0;
  dropTarget = -1;
  SetCursor(savedCursor);
  // Cancels the step left open by the press, so the selection change made there goes too.
  s->Cancel();
  RefreshViews(s);
}

void HierView::OnDoubleClick(POINT p) {
  QilI* s = Scene();
  int parts = 0;
  HierNode* hit = HitTest(p, &parts);
  if (!hit || !(parts & kHierPartName)) return;
  RowCopy row(hit->CopyFrom());
  if (!(row->GetFlags() & kHierRename) || !TheHierViewHooks().nameDialog) return;
  Str name;
  row->item->GetName(name);
  // Asked before Begin, so declining the dialog leaves no undo step.
  if (!TheHierViewHooks().nameDialog(hwnd, "Set Name", &name)) return;
  s->Begin(QM_BEGIN_TAG);
  row->item->SetName(name.Text());
  s->Accept("Change name");
  RefreshViews(s);
}
