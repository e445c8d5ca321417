// GlueWin: a control that keeps its distance to chosen edges of its
// dialog's client area as the dialog is sized. Main thread only.
#pragma once

#include "core/base/win32.h"

// Anchor flags: which edges move with the client area's growth (dx, dy).
enum : int {
  kGlueBottom = 1,
  kGlueRight = 2,
  kGlueTop = 4,
  kGlueLeft = 8,
  kGlueHalfBottom = 0x10,
  kGlueHalfRight = 0x20,
  kGlueHalfTop = 0x40,
  kGlueHalfLeft = 0x80,
};

struct GlueWin {
  int id = 0;  // 0: a record that does nothing
  int flags = 0;
  RECT rect{};  // the control in client coordinates when captured
  int width = 0, height = 0;  // the client area then

  // Records the control's place and the client size now.
  void Capture(HWND dialog, int controlId, int anchorFlags);
  // Moves the control by the client area's growth since the capture.
  void Track(HWND dialog) const;
  // The place Track gives for a client area of that size.
  RECT Placed(int clientWidth, int clientHeight) const;
};
