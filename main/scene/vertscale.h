// The vertical scale of an object's zoom squash at a frame, the script
// attribute "vertScale": ((c0 - c1)·S + c1) / c0 with c0 = 1/tan(F0/2) at
// the squash's reference field of view F0, c1 = 1/tan(F/2) at the frame's
// field of view F and S the squash slope; 1 at the reference field of view,
// S where the view is much narrower. A zero field of view (either) has no
// finite scale: it gives 1, no squash.
#pragma once

#include "scene/objaxs.h"

class QilI;

double GetObjectVertScale(QilI* scene, ObjRef object, int frame);
