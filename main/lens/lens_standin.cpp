// Stand-ins for lens distortion and calibration: see the header.
#include "lens/lens_standin.h"

#include "ui/ui_standin.h"

void RegisterGroupr() {
  RegisterStandInClass("Groupr");
  RegisterStandInClass("Textr");
}
