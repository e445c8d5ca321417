// Whether a point of a shot's image belongs to a camera or moving object by
// the shot's roto layers, as grid rectification's tilt correction asks it.
// The roto layers sit on a floor above the lens: start-up installs their
// test here; until it does, no point belongs to any object.
#pragma once

class QilI;

// (u, v) run from -1 to 1 across the image's width and height.
using PointBelongsFn = bool (*)(QilI* scene, int object, int frame, double u, double v);
void SetPointBelongsHook(PointBelongsFn fn);

// Non-zero when the roto layers of the object's shot give (u, v) to the
// object at the frame; 0 for a row that is no object or has no shot.
int PointBelongsToObject(QilI* scene, int object, int frame, double u, double v);
