/*
 * Moves and stretches a control as its dialog is resized. Track works from the rectangle and
 * client size that Capture stored, not from the last placement, so rounding never adds up over
 * many resizes.
 */
#include "assistant/shell/gluewin.h"

#include "platform/geometry.h"
#include "platform/window.h"

namespace {
// Halves round towards minus infinity, as a shift does.
int Half(int d) { return d >> 1; }
}  // namespace

void GlueWin::Capture(HWND dialog, int controlId, int anchorFlags) {
  id = controlId;
  flags = anchorFlags;
  rect = RECT{};
  if (HWND control = GetDlgItem(dialog, controlId)) {
    GetWindowRect(control, &rect);
    // From screen to client coordinates, which MoveWindow expects for a child control.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  }
  RECT client{};
  GetClientRect(dialog, &client);
  width = client.right;
  height = client.bottom;
}

// With a captured width of 400 and a right edge at 390, a client width of 500 puts a right-glued
// edge at 490. Gluing the left edge too moves the control without widening it.
RECT GlueWin::Placed(int clientWidth, int clientHeight) const {
  const int dx = clientWidth - width, dy = clientHeight - height;
  RECT r = rect;
  if (flags & kGlueBottom) r.bottom += dy;
  if (flags & kGlueRight) r.right += dx;
  if (flags & kGlueTop) r.top += dy;
  if (flags & kGlueLeft) r.left += dx;
  if (flags & kGlueHalfBottom) r.bottom += Half(dy);
  if (flags & kGlueHalfRight) r.right += Half(dx);
  if (flags & kGlueHalfTop) r.top += Half(dy);
  if (flags & kGlueHalfLeft) r.left += Half(dx);
  return r;
}

void GlueWin::Track(HWND dialog) const {
  if (id == 0) return;
  RECT client{};
  GetClientRect(dialog, &client);
  const RECT r = Placed(client.right, client.bottom);
  if (HWND control = GetDlgItem(dialog, id)) MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}
