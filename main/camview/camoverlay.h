// The tracker overlay of the camera view, in its two back ends.
#pragma once

#include "core/base/win32.h"

class CamView;
class Map3DCamView;

// Draws one tracker at the frame into `dc`, restoring the pen and brush it
// selected. Reads the scene only.
void DrawTrackerOverlay(CamView* view, HDC dc, int tracker, int frame, Map3DCamView* map);
// Every tracker the view shows, in paint order, drawn the same way into the
// view's current OpenGL context, whose projection maps client pixels one to
// one; blending, line smoothing, line width and point size are left as they
// were found. Needs the view's selection map built.
void DrawTrackerOverlaysGL(CamView* view, int frame, Map3DCamView* map);
