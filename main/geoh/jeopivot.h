// Where a new GeoH object's pivot goes: on the mesh surface under a ray
// (Y into the surface), on the plane of a reference frame that the ray
// meets, or at the centroid of a vertex set. Transforms are rigid, rows the
// X, Y, Z axes then the position (world from local).
#pragma once

#include <cstdint>

#include "core/transform.h"

class Perspect;
class QilI;
struct MeshVisibility;

struct GeoHRay {
  double origin[3];
  double dir[3];  // unit
};

// The view's ray through the pixel at the frame, from its camera.
GeoHRay ViewPixelRay(Perspect* view, int frame, int x, int y);
// The view's ray toward a camera-space point.
GeoHRay ViewRayToward(Perspect* view, int frame, const double camera[3]);
// Camera space of the view at the frame to world.
Transform ViewCameraToWorld(Perspect* view, int frame);

// The ray's nearest hit on the mesh: pivot with the hit as position, Y the
// negated facet normal, X across the mesh's world Z axis (its X axis when
// the normal is parallel to it). With snap the position is the hit facet's
// corner nearest the hit. False without a hit.
bool SurfacePivot(QilI* scene, int mesh, int frame, const GeoHRay& ray, int snap, Transform* out);
// The pivot for a known facet and ray: the same axes, the ray's point on
// the facet's plane. False when the ray runs parallel to it.
bool FacetPivot(QilI* scene, int mesh, int face, int frame, const GeoHRay& ray, Transform* out);
// Where the ray meets the plane through F's origin across F's axis most
// aligned with the ray (X, then Y only when strictly more, then Z only
// when strictly more); false when the ray runs parallel to it.
bool PlanePoint(const Transform& F, const GeoHRay& ray, double out[3]);
// The plain (weights null) or weighted mean of the camera-space positions
// of the masked vertices of the visibility record; false when there are
// none or the weights sum to 0.
bool VisibleCentroid(const MeshVisibility& vis, const uint8_t* mask, const float* weights, double camera[3]);
// The pivot for a drag of the lasso, paint and airbrush modes that created
// the object: toward the centroid of the chosen vertices on the surface
// (unless `through`), else at the centroid, else on the plane the pointer
// ray meets. F is the GeoH parent's pose, else the mesh's world transform;
// the pivot takes the parent's rotation, or none without a parent.
Transform NewObjectPivot(Perspect* view, int frame, int object, int mesh, const MeshVisibility& vis,
                         const uint8_t* mask, const float* weights, int through, int x, int y);
