/*
 * Turns a mesh's face list into edge records or quads by sorting: edges or hidden diagonals that
 * belong together become neighbours in a sorted array and are joined in one pass. Both walks start
 * from a copy of the faces with valid vertices, so later steps index by vertex without further
 * checks. The accumulator is separate from the scene: its per-vertex sorted lists answer lookups,
 * while a flat array keeps the pairs in number order. Reset must size the vertex lists before
 * edges can be added.
 */
#include "mesh/meshedges.h"

#include <algorithm>

#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A field that does not hold a list counts as empty, so callers need no type check of their own.
int Count(QilI* scene, int mesh, int field) {
  return scene->GetSafeType(A_MESH, mesh, field) == DT_LIS ? scene->GetSafeCount(A_MESH, mesh, field) : 0;
}

// The mesh's faces copied out, each with vertices inside the vertex list;
// the others left out. index gets each kept face's number.
void UsableFaces(QilI* scene, int mesh, std::vector<Face>* faces, std::vector<int>* index) {
  faces->clear();
  if (index) index->clear();
  const int nv = Count(scene, mesh, MeshF::Vertices);
  const int nf = Count(scene, mesh, MeshF::Faces);
  faces->reserve(nf);
  const Face* all = nf ? static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0)) : nullptr;
  for (int i = 0; all && i < nf; ++i) {
    const Face& f = all[i];
    bool ok = true;
    for (int k = 0; k < 3; ++k) ok = ok && f.v[k] >= 0 && f.v[k] < nv;
    if (!ok) continue;
    faces->push_back(f);
    // Dropping faces shifts the positions in the copy, so the mesh's own number has to be recorded
    // here.
    if (index) index->push_back(i);
  }
}

}  // namespace

void CollectMeshEdges(QilI* scene, int mesh, bool shownOnly, const int32_t* map, int vertexCount,
                      std::vector<int32_t>* firstEdge, std::vector<MeshEdgeRecord>* edges) {
  firstEdge->assign(vertexCount > 0 ? vertexCount : 0, -1);
  edges->clear();
  std::vector<Face> faces;
  std::vector<int> index;
  UsableFaces(scene, mesh, &faces, &index);
  std::vector<MeshEdgeRecord> all;
  // Three edges in two directions make at most six records a face.
  all.reserve(faces.size() * 6);
  for (size_t i = 0; i < faces.size(); ++i) {
    const Face& f = faces[i];
    int v[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      // Indexing map is in range because UsableFaces has already dropped faces with vertices
      // outside the mesh; only the mapped number still needs a check.
      v[k] = map ? map[f.v[k]] : f.v[k];
      ok = ok && v[k] >= 0 && v[k] < vertexCount;
    }
    if (!ok) continue;
    for (int k = 0; k < 3; ++k) {
      if (shownOnly && !(f.flags & (1 << k))) continue;
      const int a = v[k], b = v[(k + 1) % 3];
      all.push_back({a, b, index[i], -1});
      all.push_back({b, a, index[i], -1});
    }
  }
  // Face descending within a pair: a joined record's first face is the
  // higher-numbered of the two.
  std::sort(all.begin(), all.end(), [](const MeshEdgeRecord& x, const MeshEdgeRecord& y) {
    if (x.src != y.src) return x.src < y.src;
    if (x.dst != y.dst) return x.dst < y.dst;
    return x.face1 > y.face1;
  });
  edges->reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    MeshEdgeRecord r = all[i];
    // Faces 0 (0,1,2) and 1 (2,1,3) share edge 1-2. The direction 1 to 2 sorts as face 1, then
    // face 0, and becomes the one record {1, 2, 1, 0}; the reverse direction joins the same way.
    if (i + 1 < all.size() && all[i + 1].src == r.src && all[i + 1].dst == r.dst) {
      r.face2 = all[i + 1].face1;
      ++i;  // a third face on the edge starts a record of its own
    }
    edges->push_back(r);
  }
  // Walking backwards lets the lowest record of a source write last, so each entry ends at the
  // start of its run.
  for (size_t e = edges->size(); e-- > 0;) (*firstEdge)[(*edges)[e].src] = static_cast<int32_t>(e);
}

void GetMeshFacesWithQuads(QilI* scene, int mesh, std::vector<Face>* out) {
  UsableFaces(scene, mesh, out, nullptr);
  std::vector<Face>& f = *out;
  struct Key {
    int32_t lo, hi, tag;
  };
  std::vector<Key> keys;
  for (size_t i = 0; i < f.size(); ++i) {
    Face& x = f[i];
    const int shown = x.flags & 7;
    // Only triangles with exactly one hidden edge can join; a negative flag word already describes
    // a quad.
    if (x.flags < 0 || (shown != 3 && shown != 5 && shown != 6)) continue;
    // Turn the hidden edge onto c-a.
    if (shown == 6) x = Face{3, {x.v[1], x.v[2], x.v[0]}};
    else if (shown == 5) x = Face{3, {x.v[2], x.v[0], x.v[1]}};
    else x.flags = 3;
    const int a = x.v[0], c = x.v[2];
    // The sign holds the direction of the diagonal and the rest the face's index; the extra -1
    // keeps face 0 distinct, as -0 would equal 0. Two triangles wound the same way run their
    // shared diagonal in opposite directions, so partners have opposite signs.
    const int tag = c < a ? static_cast<int>(i) : -static_cast<int>(i) - 1;
    keys.push_back({std::min(a, c), std::max(a, c), tag});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    return x.tag > y.tag;
  });
  constexpr int kGone = 999;
  for (size_t k = 0; k + 1 < keys.size(); ++k) {
    const Key& p = keys[k];
    const Key& q = keys[k + 1];
    // Tags sort descending, so within one diagonal the faces to keep come before their possible
    // partners, and a pair can only meet where the sign changes.
    if (p.lo != q.lo || p.hi != q.hi || p.tag < 0 || q.tag >= 0) continue;
    const int i = p.tag, j = -q.tag - 1;
    // Face 0 (0,1,2) has tag -1 and face 1 (2,3,0) tag 1. Face 1 is kept with flags -(1 + 1) = -2,
    // making the quad 2, 3, 0, 1.
    f[i].flags = -(f[j].v[1] + 1);
    // Marked here and erased after the loop, because the remaining keys still hold indices into f.
    f[j].flags = kGone;
    ++k;
  }
  f.erase(std::remove_if(f.begin(), f.end(), [](const Face& x) { return x.flags == kGone; }), f.end());
}

// The counts are checked before anything is changed, so a refused call leaves the earlier edges
// intact.
bool MEdAccum::Reset(int n, int m) {
  if (n < 0 || n > kMaxVertices || m < 0 || m > kMaxEdges) return false;
  vertices.assign(n, {});
  edges.clear();
  edges.reserve(m);
  return true;
}

int MEdAccum::AddEdge(int a, int b) {
  if (a < 0 || a >= VertexCount() || b < 0 || b >= VertexCount()) return -1;
  std::vector<Entry>& list = vertices[a];
  auto at = std::lower_bound(list.begin(), list.end(), b, [](const Entry& e, int v) { return e.other < v; });
  // Tested before the limit, so a known pair still gets its number when the accumulator is full.
  if (at != list.end() && at->other == b) return at->edge;
  if (EdgeCount() >= kMaxEdges) return -1;
  const int number = EdgeCount();
  // Inserting at the lower bound keeps the list sorted, which both binary searches rely on.
  list.insert(at, Entry{b, number});
  edges.emplace_back(a, b);
  return number;
}

// An out-of-range b needs no check: it is not in the list and gives -1.
int MEdAccum::FindEdge(int a, int b) const {
  if (a < 0 || a >= VertexCount()) return -1;
  const std::vector<Entry>& list = vertices[a];
  auto at = std::lower_bound(list.begin(), list.end(), b, [](const Entry& e, int v) { return e.other < v; });
  return at != list.end() && at->other == b ? at->edge : -1;
}
