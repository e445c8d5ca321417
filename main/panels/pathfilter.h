// The Path Filtering Control window (template 208): which axes of the
// examined object's path and field of view are smoothed, the animated
// cut-off frequency and strength, and the filter run into the solved or the
// seed path over the shot or the playback range. At most one, in the scene
// interface's slot; the Solver panel's "Filtering Control" toggles it.
// Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kPathFilterTemplate = 208;

enum : int {
  IDC_FILTER_APPLY = 1,
  IDC_FILTER_RESET = 2,
  IDC_FILTER_FREQUENCY = 2075,
  IDC_FILTER_STRENGTH = 2077,
  IDC_FILTER_X = 2078,
  IDC_FILTER_Y = 2079,
  IDC_FILTER_Z = 2080,
  IDC_FILTER_DISTANCE = 2082,
  IDC_FILTER_FOV = 2083,
  IDC_FILTER_TOSOLVE = 2084,
  IDC_FILTER_TOSEED = 2085,
  IDC_FILTER_WHOLE = 2087,
  IDC_FILTER_PLAYBACK = 2088,
  IDC_FILTER_PAN = 2251,
  IDC_FILTER_TILT = 2252,
  IDC_FILTER_ROLL = 2253,
};

INT_PTR PathFilterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads the axis check boxes and the two spinners from the examined
// object at the current frame.
void RefreshPathFilter(QilI* scene, HWND window);
// Closes the window when it is open, else opens it.
void TogglePathFilterWindow(QilI* scene);
// The filter-mode bit of an axis check box; "Y" and "Z" follow the scene's
// axis mode (Y up swaps the internal y and z). 0 for any other control.
int PathFilterBit(int control, int axisMode);
// The window's tooltip table ("filter").
const struct ToolTipRow* PathFilterTips();
