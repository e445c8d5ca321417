// The solve's progress as the user sees it: the scene's progress fraction
// (read by batch runs and scripts) and the solver dialog's progress bar.
#pragma once

class QilI;

// The solver dialog's progress bar.
constexpr int kSolverProgressBarId = 1513;

// Sets the scene's fraction (0 to 1) and, when the solver dialog is open,
// moves its bar to the nearest whole percent. Callable from the solve
// thread: the bar is reached through SendMessage.
void ShowSolveProgress(QilI* scene, double fraction);
