// The tracker overlay of the camera view's software painter.
#pragma once

#include "core/base/win32.h"

class CamView;
class Map3DCamView;

// Draws one tracker at the frame into `dc`, restoring the pen and brush it
// selected. Reads the scene only.
void DrawTrackerOverlay(CamView* view, HDC dc, int tracker, int frame, Map3DCamView* map);
