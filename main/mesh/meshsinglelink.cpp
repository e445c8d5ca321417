/*
 * Ties mesh vertices to solved trackers by changing the mesh's transform, its faces or just its
 * link rows. Each entry point writes to the scene only after the checks that can refuse. Aligning
 * picks its method from the number of single-tracker links already held; it works through the
 * mesh's scale and world transform and reads vertex positions again after a change, because the
 * earlier ones are stale. Punching casts a ray, replaces the face it hits by three and gives the
 * new vertex blended attributes. Links over three vertices store weights from SolveBarycentric.
 */
#include "mesh/meshsinglelink.h"

#include <algorithm>
#include <cmath>

#include "core/base/str.h"
#include "core/transform.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/meshray.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

namespace {

constexpr char kTooClose[] = "The vertex and its trackers are too close together for this operation";

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Add(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Mul(const Vector& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }

// Lengths below this share of the scene's scale count as nothing.
bool Tiny(double length, double scale) { return !(length > 1e-12 * std::max(1.0, scale)); }

// The index and the stored type are tested before the value is read, so a tracker outside the list
// or without an integer state counts as unsolved.
bool Solved(QilI* s, int tracker) {
  return tracker >= 0 && tracker < s->GetSafeCount(A_TRACKER) && s->GetSafeType(A_TRACKER, tracker, TrkF::SolveState) == DT_INT &&
         s->GetInt(A_TRACKER, tracker, TrkF::SolveState) != 0;
}

// Gives -1 when the owner is not an existing object row. The tracker index is not tested here, so
// callers pass one that Solved has accepted.
int ShotOfTracker(QilI* s, int tracker) {
  const int owner = s->GetInt(A_TRACKER, tracker, TrkF::Owner);
  return owner >= 0 && owner < s->GetSafeCount(A_OBJ) ? s->GetInt(A_OBJ, owner, ObjF::Shot) : -1;
}

VertexTrackerLink LinkAt(QilI* s, int mesh, int i) {
  VertexTrackerLink l{};
  s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, mesh, MeshF::TrackerLinks, i);
  return l;
}

// The rotation (p·M) turning unit u onto unit b about the unit axis n
// perpendicular to both: the frame (u, n, u×n) taken to (b, n, b×n).
Transform TurnAbout(const Vector& u, const Vector& b, const Vector& n, const Vector& centre) {
  const Vector f1[3] = {u, n, Cross(u, n)}, f2[3] = {b, n, Cross(b, n)};
  Transform t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // Summing over the three axis pairs splits a row vector along f1 and rebuilds it on f2. With
      // u = (1, 0, 0), b = (0, 1, 0) and n = (0, 0, 1) the rows come out as (0, 1, 0), (-1, 0, 0)
      // and (0, 0, 1), a quarter turn taking x to y.
      for (int k = 0; k < 3; ++k) sum += (&f1[k].x)[i] * (&f2[k].x)[j];
      t.m[3 * i + j] = sum;
    }
  double turned[3];
  // The translation is the centre less its rotated self, so the centre maps to itself and whatever
  // was placed there stays put.
  XformApplyRot(turned, &centre.x, &t);
  t.m[9] = centre.x - turned[0], t.m[10] = centre.y - turned[1], t.m[11] = centre.z - turned[2];
  return t;
}

// u onto b for two unit directions: about their common normal, none when
// they agree, a half turn about an axis across u when they are opposite.
Transform TurnOnto(const Vector& u, const Vector& b, const Vector& centre) {
  Vector n = Cross(u, b);
  if (Tiny(Length(n), 1)) {
    if (Dot(u, b) > 0) return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    // The cross product is near zero here and gives no axis. Crossing u with x works while |u.x| <
    // 0.9, as the result is then longer than 0.43; nearer to x, the y axis is used instead.
    n = Cross(u, std::fabs(u.x) < 0.9 ? Vector{1, 0, 0} : Vector{0, 1, 0});
  }
  return TurnAbout(u, b, Mul(n, 1 / Length(n)), centre);
}

// With row vectors the product applies the mesh's present placing first and the extra transform
// after it, so that transform is expressed in world coordinates.
void Follow(QilI* s, int mesh, int frame, const Transform& then) {
  Transform w;
  GetMeshWorldTransform(s, mesh, frame, &w);
  XformMul(&w, &w, &then);
  SetMeshWorldTransform(s, mesh, frame, w);
}

bool Fail(Str* message, const char* text) {
  message->Set(text);
  return false;
}

}  // namespace

bool AlignMeshByLinking(QilI* s, int mesh, int tracker, int frame, Str* message) {
  // Cleared at the start so that a success leaves no earlier text behind.
  message->Empty();
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return Fail(message, "Must have set an edit mesh");
  // The moves would be refused while the link was still recorded.
  if (IsMeshLocked(s, mesh)) return Fail(message, kLockedText);
  if (tracker < 0 || tracker >= s->GetSafeCount(A_TRACKER)) return Fail(message, "Needs to be exactly one tracker selected");
  if (s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices) != 1) return Fail(message, "Needs to be exactly one vertex selected");
  const int k = s->GetSafeCount(A_MESH, mesh, MeshF::TrackerLinks);
  if (k >= 3) return Fail(message, "Too many existing single-tracker links on this mesh for this operation");
  if (!Solved(s, tracker)) return Fail(message, "The tracker must already be solved for this operation");
  const int x = s->GetInt(A_MESH, mesh, MeshF::SelVertices, 0);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (x < 0 || x >= nv) return Fail(message, "Needs to be exactly one vertex selected");
  const int shot = ShotOfTracker(s, tracker);
  for (int i = 0; i < k; ++i) {
    const VertexTrackerLink l = LinkAt(s, mesh, i);
    if (l.shot == shot && l.vertex == x && l.tracker >= 0) return Fail(message, "The vertex is already linked, remove that link");
  }
  for (int i = 0; i < k; ++i)
    if (LinkAt(s, mesh, i).tracker == tracker) return Fail(message, "The tracker is already linked, remove that link");
  // Two entries are enough, since three or more links were refused above. Both anchors are checked
  // before anything moves, as their vertices index the mesh below.
  VertexTrackerLink anchor[2] = {};
  for (int i = 0; i < k; ++i) {
    anchor[i] = LinkAt(s, mesh, i);
    if (!Solved(s, anchor[i].tracker) || anchor[i].vertex < 0 || anchor[i].vertex >= nv)
      return Fail(message, "The linked tracker must already be solved for this operation");
  }
  Vector T{}, T1{};
  s->GetWorldPos3D(tracker, frame, &T);
  const Vector V = GetMeshVertexWorldPos(s, mesh, x, frame);
  if (k == 0) {
    Transform w;
    GetMeshWorldTransform(s, mesh, frame, &w);
    w.m[9] += T.x - V.x, w.m[10] += T.y - V.y, w.m[11] += T.z - V.z;
    SetMeshWorldTransform(s, mesh, frame, w);
    LinkVertexToTracker(s, mesh, x, tracker);
    return true;
  }
  s->GetWorldPos3D(anchor[0].tracker, frame, &T1);
  // Scales the tolerance of Tiny with the distance from the world origin: at 500 units, lengths up
  // to 5e-10 count as nothing.
  const double size = std::max(Length(T), Length(V));
  if (k == 1) {
    const Vector V1 = GetMeshVertexWorldPos(s, mesh, anchor[0].vertex, frame);
    const double have = Length(Sub(V, V1)), want = Length(Sub(T, T1));
    if (Tiny(have, size) || Tiny(want, size)) return Fail(message, kTooClose);
    // One ratio for all three axes keeps the mesh's proportions. With the vertices 2 apart and the
    // trackers 3 apart it is 1.5, and a scale of (1, 1, 2) becomes (1.5, 1.5, 3).
    const double ratio = want / have;
    Vector sc{1, 1, 1};
    if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &sc, sizeof sc, A_MESH, mesh, MeshF::Scale);
    const double scaled[3] = {sc.x * ratio, sc.y * ratio, sc.z * ratio};
    SetMeshScale(s, mesh, scaled);
    // Scaling can shift the anchor vertex, so it is measured again and moved back onto its tracker
    // before the turn, whose centre is that tracker.
    const Vector moved = GetMeshVertexWorldPos(s, mesh, anchor[0].vertex, frame);
    Transform w;
    GetMeshWorldTransform(s, mesh, frame, &w);
    w.m[9] += T1.x - moved.x, w.m[10] += T1.y - moved.y, w.m[11] += T1.z - moved.z;
    SetMeshWorldTransform(s, mesh, frame, w);
    const Vector P1 = GetMeshVertexWorldPos(s, mesh, anchor[0].vertex, frame);
    const Vector P = GetMeshVertexWorldPos(s, mesh, x, frame);
    const Vector u = Sub(P, P1), b = Sub(T, T1);
    // The two distances now agree and the anchor sits on T1, so matching the direction alone
    // brings the selected vertex onto its tracker without moving the anchor.
    Follow(s, mesh, frame, TurnOnto(Mul(u, 1 / Length(u)), Mul(b, 1 / Length(b)), T1));
    LinkVertexToTracker(s, mesh, x, tracker);
    return true;
  }
  // Two anchors: a turn about the line from the first tracker through the
  // second vertex, then a link to the triangle of the three vertices.
  const Vector V2 = GetMeshVertexWorldPos(s, mesh, anchor[1].vertex, frame);
  Vector a = Sub(V2, T1);
  if (Tiny(Length(a), size)) return Fail(message, kTooClose);
  a = Mul(a, 1 / Length(a));
  const Vector from = Sub(V, T1), to = Sub(T, T1);
  // Removes the part along the axis, which the turn cannot change, leaving the directions across
  // it. For a = (0, 0, 1), from = (2, 0, 5) gives u = (2, 0, 0). A point on the axis has no such
  // direction and is refused next.
  const Vector u = Sub(from, Mul(a, Dot(from, a))), b = Sub(to, Mul(a, Dot(to, a)));
  if (Tiny(Length(u), size) || Tiny(Length(b), size)) return Fail(message, kTooClose);
  const Vector un = Mul(u, 1 / Length(u)), bn = Mul(b, 1 / Length(b));
  Follow(s, mesh, frame, TurnAbout(un, bn, a, T1));
  const Vector P1 = GetMeshVertexWorldPos(s, mesh, anchor[0].vertex, frame);
  const Vector P2 = GetMeshVertexWorldPos(s, mesh, anchor[1].vertex, frame);
  const Vector Px = GetMeshVertexWorldPos(s, mesh, x, frame);
  double w[3];
  // The turn brings the vertex to the tracker's side of the axis but does not match its distance
  // or its place along the axis. The tracker is therefore kept as weights on the three vertices,
  // taken from their positions after the turn.
  SolveBarycentric(P1, P2, Px, T, w);
  TripleLink link{tracker, shot, {anchor[0].vertex, anchor[1].vertex, x}, static_cast<float>(w[0]),
                  static_cast<float>(w[1]), static_cast<float>(w[2])};
  s->Set(DT_TRIPLELINK, &link, sizeof link, A_MESH, mesh, MeshF::TripleLinks, s->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks));
  return true;
}

bool PunchTrackerIntoMesh(QilI* s, int mesh, int tracker, int frame) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH) || !Solved(s, tracker)) return false;
  Vector T{};
  if (!s->GetWorldPos3D(tracker, frame, &T)) return false;
  const ObjRef o{s->GetInt(A_TRACKER, tracker, TrkF::Owner)};
  OldTransformKey pose{};
  s->GetObjPose(o, frame, &pose, kPathSolvedElseSeed);
  const Vector O{pose.xform.m[9], pose.xform.m[10], pose.xform.m[11]};
  Vector target{};
  s->AnamorphicAdjustVector(&target, o, frame, T);
  Vector d = Sub(target, O);
  if (Tiny(Length(d), Length(T))) return false;
  d = Mul(d, 1 / Length(d));
  Vector worldNormal{};
  int h = -1;
  const double t = IntersectRay(s, mesh, frame, o.row, O, d, &worldNormal, &h);
  if (t == -1.0 || h < 0) return false;
  Face face{};
  s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, h);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  for (int i = 0; i < 3; ++i)
    if (face.v[i] < 0 || face.v[i] >= nv) return false;
  // The weights first: a face they cannot be found on stays as it was.
  Vector H{};
  // The weights belong to H, where the ray meets the face, and not to T, which may lie in front of
  // the face or behind it.
  s->AnamorphicAdjustPoint(&H, o, frame, Add(O, Mul(d, t)));
  const int p = face.v[0], q = face.v[1], r = face.v[2];
  double w[3];
  if (!SolveBarycentric(GetMeshVertexWorldPos(s, mesh, p, frame), GetMeshVertexWorldPos(s, mesh, q, frame),
                        GetMeshVertexWorldPos(s, mesh, r, frame), H, w))
    return false;
  // The normal is stored in the mesh's own coordinates: the face's, from
  // its stored corners, not the world one the ray reports.
  Vector corner[3];
  for (int i = 0; i < 3; ++i) s->Get(DT_VECTOR, &corner[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, face.v[i]);
  Vector normal = Cross(Sub(corner[1], corner[0]), Sub(corner[2], corner[0]));
  const double nlen = Length(normal);
  // A zero cross product has no direction, so a fixed unit vector stands in and the division is
  // avoided.
  normal = nlen > 0 ? Mul(normal, 1 / nlen) : Vector{0, 0, 1};
  DeleteMeshFace(s, mesh, h);
  // The old vertex count is the index just past the end, so writing there appends the new vertex.
  // This relies on DeleteMeshFace leaving the vertex list alone.
  const int g = nv;
  SetMeshVertexWorldPos(s, mesh, g, T, frame);
  UpdateMeshBoundingBox(s, mesh);
  if (s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) > 0) {
    Point tp[3], tg{0, 0};
    for (int i = 0; i < 3; ++i) {
      tp[i] = Point{0, 0};
      // A corner beyond the end of the coordinate list counts as (0, 0). Weights 0.5, 0.25, 0.25
      // on (0, 0), (1, 0), (0, 1) give (0.25, 0.25).
      if (face.v[i] < s->GetCount(A_MESH, mesh, MeshF::TexCoords))
        s->Get(DT_POINT, &tp[i], sizeof(Point), A_MESH, mesh, MeshF::TexCoords, face.v[i]);
      tg.x += w[i] * tp[i].x, tg.y += w[i] * tp[i].y;
    }
    s->Set(DT_POINT, &tg, sizeof tg, A_MESH, mesh, MeshF::TexCoords, g);
    UpdateMeshTexCoordBounds(s, mesh);
  }
  if (s->GetSafeCount(A_MESH, mesh, MeshF::VertexColors) > 0) {
    const int n = s->GetCount(A_MESH, mesh, MeshF::VertexColors);
    int c[3];
    for (int i = 0; i < 3; ++i) c[i] = face.v[i] < n ? s->GetInt(A_MESH, mesh, MeshF::VertexColors, face.v[i]) : 0;
    int mixed = 0;
    for (int byte = 0; byte < 3; ++byte) {
      double sum = 0;
      // The three low bytes are mixed one at a time so that no channel carries into the next.
      // Weights 0.5, 0.5 and 0 on bytes 255, 0 and 0 sum to 127.5, which rounds to 128 in the
      // default mode. The top byte ends as zero.
      for (int i = 0; i < 3; ++i) sum += w[i] * ((c[i] >> (8 * byte)) & 0xFF);
      mixed |= (static_cast<int>(std::nearbyint(sum)) & 0xFF) << (8 * byte);
    }
    s->SetInt(mixed, A_MESH, mesh, MeshF::VertexColors, g);
  }
  if (s->GetSafeCount(A_MESH, mesh, MeshF::Normals) > 0) s->Set(DT_VECTOR, &normal, sizeof normal, A_MESH, mesh, MeshF::Normals, g);
  // Counted after the deletion, so the three parts follow the remaining faces without a gap.
  const int nf = s->GetCount(A_MESH, mesh, MeshF::Faces);
  // Each part keeps one edge of the old face in its old direction, p to q, q to r, r to p, so the
  // winding is unchanged.
  const Face parts[3] = {{7, {g, p, q}}, {7, {g, q, r}}, {7, {g, r, p}}};
  for (int i = 0; i < 3; ++i) s->Set(DT_FACE, &parts[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, nf + i);
  ClearMeshVertexSelection(s, mesh);
  SetMeshVertexSelected(s, mesh, g, true);
  if (s->GetSafeCount(A_MESH, mesh, MeshF::TrackerLinks) > 0) LinkVertexToTracker(s, mesh, g, tracker);
  return true;
}

bool LinkTrackerToCard(QilI* s, int mesh, int tracker, int frame) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH) || !Solved(s, tracker)) return false;
  Vector T{};
  if (!s->GetWorldPos3D(tracker, frame, &T)) return false;
  Vector seg{0, 0, 0};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Divisions) == DT_VECTOR) s->Get(DT_VECTOR, &seg, sizeof seg, A_MESH, mesh, MeshF::Divisions);
  const double nx = std::nearbyint(seg.x), ny = std::nearbyint(seg.y);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  // The third corner has the highest index, so one comparison covers all three. With nx = 4 and ny
  // = 3 the corners are 0, 4 and 15, which needs at least 16 vertices. Working in double avoids
  // integer overflow, and the negated form also refuses NaN.
  if (!(nx >= 1 && ny >= 1 && ny * (nx + 1) < nv)) return false;
  const int corner[3] = {0, static_cast<int>(nx), static_cast<int>(ny * (nx + 1))};
  double w[3];
  SolveBarycentric(GetMeshVertexWorldPos(s, mesh, corner[0], frame), GetMeshVertexWorldPos(s, mesh, corner[1], frame),
                   GetMeshVertexWorldPos(s, mesh, corner[2], frame), T, w);
  const TripleLink link{tracker, ShotOfTracker(s, tracker), {corner[0], corner[1], corner[2]}, static_cast<float>(w[0]),
                        static_cast<float>(w[1]), static_cast<float>(w[2])};
  s->Set(DT_TRIPLELINK, &link, sizeof link, A_MESH, mesh, MeshF::TripleLinks, s->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks));
  return true;
}
