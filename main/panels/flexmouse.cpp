/*
 * Turns mouse messages in a camera view into curve edits: drawing a new curve, dragging points or
 * a whole curve, inserting and deleting points, and picking a flex's ends. FlexOverlay::OnMouse
 * finds the view and HandleFlexMouseInView passes the message on by type. The operation in
 * TheHandEdit is the state the handlers share: a press sets it and opens an undo hold, moves redo
 * the edit inside that hold, and a release, right click or capture loss ends it. Drawing goes on
 * over several clicks in one hold.
 */
#include "panels/flexmouse.h"

#include <cmath>
#include <memory>

#include "camview/camflex.h"
#include "camview/camview.h"
#include "core/transform.h"
#include "curves/access/flexthing.h"
#include "platform/cursor.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "roto/handedit.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kPressThreshold = 2;  // pixels in x and in y
constexpr int kMoveCursor = 100, kAddCursor = 107;

bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

POINT PointOf(LPARAM lParam) {
  // The casts to 16 signed bits keep positions left of or above the window negative while the
  // mouse is captured: 0xFFFB becomes -5, not 65531.
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

Point ImagePos(CamView* view, POINT pt) {
  double ndc[2] = {0, 0};
  view->ClientToNDC(pt.x, pt.y, ndc);
  return {ndc[0], ndc[1]};
}

void Refresh(QilI* s) { UpdateAllViews(s, 0); }

void SelectCurve(QilI* s, int curve, int part) {
  CurveThing item(s, FlexThingCode(curve, part));
  SelectThing(s, &item);
}

bool ShowsActiveObject(QilI* s, CamView* view) { return view->objRow == s->activeObject.row; }

// The curve under the point: its row, the control point (-1 the body) and
// the body's parameter.
bool HitCurve(QilI* s, CamView* view, POINT pt, int* curve, int* point, double* t) {
  CamCurveHit hit;
  // A miss leaves the outputs untouched, so callers start them at -1.
  if (!PickCurveInView(view, pt, view->shotRow, s->currentFrame, &hit) || hit.row < 0) return false;
  *curve = hit.row;
  *point = hit.part == kCamCurveWhole ? -1 : hit.part;
  *t = hit.t;
  return true;
}

void StartDrag(CamView* view, int operation, int curve, int point, POINT pt) {
  HandEdit& e = TheHandEdit();
  // Capture is taken while the operation is still idle, so a WM_CAPTURECHANGED that SetCapture
  // itself causes cannot end the new drag.
  if (view->hwnd) SetCapture(view->hwnd);
  e.operation = operation;
  e.row = curve;
  e.point = point;
  e.pastThreshold = 0;
  e.press = pt;
}

// Inserts control point k of the curve with an empty key list and keys it
// at p on the current frame (and on frame 0 for the first point).
void PlacePoint(QilI* s, int curve, int k, Point p) {
  const RotoKey none{0, 0, 0};
  s->Insert(1, A_CURVEVTX, curve, k);
  s->NewList(DT_ROTOKEY, &none, sizeof none, A_CURVEVTX, curve, k);
  const int f = s->currentFrame;
  // Drawn on frame 30, point 0 gets keys on frames 0 and 30, and the later points get one on frame
  // 30.
  if (f != 0 && k == 0) s->SetCurvePoint(curve, k, 0, p.x, p.y, true);
  s->SetCurvePoint(curve, k, f, p.x, p.y, true);
}

int LeftDown(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  // While a curve is being drawn the press is merely consumed; LeftUp fixes the point.
  if (e.operation == kEditPlace) return 1;
  if (e.operation != kEditIdle) return 0;
  int selectedCurve = -1;
  GetSelectedFlexCurve(s, &selectedCurve);
  const int flex = GetSelectedFlexCurve(s, nullptr);
  FlexPanelState& panel = TheFlexPanelState();
  // With a flex selected, pick mode consumes the click even when nothing lies under it, so a miss
  // does not start a drag.
  if (panel.pickMode != 0 && flex >= 0) {
    if (std::unique_ptr<Thing> item{view->PickThing(s->currentFrame, pt)}) {
      s->Begin(QM_BEGIN_TAG);
      SetFlexEndFromPick(s, item.get());
      s->Accept("Set Flex start/end point");
      Refresh(s);
    }
    return 1;
  }
  if (panel.roughArmed) {
    std::unique_ptr<Thing> item{view->PickThing(s->currentFrame, pt)};
    // A click on anything but a curve falls through to the ordinary editing below.
    if (item && item->GetKind() == KIND_CURVE) {
      s->Begin(QM_BEGIN_TAG);
      RoughCurveImport(s, item.get());
      s->Accept("Import trackers to curve");
      Refresh(s);
      return 1;
    }
  }
  int curve = -1, point = -1;
  double t = 0;
  const bool hit = ShowsActiveObject(s, view) && HitCurve(s, view, pt, &curve, &point, &t);
  if (hit && point < 0 && ShiftHeld()) {
    s->Begin(QM_BEGIN_TAG);
    const int k = s->InsertCurvePoint(curve, s->currentFrame, t);
    SelectCurve(s, curve, k);
    // Marked after the insertion, so that each move of the drag reverts the point's position but
    // keeps the point.
    s->SetSubStart();
    StartDrag(view, kEditDragInserted, curve, k, pt);
    Refresh(s);
    return 1;
  }
  // The body can be dragged when its curve is already selected. A plain click on another curve's
  // body does not select it here.
  if (hit && point < 0 && curve == selectedCurve) {
    s->Begin(QM_BEGIN_TAG);
    SelectCurve(s, curve, kFlexWhole);
    StartDrag(view, kEditDragCurve, curve, -1, pt);
    Refresh(s);
    return 1;
  }
  if (hit && point >= 0) {
    s->Begin(QM_BEGIN_TAG);
    SelectCurve(s, curve, point);
    StartDrag(view, kEditDragPoints, curve, point, pt);
    Refresh(s);
    return 1;
  }
  // Drawing starts on a selected curve that has no points yet; other clicks are returned as
  // unhandled.
  if (selectedCurve < 0 || s->CurvePointCount(selectedCurve) != 0) return 0;
  s->Begin(QM_BEGIN_TAG);
  e.lastPlace[0] = view->mouseNdcX;
  e.lastPlace[1] = view->mouseNdcY;
  e.operation = kEditPlace;
  e.row = selectedCurve;
  e.point = 0;
  // Marks the curve while it is still empty, which is what the first move reverts to before it
  // places point 0.
  s->SetSubStart();
  Refresh(s);
  if (view->hwnd) SetCapture(view->hwnd);
  // ShowCursor keeps a counter, so the flag makes sure that one hide is matched by one show.
  if (!e.cursorHidden) {
    e.cursorHidden = 1;
    ShowCursor(FALSE);
  }
  return 1;
}

int MouseMove(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  const int f = s->currentFrame;
  switch (e.operation) {
    case kEditDragPoints:
    case kEditDragInserted:
    case kEditDragCurve: {
      if (!e.pastThreshold) {
        // A move of 2 pixels in both directions still counts as a click; 3 in either one starts
        // the drag. Once passed, the threshold is not tested again, so the point can be brought
        // back to its start.
        if (std::abs(pt.x - e.press.x) <= kPressThreshold && std::abs(pt.y - e.press.y) <= kPressThreshold) return 1;
        e.pastThreshold = 1;
      }
      if (e.operation == kEditDragInserted) {
        s->RevertToSubStart();
      } else {
        // Each move begins from the unedited curve, so offsets do not add up. Pressed at 0.10 and
        // moved to 0.12 and then 0.15, the curve ends 0.05 away, not 0.07.
        s->Cancel();
        s->Begin(QM_BEGIN_TAG);
      }
      const Point m = ImagePos(view, pt);
      if (e.operation == kEditDragCurve) {
        const Point d = ImagePos(view, e.press);
        s->TransformCurveKeys(e.row, f, m.x - d.x, m.y - d.y, 1, 0);
      } else {
        // The press selected the point inside the hold that was just cancelled, so it is selected
        // again in the new one.
        SelectCurve(s, e.row, e.point);
        s->SetCurvePoint(e.row, e.point, f, m.x, m.y, true);
        if (s->keyAllPoints[1]) s->KeyAllCurvePoints(e.row, f);
      }
      Refresh(s);
      return 1;
    }
    case kEditPlace: {
      const Point m = ImagePos(view, pt);
      if (m.x == e.lastPlace[0] && m.y == e.lastPlace[1]) return 1;
      e.lastPlace[0] = m.x;
      e.lastPlace[1] = m.y;
      // Takes away the point that followed the mouse to its last position; the points fixed by
      // clicks lie before the mark and stay.
      s->RevertToSubStart();
      PlacePoint(s, e.row, e.point, m);
      Refresh(s);
      return 1;
    }
    default: return 0;
  }
}

int LeftUp(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  switch (e.operation) {
    case kEditDragPoints:
    case kEditDragInserted:
    case kEditDragCurve:
      s->Accept(e.operation == kEditDragCurve ? "Drag curve" : "Drag curve pt");
      // Must be idle before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with the drag
      // still set, that message would be handled as a lost capture and cancel.
      e.operation = kEditIdle;
      ReleaseCapture();
      return 1;
    case kEditPlace:
      s->RevertToSubStart();
      PlacePoint(s, e.row, e.point, ImagePos(view, pt));
      // Moving the index and the mark on makes the placed point permanent for this drawing; the
      // next move adds a new one after it.
      ++e.point;
      s->SetSubStart();
      Refresh(s);
      return 1;
    default: return 0;
  }
}

void KillOnRightClick(QilI* s, CamView* view, POINT pt, int* handled) {
  int curve = -1, point = -1;
  double t = 0;
  if (!ShowsActiveObject(s, view) || !HitCurve(s, view, pt, &curve, &point, &t)) return;
  const bool shift = ShiftHeld();
  const int f = s->currentFrame;
  // A plain right click acts on a control point and removes its key on this frame. With Shift it
  // deletes the point, or on the body removes this frame's keys from all points.
  if (point < 0 && !shift) return;
  s->Begin(QM_BEGIN_TAG);
  if (point < 0) {
    // Unkeying leaves the number of control points as it is, so one count serves the whole loop.
    for (int k = 0, n = s->CurvePointCount(curve); k < n; ++k) {
      if (!s->IsCurveKeyed(curve, k, f)) continue;
      s->UnkeyCurvePoint(curve, k, f);
      s->RecalcCurvePoint(curve, k);
    }
    s->Accept("Kill all keys on curve for this frame");
  } else if (shift) {
    s->Delete(1, A_CURVEVTX, curve, point);
    s->Accept("Kill spline point");
  } else {
    s->UnkeyCurvePoint(curve, point, f);
    s->Accept("Kill spline key");
  }
  Refresh(s);
  *handled = 1;
}

int RightOrCaptureLoss(QilI* s, CamView* view, POINT pt, bool right) {
  HandEdit& e = TheHandEdit();
  switch (e.operation) {
    case kEditDragPoints:
    case kEditDragInserted:
    case kEditDragCurve:
      e.operation = kEditIdle;
      s->Cancel();
      Refresh(s);
      break;
    case kEditPlace:
      e.operation = kEditIdle;
      // Only the points placed by clicks count: the one following the
      // mouse goes with the revert.
      if (e.point < 2) {
        s->Cancel();
      } else {
        s->RevertToSubStart();
        s->Accept("Create curve");
      }
      if (e.cursorHidden) {
        e.cursorHidden = 0;
        ShowCursor(TRUE);
      }
      Refresh(s);
      break;
    case kEditIdle: {
      // Losing the capture with no edit under way, as after a normal release, must not remove
      // keys.
      if (!right) return 0;
      int handled = 0;
      KillOnRightClick(s, view, pt, &handled);
      return handled;
    }
    default: return 0;
  }
  // On a capture loss there is nothing left to release. After a right click the operation is
  // already idle, so the message this sends has no effect.
  if (right) ReleaseCapture();
  return 1;
}

int SetCursorFor(QilI* s, CamView* view) {
  if (!view->hwnd) return 0;
  int curve = -1, point = -1;
  double t = 0;
  if (!HitCurve(s, view, PointOf(GetCursorClientPos(view->hwnd)), &curve, &point, &t)) return 0;
  const bool shift = ShiftHeld();
  // Leaves two cases: Shift over the body shows the add cursor, and no Shift over a control point
  // shows the move cursor.
  if (shift == (point >= 0)) return 0;
  SetCursor(GetAppCursor(shift ? kAddCursor : kMoveCursor, 0));
  return 1;
}

}  // namespace

FlexPanelState& TheFlexPanelState() {
  static FlexPanelState state;
  return state;
}

int GetSelectedFlexCurve(QilI* s, int* curve) {
  std::unique_ptr<Thing> item{GetSelectionThing(s)};
  int flex = item ? item->GetFlex() : -1, c = item ? item->GetCurve() : -1;
  // Rows past the end of their table count as no selection, so callers may use a result of 0 or
  // more as an index.
  if (flex >= s->GetSafeCount(A_FLEX)) flex = -1;
  if (c >= s->GetSafeCount(A_CURVE)) c = -1;
  // A selected curve without a flex of its own in the selection leads to the flex stored on that
  // curve.
  if (flex < 0 && c >= 0) {
    flex = s->GetInt(A_CURVE, c, CurveF::Flex);
    if (flex >= s->GetSafeCount(A_FLEX)) flex = -1;
  }
  if (curve) *curve = c;
  return flex;
}

int HandleFlexMouseInView(QilI* s, CamView* view, UINT msg, WPARAM, LPARAM lParam) {
  if (!s || !view) return 0;
  const int op = TheHandEdit().operation;
  const bool ours = op == kEditIdle || op == kEditDragPoints || op == kEditDragInserted || op == kEditDragCurve ||
                    op == kEditPlace;
  if (!ours) return 0;  // a spinner drag of the panel
  // WM_SETCURSOR and WM_CAPTURECHANGED carry no position in lParam; their paths do not use this
  // point.
  const POINT pt = PointOf(lParam);
  switch (msg) {
    case WM_SETCURSOR: return SetCursorFor(s, view);
    case WM_MOUSEMOVE: return MouseMove(s, view, pt);
    case WM_LBUTTONDOWN: return LeftDown(s, view, pt);
    case WM_LBUTTONUP: return LeftUp(s, view, pt);
    case WM_RBUTTONDOWN: return RightOrCaptureLoss(s, view, pt, true);
    case WM_CAPTURECHANGED: return RightOrCaptureLoss(s, view, pt, false);
    default: return 0;
  }
}

int FlexOverlay::OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // With another panel current the message is left alone; with none current it is handled.
  if (scene_->currentPanelWindow && scene_->currentPanelWindow != panel_) return 0;
  CamView* view = nullptr;
  if (!IsCamViewWindow(wnd, &view)) return 0;
  return HandleFlexMouseInView(scene_, view, msg, wParam, lParam);
}

void InstallFlexOverlay(QilI* s, HWND panel) {
  CamMouseOverlay* old = s->toolOverlay;
  // The scene's slot owns its overlay. The new one goes in before the old is deleted, so the slot
  // does not point to a destroyed object.
  s->toolOverlay = new FlexOverlay(s, panel);
  delete old;
}

void SetFlexEndFromPick(QilI* s, Thing* item) {
  const int flex = GetSelectedFlexCurve(s, nullptr);
  FlexPanelState& panel = TheFlexPanelState();
  if (flex < 0 || !item || (panel.pickMode != -2 && panel.pickMode != -3)) return;
  const int kind = item->GetKind();
  // A flex counts when one of its parts was picked, not when it was picked as a whole.
  const bool point = kind == KIND_TRACKER || kind == KIND_LOCK || kind == KIND_EXTRA ||
                     (kind == KIND_FLEX && item->GetPart() != kFlexWhole);
  if (!point) return;
  const int f = s->currentFrame;
  Transform world;
  item->GetWorldTransform(f, world);
  const Transform host = s->GetFlexHostTransform(flex, f);
  const double d[3] = {world.m[9] - host.m[9], world.m[10] - host.m[10], world.m[11] - host.m[11]};
  // Points are row vectors: world = local . R + t, so local = (world - t) R^-1.
  const double* R = host.m;
  const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
  // Written as a negated comparison so that a NaN determinant is refused along with zero.
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return;
  const double inv[9] = {(R[4] * R[8] - R[5] * R[7]) / det, (R[2] * R[7] - R[1] * R[8]) / det,
                         (R[1] * R[5] - R[2] * R[4]) / det, (R[5] * R[6] - R[3] * R[8]) / det,
                         (R[0] * R[8] - R[2] * R[6]) / det, (R[2] * R[3] - R[0] * R[5]) / det,
                         (R[3] * R[7] - R[4] * R[6]) / det, (R[1] * R[6] - R[0] * R[7]) / det,
                         (R[0] * R[4] - R[1] * R[3]) / det};
  // With a host scaled by 2 and placed at x = 1, a pick at x = 5 gives d = 4, det = 8 and inv[0] =
  // 4 / 8, so the stored local x is 2.
  const Vector local{d[0] * inv[0] + d[1] * inv[3] + d[2] * inv[6], d[0] * inv[1] + d[1] * inv[4] + d[2] * inv[7],
                     d[0] * inv[2] + d[1] * inv[5] + d[2] * inv[8]};
  s->Set(DT_VECTOR, &local, sizeof local, A_FLEX, flex, panel.pickMode == -2 ? FlexF::StartHandle : FlexF::EndHandle);
  // Reached when an end was stored; after an unsuitable pick the mode stays on for the next click.
  panel.pickMode = 0;
}
