/*
 * Derives vertex normals from a mesh's faces and tells whether the mesh holds image data. The
 * smoothing pass reads vertices and faces through direct pointers, gathers sums in local memory
 * and stores the result as one node. The query for one vertex prefers that stored list and sums
 * faces only when it is empty. Both use the same face normal, which is zero for an unusable face,
 * so such a face adds no direction.
 */
#include "mesh/meshnormals.h"

#include <cmath>
#include <vector>

#include "mesh/data/gmcache.h"
#include "mesh/data/meshscratch.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b) {
  return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A zero vector stays zero, which avoids dividing by zero and lets callers recognise a missing
// direction by its length.
Vector Unit(const Vector& v) {
  const double l = Length(v);
  return l > 0 ? Vector{v.x / l, v.y / l, v.z / l} : Vector{0, 0, 0};
}

// The unit normal of a face over stored positions (right-hand rule), zero
// for a degenerate face or one naming a vertex that does not exist.
Vector FaceNormal(const Vector* v, int n, const Face& f) {
  for (int k : f.v)
    if (k < 0 || k >= n) return Vector{0, 0, 0};
  // Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1); swapping two corners turns the normal
  // round.
  return Unit(Cross(Sub(v[f.v[1]], v[f.v[0]]), Sub(v[f.v[2]], v[f.v[0]])));
}

// An empty list gives null and a count of 0; the callers' index checks against that count keep the
// null from being read.
const Vector* VertexArray(QilI* s, int mesh, int* n) {
  *n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  return *n > 0 ? static_cast<const Vector*>(s->GetElemPtr(DT_VECTOR, sizeof(Vector), A_MESH, mesh, MeshF::Vertices, 0))
                : nullptr;
}

const Face* FaceArray(QilI* s, int mesh, int* n) {
  *n = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  return *n > 0 ? static_cast<const Face*>(s->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0)) : nullptr;
}

}  // namespace

void CreateSmoothNormals(QilI* s, int mesh) {
  int nv = 0, nf = 0;
  const Vector* v = VertexArray(s, mesh, &nv);
  const Face* f = FaceArray(s, mesh, &nf);
  std::vector<Vector> sum(nv, Vector{0, 0, 0});
  std::vector<int> count(nv, 0);
  for (int i = 0; i < nf; ++i) {
    const Vector n = FaceNormal(v, nv, f[i]);
    for (int k : f[i].v) {
      // A face with one bad index still counts at its valid corners, with the zero normal that
      // FaceNormal gave it.
      if (k < 0 || k >= nv) continue;
      sum[k].x += n.x, sum[k].y += n.y, sum[k].z += n.z;
      ++count[k];
    }
  }
  const Vector def{1, 0, 0};
  auto* list = new ListHdr(DT_VECTOR, &def, sizeof def);
  list->ReserveElems(nv);
  list->PadToCount(nv);
  for (int i = 0; i < nv; ++i) {
    // The divisor 1 keeps an unused vertex at zero instead of 0 / 0. Two faces with normals (0, 0,
    // 1) and (1, 0, 0) give (0.5, 0, 0.5), which is shorter than a unit vector.
    const double c = count[i] ? count[i] : 1;
    *reinterpret_cast<Vector*>(list->Elem(i)) = Vector{sum[i].x / c, sum[i].y / c, sum[i].z / c};
  }
  s->PutNode(list, A_MESH, mesh, MeshF::Normals);
  const int orig = s->GetSafeCount(A_MESH, mesh, MeshF::SourceNormals);
  if (orig > 0) s->Delete(orig, A_MESH, mesh, MeshF::SourceNormals, 0);
  DropDerivedMaps(s, mesh);
  MeshCacheWrite(s, mesh);
}

int GetMeshVertexNormal(QilI* s, int mesh, int vertex, Vector* out) {
  Vector n{0, 0, 0};
  bool have = false;
  if (s->GetSafeCount(A_MESH, mesh, MeshF::Normals) > 0) {
    n = Vector{1, 0, 0};
    if (vertex >= 0 && vertex < s->GetSafeCount(A_MESH, mesh, MeshF::Normals))
      s->Get(DT_VECTOR, &n, sizeof n, A_MESH, mesh, MeshF::Normals, vertex);
    have = true;
  } else {
    int nv = 0, nf = 0;
    const Vector* v = VertexArray(s, mesh, &nv);
    const Face* f = FaceArray(s, mesh, &nf);
    for (int i = 0; i < nf; ++i) {
      if (f[i].v[0] != vertex && f[i].v[1] != vertex && f[i].v[2] != vertex) continue;
      const Vector fn = FaceNormal(v, nv, f[i]);
      n.x += fn.x, n.y += fn.y, n.z += fn.z;
      have = true;
    }
  }
  Vector S{1, 1, 1};
  s->Get(DT_VECTOR, &S, sizeof S, A_MESH, mesh, MeshF::Scale);
  // Multiplying by the other two scales stands in for dividing by the axis's own, so a zero scale
  // causes no division. Under scale (2, 1, 1) the direction (1, 1, 0) becomes (1, 2, 0) before it
  // is normalised.
  const Vector c = Unit(Vector{n.x * S.y * S.z, n.y * S.x * S.z, n.z * S.x * S.y});
  if (!have || Length(c) == 0) {
    // Faces whose normals cancel give no direction either.
    *out = Vector{0, 0, 1};
    return 0;
  }
  *out = c;
  return 1;
}

int MeshHasTexture(QilI* s, int mesh) {
  for (int field : {MeshF::TexImage, MeshF::TexCompact})
    if (s->GetSafeType(A_MESH, mesh, field) != DT_NUL && s->GetLen(A_MESH, mesh, field) > 0) return 1;
  return 0;
}
