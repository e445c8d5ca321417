// Whole 1080p re-projected frames (a bumpy wall of 2 x 10^4 triangles filling
// the view, seen by a second camera beside the source camera, Lanczos-2,
// no anti-aliasing) at 1 and 15 threads; and the resampling stage alone
// against OpenCV's remap on the same positions in one run: bilinear beside
// INTER_LINEAR and Lanczos-3 beside INTER_LANCZOS4, both single-threaded
// over float RGB images.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/vsrender.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "mesh/data/meshrow.h"
#include "prep/resampletab.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

ImgBuffer* gSource = nullptr;
ImgBuffer* SourceOf(QilI*, int, int) {
  gSource->AddRef();
  return gSource;
}
void SizeOf(QilI*, int, int* w, int* h) { *w = kWidth, *h = kHeight; }

// A float picture with detail at every scale.
ImgBuffer* Picture() {
  ImgBuffer* img = NewGenericFloat(kWidth, kHeight, nullptr, 0, 1.0f);
  std::vector<float> row(3 * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = 0.5f + 0.5f * std::sin(0.05f * x * (c + 1) + 0.031f * y);
    img->PutRowFloat(0, y, kWidth, row.data());
  }
  img->AddRef();
  return img;
}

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
  DuzeRuzurSettings settings;
  Fixture() {
    if (!TheWFPrefs) WFPStore::Create();
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
    const ObjRef cam = NewScene(&scene);
    scene.mondoDepth++;
    gSource = Picture();
    SetDuzeRuzurImageSource(DuzeRuzurImageSource{SourceOf, SizeOf});
    scene.SetDouble(double(kWidth) / kHeight, A_SHOT, 0, ShotF::ImageAspect);
    // 100 x 100 cells: 20,000 triangles over the whole view at z = -10.
    std::vector<Vector> v;
    std::vector<Face> f;
    const int cells = 100;
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i) {
        const double x = -12 + 24.0 * i / cells, y = -7 + 14.0 * j / cells;
        v.push_back({x, y, -10 + 0.3 * std::sin(3 * x) * std::cos(2 * y)});
      }
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
        f.push_back({7, {a, b, d}});
        f.push_back({7, {a, d, c}});
      }
    const int m = CreateMesh(&scene);
    scene.PutNode(ListOf(DT_VECTOR, v), A_MESH, m, MeshF::Vertices);
    scene.PutNode(ListOf(DT_FACE, f), A_MESH, m, MeshF::Faces);
    scene.SetInt(1, A_MESH, m, MeshF::BackFace);
    // The viewing camera, a little to the side of the source camera.
    const ObjRef view = scene.NewCamera();
    for (int fr = 0; fr < 2; ++fr) {
      scene.SetObjFOV(cam, fr, 1, 60 * M_PI / 180);
      scene.SetObjFOV(view, fr, 1, 60 * M_PI / 180);
      OldTransformKey k{};
      k.state = 2;
      k.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
      scene.SetObjPose(cam, fr, &k, kPathSeed);
      const double a = 0.05, c = std::cos(a), s = std::sin(a);
      k.xform = Transform{{c, 0, -s, 0, 1, 0, s, 0, c, 0.4, 0.1, 0}};
      scene.SetObjPose(view, fr, &k, kPathSeed);
    }
    scene.SetDouble(double(kWidth) / kHeight, A_SHOT, scene.GetInt(A_OBJ, view.row, ObjF::Shot), ShotF::ImageAspect);
    scene.Get(DT_LONG, &settings.sourceId, sizeof(int64_t), A_OBJ, cam.row, ObjF::UniqueId);
    scene.Get(DT_LONG, &settings.viewId, sizeof(int64_t), A_OBJ, view.row, ObjF::UniqueId);
    settings.interp = 1;
    settings.edgeAA = 0;
  }
};

Fixture& TheFixture() {
  static Fixture* f = new Fixture;
  return *f;
}

ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (threads <= 1) return nullptr;
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

void BM_DuzeRuzurFrame1080p(benchmark::State& state) {
  Fixture& fx = TheFixture();
  ParallelPool* old = ThePool;
  ThePool = PoolOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DuzeRuzurer vs;
    DuzeRuzurer::Setup(&vs, &fx.scene, fx.settings, 0, 0, nullptr, 0);
    ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
    benchmark::DoNotOptimize(out);
    out->Release();
  }
  ThePool = old;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DuzeRuzurFrame1080p)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same positions for both sides: a gentle warp of the whole frame.
struct Positions {
  cv::Mat mapX, mapY;
  Positions() : mapX(kHeight, kWidth, CV_32FC1), mapY(kHeight, kWidth, CV_32FC1) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        mapX.at<float>(y, x) = static_cast<float>(x * 0.97 + 20 + 3 * std::sin(y * 0.01));
        mapY.at<float>(y, x) = static_cast<float>(y * 0.98 + 10 + 2 * std::cos(x * 0.013));
      }
  }
};

const Positions& ThePositions() {
  static Positions* p = new Positions;
  return *p;
}

cv::Mat SourceMat() {
  cv::Mat m(kHeight, kWidth, CV_32FC3);
  for (int y = 0; y < kHeight; ++y) gSource->GetRowFloat(0, y, kWidth, m.ptr<float>(y));
  return m;
}

using Sampler = void (*)(const DuzeRuzurer*, float*, double, double);
using RowSampler = void (*)(const DuzeRuzurer*, float*, const float*, const float*, int);

// A point form called once a position, as the renderer's point path does.
template <Sampler kSample>
void PointRow(const DuzeRuzurer* vs, float* out, const float* mx, const float* my, int n) {
  for (int x = 0; x < n; ++x) kSample(vs, &out[4 * x], mx[x], my[x]);
}

template <RowSampler kRow>
void BM_Resample(benchmark::State& state) {
  TheFixture();
  const Positions& p = ThePositions();
  DuzeRuzurer vs;
  gSource->AddRef();
  DuzeRuzurer::UseSource(&vs, gSource);
  std::vector<float> out(4 * size_t{kWidth});
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      kRow(&vs, out.data(), p.mapX.ptr<float>(y), p.mapY.ptr<float>(y), kWidth);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_TEMPLATE(BM_Resample, PointRow<DuzeRuzurer::SampleBilinear>)->Unit(benchmark::kMillisecond);
// The bilinear row form over the same positions, a whole output row a call.
BENCHMARK_TEMPLATE(BM_Resample, DuzeRuzurer::SampleBilinearRow)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Resample, PointRow<DuzeRuzurer::SampleLanczos3>)->Unit(benchmark::kMillisecond);

// The same positions in the renderer's own order: 32 x 32 tiles across
// then down, one call a tile row (as RenderTile samples), so that a tile's
// source rows stay in the cache from one of its rows to the next.
template <RowSampler kRow>
void BM_ResampleTiles(benchmark::State& state) {
  TheFixture();
  const Positions& p = ThePositions();
  DuzeRuzurer vs;
  gSource->AddRef();
  DuzeRuzurer::UseSource(&vs, gSource);
  constexpr int kTile = 32, kTileW = 32;
  std::vector<float> out(4 * kTileW);
  for (auto _ : state) {
    for (int y0 = 0; y0 < kHeight; y0 += kTile)
      for (int x0 = 0; x0 < kWidth; x0 += kTileW)
        for (int y = y0; y < std::min(y0 + kTile, kHeight); ++y) {
          kRow(&vs, out.data(), p.mapX.ptr<float>(y) + x0, p.mapY.ptr<float>(y) + x0,
               std::min(kTileW, kWidth - x0));
          benchmark::DoNotOptimize(out.data());
        }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_TEMPLATE(BM_ResampleTiles, DuzeRuzurer::SampleBilinearRow)->Unit(benchmark::kMillisecond);

// The same warp as RenderTile hands it over: a tile row's 32 positions
// made on the spot as doubles (the terms of each row and column kept
// aside), so no position is read from memory in tile order.
void BM_ResampleTileRows(benchmark::State& state) {
  TheFixture();
  DuzeRuzurer vs;
  gSource->AddRef();
  DuzeRuzurer::UseSource(&vs, gSource);
  constexpr int kTile = 32;
  std::vector<double> rowTerm(kHeight), columnTerm(kWidth);
  for (int y = 0; y < kHeight; ++y) rowTerm[y] = 20 + 3 * std::sin(y * 0.01);
  for (int x = 0; x < kWidth; ++x) columnTerm[x] = 10 + 2 * std::cos(x * 0.013);
  float out[4 * kTile];
  double px[kTile], py[kTile];
  for (auto _ : state) {
    for (int y0 = 0; y0 < kHeight; y0 += kTile)
      for (int x0 = 0; x0 < kWidth; x0 += kTile)
        for (int y = y0; y < std::min(y0 + kTile, kHeight); ++y) {
          const int n = std::min(kTile, kWidth - x0);
          for (int i = 0; i < n; ++i) {
            px[i] = (x0 + i) * 0.97 + rowTerm[y];
            py[i] = y * 0.98 + columnTerm[x0 + i];
          }
          DuzeRuzurer::SampleBilinearRow(&vs, out, px, py, n);
          benchmark::DoNotOptimize(out);
        }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ResampleTileRows)->Unit(benchmark::kMillisecond);

void BM_OpenCVRemap(benchmark::State& state) {
  TheFixture();
  const Positions& p = ThePositions();
  const cv::Mat src = SourceMat();
  cv::Mat dst;
  cv::setNumThreads(1);
  for (auto _ : state) {
    cv::remap(src, dst, p.mapX, p.mapY, static_cast<int>(state.range(0)), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OpenCVRemap)->Arg(cv::INTER_LINEAR)->Arg(cv::INTER_LANCZOS4)->Unit(benchmark::kMillisecond);

}  // namespace
