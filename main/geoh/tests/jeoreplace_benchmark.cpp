// Replacing a rigged mesh of about a million vertices, nine in ten of them
// exact twins of the old ones and the rest moved off the surface a little,
// at 1 and 15 threads, beside Open3D's KDTreeFlann matching every new
// vertex to its nearest old one at the same thread counts (OpenMP). The two
// meshes swap places on every run.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <open3d/geometry/KDTreeFlann.h>

#include <cstring>
#include <vector>

#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "geoh/jeoreplace.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "testing/benchpool.h"

namespace {

constexpr int kCols = 1000, kRows = 1000;

template <typename T>
ListHdr* ListOf(int type, const std::vector<T>& items) {
  T def{};
  auto* l = new ListHdr(type, &def, sizeof def);
  l->ReserveElems(static_cast<int>(items.size()));
  l->PadToCount(static_cast<int>(items.size()));
  std::memcpy(l->Elem(0), items.data(), items.size() * sizeof(T));
  return l;
}

struct Fixture {
  QilI scene{1};
  int meshes[2];
  std::vector<Vector> vertices[2];
  // The mesh the rig holds now: every run, whatever its count of
  // iterations, starts from it, so each replacement carries weights.
  int turn = 0;
  Fixture() {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    std::vector<Face> faces;
    for (int y = 0; y + 1 < kRows; ++y)
      for (int x = 0; x + 1 < kCols; ++x) {
        const int a = y * kCols + x;
        faces.push_back(Face{7, {a, a + 1, a + kCols + 1}});
        faces.push_back(Face{7, {a, a + kCols + 1, a + kCols}});
      }
    for (int i = 0; i < 2; ++i) {
      for (int v = 0; v < kCols * kRows; ++v) {
        const bool moved = i == 1 && v % 10 == 3;
        vertices[i].push_back(Vector{v % kCols + (moved ? 0.25 : 0.0), double(v / kCols), moved ? 0.1 : 0.0});
      }
      meshes[i] = CreateMesh(&scene);
      scene.PutNode(ListOf(DT_VECTOR, vertices[i]), A_MESH, meshes[i], MeshF::Vertices);
      scene.PutNode(ListOf(DT_FACE, faces), A_MESH, meshes[i], MeshF::Faces);
    }
    const ObjRef root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
    SetMeshParent(&scene, meshes[0], root.row);
    std::vector<uint8_t> mask(kCols * kRows, 1);
    std::vector<float> weights(kCols * kRows);
    for (size_t v = 0; v < weights.size(); ++v) weights[v] = static_cast<float>(v % 97) / 96.0f;
    SetGeoHVertexWeights(&scene, root, meshes[0], mask.data(), weights.data());
  }
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_ReplaceGeoHMesh(benchmark::State& state) {
  Fixture& f = TheFixture();
  UseBenchThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ReplaceGeoHMesh(&f.scene, f.meshes[f.turn], f.meshes[f.turn ^ 1], 0.5);
    f.turn ^= 1;
  }
  ThePool = nullptr;
  state.SetItemsProcessed(state.iterations() * int64_t{kCols} * kRows);
}

void BM_Open3DKDTreeMatch(benchmark::State& state) {
  Fixture& f = TheFixture();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  int turn = 0;
  for (auto _ : state) {
    const std::vector<Vector>& from = f.vertices[turn];
    const std::vector<Vector>& to = f.vertices[turn ^ 1];
    turn ^= 1;
    Eigen::MatrixXd points(3, from.size());
    for (size_t i = 0; i < from.size(); ++i) points.col(i) = Eigen::Vector3d(from[i].x, from[i].y, from[i].z);
    open3d::geometry::KDTreeFlann tree(points);
    std::vector<int> nearest(to.size(), -1);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < static_cast<long>(to.size()); ++i) {
      std::vector<int> index;
      std::vector<double> d2;
      if (tree.SearchKNN(Eigen::Vector3d(to[i].x, to[i].y, to[i].z), 1, index, d2) > 0) nearest[i] = index[0];
    }
    benchmark::DoNotOptimize(nearest.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kCols} * kRows);
}

BENCHMARK(BM_ReplaceGeoHMesh)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open3DKDTreeMatch)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
