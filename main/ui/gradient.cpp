/*
 * Paints a three-colour vertical blend one pixel row at a time, each row with its own short-lived
 * brush, or one solid fill when the gradient preference is off.
 */
#include "ui/gradient.h"

#include "platform/draw.h"
#include "platform/gdi.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {
COLORREF Mix(COLORREF a, COLORREF b, double t) {
  auto channel = [&](int shift) {
    double x = ((a >> shift) & 0xFF) * (1.0 - t) + ((b >> shift) & 0xFF) * t;
    // Adding 0.5 rounds to the nearest value: 0 and 255 at t 0.5 give 128.
    return static_cast<COLORREF>(static_cast<int>(x + 0.5) & 0xFF) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}
}  // namespace

void FillGradient(HDC dc, const RECT* rect, COLORREF top, COLORREF middle, COLORREF bottom,
                  double fraction) {
  if (!dc || !rect || rect->bottom <= rect->top) return;
  if (!PrefInt(kPrefButtonGradients)) {
    HBRUSH brush = CreateSolidBrush(middle);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
    return;
  }
  int height = rect->bottom - rect->top;
  double split = fraction * height;
  for (int y = 0; y < height; ++y) {
    // Colours are sampled at row centres: with height 4 and fraction 0.5, row 0 is a quarter of
    // the way from top to middle.
    double at = y + 0.5;
    COLORREF c = at < split ? Mix(top, middle, split > 0 ? at / split : 1.0)
                            : Mix(middle, bottom, height > split ? (at - split) / (height - split) : 1.0);
    RECT line{rect->left, rect->top + y, rect->right, rect->top + y + 1};
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &line, brush);
    DeleteObject(brush);
  }
}
