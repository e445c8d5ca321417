// The solve's progress: see the header.
#include "solver/solveprogress.h"

#include <cmath>

#include "platform/controls.h"
#include "platform/window.h"
#include "scene/qili.h"

void ShowSolveProgress(QilI* scene, double fraction) {
  if (!scene) return;
  if (!(fraction >= 0)) fraction = 0;  // also NaN
  if (fraction > 1) fraction = 1;
  // Stored before the dialog is looked up, so the fraction advances even with no dialog open.
  scene->solveProgress.store(static_cast<float>(fraction));
  // SendMessage returns only after the bar has handled the message. A fraction of 0.456 shows as
  // 46.
  if (HWND dialog = scene->solverDialog)
    if (HWND bar = GetDlgItem(dialog, kSolverProgressBarId))
      SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(std::lround(fraction * 100)), 0);
}
