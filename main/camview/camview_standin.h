// Stand-ins for the camera view until it is built: each is the least the start-up needs.
#pragma once

#include "core/tab.h"
#include "platform/win32.h"
#include "ui/carrier.h"

class QilI;

void RegisterCamView();
// The camera views among the content area's children: none until the
// camera view is built.
int FindCamViews(QilI* scene, Tab<CamViewRef>* out);
// Applies a zoom mode to a camera view (0 fits the shot into the view).
void ApplyCamViewZoomMode(const CamViewRef& view, int mode);
