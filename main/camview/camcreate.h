// Trackers created by a click in the camera view, and the screen-matte pick
// of the keying tool.
#pragma once

#include "core/base/win32.h"

class CamView;
class ImgBuffer;
class QilI;

// The single selected tracker s of the active object when `obj` is the
// active object's stereo partner and s has no opposite yet; else -1.
int FindUnpairedStereoTracker(QilI* scene, int obj);

// Weighted mean colour around (x, y) in normalised coordinates: a 15 x 15
// window clipped to the image, cosine-weighted by distance from its centre.
// False for an empty window.
bool SampleMatteColor(ImgBuffer* image, double rgb[3], double x, double y);
// A click while the keying tool waits for its screen colour: true when the
// colour was taken (the pick then ends).
bool CamScreenMattePick(CamView* view, POINT pt);
