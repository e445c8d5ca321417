// The world ray of a camera through a position of its image: what a tracker
// at that position sees, with the lens's distortion taken out.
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
