// Mouse handling of the movable toolbars in the camera and perspective
// views: hit tests, the pressed and hot bookkeeping, moving a bar by its
// grip, turning it, closing it, sending its buttons' commands, and the drag
// modes that a button may carry. The two views differ in a few answers and
// in what a drag mode does to the perspective view (ViewKind).
#include <algorithm>

#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/master.h"
#include "ui/oglmovable.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kRedrawAllChildren = 0x0080;
constexpr WPARAM kDoubleClickCode = 0xAA;

struct ViewKind {
  bool perspective;
  OGLToolbarDragMode* OGLMovableButton::*mode;  // the button's drag mode for this view
  // The answer of a tracked move, of the end of a bar move and of a double
  // click during one.
  int Answer() const { return perspective ? 0 : 1; }
};
constexpr ViewKind kCameraView{false, &OGLMovableButton::cameraMode};
constexpr ViewKind kPerspectiveView{true, &OGLMovableButton::perspectiveMode};

bool Inside(const RECT& r, POINT p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

OGLMovableButton* FirstWithId(const OGLMovableBar* bar, int id) {
  for (int i = 0; i < bar->buttons.Count(); ++i)
    if (bar->buttons[i]->id == id) return bar->buttons[i];
  return nullptr;
}

void Redraw(const OGLMovableBar* bar) {
  RedrawWindow(bar->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | kRedrawAllChildren);
}

void ReleasePress(OGLMovableBar* bar) { OGLMovableBar::SetPressed(bar, bar->pressedId, false, false); }

void SendCommand(HWND to, int id, WPARAM code) {
  SendMessage(to, WM_COMMAND, code << 16 | static_cast<uint16_t>(id), 0);
}

HWND CaptureWindow(const OGLMovableBar* bar) { return bar->owner ? bar->owner->window : bar->window; }

void Capture(OGLMovableBar* bar) {
  SetCapture(CaptureWindow(bar));
  if (bar->owner) OGLMovableBars::MoveToFront(bar->owner, bar);
}

// The drag mode of the first button with an id, or none.
OGLToolbarDragMode* ModeOf(const OGLMovableBar* bar, const ViewKind& k, int id) {
  const OGLMovableButton* b = id > 0 ? FirstWithId(bar, id) : nullptr;
  return b ? b->*k.mode : nullptr;
}
OGLToolbarDragMode* PressedMode(const OGLMovableBar* bar, const ViewKind& k) {
  return ModeOf(bar, k, bar->pressedId);
}

QilI* SceneOf(const OGLMovableBar* bar) { return bar->owner ? bar->owner->scene : nullptr; }

// The perspective view a drag mode acts on, or none.
OGLToolbarPerspective* PerspectiveOf(const OGLMovableBar* bar, const ViewKind& k) {
  return k.perspective && bar->owner ? bar->owner->perspective : nullptr;
}

// The perspective view's mode and navigation modifier as before the press,
// its in-drag flag off.
void RestorePerspective(OGLMovableBar* bar, const ViewKind& k, bool endDrag) {
  OGLToolbarPerspective* view = PerspectiveOf(bar, k);
  if (!view) return;
  view->SetNavigation(bar->savedNavigation);
  view->SetMode(bar->savedMode);
  if (endDrag) view->SetInDrag(0);
}

void PointerBack(const OGLMovableBar* bar, HWND window) {
  POINT p = bar->downPoint;
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
}

// A right press or Escape during a mode drag: the mode undoes its change and
// the button gets back the checked state it had at the press.
int CancelDrag(OGLMovableBar* bar, const ViewKind& k, HWND window, OGLToolbarDragMode* mode) {
  mode->Cancel();
  if (OGLMovableButton* b = FirstWithId(bar, bar->pressedId)) b->checked = bar->savedChecked;
  if (QilI* scene = SceneOf(bar)) SyncActiveObject(scene);
  if (mode->HidesPointer()) ShowCursor(TRUE);
  RestorePerspective(bar, k, true);
  ReleasePress(bar);
  bar->tracking = 0;
  ReleaseCapture();
  PointerBack(bar, window);
  UpdateAllViews(SceneOf(bar), 0);
  return 1;
}

void CancelMove(OGLMovableBar* bar) {
  bar->location = bar->downLocation;
  OGLMovableBar::Layout(bar);
  bar->moving = 0;
  ReleasePress(bar);
}

int MouseMove(OGLMovableBar* bar, const ViewKind& k, POINT p, int hit, WPARAM keys) {
  if (bar->moving) {
    // In 64 bits: the nominal size and the bar's place may come from outside.
    const int64_t nomwid = bar->owner ? bar->owner->nomwid : 0, nomhei = bar->owner ? bar->owner->nomhei : 0;
    const int64_t x = int64_t{bar->downLocation.x} + p.x - bar->downPoint.x;
    const int64_t y = int64_t{bar->downLocation.y} + p.y - bar->downPoint.y;
    const int64_t maxX = nomwid - (int64_t{bar->barRect.right} - bar->barRect.left);
    const int64_t maxY = nomhei - (int64_t{bar->barRect.bottom} - bar->barRect.top);
    const POINT at{static_cast<LONG>(std::max<int64_t>(0, std::min(x, maxX))),
                   static_cast<LONG>(std::max<int64_t>(0, std::min(y, maxY)))};
    if (at.x == bar->location.x && at.y == bar->location.y) return 0;
    bar->location = at;
    OGLMovableBar::Layout(bar);
    Redraw(bar);
    return 0;
  }
  if (bar->tracking) {
    OGLToolbarDragMode* mode = PressedMode(bar, k);
    const int r = mode ? mode->Move(p.x, p.y, keys) : 0;
    const bool over = hit == bar->pressedId, pressed = OGLMovableBar::IsPressed(bar, bar->pressedId);
    if (over != pressed) OGLMovableBar::SetPressed(bar, bar->pressedId, over, true);
    if (r == 2) UpdateAllViews(SceneOf(bar), 0);
    if (r == 1 || over != pressed) Redraw(bar);
    return k.Answer();
  }
  bool changed = false;
  if (bar->hotId != 0 && hit != bar->hotId) {
    OGLMovableBar::SetHot(bar, bar->hotId, false);
    changed = true;
  }
  if (hit != -1 && !OGLMovableBar::IsHot(bar, hit)) {
    OGLMovableBar::SetHot(bar, hit, true);
    changed = true;
  }
  if (changed) Redraw(bar);
  return 0;
}

bool Disabled(const OGLMovableBar* bar, int hit) {
  const OGLMovableButton* b = hit > 0 ? FirstWithId(bar, hit) : nullptr;
  return b && b->state == 0;
}

// Offers the press to the pressed button's mode; in the perspective view the
// mode becomes the view's current one first, under the button's navigation
// modifier.
bool ModeTakesPress(OGLMovableBar* bar, const ViewKind& k, OGLToolbarDragMode* mode, POINT p, WPARAM keys) {
  if (OGLToolbarPerspective* view = PerspectiveOf(bar, k)) {
    view->SetInDrag(1);
    bar->savedMode = view->SetMode(mode);
    bar->savedNavigation = view->Navigation();
    const OGLMovableButton* b = FirstWithId(bar, bar->pressedId);
    if (b->modeArgument >= 0) view->SetNavigation(b->modeArgument);
  }
  if (mode->Press(p.x, p.y, keys)) return true;
  RestorePerspective(bar, k, true);
  return false;
}

int LeftDown(OGLMovableBar* bar, const ViewKind& k, POINT p, int hit, WPARAM keys) {
  bar->downPoint = p;
  if (hit == -1 || Disabled(bar, hit)) return 0;
  if (hit == kToolbarGripId) {
    bar->moving = 1;
    bar->downLocation = bar->location;
  } else {
    bar->tracking = 1;
  }
  OGLMovableBar::SetPressed(bar, hit, true, false);
  OGLMovableBar::SetHot(bar, hit, false);
  bar->hotId = 0;
  const OGLMovableButton* b = FirstWithId(bar, bar->pressedId);
  bar->savedChecked = b && bar->pressedId > 0 ? b->checked : 0;
  OGLToolbarDragMode* mode = PressedMode(bar, k);
  if (!mode) {
    Capture(bar);
  } else if (ModeTakesPress(bar, k, mode, p, keys)) {
    SetCapture(CaptureWindow(bar));
    OGLMovableBars* owner = bar->owner;
    if (owner && owner->refreshToolbar) owner->refreshToolbar(owner->view);
    if (mode->HidesPointer()) ShowCursor(FALSE);
    if (owner) OGLMovableBars::MoveToFront(owner, bar);
  } else {
    ReleasePress(bar);
    bar->tracking = 0;
  }
  Redraw(bar);
  return 1;
}

// A release over the pressed element acts on it; elsewhere it only ends the
// press. Closing the perspective view's bar also puts the view into
// navigation.
void Release(OGLMovableBar* bar, const ViewKind& k, int hit, WPARAM code) {
  bar->tracking = 0;
  if (hit == bar->pressedId && OGLMovableBar::IsPressed(bar, hit)) {
    const int id = bar->pressedId;
    OGLMovableBar::SetPressed(bar, id, false, false);
    if (id == kToolbarCloseId) {
      bar->visible = 0;
      if (k.perspective && code != 1) PostMessage(bar->window, WM_COMMAND, kPerspNavigateCommand, 0);
      Redraw(bar);
    } else if (id == kToolbarGripId) {
      Redraw(bar);
    } else {
      SendCommand(bar->window, id, code);
    }
  } else {
    ReleasePress(bar);
    Redraw(bar);
  }
  ReleaseCapture();
}

// The left release (and the middle one in the perspective view, code 2).
int LeftUp(OGLMovableBar* bar, const ViewKind& k, HWND window, POINT p, int hit, WPARAM keys, WPARAM code) {
  if (bar->moving) {
    bar->moving = 0;
    ReleasePress(bar);
    ReleaseCapture();
    Redraw(bar);
    return k.Answer();
  }
  if (!bar->tracking) return 0;
  OGLToolbarDragMode* mode = PressedMode(bar, k);
  if (mode) {
    const int r = mode->Release(p.x, p.y, keys);
    if (r == -1) return 1;  // the drag goes on
    if (r == 1) PointerBack(bar, window);
    RestorePerspective(bar, k, false);
  }
  Release(bar, k, hit, code);
  if (mode) {
    if (mode->HidesPointer()) ShowCursor(TRUE);
    if (OGLToolbarPerspective* view = PerspectiveOf(bar, k)) view->SetInDrag(0);
  }
  return 1;
}

int DoubleClick(OGLMovableBar* bar, const ViewKind& k, int hit) {
  if (bar->moving) return k.Answer();
  if (hit == kToolbarGripId) {
    bar->stacked = bar->stacked ? 0 : 1;  // any non-zero value read from a file is stacked
    OGLMovableBar::Layout(bar);
    if (bar->owner) OGLMovableBars::MoveToFront(bar->owner, bar);
    OGLMovableBar::Layout(bar);
    Redraw(bar);
    return 1;
  }
  if (hit <= 0) return 0;
  SendCommand(CaptureWindow(bar), hit, kDoubleClickCode);
  return 1;
}

int RightDown(OGLMovableBar* bar, const ViewKind& k, HWND window, int hit) {
  if (bar->moving) {
    CancelMove(bar);
    ReleaseCapture();
    Redraw(bar);
    return 1;
  }
  if (bar->tracking)
    if (OGLToolbarDragMode* mode = PressedMode(bar, k)) return CancelDrag(bar, k, window, mode);
  if (hit == -1 || Disabled(bar, hit)) return 0;
  // A right press on a mode button sends its command at once.
  if (ModeOf(bar, k, hit)) {
    SendCommand(CaptureWindow(bar), hit, 1);
    return 1;
  }
  bar->tracking = 2;
  OGLMovableBar::SetPressed(bar, hit, true, false);
  OGLMovableBar::SetHot(bar, hit, false);
  Capture(bar);
  Redraw(bar);
  return 1;
}

int RightUp(OGLMovableBar* bar, const ViewKind& k, int hit) {
  if (!bar->tracking) return 0;
  Release(bar, k, hit, 1);
  return 1;
}

// The capture lost (another window took it): a move goes back, a press
// ends. A drag mode is not told and keeps what it changed, but the pointer
// shows again and the perspective view gets its own mode back, so neither
// stays in the drag's state.
int CaptureChanged(OGLMovableBar* bar, const ViewKind& k) {
  if (bar->moving) {
    CancelMove(bar);
    Redraw(bar);
  } else if (bar->tracking) {
    if (OGLToolbarDragMode* mode = PressedMode(bar, k); mode && bar->tracking == 1) {
      if (mode->HidesPointer()) ShowCursor(TRUE);
      RestorePerspective(bar, k, true);
    }
    bar->tracking = 0;
    ReleasePress(bar);
    Redraw(bar);
  }
  return 0;
}

int HandleMouse(OGLMovableBar* bar, const ViewKind& k, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                LRESULT* result) {
  *result = 0;
  const POINT p{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  const int hit = OGLMovableBar::HitTest(bar, p);
  switch (message) {
    case WM_MOUSEMOVE: return MouseMove(bar, k, p, hit, wParam);
    case WM_MBUTTONDOWN:
      if (!k.perspective) return 0;
      [[fallthrough]];
    case WM_LBUTTONDOWN: return LeftDown(bar, k, p, hit, wParam);
    case WM_MBUTTONUP: return k.perspective ? LeftUp(bar, k, window, p, hit, wParam, 2) : 0;
    case WM_LBUTTONUP: return LeftUp(bar, k, window, p, hit, wParam, 0);
    case WM_LBUTTONDBLCLK: return DoubleClick(bar, k, hit);
    case WM_RBUTTONDOWN: return RightDown(bar, k, window, hit);
    case WM_RBUTTONUP: return RightUp(bar, k, hit);
    case WM_CAPTURECHANGED: return CaptureChanged(bar, k);
    case WM_KEYDOWN:
      if (wParam != VK_ESCAPE || GetCapture() != window) return 0;
      if (bar->moving || (bar->tracking && PressedMode(bar, k))) return RightDown(bar, k, window, hit);
      return 0;
    default: return 0;
  }
}

}  // namespace

int OGLMovableBar::HitTest(const OGLMovableBar* bar, POINT p) {
  if (Inside(bar->gripRect, p)) return kToolbarGripId;
  if (Inside(bar->closeRect, p)) return kToolbarCloseId;
  for (int i = 0; i < bar->buttons.Count(); ++i)
    if (Inside(bar->buttons[i]->rect, p)) return bar->buttons[i]->id;
  return -1;
}

void OGLMovableBar::SetPressed(OGLMovableBar* bar, int id, bool on, bool keepPressedId) {
  if (!keepPressedId) bar->pressedId = on ? id : 0;
  if (id == kToolbarCloseId) bar->closeFlags = (bar->closeFlags & ~1) | (on ? 1 : 0);
  else if (id == kToolbarGripId) bar->gripFlags = (bar->gripFlags & ~1) | (on ? 1 : 0);
  else if (OGLMovableButton* b = FirstWithId(bar, id)) b->pressed = on ? 1 : 0;
}

void OGLMovableBar::SetHot(OGLMovableBar* bar, int id, bool on) {
  bar->hotId = on ? id : 0;
  if (id == kToolbarCloseId) bar->closeFlags = (bar->closeFlags & ~2) | (on ? 2 : 0);
  else if (id == kToolbarGripId) bar->gripFlags = (bar->gripFlags & ~2) | (on ? 2 : 0);
  else if (OGLMovableButton* b = FirstWithId(bar, id)) b->hot = on ? 1 : 0;
}

bool OGLMovableBar::IsPressed(const OGLMovableBar* bar, int id) {
  if (id == kToolbarCloseId) return bar->closeFlags & 1;
  if (id == kToolbarGripId) return bar->gripFlags & 1;
  const OGLMovableButton* b = FirstWithId(bar, id);
  return b && b->pressed;
}

bool OGLMovableBar::IsHot(const OGLMovableBar* bar, int id) {
  if (id == kToolbarCloseId) return bar->closeFlags & 2;
  if (id == kToolbarGripId) return bar->gripFlags & 2;
  const OGLMovableButton* b = FirstWithId(bar, id);
  return b && b->hot;
}

int OGLMovableBar::HandleCamMouse(OGLMovableBar* bar, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result) {
  return HandleMouse(bar, kCameraView, window, message, wParam, lParam, result);
}

int OGLMovableBar::HandlePerspMouse(OGLMovableBar* bar, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result) {
  return HandleMouse(bar, kPerspectiveView, window, message, wParam, lParam, result);
}
