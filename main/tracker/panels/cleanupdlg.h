// The Clean Up Trackers dialog (template 187): the interactive face of the
// tracker clean-up. It counts the active object's trackers in each trouble
// category under the current thresholds, re-counting on every change inside
// an open undo hold (so previews vanish when it closes), selects and flashes
// a category's trackers, and applies the chosen fixes on "Fix". "Unlock UI"
// turns the modal dialog into a modeless one with its controls disabled, and
// back. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class CleanupState;

constexpr int IDD_CLEANUP = 187;
constexpr int IDM_TRACK_CLEANUP = 40321;

// The dialog's controls.
enum : int {
  IDC_CLEAN_ALL = 1831,
  IDC_CLEAN_AUTO = 2193,
  IDC_CLEAN_SELECTED = 1832,
  IDC_CLEAN_DEFAULTS = 2145,
  IDC_CLEAN_GETPREFS = 2237,
  IDC_CLEAN_SETPREFS = 2238,
  IDC_CLEAN_BADFRAMES = 1835,
  IDC_CLEAN_SHOWBAD = 1848,
  IDC_CLEAN_BADSPN = 1834,
  IDC_CLEAN_DISABLE = 1858,
  IDC_CLEAN_CLEAR = 1859,
  IDC_CLEAN_SELBAD = 1865,
  IDC_CLEAN_PERCENT = 1863,
  IDC_CLEAN_HPIX = 1864,
  IDC_CLEAN_FARISH = 1836,
  IDC_CLEAN_SELFAR = 1839,
  IDC_CLEAN_FARSPN = 1855,
  IDC_CLEAN_FARDELETE = 1846,
  IDC_CLEAN_MAKEFAR = 1847,
  IDC_CLEAN_SHORT = 1837,
  IDC_CLEAN_SELSHORT = 1841,
  IDC_CLEAN_SHORTSPN = 1853,
  IDC_CLEAN_HIGH = 1838,
  IDC_CLEAN_SELHIGH = 1842,
  IDC_CLEAN_HIGHSPN = 1857,
  IDC_CLEAN_NETSPN = 1861,
  IDC_CLEAN_UNSOLVED = 1850,
  IDC_CLEAN_SELUNSOLVED = 1851,
  IDC_CLEAN_BLIPS = 1862,
  IDC_CLEAN_UNLOCK = 1866,
  IDC_CLEAN_FRAMESPN = 1868,
  IDC_CLEAN_FIX = 1828,
  IDC_CLEAN_CLOSE = 1829,
};

// The dialog's run state: 0 idle, 1 modal dialog up, 2 modeless (unlocked)
// dialog up, 3 switching from modeless to modal, 4 from modal to modeless.
int CleanupRunState();
// The open dialog, modal or modeless, or null.
HWND CleanupDialogWindow();

// The menu command's handler: opens the dialog by the run state (modal from
// idle or back from modeless, modeless on the way out of the modal one); an
// open dialog only sounds the alert. The views are refreshed afterwards.
void CleanupCommand(QilI* scene);

INT_PTR CleanupDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
