/*
 * Derives boxes, texture bounds and vertex positions from a mesh's stored lists, and rewrites
 * those lists when the geometry is cleared or its pivot moves. A stored vertex reaches the world
 * by the mesh scale first and the world transform second; the way back subtracts the translation,
 * applies the inverse matrix and then the inverse scale. The bounding box is stored data that goes
 * stale when vertices change, and the pivot move reads it for snapping, so it must be current by
 * then. Where a function tells the drawing cache of a change, it does so after writing the lists.
 */
#include "mesh/data/meshgeom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshscratch.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

int Count(Scene* db, int mesh, int field) { return db->GetSafeCount(A_MESH, mesh, field); }

Vector VertexAt(Scene* db, int mesh, int i) {
  Vector v;
  db->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
  return v;
}

Vector ScaleOf(Scene* db, int mesh) {
  Vector s{1, 1, 1};
  db->Get(DT_VECTOR, &s, sizeof s, A_MESH, mesh, MeshF::Scale);
  return s;
}

// Zero maps to zero so that a mesh flattened by a zero scale gets coordinate 0 on that axis
// instead of infinity or NaN.
double Inv(double x) { return x != 0 ? 1 / x : 0; }
Vector Mul(const Vector& a, const Vector& b) { return Vector{a.x * b.x, a.y * b.y, a.z * b.z}; }
Vector InvScale(const Vector& s) { return Vector{Inv(s.x), Inv(s.y), Inv(s.z)}; }

// p·M + t, and p·M.
Vector Apply(const Transform& x, const Vector& p) {
  // Points are row vectors: m[0..2], m[3..5] and m[6..8] are the images of the x, y and z axes,
  // and m[9..11] is the translation.
  return Vector{p.x * x.m[0] + p.y * x.m[3] + p.z * x.m[6] + x.m[9], p.x * x.m[1] + p.y * x.m[4] + p.z * x.m[7] + x.m[10],
                p.x * x.m[2] + p.y * x.m[5] + p.z * x.m[8] + x.m[11]};
}
Vector Rotate(const Transform& x, const Vector& p) {
  return Vector{p.x * x.m[0] + p.y * x.m[3] + p.z * x.m[6], p.x * x.m[1] + p.y * x.m[4] + p.z * x.m[7],
                p.x * x.m[2] + p.y * x.m[5] + p.z * x.m[8]};
}
Transform MatrixInverse(const Transform& x) {
  Transform m = x;
  // Callers subtract the translation themselves and pass the result to Rotate, so only the 3x3
  // part is to be inverted here.
  m.m[9] = m.m[10] = m.m[11] = 0;
  Transform inv;
  XformInvert(&inv, &m);
  return inv;
}

void DeleteAll(Scene* db, int mesh, int field) {
  const int n = Count(db, mesh, field);
  if (n > 0) db->Delete(n, A_MESH, mesh, field, 0);
}

// The result tells whether there was anything to delete, which lets callers skip the cache or map
// update for a list that was already empty.
bool DeleteIfAny(Scene* db, int mesh, int field) {
  if (Count(db, mesh, field) == 0) return false;
  DeleteAll(db, mesh, field);
  return true;
}

void StoreBox(Scene* db, int mesh, const Vector& lo, const Vector& hi) {
  db->Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  db->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
}

void Grow(Vector* lo, Vector* hi, const Vector& v) {
  // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not spoil the
  // box.
  lo->x = std::fmin(lo->x, v.x), lo->y = std::fmin(lo->y, v.y), lo->z = std::fmin(lo->z, v.z);
  hi->x = std::fmax(hi->x, v.x), hi->y = std::fmax(hi->y, v.y), hi->z = std::fmax(hi->z, v.z);
}

// A list of vectors replaced in one step (one undo record).
void PutVectors(Scene* db, int mesh, int field, const std::vector<Vector>& values) {
  const Vector zero{0, 0, 0};
  auto* l = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  l->ReserveElems(static_cast<int>(values.size()));
  // Padding makes the entries exist, so that the loop can write straight into them. The list joins
  // the scene only after it is filled.
  l->PadToCount(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) *reinterpret_cast<Vector*>(l->Elem(static_cast<int>(i))) = values[i];
  db->PutNode(l, A_MESH, mesh, field);
}

std::vector<Vector> Vertices(Scene* db, int mesh) {
  std::vector<Vector> v(Count(db, mesh, MeshF::Vertices));
  for (size_t i = 0; i < v.size(); ++i) v[i] = VertexAt(db, mesh, static_cast<int>(i));
  return v;
}

bool HasOneEach(Scene* db, int mesh, int field) {
  const int n = Count(db, mesh, field);
  // An empty list never qualifies, not even on a mesh without vertices. The answer depends on the
  // current vertex count, so ask before changing that count.
  return n > 0 && n == Count(db, mesh, MeshF::Vertices);
}

int LargestPlusOne(Scene* db, int mesh, int field) {
  if (!HasOneEach(db, mesh, field)) return 0;
  int top = -1;
  for (int i = 0, n = Count(db, mesh, field); i < n; ++i) top = std::max(top, db->GetInt(A_MESH, mesh, field, i));
  // Entries 4, 0, 2 give 5, gaps included; a list holding only -1 gives 0.
  return top + 1;
}

// A vertex appended at the end takes the per-vertex lists along, so they
// keep one entry per vertex (the original numbers only where they had).
void AppendVertex(Scene* db, int mesh, const Vector& v) {
  const int n = Count(db, mesh, MeshF::Vertices);
  for (int field : {MeshF::Normals, MeshF::TexCoords, MeshF::VertexColors})
    if (Count(db, mesh, field) > 0) db->Insert(1, A_MESH, mesh, field, n);
  for (int field : {MeshF::SourceVertices, MeshF::SourceNormals, MeshF::SourceTexCoords})
    if (HasOneEach(db, mesh, field)) db->Insert(1, A_MESH, mesh, field, n);
  // The vertex goes in last. HasOneEach above compares with the vertex count, and with 8 numbers
  // against 9 vertices it would fail and leave the original numbers one entry short.
  db->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, n);
}

// The three angles of a rotation matrix, for telling a turn from a move.
bool HasRotation(const Transform& d) {
  const double* m = d.m;
  // This is the size of the cosine of the middle angle. Near zero the outer two angles turn about
  // the same axis and cannot be told apart, so the branch below sets one to 0 and gives the whole
  // turn to the other.
  const double c = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  double x, y, z;
  if (c < 1e-8) {
    x = 0, y = std::atan2(-m[2], 0.0), z = std::atan2(-m[3], m[4]);
  } else {
    x = std::atan2(m[5], m[8]), y = std::atan2(-m[2], c), z = std::atan2(m[1], m[0]);
  }
  // The tolerance, in radians, absorbs the rounding left by multiplying a transform with an
  // inverse. A turn of 0.001 degrees is about 1.7e-5 and still counts.
  return std::sqrt(x * x + y * y + z * z) > 1e-6;
}

void Normalise(Vector* v) {
  const double len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // A zero vector is left as it is instead of being divided by zero.
  if (len > 0) v->x /= len, v->y /= len, v->z /= len;
}

void TurnPivot(QilI* s, int mesh, const Transform& d, const Vector& S) {
  const Vector Si = InvScale(S);
  std::vector<Vector> v = Vertices(s, mesh);
  Vector lo{kFloatMax, kFloatMax, kFloatMax}, hi{-kFloatMax, -kFloatMax, -kFloatMax};
  for (Vector& p : v) {
    // With d = W·pivot^-1, the new vertex scaled by S and carried by the pivot gives (v o S)·W
    // again, as the two scales and the pivot with its inverse cancel. That keeps the world
    // position, except that an axis with zero scale ends up at 0.
    p = Mul(Apply(d, Mul(p, S)), Si);
    Grow(&lo, &hi, p);
  }
  PutVectors(s, mesh, MeshF::Vertices, v);
  if (Count(s, mesh, MeshF::Normals) > 0) {
    // One normal per vertex (the row rules), so this rewrites all of them.
    std::vector<Vector> n(Count(s, mesh, MeshF::Normals));
    for (size_t i = 0; i < n.size(); ++i) {
      s->Get(DT_VECTOR, &n[i], sizeof n[i], A_MESH, mesh, MeshF::Normals, static_cast<int>(i));
      // Normals are directions, so they take the matrix without the translation. The scaling on
      // both sides can change their length, hence the normalising.
      n[i] = Mul(Rotate(d, Mul(n[i], S)), Si);
      Normalise(&n[i]);
    }
    PutVectors(s, mesh, MeshF::Normals, n);
  }
  // The box was gathered from the new vertices, because turning the old box's corners would not
  // give a tight one.
  StoreBox(s, mesh, lo, hi);
}

// The shift of the mesh origin for a pure move, snapped to the box and then
// to a vertex.
Vector SnappedShift(QilI* s, int mesh, Vector o) {
  const double f = TheWFPrefs ? PrefDouble(kPrefPivotSnap) : 0.005;
  Vector lo, hi;
  GetMeshBoundingBox(s, mesh, &lo, &hi);
  double* ok[3] = {&o.x, &o.y, &o.z};
  const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  double e[3];
  for (int k = 0; k < 3; ++k) {
    // The tolerance is a fraction of the box size. With a box of 0 .. 10, f = 0.005 and a shift of
    // -9.97, the tolerance is 0.05 and H is 0.03, so the shift becomes -10 and the high face lies
    // on the origin. A zero extent has zero tolerance and does not snap.
    e[k] = f * (his[k] - los[k]);
    const double L = los[k] + *ok[k], H = his[k] + *ok[k], C = (L + H) * 0.5;
    if (e[k] > std::fabs(H)) *ok[k] -= H;
    else if (e[k] > std::fabs(L)) *ok[k] -= L;
    else if (e[k] > std::fabs(C)) *ok[k] -= C;
  }
  double best = 1e20;
  Vector snap{0, 0, 0};
  bool found = false;
  for (int i = 0, n = Count(s, mesh, MeshF::Vertices); i < n; ++i) {
    const Vector v = VertexAt(s, mesh, i);
    // The vertex as it would lie relative to the new origin, after the box snap. It must be
    // strictly inside the tolerance on all three axes to be a candidate.
    const Vector q{o.x + v.x, o.y + v.y, o.z + v.z};
    if (!(std::fabs(q.x) < e[0] && std::fabs(q.y) < e[1] && std::fabs(q.z) < e[2])) continue;
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (len < best) best = len, snap = q, found = true;
  }
  // Taking off the nearest candidate's remaining offset puts that vertex exactly on the origin.
  if (found) o.x -= snap.x, o.y -= snap.y, o.z -= snap.z;
  return o;
}

}  // namespace

void UpdateMeshBoundingBox(Scene* db, int mesh) {
  // Starting from inverted extremes lets the first vertex replace both ends.
  Vector lo{kFloatMax, kFloatMax, kFloatMax}, hi{-kFloatMax, -kFloatMax, -kFloatMax};
  for (int i = 0, n = Count(db, mesh, MeshF::Vertices); i < n; ++i) Grow(&lo, &hi, VertexAt(db, mesh, i));
  StoreBox(db, mesh, lo, hi);
}

void GetMeshBoundingBox(Scene* db, int mesh, Vector* low, Vector* high) {
  db->Get(DT_VECTOR, low, sizeof *low, A_MESH, mesh, MeshF::BoxLow);
  db->Get(DT_VECTOR, high, sizeof *high, A_MESH, mesh, MeshF::BoxHigh);
}

void GetMeshBoundsInFrame(QilI* s, int mesh, int frame, const Transform& then, Vector* low, Vector* high) {
  Transform w, x;
  GetMeshWorldTransform(s, mesh, frame, &w);
  // The mesh's world transform is applied first and `then` second. Each vertex is carried through
  // the product, which gives tighter bounds than transforming the stored box.
  XformMul(&x, &w, &then);
  const Vector S = ScaleOf(s, mesh);
  *low = Vector{kFloatMax, kFloatMax, kFloatMax};
  *high = Vector{-kFloatMax, -kFloatMax, -kFloatMax};
  for (int i = 0, n = Count(s, mesh, MeshF::Vertices); i < n; ++i) Grow(low, high, Apply(x, Mul(VertexAt(s, mesh, i), S)));
}

bool GetMeshBox(QilI* s, int mesh, double low[3], double high[3]) {
  GMCache* c = GetGMCache(s, mesh, s->currentFrame);
  if (!c) return false;
  double box[6];
  c->GetBoundingBox(box);
  for (int k = 0; k < 3; ++k) {
    // The negated test also rejects NaN. Earlier axes may already be written when a later one
    // fails, so the outputs mean nothing after false.
    if (!(box[k] <= box[3 + k])) return false;
    low[k] = box[k], high[k] = box[3 + k];
  }
  return true;
}

void UpdateMeshTexCoordBounds(Scene* db, int mesh) {
  const int n = Count(db, mesh, MeshF::TexCoords);
  if (n == 0) return;
  Point lo{1e300, 1e300}, hi{-1e300, -1e300};
  for (int i = 0; i < n; ++i) {
    Point p;
    db->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::TexCoords, i);
    lo.x = std::fmin(lo.x, p.x), lo.y = std::fmin(lo.y, p.y);
    hi.x = std::fmax(hi.x, p.x), hi.y = std::fmax(hi.y, p.y);
  }
  db->Set(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexLow);
  db->Set(DT_POINT, &hi, sizeof hi, A_MESH, mesh, MeshF::TexHigh);
}

void CropMeshTexCoords(QilI* s, int mesh) {
  // The stored bounds may be out of date, so they are recomputed before anything is mapped by
  // them.
  UpdateMeshTexCoordBounds(s, mesh);
  Point lo, hi;
  s->Get(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexLow);
  s->Get(DT_POINT, &hi, sizeof hi, A_MESH, mesh, MeshF::TexHigh);
  // A zero extent keeps that axis: dividing would make every coordinate
  // infinite or NaN.
  const double du = hi.x - lo.x, dv = hi.y - lo.y;
  const bool cropU = du != 0, cropV = dv != 0;
  Point nlo{1e10, 1e10}, nhi{-1e10, -1e10};
  const int n = Count(s, mesh, MeshF::TexCoords);
  for (int i = 0; i < n; ++i) {
    Point c;
    s->Get(DT_POINT, &c, sizeof c, A_MESH, mesh, MeshF::TexCoords, i);
    // With u running from 2 to 6, a coordinate of 3 becomes 0.25.
    if (cropU) c.x = (c.x - lo.x) * (1 / du);
    if (cropV) c.y = (c.y - lo.y) * (1 / dv);
    s->Set(DT_POINT, &c, sizeof c, A_MESH, mesh, MeshF::TexCoords, i);
    // The new bounds are gathered from the stored values, since an axis that is not cropped keeps
    // its old range and need not end at 0 and 1.
    nlo.x = std::fmin(nlo.x, c.x), nlo.y = std::fmin(nlo.y, c.y);
    nhi.x = std::fmax(nhi.x, c.x), nhi.y = std::fmax(nhi.y, c.y);
  }
  s->Set(DT_POINT, &nlo, sizeof nlo, A_MESH, mesh, MeshF::TexLow);
  s->Set(DT_POINT, &nhi, sizeof nhi, A_MESH, mesh, MeshF::TexHigh);
  if (n > 0) MeshCacheWrite(s, mesh);
}

void ClearMeshNormals(QilI* s, int mesh) {
  const bool changed = DeleteIfAny(s, mesh, MeshF::Normals);
  DeleteIfAny(s, mesh, MeshF::SourceNormals);
  DropDerivedMaps(s, mesh);
  if (changed) MeshCacheWrite(s, mesh);
}

void ClearMeshTexCoords(QilI* s, int mesh) {
  const bool changed = DeleteIfAny(s, mesh, MeshF::TexCoords);
  DeleteIfAny(s, mesh, MeshF::SourceTexCoords);
  DropDerivedMaps(s, mesh);
  if (changed) MeshCacheWrite(s, mesh);
}

void ClearMeshVertexColors(QilI* s, int mesh) {
  if (DeleteIfAny(s, mesh, MeshF::VertexColors)) MeshCacheWrite(s, mesh);
}

void ClearMeshOriginalVertexNumbers(Scene* db, int mesh) {
  if (DeleteIfAny(db, mesh, MeshF::SourceVertices)) DropDerivedMaps(db, mesh);
}
void ClearMeshOriginalNormalNumbers(Scene* db, int mesh) {
  if (DeleteIfAny(db, mesh, MeshF::SourceNormals)) DropDerivedMaps(db, mesh);
}
void ClearMeshOriginalTexCoordNumbers(Scene* db, int mesh) {
  if (DeleteIfAny(db, mesh, MeshF::SourceTexCoords)) DropDerivedMaps(db, mesh);
}

void ClearMeshOriginalNumbers(Scene* db, int mesh) {
  ClearMeshOriginalVertexNumbers(db, mesh);
  ClearMeshOriginalNormalNumbers(db, mesh);
  ClearMeshOriginalTexCoordNumbers(db, mesh);
  // The calls above drop the maps only where they found a list; this one drops them in any case.
  DropDerivedMaps(db, mesh);
}

void ClearMeshGeometry(Scene* db, int mesh) {
  DeleteAll(db, mesh, MeshF::Vertices);
  ClearMeshOriginalNumbers(db, mesh);
  // Counted before the faces go, because the same number of flag entries has to be removed with
  // them.
  const int faces = Count(db, mesh, MeshF::Faces);
  DeleteAll(db, mesh, MeshF::Faces);
  DeleteAll(db, mesh, MeshF::SelFaces);
  if (faces > 0 && Count(db, mesh, MeshF::FaceFlags) > 0) db->Delete(faces, A_MESH, mesh, MeshF::FaceFlags, 0);
  // The selection list names the vertices whose flags are reset, so this loop must run before that
  // list is emptied.
  for (int i = 0, n = Count(db, mesh, MeshF::SelVertices); i < n; ++i)
    db->SetInt(0, A_MESH, mesh, MeshF::VertexFlags, db->GetInt(A_MESH, mesh, MeshF::SelVertices, i));
  DeleteAll(db, mesh, MeshF::SelVertices);
  for (int field : {MeshF::Normals, MeshF::SourceNormals, MeshF::TexCoords, MeshF::SourceTexCoords, MeshF::VertexColors})
    DeleteAll(db, mesh, field);
  ClearMeshOriginalNumbers(db, mesh);
}

bool HasMeshOriginalVertexNumbers(Scene* db, int mesh) { return HasOneEach(db, mesh, MeshF::SourceVertices); }
bool HasMeshOriginalNormalNumbers(Scene* db, int mesh) { return HasOneEach(db, mesh, MeshF::SourceNormals); }
bool HasMeshOriginalTexCoordNumbers(Scene* db, int mesh) { return HasOneEach(db, mesh, MeshF::SourceTexCoords); }
int MeshOriginalVertexCount(Scene* db, int mesh) { return LargestPlusOne(db, mesh, MeshF::SourceVertices); }
int MeshOriginalNormalCount(Scene* db, int mesh) { return LargestPlusOne(db, mesh, MeshF::SourceNormals); }
int MeshOriginalTexCoordCount(Scene* db, int mesh) { return LargestPlusOne(db, mesh, MeshF::SourceTexCoords); }

Vector GetMeshVertexWorldPos(QilI* s, int mesh, int vertex, int frame) {
  Transform w;
  GetMeshWorldTransform(s, mesh, frame, &w);
  return Apply(w, Mul(VertexAt(s, mesh, vertex), ScaleOf(s, mesh)));
}

bool SetMeshVertexWorldPos(QilI* s, int mesh, int vertex, const Vector& p, int frame) {
  const int n = Count(s, mesh, MeshF::Vertices);
  // An index equal to the count is let through on purpose: it means append.
  if (vertex < 0 || vertex > n) return false;
  Transform w;
  GetMeshWorldTransform(s, mesh, frame, &w);
  // Undoes the world transform. For an unturned mesh at x = 10 with scale 2, a point at x = 14
  // gives 4 here and a stored 2 after the inverse scale.
  const Vector local = Rotate(MatrixInverse(w), Vector{p.x - w.m[9], p.y - w.m[10], p.z - w.m[11]});
  const Vector v = Mul(local, InvScale(ScaleOf(s, mesh)));
  if (vertex == n) {
    AppendVertex(s, mesh, v);
    return true;
  }
  s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, vertex);
  MeshCacheWrite(s, mesh);
  return true;
}

void SetMeshPivotTransform(QilI* s, int mesh, int frame, const Transform& pivot) {
  // The lock is tested before the first write. SetMeshWorldTransform refuses a locked mesh by
  // itself, but by then the vertices would be rewritten and the mesh would jump.
  if (IsMeshLocked(s, mesh)) {
    LockedItemAlert(s);
    return;
  }
  Transform w, pivotInverse, d;
  GetMeshWorldTransform(s, mesh, frame, &w);
  XformInvert(&pivotInverse, &pivot);
  // d leads from the scaled mesh space of the old transform to that of the pivot; it is the
  // identity when the two agree.
  XformMul(&d, &w, &pivotInverse);
  const Vector S = ScaleOf(s, mesh);
  if (HasRotation(d)) {
    TurnPivot(s, mesh, d, S);
    SetMeshWorldTransform(s, mesh, frame, pivot);
    MeshCacheWrite(s, mesh);
    return;
  }
  // The pivot's displacement along the mesh's own axes. It is negated below because vertices must
  // shift against the origin to stay in place.
  const Vector moved = Rotate(MatrixInverse(w), Vector{pivot.m[9] - w.m[9], pivot.m[10] - w.m[10], pivot.m[11] - w.m[11]});
  const Vector scaled = Mul(moved, InvScale(S));
  const Vector o = SnappedShift(s, mesh, Vector{-scaled.x, -scaled.y, -scaled.z});
  std::vector<Vector> v = Vertices(s, mesh);
  for (Vector& p : v) p.x += o.x, p.y += o.y, p.z += o.z;
  PutVectors(s, mesh, MeshF::Vertices, v);
  Vector lo, hi;
  GetMeshBoundingBox(s, mesh, &lo, &hi);
  // All vertices moved by the same o, so moving the box equally is enough.
  StoreBox(s, mesh, Vector{lo.x + o.x, lo.y + o.y, lo.z + o.z}, Vector{hi.x + o.x, hi.y + o.y, hi.z + o.z});
  MeshCacheWrite(s, mesh);
  Transform t = pivot;
  const Vector shift = Rotate(w, Mul(o, S));
  // The origin comes from the shift really made, not from the requested pivot, as snapping may
  // have changed it. With scale 2 and a pivot moved by 2, o is -1 and the origin moves by 2; if
  // snapping made o -1.01, it moves by 2.02 and the vertices still stay put.
  t.m[9] = w.m[9] - shift.x, t.m[10] = w.m[10] - shift.y, t.m[11] = w.m[11] - shift.z;
  SetMeshWorldTransform(s, mesh, frame, t);
}
