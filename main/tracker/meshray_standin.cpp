/*
 * Reports a miss for each ray and leaves `hit` unwritten.
 */
#include "tracker/meshray_standin.h"

bool NearestMeshHit(QilI*, const double*, const double*, double*) { return false; }
