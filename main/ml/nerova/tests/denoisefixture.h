// The denoiser's tests on the real back end staged in the build: model
// contexts over the generated test models (tools/gen-ml-testmodels), and
// frames of colour ramps with noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/testhost.h"
#include "testing/scratch.h"

namespace ML::Testing {

// The back end beside the staged plug-in, on a models folder (the test
// models unless given).
inline std::shared_ptr<ModelContext> realModelContext(int32_t device = 0,
                                                      const std::string& models = ML_TESTMODELS) {
  // A private folder for the back end's compiled models (the benchmark has
  // no test folders of its own).
  static const std::string cache = MakeScratchDir("qm-denoise");
  return std::make_shared<ModelContext>("coreml", device, models, cache, ML_SDK);
}

// A sample in 0..1: a ramp per channel and a little fixed noise that
// differs per frame.
inline float rampWithNoise(int x, int y, int c, int frame) {
  uint32_t h =
      uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c + 7 * frame) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const float noise = float(h % 1000) / 1000.0f - 0.5f;
  return std::fmod(0.003f * float(x) + 0.005f * float(y) + 0.25f * float(c) + 0.02f * float(frame),
                   0.9f) +
         0.1f * noise;
}

inline Ptr<TestImage> rampFrame(int width, int height, DataType type, Image::ChannelFormat format,
                                int frame, bool bottomUp = false) {
  const float scale = type == DataType::U8 ? 255.0f : 1.0f;
  return TestImage::make(
      width, height, type, format,
      [=](int x, int y, int c) { return scale * rampWithNoise(x, y, c, frame); }, bottomUp);
}

}  // namespace ML::Testing
