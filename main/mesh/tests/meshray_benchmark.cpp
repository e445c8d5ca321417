// One click ray against a mesh of about a million triangles (a bumpy wall
// filling a camera's view) at 1 and 15 threads, beside what Embree 3
// needs to answer the same single ray from scratch: its BVH build plus one
// rtcIntersect1. Each iteration casts the next of 64 rays spread over the
// wall, so no one path through the data is flattered by the caches. Before
// timing, every ray must find the face and t that the plain face loop finds
// without threads, bit for bit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshray.h"
#include "mesh/meshrayfaces.h"
#include "mesh/data/meshrow.h"
#include "mesh/tests/embreemesh.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "testing/benchpool.h"

namespace {

constexpr int kCells = 707;  // 999,698 triangles
constexpr int kRays = 64;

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
  std::vector<Vector> vertices;
  std::vector<Face> faces;
  int mesh = -1;
  double rays[kRays][3];
  Fixture() {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
    for (int j = 0; j <= kCells; ++j)
      for (int i = 0; i <= kCells; ++i) {
        const double x = -8 + 16.0 * i / kCells, y = -5 + 10.0 * j / kCells;
        vertices.push_back({x, y, -10 + 0.3 * std::sin(3 * x) * std::cos(2 * y)});
      }
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i) {
        const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
        faces.push_back({5, {a, b, d}});
        faces.push_back({3, {a, d, c}});
      }
    mesh = CreateMesh(&scene);
    scene.PutNode(ListOf(DT_VECTOR, vertices), A_MESH, mesh, MeshF::Vertices);
    scene.PutNode(ListOf(DT_FACE, faces), A_MESH, mesh, MeshF::Faces);
    GetGMCache(&scene, mesh, 0)->UpdateVertices(0);
    for (int k = 0; k < kRays; ++k) {
      rays[k][0] = 0.7 * std::sin(k * 2.1);
      rays[k][1] = 0.4 * std::cos(k * 1.3);
      rays[k][2] = -1;
    }
  }
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// The first ray whose hit differs from the plain loop's, or -1.
int FirstDifferentRay(Fixture& f) {
  const GMCache* c = GetGMCache(&f.scene, f.mesh, 0);
  for (int k = 0; k < kRays; ++k) {
    const double* d = f.rays[k];
    const MeshFaceRay ray{c->verticesD, c->verticesF, c->vertexCount, f.faces.data(), {0, 0, 0}, {d[0], d[1], d[2]}};
    int plainFace = -1;
    double plainT = kMeshRayFar;
    NearestFaceHitPlain(ray, 0, static_cast<int>(f.faces.size()), &plainFace, &plainT);
    int face = -1;
    double t = IntersectRay(&f.scene, f.mesh, 0, -1, {0, 0, 0}, {d[0], d[1], d[2]}, nullptr, &face);
    if (plainFace < 0) plainT = -1.0;
    if (face != plainFace || std::memcmp(&t, &plainT, sizeof t) != 0) return k;
  }
  return -1;
}

void BM_IntersectRay(benchmark::State& state) {
  Fixture& f = TheFixture();
  UseBenchThreads(static_cast<int>(state.range(0)));
  // Once per thread count: the plain loop takes a while over 64 rays.
  static std::map<int, int> different;
  if (!different.count(static_cast<int>(state.range(0))))
    different[static_cast<int>(state.range(0))] = FirstDifferentRay(f);
  if (const int k = different[static_cast<int>(state.range(0))]; k >= 0) {
    ThePool = nullptr;
    state.SkipWithError(("ray " + std::to_string(k) + " hits another face or distance than the plain loop").c_str());
    return;
  }
  int k = 0, hits = 0;
  for (auto _ : state) {
    const double* d = f.rays[k++ % kRays];
    int face = -1;
    const double t = IntersectRay(&f.scene, f.mesh, 0, -1, {0, 0, 0}, {d[0], d[1], d[2]}, nullptr, &face);
    hits += t > 0;
    benchmark::DoNotOptimize(face);
  }
  ThePool = nullptr;
  state.counters["triangles"] = static_cast<double>(f.faces.size());
  state.counters["hits"] = hits;
}
BENCHMARK(BM_IntersectRay)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// Embree's own threads (TBB) build the BVH; rtcNewDevice's default uses
// every processor.
void BM_EmbreeBuildAndOneRay(benchmark::State& state) {
  Fixture& f = TheFixture();
  RTCDevice device = rtcNewDevice(nullptr);
  int k = 0, hits = 0;
  for (auto _ : state) {
    RTCScene scene = NewEmbreeScene(device, &f.vertices[0].x, static_cast<int>(f.vertices.size()), f.faces.data(),
                                    static_cast<int>(f.faces.size()));
    const RTCRayHit rh = EmbreeCastFromOrigin(scene, f.rays[k++ % kRays]);
    hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    rtcReleaseScene(scene);
  }
  rtcReleaseDevice(device);
  state.counters["hits"] = hits;
}
BENCHMARK(BM_EmbreeBuildAndOneRay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

