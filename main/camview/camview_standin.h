// Stand-in for the camera view's zoom modes until its commands exist.
#pragma once

#include "ui/carrier.h"

// Applies a zoom mode to a camera view (0 fits the shot into the view).
void ApplyCamViewZoomMode(const CamViewRef& view, int mode);
