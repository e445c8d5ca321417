/*
 * Makes vertex links by comparing image positions at one frame. SetUp fills a Projector from the
 * object's pose and its camera, and must succeed before the projector is used. Vertices are
 * scaled, carried to the world and on into the object's coordinates, then projected; trackers
 * reach the same image plane through TrackerImage. The two linking functions differ in which side
 * drives the search, and both record a match with LinkVertexToTracker.
 */
#include "mesh/meshautolink.h"

#include <cmath>

#include "core/transform.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"

namespace {

// The camera of an object at one frame, set up once per call.
struct Projector {
  Transform fromWorld;  // world to the object's coordinates
  double focal = 1, aspect = 1, anamorphic = 0;
  SolverLensEng lens{};

  // Depth of p (in the object's coordinates) and its image position.
  double Depth(const Vector& c) const { return -c.z; }
  // The view runs along -z, so w is the depth. The anamorphic distance is added to it for the
  // vertical only, and image y points down: with focal and aspect 1, no anamorphic distance and no
  // lens, (1, 1, -2) lands at (0.5, -0.5).
  Point Image(const Vector& c) const {
    const double w = -c.z;
    Point q{focal * c.x / w, -aspect * focal * c.y / (w + anamorphic)};
    if (!lens.identity) {
      double out[2];
      lens.Distort(nullptr, q.x, q.y, focal, out);
      q = {out[0], out[1]};
    }
    return q;
  }
};

// XformApplyRot leaves the translation out, so it is added here.
Vector Apply(const Transform& t, const Vector& p) {
  const double in[3] = {p.x, p.y, p.z};
  double out[3];
  XformApplyRot(out, in, &t);
  return {out[0] + t.m[9], out[1] + t.m[10], out[2] + t.m[11]};
}

// False when the mesh is missing, the object has no shot or no valid pose.
bool SetUp(QilI* s, int mesh, ObjRef o, int frame, Projector* p) {
  if (mesh < 0 || mesh >= s->GetCount(A_MESH) || o.row < 0 || o.row >= s->GetCount(A_OBJ)) return false;
  const int shot = s->GetInt(A_OBJ, o.row, ObjF::Shot);
  if (shot < 0 || shot >= s->GetCount(A_SHOT)) return false;
  OldTransformKey pose{};
  if (!s->GetObjPose(o, frame, &pose, kPathSolvedElseSeed)) return false;
  XformInvert(&p->fromWorld, &pose.xform);
  // The pose is that of o itself, while field of view, anamorphic distance and lens come from its
  // camera, which can be another object.
  const ObjRef camera = s->GetObjCamera(o);
  double fov = 0;
  s->GetObjFOV(camera, frame, &fov);
  // Scales the image so that the edge of the field of view falls at 1: a view of 90 degrees gives
  // focal 1, and a point with x equal to its depth lands at x = 1.
  p->focal = 1 / std::tan(fov * 0.5);
  p->aspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  p->anamorphic = s->GetObjAnamorphicDistance(camera, frame);
  LensParams lens;
  s->GetObjLens(camera, frame, &lens);
  SolverLensEng::InitPrezeroed(&p->lens, lens, p->aspect);
  return true;
}

// Where the tracker shows at the frame: a solved one by its 3-D position
// (false behind the camera, with `strict` also on the camera plane), an
// unsolved one by its 2-D position (false without one at the frame).
bool TrackerImage(QilI* s, const Projector& p, int t, int frame, bool strict, Point* out) {
  if (s->GetInt(A_TRACKER, t, TrkF::SolveState) != 0) {
    Vector world;
    if (!s->GetWorldPos3D(t, frame, &world)) return false;
    const Vector c = Apply(p.fromWorld, world);
    const double w = p.Depth(c);
    if ((strict ? !(w > 0) : w < 0) || !(w + p.anamorphic > 0)) return false;
    *out = p.Image(c);
    return true;
  }
  double u = 0, v = 0;
  // The position counts only when bit 4 is set in the returned flags.
  if (!(s->GetPos2D(t, frame, &u, &v) & 4)) return false;
  *out = {u, v};
  return true;
}

// The scale is applied here because the mesh's world transform does not contain it.
Vector ScaledVertex(QilI* s, int mesh, int v, const Vector& scale) {
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
  return {p.x * scale.x, p.y * scale.y, p.z * scale.z};
}

// Mesh coordinates (scaled) to the object's coordinates at the frame.
Transform MeshToObject(QilI* s, int mesh, int frame, const Projector& p) {
  Transform world, out;
  GetMeshWorldTransform(s, mesh, frame, &world);
  // The order matters: mesh to world first, then world to object.
  XformMul(&out, &world, &p.fromWorld);
  return out;
}

Vector MeshScaleOf(QilI* s, int mesh) {
  Vector v{1, 1, 1};
  s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Scale);
  return v;
}

}  // namespace

int LinkSelectedVertices(QilI* s, int mesh, ObjRef o, int frame) {
  Projector p;
  if (!SetUp(s, mesh, o, frame, &p)) return 0;
  // Computed once for the whole loop. Moving vertices below does not invalidate it, since it
  // depends on the mesh's transform and not on its vertices.
  const Transform toObject = MeshToObject(s, mesh, frame, p);
  const Vector scale = MeshScaleOf(s, mesh);
  int links = 0;
  bool moved = false;
  for (int i = 0, n = s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices); i < n; ++i) {
    const int v = s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    const Vector c = Apply(toObject, ScaledVertex(s, mesh, v, scale));
    const double w = p.Depth(c);
    // Image divides by both of these, so they are checked before it is called.
    if (!(w > 0) || !(w + p.anamorphic > 0)) continue;
    const Point q = p.Image(c);
    int best = -1;
    double bestDistance = 1e10;
    for (int k = 0, m = s->GetSafeCount(A_OBJ, o.row, ObjF::Trackers); k < m; ++k) {
      const int t = s->GetInt(A_OBJ, o.row, ObjF::Trackers, k);
      Point at;
      if (!TrackerImage(s, p, t, frame, true, &at)) continue;
      const double d = std::hypot(at.x - q.x, at.y - q.y);
      if (d < bestDistance) best = t, bestDistance = d;
    }
    // The tracker's size acts as the reach: with size 0.02 a vertex 0.015 away is linked, one
    // exactly 0.02 away is not.
    if (best < 0 || !(s->GetSize(best, frame) > bestDistance)) continue;
    LinkVertexToTracker(s, mesh, v, best);
    ++links;
    Vector world;
    // Only a solved tracker has a 3-D position to move the vertex to. The limit is a distance in
    // the image, not in the world.
    if (bestDistance > 1e-4 && s->GetInt(A_TRACKER, best, TrkF::SolveState) != 0 &&
        s->GetWorldPos3D(best, frame, &world)) {
      // The call stands left of the ||, so it runs for each such vertex; the other way round, it
      // would be skipped once one had moved.
      moved = SetMeshVertexWorldPos(s, mesh, v, world, frame) || moved;
    }
  }
  if (moved) UpdateMeshBoundingBox(s, mesh);
  return links;
}

int LinkSelectedTrackers(QilI* s, int mesh, ObjRef o, int frame) {
  Projector p;
  if (!SetUp(s, mesh, o, frame, &p)) return 0;
  const int vertices = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (vertices == 0) return 0;
  const Transform toObject = MeshToObject(s, mesh, frame, p);
  const Vector scale = MeshScaleOf(s, mesh);
  // Brings the selection up to date before its count and entries are read.
  s->RefreshSelection();
  int links = 0;
  for (int i = 0, n = s->SelectedCount(); i < n; ++i) {
    const int t = s->GetSelected(i);
    Point at;
    if (!TrackerImage(s, p, t, frame, false, &at)) continue;
    // The search does not stop at a hit, so vertices sharing one image position, even at different
    // depths, are all linked.
    for (int v = 0; v < vertices; ++v) {
      const Vector c = Apply(toObject, ScaledVertex(s, mesh, v, scale));
      const double w = p.Depth(c);
      if (w < 0 || !(w + p.anamorphic > 0)) continue;
      const Point q = p.Image(c);
      // Each axis is tested on its own, so the window is a square. Vertices are only linked here,
      // never moved, and the bounding box needs no update.
      if (std::fabs(q.x - at.x) < 1e-5 && std::fabs(q.y - at.y) < 1e-5) {
        LinkVertexToTracker(s, mesh, v, t);
        ++links;
      }
    }
  }
  return links;
}
