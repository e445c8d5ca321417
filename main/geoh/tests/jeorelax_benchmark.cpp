// One relax step over a bumpy 317 x 317 grid (about 100k vertices), every
// vertex brushed at full weight with one ring (a uniform Laplace step),
// with pools of 1 and 15 threads, beside OpenMesh's Jacobi Laplace smoother
// taking one uniform step over the same vertices and faces.
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Smoother/JacobiLaplaceSmootherT.hh>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeorelax.h"

namespace {

// The grid has 317 * 317 = 100,489 vertices and 316 * 316 * 2 = 199,712 triangles.
constexpr int kSide = 317;

struct Bumpy {
  Bumpy() {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        positions.insert(positions.end(), {double(x), double(y), std::sin(x * 0.3) * std::cos(y * 0.2)});
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const int v = y * kSide + x;
        faces.insert(faces.end(), {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide});
      }
    const int n = kSide * kSide;
    adjacency.nodeCount = n;
    // One class per vertex, so both maps are the identity and a class number can serve as a vertex
    // number.
    for (int v = 0; v < n; ++v) adjacency.vertexNode.push_back(v), adjacency.nodeVertex.push_back(v);
    std::map<std::pair<int, int>, std::pair<int, int>> edges;
    for (size_t f = 0; f < faces.size() / 3; ++f)
      for (int k = 0; k < 3; ++k) {
        // The smaller index goes first, so the two faces beside an edge meet at one key whichever
        // way they run along it. An edge seen from one face keeps -1 as its second face.
        auto key = std::minmax(faces[3 * f + k], faces[3 * f + (k + 1) % 3]);
        auto it = edges.find(key);
        if (it == edges.end())
          edges[key] = {int(f), -1};
        else
          it->second.second = int(f);
      }
    std::vector<std::vector<NodeEdge>> byNode(n);
    for (auto& [k, fs] : edges) {
      // An edge is entered under both of its ends, owner first, so each vertex finds all its
      // neighbours in its own list.
      byNode[k.first].push_back({k.first, k.second, fs.first, fs.second});
      byNode[k.second].push_back({k.second, k.first, fs.first, fs.second});
    }
    for (int v = 0; v < n; ++v) {
      // The edges of v lie in [firstEdge[v], firstEdge[v + 1]). Vertex 0 has neighbours 1, 317 and
      // 318, so firstEdge[1] is 3; the extra entry after the loop closes the last vertex's range.
      adjacency.firstEdge.push_back(int32_t(adjacency.edges.size()));
      adjacency.edges.insert(adjacency.edges.end(), byNode[v].begin(), byNode[v].end());
    }
    adjacency.firstEdge.push_back(int32_t(adjacency.edges.size()));
  }
  std::vector<double> positions;
  std::vector<int32_t> faces;
  NodeAdjacency adjacency;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops,
// so building the mesh is not measured.
const Bumpy& Mesh() {
  static const Bumpy mesh;
  return mesh;
}

ParallelPool* Pool(int threads) {
  static ParallelPool one, fifteen;
  static bool started = false;
  if (!started) {
    ParallelPool::Init(&one, 1);
    ParallelPool::Init(&fifteen, 15);
    started = true;
  }
  return threads == 1 ? &one : &fifteen;
}

void BM_RelaxStep(benchmark::State& state) {
  const Bumpy& m = Mesh();
  ParallelPool* pool = Pool(int(state.range(0)));
  RelaxStep step;
  // With null normals the step has none to renew, so the timing covers positions alone. The
  // weights can be filled only after this call, which sizes them.
  step.Init(m.adjacency, m.positions.data(), nullptr, m.faces.data(), int(m.faces.size() / 3), pool->threads);
  std::fill(step.weight.begin(), step.weight.end(), 1.0f);
  for (auto _ : state) {
    step.Step(pool, 1, 0);
    benchmark::DoNotOptimize(step.current.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(m.adjacency.nodeCount));
}
// Wall time is reported because CPU time of the calling thread would miss the work done by the
// pool's other threads.
BENCHMARK(BM_RelaxStep)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_OpenMeshLaplace(benchmark::State& state) {
  const Bumpy& m = Mesh();
  OMesh mesh;
  std::vector<OMesh::VertexHandle> vh;
  for (size_t v = 0; v < m.positions.size() / 3; ++v)
    vh.push_back(mesh.add_vertex(OMesh::Point(float(m.positions[3 * v]), float(m.positions[3 * v + 1]),
                                              float(m.positions[3 * v + 2]))));
  for (size_t f = 0; f < m.faces.size() / 3; ++f)
    mesh.add_face(vh[m.faces[3 * f]], vh[m.faces[3 * f + 1]], vh[m.faces[3 * f + 2]]);
  // Storage for the normals must be requested before update_normals can fill it, and vertex
  // normals are computed from face normals.
  mesh.request_vertex_normals();
  mesh.request_face_normals();
  mesh.update_normals();
  OpenMesh::Smoother::JacobiLaplaceSmootherT<OMesh> smoother(mesh);
  smoother.initialize(OpenMesh::Smoother::JacobiLaplaceSmootherT<OMesh>::Tangential_and_Normal,
                      OpenMesh::Smoother::JacobiLaplaceSmootherT<OMesh>::C0);
  for (auto _ : state) {
    smoother.smooth(1);
    benchmark::DoNotOptimize(mesh.points());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.n_vertices()));
}
BENCHMARK(BM_OpenMeshLaplace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
