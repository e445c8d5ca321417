// Texture coordinates by camera projection: every vertex of a mesh seen
// through a camera at a frame (front projection, "Assign Texture Coords"),
// and the box those coordinates cover. A 360-VR shot maps by azimuth and
// elevation. Writes belong to the caller's hold.
#pragma once

#include "scene/objaxs.h"

class QilI;

// Stores every vertex's (u, v) = (0.5 + 0.5 x, 0.5 - 0.5 y) for its
// normalised image position (x, y) through the lens, and the new bounds.
// `camera` is resolved to its root camera and written back. A vertex on
// the camera's plane, where the projection has no value, maps to (0, 0); a
// vertex behind the camera still gets its coordinates.
void ApplyCameraMap(QilI* scene, int mesh, ObjRef* camera, int frame);

// The {low u, low v, high u, high v} box of the same projection without the
// lens; {1e30, 1e30, -1e30, -1e30} for a mesh without vertices. Nothing is
// stored.
void GetCameraMapBounds(QilI* scene, int mesh, ObjRef* camera, int frame, double box[4]);
