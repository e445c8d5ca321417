// Stand-ins for the camera view: see the header.
#include "camview/camview_standin.h"

#include "ui/ui_standin.h"

void RegisterCamView() { RegisterStandInClass("CamView"); }

void ApplyCamViewZoomMode(const CamViewRef&, int) {}

int FindCamViews(QilI*, Tab<CamViewRef>* out) {
  out->SetCount(0);
  return 0;
}
