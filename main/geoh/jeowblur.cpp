/*
 * Computes one blur step in three phases: gather, blur, write back. Run lists the bound objects
 * and the brushed vertices and loads the weights into a dense table, one row of vertexCount
 * entries per object. BlurVertex then reads that table and fills one column of results, using the
 * scratch of its slot. Since the weights stay unchanged until all columns are done, the outcome
 * does not depend on the order or the thread in which vertices are handled. Last, Run reverts the
 * scene to the sub-start and writes the complete rows.
 */
#include "geoh/jeowblur.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/geohweights.h"
#include "mesh/data/gmcache.h"
#include "scene/qili.h"

using namespace geoh;

// The arrays are kept as pointers, so they have to outlive the job. A negative ring count is taken
// as 0.
JeoWBlur::JeoWBlur(QilI* s, int m, const uint8_t* brushed_, const float* falloff_, float rate_, int nodeCount_,
                   const int32_t* vertexNode_, const int32_t* nodeVertex_, int rings_, const int32_t* firstEdge_,
                   const NodeEdge* edges_, int edgeCount_)
    : scene(s), mesh(m), vertexCount(ListCount(s, A_MESH, m, MeshF::Vertices)), brushed(brushed_),
      falloff(falloff_), rate(rate_), rings(std::max(rings_, 0)), nodeCount(nodeCount_), vertexNode(vertexNode_),
      nodeVertex(nodeVertex_), firstEdge(firstEdge_), edges(edges_), edgeCount(edgeCount_) {
  // One scratch set per pool thread, at least one, so that parallel calls do not share a visited
  // set or accumulator.
  slots.resize(std::max(1, ThePool ? ThePool->threads : 1));
  for (auto& slot : slots) slot.visited.Init(nodeCount);
}

JeoWBlur::~JeoWBlur() = default;

// Averages over nodes, reading a found node's weight from the one vertex nodeVertex gives for it.
// Vertices split at a seam but sharing a node therefore get the same average.
void JeoWBlur::BlurVertex(int i, int slotIndex) {
  Slot& slot = slots[slotIndex];
  const int v = blurred[i];
  CollectRings(&slot.visited, vertexNode[v], rings, firstEdge, edges, edgeCount, &slot.found, &slot.rings);
  const int no = static_cast<int>(objects.size());
  slot.acc.assign(no, 0.0f);
  float sum = 0;
  for (size_t k = 0; k < slot.found.size(); ++k) {
    const float rw = ringWeight[slot.rings[k]];
    const int nv = nodeVertex[slot.found[k]];
    sum += rw;
    for (int o = 0; o < no; ++o) slot.acc[o] += rw * weights[static_cast<size_t>(o) * vertexCount + nv];
  }
  // Falloff and rate together set the fraction of the way to the average: old 0.2, average 0.6,
  // falloff 0.5 and rate 0.5 give 0.2 + 0.4 · 0.25 = 0.3.
  const float blend = falloff[v] * rate;
  float total = 0;
  for (int o = 0; o < no; ++o) {
    const float avg = sum != 0 ? slot.acc[o] / sum : 0.0f;
    const float old = weights[static_cast<size_t>(o) * vertexCount + v];
    float now = old + (avg - old) * blend;
    // Values within a millionth of an end snap to it, so that a weight fading out reaches 0 and
    // its vertex can leave the object.
    if (now > 0.999999f) now = 1;
    if (now < 0.000001f) now = 0;
    slot.acc[o] = now;
    total += now;
  }
  const size_t nb = blurred.size();
  for (int o = 0; o < no; ++o) {
    float g = slot.acc[o];
    // With several objects the weights of a vertex are scaled to sum to 1: 0.3 and 0.9 become 0.25
    // and 0.75. A single object is left as it is, since scaling would turn any weight above 0 into
    // 1.
    if (no > 1) g = total != 0 ? g * (1 / total) : 0.0f;
    results[static_cast<size_t>(o) * nb + i] = g;
  }
}

void JeoWBlurVtxTask::Run(int first, int count, int slot) {
  slot = std::min<int>(slot, static_cast<int>(job_->slots.size()) - 1);
  for (int i = first; i < first + count; ++i) job_->BlurVertex(i, slot);
}

bool JeoWBlur::Run() {
  QilI* s = scene;
  const int host = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (host < 0 || host >= s->GetSafeCount(A_OBJ)) return false;
  objects.clear();
  std::vector<std::pair<int, int>> stack{{host, 0}};
  while (!stack.empty()) {
    auto [o, depth] = stack.back();
    stack.pop_back();
    if (s->GeoHMeshMatches(ObjRef{o}, mesh)) objects.push_back(o);
    // The depth limit also ends the walk if the hierarchy contains a cycle.
    if (depth >= kGeoHMaxDepth) continue;
    std::vector<int> children;
    ForEachGeoHChild(s, o, [&](int c) { children.push_back(c); });
    // Pushed in reverse, the children are popped in their own order, so objects lists the
    // hierarchy parent first.
    for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back({*c, depth + 1});
  }
  if (objects.empty()) return false;
  blurred.clear();
  for (int v = 0; v < vertexCount; ++v)
    if (brushed[v]) blurred.push_back(v);
  if (blurred.empty()) return false;
  const int no = static_cast<int>(objects.size());
  selected.assign(static_cast<size_t>(no) * vertexCount, 0);
  weights.assign(static_cast<size_t>(no) * vertexCount, 0.0f);
  for (int k = 0; k < no; ++k) {
    const int o = objects[k];
    const int nl = ListCount(s, A_OBJ, o, ObjF::GeoHVertices);
    // The weights count when there is one per listed vertex; otherwise every listed vertex weighs
    // 1.
    const bool weighted = nl > 0 && nl == ListCount(s, A_OBJ, o, ObjF::GeoHWeights);
    for (int i = 0; i < nl; ++i) {
      const int v = IntAt(s, A_OBJ, o, ObjF::GeoHVertices, i);
      if (v < 0 || v >= vertexCount) continue;
      float w = 1;
      if (weighted) s->Get(DT_FLOAT, &w, 4, A_OBJ, o, ObjF::GeoHWeights, i);
      if (w == 0) continue;
      selected[static_cast<size_t>(k) * vertexCount + v] = 1;
      weights[static_cast<size_t>(k) * vertexCount + v] = w;
    }
  }
  // The cosine falls from 1 at the centre; for rings = 2 the weights are 1, 0.866 and 0.5.
  // Dividing by rings + 1 keeps the outermost ring above 0.
  ringWeight.resize(rings + 1);
  for (int i = 0; i <= rings; ++i)
    ringWeight[i] = static_cast<float>(std::cos(i * (M_PI / 2) / (rings + 1)));
  const int nb = static_cast<int>(blurred.size());
  results.assign(static_cast<size_t>(no) * nb, 0.0f);
  JeoWBlurVtxTask task(this);
  if (ThePool && ThePool->threads > 1)
    ParallelPool::Run(ThePool, &task, 0, nb, std::max(10, nb / (4 * static_cast<int>(slots.size()))));
  else
    task.Run(0, nb, 0);
  // This has to follow the loading above: the weights read there include the earlier steps of the
  // drag, and the revert takes them out of the scene. The early returns come before it and leave
  // the scene as it was.
  s->RevertToSubStart();
  DiscardMeshCache(s, mesh);
  for (int k = 0; k < no; ++k)
    for (int i = 0; i < nb; ++i) {
      const float g = results[static_cast<size_t>(k) * nb + i];
      const size_t at = static_cast<size_t>(k) * vertexCount + blurred[i];
      // Just the brushed columns change. The others keep the values loaded above, which carries
      // over what earlier steps blurred outside the present footprint.
      selected[at] = g > 0;
      weights[at] = std::max(g, 0.0f);
    }
  for (int k = 0; k < no; ++k)
    SetGeoHVertexWeights(s, ObjRef{objects[k]}, mesh, &selected[static_cast<size_t>(k) * vertexCount],
                         &weights[static_cast<size_t>(k) * vertexCount]);
  return true;
}
