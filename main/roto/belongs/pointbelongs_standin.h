// Whether a point of a shot's image belongs to an object by the shot's roto
// layers at a frame. Stand-in until the roto layers' owner test serves it:
// only the splines' control-point polygons count (no curves, no mattes, no
// alpha levels).
#pragma once

class QilI;

// (u, v) in -1..1 across the width and height. 1 when the topmost enabled,
// not ignored spline of the shot whose polygon holds the point is assigned
// to the object; 0 otherwise (also when none holds it).
int PointBelongsToObject(QilI* scene, int shot, int object, int frame, double u, double v);
