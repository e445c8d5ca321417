// Which camera or moving object a point of a shot's image belongs to by
// the shot's roto masking: the topmost active roto layer that contains the
// point decides, and where none does, the level of the shot's alpha. A pure
// query on the main thread (the lens-grid calibration and the scripts).
#pragma once

class QilI;

// u and v run from -1 to 1 across the image's width and height; `object` is
// an existing object row. Layers go from the last of the shot's list to the
// first; one takes part unless ignored or without enable entries, and is
// active when its last enable entry at or before the frame is on. With no
// layer containing the point and 2 or more alpha levels, the point is the
// object's when its alpha is within half a level step below to half a step
// above the object's level (the upper bound excluded); otherwise false.
bool PointInObjectRoto(QilI* scene, int object, int frame, double u, double v);

// The object row that the topmost active roto layer of the shot holding
// (u, v) at the frame belongs to; -2 when no layer holds it (the alpha
// levels are not asked). The scripts' "insideSplines".
int RotoObjectAtPoint(QilI* scene, int shot, int frame, double u, double v);

// Where PointInObjectRoto samples the alpha (0 to 1) of the shot at a frame;
// tests put their own here, null restores the shot's images.
using ShotAlphaFn = double (*)(QilI* scene, int shot, int frame, double u, double v);
void SetShotAlphaSampler(ShotAlphaFn sampler);
