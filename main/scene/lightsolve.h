// A light's position solved by least squares from its rays: a shadow ray
// puts the light on the line through its source and target trackers, a
// distance on a ray fixes how far along it. A far-away light gets a
// direction, placed at the active object's world size.
#pragma once

#include "scene/nodetab.h"

class QilI;

// The light's position solved from its rays at the frame (−1: over the
// active shot); false with `out` untouched when the solve produces nothing.
bool SolveLightPosition(QilI* scene, int light, int frame, Vector* out);
