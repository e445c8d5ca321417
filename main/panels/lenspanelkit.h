// What the Lens panel and the advanced lens panels share: the camera whose
// lens they show, and the way they set up and reload their controls (only
// what changed is redrawn).
#pragma once

#include "core/base/win32.h"
#include "scene/objaxs.h"

class QilI;

// The examined object E, its host camera (field 1 followed until a row
// names itself) and that camera's lens model.
struct LensTarget {
  ObjRef examined;
  ObjRef camera;
  int model = 1;
};
LensTarget FindLensTarget(QilI* scene);

namespace lenskit {

void SetUpSpinner(HWND hwnd, int id, int kind, double lo, double hi, double step, double reset, int decimals);
// Shows a value (a value that is not finite is left out) and key marker.
void ShowSpinner(HWND hwnd, int id, double v, int keyed);
void Enable(HWND hwnd, int id, bool on);
void SetChecked(HWND hwnd, int id, int state);

}  // namespace lenskit
