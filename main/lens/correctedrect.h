// The preprocessor's warp as the lens-grid output uses it: the corrected
// image's extent that it pads and zooms by (the shot's frame border traced
// through the warp), and the carrying of the shot's 2-D tracks into the
// corrected image. The warp sits on a floor above the lens, so start-up
// installs both here; until it does, the corrected image is the frame
// itself and the tracks stay where they are.
#pragma once

class QilI;

// mode 0: the largest rectangle the corrected image fills on every side;
// mode 1: the corrected image's bounds; {x0, y0, x1, y1}, -1..1 across the
// frame's width and height.
using CorrectedRectFn = void (*)(QilI* scene, int shot, int frame, int mode, double rect[4]);
void SetCorrectedRectHook(CorrectedRectFn fn);

void ShotCorrectedRect(QilI* scene, int shot, int frame, int mode, double rect[4]);

// Moves every 2-D track of the shot's trackers into the image the
// preprocessor now makes, through the warp stages the flags select (those of
// WarpMap::MapPoint: 2 projective, 4 lens, 8 padding). Inside the caller's
// open change.
using ApplyPrepFn = void (*)(QilI* scene, int shot, int mapFlags);
void SetApplyPrepHook(ApplyPrepFn fn);

void ShotApplyPrepToTrackers(QilI* scene, int shot, int mapFlags);
