// The planar tracker panel (control panel 12, dialog template 217): the
// selected planar trackers' settings, their changes, and the camera-view
// overlay it installs while current. The Planar Options panel (13) has its
// own file and shares the command and spinner handlers. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct Spinner;

constexpr int kPlanarPanelTemplate = 217;
constexpr int kPlanarPanelIndex = 12;

// The motion-type drop-down: stored value and text by row.
struct PlanarMotionRow {
  int value;
  const char* text;
};
extern PlanarMotionRow PlanarMotionTypes[11];
// The row of a stored motion type, -1 for none.
int PlanarMotionRowOf(int value);

INT_PTR PlanarPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// What the planar panel and the Options panel handle alike: the
// background, the colour messages, commands and spinners. False for any
// other message.
bool PlanarPanelSharedMessage(QilI* scene, HWND panel, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result);
// Ends any planar drag (its hold cancelled) and removes the overlay.
void DropPlanarOverlay(QilI* scene);
void PlanarPanelRefresh(QilI* scene, HWND panel);
// One drop-down (2150 motion, 2157 detail, 2156 lighting, 2160 alpha) from
// the selected planar trackers.
void UpdatePlanarDropdown(QilI* scene, HWND panel, int id, int disable);
// The tooltip table "planarpan" and the motion types; the carrier's slot.
void RegisterPlanarPanelTables();
void PlanarPanelCommand(QilI* scene, HWND panel, int id, int code);
// flags: 1 drag begins, 2 new value, 4 drag ends, 8 cancelled, 16 a
// right click handed to the panel.
void PlanarPanelSpinner(QilI* scene, HWND panel, int id, int flags, Spinner* spinner);
// A panel's frame box committed its text: that frame (less the active
// shot's offset) becomes current and every view is refreshed. What is no
// whole frame number is refused with the alert sound, the frame kept.
void GoToFrameBoxFrame(QilI* scene, HWND panel, int id);
