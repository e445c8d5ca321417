// Two controls of a dialog or panel exchanging their places, each keeping
// its size: layouts that mirror a template (OK and Cancel the other way
// round, axes in another order).
#pragma once

#include "core/base/win32.h"

// Nothing when either control is missing.
void SwapDlgItemPlaces(HWND parent, int idA, int idB);
