// The roto overlay of a 4K 32-bit picture for the camera, whose one spline
// (a polygon of 32 points) covers the middle of the frame: a copy of the
// picture with the rest checkered. Pictures per second in the
// items-per-second column.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/drawdib.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/rotooverlay.h"
#include "roto/tests/rotohelp.h"
#include "scene/master.h"

namespace {

constexpr int kW = 3840, kH = 2160;

void BM_RotoOverlay4K(benchmark::State& state) {
  if (!TheWFPrefs) WFPStore::Create();
  QilI scene(1);
  const ObjRef cam = NewScene(&scene);
  scene.mondoDepth++;
  scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
  std::vector<std::pair<float, float>> outline;
  for (int k = 0; k < 32; ++k) {
    const double t = k * 2 * M_PI / 32;
    outline.emplace_back(static_cast<float>(std::cos(t) * 1.2), static_cast<float>(std::sin(t) * 0.7));
  }
  AddRotoSpline(scene, cam.row, outline);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = kW;
  h.biHeight = kH;
  h.biPlanes = 1;
  h.biBitCount = kDibDirect32;
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4, 128);
  for (auto _ : state) {
    uint8_t* out = RunRotoOverlay(&scene, cam.row, 0, 112, h, pixels.data());
    benchmark::DoNotOptimize(out);
    free(out);
  }
  state.SetItemsProcessed(state.iterations());
  scene.mondoDepth--;
}
BENCHMARK(BM_RotoOverlay4K)->Unit(benchmark::kMillisecond);

}  // namespace
