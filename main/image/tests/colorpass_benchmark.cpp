// The colour stages on a 4K frame, 16-bit and float, on 1 and 15 threads,
// beside OpenColorIO's CPU processor running the same .cube (over the same
// rows on the same pool), and beside a plain copy of the frame for the
// bandwidth the integer FixColor is measured against. Rates are pixels and
// bytes (the frame's pixel bytes) per second.
#include <benchmark/benchmark.h>

#include <OpenColorIO/OpenColorIO.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/colormap.h"
#include "image/colorpass.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "testing/scratch.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kCubeSize = 33;

// Built on the first call and never deleted, so the workers stay up across benchmarks. The 15
// matches the larger thread count in the argument lists below.
ParallelPool* Pool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  return pool;
}

// The .cube both sides read: a smooth grade.
const std::string& CubePath() {
  // Written once per process, so SharedMap and BM_OcioCube load the very same file.
  static const std::string path = [] {
    std::string p = MakeScratchDir("qm_colorpass_bench") + "/grade.cube";
    FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "LUT_3D_SIZE %d\n", kCubeSize);
    // A double, so the divisions below are not integer ones. With 33 points per axis n is 32, and
    // r / n runs from 0 to 1 inclusive; g = 16 gives a green of 0.1 + 0.8 * 0.25 = 0.3.
    const double n = kCubeSize - 1;
    // Red must vary fastest and blue slowest, since a .cube file lists its points in that order
    // without indices.
    for (int b = 0; b < kCubeSize; ++b)
      for (int g = 0; g < kCubeSize; ++g)
        for (int r = 0; r < kCubeSize; ++r)
          std::fprintf(f, "%.7f %.7f %.7f\n", std::pow(r / n, 0.8) * 0.95, 0.1 + 0.8 * g / n * g / n,
                       0.5 * b / n + 0.4 * std::sqrt(r / n * g / n));
    // Closing flushes the text; the readers open the file by name as soon as the path is returned.
    std::fclose(f);
    return p;
  }();
  return path;
}

// Loaded once and kept for the whole process by the reference added here. Benchmarks lend the
// pointer to their specs without adding another.
ColorMap* SharedMap() {
  static ColorMap* map = [] {
    ColorMap* m = ColorMap::LoadFile(CubePath().c_str(), false);
    m->AddRef();
    return m;
  }();
  return map;
}

// A frame like footage: smooth gradients and shapes with grain, so that
// neighbouring pixels fall in nearby cells as they do in real frames.
ImgBuffer* Frame(int kind) {
  // The caller owns the image. The fixed seed gives every benchmark the same grain, so runs of
  // different stages start from equal frames.
  ImgBuffer* img = NewImgBuffer(kWidth, kHeight, kind, kind);
  std::mt19937 rng(7);
  std::normal_distribution<double> grain(0, 600);
  std::vector<uint16_t> row(4 * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double u = double(x) / kWidth, v = double(y) / kHeight;
      // The sine and cosine product lies in -1..1, so shade lies in 0..1; each channel below mixes
      // with weights that sum to at most 1 and stays in that range too.
      const double shade = 0.5 + 0.5 * std::sin(9 * u + 5 * v) * std::cos(7 * v - 3 * u);
      const double rgb[3] = {u * 0.8 + 0.2 * shade, v * 0.6 + 0.4 * shade, shade};
      // Grain can push a sample below 0 or above 65535, and converting such a double to uint16_t
      // would be undefined, hence the clamp before the cast.
      for (int k = 0; k < 3; ++k) row[4 * x + k] = static_cast<uint16_t>(std::clamp(rgb[k] * 65535 + grain(rng), 0.0, 65535.0));
      row[4 * x + 3] = 0;
    }
    // Rows go in as 16-bit samples, four per pixel with the last one zero, whatever kind the image
    // stores.
    img->PutRow16(0, y, kWidth, row.data());
  }
  return img;
}

void* Pixels(ImgBuffer* img) {
  ImgLayout layout;
  void* pixels = nullptr;
  uint8_t* alpha = nullptr;
  img->GetLayout(&layout, &pixels, &alpha);
  return pixels;
}

// Every argument list below puts the thread count second, after the kind.
int Threads(const benchmark::State& state) { return static_cast<int>(state.range(1)); }

// The rows of a frame on the caller alone, or on the pool.
void RunFrame(ParallelTask* task, int threads) {
  // Tasks find their rows from first and count alone, so one call over all rows and many calls
  // over chunks cover the same frame.
  if (threads > 1)
    ParallelPool::Run(Pool(), task, 0, kHeight, 32);
  else
    task->Run(0, kHeight, 0);
}

// FixColor and ApplyColorMap are given only a parallel flag, so the pool is set up through this
// global. RunFrame passes its pool directly and does not need it.
void UseThreads(int threads) { ThePool = threads > 1 ? Pool() : nullptr; }

void Rates(benchmark::State& state, ImgBuffer* img) {
  // 3840 * 2160 is 8,294,400 pixels for each iteration.
  const int64_t pixels = int64_t{kWidth} * kHeight;
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * int64_t{img->GetPixelBytes()});
}

// range(0): 1 16-bit, 3 float; range(1): threads.
void BM_ApplyColorMap(benchmark::State& state) {
  UseThreads(Threads(state));
  ImgBuffer* img = Frame(static_cast<int>(state.range(0)));
  FetchSpec spec;
  spec.colorMap = SharedMap();
  PrepSpecHolder holder{&spec};
  const RECT all = {0, 0, kWidth, kHeight};
  for (auto _ : state) {
    int borrowed = 0;
    // The stage may hand back another image, so the result replaces img and is the one deleted at
    // the end. Each pass therefore maps the previous pass's output. borrowed starts at 0 each time
    // to let the stage take over its input.
    img = ApplyColorMap(&holder, Threads(state) > 1, img, &borrowed, all);
  }
  Rates(state, img);
  // The spec was only lent the shared map, so the pointer is taken back before the spec goes out
  // of scope.
  spec.colorMap = nullptr;
  delete img;
  ThePool = nullptr;
}

// The same .cube through OpenColorIO, row chunks on the same pool.
class OcioRows : public ParallelTask {
 public:
  void Run(int first, int count, int) override {
    const long w = kWidth;
    if (isFloat) {
      // Three packed samples per pixel: a chunk starting at row 32 begins 32 * 3840 * 3 = 368,640
      // floats in. The descriptor covers just this chunk, and apply writes over its own input.
      float* p = static_cast<float*>(pixels) + static_cast<size_t>(first) * w * 3;
      OCIO::PackedImageDesc desc(p, w, count, 3);
      cpu->apply(desc);
    } else {
      uint16_t* p = static_cast<uint16_t*>(pixels) + static_cast<size_t>(first) * w * 3;
      // The strides are in bytes: 2 between channels, 6 between pixels and 23,040 between rows.
      OCIO::PackedImageDesc desc(p, w, count, OCIO::CHANNEL_ORDERING_RGB, OCIO::BIT_DEPTH_UINT16,
                                 sizeof(uint16_t), 3 * sizeof(uint16_t), w * 3 * sizeof(uint16_t));
      cpu->apply(desc);
    }
  }
  // These fields are set before the run and only read during it, so all chunks can share one task.
  // The pixels belong to the image, which must outlive the run.
  OCIO::ConstCPUProcessorRcPtr cpu;
  void* pixels = nullptr;
  bool isFloat = false;
};

void BM_OcioCube(benchmark::State& state) {
  const bool isFloat = state.range(0) == 3;
  // A raw config applies no colour management, leaving the file transform as the only work
  // measured.
  OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
  OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
  transform->setSrc(CubePath().c_str());
  transform->setInterpolation(OCIO::INTERP_LINEAR);
  OCIO::ConstProcessorRcPtr processor = config->getProcessor(transform);
  OcioRows task;
  task.isFloat = isFloat;
  // The default processor takes and gives 32-bit floats, so 16-bit pixels need one built for that
  // depth on both sides.
  task.cpu = isFloat ? processor->getDefaultCPUProcessor()
                     : processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_UINT16, OCIO::BIT_DEPTH_UINT16,
                                                           OCIO::OPTIMIZATION_DEFAULT);
  std::unique_ptr<ImgBuffer> img(Frame(static_cast<int>(state.range(0))));
  task.pixels = Pixels(img.get());
  for (auto _ : state) RunFrame(&task, Threads(state));
  Rates(state, img.get());
}

// Levels, gain and (with range(2)) hue and saturation.
void BM_FixColor(benchmark::State& state) {
  UseThreads(Threads(state));
  ImgBuffer* img = Frame(static_cast<int>(state.range(0)));
  const bool hueSat = state.range(2) != 0;
  for (auto _ : state) {
    // As in BM_ApplyColorMap, the stage owns its input and each pass works on the last result.
    // Without hueSat, saturation 1 and hue 0 are the neutral values.
    int borrowed = 0;
    img = FixColor(nullptr, Threads(state) > 1, img, &borrowed, 0.05, 0.45, 0.95, 0.2, hueSat ? 1.2 : 1,
                   hueSat ? 0.3 : 0);
  }
  Rates(state, img);
  delete img;
  ThePool = nullptr;
}

// A plain copy of the frame's pixel bytes, the bandwidth FixColor is held to.
class CopyRows : public ParallelTask {
 public:
  void Run(int first, int count, int) override {
    const size_t offset = static_cast<size_t>(first) * rowBytes, bytes = static_cast<size_t>(count) * rowBytes;
    std::memcpy(to + offset, from + offset, bytes);
  }
  const uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  size_t rowBytes = 0;
};

void BM_CopyFrame(benchmark::State& state) {
  std::unique_ptr<ImgBuffer> img(Frame(static_cast<int>(state.range(0))));
  // Assumes rows of equal length with no gaps; at 6 bytes per pixel a row is 23,040 bytes.
  const size_t rowBytes = static_cast<size_t>(img->GetPixelBytes()) / kHeight;
  std::vector<uint8_t> to(rowBytes * kHeight);
  CopyRows task;
  task.from = static_cast<const uint8_t*>(Pixels(img.get()));
  task.to = to.data();
  task.rowBytes = rowBytes;
  for (auto _ : state) {
    RunFrame(&task, Threads(state));
    // Makes the copied bytes count as used, so the compiler cannot drop the copy.
    benchmark::DoNotOptimize(to.data());
  }
  Rates(state, img.get());
}

void Kinds(benchmark::internal::Benchmark* b) {
  for (int kind : {1, 3})
    for (int threads : {1, 15}) b->Args({kind, threads});
}

// The order in Args fixes which range(n) each value is read from; 3 kinds, 2 thread counts and 2
// settings make 12 runs.
void FixKinds(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1, 3})
    for (int threads : {1, 15})
      for (int hueSat : {0, 1}) b->Args({kind, threads, hueSat});
}

void CopyKinds(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1})
    for (int threads : {1, 15}) b->Args({kind, threads});
}

// Wall time is needed because the work done on pool threads does not show in the calling thread's
// CPU time, which would inflate the rates.
BENCHMARK(BM_ApplyColorMap)->Apply(Kinds)->ArgNames({"kind", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcioCube)->Apply(Kinds)->ArgNames({"kind", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixColor)
    ->Apply(FixKinds)
    ->ArgNames({"kind", "threads", "huesat"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CopyFrame)->Apply(CopyKinds)->ArgNames({"kind", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
