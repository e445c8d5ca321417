// The world ray of a camera through a position of its image: what a tracker
// at that position sees, with the lens's distortion taken out; and the way
// back, a world point to where the camera's image shows it.
#pragma once

#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class QilI;

// From the camera's position at the frame along the unit world direction
// through normalised image position (u, v) (u from -1 to 1 across, v down),
// undistorted through the camera's lens unless that moves no point; the
// image aspect is that of the camera's shot. Perspective only (no
// 360-degree mapping). False, outputs untouched, when the camera has no
// valid pose or field of view at the frame.
bool CameraRayThrough(QilI* scene, ObjRef camera, int frame, double u, double v, Vector* origin, Vector* direction);

// Where camera sees world point `world` at the frame, in normalised image
// coordinates (u from -1 to 1 across, v down): the pinhole projection (with
// the camera's anamorphic distance for v), then distorted through the
// camera's lens; on a 360-degree shot the equirectangular position instead.
// Returns whether the point lies in front of the camera with a valid lens
// mapping (always 1 on a 360-degree shot); u and v are written either way.
// 0, outputs untouched, when the camera has no field of view at the frame or
// the point lies in its image plane.
int CameraProjectWorld(QilI* scene, ObjRef camera, int frame, const Vector& world, double* u, double* v);
