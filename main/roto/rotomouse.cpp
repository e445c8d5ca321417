#include "roto/rotomouse.h"

#include <cmath>

#include "camview/camflex.h"
#include "camview/camview.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "roto/handedit.h"
#include "roto/rotopanids.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kPressThreshold = 3;  // pixels in x and in y
constexpr int kTrackValid = 4;  // GetPos2D's flag of a valid, enabled position
constexpr int kMoveCursor = 100, kRotateCursor = 101, kScaleCursor = 102, kAddCursor = 107;

bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool ShiftHeld() { return Held(VK_SHIFT); }
bool ControlHeld() { return Held(VK_CONTROL); }
bool AltHeld() { return Held(VK_OPTION) || Held(VK_MENU); }

POINT PointOf(LPARAM lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

void Refresh(QilI* s) { UpdateAllViews(s, 0); }

bool ButtonDown(HWND panel, int id) {
  HWND b = panel ? GetDlgItem(panel, id) : nullptr;
  return b && SendMessage(b, BM_GETCHECK, 0, 0) > 0;
}

// With "One spline at a time" a tool goes after one use unless Shift was
// held when its button went down.
void ReleaseToolAfterUse(HWND panel, int id) {
  if (!PrefInt(kPrefSingleSpline) || TheHandEdit().keepTool) return;
  if (HWND b = panel ? GetDlgItem(panel, id) : nullptr) SendMessage(b, BM_SETCHECK, 0, 0);
}

struct UV {
  double u = 0, v = 0;
};

UV ImagePos(CamView* view, POINT pt, double aspect) {
  double ndc[2] = {0, 0};
  view->ClientToNDC(pt.x, pt.y, ndc);
  return {aspect * ndc[0], ndc[1]};
}

double ViewShotAspect(QilI* s, CamView* view) {
  const double a = view->shotRow >= 0 && view->shotRow < s->GetSafeCount(A_SHOT) ? s->GetShotAspect(view->shotRow) : 1;
  return std::isfinite(a) && a > 0 ? a : 1;
}

UV Absolute(QilI* s, int sp, int k, int frame) {
  UV p;
  s->GetSplineVertexUV(sp, k, frame, false, &p.u, &p.v);
  return p;
}

void Key(QilI* s, int sp, int k, int frame, UV p) { s->SetSplineVertexUV(sp, k, frame, p.u, p.v, true, false); }

int PointCount(QilI* s, int sp) {
  return sp >= 0 && sp < s->GetSafeCount(A_SPLINEVTX) && s->GetSafeType(A_SPLINEVTX, sp) == DT_NOD
             ? s->GetCount(A_SPLINEVTX, sp)
             : 0;
}

bool ShowsActiveObject(QilI* s, CamView* view) { return view->objRow == s->activeObject.row; }

void Capture(CamView* view) {
  if (view->hwnd) SetCapture(view->hwnd);
}
void Release() { ReleaseCapture(); }

void HideCursor() {
  HandEdit& e = TheHandEdit();
  if (e.cursorHidden) return;
  e.cursorHidden = 1;
  ShowCursor(FALSE);
}
void UnhideCursor() {
  HandEdit& e = TheHandEdit();
  if (!e.cursorHidden) return;
  e.cursorHidden = 0;
  ShowCursor(TRUE);
}

void StartDrag(CamView* view, int operation, POINT pt) {
  HandEdit& e = TheHandEdit();
  Capture(view);
  e.operation = operation;
  e.pastThreshold = 0;
  e.press = pt;
}

// A new spline of the view's shot in the shape, made the edited and the
// selected one.
int CreateOnViewShot(QilI* s, CamView* view, const SplineShape& shape) {
  view->MakeShotActive();
  const int sp = s->CreateSpline(view->shotRow, shape);
  s->SetSelectedSpline(sp);
  TheHandEdit().row = sp;
  TheHandEdit().point = -1;
  return sp;
}

SplineShape DraggedShape(int operation, UV a, UV b) {
  return operation == kEditBox ? SplineShape::Box(a.u, a.v, b.u, b.v) : SplineShape::Circle(a.u, a.v, b.u, b.v);
}

// Inserts the point after the last one and keys it at p with the corner
// flag of new points.
void AppendPlacedPoint(QilI* s, int sp, UV p) {
  const int n = PointCount(s, sp);
  s->InsertSplineVertex(sp, n - 1);
  if (PointCount(s, sp) != n + 1) return;
  Key(s, sp, n, s->currentFrame, p);
  s->SetSplineVertexCorner(sp, n, TheHandEdit().newCorner);
}

// --- left button ---

void BeginCreation(QilI* s, HWND panel, CamView* view, POINT pt, int* handled) {
  HandEdit& e = TheHandEdit();
  const double aspect = ViewShotAspect(s, view);
  const UV m = ImagePos(view, pt, aspect);
  if (ButtonDown(panel, kRotoCreate)) {
    s->Begin(QM_BEGIN_TAG);
    view->MakeShotActive();
    e.lastPlace[0] = e.pressUV[0];
    e.lastPlace[1] = e.pressUV[1];
    const int sp = CreateOnViewShot(s, view, SplineShape::Plain());
    s->SetSplineVertexUV(sp, 0, 0, m.u, m.v, true, false);
    if (s->currentFrame != 0) Key(s, sp, 0, s->currentFrame, m);
    e.operation = kEditPlace;
    s->SetSubStart();
    Refresh(s);
    Capture(view);
    HideCursor();
    *handled = 1;
    return;
  }
  const int operation = ButtonDown(panel, kRotoBox) ? kEditBox : ButtonDown(panel, kRotoCircle) ? kEditCircle : 0;
  if (!operation) return;
  e.pressUV[0] = e.lastPlace[0] = m.u;
  e.pressUV[1] = e.lastPlace[1] = m.v;
  s->Begin(QM_BEGIN_TAG);
  CreateOnViewShot(s, view, DraggedShape(operation, m, m));
  e.operation = operation;
  Refresh(s);
  Capture(view);
  HideCursor();
  *handled = 1;
}

void PressOnSpline(QilI* s, HWND panel, CamView* view, POINT pt, int sp, int k, double t, int* handled) {
  const bool shift = ShiftHeld(), control = ControlHeld(), alt = AltHeld();
  *handled = 1;
  if (ButtonDown(panel, kRotoImport)) {
    s->Begin(QM_BEGIN_TAG);
    if (!ImportTrackerToCP(s)) {
      s->Cancel();
    } else {
      s->SetSelectedSpline(sp);
      s->Accept("Import Tracker");
      ReleaseToolAfterUse(panel, kRotoImport);
    }
    Refresh(s);
    return;
  }
  if (k < 0 && shift) {
    s->Begin(QM_BEGIN_TAG);
    s->InsertSplineVertex(sp, t);
    s->SetSelectedSpline(sp);
    s->Accept("Add spline point");
    Refresh(s);
    return;
  }
  if (k < 0) {
    if (s->GetInt(A_SPLINE, sp, SplF::Lock)) {
      *handled = 0;
      return;
    }
    s->Begin(QM_BEGIN_TAG);
    s->SetSelectedSpline(sp);
    s->SetSubStart();
    StartDrag(view, control && alt ? kEditScaleRotate : control ? kEditRotate : alt ? kEditScale : kEditMove, pt);
    Refresh(s);
    return;
  }
  if (k == 0 && (shift || control)) {
    s->Begin(QM_BEGIN_TAG);
    s->SetSelectedSpline(-1);
    s->Accept("Deselect spline");
    Refresh(s);
    return;
  }
  if (shift && k >= 2) {
    s->Begin(QM_BEGIN_TAG);
    s->SetSplineVertexSelected(sp, k, true);
    s->Accept("Select spline point");
    Refresh(s);
    return;
  }
  if (!control || k < 2) {
    s->Begin(QM_BEGIN_TAG);
    s->SetSelectedSpline(sp);
    if (!s->IsSplineVertexSelected(sp, k)) {
      for (int i = 0, n = PointCount(s, sp); i < n; ++i) s->SetSplineVertexSelected(sp, i, false);
      s->SetSplineVertexSelected(sp, k, true);
    }
    s->SetSubStart();
    StartDrag(view, kEditDragPoints, pt);
    Refresh(s);
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  s->SetSplineVertexSelected(sp, k, !s->IsSplineVertexSelected(sp, k));
  s->Accept("Toggle spline point selection");
  Refresh(s);
}

int LeftDown(QilI* s, HWND panel, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  if (e.operation == kEditPlace) {
    s->RevertToSubStart();
    AppendPlacedPoint(s, e.row, ImagePos(view, pt, s->GetSplineAspect(e.row)));
    s->SetSubStart();
    Refresh(s);
    return 1;
  }
  if (e.operation != kEditIdle) return 0;
  int sp = -1, k = -1;
  double t = 0;
  if (ShowsActiveObject(s, view)) sp = PickRotoSplinePoint(view, pt, view->shotRow, s->currentFrame, &k, &t);
  int handled = 0;
  if (sp >= 0) {
    e.row = sp;
    e.point = k;
    PressOnSpline(s, panel, view, pt, sp, k, t, &handled);
  } else {
    BeginCreation(s, panel, view, pt, &handled);
  }
  return handled;
}

const char* TransformLabel(int operation) {
  switch (operation) {
    case kEditRotate: return "Rotate spline";
    case kEditScale: return "Scale spline";
    case kEditScaleRotate: return "Scale and rotate spline";
    default: return "Translate spline";
  }
}

int LeftUp(QilI* s, HWND panel) {
  HandEdit& e = TheHandEdit();
  switch (e.operation) {
    case kEditRotate:
    case kEditScale:
    case kEditScaleRotate:
    case kEditMove:
      s->Accept(e.pastThreshold ? TransformLabel(e.operation) : "Select spline");
      e.operation = kEditIdle;
      Release();
      return 1;
    case kEditDragPoints:
      if (e.point == 0) s->SetSplineVertexSelected(e.row, 0, false);
      s->Accept(e.pastThreshold ? "Drag spline points" : "Select spline points");
      e.operation = kEditIdle;
      Release();
      Refresh(s);
      return 1;
    case kEditPlace: return 1;
    case kEditBox:
    case kEditCircle: {
      const int op = e.operation;
      s->Accept(op == kEditBox ? "Create Spline Box" : "Create Spline Circle");
      e.operation = kEditIdle;
      Release();
      UnhideCursor();
      ReleaseToolAfterUse(panel, op == kEditBox ? kRotoBox : kRotoCircle);
      return 1;
    }
    default: return 0;
  }
}

// --- moves ---

double AngleAbout(UV c, UV p) { return std::atan2(p.v - c.v, p.u - c.u); }
bool Same(UV a, UV b) { return a.u == b.u && a.v == b.v; }

void ApplyDrag(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  const int sp = e.row, f = s->currentFrame;
  const double aspect = s->GetSplineAspect(sp);
  const UV m = ImagePos(view, pt, aspect), d = ImagePos(view, e.press, aspect);
  const UV c = Absolute(s, sp, 0, f);
  if (e.operation == kEditMove) {
    Key(s, sp, 0, f, {c.u + m.u - d.u, c.v + m.v - d.v});
    return;
  }
  if (e.operation == kEditDragPoints) {
    const UV p = Absolute(s, sp, e.point, f);
    const double du = m.u - p.u, dv = m.v - p.v;
    for (int k = 0, n = PointCount(s, sp); k < n; ++k) {
      if (!s->IsSplineVertexSelected(sp, k)) continue;
      const UV q = Absolute(s, sp, k, f);
      Key(s, sp, k, f, {q.u + du, q.v + dv});
    }
    if (s->keyAllPoints[0]) s->KeyAllSplineVertices(sp, f);
    return;
  }
  const bool degenerate = Same(m, c) || Same(d, c);
  double angle = 0, factor = 1;
  if (!degenerate && e.operation != kEditScale) angle = AngleAbout(c, m) - AngleAbout(c, d);
  if (!degenerate && e.operation != kEditRotate)
    factor = std::hypot(m.u - c.u, m.v - c.v) / std::hypot(d.u - c.u, d.v - c.v);
  const UV h = Absolute(s, sp, 1, f);
  const double x = h.u - c.u, y = h.v - c.v, cs = std::cos(angle), sn = std::sin(angle);
  Key(s, sp, 1, f, {c.u + factor * (cs * x - sn * y), c.v + factor * (sn * x + cs * y)});
}

int MouseMove(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  switch (e.operation) {
    case kEditDragPoints:
    case kEditRotate:
    case kEditScale:
    case kEditScaleRotate:
    case kEditMove:
      if (!e.pastThreshold) {
        if (std::abs(pt.x - e.press.x) < kPressThreshold && std::abs(pt.y - e.press.y) < kPressThreshold) return 1;
        e.pastThreshold = 1;
      }
      s->RevertToSubStart();
      ApplyDrag(s, view, pt);
      Refresh(s);
      return 1;
    case kEditPlace: {
      const UV m = ImagePos(view, pt, s->GetSplineAspect(e.row));
      if (m.u == e.lastPlace[0] && m.v == e.lastPlace[1]) return 1;
      e.lastPlace[0] = m.u;
      e.lastPlace[1] = m.v;
      s->RevertToSubStart();
      s->SetSelectedSpline(e.row);
      AppendPlacedPoint(s, e.row, m);
      Refresh(s);
      return 1;
    }
    case kEditBox:
    case kEditCircle: {
      const UV m = ImagePos(view, pt, ViewShotAspect(s, view));
      if (m.u == e.lastPlace[0] && m.v == e.lastPlace[1]) return 1;
      e.lastPlace[0] = m.u;
      e.lastPlace[1] = m.v;
      s->Cancel();
      s->Begin(QM_BEGIN_TAG);
      CreateOnViewShot(s, view, DraggedShape(e.operation, {e.pressUV[0], e.pressUV[1]}, m));
      Refresh(s);
      return 1;
    }
    default: return 0;
  }
}

// --- double click, right button, capture ---

int DoubleClick(QilI* s, CamView* view, POINT pt) {
  HandEdit& e = TheHandEdit();
  if (e.operation == kEditPlace) {
    s->RevertToSubStart();
    const int n = PointCount(s, e.row), k = n - 1;
    if (n > 2) s->SetSplineVertexCorner(e.row, k, s->GetSplineVertexCorner(e.row, k) ? 0 : 1);
    s->SetSubStart();
    Refresh(s);
    e.newCorner = e.newCorner ? 0 : 1;
    return 1;
  }
  if (e.operation != kEditIdle || !ShowsActiveObject(s, view)) return 0;
  int k = -1;
  const int sp = PickRotoSplinePoint(view, pt, view->shotRow, s->currentFrame, &k, nullptr);
  if (sp < 0 || k < 0) return 0;
  const int corner = s->GetSplineVertexCorner(sp, k) ? 0 : 1;
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0, n = PointCount(s, sp); i < n; ++i)
    if (s->IsSplineVertexSelected(sp, i)) s->SetSplineVertexCorner(sp, i, corner);
  s->Accept("Change spline handle type");
  Refresh(s);
  return 1;
}

void KillKeys(QilI* s, int sp, int k) {
  const int f = s->currentFrame;
  s->Begin(QM_BEGIN_TAG);
  if (!s->keyAllPoints[0]) {
    if (!s->IsSplineVertexSelected(sp, k)) {
      s->UnkeySplineVertex(sp, k, f);
    } else {
      for (int i = 0, n = PointCount(s, sp); i < n; ++i)
        if (s->IsSplineVertexSelected(sp, i) && s->IsSplineVertexKeyed(sp, i, f)) s->UnkeySplineVertex(sp, i, f);
    }
    s->Accept("Kill spline key");
    return;
  }
  for (int i = 0, n = PointCount(s, sp); i < n; ++i)
    if (s->IsSplineVertexKeyed(sp, i, f)) s->UnkeySplineVertex(sp, i, f);
  s->Accept("Kill all spline keys");
}

// A right press (release the capture) or a capture taken away (do not).
int EndByRightOrCaptureLoss(QilI* s, HWND panel, CamView* view, POINT pt, bool right) {
  HandEdit& e = TheHandEdit();
  switch (e.operation) {
    case kEditDragPoints:
    case kEditRotate:
    case kEditScale:
    case kEditScaleRotate:
    case kEditMove:
      e.operation = kEditIdle;
      s->Cancel();
      Refresh(s);
      if (right) Release();
      return 1;
    case kEditPlace:
      e.operation = kEditIdle;
      if (PointCount(s, e.row) < 5) {
        s->Cancel();
      } else {
        s->RevertToSubStart();
        s->Accept("Create spline");
      }
      UnhideCursor();
      ReleaseToolAfterUse(panel, kRotoCreate);
      Refresh(s);
      if (right) Release();
      return 1;
    case kEditBox:
    case kEditCircle:
      e.operation = kEditIdle;
      s->Cancel();
      UnhideCursor();
      Refresh(s);
      if (right) Release();
      return 1;
    case kEditIdle: break;
    default: return 0;
  }
  if (!right) return 0;
  int k = -1;
  double t = 0;
  const int sp = PickRotoSplinePoint(view, pt, view->shotRow, s->currentFrame, &k, &t);
  if (sp < 0 || k < 0) return 0;
  if (ShiftHeld()) {
    s->Begin(QM_BEGIN_TAG);
    s->DeleteSplineVertex(sp, k);
    s->Accept("Kill spline point");
  } else {
    KillKeys(s, sp, k);
  }
  Refresh(s);
  return 1;
}

int SetCursorFor(QilI* s, CamView* view) {
  if (!view->hwnd || !ShowsActiveObject(s, view)) return 0;
  const LPARAM at = GetCursorClientPos(view->hwnd);
  int k = -1;
  double t = 0;
  const int sp = PickRotoSplinePoint(view, PointOf(at), view->shotRow, s->currentFrame, &k, &t);
  if (sp < 0 || s->GetInt(A_SPLINE, sp, SplF::Lock)) return 0;
  int cursor = 0;
  if (!ShiftHeld()) cursor = k >= 0 ? kMoveCursor : AltHeld() ? kScaleCursor : ControlHeld() ? kRotateCursor : kMoveCursor;
  else if (k < 0) cursor = kAddCursor;
  if (!cursor) return 0;
  SetCursor(GetAppCursor(cursor, 0));
  return 1;
}

}  // namespace

int HandleRotoMouseInView(QilI* s, HWND panel, CamView* view, UINT msg, WPARAM, LPARAM lParam) {
  if (!s || !view) return 0;
  const POINT pt = PointOf(lParam);
  switch (msg) {
    case WM_SETCURSOR: return SetCursorFor(s, view);
    case WM_MOUSEMOVE: return MouseMove(s, view, pt);
    case WM_LBUTTONDOWN: return LeftDown(s, panel, view, pt);
    case WM_LBUTTONUP: return LeftUp(s, panel);
    case WM_LBUTTONDBLCLK: return DoubleClick(s, view, pt);
    case WM_RBUTTONDOWN: return EndByRightOrCaptureLoss(s, panel, view, pt, true);
    case WM_CAPTURECHANGED: return EndByRightOrCaptureLoss(s, panel, view, pt, false);
    default: return 0;
  }
}

int HandleRotoMouse(QilI* s, HWND panel, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CamView* view = nullptr;
  if (!IsCamViewWindow(wnd, &view)) return 0;
  return HandleRotoMouseInView(s, panel, view, msg, wParam, lParam);
}

int RotoOverlay::OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The slot keeps the overlay while another panel is the active one; it
  // then leaves the mouse to the view.
  if (scene_->currentPanelWindow && scene_->currentPanelWindow != panel_) return 0;
  return HandleRotoMouse(scene_, panel_, wnd, msg, wParam, lParam);
}

void InstallRotoOverlay(QilI* s, HWND panel) {
  CamMouseOverlay* old = s->toolOverlay;
  s->toolOverlay = new RotoOverlay(s, panel);
  delete old;
}

int ImportTrackerToCP(QilI* s) {
  HandEdit& e = TheHandEdit();
  s->RefreshSelection();
  if (s->SelectedCount() != 1) {
    MessageBox(s->mainWindow, "Pre-select exactly one tracker", "Quillmere", MB_ICONEXCLAMATION | MB_OK);
    return 0;
  }
  const int sp = e.row;
  int k = e.point;
  if (sp < 0 || sp >= s->GetSafeCount(A_SPLINE) || k < 0 || k >= PointCount(s, sp)) return 0;
  if (k == 0 && (ShiftHeld() || ControlHeld())) k = 1;
  const int answer = MessageBox(s->mainWindow, "Import the tracker's relative motion (YES), or move to absolute position (NO)?",
                                "Quillmere", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer != IDYES && answer != IDNO) return 0;
  const double aspect = s->GetSplineAspect(sp);
  const int t = s->GetSelected(0), f = s->currentFrame;
  const int shot = s->activeShot;
  const int first = s->GetInt(A_SHOT, shot, ShotF::Start), last = s->GetInt(A_SHOT, shot, ShotF::Stop);
  double ou = 0, ov = 0;
  if (answer == IDYES) {
    double u = 0, v = 0;
    if (!(s->GetPos2D(t, f, &u, &v) & kTrackValid)) return 0;
    const UV p = Absolute(s, sp, k, f);
    ou = p.u - aspect * u;
    ov = p.v - v;
  }
  for (int g = first; g <= last; ++g) {
    double u = 0, v = 0;
    if (s->GetPos2D(t, g, &u, &v) & kTrackValid) s->SetSplineVertexUV(sp, k, g, aspect * u + ou, v + ov, false, false);
  }
  s->RecalcSplineVertex(sp, k);
  return 1;
}
