// The mesh cache's vertices, face normals and front faces of a mesh of one
// million faces at 1 and 15 threads, beside Open3D's ComputeTriangleNormals
// (vertices copied in, unit triangle normals) at the same thread counts.
// Two meshes are used in turn so neither stays in the caches.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <open3d/geometry/TriangleMesh.h>

#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kCols = 1001, kRows = 501;  // 1000 x 500 cells, two faces each: 1,000,000 faces

struct Grid {
  std::vector<Vector> vertices;
  std::vector<Face> faces;
};

// Vertices are stored row by row, so (x, y) has index y * kCols + x. Heights run from 0 to 10
// times lift in a repeating pattern, which keeps the surface from being flat.
Grid MakeGrid(double lift) {
  Grid g;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) g.vertices.push_back(Vector{double(x), double(y), lift * ((x * 7 + y * 3) % 11)});
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kCols; ++x) {
      const int a = y * kCols + x;
      g.faces.push_back(Face{5, {a, a + 1, a + kCols + 1}});
      g.faces.push_back(Face{3, {a, a + kCols + 1, a + kCols}});
    }
  return g;
}

// The elements are filled by one memcpy, so T must be plainly copyable, and PadToCount has to come
// first so that the elements exist to be written over.
template <typename T>
ListHdr* ListOf(int type, const std::vector<T>& items) {
  T def{};
  auto* l = new ListHdr(type, &def, sizeof def);
  l->ReserveElems(static_cast<int>(items.size()));
  l->PadToCount(static_cast<int>(items.size()));
  std::memcpy(l->Elem(0), items.data(), items.size() * sizeof(T));
  return l;
}

// The grids are kept beside the scene because the Open3D benchmark reads them directly; both
// benchmarks thus work on the same geometry.
struct Fixture {
  QilI scene{1};
  int meshes[2];
  Grid grids[2] = {MakeGrid(0.1), MakeGrid(0.2)};
  Fixture() {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    for (int i = 0; i < 2; ++i) {
      meshes[i] = CreateMesh(&scene);
      scene.PutNode(ListOf(DT_VECTOR, grids[i].vertices), A_MESH, meshes[i], MeshF::Vertices);
      scene.PutNode(ListOf(DT_FACE, grids[i].faces), A_MESH, meshes[i], MeshF::Faces);
    }
  }
};

// Built on the first call and never deleted. The benchmarks call it before their timed loops, so
// making the grids is not measured.
Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// Null means a run without a pool. Other counts index the array directly, so threads must stay
// below 16. A pool is started once and then reused.
ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (threads <= 1) return nullptr;
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

void BM_GMCacheFaceNormals(benchmark::State& state) {
  Fixture& f = TheFixture();
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  const double eye[3] = {500, 250, 1000};
  int turn = 0;
  for (auto _ : state) {
    // A new cache each pass means no result of an earlier pass can be reused; building and
    // destroying it is timed too. The turn flips before use, so the meshes go 1, 0, 1 and so on.
    GMCache c(&f.scene, f.meshes[turn ^= 1], 0);
    c.UpdateVertices(0);
    c.UpdateFaceNormals();
    c.MarkFrontFaces(eye);
    benchmark::DoNotOptimize(c.frontFaces);
  }
  ThePool = nullptr;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.grids[0].faces.size()));
}

void BM_Open3DTriangleNormals(benchmark::State& state) {
  Fixture& f = TheFixture();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  int turn = 0;
  for (auto _ : state) {
    const Grid& g = f.grids[turn ^= 1];
    open3d::geometry::TriangleMesh mesh;
    mesh.vertices_.resize(g.vertices.size());
    // This copy is inside the timed loop, as UpdateVertices is in the other benchmark.
    for (size_t i = 0; i < g.vertices.size(); ++i) mesh.vertices_[i] = {g.vertices[i].x, g.vertices[i].y, g.vertices[i].z};
    mesh.triangles_.resize(g.faces.size());
    for (size_t i = 0; i < g.faces.size(); ++i) mesh.triangles_[i] = {g.faces[i].v[0], g.faces[i].v[1], g.faces[i].v[2]};
    mesh.ComputeTriangleNormals(true);
    benchmark::DoNotOptimize(mesh.triangle_normals_.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.grids[0].faces.size()));
}

// Real time is reported because the CPU time of the calling thread would not show what the other
// threads do.
BENCHMARK(BM_GMCacheFaceNormals)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open3DTriangleNormals)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
