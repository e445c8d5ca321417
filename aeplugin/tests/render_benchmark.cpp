// A 4K float frame resampled through a coordinate map on one thread, with
// Lanczos-3 and BiLinear, beside OpenImageIO's warp of the same frame by the
// same transform (lanczos3, triangle) on one thread. The transform is a
// slight scale and turn, as a lens map's local shape is.
#include <OpenImageIO/Imath.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "aeplugin/effect.h"
#include "aeplugin/tests/aehost.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// Output pixel centre (x + 0.5, y + 0.5) comes from this source point, in
// OpenImageIO's continuous coordinates.
Imath::M33f SourceFromOutput() {
  const float turn = 0.035f, scale = 1.02f;
  const float c = std::cos(turn) / scale, s = std::sin(turn) / scale;
  const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
  // p_src = R (p_out - centre) + centre, as a row-vector matrix.
  return Imath::M33f(c, s, 0, -s, c, 0, cx - (c * cx - s * cy), cy - (s * cx + c * cy), 1);
}

struct Frames {
  TestHost host{EntryPointFunc};
  OIIO::ImageBuf source;

  Frames() {
    host.threads = 1;
    host.map = TestHost::MakeWorld(PF_PixelFormat_ARGB128, kWidth, kHeight);
    host.image = TestHost::MakeWorld(PF_PixelFormat_ARGB128, kWidth, kHeight);
    host.output = TestHost::MakeWorld(PF_PixelFormat_ARGB128, kWidth, kHeight);
    source.reset(OIIO::ImageSpec(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float pixel[4];
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (float& v : pixel) v = unit(rng);
        TestHost::At<PF_PixelFloat>(host.image, x, y) = {pixel[3], pixel[0], pixel[1], pixel[2]};
        source.setpixel(x, y, pixel);
      }
    }
    const Imath::M33f m = SourceFromOutput();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Imath::V3f p = Imath::V3f(x + 0.5f, y + 0.5f, 1.0f) * m;
        // u spans the columns' edges; v counts upward from the bottom.
        TestHost::At<PF_PixelFloat>(host.map, x, y) = {1.0f, p.x / kWidth,
                                                       (kHeight - p.y) / kHeight, 0.0f};
      }
    }
    host.GlobalSetup();
    host.SmartPreRender();
  }
};

Frames& SharedFrames() {
  static std::unique_ptr<Frames> frames(new Frames);
  return *frames;
}

void BM_MapperRender(benchmark::State& state) {
  Frames& f = SharedFrames();
  f.host.filter = A_long(state.range(0));
  for (auto _ : state) {
    if (f.host.SmartRender() != PF_Err_NONE) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(f.host.output.storage.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_MapperRender)
    ->ArgName("filter")
    ->Arg(5)  // Lanczos-3
    ->Arg(3)  // BiLinear
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_OiioWarp(benchmark::State& state, const char* filter) {
  Frames& f = SharedFrames();
  // The matrix OpenImageIO takes maps source to output.
  const Imath::M33f outputFromSource = SourceFromOutput().inverse();
  OIIO::ImageBuf out;
  for (auto _ : state) {
    out = OIIO::ImageBufAlgo::warp(f.source, outputFromSource, filter, 0.0f, false,
                                   OIIO::ImageBuf::WrapBlack, {}, 1);
    if (out.has_error()) state.SkipWithError("warp failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK_CAPTURE(BM_OiioWarp, lanczos3, "lanczos3")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_OiioWarp, triangle, "triangle")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
