// Stand-ins for the camera view's blip and note picks and its lasso until
// those layers land: no blip and no note is ever under the mouse, and the
// lasso selects the view object's trackers whose position lies inside it.
#pragma once

#include "core/tab.h"
#include "scene/datatypes.h"

class QilI;

// With rect < 0 the scene's rectangle setting decides; 2 or 5 points become
// the rectangle of the first and the last.
void LassoToRect(QilI* scene, Tab<Point>* pts, int rect);
