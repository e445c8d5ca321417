// Shared by the view-state files: rectangle arithmetic and the scene
// source's holder.
#pragma once

#include <cstdint>

#include "core/base/win32.h"
#include "prefs/wfpstore.h"

// Edges widened so that no sum or difference of two of them overflows.
inline int64_t Width(const RECT& r) { return int64_t(r.right) - r.left; }
inline int64_t Height(const RECT& r) { return int64_t(r.bottom) - r.top; }
// a / 2 rounded down (toward minus infinity).
inline LONG HalfDown(int64_t a) { return LONG(a >= 0 ? a / 2 : -((-a + 1) / 2)); }
// The centre of a rectangle, halves rounded down.
inline POINT CentreDown(const RECT& r) {
  return POINT{HalfDown(int64_t(r.left) + r.right), HalfDown(int64_t(r.top) + r.bottom)};
}

// The view states of the scene source; null when there is no holder.
WFPreset* SceneVuHolder();
// Deletes every view state of a holder, last first.
void DeleteAllViewStates(WFPreset* holder);
