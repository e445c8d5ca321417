// Resizable dialogs keep their controls placed relative to the dialog's
// edges: each anchored control has a record of where it stood and how large
// its parent's client area was at creation, and every WM_SIZE moves it by
// the change since then. Nothing is ever written back, so no rounding adds
// up over many resizes.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

// Edges moved by the change of the parent's client size (dw, dh); the half
// bits move by the change shifted right one bit (rounded towards minus
// infinity). A bit and its half both apply when both are set.
enum : int32_t {
  kAnchorBottom = 0x01,      // by dh
  kAnchorRight = 0x02,       // by dw
  kAnchorTop = 0x04,         // by dh
  kAnchorLeft = 0x08,        // by dw
  kAnchorHalfBottom = 0x10,
  kAnchorHalfRight = 0x20,
  kAnchorHalfTop = 0x40,
  kAnchorHalfLeft = 0x80,
};

struct DlgAnchor {
  int32_t id;       // control id; 0 none; negative: the dialog itself in its parent
  int32_t flags;
  int32_t capture;  // non-zero: the geometry is taken at the first ApplyAnchor
  int32_t left, top, right, bottom;  // in the parent's client coordinates
  int32_t width0, height0;           // the parent's client size then
};

// Takes the control's rectangle and its parent's client size now.
void CaptureAnchor(DlgAnchor* a, HWND dialog);
// Moves the control by the change of its parent's client size; flags >= 0
// replace the stored ones first. A record still to capture is captured and
// nothing moves.
void ApplyAnchor(DlgAnchor* a, HWND dialog, int32_t flags);

// The same over a dialog's list of records.
void CaptureAnchors(DlgAnchor* list, int count, HWND dialog);
void ApplyAnchors(DlgAnchor* list, int count, HWND dialog);
