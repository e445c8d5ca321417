// The phase panel (dialog template 210): picks the selected phase and renames
// it, shows its kind and the rim colour of the selected phases, and below
// them the kind's own parameter controls. It has a selected phase only while
// the phase selection holds exactly one phase. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kPhasePanelTemplate = 210;
constexpr int kPhasePanelIndex = 11;  // its place among the carrier's panels
enum : int {
  kPhasePanelArea = 2109,
  kPhasePanelKind = 2116,
  kPhasePanelSwatch = 2117,
  kPhasePanelChooser = 2119,
};
constexpr int kPhaseGreySwatch = 0x808080;

// Opens the panel as a child of parent; the dialog parameter is the scene.
HWND OpenPhasePanel(QilI* scene, HWND parent);
INT_PTR PhasePanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshPhasePanel(QilI* scene, HWND hwnd);
void BuildPhasePanelParams(QilI* scene, HWND hwnd, bool force);
void FillPhaseChooser(QilI* scene, HWND combo);
// The kind the parameter area was last built for (0 empty).
int PhasePanelAreaKind(HWND hwnd);
