/*
 * Groups a mesh's vertices, normals and texture coordinates by equal value and derives vertex
 * rings, number maps and an edge list from the groups. Results are kept as scratch records
 * attached to the mesh's lists. A getter looks its record up by id, reuses it while the stored
 * counts still match, and otherwise removes it and builds a new one. The callers get pointers into
 * the record, which hold no longer than the record does. The reuse test compares counts and not
 * contents, so a caller that changed values in place has to pass rebuild or drop the maps. The
 * edge list builds on the unique vertex map.
 */
#include "geoh/meshmaps.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "mesh/data/meshscratch.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

using Ints = std::vector<int32_t>;

// A total order for sorting (NaN after everything, 0 and -0 together);
// equality for classes stays ==, so a NaN is alone.
bool Less(double a, double b) {
  // Sorting needs a consistent order, which plain < does not give once NaN is involved. Here a
  // number comes before NaN, and two NaNs tie: Less(1, NaN) is true, Less(NaN, 1) and Less(NaN,
  // NaN) are false.
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return a < b;
}

// Three components compared last first: (z, y, x), or for texture
// coordinates (second, first) with the third 0.
struct Key {
  double c[3];
  // The third component decides first, so (5, 0, 1) sorts before (0, 0, 2).
  bool operator<(const Key& o) const {
    for (int k = 2; k >= 0; --k) {
      if (Less(c[k], o.c[k])) return true;
      if (Less(o.c[k], c[k])) return false;
    }
    return false;
  }
  bool operator==(const Key& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

// Class numbers in sorted order, and the sorted indices.
int Classify(const std::vector<Key>& keys, Ints* cls, Ints* order) {
  order->resize(keys.size());
  std::iota(order->begin(), order->end(), 0);
  // Stability keeps equal keys in rising index order, and the rings of GetMeshRepeatMap inherit
  // that order.
  std::stable_sort(order->begin(), order->end(),
                   [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });
  cls->assign(keys.size(), 0);
  int n = 0;
  for (size_t i = 0; i < order->size(); ++i) {
    // Equal keys are neighbours after sorting, so comparing with the previous one is enough. Keys
    // A, B, A with B < A give the order 1, 0, 2, the classes 1, 0, 1 and a count of 2.
    if (i > 0 && !(keys[(*order)[i]] == keys[(*order)[i - 1]])) ++n;
    (*cls)[(*order)[i]] = n;
  }
  return keys.empty() ? 0 : n + 1;
}

// Inverts a map. Later entries overwrite earlier ones, so the highest index wins; negative entries
// are skipped and a class without entries stays -1. For example, {0, 1, 0} with 3 classes gives
// {2, 1, -1}. Entries have to be below classes.
Ints Highest(const Ints& to, int classes) {
  Ints from(classes, -1);
  for (size_t v = 0; v < to.size(); ++v)
    if (to[v] >= 0) from[to[v]] = static_cast<int32_t>(v);
  return from;
}

// Reads the first n entries of the list as sort keys, so the list has to hold at least n. Texture
// coordinates are read as points and the other fields as vectors.
std::vector<Key> Keys(QilI* s, int mesh, int field, int n) {
  std::vector<Key> keys(n);
  if (field == MeshF::TexCoords) {
    for (int i = 0; i < n; ++i) {
      Point p;
      s->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, field, i);
      keys[i] = Key{{p.x, p.y, 0}};
    }
  } else {
    for (int i = 0; i < n; ++i) {
      Vector v;
      s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, field, i);
      keys[i] = Key{{v.x, v.y, v.z}};
    }
  }
  return keys;
}

int Count(QilI* s, int mesh, int field) { return s->GetSafeCount(A_MESH, mesh, field); }
bool IsList(QilI* s, int mesh, int field) { return s->GetSafeType(A_MESH, mesh, field) == DT_LIS; }

// Keeps the groups of vertices at equal positions; it is attached to the vertex list and checked
// against the vertex count alone.
class MeshRepeatScratch : public NodeScratch {
 public:
  MeshRepeatScratch() : NodeScratch(kMeshRepeatScratchId, 0) {}
  NodeScratch* Clone() const override { return new MeshRepeatScratch(*this); }
  int64_t MemSize() const override {
    // Ring and group take 4 bytes per vertex each, the representatives 4 per group.
    return int64_t{groupCount} * 4 + int64_t{vertexCount} * 8 + 64;
  }
  MeshRepeatScratch(const MeshRepeatScratch& o)
      : NodeScratch(o.id, o.value),
        vertexCount(o.vertexCount),
        ring(o.ring),
        groupCount(o.groupCount),
        group(o.group),
        representative(o.representative) {}

  int32_t vertexCount = 0;
  // Links the vertices of a group in a cycle; a vertex with a position of its own has -1.
  Ints ring;
  int32_t groupCount = 0;
  // The group number of each vertex.
  Ints group;
  // The highest vertex of each group.
  Ints representative;
};

// The unique and the original maps share this record.
class MeshNumberScratch : public NodeScratch {
 public:
  // The id tells the two uses apart, and so does the list the record is attached to.
  explicit MeshNumberScratch(int32_t id) : NodeScratch(id, 0) {}
  MeshNumberScratch(const MeshNumberScratch& o) : NodeScratch(o.id, o.value) {
    for (int k = 0; k < 5; ++k) counts[k] = o.counts[k];
    for (int k = 0; k < kMapKinds; ++k) to[k] = o.to[k], from[k] = o.from[k], has[k] = o.has[k];
  }
  NodeScratch* Clone() const override { return new MeshNumberScratch(*this); }
  int64_t MemSize() const override {
    int64_t sum = 0;
    for (const Ints& f : from) sum += static_cast<int64_t>(f.size());
    // Allows three forward maps of 4 bytes per vertex, even where a kind is absent, and adds the
    // inverse maps at their real size.
    return int64_t{counts[0]} * 12 + 4 * sum + 120;
  }
  // Hands out pointers into this record and copies no arrays, so they end with the record. A kind
  // that was not built keeps the defaults of MeshNumberMaps.
  void Export(MeshNumberMaps* m) const {
    *m = MeshNumberMaps{};
    m->vertexCount = counts[0];
    for (int k = 0; k < kMapKinds; ++k) {
      if (!has[k]) continue;
      m->to[k] = to[k].data();
      // An inverse map is empty when all the numbers were negative, and is then given as null with
      // a count of 0.
      m->from[k] = from[k].empty() ? nullptr : from[k].data();
      m->fromCount[k] = static_cast<int32_t>(from[k].size());
    }
  }

  // Slot 0 is the vertex count and slot k + 1 the length of the list for kind k; slot 4 stays 0.
  int32_t counts[5] = {};  // the list counts it was built from
  Ints to[kMapKinds], from[kMapKinds];
  bool has[kMapKinds] = {};
};

// Keeps the edge list on the face list. Its fifth count is the number of faces, so adding or
// removing faces makes it stale.
class MeshEdgeScratch : public NodeScratch {
 public:
  MeshEdgeScratch() : NodeScratch(kMeshEdgeScratchId, 0) {}
  MeshEdgeScratch(const MeshEdgeScratch& o) : NodeScratch(o.id, o.value), edges(o.edges) {
    for (int k = 0; k < 5; ++k) counts[k] = o.counts[k];
  }
  NodeScratch* Clone() const override { return new MeshEdgeScratch(*this); }
  int64_t MemSize() const override { return static_cast<int64_t>(edges.size()) * 16 + 64; }

  int32_t counts[5] = {};
  std::vector<MeshEdge> edges;
};

// The scratch of that id on the list when it was built from `counts`;
// otherwise the stale one is removed and null returned.
template <typename T>
T* Reusable(QilI* s, int mesh, int field, int32_t id, int rebuild, const int32_t* counts, int n) {
  // The cast below trusts the id, so an id has to stand for one record type alone.
  NodeScratch* found = s->FindScratch(id, A_MESH, mesh, field);
  if (!found) return nullptr;
  T* t = static_cast<T*>(found);
  bool same = !rebuild;
  for (int k = 0; k < n && same; ++k) same = t->counts[k] == counts[k];
  if (same) return t;
  s->RemoveScratch(found, A_MESH, mesh, field);
  return nullptr;
}

// The record covers all three kinds but is attached to the normals, which is why GetMeshUniqueMaps
// asks for that list first.
MeshNumberScratch* UniqueScratch(QilI* s, int mesh, int rebuild) {
  const int nv = Count(s, mesh, MeshF::Vertices);
  const int32_t counts[5] = {nv, nv, Count(s, mesh, MeshF::Normals),
                             Count(s, mesh, MeshF::TexCoords), 0};
  if (auto* t = Reusable<MeshNumberScratch>(s, mesh, MeshF::Normals, kMeshUniqueScratchId, rebuild,
                                            counts, 4))
    return t;
  auto* t = new MeshNumberScratch(kMeshUniqueScratchId);
  std::copy(counts, counts + 5, t->counts);
  const int fields[kMapKinds] = {MeshF::Vertices, MeshF::Normals, MeshF::TexCoords};
  for (int k = 0; k < kMapKinds; ++k) {
    // A per-vertex list that does not hold one entry per vertex maps nothing.
    if (Count(s, mesh, fields[k]) != nv) continue;
    Ints order;
    // Classes are numbered in sorted order, so number 0 belongs to the smallest value and not to
    // the first vertex.
    const int classes = Classify(Keys(s, mesh, fields[k], nv), &t->to[k], &order);
    t->from[k] = Highest(t->to[k], classes);
    t->has[k] = true;
  }
  s->AddScratch(t, A_MESH, mesh, MeshF::Normals);
  return t;
}

}  // namespace

// Returns the number of distinct positions, 0 for a mesh without vertices. Each output may be null
// if the caller does not want it, and the wanted ones are null when 0 is returned.
int GetMeshRepeatMap(QilI* s, int mesh, int rebuild, const int32_t** ring, const int32_t** group,
                     const int32_t** representative) {
  const int nv = Count(s, mesh, MeshF::Vertices);
  if (ring) *ring = nullptr;
  if (group) *group = nullptr;
  if (representative) *representative = nullptr;
  if (nv == 0) return 0;
  auto* t = static_cast<MeshRepeatScratch*>(
      s->FindScratch(kMeshRepeatScratchId, A_MESH, mesh, MeshF::Vertices));
  if (t && (rebuild || t->vertexCount != nv)) {
    s->RemoveScratch(t, A_MESH, mesh, MeshF::Vertices);
    t = nullptr;
  }
  if (!t) {
    t = new MeshRepeatScratch;
    t->vertexCount = nv;
    Ints order;
    t->groupCount = Classify(Keys(s, mesh, MeshF::Vertices, nv), &t->group, &order);
    t->ring.assign(nv, -1);
    // i runs to nv inclusive so that the last run is closed as well. Vertices 1, 4 and 6 at one
    // position give the ring 1 to 4, 4 to 6 and 6 back to 1.
    for (int i = 1, first = 0; i <= nv; ++i) {
      // The run of one class in sorted order: each points to the next, the
      // last back to the first.
      if (i < nv && t->group[order[i]] == t->group[order[i - 1]]) continue;
      // Runs of one vertex are passed over and keep the -1 set above.
      if (i - first > 1) {
        for (int j = first; j < i - 1; ++j) t->ring[order[j]] = order[j + 1];
        t->ring[order[i - 1]] = order[first];
      }
      first = i;
    }
    t->representative = Highest(t->group, t->groupCount);
    s->AddScratch(t, A_MESH, mesh, MeshF::Vertices);
  }
  if (ring) *ring = t->ring.data();
  if (group) *group = t->group.data();
  if (representative) *representative = t->representative.data();
  return t->groupCount;
}

// Returns the vertex count, or 0 with empty maps when there are no vertices or no normals list. A
// result above 0 does not promise all three kinds: has to be judged by whether the kind's pointer
// was filled.
int GetMeshUniqueMaps(QilI* s, int mesh, MeshNumberMaps* maps, int rebuild) {
  *maps = MeshNumberMaps{};
  if (Count(s, mesh, MeshF::Vertices) == 0 || !IsList(s, mesh, MeshF::Normals)) return 0;
  UniqueScratch(s, mesh, rebuild)->Export(maps);
  return maps->vertexCount;
}

// Takes the numbers as stored in the source lists instead of comparing values; what is computed
// here is the inverse. The source vertex list has to exist, the other two may be missing.
int GetMeshOriginalMaps(QilI* s, int mesh, MeshNumberMaps* maps, int rebuild) {
  *maps = MeshNumberMaps{};
  const int nv = Count(s, mesh, MeshF::Vertices);
  if (nv == 0 || !IsList(s, mesh, MeshF::SourceVertices)) return 0;
  const int fields[kMapKinds] = {MeshF::SourceVertices, MeshF::SourceNormals,
                                 MeshF::SourceTexCoords};
  const int32_t counts[5] = {nv, Count(s, mesh, fields[0]), Count(s, mesh, fields[1]),
                             Count(s, mesh, fields[2]), 0};
  auto* t =
      Reusable<MeshNumberScratch>(s, mesh, fields[0], kMeshOriginalScratchId, rebuild, counts, 4);
  if (!t) {
    t = new MeshNumberScratch(kMeshOriginalScratchId);
    std::copy(counts, counts + 5, t->counts);
    for (int k = 0; k < kMapKinds; ++k) {
      // A list is used if it has one entry per vertex; otherwise its kind stays unmapped.
      if (counts[k + 1] != nv) continue;
      Ints& to = t->to[k];
      to.resize(nv);
      for (int v = 0; v < nv; ++v) to[v] = s->GetInt(A_MESH, mesh, fields[k], v);
      // The inverse has to reach the largest stored number: {0, 0, 3, -1} gives top 3 and the
      // inverse {1, -1, -1, 2}. With negative numbers alone it gets size 0. The vertex count is
      // above 0 here, so there is a maximum to take.
      const int32_t top = *std::max_element(to.begin(), to.end());
      t->from[k] = Highest(to, top >= 0 ? top + 1 : 0);
      t->has[k] = true;
    }
    s->AddScratch(t, A_MESH, mesh, fields[0]);
  }
  t->Export(maps);
  return nv;
}

// Returns the number of distinct edges, with *edges null when there are none. Edge ends are
// unique-vertex classes and not vertex numbers, so faces on both sides of a seam meet at one edge.
int GetMeshUniqueEdgeFaces(QilI* s, int mesh, const MeshEdge** edges, int rebuild) {
  *edges = nullptr;
  const int nv = Count(s, mesh, MeshF::Vertices), nf = Count(s, mesh, MeshF::Faces);
  if (nv == 0 || !IsList(s, mesh, MeshF::Faces)) return 0;
  const int32_t counts[5] = {nv, nv, Count(s, mesh, MeshF::Normals),
                             Count(s, mesh, MeshF::TexCoords), nf};
  auto* t =
      Reusable<MeshEdgeScratch>(s, mesh, MeshF::Faces, kMeshEdgeScratchId, rebuild, counts, 5);
  if (!t) {
    MeshNumberMaps maps;
    if (!GetMeshUniqueMaps(s, mesh, &maps, 0)) return 0;
    const int32_t* u = maps.to[kMapVertex];
    std::vector<MeshEdge> all;
    for (int f = 0; f < nf; ++f) {
      Face face;
      s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
      for (int k = 0; k < 3; ++k) {
        // Bit k of the flags admits the edge from corner k to the next one: flags 5 takes the
        // edges 0-1 and 2-0 and leaves out 1-2.
        if (!(face.flags >> k & 1)) continue;
        // Putting the smaller class first makes the direction irrelevant: neighbouring faces that
        // run an edge as 7 to 3 and 3 to 7 both store (3, 7).
        const int32_t a = u[face.v[k]], b = u[face.v[(k + 1) % 3]];
        all.push_back(MeshEdge{std::min(a, b), std::max(a, b), f, -1});
      }
    }
    // Brings the entries of one edge together. They were added face by face and the sort is
    // stable, so the lower face number comes first and ends up in face0.
    std::stable_sort(all.begin(), all.end(), [](const MeshEdge& x, const MeshEdge& y) {
      return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    t = new MeshEdgeScratch;
    std::copy(counts, counts + 5, t->counts);
    for (size_t i = 0; i < all.size();) {
      size_t j = i;
      while (j < all.size() && all[j].a == all[i].a && all[j].b == all[i].b) ++j;
      MeshEdge e = all[i];
      // One entry keeps face1 at -1, and two entries fill both faces. An edge with three or more
      // entries has no single pair of neighbours, so it stays in the list with both faces -1.
      if (j - i == 2)
        e.face1 = all[i + 1].face0;
      else if (j - i > 2)
        e.face0 = e.face1 = -1;
      t->edges.push_back(e);
      i = j;
    }
    s->AddScratch(t, A_MESH, mesh, MeshF::Faces);
  }
  *edges = t->edges.empty() ? nullptr : t->edges.data();
  return static_cast<int>(t->edges.size());
}

void DropScratchMaps(QilI* s, int mesh) { DropDerivedMaps(s, mesh); }
