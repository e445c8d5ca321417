// The Solver panel (carrier panel 4, template 109): the solving technique,
// "Go!", the seeder's begin and end frames, the world size, the axis locks
// of the examined camera or object, the solution reset and the seed-path
// clear. It keeps no scene data of its own: every refresh reloads the
// controls from the scene and every change is one named undo step. Main
// thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kSolverPanelIndex = 4;
constexpr int kSolverPanelTemplate = 109;

// Control ids of template 109.
enum : int {
  IDC_SOLVE_CLEAR = 1279,
  IDC_SOLVE_GO = 1160,
  IDC_SOLVE_ADVANCED = 2296,
  IDC_SOLVE_ERROR = 1161,
  IDC_SOLVE_MODE = 1274,
  IDC_SOLVE_DIRECTION = 1276,
  IDC_SOLVE_HOLD = 1742,
  IDC_SOLVE_SLOWSURE = 1159,
  IDC_SOLVE_CONSTRAIN = 1295,
  IDC_SOLVE_INDEPENDENT = 2269,
  IDC_SOLVE_BEGIN = 1163,
  IDC_SOLVE_BEGINMANUAL = 1166,
  IDC_SOLVE_END = 1165,
  IDC_SOLVE_ENDMANUAL = 1167,
  IDC_SOLVE_ALLWORLD = 2234,
  IDC_SOLVE_WORLDSIZE = 1175,
  IDC_SOLVE_FILTER = 1171,
  IDC_SOLVE_LOCKX = 1659,
  IDC_SOLVE_LOCKY = 1660,
  IDC_SOLVE_LOCKZ = 1661,
  IDC_SOLVE_LOCKFOV = 1665,
  IDC_SOLVE_LOCKPAN = 1663,
  IDC_SOLVE_LOCKTILT = 1664,
  IDC_SOLVE_LOCKROLL = 1662,
  IDC_SOLVE_LOCKMORE = 1673,
};

// Solver mode codes (object field 15) the panel treats specially.
enum : int { kSolveAutomatic = 0, kSolveTripod = 2, kSolveRefineTripod = 3, kSolveStereo = 8, kSolveMocap = 9 };

INT_PTR SolverPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads the controls; with bit 0 of flags only the lock buttons and the
// error read-out (the per-frame refresh during playback).
void RefreshSolverPanel(QilI* scene, HWND panel, int flags);
// The status line: how many trackers the seeder's begin and end frames share.
void ShowCommonTrackerCount(QilI* scene);
// Before a mode change away from Tripod or Refine Tripod: when every tracker
// of the examined object is far, asks whether to make them normal. 0 means
// the change is abandoned. Runs inside the caller's hold.
int ConfirmLeaveTripodMode(QilI* scene);
// The world-size spinner edits every camera and object while the view
// state's TheToolSettings.affectAllWsz is set.

// The panel's tooltip table ("solvepan").
const struct ToolTipRow* SolverPanelTips();
