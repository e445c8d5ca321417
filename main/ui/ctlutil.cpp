/*
 * Helpers that control window procedures share for painting, hit testing, notifications and class
 * registration. They keep no state of their own: PopupRecord stores its pointer in the window
 * itself, and WheelDelta reads the preference on each call.
 */
#include "ui/ctlutil.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/macwindow.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"

void RepaintNow(HWND hwnd) {
  if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void NotifyCommand(HWND control, HWND parent, WORD code) {
  const int id = GetWindowLong(control, GWL_ID);
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void DrawFrames(HDC dc, HPEN pen, int w, int h, int rings) {
  HGDIOBJ old = SelectObject(dc, pen);
  // Ring k is inset by k pixels on each side: with w = 10, ring 1 runs from x = 1 to x = 8.
  for (int k = 0; k < rings; ++k) {
    MoveToEx(dc, k, k, nullptr);
    LineTo(dc, w - 1 - k, k);
    LineTo(dc, w - 1 - k, h - 1 - k);
    LineTo(dc, k, h - 1 - k);
    LineTo(dc, k, k);
  }
  SelectObject(dc, old);
}

bool PointOver(HWND from, LPARAM lParam, HWND over) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Both windows' client origins may differ, so the point is converted before it is compared with
  // the client rectangle of the other window.
  if (from != over) MapWindowPoints(from, over, &pt, 1);
  RECT r;
  GetClientRect(over, &r);
  return PtInRect(&r, pt);
}

int WheelDelta(WPARAM wParam) {
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  return PrefInt(kPrefReverseWheel) ? -delta : delta;
}

void* PopupRecord(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    hwnd->userData = cs ? cs->lpCreateParams : nullptr;
  }
  return hwnd->userData;
}

void RegisterControlClass(const char* name, WNDPROC proc, UINT style, HBRUSH background) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hCursor = AppArrowCursor();
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}
