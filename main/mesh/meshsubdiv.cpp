/*
 * Refines a mesh in place: smaller triangles are written over existing face entries and the rest
 * go on the end of the face list. Both entry points build a VertexBlender before changing
 * anything, since it notes the starting vertex count and which per-vertex lists run along with it.
 * Edge splitting adds a sorted midpoint table so that neighbouring faces share their new vertices.
 * Both finish in the same order: derived maps dropped, new vertices selected, then the face
 * selection worked out from the vertex selection.
 */
#include "mesh/meshsubdiv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/data/meshscratch.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

int Count(Scene* s, int mesh, int field) { return s->GetSafeCount(A_MESH, mesh, field); }

Face FaceAt(Scene* s, int mesh, int i) {
  Face f;
  s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
  return f;
}
void PutFace(Scene* s, int mesh, int i, int flags, int a, int b, int c) {
  const Face f{flags, {a, b, c}};
  s->Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
}

// Makes new vertices as blends of existing ones. A normal, texture or
// colour list takes part only when it holds one entry per vertex at the
// start, so that the new entry lands at the new vertex's number.
class VertexBlender {
public:
  // The three tests are made once, before any vertex is added; in the middle of an Add the vertex
  // list is already one entry ahead of the others and the counts would not match.
  VertexBlender(Scene* s, int mesh) : s_(s), mesh_(mesh), count_(Count(s, mesh, MeshF::Vertices)) {
    normals_ = count_ > 0 && Count(s, mesh, MeshF::Normals) == count_;
    texc_ = count_ > 0 && Count(s, mesh, MeshF::TexCoords) == count_;
    colors_ = count_ > 0 && Count(s, mesh, MeshF::VertexColors) == count_;
  }
  int First() const { return first_; }
  int Next() const { return count_; }

  // Appends the vertex w times the sum of the sources; its number.
  int Add(const int* src, int n, double w) {
    Vector p{0, 0, 0}, nrm{0, 0, 0};
    Point t{0, 0};
    // Colours are summed byte by byte, because adding the packed ints would carry from one byte
    // into the next.
    int bytes[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      Add(&p, Get<Vector>(DT_VECTOR, MeshF::Vertices, src[i]));
      if (normals_) Add(&nrm, Get<Vector>(DT_VECTOR, MeshF::Normals, src[i]));
      if (texc_) {
        const Point q = Get<Point>(DT_POINT, MeshF::TexCoords, src[i]);
        t.x += q.x, t.y += q.y;
      }
      if (colors_) {
        const int c = s_->GetInt(A_MESH, mesh_, MeshF::VertexColors, src[i]);
        for (int b = 0; b < 3; ++b) bytes[b] += (c >> (8 * b)) & 0xFF;
      }
    }
    // The new number is the old count, so the writes below land just past the last entry of each
    // list that takes part.
    const int m = count_++;
    p = {p.x * w, p.y * w, p.z * w};
    Put(DT_VECTOR, MeshF::Vertices, m, p);
    if (normals_) {
      // The summed normal is divided by its own length, so w plays no part. Normals that cancel
      // out give the zero vector instead of a division by zero.
      const double l = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
      Put(DT_VECTOR, MeshF::Normals, m, l > 0 ? Vector{nrm.x / l, nrm.y / l, nrm.z / l} : Vector{0, 0, 0});
    }
    if (texc_) Put(DT_POINT, MeshF::TexCoords, m, Point{t.x * w, t.y * w});
    if (colors_) {
      int c = 0;
      // With a weight of 1/n the result stays within 0..255. Bytes 10 and 13 at weight 0.5 give
      // 11.5, stored as 12.
      for (int b = 0; b < 3; ++b) c |= static_cast<int>(std::nearbyint(bytes[b] * w)) << (8 * b);
      s_->SetInt(c, A_MESH, mesh_, MeshF::VertexColors, m);
    }
    return m;
  }

  // Selects every vertex made, highest first.
  void SelectMade(QilI* scene) {
    for (int v = count_ - 1; v >= first_; --v) SetMeshVertexSelected(scene, mesh_, v, true);
  }

private:
  static void Add(Vector* a, const Vector& b) { a->x += b.x, a->y += b.y, a->z += b.z; }
  template <typename T>
  T Get(int type, int field, int i) {
    T v;
    s_->Get(type, &v, sizeof v, A_MESH, mesh_, field, i);
    return v;
  }
  template <typename T>
  void Put(int type, int field, int i, const T& v) {
    s_->Set(type, &v, sizeof v, A_MESH, mesh_, field, i);
  }

  Scene* s_;
  int mesh_;
  int count_;
  // Relies on count_ being declared above it and so initialised first; placed before count_, it
  // would read an indeterminate value.
  int first_ = count_;
  bool normals_ = false, texc_ = false, colors_ = false;
};

// One midpoint per edge, found by bisection of the (low, high) table.
class EdgeSplitter {
public:
  EdgeSplitter(QilI* s, int mesh) : s_(s), mesh_(mesh), blend_(s, mesh), faces_(Count(s, mesh, MeshF::Faces)) {
    const int n = Count(s, mesh, MeshF::Vertices), flags = Count(s, mesh, MeshF::VertexFlags);
    selected_.resize(n);
    // Vertices past the end of a shorter flag list count as unselected.
    for (int v = 0; v < n && v < flags; ++v) selected_[v] = s->GetInt(A_MESH, mesh, MeshF::VertexFlags, v) != 0;
  }
  void Run() {
    // faces_ grows while the loop runs, so appended faces are visited too. Each has at most one
    // corner selected at the start, so it matches no case in SplitFace and the loop ends.
    for (int i = 0; i < faces_; ++i) SplitFace(i, FaceAt(s_, mesh_, i));
    DropDerivedMaps(s_, mesh_);
    blend_.SelectMade(s_);
    SelectFacesOfSelectedVertices(s_, mesh_);
  }

private:
  struct Edge {
    int lo, hi, mid;
  };
  // Only vertices selected at the start split; midpoints never do.
  bool Sel(int v) const { return v >= 0 && v < static_cast<int>(selected_.size()) && selected_[v]; }
  void Append(int flags, int a, int b, int c) { PutFace(s_, mesh_, faces_++, flags, a, b, c); }

  int Midpoint(int x, int y) {
    const int lo = std::min(x, y), hi = std::max(x, y);
    // The table stays sorted by (lo, hi), so edge 7-3 in one face and 3-7 in its neighbour find
    // the same entry. Adding the vertex leaves the table alone, which keeps `at` valid for the
    // insert.
    auto at = std::lower_bound(table_.begin(), table_.end(), Edge{lo, hi, 0},
                               [](const Edge& a, const Edge& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
    if (at != table_.end() && at->lo == lo && at->hi == hi) return at->mid;
    const int ends[2] = {x, y};
    const int m = blend_.Add(ends, 2, 0.5);
    table_.insert(at, Edge{lo, hi, m});
    return m;
  }

  void SplitFace(int i, const Face& f) {
    const int p = f.v[0], q = f.v[1], r = f.v[2], g = f.flags;
    if (Sel(p) && Sel(q) && Sel(r)) {
      const int pq = Midpoint(p, q), qr = Midpoint(q, r), rp = Midpoint(r, p);
      PutFace(s_, mesh_, i, g, p, pq, rp);
      Append(g, pq, q, qr);
      Append(g, rp, qr, r);
      // The middle face starts at qr so that each flag bit falls on the edge parallel to the one
      // it described: qr-rp runs along p-q.
      Append(g, qr, rp, pq);
    } else if (Sel(p) && Sel(q)) {
      const int m = Midpoint(p, q);
      // Bits 1, 2 and 4 stand for a face's first, second and third edge. The inner edge m-r is
      // second here and third in the appended face, so flags 7 become 5 and 3.
      PutFace(s_, mesh_, i, g & ~2, p, m, r);
      Append(g & ~4, m, q, r);
    } else if (Sel(q) && Sel(r)) {
      const int m = Midpoint(q, r);
      PutFace(s_, mesh_, i, g & ~4, p, q, m);
      Append(g & ~1, p, m, r);
    } else if (Sel(r) && Sel(p)) {
      const int m = Midpoint(r, p);
      PutFace(s_, mesh_, i, g & ~1, m, q, r);
      Append(g & ~2, p, q, m);
    }
  }

  QilI* s_;
  int mesh_;
  VertexBlender blend_;
  int faces_;
  std::vector<bool> selected_;
  std::vector<Edge> table_;
};

}  // namespace

void SubdivideMeshFacets(QilI* scene, int mesh) {
  VertexBlender blend(scene, mesh);
  int faces = Count(scene, mesh, MeshF::Faces);
  // Taken before the first centroid is added, so a face number listed twice is skipped the second
  // time: by then the face names a centroid at or above this count.
  const int vertices = Count(scene, mesh, MeshF::Vertices);
  for (int k = 0, n = Count(scene, mesh, MeshF::SelFaces); k < n; ++k) {
    const int h = scene->GetInt(A_MESH, mesh, MeshF::SelFaces, k);
    const Face f = FaceAt(scene, mesh, h);
    // A face naming a vertex the mesh lacks (a script may write one) has no
    // centroid to split at.
    if (std::any_of(f.v, f.v + 3, [&](int v) { return v < 0 || v >= vertices; })) continue;
    const int m = blend.Add(f.v, 3, 0.3333333333333333);
    // Each piece keeps one outer edge in its old direction and ends at m, which preserves the
    // winding. f is a copy, so overwriting entry h does not disturb the next two writes.
    PutFace(scene, mesh, h, 7, f.v[0], f.v[1], m);
    PutFace(scene, mesh, faces++, 7, f.v[1], f.v[2], m);
    PutFace(scene, mesh, faces++, 7, f.v[2], f.v[0], m);
  }
  DropDerivedMaps(scene, mesh);
  blend.SelectMade(scene);
  SelectFacesOfSelectedVertices(scene, mesh);
}

void SubdivideMeshEdges(QilI* scene, int mesh) { EdgeSplitter(scene, mesh).Run(); }
