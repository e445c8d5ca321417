// The vertex lasso's per-move test on a 1,000,000-vertex rippled sheet seen
// at a slant (so that ridges hide some of it), on 1 and 15 threads, beside
// Embree's rtcOccluded1 rays from the eye to every vertex of the same
// sheet. The counters give how many vertices each finds visible and how
// many of them differ (along silhouettes the depth image and the rays
// part ways by a pixel or two), and how many would differ with the depth
// test at the vertex's own pixel without its surface's slack. The test
// runs once per mouse move.
#include <benchmark/benchmark.h>

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "mesh/data/meshrow.h"
#include "persp/meshvis.h"
#include "persp/permodelassovtx.h"
#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "core/winding.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kSide = 1000;
constexpr int kW = 960, kH = 540;

struct Sheet {
  QilI scene{1};
  std::unique_ptr<Perspect> view;
  std::unique_ptr<MeshVisibility> vis;
  std::vector<float> slack;
  std::vector<double> lasso;
  std::vector<float> positions;
  std::vector<Face> faces;
  double eye[3] = {0, -60, 40};

  Sheet() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
    ObjRef cam;
    NewScene(&cam, &scene);
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    scene.Begin(QM_BEGIN_TAG);
    const int m = CreateMesh(&scene);
    const Vector zero{0, 0, 0};
    auto* v = new ListHdr(DT_VECTOR, &zero, sizeof zero);
    v->ReserveElems(kSide * kSide);
    v->PadToCount(kSide * kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const double x = (i - kSide / 2) * 0.1, y = (j - kSide / 2) * 0.1;
        const Vector p{x, y, 2 * std::sin(y * 0.8)};
        *reinterpret_cast<Vector*>(v->Elem(j * kSide + i)) = p;
        positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
      }
    scene.PutNode(v, A_MESH, m, MeshF::Vertices);
    const Face none{0, {0, 0, 0}};
    auto* f = new ListHdr(DT_FACE, &none, sizeof none);
    for (int j = 0; j + 1 < kSide; ++j)
      for (int i = 0; i + 1 < kSide; ++i) {
        const int a = j * kSide + i;
        faces.push_back(Face{7, {a, a + 1, a + kSide + 1}});
        faces.push_back(Face{7, {a, a + kSide + 1, a + kSide}});
      }
    f->ReserveElems(static_cast<int>(faces.size()));
    f->PadToCount(static_cast<int>(faces.size()));
    for (size_t k = 0; k < faces.size(); ++k) *reinterpret_cast<Face*>(f->Elem(static_cast<int>(k))) = faces[k];
    scene.PutNode(f, A_MESH, m, MeshF::Faces);
    scene.SetInt(1, A_MESH, m, MeshF::BackFace);
    scene.SetInt(m, A_SCENE, ScnF::EditMesh);
    scene.Accept("sheet");
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    // Looking from eye towards the origin, 60 degrees across.
    const double back[3] = {0, -0.8320502943378437, 0.5547001962252291};
    const double right[3] = {1, 0, 0};
    const double up[3] = {0, 0.5547001962252291, 0.8320502943378437};
    const double loc[12] = {right[0], right[1], right[2], up[0], up[1], up[2], back[0], back[1], back[2],
                            eye[0], eye[1], eye[2]};
    std::copy(loc, loc + 12, view->viewLocation);
    view->fov = M_PI / 3;
    view->lockObject = -1;
    view->clientWidth = kW, view->clientHeight = kH;
    view->nearClip = 0.1;
    vis = std::make_unique<MeshVisibility>(view.get());
    MeshVisibility::Build(vis.get(), m, 0, 0);
    OwnSurfaceSlack(*vis, &slack);
    // A lasso over most of the view, closed.
    lasso = {40, 30, 920, 40, 900, 520, 60, 500, 40, 30};
  }
};

Sheet& TheSheet() {
  static Sheet* sheet = new Sheet;
  return *sheet;
}

ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

void BM_LassoVertexTest(benchmark::State& state) {
  Sheet& s = TheSheet();
  const int n = kSide * kSide;
  std::vector<uint8_t> result(n);
  ParallelPool* pool = PoolOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::fill(result.begin(), result.end(), 0);
    ParallelLassoVtxTask task(s.vis.get(), s.slack.data(), s.lasso, result.data());
    task.RunAll(pool, n);
    benchmark::DoNotOptimize(result.data());
  }
  int seen = 0;
  for (uint8_t r : result) seen += r;
  state.counters["seen"] = seen;
}
BENCHMARK(BM_LassoVertexTest)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slack of every vertex's own surface, worked out once at the press.
void BM_OwnSurfaceSlack(benchmark::State& state) {
  Sheet& s = TheSheet();
  std::vector<float> slack;
  for (auto _ : state) {
    OwnSurfaceSlack(*s.vis, &slack);
    benchmark::DoNotOptimize(slack.data());
  }
}
BENCHMARK(BM_OwnSurfaceSlack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbreeOccluded(benchmark::State& state) {
  Sheet& s = TheSheet();
  const int n = kSide * kSide;
  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene scene = rtcNewScene(device);
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, n));
  std::copy(s.positions.begin(), s.positions.end(), v);
  auto* t = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, s.faces.size()));
  for (size_t k = 0; k < s.faces.size(); ++k)
    for (int c = 0; c < 3; ++c) t[3 * k + c] = static_cast<unsigned>(s.faces[k].v[c]);
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene);
  std::vector<uint8_t> visible(n);
  for (auto _ : state) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    for (int i = 0; i < n; ++i) {
      const float* p = &s.positions[3 * i];
      RTCRay ray{};
      ray.org_x = float(s.eye[0]), ray.org_y = float(s.eye[1]), ray.org_z = float(s.eye[2]);
      ray.dir_x = p[0] - ray.org_x, ray.dir_y = p[1] - ray.org_y, ray.dir_z = p[2] - ray.org_z;
      ray.tnear = 0;
      ray.tfar = 0.999f;  // stop short of the vertex's own faces
      ray.mask = 0xFFFFFFFFu;
      rtcOccluded1(scene, &ctx, &ray);
      visible[i] = ray.tfar >= 0;  // -inf when something is in the way
    }
    benchmark::DoNotOptimize(visible.data());
  }
  // Agreement with the depth image inside the lasso.
  // "differ" is the lasso's test, "differAtPixel" the depth test at the
  // vertex's own pixel alone, which its own surface defeats.
  int seen = 0, differ = 0, differAtPixel = 0;
  for (int i = 0; i < n; ++i) {
    const float* p = s.vis->screen + 3 * size_t(i);
    const bool in = PolygonWindingNumber(s.lasso.data(), 4, p[0], p[1]) != 0;
    if (!in || !s.vis->VertexVisible(i)) continue;
    seen += visible[i];
    differ += visible[i] != (s.vis->VertexSeen(i, s.slack.data()) ? 1 : 0);
    differAtPixel += visible[i] != (s.vis->VertexUnoccluded(i) ? 1 : 0);
  }
  state.counters["seen"] = seen;
  state.counters["differ"] = differ;
  state.counters["differAtPixel"] = differAtPixel;
  // Differences more than two pixels from a depth jump of 1 % (off the
  // silhouettes).
  int offSilhouettes = 0;
  for (int i = 0; i < n; ++i) {
    const float* p = s.vis->screen + 3 * size_t(i);
    if (!s.vis->VertexVisible(i) || PolygonWindingNumber(s.lasso.data(), 4, p[0], p[1]) == 0 ||
        s.vis->VertexSeen(i, s.slack.data()) == bool(visible[i]))
      continue;
    const long ix = std::lrint(p[0]), iy = std::lrint(p[1]);
    float lo = 1e30f, hi = 0;
    for (long y = std::max(0L, iy - 2); y <= std::min(long(kH) - 1, iy + 2); ++y)
      for (long x = std::max(0L, ix - 2); x <= std::min(long(kW) - 1, ix + 2); ++x) {
        const float d = s.vis->Depth()[y * s.vis->DepthStride() + x];
        lo = std::min(lo, d), hi = std::max(hi, d);
      }
    offSilhouettes += !(hi > lo * 1.01f);
  }
  state.counters["differOffSilhouettes"] = offSilhouettes;
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeOccluded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
