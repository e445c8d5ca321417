// The "Preferences" dialog (template 113): the scrolling list of every
// numbered preference on the left, bound to the preference store, and on
// the right the interface colours, the default sensor width and its unit,
// the default exporter, the completion sound, the interface language and
// the folder presets. Everything changed while it is open is one dialog
// transaction of the store: OK keeps, applies and saves it, Cancel undoes
// it all. Main thread only, inside the modal loop.
#pragma once

#include "core/base/win32.h"

constexpr int kPreferencesDialog = 113;

// Control ids of template 113.
enum PrefsDlgId : int {
  kPrefsOk = 1,
  kPrefsCancel = 2,
  kPrefsColourList = 1117,
  kPrefsSwatch = 1119,
  kPrefsFolderList = 1124,
  kPrefsPlateWidth = 1138,
  kPrefsExportList = 1189,
  kPrefsBrowse = 1292,
  kPrefsFolderText = 1293,
  kPrefsUnits = 1436,
  kPrefsSound = 1650,
  kPrefsClear = 1758,
  kPrefsList = 2109,
  kPrefsSections = 2112,
  kPrefsPageUp = 2113,
  kPrefsPageDown = 2114,
  kPrefsSearchText = 2297,
  kPrefsSearch = 2298,
  kPrefsSave = 2332,
  kPrefsLanguage = 2343,
  kPrefsTtMenus = 2344,
  kPrefsTtScripts = 2347,
  kPrefsTtDialogs = 2350,
  kPrefsTagList = 2546,
};

// Prepares the thread choices for this machine, remembers "matchFNO" and
// runs the dialog modally; returns when it closes.
void OpenPreferences(HWND parent);
INT_PTR PreferencesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// What the dialog keeps for the whole run, so it reopens as it was left.
struct PrefsDialogMemory {
  int colourRow = 0;             // the interface-colour row shown
  int topRow = 0;                // the list's first row
  int left = 0, top = 0;         // the screen position; 0, 0: never moved
  int selStart = 0, selEnd = 0;  // last seen in the folder field
  int calibrate = 0;             // "Solver Calibration" asked for, run after OK
  int matchFno = 0;              // "matchFNO" when the dialog opened
};
extern PrefsDialogMemory ThePrefsDialogMemory;

// The list's definition rows ("prefsGUI"), one per row of the preference
// table, the thread choices replaced by this machine's ("Half (5)") once.
struct GuiRow;
const GuiRow* PreferenceRows(int* count);
