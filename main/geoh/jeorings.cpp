/*
 * Turns a mesh's edge table into a sorted list of directed edges between position classes, then
 * walks it outwards from one class, ring by ring. Sorting by class and recording where each class
 * begins lets the walk reach a class's neighbours without a search.
 */
#include "geoh/jeorings.h"

#include <algorithm>

#include "geoh/access/geoh_pvt.h"
#include "geoh/meshmaps.h"
#include "scene/qili.h"

void BuildNodeAdjacency(QilI* s, int mesh, NodeAdjacency* out) {
  *out = NodeAdjacency{};
  const int32_t* group = nullptr;
  const int32_t* representative = nullptr;
  const int nodes = GetMeshRepeatMap(s, mesh, 0, nullptr, &group, &representative);
  if (nodes <= 0) return;
  const int nv = geoh::ListCount(s, A_MESH, mesh, MeshF::Vertices);
  out->nodeCount = nodes;
  out->vertexNode.assign(group, group + nv);
  out->nodeVertex.assign(representative, representative + nodes);
  group = out->vertexNode.data();
  MeshNumberMaps maps;
  if (GetMeshUniqueMaps(s, mesh, &maps, 0) != nv) return;
  // The edge table is numbered by the unique position classes; map them to
  // the repeat map's through any vertex of each class.
  std::vector<int32_t> unique(maps.fromCount[kMapVertex], -1);
  for (int v = 0; v < nv; ++v) unique[maps.to[kMapVertex][v]] = group[v];
  const MeshEdge* e = nullptr;
  const int ne = GetMeshEdges(s, mesh, &e);
  out->edges.reserve(2 * ne);
  for (int i = 0; i < ne; ++i) {
    const int a = unique[e[i].a], b = unique[e[i].b];
    // An edge whose ends fall into one class would make the class its own neighbour.
    if (a < 0 || b < 0 || a == b) continue;
    out->edges.push_back(NodeEdge{a, b, e[i].face0, e[i].face1});
    out->edges.push_back(NodeEdge{b, a, e[i].face0, e[i].face1});
  }
  std::stable_sort(out->edges.begin(), out->edges.end(),
                   [](const NodeEdge& x, const NodeEdge& y) { return x.node < y.node; });
  // Both passes run backwards, so a class ends up with its first edge, and one without edges takes
  // the start of the next. Edges of classes 0, 0 and 2 among three classes give 0, 2, 2, 3, and
  // class 1 has an empty range.
  out->firstEdge.assign(nodes + 1, static_cast<int32_t>(out->edges.size()));
  for (int i = static_cast<int>(out->edges.size()) - 1; i >= 0; --i) out->firstEdge[out->edges[i].node] = i;
  for (int n = nodes - 1; n >= 0; --n) out->firstEdge[n] = std::min(out->firstEdge[n], out->firstEdge[n + 1]);
}

void CollectRings(VisitedNodes* visited, int start, int k, const int32_t* firstEdge,
                  const NodeEdge* edges, int edgeCount, std::vector<int32_t>* found,
                  std::vector<int32_t>* rings) {
  visited->Clear();
  found->clear();
  rings->clear();
  visited->Add(start);
  found->push_back(start);
  rings->push_back(0);
  size_t begin = 0;
  for (int r = 1; r <= k; ++r) {
    // Fixed before the ring is searched: nodes appended meanwhile belong to ring r and are
    // expanded in the next round. Since visited nodes are skipped, a node gets the smallest ring
    // that reaches it.
    const size_t end = found->size();
    for (size_t i = begin; i < end; ++i) {
      const int node = (*found)[i];
      for (int e = firstEdge[node]; e < edgeCount && edges[e].node == node; ++e) {
        const int n = edges[e].neighbour;
        if (visited->Test(n)) continue;
        visited->Add(n);
        found->push_back(n);
        rings->push_back(r);
      }
    }
    if (end == found->size()) break;
    begin = end;
  }
}
