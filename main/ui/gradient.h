// The vertical gradient fill of selected tabs and buttons.
#pragma once

#include "core/base/win32.h"

// Fills the rectangle with a vertical gradient from `top` through `middle`
// (reached at `fraction` of the height) to `bottom`; a solid fill of the
// middle colour when preference 439 is off.
void FillGradient(HDC dc, const RECT* rect, COLORREF top, COLORREF middle, COLORREF bottom,
                  double fraction);
