/*
 * Smooths a mesh by pulling points towards the average of their neighbours, then rebuilds the
 * normals of what moved. Positions and weights are held per class, the adjacency's node shared by
 * one or more vertices, while normals are held per vertex. Init copies the mesh data but keeps
 * only a pointer to the adjacency, which must outlive the steps. It also zeroes the weights, so a
 * Step moves nothing until they are set. Step fills next from current, copies the moved classes
 * back, and only then computes normals from the new positions.
 */
#include "geoh/jeorelax.h"

#include <algorithm>
#include <cmath>

void RelaxStep::Init(const NodeAdjacency& adjacency, const double* positions, const double* normalsIn,
                     const int32_t* facesIn, int faceCountIn, int threads) {
  adj = &adjacency;
  vertexCount = static_cast<int>(adjacency.vertexNode.size());
  const int classes = adjacency.nodeCount;
  current.assign(3 * size_t(classes), 0.0);
  // Where several vertices share a class, the position of the last one is kept.
  for (int v = 0; v < vertexCount; ++v)
    std::copy(positions + 3 * size_t(v), positions + 3 * size_t(v) + 3, &current[3 * size_t(adjacency.vertexNode[v])]);
  next = current;
  weight.assign(classes, 0.0f);
  normals.clear();
  if (normalsIn) normals.assign(normalsIn, normalsIn + 3 * size_t(vertexCount));

  faces.clear();
  // Faces with an index out of range are dropped, so face numbers here can differ from the
  // caller's.
  for (int f = 0; f < faceCountIn; ++f) {
    const int32_t* c = facesIn + 3 * size_t(f);
    if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= vertexCount || c[1] >= vertexCount || c[2] >= vertexCount)
      continue;
    faces.insert(faces.end(), c, c + 3);
  }
  faceCount = static_cast<int>(faces.size() / 3);
  // Faces by class, each face once per class it touches.
  firstFace.assign(classes + 1, 0);
  for (int f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      const int n = adjacency.vertexNode[faces[3 * f + k]];
      bool seen = false;
      // Two corners may share a class; without this test the face would count twice in that
      // class's normal.
      for (int j = 0; j < k; ++j) seen |= adjacency.vertexNode[faces[3 * f + j]] == n;
      if (!seen) ++firstFace[n + 1];
    }
  // Running sums turn counts into start offsets: counts 2, 0, 3 give 0, 2, 2, 5, and class n owns
  // the entries from firstFace[n] up to firstFace[n + 1]. The fill pass must use the same
  // duplicate test as the count.
  for (int n = 0; n < classes; ++n) firstFace[n + 1] += firstFace[n];
  classFaces.assign(firstFace[classes], 0);
  std::vector<int32_t> fill(firstFace.begin(), firstFace.end() - 1);
  for (int f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      const int n = adjacency.vertexNode[faces[3 * f + k]];
      bool seen = false;
      for (int j = 0; j < k; ++j) seen |= adjacency.vertexNode[faces[3 * f + j]] == n;
      if (!seen) classFaces[fill[n]++] = f;
    }

  scratch.resize(std::max(1, threads));
  for (Scratch& s : scratch) s.visited.Init(classes);
}

// Reads only current and writes only its own classes in next, so the result does not depend on how
// the classes are split among threads.
void ParallelRelaxStepTask::Run(int first, int count, int threadIndex) {
  RelaxStep& s = *step_;
  RelaxStep::Scratch& sc = s.scratch[threadIndex];
  const NodeAdjacency& a = *s.adj;
  const int edgeCount = static_cast<int>(a.edges.size());
  for (int n = first; n < first + count; ++n) {
    const float w = s.weight[n];
    double* out = &s.next[3 * size_t(n)];
    const double* cur = &s.current[3 * size_t(n)];
    out[0] = cur[0], out[1] = cur[1], out[2] = cur[2];
    if (w == 0) continue;
    const int e0 = a.firstEdge[n], e1 = a.firstEdge[n + 1];
    if (e0 >= e1) continue;  // no neighbour: nothing to average
    if (s.lockEdge) {
      bool boundary = false;
      // A single edge record without a second face is enough to hold the class in place.
      for (int e = e0; e < e1; ++e) boundary |= a.edges[e].face1 < 0;
      if (boundary) continue;
    }
    double sum[3] = {0, 0, 0}, total = 0;
    if (s.kernel == 1) {
      // One ring: the neighbours of the edge records, each once.
      for (int e = e0; e < e1; ++e) {
        const int q = a.edges[e].neighbour;
        // Several edge records can lead to the same class, which must weigh in only once.
        if (q == n || sc.visited.Test(q)) continue;
        sc.visited.Add(q);
        const double* p = &s.current[3 * size_t(q)];
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        total += 1;
      }
      sc.visited.Clear();
      // Left empty so that the ring loop below adds nothing for a kernel of 1.
      sc.found.clear();
    } else {
      CollectRings(&sc.visited, n, s.kernel, a.firstEdge.data(), a.edges.data(), edgeCount, &sc.found, &sc.rings);
    }
    for (size_t i = 1; i < sc.found.size(); ++i) {
      // Influence falls with ring distance: ring 1 counts 1, ring 2 counts 0.5.
      const double rw = 1.0f / static_cast<float>(sc.rings[i]);
      const double* p = &s.current[3 * size_t(sc.found[i])];
      sum[0] += rw * p[0], sum[1] += rw * p[1], sum[2] += rw * p[2];
      total += rw;
    }
    if (total <= 0) continue;
    // Weights above 1 are capped so a point cannot overshoot the average. With w = 0.25, an
    // average of 8 and a current value of 4, the result is 5.
    const double t = std::min(static_cast<double>(w), 1.0);
    for (int k = 0; k < 3; ++k) out[k] = t * (sum[k] / total) + (1 - t) * cur[k];
  }
}

// Adds up the unit normals of the faces around the class, so large and small faces count alike,
// and all vertices of a class get the same normal. Vertices of a class with zero weight keep the
// normal they had.
void ParallelRelaxNrmStepTask::Run(int first, int count, int threadIndex) {
  RelaxStep& s = *step_;
  const NodeAdjacency& a = *s.adj;
  for (int v = first; v < first + count; ++v) {
    const int n = a.vertexNode[v];
    if (s.weight[n] == 0 || a.firstEdge[n] >= a.firstEdge[n + 1]) continue;
    double sum[3] = {0, 0, 0};
    for (int i = s.firstFace[n]; i < s.firstFace[n + 1]; ++i) {
      const int32_t* c = &s.faces[3 * size_t(s.classFaces[i])];
      const double* p0 = s.VertexPosition(c[0]);
      const double* p1 = s.VertexPosition(c[1]);
      const double* p2 = s.VertexPosition(c[2]);
      const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      const double f[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
      if (len == 0) continue;
      for (int k = 0; k < 3; ++k) sum[k] += f[k] / len;
    }
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    double* out = &s.normals[3 * size_t(v)];
    for (int k = 0; k < 3; ++k) out[k] = len > 0 ? sum[k] / len : 0.0;
  }
  (void)threadIndex;
}

void RelaxStep::Step(ParallelPool* pool, int kernelIn, int lockEdgeIn) {
  kernel = std::clamp(kernelIn, 1, 50);
  lockEdge = lockEdgeIn;
  const int classes = adj ? adj->nodeCount : 0;
  if (classes == 0) return;
  const int threads = pool ? std::max(1, pool->threads) : 1;
  // Each thread index needs its own scratch, and the pool may have more threads than Init was
  // told.
  if (static_cast<int>(scratch.size()) < threads) {
    const size_t had = scratch.size();
    scratch.resize(threads);
    for (size_t i = had; i < scratch.size(); ++i) scratch[i].visited.Init(classes);
  }
  const int quantum = std::max(32, classes / (4 * threads));
  ParallelRelaxStepTask task(this);
  if (pool)
    ParallelPool::Run(pool, &task, 0, classes, quantum);
  else
    task.Run(0, classes, 0);
  // Waits until the whole pass is done, because other classes still read the old positions during
  // it.
  for (int n = 0; n < classes; ++n)
    if (weight[n] != 0) std::copy(&next[3 * size_t(n)], &next[3 * size_t(n)] + 3, &current[3 * size_t(n)]);
  if (normals.empty()) return;
  ParallelRelaxNrmStepTask nrm(this);
  if (pool)
    ParallelPool::Run(pool, &nrm, 0, vertexCount, quantum);
  else
    nrm.Run(0, vertexCount, 0);
}

// Linear in strength and dt, tenfold for each unit of flow: strength 50, flow 1 and dt 0.5 give
// 0.5, and flow 2 gives 5.
double RelaxRate(double strength, double flow, double dt) {
  return strength * 0.01 * 2 * dt * std::pow(10.0, flow - 1);
}
