// The image view's messages: the cursor over what can be grabbed, and the
// mouse modes that move and resize the ROI, drag the POI, select, move and
// draw check lines, select trackers by click or lasso, and scrub the frame.
// Every drag holds one open scene change from the press: each move first
// cancels or reverts what the last one did, so the change always runs from
// the state at the press, and the release accepts it under one name.
#include "prep/window/prepui.h"

#include <algorithm>
#include <cstdlib>

#include "camview/camlasso.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prep/window/checklines.h"
#include "prep/prepshot.h"
#include "prep/window/prepuiview_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/panels/redit.h"

namespace {

constexpr int kSizeAllCursor = 32646, kSizeNWSECursor = 32642, kArrowCursor = 32512;
constexpr int kGrab = 3;       // pixels either way of the POI and the ROI handle
constexpr int kDeadZone = 4;   // pixels a check-line drag or a lasso step must pass

bool ValidShot(PrepUI* ui) { return ui->shot >= 0 && ui->shot < ui->scene->GetCount(A_SHOT); }
int ShotInt(PrepUI* ui, int field) { return ValidShot(ui) ? ui->scene->GetInt(A_SHOT, ui->shot, field) : 0; }
bool Distorting(PrepUI* ui) { return ShotInt(ui, ShotF::Apply) != 0; }
bool IsVR(PrepUI* ui) { return (ShotInt(ui, ShotF::VrMode) & 1) != 0; }
bool Near(POINT a, POINT b, int d) { return std::abs(a.x - b.x) <= d && std::abs(a.y - b.y) <= d; }
POINT At(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

POINT PoiInView(PrepUI* ui) {
  double poi[2] = {0, 0};
  if (ValidShot(ui)) GetPrepReferencePoint(ui->scene, ui->shot, ui->ViewFrame(0), poi, nullptr, nullptr);
  return ui->ToView(kPlaneFinal, poi[0], poi[1]);
}

void RoiAt(PrepUI* ui, int frame, double roi[4]) {
  roi[0] = roi[1] = 0, roi[2] = roi[3] = 1;
  if (ValidShot(ui)) ui->scene->GetShotROI(ui->shot, frame, roi);
}

POINT RoiHandle(const double roi[4], PrepUI* ui) { return ui->ToView(kPlaneFinal, roi[0] + roi[2], roi[1] + roi[3]); }

int RoiOutlineHits(PrepUI* ui, POINT p, const double roi[4]) {
  const double c0[2] = {roi[0] - roi[2], roi[1] - roi[3]}, c1[2] = {roi[0] + roi[2], roi[1] + roi[3]};
  return ui->HitRoiOutline(p, c0, c1);
}

SIZE ClientSize(HWND window) {
  RECT r{0, 0, 0, 0};
  if (window) GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void Grab(PrepUI* ui, HWND window) {
  SetCapture(window);
  ShowCursor(FALSE);
  (void)ui;
}

void PutCursorAt(HWND window, POINT p) {
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
}

// The press on a check line or in create-checkline mode, after the table's
// record: moves revert to here.
void StartCheckLineDrag(PrepUI* ui, HWND window) {
  ui->mouseMode = kPrepMouseCheckLine;
  ui->scene->SetSubStart();
  Grab(ui, window);
  ui->dragStarted = 0;
  ui->RefreshViews(0);
}

void MarkCheckLinesEdited(PrepUI* ui) {
  TheCheckLines.modified = 1;
  TheCheckLines.checkFrame = ui->keyMode ? ui->ViewFrame(0) : 0;
}

void SelectTrackerAt(PrepUI* ui, int tracker, WPARAM keys) {
  QilI* s = ui->scene;
  s->Begin(QM_BEGIN_TAG);
  if (keys & MK_SHIFT) {
    s->SetSelected(tracker, s->GetInt(A_TRACKER, tracker, TrkF::Selected) ? 0 : 1);
  } else {
    s->DeselectAll();
    s->SetSelected(tracker, 1);
  }
  s->Accept("Select tracker");
  ui->RefreshViews(0);
}

void StartLasso(PrepUI* ui, HWND window, POINT p) {
  QilI* s = ui->scene;
  ui->mouseMode = kPrepMouseLasso;
  s->Begin(QM_BEGIN_TAG);
  s->DeselectAll();
  s->SetSubStart();
  ui->lassoPoints.Clear();
  ui->lassoPoints.Add(Point{static_cast<double>(p.x), static_cast<double>(p.y)});
  ui->RefreshViews(0);
  SetCapture(window);
}

// The POI, the ROI handle, the ROI outline, a check line, a new check line:
// the first that takes the press starts its mode.
bool PressOnOverlay(PrepUI* ui, HWND window, POINT p) {
  QilI* s = ui->scene;
  const int channelFrame = ui->ViewFrame(1);
  double roi[4];
  RoiAt(ui, channelFrame, roi);
  int code = -1;
  if (Near(PoiInView(ui), p, kGrab)) {
    ui->mouseMode = kPrepMousePoi;
  } else if (Near(RoiHandle(roi, ui), p, kGrab)) {
    ui->mouseMode = kPrepMouseSizeRoi;
  } else if (RoiOutlineHits(ui, p, roi)) {
    ui->mouseMode = kPrepMouseMoveRoi;
  } else if (ui->HitCheckLine(p, &code)) {
    s->Begin(QM_BEGIN_TAG);
    PutPrepRecord(s, new PrepCheckUndo);
    TheCheckLines.selection = code;
    StartCheckLineDrag(ui, window);
    return true;
  } else if (CreateChecklineMode) {
    s->Begin(QM_BEGIN_TAG);
    PutPrepRecord(s, new PrepCheckUndo);
    TheCheckLines.selection = 4 * TheCheckLines.lines.Count() + 2;
    CheckLine line{};
    ui->FromView(p, line.a);
    line.b[0] = line.a[0], line.b[1] = line.a[1];
    TheCheckLines.Append(line);
    MarkCheckLinesEdited(ui);
    StartCheckLineDrag(ui, window);
    return true;
  } else {
    return false;
  }
  Grab(ui, window);
  if (ui->mouseMode != kPrepMousePoi) std::copy(roi, roi + 4, ui->dragRoi);
  ui->RefreshViews(0);
  s->Begin(QM_BEGIN_TAG);
  return true;
}

void ButtonDown(PrepUI* ui, HWND window, WPARAM wParam, POINT p) {
  ui->pressPoint = ui->dragOrigin = p;
  // A row that is no shot has nothing to grab or select.
  if (ui->mouseMode != kPrepMouseIdle || Distorting(ui) || !ValidShot(ui)) return;
  if (!IsVR(ui) && PressOnOverlay(ui, window, p)) return;
  if (!ui->showTrackers) return;
  const int tracker = ui->HitTracker(p);
  if (tracker >= 0)
    SelectTrackerAt(ui, tracker, wParam);
  else
    StartLasso(ui, window, p);
}

void MoveCheckLine(PrepUI* ui, HWND window, POINT p) {
  if (!ui->dragStarted && Near(p, ui->pressPoint, kDeadZone)) return;
  ui->dragStarted = 1;
  QilI* s = ui->scene;
  s->RevertToSubStart();
  PutPrepRecord(s, new PrepCheckUndo);
  ui->RebuildWarpMap(window, PrepViewFlags(ui));
  const int code = TheCheckLines.selection, index = code >> 2;
  if (code < 0 || index >= TheCheckLines.lines.Count()) return;
  CheckLine& line = TheCheckLines.lines[index];
  double q[2];
  ui->FromView(p, q);
  switch (code & 3) {
    case 2: line.b[0] = q[0], line.b[1] = q[1]; break;
    case 1: line.a[0] = q[0], line.a[1] = q[1]; break;
    default: {
      double o[2];
      ui->FromView(ui->dragOrigin, o);
      for (int k = 0; k < 2; ++k) line.a[k] += q[k] - o[k], line.b[k] += q[k] - o[k];
    }
  }
  MarkCheckLinesEdited(ui);
  ui->RefreshViews(0);
}

// The stabiliser's shift follows the pointer: right moves the padded image
// right under a padded view, and the output left under the final one.
void MovePoi(PrepUI* ui, HWND window, POINT delta) {
  QilI* s = ui->scene;
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  const int k = ui->keyMode ? ui->ViewFrame(0) : 0;
  const SIZE c = ClientSize(window);
  const double scale = std::min(1.0 / std::max<LONG>(c.cx, 1), 1.0 / std::max<LONG>(c.cy, 1));
  const double sign = ui->displayType == 0 ? 0.5 : -0.5;
  double shift[2];
  s->GetShotAdjustMotion(ui->shot, k, shift);
  s->SetShotAdjustMotionKey(ui->shot, k, shift[0] + sign * scale * delta.x, shift[1] + sign * scale * delta.y);
  ui->RefreshPrepSetList();
  ui->RefreshViews(0);
}

void MoveRoi(PrepUI* ui, HWND window, POINT delta) {
  QilI* s = ui->scene;
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  const int k = ui->KeyFrame(1);
  RoiAt(ui, k, ui->dragRoi);
  double l, t, r, b;
  s->GetShotPadding(ui->shot, &l, &t, &r, &b);
  const SIZE c = ClientSize(window);
  const double scale = std::min((1 + l + r) / std::max<LONG>(c.cx, 1), (1 + t + b) / std::max<LONG>(c.cy, 1));
  const double d[2] = {scale * delta.x, scale * delta.y};
  for (int i = 0; i < 2; ++i) {
    if (ui->mouseMode == kPrepMouseMoveRoi)
      ui->dragRoi[i] += d[i];
    else
      ui->dragRoi[2 + i] = std::clamp(ui->dragRoi[2 + i] + d[i] / 2, 0.0, 1.0);
  }
  s->SetShotROIKey(ui->shot, k, ui->dragRoi);
  ui->RefreshPrepSetList();
  ui->RefreshViews(0);
}

void LassoStep(PrepUI* ui, POINT p) {
  if (Near(p, ui->pressPoint, kDeadZone)) return;
  QilI* s = ui->scene;
  Tab<Point>& lasso = ui->lassoPoints;
  lasso.Add(Point{static_cast<double>(p.x), static_cast<double>(p.y)});
  LassoToRect(s, &lasso, -1);
  ui->pressPoint = p;
  if (lasso.Count() < 3) return;
  s->RevertToSubStart();
  lasso.Add(lasso[0]);
  ui->LassoSelectTrackers();
  lasso.SetCount(lasso.Count() - 1);
  ui->RefreshViews(0);
}

void MouseMove(PrepUI* ui, HWND window, WPARAM wParam, LPARAM lParam) {
  if (ui->mouseMode == kPrepMouseIdle) return;
  if (ui->mouseMode == kPrepMouseScrub) {
    TimeScrub::Drag(ui, wParam, lParam);
    return;
  }
  int ox = ui->dragOrigin.x, oy = ui->dragOrigin.y;
  WrapCursorAtScreenEdge(window, 0, lParam, &ox, &oy);
  ui->dragOrigin = POINT{ox, oy};
  const POINT p = At(lParam), delta{p.x - ox, p.y - oy};
  switch (ui->mouseMode) {
    case kPrepMouseCheckLine: MoveCheckLine(ui, window, p); break;
    case kPrepMousePoi: MovePoi(ui, window, delta); break;
    case kPrepMouseLasso: LassoStep(ui, p); break;
    case kPrepMouseMoveRoi:
    case kPrepMouseSizeRoi: MoveRoi(ui, window, delta); break;
    default: break;
  }
}

// Each mode leaves idle before the capture goes, so the capture change the
// release sends finds nothing to cancel.
void ButtonUp(PrepUI* ui, HWND window) {
  QilI* s = ui->scene;
  const int mode = ui->mouseMode;
  switch (mode) {
    case kPrepMouseMoveRoi:
    case kPrepMouseSizeRoi: {
      ui->mouseMode = kPrepMouseIdle;
      ReleaseCapture();
      ShowCursor(TRUE);
      double roi[4];
      RoiAt(ui, ui->ViewFrame(1), roi);
      PutCursorAt(window, RoiHandle(roi, ui));
      s->Accept("Drag ROI");
      break;
    }
    case kPrepMouseLasso:
      s->Accept(ui->lassoPoints.Count() > 1 ? "Lasso Selection" : "Clear Selection");
      ui->lassoPoints.Clear();
      ui->mouseMode = kPrepMouseIdle;
      ReleaseCapture();
      ui->RefreshViews(0);
      break;
    case kPrepMouseCheckLine:
      s->Accept(ui->dragStarted ? "Move checkline" : "Select checkline");
      ui->mouseMode = kPrepMouseIdle;
      ReleaseCapture();
      ShowCursor(TRUE);
      ui->RefreshViews(0);
      break;
    case kPrepMousePoi:
      ui->mouseMode = kPrepMouseIdle;
      ReleaseCapture();
      ShowCursor(TRUE);
      PutCursorAt(window, PoiInView(ui));
      s->Accept("Drag POI");
      break;
    default: break;
  }
}

void CancelDrag(PrepUI* ui, WPARAM wParam, LPARAM lParam) {
  QilI* s = ui->scene;
  const int mode = ui->mouseMode;
  if (mode == kPrepMouseIdle) return;
  ui->mouseMode = kPrepMouseIdle;
  if (mode == kPrepMouseScrub) {
    TimeScrub::Cancel(ui, wParam, lParam);
    return;
  }
  ReleaseCapture();
  if (mode == kPrepMouseLasso) ui->lassoPoints.Clear();
  else ShowCursor(TRUE);
  s->Cancel();
  if (mode != kPrepMouseCheckLine && mode != kPrepMouseLasso) ui->RefreshPrepSetList();
  ui->RefreshViews(0);
}

// The window goes with a drag under way: its open change is cancelled and
// the pointer given back, touching none of the window's other controls,
// which may be gone already.
void DropDragOnDestroy(PrepUI* ui) {
  const int mode = ui->mouseMode;
  if (mode == kPrepMouseIdle) return;
  ui->mouseMode = kPrepMouseIdle;
  if (mode == kPrepMouseScrub) {
    TimeScrub::End(ui);
    return;
  }
  ReleaseCapture();
  if (mode != kPrepMouseLasso) ShowCursor(TRUE);
  ui->lassoPoints.Clear();
  ui->scene->Cancel();
}

void MiddleDown(PrepUI* ui, HWND window, WPARAM wParam, LPARAM lParam) {
  if (ui->mouseMode != kPrepMouseIdle || !(GetKeyState(VK_CONTROL) & 0x8000)) return;
  // The scrub runs over the camera's shot; a shot without one has nothing to scrub.
  const int camera = ValidShot(ui) ? ui->scene->GetShotCamera(ui->shot) : -1;
  if (camera < 0) return;
  ui->mouseMode = kPrepMouseScrub;
  TimeScrub::Begin(ui, ui->scene, window, ObjRef{camera}, wParam, lParam, nullptr);
}

void MiddleUp(PrepUI* ui) {
  if (ui->mouseMode != kPrepMouseScrub) return;
  ui->mouseMode = kPrepMouseIdle;
  TimeScrub::End(ui);
}

LRESULT SetViewCursor(PrepUI* ui, HWND window) {
  if (Distorting(ui)) return 0;
  if (ui->mouseMode != kPrepMouseIdle) return 1;
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  double roi[4];
  RoiAt(ui, ui->ViewFrame(1), roi);
  int code = -1;
  int cursor = 0;
  if (Near(PoiInView(ui), p, kGrab)) cursor = kSizeAllCursor;
  else if (Near(RoiHandle(roi, ui), p, kGrab)) cursor = kSizeNWSECursor;
  else if (ui->HitCheckLine(p, &code) || RoiOutlineHits(ui, p, roi)) cursor = kSizeAllCursor;
  SetCursor(GetAppCursor(cursor ? cursor : kArrowCursor));
  return 1;
}

}  // namespace

LRESULT PrepUI::HandleViewMessage(UINT msg, HWND window, WPARAM wParam, LPARAM lParam) {
  GrabFocusOnMouse(window, msg);
  switch (msg) {
    case WM_DESTROY: DropDragOnDestroy(this); return 0;
    case WM_PAINT: PaintPrepView(this, window); return 0;
    case WM_SETCURSOR: return SetViewCursor(this, window);
    case WM_MOUSEMOVE: MouseMove(this, window, wParam, lParam); return 0;
    case WM_LBUTTONDOWN: ButtonDown(this, window, wParam, At(lParam)); return 0;
    case WM_LBUTTONUP: ButtonUp(this, window); return 0;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED: CancelDrag(this, wParam, lParam); return 0;
    case WM_MBUTTONDOWN: MiddleDown(this, window, wParam, lParam); return 0;
    case WM_MBUTTONUP: MiddleUp(this); return 0;
    default: return DefWindowProc(window, msg, wParam, lParam);
  }
}

LRESULT HandlePrepViewMessage(PrepUI* ui, UINT msg, HWND window, WPARAM wParam, LPARAM lParam) {
  return ui->HandleViewMessage(msg, window, wParam, lParam);
}
