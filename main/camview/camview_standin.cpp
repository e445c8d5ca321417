// Stand-in for the camera view's zoom modes: see the header.
#include "camview/camview_standin.h"

void ApplyCamViewZoomMode(const CamViewRef&, int) {}
