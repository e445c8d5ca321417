/*
 * Runs two small state machines, idle, armed and shown, that decide when a tip appears and goes.
 * TTipBase asks for the text when the mouse moves, then starts a timer that first shows the tip
 * and afterwards keeps watching the cursor and the key count. OGLTip keeps one timer from
 * WM_CREATE to WM_DESTROY, counts its ticks and asks for the text only when the mouse has rested.
 * Both open their window through the installed pop-up function.
 */
#include "ui/viewtips.h"

#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace {

double MonotonicSeconds() { return static_cast<double>(MonotonicTicks()) * SecondsPerTick(); }

TipPopupFn gPopup = nullptr;

HWND ShowPopup(HWND owner, POINT anchor, const char* text, int colourIndex) {
  return gPopup ? gPopup(owner, anchor, text, colourIndex) : nullptr;
}

}  // namespace

TipClockFn TheTipClock = MonotonicSeconds;
TipCursorFn TheTipCursor = GetCursorPos;

void InstallViewTipPopup(TipPopupFn popup) { gPopup = popup; }

bool TipButtonOrKey(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_KEYDOWN:
      return true;
  }
  return false;
}

bool TipButtonDown(WPARAM keyFlags) { return (keyFlags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0; }

POINT TipPointOf(LPARAM lParam) {
  // The casts keep the sign: with the mouse captured, a point left of the window has a negative x,
  // and 0xFFFF must read as -1, not 65535.
  return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

bool TipNear(POINT a, POINT b) {
  return std::abs(a.x - b.x) <= kTipTolerance && std::abs(a.y - b.y) <= kTipTolerance;
}

bool TipCursorInClient(HWND wnd, POINT* pt) {
  *pt = POINT{0, 0};
  TheTipCursor(pt);
  ScreenToClient(wnd, pt);
  RECT rc;
  GetClientRect(wnd, &rc);
  return PtInRect(&rc, *pt) != 0;
}

void DestroyTipWindow(HWND* tip) {
  if (*tip && IsWindow(*tip)) DestroyWindow(*tip);
  *tip = nullptr;
}

TTipBase::~TTipBase() {
  // A state other than idle means that the timer is running on owner.
  if (state != 0 && owner) KillTimer(owner, kTipTimer);
  DestroyTipWindow(&tipWindow);
}

int TTipBase::GetTipColor() { return kTipColour; }
int TTipBase::GetTipDelay() { return kTipShowDelayMs; }

void TTipBase::HideTip(TTipBase* view, HWND wnd) {
  KillTimer(wnd, kTipTimer);
  DestroyTipWindow(&view->tipWindow);
  view->state = 0;
}

bool TTipBase::RelayToolTipMessage(TTipBase* view, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
  if (!view) return false;
  if (TipButtonOrKey(msg)) {
    if (view->state != 0) HideTip(view, wnd);
  } else if (msg == WM_MOUSEMOVE) {
    const POINT pt = TipPointOf(lParam);
    if (view->state != 0) {
      if (TipNear(pt, view->lastPoint)) return false;
      // After a larger move the old tip goes, and the same message may arm a new one at the new
      // point.
      HideTip(view, wnd);
    }
    Str tip;
    const int has = view->GetTipText(wnd, pt, &tip);
    if (TipButtonDown(wParam) || !has) return false;
    view->owner = wnd;
    view->text = tip;
    view->state = 1;
    SetTimer(wnd, kTipTimer, view->GetTipDelay(), nullptr);
    view->anchor = view->lastPoint = pt;
  } else if (msg == WM_TIMER && wParam == kTipTimer && view->state != 0) {
    POINT cursor;
    // The timer has to look for itself, as a cursor that has left the window sends it no more
    // mouse moves.
    if (!TipCursorInClient(wnd, &cursor) || !TipNear(cursor, view->lastPoint)) {
      HideTip(view, wnd);
    } else if (view->state == 2) {
      if (KeyPressCount != view->keyCountAtShow) HideTip(view, wnd);
    } else {
      // The first tick after the delay shows the tip. The timer runs on, so later ticks come to
      // the branches above.
      view->state = 2;
      view->lastPoint = cursor;
      view->keyCountAtShow = KeyPressCount;
      view->tipWindow = ShowPopup(wnd, view->anchor, view->text, view->GetTipColor());
    }
  }
  return false;
}

OGLTip::~OGLTip() {
  DestroyTipWindow(&tipWindow);
  std::free(text);
}

void OGLTip::HideTip() {
  DestroyTipWindow(&tipWindow);
  std::free(text);
  text = nullptr;
  state = 0;
}

LRESULT OGLTip::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    SetTimer(wnd, kOGLTipTimer, 100, nullptr);
  } else if (msg == WM_DESTROY) {
    HideTip();
    KillTimer(wnd, kOGLTipTimer);
  } else if (TipButtonOrKey(msg)) {
    // An armed tip has no window or text yet, so resetting the state is enough.
    if (state == 2) HideTip();
    else if (state == 1) state = 0;
  } else if (msg == WM_MOUSEMOVE) {
    current = TipPointOf(lParam);
    if (state != 0 && TipNear(current, armPoint)) return 0;
    if (state == 2) HideTip();
    state = 0;
    if (!TipButtonDown(wParam)) {
      state = 1;
      ticks = 0;
      armPoint = current;
    }
  } else if (msg == WM_TIMER && wParam == kOGLTipTimer) {
    POINT cursor;
    TipCursorInClient(wnd, &cursor);
    if (state == 2) {
      if (!TipNear(cursor, armPoint) || KeyPressCount != keyCountAtShow) HideTip();
    } else if (state == 1 && ticks++ >= 7) {
      char* tip = TipNear(cursor, armPoint) ? GetTipText(wnd, cursor) : nullptr;
      if (!tip) {
        // With no text the tip stays idle until the next mouse move, rather than asking again on
        // each tick.
        state = 0;
        return 0;
      }
      std::free(text);
      text = tip;
      state = 2;
      armPoint = cursor;
      keyCountAtShow = KeyPressCount;
      tipWindow = ShowPopup(wnd, armPoint, text, colourIndex);
    }
  }
  return 0;
}
