// The light panel (dialog template 132): creates, deletes and names lights,
// sets their colour, far-away flag and timing mode, and builds their rays,
// whose source and target trackers the user clicks in the views (the
// placement mode camDrag.lightRayMode, scene/lightplace.h). Every edit is
// one undoable change. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kLightPanelTemplate = 132;
constexpr int kLightPanelIndex = 6;  // its place among the carrier's panels
enum : int {
  kLightNew = 1207,
  kLightDelete = 1208,
  kLightSource = 1209,
  kLightTarget = 1210,
  kLightDistance = 1212,
  kLightPrevRay = 1213,
  kLightNextRay = 1214,
  kLightRayNumber = 1215,
  kLightNewRay = 1216,
  kLightDeleteRay = 1217,
  kLightChooser = 1218,
  kLightFarAway = 1219,
  kLightThisFrame = 1437,
  kLightAllFrames = 1438,
  kLightLock = 1439,
  kLightSwatch = 2188,
};
constexpr int kNoLightSwatch = 0x404040;

// Opens the panel as a child of parent; the dialog parameter is the scene.
HWND OpenLightPanel(QilI* scene, HWND parent);
INT_PTR LightPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void UpdateLightPanel(QilI* scene, HWND hwnd);
