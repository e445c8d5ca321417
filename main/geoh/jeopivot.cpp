// Pivot placement of new GeoH objects: see the header.
#include "geoh/jeopivot.h"

#include <cmath>

#include "geoh/access/geoh_pvt.h"
#include "scene/thing.h"
#include "mesh/meshray.h"
#include "mesh/data/meshrow.h"
#include "persp/meshvis.h"
#include "persp/permodelasso.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

using geoh::Inverse;
using geoh::Mul;

namespace {

// Builds the pivot frame of a new GeoH object from a view ray, a known facet or a set of chosen
// vertices. Pixels and camera-space points become world rays through the inverse of the view's
// world-to-camera transform. A ray that meets the mesh gets its axes from the facet normal, while
// the fallbacks take the parent's rotation, or none, and fill in the position. NewObjectPivot
// joins the steps and tries them in turn: surface hit, vertex centroid, reference plane, reference
// origin.
void Cross(const double a[3], const double b[3], double out[3]) {
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}
double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The negated test also catches a NaN length. A vector that fails is left as it was.
bool Normalise(double v[3]) {
  const double l = std::sqrt(Dot(v, v));
  if (!(l > 0)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

// The camera-space point gives a direction alone: its distance is lost in the first normalising.
// The second takes out any rounding the rotation brought in.
GeoHRay CameraRay(Perspect* view, int frame, const double camera[3]) {
  const Transform c2w = ViewCameraToWorld(view, frame);
  GeoHRay r;
  double d[3] = {camera[0], camera[1], camera[2]};
  Normalise(d);
  XformApplyRot(r.dir, d, &c2w);
  Normalise(r.dir);
  for (int k = 0; k < 3; ++k) r.origin[k] = c2w.m[9 + k];
  return r;
}

// Axes from a world facet normal at a position.
void SurfaceAxes(QilI* s, int mesh, int frame, const double normal[3], const double at[3], Transform* out) {
  Transform world;
  GetMeshWorldTransform(s, mesh, frame, &world);
  double n[3] = {normal[0], normal[1], normal[2]};
  Normalise(n);
  double x[3];
  // Square to both the mesh's Z axis and the normal. For an unrotated mesh and normal (0, 1, 0)
  // this gives X (-1, 0, 0), then Y (0, -1, 0) and Z (0, 0, 1), a right-handed frame.
  Cross(world.m + 6, n, x);
  if (!Normalise(x)) {
    x[0] = world.m[0], x[1] = world.m[1], x[2] = world.m[2];
    Normalise(x);
  }
  double z[3];
  Cross(n, x, z);
  Normalise(z);
  for (int k = 0; k < 3; ++k) out->m[k] = x[k], out->m[3 + k] = -n[k], out->m[6 + k] = z[k], out->m[9 + k] = at[k];
}

}  // namespace

Transform ViewCameraToWorld(Perspect* view, int frame) {
  Transform toCamera, proj;
  view->ViewProjection(frame, &toCamera, &proj);
  return Inverse(toCamera);
}

GeoHRay ViewPixelRay(Perspect* view, int frame, int x, int y) {
  double uv[2];
  LassoPlanePoint(view, x, y, uv);
  const double c[3] = {uv[0], uv[1], -1};
  return CameraRay(view, frame, c);
}

GeoHRay ViewRayToward(Perspect* view, int frame, const double camera[3]) { return CameraRay(view, frame, camera); }

bool SurfacePivot(QilI* s, int mesh, int frame, const GeoHRay& ray, int snap, Transform* out) {
  const Vector o{ray.origin[0], ray.origin[1], ray.origin[2]}, d{ray.dir[0], ray.dir[1], ray.dir[2]};
  Vector normal{0, 0, 0};
  int face = -1;
  const double t = IntersectRay(s, mesh, frame, -1, o, d, &normal, &face);
  // A zero, negative or NaN result counts as a miss, and out is not written.
  if (!(t > 0)) return false;
  double at[3] = {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
  if (snap) {
    Vector corner;
    // When no corner is found the plain hit stays. The axes come from the first hit's normal
    // either way.
    if (IntersectFacetPlane(&corner, s, mesh, face, frame, -1, o, d, nullptr, 1))
      at[0] = corner.x, at[1] = corner.y, at[2] = corner.z;
  }
  const double n[3] = {normal.x, normal.y, normal.z};
  SurfaceAxes(s, mesh, frame, n, at, out);
  return true;
}

bool FacetPivot(QilI* s, int mesh, int face, int frame, const GeoHRay& ray, Transform* out) {
  const Vector o{ray.origin[0], ray.origin[1], ray.origin[2]}, d{ray.dir[0], ray.dir[1], ray.dir[2]};
  Vector hit, normal{0, 0, 0};
  if (!IntersectFacetPlane(&hit, s, mesh, face, frame, -1, o, d, &normal, 0)) return false;
  const double n[3] = {normal.x, normal.y, normal.z}, at[3] = {hit.x, hit.y, hit.z};
  SurfaceAxes(s, mesh, frame, n, at, out);
  return true;
}

bool PlanePoint(const Transform& F, const GeoHRay& ray, double out[3]) {
  const double* axes[3] = {F.m, F.m + 3, F.m + 6};
  // With F unrotated at (0, 4, 0) and a ray from the world origin along (0.6, 0.8, 0), Y wins, t
  // is 4 / 0.8 = 5 and the point is (3, 4, 0). A negative t is accepted too.
  int best = std::fabs(Dot(axes[1], ray.dir)) > std::fabs(Dot(axes[0], ray.dir)) ? 1 : 0;
  if (std::fabs(Dot(axes[2], ray.dir)) > std::fabs(Dot(axes[best], ray.dir))) best = 2;
  const double* a = axes[best];
  const double den = Dot(a, ray.dir);
  if (den == 0) return false;
  const double rel[3] = {F.m[9] - ray.origin[0], F.m[10] - ray.origin[1], F.m[11] - ray.origin[2]};
  const double t = Dot(a, rel) / den;
  for (int k = 0; k < 3; ++k) out[k] = ray.origin[k] + t * ray.dir[k];
  return std::isfinite(t);
}

bool VisibleCentroid(const MeshVisibility& vis, const uint8_t* mask, const float* weights, double camera[3]) {
  double sum[3] = {0, 0, 0}, total = 0;
  for (int i = 0; i < vis.vertexCount; ++i) {
    // The mask byte is read as signed, so 1 to 127 choose a vertex while 0 and 128 to 255 skip it.
    if (static_cast<int8_t>(mask[i]) <= 0) continue;
    const double w = weights ? weights[i] : 1.0;
    const float* c = vis.camera + 4 * static_cast<size_t>(i);
    for (int k = 0; k < 3; ++k) sum[k] += w * c[k];
    total += w;
  }
  if (!(total > 0)) return false;
  for (int k = 0; k < 3; ++k) camera[k] = sum[k] / total;
  return true;
}

Transform NewObjectPivot(Perspect* view, int frame, int object, int mesh, const MeshVisibility& vis,
                         const uint8_t* mask, const float* weights, int through, int x, int y) {
  QilI* s = view->scene;
  const bool hasParent = s->GetGeoHParentRow(ObjRef{object}) >= 0;
  Transform F;
  if (hasParent) F = s->GeoHParentPose(ObjRef{object}, frame);
  else GetMeshWorldTransform(s, mesh, frame, &F);
  // Just the rotation of this start value lasts: the paths below that return it replace its
  // position.
  Transform pivot = hasParent ? F : IdentityTransform();
  double centre[3];
  const bool any = VisibleCentroid(vis, mask, weights, centre);
  if (!through) {
    const GeoHRay ray = any ? ViewRayToward(view, frame, centre) : ViewPixelRay(view, frame, x, y);
    Transform hit;
    // A surface hit is returned whole, with the facet's axes rather than the parent's rotation.
    if (SurfacePivot(s, mesh, frame, ray, 0, &hit)) return hit;
  }
  if (any) {
    const Transform c2w = ViewCameraToWorld(view, frame);
    // Rotation first, then the camera's position: together they take the centroid from camera
    // space to world.
    XformApplyRot(pivot.m + 9, centre, &c2w);
    for (int k = 0; k < 3; ++k) pivot.m[9 + k] += c2w.m[9 + k];
    return pivot;
  }
  double at[3];
  if (PlanePoint(F, ViewPixelRay(view, frame, x, y), at))
    for (int k = 0; k < 3; ++k) pivot.m[9 + k] = at[k];
  else
    for (int k = 0; k < 3; ++k) pivot.m[9 + k] = F.m[9 + k];
  return pivot;
}
