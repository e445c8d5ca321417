// Stand-in for the camera views' shared drag state until the views' mouse
// handling lands on the scene interface: the drag mode (0 none) and the
// lasso polygon in normalised image coordinates, per scene interface.
#pragma once

#include "core/tab.h"
#include "scene/datatypes.h"

class QilI;

int& CamViewsMouseMode(QilI* scene);
Tab<Point>& CamViewsLasso(QilI* scene);
