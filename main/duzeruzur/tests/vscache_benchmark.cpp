// One camera's 1080p primary rays against a bumpy wall of 10^4 or 10^6
// triangles filling the view (and reaching past it, so the clipping pass
// runs): the mesh cache's build and lookups at 1 and 15 threads, beside
// Embree 3's scene build and rtcIntersect1 on the same triangles (in the
// camera's coordinates, as the cache holds them) and the same rays, rows or
// the renderer's tiles handed out by the same pool. The mesh keeps its back faces, so neither
// side culls.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/vscache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFov = 60 * M_PI / 180, kAspect = double(kWidth) / kHeight;
// Nine values of rotation, then three of translation. With the identity, camera and world
// coordinates agree, so Embree can be given the wall's vertices unchanged.
const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

struct Wall {
  std::vector<Vector> vertices;
  std::vector<Face> faces;
};

// cells x cells quads, two triangles each, over x in [-8, 8], y in [-5, 5]
// around z = -10 (the view there is 11.5 x 6.5 wide).
Wall MakeWall(int cells) {
  Wall w;
  // Runs to cells inclusive, since n cells need n + 1 points a side: 72 x 72 = 5184 vertices for
  // 71 cells.
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const double x = -8 + 16.0 * i / cells, y = -5 + 10.0 * j / cells;
      w.vertices.push_back({x, y, -10 + 0.3 * std::sin(3 * x) * std::cos(2 * y)});
    }
  }
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // a and b are the lower corners, c and d the ones above them. With 71 cells, i = 0 and j = 1
      // give 72, 73, 144 and 145. The two triangles share the diagonal from a to d and wind the
      // same way.
      const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
      w.faces.push_back({7, {a, b, d}});
      w.faces.push_back({7, {a, d, c}});
    }
  }
  return w;
}

template <typename T>
ListHdr* ListOf(int type, const std::vector<T>& items) {
  T def{};
  auto* l = new ListHdr(type, &def, sizeof def);
  // The list must reach its full count before the copy, which writes all elements in one go from
  // the first. T has to be trivially copyable, and the caller takes over the new list.
  l->ReserveElems(static_cast<int>(items.size()));
  l->PadToCount(static_cast<int>(items.size()));
  std::memcpy(l->Elem(0), items.data(), items.size() * sizeof(T));
  return l;
}

struct Fixture {
  QilI scene{1};
  // Two triangles per cell: 2 * 71 * 71 and 2 * 707 * 707.
  Wall walls[2] = {MakeWall(71), MakeWall(707)};  // 10,082 and 999,698 triangles
  int meshes[2];
  std::vector<double> rays;  // unit directions, 3 per pixel, rows top down
  Fixture() {
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    // Raised before the direct writes below, which have no Begin and Accept around them, and left
    // raised for the fixture's life.
    scene.mondoDepth++;
    for (int i = 0; i < 2; ++i) {
      meshes[i] = CreateMesh(&scene);
      scene.PutNode(ListOf(DT_VECTOR, walls[i].vertices), A_MESH, meshes[i], MeshF::Vertices);
      scene.PutNode(ListOf(DT_FACE, walls[i].faces), A_MESH, meshes[i], MeshF::Faces);
      scene.SetInt(1, A_MESH, meshes[i], MeshF::BackFace);
    }
    // Half the width and height of the view at depth 1: tan(30 degrees) = 0.577 and 0.577 / 1.778
    // = 0.325. At depth 10 this is the 11.5 x 6.5 view that the wall overfills.
    const double c = std::tan(kFov / 2), b = c / kAspect;
    rays.resize(3 * size_t{kWidth} * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Rays go through pixel centres. The minus sign puts row 0 at the top, where y is
        // positive.
        double d[3] = {c * (2 * (x + 0.5) / kWidth - 1), -b * (2 * (y + 0.5) / kHeight - 1), -1};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
        double* r = &rays[3 * (size_t{kWidth} * y + x)];
        for (int k = 0; k < 3; ++k) r[k] = d[k] / len;
      }
    }
  }
};

// Built once on first use, before a benchmark enters its timed loop, and never destroyed, so the
// large wall and the rays are shared by all runs.
Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

// One thread means no pool, and the work stays on the calling thread. Pools are kept for reuse, so
// starting threads is not timed. The table has 16 slots, so threads must stay below 16.
ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (threads <= 1) return nullptr;
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

// The image's pixels on the pool (or the caller), perPixel(x, y) giving 1
// for a hit: rows eight at a time, or 32 x 32 tiles one at a time, row by
// row inside each, as the re-projection renderer asks for them.
template <class PerPixel>
class PixelTask : public ParallelTask {
public:
  PixelTask(PerPixel f, bool tiles) : perPixel(f), tiles(tiles) {}
  void Run(int first, int count, int) override {
    // Hits are summed locally and added to the shared atomic once per chunk; an atomic addition
    // per pixel would make threads contend and distort the timing.
    int64_t h = 0;
    for (int i = first; i < first + count; ++i) {
      // Tiles are numbered row by row. There are 60 across, so tile 61 has column 1 and row 1 and
      // starts at pixel (32, 32).
      const int x0 = tiles ? kTile * (i % kTilesAcross) : 0, y0 = tiles ? kTile * (i / kTilesAcross) : i;
      const int x1 = tiles ? std::min(x0 + kTile, kWidth) : kWidth;
      // 1080 is not a multiple of 32: the 34th row of tiles starts at 1056 and is only 24 pixels
      // high, so the end is cut to the image.
      const int y1 = tiles ? std::min(y0 + kTile, kHeight) : y0 + 1;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) h += perPixel(x, y);
    }
    hits += h;
  }
  static constexpr int kTile = 32, kTilesAcross = (kWidth + kTile - 1) / kTile;
  static constexpr int kTileCount = kTilesAcross * ((kHeight + kTile - 1) / kTile);
  PerPixel perPixel;
  bool tiles;
  std::atomic<int64_t> hits{0};
};

// Both lookup benchmarks go through here, so handing out the work costs them the same. The caller
// sets ThePool beforehand; when it is null the whole image runs as a single chunk.
template <class PerPixel>
int64_t ForPixels(bool tiles, PerPixel f) {
  PixelTask<PerPixel> task(f, tiles);
  const int n = tiles ? task.kTileCount : kHeight;
  if (ThePool)
    ParallelPool::Run(ThePool, &task, 0, n, tiles ? 1 : 8);
  else
    task.Run(0, n, 0);
  return task.hits;
}

Tab<int32_t> RowsOf(int mesh) {
  Tab<int32_t> t;
  t.Add(mesh);
  return t;
}

void BM_MeshCacheBuild(benchmark::State& state) {
  Fixture& f = TheFixture();
  const int which = static_cast<int>(state.range(0));
  ThePool = PoolOf(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // A fresh cache on each pass, so its construction and destruction are timed along with the
    // build.
    LinearDuzeRuzurCache cache(&f.scene, 0, kIdentity, kFov, kAspect);
    cache.Build(RowsOf(f.meshes[which]));
    benchmark::DoNotOptimize(cache.root);
  }
  // ThePool is global, so it is cleared to keep this run's threads out of the next benchmark.
  ThePool = nullptr;
  state.counters["triangles"] = static_cast<double>(f.walls[which].faces.size());
}

void BM_MeshCacheLookups(benchmark::State& state) {
  Fixture& f = TheFixture();
  const int which = static_cast<int>(state.range(0));
  ThePool = PoolOf(static_cast<int>(state.range(1)));
  LinearDuzeRuzurCache cache(&f.scene, 0, kIdentity, kFov, kAspect);
  // Built once ahead of the loop, so only lookups are timed.
  cache.Build(RowsOf(f.meshes[which]));
  int64_t hits = 0;
  for (auto _ : state) {
    // Assigned, not added up, so the counter shows the hits of one image and can be compared with
    // Embree's.
    hits = ForPixels(state.range(2), [&](int x, int y) {
      // The outputs are local to each call because several threads look up at once.
      double p[3];
      int32_t row;
      return cache.Lookup(&f.rays[3 * (size_t{kWidth} * y + x)], p, &row);
    });
  }
  ThePool = nullptr;
  state.counters["hits"] = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

// The wall's triangles in float buffers, as Embree takes them.
struct EmbreeScene {
  RTCDevice device;
  RTCScene scene;
  EmbreeScene(RTCDevice dev, const Wall& w) : device(dev), scene(rtcNewScene(dev)) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates the buffer and owns it; the doubles are narrowed to float while filling it.
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), w.vertices.size()));
    for (size_t i = 0; i < w.vertices.size(); ++i) {
      v[3 * i] = static_cast<float>(w.vertices[i].x);
      v[3 * i + 1] = static_cast<float>(w.vertices[i].y);
      v[3 * i + 2] = static_cast<float>(w.vertices[i].z);
    }
    auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(unsigned), w.faces.size()));
    for (size_t i = 0; i < w.faces.size(); ++i)
      for (int k = 0; k < 3; ++k) t[3 * i + k] = static_cast<unsigned>(w.faces[i].v[k]);
    // The order matters: buffers are filled before the geometry is committed, and the scene is
    // committed last, which builds its search structure. Releasing the geometry only drops this
    // reference, as the scene holds its own after the attach.
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
  }
  ~EmbreeScene() { rtcReleaseScene(scene); }
};

RTCDevice DeviceOf(int threads) {
  static RTCDevice devices[16] = {};
  if (!devices[threads]) {
    char config[32];
    // Sets the threads Embree uses for its own builds, apart from ThePool, which hands out the
    // rays.
    std::snprintf(config, sizeof config, "threads=%d", threads);
    devices[threads] = rtcNewDevice(config);
  }
  return devices[threads];
}

void BM_EmbreeBuild(benchmark::State& state) {
  Fixture& f = TheFixture();
  const int which = static_cast<int>(state.range(0));
  RTCDevice device = DeviceOf(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // The constructor copies the triangles into Embree's buffers, so the time includes that copy,
    // the commit and the release.
    EmbreeScene s(device, f.walls[which]);
    benchmark::DoNotOptimize(s.scene);
  }
  state.counters["triangles"] = static_cast<double>(f.walls[which].faces.size());
}

void BM_EmbreeIntersect1(benchmark::State& state) {
  Fixture& f = TheFixture();
  const int which = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  EmbreeScene s(DeviceOf(threads), f.walls[which]);
  ThePool = PoolOf(threads);
  int64_t hits = 0;
  for (auto _ : state) {
    hits = ForPixels(state.range(2), [&](int x, int y) {
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      const double* d = &f.rays[3 * (size_t{kWidth} * y + x)];
      // Zeroed, which leaves the ray's origin at the camera's centre, and its time and flags at 0.
      RTCRayHit rh{};
      rh.ray.dir_x = static_cast<float>(d[0]);
      rh.ray.dir_y = static_cast<float>(d[1]);
      rh.ray.dir_z = static_cast<float>(d[2]);
      rh.ray.tnear = 0;
      rh.ray.tfar = 1e10f;
      rh.ray.mask = ~0u;
      // Embree writes geomID only on a hit, so it has to start out invalid for the test below to
      // recognise a miss.
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(s.scene, &context, &rh);
      return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    });
  }
  ThePool = nullptr;
  state.counters["hits"] = static_cast<double>(hits);
  // Counts rays over all passes, which gives the rate in rays per second.
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1})
    for (int threads : {1, 15}) b->Args({which, threads});
  // Wall clock time is used because the work is spread over other threads, which the calling
  // thread's CPU time would leave out.
  b->ArgNames({"wall", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// tiles: 0 hands out rows, 1 the renderer's tiles.
void LookupSizes(benchmark::internal::Benchmark* b) {
  for (int tiles : {1, 0})
    for (int which : {0, 1})
      for (int threads : {1, 15}) b->Args({which, threads, tiles});
  b->ArgNames({"wall", "threads", "tiles"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_MeshCacheBuild)->Apply(Sizes);
BENCHMARK(BM_EmbreeBuild)->Apply(Sizes);
BENCHMARK(BM_MeshCacheLookups)->Apply(LookupSizes);
BENCHMARK(BM_EmbreeIntersect1)->Apply(LookupSizes);

}  // namespace
