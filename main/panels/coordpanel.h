// The coordinate-system panel (dialog template 106, "coordpan"): the seed
// and constraint settings of the selected trackers of the current object
// (owner, seed flag and position, lock code, pegged and far flags, axis
// polarity, target tracker and distance, exportable), the solved position
// and error of a single selected tracker, the nudge and the three-point
// set-up button (panels/coordpick.h). Positions show in the scene's axis mode.
// Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

constexpr int kCoordPanelTemplate = 106;
constexpr int kSetTargetTemplate = 133;
enum : int {
  kCrdObject = 1170,
  kCrdPick = 1427,
  kCrdPolarityX = 1666,
  kCrdPolarityY = 1667,
  kCrdPolarityZ = 1668,
  kCrdSeedX = 1107,
  kCrdSeedY = 1108,
  kCrdSeedZ = 1109,
  kCrdSeed = 1173,
  kCrdNudge = 2146,
  kCrdPeg = 1422,
  kCrdFar = 1177,
  kCrdLock = 1176,
  kCrdTarget = 1185,
  kCrdDistance = 1111,
  kCrdSolvedX = 1178,
  kCrdSolvedY = 1179,
  kCrdSolvedZ = 1180,
  kCrdSolvedError = 1181,
  kCrdSetSeed = 1183,
  kCrdSetSeedAll = 1073,
  kCrdExportable = 1350,
  kSetTargetList = 1220,
};
constexpr int kSpinnerHandled = 0xBEEF;  // a right click the panel took

// One lock choice; a list ends with an entry of no text.
struct LockChoice {
  int code;
  const char* text;
};

INT_PTR CoordPanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CoordPanelMessage(QilI* scene, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void UpdateCoordPanel(QilI* scene, HWND hwnd);
// The lock choices that fit the selected trackers: unconstrained ones, ones
// linked in their own object, one linked to another object, or none.
const LockChoice* CoordPanelLockChoices(QilI* scene);
// A toggle button from a flag of the selected trackers (1173 seed, 1177 far
// wanted, 1422 pegged, 2057 offset active, 2192 field 73, 2264 hand
// animated): their common value or mixed (-1); disabled without a
// selection. `id` -1: `window` is the button itself.
void CoordPanelSetTracker(QilI* scene, HWND window, int id, int disable);
// "Object/Tracker" when the scene has two or more cameras and objects,
// else the tracker's name.
void TrackerDisplayName(QilI* scene, int tracker, Str* out);
INT_PTR SetTargetDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
