// The mesh's ray, deformation, tracker-link and pin members. Rays are in
// the scene's world axes, unconverted; the distance is the ray parameter, so
// a longer direction gives a proportionally smaller one.
#include <cmath>
#include <cstring>

#include "camview/map3d.h"
#include "geoh/geohweights.h"
#include "geoh/jeoreplace.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshalign.h"
#include "mesh/meshpins.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/meshray.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/meshcalls_pvt.h"
#include "script/meshthing_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "core/base/str.h"
#include "scene/handed.h"

namespace {

// Serves a set of mesh script calls by trying one handler after another on the same MeshCall. A
// handler returns false when the name or arguments are not its own, and true once it has dealt
// with the call, even if it only reported an error. A result goes back through *out, and a handled
// call that leaves *out alone gives the script no value. Scripts count faces, vertices and links
// from 1 while the scene counts from 0, so the handlers convert at this boundary. Where a handler
// needs a frame, a negative one is taken as 0.
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The cast to QilItemThing is made only after both the kind and the exact type name match. Null
// and any other value give -1, which callers treat as "no such row".
int RowOf(TmsRef* v, const char* type) {
  return v && v->Kind() == kTmsObject && Is(v->TypeName(), type) ? static_cast<QilItemThing*>(v)->row : -1;
}

Vector AsVector(TmsRef* v) {
  double p[3] = {0, 0, 0};
  v->GetComponents(p);
  return Vector{p[0], p[1], p[2]};
}

// One ray cast serves all three names; they differ only in how much of the hit is handed back.
bool Rays(MeshCall& m, TmsRef** out) {
  const char* n = m.c.name;
  const bool distance = Is(n, "IntersectDistance"), facet = Is(n, "IntersectFacet"), details = Is(n, "IntersectDetails");
  if (!distance && !facet && !details) return false;
  if (m.c.n < 2 || m.c.n > 3) return false;
  TmsRef* o = m.c.At(0);
  TmsRef* d = m.c.At(1);
  if (!o || !d || o->Kind() != kTmsVector || d->Kind() != kTmsVector) return false;
  // A third argument that is not a QilObj gives -1, the same as leaving it out, and raises no
  // error.
  const int camera = m.c.n == 3 ? RowOf(m.c.At(2), "QilObj") : -1;
  const Vector origin = AsVector(o), direction = AsVector(d);
  const int frame = m.frame < 0 ? 0 : m.frame;
  Vector normal{0, 0, 0};
  int face = -1;
  const double t = IntersectRay(m.s, m.mesh, frame, camera, origin, direction, &normal, &face);
  const bool hit = t >= 0;
  // A miss must differ from every real result: -1 here, since a hit's parameter is 0 or more, and
  // 0 for the facet, since a hit on face 0 is reported as 1.
  if (distance) *out = m.Num(hit ? t : -1);
  else if (facet) *out = m.Num(hit ? face + 1 : 0);
  else {
    // A miss still returns a list, but an empty one, so a script can test its length.
    ListThing* list = NewListThing(m.interp, m.at);
    if (hit) {
      const Vector p{origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
      Vector blended{0, 0, 0};
      // NaN marks the weights as not yet set. The test after GetHitDetails relies on it to tell
      // whether they must still be solved here.
      double w[3] = {NAN, NAN, NAN};
      GetHitDetails(&blended, m.s, m.mesh, face, frame, p, w);
      if (std::isnan(w[0])) {
        // The facet normal came back: the weights from the corners' world
        // positions.
        Face f{0, {0, 0, 0}};
        m.s->Get(DT_FACE, &f, sizeof f, A_MESH, m.mesh, MeshF::Faces, face);
        Vector c[3];
        // The corners are taken at the same frame as the ray, so they lie in the same world space
        // as p, as the barycentric solve needs.
        for (int k = 0; k < 3; ++k) c[k] = GetMeshVertexWorldPos(m.s, m.mesh, f.v[k], frame);
        SolveBarycentric(c[0], c[1], c[2], p, w);
      }
      const double pos[3] = {p.x, p.y, p.z}, nrm[3] = {normal.x, normal.y, normal.z};
      const double smooth[3] = {blended.x, blended.y, blended.z};
      list->AddKeyed("distance", m.Num(t));
      list->AddKeyed("position", NewVectorThing(m.interp, pos, m.at));
      list->AddKeyed("facetNumber", m.Num(face + 1));
      list->AddKeyed("facetNormal", NewVectorThing(m.interp, nrm, m.at));
      list->AddKeyed("interpolatedNormal", NewVectorThing(m.interp, smooth, m.at));
      list->AddKeyed("mixingCoefficients", NewVectorThing(m.interp, w, m.at));
    }
    *out = list;
  }
  return true;
}

// The hit of the ray from the tracker's camera through the tracker at the
// frame; false when the tracker has no valid position there or the ray
// misses.
bool TrackerHit(Tamsel* interp, QilI* s, int mesh, int tracker, int frame, int camera, Vector* hit) {
  const int object = s->GetSafeType(A_TRACKER, tracker, TrkF::Owner) == DT_INT ? s->GetInt(A_TRACKER, tracker, TrkF::Owner) : -1;
  // This camera, found from the tracker's owner, is where the ray starts. The camera parameter is
  // a separate thing that is merely passed on to IntersectRay.
  const int cam = QilCameraRow(interp, object);
  if (cam < 0 || !(s->GetKeyFlags(tracker, frame) & kTrkValid)) return false;
  double x = 0, y = 0;
  s->GetPos2DRaw(tracker, frame, &x, &y, true);
  // The camera's own mapping at the frame, inverted: image coordinates to a
  // direction in the camera's axes (K), then into the world (V).
  Map3DUV map(s);
  ObjRef c{cam};
  // K, V, f and the lens engine are read from the map below, so Setup has to run first.
  map.Setup(nullptr, frame, &c);
  Transform toImage = map.K, fromImage, toWorld;
  // Entries 9 to 11 are the translation. With them cleared, K inverts as a plain 3x3 matrix acting
  // on (u, v, 1).
  for (int k = 9; k < 12; ++k) toImage.m[k] = 0;
  XformInvert(&fromImage, &toImage);
  XformInvert(&toWorld, &map.V);
  // The result is not of unit length; the direction is normalised once, after the turn into the
  // world.
  auto camDir = [&](double u, double v, double out[3]) {
    const double h[3] = {u, v, 1};
    XformApplyRot(out, h, &fromImage);
  };
  double d[3];
  if (map.Is360VR()) {
    // Azimuth and elevation about the camera's forward, right and up.
    double f[3], r[3], u[3];
    // Forward is the direction of the image centre (0, 0). Right and up come from one step along u
    // and one against v, since positive v points down.
    camDir(0, 0, f);
    camDir(1, 0, r);
    camDir(0, -1, u);
    // Subtracting the forward vector leaves just the part due to the step. It must happen before
    // the next loop, which normalises f in place.
    for (int k = 0; k < 3; ++k) r[k] -= f[k], u[k] -= f[k];
    for (double* w : {f, r, u}) {
      const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      for (int k = 0; k < 3 && len > 0; ++k) w[k] /= len;
    }
    // x from -1 to 1 spans a full turn and y from -1 to 1 spans straight up to straight down. For
    // example, x = 0.5, y = 0 gives a = 90 degrees and the direction r; x = 0, y = 1 gives -u.
    const double a = x * M_PI, e = y * M_PI / 2;
    for (int k = 0; k < 3; ++k) d[k] = -std::sin(e) * u[k] + std::cos(e) * std::sin(a) * r[k] + std::cos(e) * std::cos(a) * f[k];
  } else {
    if (map.engine && map.engine->Distorts()) {
      // Undistorted by fixed-point steps on the lens's forward map.
      const double tx = x, ty = y;
      // Each step adds the gap between the target and the distorted guess. With a lens that simply
      // multiplies by 1.1 and a target of 1.1, the guess goes 1.1, 0.99, 1.001 and closes in on 1.
      // There are always 50 steps, with no convergence test.
      for (int k = 0; k < 50; ++k) {
        double px = x, py = y;
        map.engine->Distort(&px, &py, map.f);
        x += tx - px, y += ty - py;
      }
    }
    camDir(x, y, d);
  }
  double w[3];
  XformApplyRot(w, d, &toWorld);
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  // Written as a negated test so that a NaN length is refused along with zero.
  if (!(len > 0)) return false;
  // The inverse of V takes camera space to the world, so its translation is the camera's position.
  const Vector origin{toWorld.m[9], toWorld.m[10], toWorld.m[11]};
  const Vector dir{w[0] / len, w[1] / len, w[2] / len};
  const double t = IntersectRay(s, mesh, frame, camera, origin, dir, nullptr, nullptr);
  if (t < 0) return false;
  *hit = {origin.x + t * dir.x, origin.y + t * dir.y, origin.z + t * dir.z};
  return true;
}

// A ray that misses, or a tracker not valid at the frame, still counts as handled and gives no
// value. A bad tracker argument instead makes the call unrecognised.
bool Tracker(MeshCall& m, TmsRef** out) {
  if (!Is(m.c.name, "IntersectTracker") || m.c.n < 1 || m.c.n > 2) return false;
  const int tracker = RowOf(m.c.At(0), "QilTrk");
  if (tracker < 0 || tracker >= m.s->GetSafeCount(A_TRACKER)) return false;
  const int camera = m.c.n == 2 ? RowOf(m.c.At(1), "QilObj") : -1;
  Vector hit{};
  if (TrackerHit(m.interp, m.s, m.mesh, tracker, m.frame < 0 ? 0 : m.frame, camera, &hit)) {
    const double p[3] = {hit.x, hit.y, hit.z};
    *out = NewVectorThing(m.interp, p, m.at);
  }
  return true;
}

// The index counts from 0 and is not checked here; Links tests the range before calling.
VertexTrackerLink LinkAt(QilI* s, int mesh, int i) {
  VertexTrackerLink l{0, 0, -1};
  s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, mesh, MeshF::TrackerLinks, i);
  return l;
}

bool Links(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
  const char* n = m.c.name;
  const int links = MeshListCount(s, m.mesh, MeshF::TrackerLinks);
  if (m.c.Is("NVLinks", 0)) {
    *out = m.Num(links);
    return true;
  }
  if (m.c.Is("DeleteVLinks", 0)) {
    DeleteAllLinks(s, m.mesh);
    return true;
  }
  if ((m.c.Is("VLinkVtx", 1) || m.c.Is("VLinkTrk", 1)) && m.c.At(0)) {
    const int i = m.c.Int(0);
    // With 3 links, 1 to 3 are accepted and read entries 0 to 2. The error path returns true so
    // that no later handler tries the call.
    if (i < 1 || i > links) {
      m.interp->ExecError("link index out of range", m.ownLine);
      return true;
    }
    const VertexTrackerLink l = LinkAt(s, m.mesh, i - 1);
    // A link whose tracker row is outside the tracker table yields no value instead of an object
    // for a missing row.
    if (Is(n, "VLinkVtx")) *out = m.Num(l.vertex + 1);
    else if (l.tracker >= 0 && l.tracker < s->GetSafeCount(A_TRACKER)) *out = new QilTrkThing(m.interp, m.at, l.tracker);
    return true;
  }
  const bool find = m.c.Is("TrkVLink", 2), add = m.c.Is("AddVLink", 2);
  if ((!find && !add) || !m.c.At(0)) return false;
  // The second argument is a shot when finding and a tracker when adding, so both the type name
  // and the table it is checked against depend on the call.
  const int other = RowOf(m.c.At(1), find ? "QilShot" : "QilTrk");
  if (other < 0 || other >= s->GetSafeCount(find ? A_SHOT : A_TRACKER)) return false;
  const int v = m.c.Int(0);
  if (v < 1 || v > m.Vertices()) {
    m.interp->ExecError("vertex index out of range", m.ownLine);
    return true;
  }
  if (add) {
    LinkVertexToTracker(s, m.mesh, v - 1, other);
    return true;
  }
  // The shot picks which linked tracker is wanted for the vertex; a negative answer leaves the
  // result empty.
  const int tracker = FindLinkedTracker(s, m.mesh, v - 1, other);
  if (tracker >= 0) *out = new QilTrkThing(m.interp, m.at, tracker);
  return true;
}

// Placing the mesh by its links.
bool Placing(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
  const char* n = m.c.name;
  const bool plain = Is(n, "AlignViaLinks"), uniform = Is(n, "AlignViaLinksUniform"), scaled = Is(n, "AlignViaLinksScaled");
  if ((plain || uniform || scaled) && m.c.n == 0) {
    Str message;
    // The scaled form sets both flags, the uniform form one and the plain form none.
    const int options = plain ? 0 : uniform ? kAlignUniformScale : kAlignUniformScale | kAlignAxisScale;
    AlignMeshViaLinks(s, m.mesh, m.frame < 0 ? 0 : m.frame, &message, options, -1);
    *out = NewStringThing(m.interp, message.Text(), m.at);
    return true;
  }
  if (!Is(n, "UpdateVerticesFromLinks") || m.c.n > 1) return false;
  int shot = -1;
  if (m.c.n == 1) {
    TmsRef* a = m.c.At(0);
    shot = RowOf(a, "QilShot");
    // A camera or object may stand in for its shot. The two RowOf calls cannot both succeed, so an
    // argument of neither type leaves shot at -1 and reaches the error below.
    if (const int obj = RowOf(a, "QilObj"); obj >= 0 && obj < s->GetSafeCount(A_OBJ))
      shot = s->GetInt(A_OBJ, obj, ObjF::Shot);
    if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) {
      m.interp->ExecError("Bad UpdateVerticesFromLinks arguments", m.ownLine);
      return true;
    }
  }
  UpdateMeshVerticesFromLinks(s, m.mesh, m.frame < 0 ? 0 : m.frame, shot);
  // Without the flush, drawing caches could go on showing the vertices from before the update.
  FlushMeshGLCaches(s);
  return true;
}

// The mesh as drawn at the frame, from a drawing-cache entry of its own.
bool Deformed(MeshCall& m, TmsRef** out) {
  const char* n = m.c.name;
  const bool us = Is(n, "DeformedUS") || Is(n, "DeformedUSNormals");
  const bool normals = Is(n, "DeformedNormals") || Is(n, "DeformedUSNormals");
  if (m.c.n != 0 || (!us && !normals && !Is(n, "Deformed"))) return false;
  GMCache cache(m.s, m.mesh, m.frame < 0 ? 0 : m.frame);
  // Fills the arrays and count read below, so it must come before them; normals are requested only
  // when they will be returned.
  cache.UpdateVertices(normals);
  Transform toInternal, toScript;
  GetAxisModeTransform(m.s, &toInternal, &toScript, m.interp->ScriptAxisMode());
  const double* k = cache.scale;
  ListThing* list = NewListThing(m.interp, m.at);
  list->ReserveElements(cache.vertexCount);
  for (int i = 0; i < cache.vertexCount; ++i) {
    // This preset is what every vertex gets when normals are wanted but the cache has none.
    double v[3] = {0, 0, 1};
    if (!normals) {
      cache.GetVertex(i, v);
      // Divides the scale back out axis by axis: 6 at scale 2 becomes 3. A zero scale leaves the
      // component as it is.
      if (us)
        for (int j = 0; j < 3; ++j) v[j] = k[j] != 0 ? v[j] / k[j] : v[j];
    } else if (cache.vertexNormals) {
      for (int j = 0; j < 3; ++j) v[j] = cache.vertexNormals[3 * i + j];
      if (us) {
        // A normal scales by the cofactors: a factor is 1 where its product
        // is 0.
        const double f[3] = {k[1] * k[2], k[0] * k[2], k[0] * k[1]};
        double len = 0;
        // At scale (2, 1, 1) the factors are (1, 2, 2), so (0.6, 0.8, 0) becomes (0.6, 0.4, 0)
        // and, at unit length, about (0.83, 0.55, 0).
        for (int j = 0; j < 3; ++j) v[j] /= f[j] != 0 ? f[j] : 1, len += v[j] * v[j];
        len = std::sqrt(len);
        if (len > 0)
          for (double& x : v) x /= len;
      }
    }
    // The scale belongs to the scene's axes, so it has to be divided out before this turn into the
    // script's axes.
    XformApplyRot(v, v, &toScript);
    list->AddKeyed(nullptr, NewVectorThing(m.interp, v, m.at));
  }
  *out = list;
  return true;
}

// GeoVertexWeights(v): each object bound to the mesh that weights vertex v,
// by name: its weight (1 where the object keeps no weights).
bool GeoWeights(MeshCall& m, TmsRef** out) {
  if (!m.c.Is("GeoVertexWeights", 1) || !m.c.Number(0)) return false;
  QilI* s = m.s;
  const int vertex = m.c.Int(0) - 1;
  ListThing* list = NewListThing(m.interp, m.at);
  *out = list;
  const int parent = s->GetSafeType(A_MESH, m.mesh, MeshF::Parent) == DT_INT ? s->GetInt(A_MESH, m.mesh, MeshF::Parent) : -1;
  // The list is already in *out, so a mesh without a parent or a vertex number below 1 gives an
  // empty list, not an error.
  if (parent < 0 || vertex < 0) return true;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_MESH, m.mesh, MeshF::UniqueId);
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n; ++o) {
    int64_t bound = 0;
    if (s->GetSafeType(A_OBJ, o, ObjF::GeoHMeshId) == DT_LONG) s->Get(DT_LONG, &bound, sizeof bound, A_OBJ, o, ObjF::GeoHMeshId);
    // Objects are matched to the mesh by unique id. The position found is within the object's own
    // vertex list, and the same position indexes its weights.
    const int at = bound == id ? FindGeoHVertex(s, ObjRef{o}, vertex, nullptr) : -1;
    if (at < 0) continue;
    float w = 1;
    // Weights are read only when they pair one to one with the vertices; otherwise w stays 1.
    if (s->GetSafeCount(A_OBJ, o, ObjF::GeoHWeights) == s->GetSafeCount(A_OBJ, o, ObjF::GeoHVertices))
      s->Get(DT_FLOAT, &w, sizeof w, A_OBJ, o, ObjF::GeoHWeights, at);
    Str name;
    if (s->GetSafeType(A_OBJ, o, ObjF::Name) == DT_STR) s->GetString(&name, A_OBJ, o, ObjF::Name);
    list->AddKeyed(name.Text(), m.Num(w));
  }
  return true;
}

// GeoHReplace(other mesh, tolerance): the other mesh takes this one's place
// in its rig with the weights carried over by position.
bool GeoReplace(MeshCall& m) {
  if (!m.c.Is("GeoHReplace", 2) || !m.c.Number(1)) return false;
  const int other = RowOf(m.c.At(0), "QilMesh");
  // An unusable mesh is reported as an error, while a second argument that fails the Number test
  // makes the call unrecognised.
  if (other < 0 || other >= m.s->GetSafeCount(A_MESH)) {
    m.interp->ExecError("GeoHReplace needs a mesh", m.ownLine);
    return true;
  }
  ReplaceGeoHMesh(m.s, m.mesh, other, m.c.At(1)->ToDouble());
  return true;
}

// CheckGeoHWeights(): the rig's weights over this mesh made to sum to 1 at
// every vertex; how many vertices changed, -1 when no rig holds the mesh.
bool CheckWeights(MeshCall& m, TmsRef** out) {
  if (!m.c.Is("CheckGeoHWeights", 0)) return false;
  *out = m.Num(NormalizeGeoHWeights(m.s, m.mesh, 0));
  return true;
}

// ClearPins(): no pins, shot or frame. RunPin(): the mesh fitted to its
// pins (a locked mesh refuses).
bool Pins(MeshCall& m) {
  if (m.c.Is("RunPin", 0)) {
    RunMeshPins(m.s, m.mesh);
    return true;
  }
  if (!m.c.Is("ClearPins", 0)) return false;
  QilI* s = m.s;
  DeleteMeshPins(s, m.mesh, -1);
  // The pin shot is held as a unique id, where 0 means none, but the pin frame uses -1 because 0
  // is a real frame.
  const int64_t none = 0;
  s->Set(DT_LONG, &none, sizeof none, A_MESH, m.mesh, MeshF::PinShot);
  s->SetInt(-1, A_MESH, m.mesh, MeshF::PinFrame);
  return true;
}

}  // namespace

// Stops at the first handler that returns true. False means that no handler accepted the name with
// these arguments. The handlers' names do not overlap, so their order does not change the result.
bool MeshRayCalls(MeshCall& m, TmsRef** out) {
  return Rays(m, out) || Tracker(m, out) || Links(m, out) || Placing(m, out) || Deformed(m, out) || GeoWeights(m, out) ||
         GeoReplace(m) || CheckWeights(m, out) || Pins(m);
}
