// The hold-region tool window ("At-Hold Tracker Prep.", template 180): a
// small modeless window that edits the scene's seven hold settings, each
// change its own undo unit, and runs the preparation of tracker/holdtool.h
// on the active camera as the undo unit "Hold Region Prep.". Main thread
// only; at most one window, remembered by the scene interface.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kHoldToolDialog = 180;
constexpr int kHoldToolMenuId = 40248;  // the menu item; also keys the window's placement
enum : int {
  kHoldApply = 6,
  kHoldUndo = 1074,
  kHoldTruncate = 1743,  // 1743-1746: holdMode 0-3
  kHoldMakeFar = 1744,
  kHoldCloneToFar = 1745,
  kHoldConvertSome = 1746,
  kHoldSelected = 1747,
  kHoldAllTrackers = 1748,
  kHoldPercent = 1750,
  kHoldMinimumLength = 1752,
  kHoldNearest = 1753,
  kHoldAllTransitions = 1754,
  kHoldFarOverlap = 1756,
  kHoldCombineFar = 1757,
};

// The menu entry: opens the window, or closes it when it is open; refuses
// (with an information box) an active object that is not a camera or a
// camera without hold regions.
void OpenHoldTool(QilI* scene);
INT_PTR HoldToolDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Shows the scene's settings in the controls.
void LoadHoldControls(QilI* scene, HWND dialog);
// The window's Apply: 1 when the preparation ran (its undo unit accepted).
int ApplyHoldTool(QilI* scene, HWND dialog);
// The tooltip asked of the window at display time for a control.
void HoldToolTipText(QilI* scene, int control, char** text);
// The open window, or null.
HWND HoldToolWindow(QilI* scene);
