// The Advanced Solver Settings window (template 233): the solver's technical
// settings of the examined object, its shot and the scene as the parameter
// table "solveropts" in a GUIArea, with the "Unsolve frames" button first.
// At most one, in the scene interface's slot; the Solver panel's upper
// "more" button toggles it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct GuiRow;

constexpr int kSolverOptionsTemplate = 233;
constexpr int kSolverOptionsArea = 2109;
constexpr int kSolverOptionsRowCount = 22;

// The rows of "solveropts"; object rows address extras[0] (the examined
// object's row), shot rows extras[1] (its shot's row).
const GuiRow* SolverOptionRows();

INT_PTR AdvancedSolverSettingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Closes the window when it is open, else opens it.
void ToggleAdvancedSolverSettings(QilI* scene);
