// The panel carrier: the "Carrier" window that holds the control panels of
// the main window, either one carrier docked in the main window or floating
// carriers above the ordinary windows. A carrier shows a primary panel and,
// below it, optionally a secondary one. Float modes (the scene interface's
// floatPanel): 0 every panel in the docked carrier, 1 the current panels in
// one floating carrier, FLOAT_MANY every opened panel in a floating carrier
// of its own. The functions keep the scene interface's panel state
// consistent and record floating carriers in the view-state presets. Main
// thread only.
#pragma once

#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;

constexpr int FLOAT_MANY = 2;
// Secondary index of CarrierOpenPanel: the panel opens in a floating
// carrier of its own whatever the float mode, without becoming current.
constexpr int kCarrierToggleFloat = -99;
// Sent to a panel when it becomes the current panel (wParam, lParam 0).
constexpr UINT WMU_PANELACTIVATE = 0xF0F;
// The window kind of a floating carrier's view state.
constexpr int kCarrierWindowKind = 40079;
// The main menu's "No Floating Panels" command.
constexpr int IDM_NO_FLOATING_PANELS = 40329;

// The carrier title of a panel index; null outside 0..15.
const char* CarrierPanelName(int index);
// The dialog template of a panel index (the tracker's by preference
// "widetrkvu"); 0 for an index without a panel.
int CarrierPanelTemplate(int index);

// Each panel's dialog procedure belongs to the panel's own subsystem, which
// installs it here at start-up. It gets the scene interface as its creation
// parameter, sets its slot of the scene's panel windows at WM_INITDIALOG
// and clears it when destroyed. A panel without a procedure opens nothing.
void SetCarrierPanelProc(int index, DLGPROC proc);
DLGPROC CarrierPanelProc(int index);
// A panel's part of its WM_DESTROY: a floating carrier's place is kept for
// the next opening, the panel's tooltip window (when `tips` is given) is
// destroyed, and the scene's slots naming the panel are cleared.
void CarrierPanelDestroyed(QilI* qi, int index, HWND panel, HWND* tips);

// A camera view among the content area's children; `late` when it was made
// with a view number of 4 or more.
struct CamViewRef {
  HWND window = nullptr;
  int late = 0;
};

// What the carrier calls on the floors above; null ones do nothing.
struct CarrierHooks {
  // Switches to the room that shows the panel.
  void (*changeRoomForPanel)(QilI* scene, int panel) = nullptr;
  // The camera views of the content area, in creation order.
  int (*findCamViews)(QilI* scene, Tab<CamViewRef>* out) = nullptr;
  // The main window lays its children out again and rebuilds its room tabs
  // when a panel opens, closes or changes its carrier.
  void (*layoutMainWindow)(QilI* scene, RECT* query) = nullptr;
  void (*updateRoomTabs)(QilI* scene) = nullptr;
};
void InstallCarrierHooks(const CarrierHooks& hooks);

// Registers the "Carrier" window class.
void RegisterCarrier();
LRESULT CarrierWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Opens panel `index` with the optional secondary panel `secondary` (-1
// none; kCarrierToggleFloat to float the panel on its own). An index below
// 0 closes every panel.
void CarrierOpenPanel(QilI* scene, int index, int secondary);
// Closes every panel: no current panel, every carrier destroyed.
void CarrierClosePanel(QilI* scene);
// Changes the float mode and opens the current panel again in it.
void CarrierSetFloatMode(QilI* scene, int mode);
// The menu command of a panel: in FLOAT_MANY opens it or, when open,
// closes it; in the other modes switches to the panel's room.
void CarrierShowPanel(QilI* scene, int index);
// In FLOAT_MANY after a carrier closed: when the current panel is gone,
// the open panel with the lowest index becomes current.
void CarrierPickCurrent(QilI* scene);
// Moves the carrier's primary panel to (0, 0) and, with `resize`, sizes the
// carrier to the floating frame around it, keeping its position.
void CarrierFit(HWND carrier, int resize);
