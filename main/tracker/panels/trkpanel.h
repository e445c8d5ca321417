// The tracker panel: the control panel of supervised tracking, first panel
// of the right-hand carrier (templates 105 and, for the wider view, 184).
// Every edit applies to the selected trackers of the active object at the
// current frame and re-tracks that frame; while the panel exists the
// scene's tracking mode is on. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

// Control ids of the panel's templates.
enum : int {
  IDC_TRK_MONITOR = 1024,
  IDC_PB_REWIND = 1055, IDC_PB_BACK1 = 1060, IDC_PB_FWD1 = 1063, IDC_PB_TOEND = 1064,
  IDC_PB_BACKKEY = 1071, IDC_PB_FWDKEY = 1075, IDC_PB_PLAY = 1057, IDC_PB_FRAME = 1067,
  IDC_MAKEKEY = 1070, IDC_TRK_SPNAKEY = 1059, IDC_TRK_SPNMIX = 1061,
  IDC_TRK_SPNPX = 1030, IDC_TRK_SPNPY = 1034, IDC_TRK_HANDANIM = 2264,
  IDC_TRK_SPNSZ = 1038, IDC_TRK_SPNASP = 1042, IDC_TRK_CLIFF = 2192,
  IDC_TRK_SPNSRX = 1045, IDC_TRK_SPNSRY = 1047, IDC_TRK_SPNOFX = 2054, IDC_TRK_SPNOFY = 2056,
  IDC_TRK_EDITOFF = 2299, IDC_TRK_HASOFF = 2057, IDC_TRK_CLONEOFF = 2058,
  IDC_TRK_SPNWEI = 1349, IDC_TRK_EXACT = 1420, IDC_TRK_FERR = 1419, IDC_TRK_ZWT = 1418,
  IDC_TRK_TERR = 1421, IDC_TRK_SPNGAIN = 1048, IDC_TRK_SPNBRITE = 1051,
  IDC_TRK_CREATE = 1052, IDC_TRK_DELETE = 1062, IDC_TRK_FINAL = 1223, IDC_TRK_DONE = 1054,
  IDC_TRK_CHANNEL = 2148, IDC_TRK_TYPE = 1221, IDC_TRK_BWD = 1050, IDC_TRK_ENA = 1049,
  IDC_TRK_COLOR = 1605,
  // The coordinate panel's lock-position spinners and check boxes, and the
  // planar panel's auto-mask button, refreshed by the same code.
  IDC_CRD_LOCKX = 1107, IDC_CRD_LOCKY = 1108, IDC_CRD_LOCKZ = 1109,
  IDC_CRD_SEED = 1173, IDC_CRD_FAR = 1177, IDC_CRD_EXPORT = 1350, IDC_PLN_AUTOMASK = 2158,
};

constexpr int IDD_TRACKER_PANEL = 105;
constexpr int IDD_WTRACKER_PANEL = 184;
constexpr UINT WMU_PANELREFRESH_MSG = 4013;

// The dialog procedure the carrier creates the panel with: it keeps the
// scene as the dialog's data and hands every message to TrackerPanelProc.
INT_PTR TrackerPanelEntry(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR TrackerPanelProc(QilI* scene, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Start-up: the carrier's first panel, its tooltip table "trackpan", the
// tracker view class.
void InstallTrackerPanel();
// Lets the user choose the neural network of the selected trackers (their
// model name) inside the caller's change; Cancel changes nothing.
void TrackerNeuralNetSettings(QilI* scene);
// Whether the Key Smooth warning was shown in this run (tests reset it).
extern int TrackerKeySmoothWarned;

// The values the panel shows for a tracker created by a click in a camera
// view; false while the panel is not open.
bool TrackerPanelNewTrackerSettings(QilI* scene, struct NewTrackerSettings* out);

// The choice a choice button of the panel shows (Type 1221, Channel 2148);
// -1 without that button or while it shows a mixed selection.
int TrackerPanelChoice(HWND panel, int id);
// The refresh of every control from the selection at the current frame.
void TrackerPanelRefresh(QilI* scene, HWND panel);
// A flag button (Enable 1049, Backwards 1050, Done 1054, Type 1221,
// Channel 2148, planar auto-mask 2158): the selection's common value, or
// mixed; disabled when `disable` is set.
void RefreshTrackerFlagButton(QilI* scene, HWND window, int id, int disable);
// A spinner: the selection's common value, mixed, and how many selected
// trackers are keyed at the frame.
void UpdateTrackerSpinners(QilI* scene, HWND window, int id, int disable);
// The coordinate panel's check boxes (1173 seed, 1177 far, 1350 exported).
void RefreshTrackerCheckBox(QilI* scene, HWND window, int id, int disable);
