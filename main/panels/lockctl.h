// The Hard and Soft Lock Controls window (template 178): for the examined
// camera or object, the per-frame lock bits of every axis, the animated
// soft-lock weights (0 a hard lock, 60 nominal), the seed path and seed
// field of view the locks pull towards, the overall-distance constraint and
// the zero-weighted-frame flag; copies of the solved path, field of view or
// distance into those seeds; steps to the previous or next lock key. At most
// one, in the scene interface's slot; the Solver panel's lock "more" and
// Window > Solver Locking toggle it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kLockControlsTemplate = 178;

// Control ids of template 178.
enum : int {
  IDC_LOCK_ALL = 1722,
  IDC_LOCK_ALLWEIGHT = 1724,
  IDC_LOCK_PREVKEY = 1725,
  IDC_LOCK_NEXTKEY = 1726,
  IDC_LOCK_SHOW = 1717,
  IDC_LOCK_ZWF = 2295,
  IDC_LOCK_PATHGET1 = 1727,
  IDC_LOCK_PATHGETPB = 1720,
  IDC_LOCK_PATHGET = 1718,
  IDC_LOCK_POS = 1683,
  IDC_LOCK_POSWEIGHT = 1685,
  IDC_LOCK_LR = 1674,
  IDC_LOCK_LRWEIGHT = 1676,
  IDC_LOCK_FB = 1677,
  IDC_LOCK_FBWEIGHT = 1679,
  IDC_LOCK_UD = 1680,
  IDC_LOCK_UDWEIGHT = 1682,
  IDC_LOCK_SEEDX = 1702,
  IDC_LOCK_SEEDY = 1704,
  IDC_LOCK_SEEDZ = 1706,
  IDC_LOCK_ROT = 1695,
  IDC_LOCK_ROTWEIGHT = 1697,
  IDC_LOCK_PAN = 1689,
  IDC_LOCK_PANWEIGHT = 1691,
  IDC_LOCK_TILT = 1686,
  IDC_LOCK_TILTWEIGHT = 1688,
  IDC_LOCK_ROLL = 1692,
  IDC_LOCK_ROLLWEIGHT = 1694,
  IDC_LOCK_SEEDPAN = 1708,
  IDC_LOCK_SEEDTILT = 1710,
  IDC_LOCK_SEEDROLL = 1712,
  IDC_LOCK_DIST = 2063,
  IDC_LOCK_DISTWEIGHT = 2065,
  IDC_LOCK_DISTVALUE = 2067,
  IDC_LOCK_DISTGET1 = 2068,
  IDC_LOCK_DISTGETPB = 2069,
  IDC_LOCK_DISTGET = 2070,
  IDC_LOCK_FOV = 1698,
  IDC_LOCK_FOVWEIGHT = 1700,
  IDC_LOCK_SEEDFOV = 1714,
  IDC_LOCK_SEEDFL = 1716,
  IDC_LOCK_FOVGET1 = 1728,
  IDC_LOCK_FOVGETPB = 1721,
  IDC_LOCK_FOVGET = 1719,
};

INT_PTR LockControlsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads every control from the examined object at the current frame.
void RefreshLockControls(QilI* scene, HWND window);
// With a non-zero axis mode (Y up), exchanges the top-left corners of two
// controls of the window, keeping their sizes and z-order; nothing in
// axis mode 0.
void SwapControlPositions(int axisMode, HWND window, int idA, int idB);
// Closes the window when it is open, else opens it (owner: the main window).
void ToggleLockControlsWindow(QilI* scene);
// The window's tooltip table ("softlock").
const struct ToolTipRow* LockControlsTips();
