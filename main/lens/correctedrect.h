// The corrected image's extent that the lens-grid output pads and zooms by:
// the shot's frame border traced through the preprocessor's warp. The warp
// sits on a floor above the lens, so start-up installs its tracing here;
// until it does, the corrected image is the frame itself.
#pragma once

class QilI;

// mode 0: the largest rectangle the corrected image fills on every side;
// mode 1: the corrected image's bounds; {x0, y0, x1, y1}, -1..1 across the
// frame's width and height.
using CorrectedRectFn = void (*)(QilI* scene, int shot, int frame, int mode, double rect[4]);
void SetCorrectedRectHook(CorrectedRectFn fn);

void ShotCorrectedRect(QilI* scene, int shot, int frame, int mode, double rect[4]);
