/*
 * Deletes vertices by way of a map from old to new numbers. The two bulk deletions mark entries as
 * kept or removed, let Number turn the marks into new numbers, rebuild the faces and then pass the
 * map to Finish, which carries it through the per-vertex lists, the tracker links and the
 * installed GeoH callback. The map is sized by the old vertex count, so it has to be complete
 * before a list shrinks. DeleteMeshVertex works without a map and touches just the per-vertex
 * lists.
 */
#include "mesh/meshvtxdel.h"

#include <cstdint>
#include <cstring>

#include "mesh/data/meshscratch.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

int Count(Scene* s, int mesh, int field) { return s->GetSafeCount(A_MESH, mesh, field); }

// The per-vertex lists of the mesh, in their fixed order.
std::vector<int> PerVertexLists(Scene* s, int mesh) {
  // Which lists qualify depends on the current counts, so callers fetch the result before
  // deleting: once the vertex list is shorter, a full original-number list would no longer match
  // it.
  const int n = Count(s, mesh, MeshF::Vertices);
  std::vector<int> out{MeshF::Vertices};
  for (int f : {MeshF::Normals, MeshF::TexCoords, MeshF::VertexColors})
    if (Count(s, mesh, f) > 0) out.push_back(f);
  for (int f : {MeshF::SourceVertices, MeshF::SourceNormals, MeshF::SourceTexCoords})
    if (n > 0 && Count(s, mesh, f) == n) out.push_back(f);
  return out;
}

// Every kept face renumbered, in its old order, swapped in as one node.
void RebuildFaces(Scene* s, int mesh, const std::vector<int>& map) {
  const int n = Count(s, mesh, MeshF::Faces);
  if (n == 0) return;
  const Face none{0, {-1, -1, -1}};
  auto* l = new ListHdr(DT_FACE, &none, sizeof none);
  l->ReserveElems(n);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    Face f;
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    bool keep = true;
    for (int& v : f.v) {
      // A corner outside the map becomes -1 just like a removed vertex, so a face that names a
      // missing vertex is dropped as well.
      v = v >= 0 && v < static_cast<int>(map.size()) ? map[v] : -1;
      keep = keep && v >= 0;
    }
    if (!keep) continue;
    // The list has to be lengthened before Elem(kept) exists to copy into; the earlier reserve
    // sets aside room for the case that every face stays.
    l->PadToCount(kept + 1);
    std::memcpy(l->Elem(kept++), &f, sizeof f);
  }
  s->PutNode(l, A_MESH, mesh, MeshF::Faces);
}

// Few removals delete entries one by one; many rebuild each list once.
void RenumberLists(QilI* s, int mesh, const std::vector<int>& map, int kept) {
  const int n = static_cast<int>(map.size()), removed = n - kept;
  const std::vector<int> lists = PerVertexLists(s, mesh);
  // With 1000 vertices, 99 removals go one by one and 100 cause a rebuild. With 20000, 5 removals
  // already rebuild, since 5 * 20000 exceeds 99999. The wide types keep both products from
  // overflowing.
  if (removed * 10LL >= n || static_cast<int64_t>(removed) * n > 99999) {
    for (int f : lists) RebuildMeshVertexList(s, mesh, f, map, kept);
    return;
  }
  // Runs from the top down, so a deletion shifts just those entries already dealt with and map
  // index i still fits the lists.
  for (int i = n - 1; i >= 0; --i)
    if (map[i] < 0)
      for (int f : lists) s->Delete(1, A_MESH, mesh, f, i);
}

GeoHVertexRemapFn gGeoHRemap = nullptr;

void Finish(QilI* s, int mesh, const std::vector<int>& map, int kept) {
  RenumberLists(s, mesh, map, kept);
  RenumberLinkVertices(s, mesh, map);
  // A parent cell that does not hold an int counts as no parent, and the GeoH callback is then
  // skipped.
  const int parent = s->GetSafeType(A_MESH, mesh, MeshF::Parent) == DT_INT ? s->GetInt(A_MESH, mesh, MeshF::Parent) : -1;
  if (parent >= 0 && gGeoHRemap) {
    static_assert(sizeof(int) == sizeof(int32_t), "vertex maps hand their numbers on as they are");
    gGeoHRemap(s, parent, mesh, reinterpret_cast<const int32_t*>(map.data()), static_cast<int>(map.size()), kept);
  }
  DropDerivedMaps(s, mesh);
}

// Replaces each non-negative mark by the next free number: {0, -1, 0, 0} becomes {0, -1, 1, 2} and
// the result is 3.
int Number(std::vector<int>* map) {
  int kept = 0;
  for (int& m : *map) m = m < 0 ? -1 : kept++;
  return kept;
}

}  // namespace

void InstallGeoHVertexRemap(GeoHVertexRemapFn fn) { gGeoHRemap = fn; }

void RebuildMeshVertexList(QilI* s, int mesh, int field, const std::vector<int>& map, int kept) {
  auto* old = dynamic_cast<ListHdr*>(s->GetNode(A_MESH, mesh, field));
  if (!old) return;
  auto* l = new ListHdr(old->Elem_Type(), old->Default(), old->Elem_Len());
  l->ReserveElems(kept);
  // Padding fills the list with the old list's default, which is what a kept vertex gets when the
  // old list was too short to hold an entry for it.
  l->PadToCount(kept);
  for (int i = 0; i < static_cast<int>(map.size()); ++i)
    if (map[i] >= 0 && i < old->Count()) std::memcpy(l->Elem(map[i]), old->Elem(i), old->Elem_Len());
  s->PutNode(l, A_MESH, mesh, field);
}

void RenumberLinkVertices(QilI* s, int mesh, const std::vector<int>& map) {
  auto to = [&map](int v) { return v >= 0 && v < static_cast<int>(map.size()) ? map[v] : -1; };
  // Goes backwards because deleting link i moves the later ones down; a forward loop would skip
  // the link after each deleted one.
  for (int i = Count(s, mesh, MeshF::TrackerLinks) - 1; i >= 0; --i) {
    VertexTrackerLink r;
    s->Get(DT_VTXTRKLINK, &r, sizeof r, A_MESH, mesh, MeshF::TrackerLinks, i);
    const int v = to(r.vertex);
    if (v < 0) s->Delete(1, A_MESH, mesh, MeshF::TrackerLinks, i);
    else if (v != r.vertex) {
      r.vertex = v;
      s->Set(DT_VTXTRKLINK, &r, sizeof r, A_MESH, mesh, MeshF::TrackerLinks, i);
    }
  }
  for (int i = Count(s, mesh, MeshF::TripleLinks) - 1; i >= 0; --i) {
    TripleLink r;
    s->Get(DT_TRIPLELINK, &r, sizeof r, A_MESH, mesh, MeshF::TripleLinks, i);
    bool gone = false, moved = false;
    // All three corners are mapped in the local copy first; the stored link is then deleted,
    // rewritten or, when no number changed, left without a write.
    for (auto& v : r.v) {
      const int w = to(v);
      gone = gone || w < 0;
      moved = moved || w != v;
      v = w;
    }
    if (gone) s->Delete(1, A_MESH, mesh, MeshF::TripleLinks, i);
    else if (moved) s->Set(DT_TRIPLELINK, &r, sizeof r, A_MESH, mesh, MeshF::TripleLinks, i);
  }
}

void DeleteUnusedMeshVertices(QilI* s, int mesh) {
  // Cleared ahead of the early return below, so the selections end empty even when every vertex is
  // in use.
  ClearMeshVertexSelection(s, mesh);
  ClearMeshFaceSelection(s, mesh);
  std::vector<int> map(Count(s, mesh, MeshF::Vertices), -1);
  for (int i = 0, n = Count(s, mesh, MeshF::Faces); i < n; ++i) {
    Face f;
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    for (int v : f.v)
      if (v >= 0 && v < static_cast<int>(map.size())) map[v] = 0;
  }
  const int kept = Number(&map);
  if (kept == static_cast<int>(map.size())) return;
  RebuildFaces(s, mesh, map);
  Finish(s, mesh, map, kept);
}

void DeleteSelectedMeshVertices(QilI* s, int mesh) {
  const int n = Count(s, mesh, MeshF::Vertices), flags = Count(s, mesh, MeshF::VertexFlags);
  std::vector<int> map(n, 0);
  // The flags are read into the map before the selection is cleared further down; clearing first
  // would leave nothing to delete. Vertices without a flag entry are kept.
  for (int v = 0; v < n && v < flags; ++v)
    if (s->GetInt(A_MESH, mesh, MeshF::VertexFlags, v) != 0) map[v] = -1;
  const int kept = Number(&map);
  if (kept == n) return;
  ClearMeshVertexSelection(s, mesh);
  ClearMeshFaceSelection(s, mesh);
  RebuildFaces(s, mesh, map);
  Finish(s, mesh, map, kept);
}

void DeleteMeshVertex(QilI* s, int mesh, int vertex) {
  if (vertex < 0 || vertex >= Count(s, mesh, MeshF::Vertices)) return;
  for (int f : PerVertexLists(s, mesh)) s->Delete(1, A_MESH, mesh, f, vertex);
  DropDerivedMaps(s, mesh);
}
