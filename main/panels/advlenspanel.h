// The "Advanced Lens Controls" panel (template 232): the panel of the Classic
// lens model, which switches the solver's calculation of each lens term on
// or off and edits the terms' values. A modeless dialog owned by the main
// window; keeps no scene data of its own.
#pragma once

#include "core/base/win32.h"

class QilI;
struct NamedToolTip;

constexpr int kAdvLensPanelTemplate = 232;

// Control ids of template 232.
enum : int {
  IDC_ADVLENS_CALCQUAD = 2271,
  IDC_ADVLENS_CALCCUBIC = 2272,
  IDC_ADVLENS_CALCQUARTIC = 2273,
  IDC_ADVLENS_CALCCENTER = 2274,
  IDC_ADVLENS_CALCECCENTRIC = 2275,
  IDC_ADVLENS_CALCSLOPE = 2276,
  IDC_ADVLENS_CALCSQUASHFOV = 2277,
  IDC_ADVLENS_ZOOMING = 2278,
  IDC_ADVLENS_CALCROLLING = 2279,
  IDC_ADVLENS_QUAD = 2280,
  IDC_ADVLENS_CUBIC = 2281,
  IDC_ADVLENS_QUARTIC = 2282,
  IDC_ADVLENS_CENTERU = 2283,
  IDC_ADVLENS_CENTERV = 2284,
  IDC_ADVLENS_ECCENTRIC = 2285,
  IDC_ADVLENS_SLOPE = 2286,
  IDC_ADVLENS_SQUASHFOV = 2287,
  IDC_ADVLENS_ROLLING = 2288,
  IDC_ADVLENS_RESET = 2289,
  IDC_ADVLENS_README = 2294,
  IDC_ADVLENS_MODEL = 2414,
};

INT_PTR AdvLensPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads the controls from the target camera.
void AdvLensPanRefresh(QilI* scene, HWND hwnd);

// The zoom factor of the distortion terms at a field of view: tan(fov / 2),
// or 1 where the field of view is outside (0, pi) and has no such factor.
double AdvLensZoomFactor(double fov);

// What every advanced lens panel shares. The panel opens where the user
// last left it, at its own size (`state` stays open on its view state).
class VuState;
void OpenAdvLensPlacement(HWND hwnd, VuState* state);
// The messages every advanced lens panel answers alike: painting, saving its
// view state and closing. True when `msg` was one; `answer` is the result.
bool HandleAdvLensWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, INT_PTR* answer);
// The panel's part of WM_DESTROY: its view state, the note and the lists.
void ForgetAdvLensPanel(QilI* scene, HWND hwnd, int templateId);

// The advanced lens workflow warning that every advanced lens panel's
// "READ OR CRY" button shows.
extern NamedToolTip TheLensReadme;
void ShowLensReadme(QilI* scene);
