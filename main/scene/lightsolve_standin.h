// Stand-in for the lights' position solve until the lights are built:
// no light has rays to solve from, so nothing is produced.
#pragma once

#include "scene/nodetab.h"

class QilI;

// The light's position solved from its rays at the frame (−1: over the
// active shot); false when the solve produces nothing.
bool SolveLightPosition(QilI* scene, int light, int frame, Vector* out);
