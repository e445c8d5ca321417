// Links made from what a camera sees: selected mesh vertices tied to the
// nearest tracker around them, and selected trackers tied to the vertices
// that project onto them. Both look through the object's camera at one
// frame (its pose, field of view, shot aspect, anamorphic distance and
// lens) in normalised image coordinates, the units of tracker positions
// and sizes. Writes belong to the caller's hold.
#pragma once

#include "scene/objaxs.h"

class QilI;

// Each selected vertex (in its list's order) that lies in front of the
// camera is linked to the nearest tracker of the object (a solved one by
// its projected 3-D position, an unsolved one by its 2-D position at the
// frame; ties keep the earlier tracker) when that tracker's size at the
// frame exceeds the distance; a vertex more than 1e-4 from a solved
// tracker is moved onto it. Returns the number of links made; 0 without
// any change for a missing mesh, an object without a shot or a frame
// where the object has no valid pose.
int LinkSelectedVertices(QilI* scene, int mesh, ObjRef object, int frame);
// Each selected tracker of the active object is linked to every vertex
// that projects within 1e-5 of it on both axes. Returns the number of
// links made; 0 under the same conditions as above.
int LinkSelectedTrackers(QilI* scene, int mesh, ObjRef object, int frame);
