#include "geoh/contourtopo.h"

#include <vector>

#include "geoh/meshmaps.h"

bool MeshContourTopology(QilI* scene, int mesh, ContourTopology* out) {
  MeshNumberMaps maps;
  if (GetMeshUniqueMaps(scene, mesh, &maps, 0) <= 0 || !maps.to[kMapVertex]) return false;
  const MeshEdge* edges = nullptr;
  const int n = GetMeshEdges(scene, mesh, &edges);
  // A copy in the contour's own record; painting is on the main thread, so
  // one buffer per thread serves every call.
  thread_local std::vector<ContourEdge> copy;
  copy.resize(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) copy[i] = ContourEdge{edges[i].a, edges[i].b, edges[i].face0, edges[i].face1};
  out->vertexCount = maps.vertexCount;
  out->unique = maps.to[kMapVertex];
  out->representative = maps.from[kMapVertex];
  out->uniqueCount = maps.fromCount[kMapVertex];
  out->edges = copy.data();
  out->edgeCount = n > 0 ? n : 0;
  return true;
}
