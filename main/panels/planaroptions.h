// The Planar Options panel (control panel 13, dialog template 218): the
// active object's planar trackers in stacking order, the alpha channel's
// use, the in-plane mask buttons and the automatic mask's values. It keeps
// nothing of its own: every control is refreshed from the selection, and
// its commands and spinners go to the planar panel's handlers. While the
// planar panel is open it installs the planar camera-view overlay. Main
// thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kPlanarOptionsTemplate = 218;
constexpr int kPlanarOptionsIndex = 13;

enum : int {
  kPlanarOptList = 1261,
  kPlanarOptStackUp = 2151,
  kPlanarOptStackDown = 2152,
  kPlanarOptAlpha = 2160,
  kPlanarMaskCreate = 1277,
  kPlanarMaskPolarity = 2149,
  kPlanarMaskDelete = 1275,
  kPlanarMaskCircle = 1278,
  kPlanarMaskUp = 1263,
  kPlanarMaskDown = 1265,
  kPlanarAutoThresholdSpin = 2164,
  kPlanarAutoCoverageSpin = 2165,
  kPlanarAutoSpreadSpin = 2166,
};

INT_PTR PlanarOptionsPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshPlanarOptionsPanel(QilI* scene, HWND panel);
// The tooltip table "planaropt" and the carrier's slot of the panel.
void RegisterPlanarOptionsTips();
// The More button of the planar panel (with Control: the "Planar Tracking"
// script bar).
void PlanarMoreButton(QilI* scene, HWND panel, bool control);
// Set while the More button floated the Options panel: it opens again with
// the planar panel.
extern bool PlanarOptionsReopen;
// Opens a script toolbar by title (1 opened); start-up installs it.
extern int (*ThePlanarScriptBarOpener)(QilI* scene, const char* title);
