#include "core/dlganchor.h"

#include "platform/geometry.h"
#include "platform/window.h"

namespace {

// The anchored window and the window whose client area it follows.
bool Resolve(const DlgAnchor* a, HWND dialog, HWND* control, HWND* parent) {
  if (a->id > 0) {
    *control = GetDlgItem(dialog, a->id);
    *parent = dialog;
  } else {
    *control = dialog;
    *parent = GetParent(dialog);
  }
  return *control && *parent;
}

void Capture(DlgAnchor* a, HWND control, HWND parent) {
  RECT r{}, client{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  GetClientRect(parent, &client);
  a->left = r.left;
  a->top = r.top;
  a->right = r.right;
  a->bottom = r.bottom;
  a->width0 = client.right - client.left;
  a->height0 = client.bottom - client.top;
  a->capture = 0;
}

// The change, its half (floor of /2) or nothing, by the two bits.
int32_t Shift(int32_t flags, int32_t full, int32_t half, int32_t change) {
  return (flags & full ? change : 0) + (flags & half ? change >> 1 : 0);
}

}  // namespace

void CaptureAnchor(DlgAnchor* a, HWND dialog) {
  HWND control, parent;
  if (a->id == 0 || !Resolve(a, dialog, &control, &parent)) return;
  Capture(a, control, parent);
}

void ApplyAnchor(DlgAnchor* a, HWND dialog, int32_t flags) {
  if (a->id == 0) return;
  HWND control, parent;
  if (!Resolve(a, dialog, &control, &parent)) return;
  if (flags >= 0) a->flags = flags;
  if (a->capture) {
    Capture(a, control, parent);
    return;
  }
  RECT client{};
  GetClientRect(parent, &client);
  const int32_t dw = (client.right - client.left) - a->width0;
  const int32_t dh = (client.bottom - client.top) - a->height0;
  const int32_t f = a->flags;
  const int32_t left = a->left + Shift(f, kAnchorLeft, kAnchorHalfLeft, dw);
  const int32_t top = a->top + Shift(f, kAnchorTop, kAnchorHalfTop, dh);
  const int32_t right = a->right + Shift(f, kAnchorRight, kAnchorHalfRight, dw);
  const int32_t bottom = a->bottom + Shift(f, kAnchorBottom, kAnchorHalfBottom, dh);
  MoveWindow(control, left, top, right - left, bottom - top, TRUE);
}

void CaptureAnchors(DlgAnchor* list, int count, HWND dialog) {
  for (int i = 0; i < count; ++i) CaptureAnchor(&list[i], dialog);
}

void ApplyAnchors(DlgAnchor* list, int count, HWND dialog) {
  for (int i = 0; i < count; ++i) ApplyAnchor(&list[i], dialog, -1);
}
