// Operations on every camera view of a scene at once.
#pragma once

class CamView;
class QilI;

#include "core/base/win32.h"

// The camera view shown in a window, or null.
CamView* GetCamViewOfWindow(HWND window);
// The first camera view that shows the active object, or null.
CamView* GetActiveCamView(QilI* scene);
// Pan to follow, a zoom preset, and the geometry update, on every view.
void CenterAllCamViews(QilI* scene);
void ZoomAllCamViews(QilI* scene, int mode);
void UpdateAllCamViewGeometry(QilI* scene);
