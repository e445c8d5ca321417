// ApplyUVMap on a 4K float image through a radial map, beside the outside
// tool's st-map warp of the same image through the same map: in process
// (the library call the tool makes) and as the tool itself, timed as the
// warp run less the same run without the warp (start-up, reading and
// writing taken off). Our warp should be ahead.
#include <benchmark/benchmark.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "duzeruzur/uvmap.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "testing/benchpool.h"
#include "testing/scratch.h"

namespace {

constexpr int kWidth = 4096, kHeight = 2160;

ImgBuffer* Image() {
  static ImgBuffer* b = [] {
    ImgBuffer* img = NewGenericFloat(kWidth, kHeight, nullptr, 0, 1);
    std::vector<float> row(3 * kWidth);
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const double x = (i + 0.5) / kWidth, y = (j + 0.5) / kHeight;
        row[3 * i] = float(x), row[3 * i + 1] = float(0.5 + 0.4 * std::sin(40 * x + 30 * y)), row[3 * i + 2] = float(y);
      }
      img->PutRowFloat(0, j, kWidth, row.data());
    }
    return img;
  }();
  return b;
}

ImgBuffer* Map() {
  static ImgBuffer* m = [] {
    ImgBuffer* map = NewGenericFloat(kWidth, kHeight, nullptr, 0, 1);
    std::vector<float> row(3 * kWidth);
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const double dx = (i + 0.5) / kWidth - 0.5, dy = (j + 0.5) / kHeight - 0.5;
        const double s = 1 + 0.1 * (dx * dx + dy * dy) / 0.5;
        row[3 * i] = float(0.5 + dx * s), row[3 * i + 1] = float(1 - (0.5 + dy * s)), row[3 * i + 2] = 0;
      }
      map->PutRowFloat(0, j, kWidth, row.data());
    }
    return map;
  }();
  return m;
}

// The same pixels as the tool's buffers.
OIIO::ImageBuf AsOiio(ImgBuffer* b) {
  OIIO::ImageBuf out(OIIO::ImageSpec(b->Wid(), b->Hei(), 3, OIIO::TypeDesc::FLOAT));
  std::vector<float> row(3 * static_cast<size_t>(b->Wid()));
  for (int j = 0; j < b->Hei(); ++j) {
    b->GetRowFloat(0, j, b->Wid(), row.data());
    out.set_pixels(OIIO::ROI(0, b->Wid(), j, j + 1, 0, 1, 0, 3), OIIO::TypeDesc::FLOAT, row.data());
  }
  return out;
}

void BM_ApplyUVMap(benchmark::State& state) {
  UseBenchThreads(15);
  ImgBuffer* image = Image();
  ImgBuffer* map = Map();
  for (auto _ : state) {
    ImgBuffer* out = ApplyUVMap(image, map);
    benchmark::DoNotOptimize(out);
    delete out;
  }
}
BENCHMARK(BM_ApplyUVMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OiioStWarpInProcess(benchmark::State& state) {
  const OIIO::ImageBuf src = AsOiio(Image()), st = AsOiio(Map());
  for (auto _ : state) {
    OIIO::ImageBuf out = OIIO::ImageBufAlgo::st_warp(src, st, "triangle", 0, 0, 1, false, true);
    benchmark::DoNotOptimize(out.localpixels());
  }
}
BENCHMARK(BM_OiioStWarpInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool run with the warp less the same run without it.
void BM_OiiotoolStWarpLessStartUp(benchmark::State& state) {
  static const std::string dir = [] {
    const std::string d = MakeScratchDir("qm-uvbench");
    WriteImageFile((d + "/img.exr").c_str(), Image(), "none", 1);
    WriteImageFile((d + "/map.exr").c_str(), Map(), "none", 1);
    return d;
  }();
  const std::string in = "oiiotool '" + dir + "/img.exr' '" + dir + "/map.exr' ";
  const std::string warp = in + "--st_warp:flip_t=1:filter=triangle -o '" + dir + "/out.exr'";
  const std::string plain = in + "--pop -o '" + dir + "/out.exr'";
  auto seconds = [](const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    const double a = seconds(warp), b = seconds(plain);
    if (a < 0 || b < 0) {
      state.SkipWithError("oiiotool failed");
      break;
    }
    state.SetIterationTime(std::max(a - b, 1e-6));
  }
}
BENCHMARK(BM_OiiotoolStWarpLessStartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
