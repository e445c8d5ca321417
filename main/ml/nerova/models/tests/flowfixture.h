// The optical-flow and frame-interpolation models' tests on the real back
// end with the tiny networks of tools/gen-ml-testmodels: a host whose
// visualisation output and missing frames a test sets, model entries, and
// textures that move by whole pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelinfo.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/testhost.h"

namespace ML::Testing {

// Kind 1 is an image of its own rect and format when wanted; the frames in
// `missing` answer an empty image, as a host without them.
class FlowHost : public TestHost {
 public:
  Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t n,
                                    Plugin::ImageSelector which) override {
    if (which.kind == 0 && noFlowOutput) {
      record("output " + std::to_string(n) + " 0 " + std::to_string(which.index));
      return {};
    }
    if (which.kind != 1) return TestHost::getOutputImage(c, n, which);
    record("output " + std::to_string(n) + " 1 " + std::to_string(which.index));
    if (!wantViz) return {};
    if (!viz) {
      const Image::Rect r = vizRect.value_or(renderRect);
      viz = TestImage::make(r.x1 - r.x0, r.y1 - r.y0, DataType::U8, Image::RGB, nullptr, false, r);
    }
    return {0, nullptr, Ptr<Image>(viz)};
  }
  Result<Ptr<Image>> getInputImage(MLCallContext* c, int32_t n, Image::Rect rect,
                                   Plugin::ImageSelector which) override {
    if (!missing.count(n)) return TestHost::getInputImage(c, n, rect, which);
    record("input " + std::to_string(n) + " " + std::to_string(which.kind) + " " +
           std::to_string(which.index));
    return {};
  }

  bool noFlowOutput = false;
  bool wantViz = false;
  std::optional<Image::Rect> vizRect;
  std::set<int32_t> missing;
  Ptr<TestImage> viz;
};

inline ModelInfo flowModel(const std::string& type, const std::string& id, int execH, int execW,
                           nlohmann::json params = nlohmann::json::object()) {
  params["execH"] = execH;
  params["execW"] = execW;
  return ModelInfo(nlohmann::json{{"modelType", type},
                                  {"modelId", id},
                                  {"modelDisplayName", id},
                                  {"modelDescription", id},
                                  {"params", params}});
}

// Smooth value noise in 0..1 on a lattice of 5 pixels, per channel.
inline float texture(float x, float y, int c) {
  const auto lattice = [c](int i, int j) {
    uint32_t h = uint32_t(i) * 73856093u ^ uint32_t(j) * 19349663u ^ uint32_t(c + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h % 1000) / 999.0f;
  };
  const float gx = x / 5.0f + 100.0f, gy = y / 5.0f + 100.0f;
  const int i = int(std::floor(gx)), j = int(std::floor(gy));
  const float fx = gx - float(i), fy = gy - float(j);
  return (lattice(i, j) * (1 - fx) + lattice(i + 1, j) * fx) * (1 - fy) +
         (lattice(i, j + 1) * (1 - fx) + lattice(i + 1, j + 1) * fx) * fy;
}

// The texture moved by (dx, dy): its pixel (x, y) is the texture's at
// (x - dx, y - dy).
inline Ptr<TestImage> movedTexture(int width, int height, int dx, int dy,
                                   DataType type = DataType::F32) {
  const float scale = type == DataType::U8 ? 255.0f : 1.0f;
  return TestImage::make(width, height, type, Image::RGB, [=](int x, int y, int c) {
    return scale * texture(float(x - dx), float(y - dy), c);
  });
}

// A real back end over the tiny networks, whose lines reach the host's
// logger.
class FlowTest : public testing::Test {
 protected:
  void SetUp() override {
    static PluginLogger plugin(Logger::Verbose);
    g_pluginLogger = &plugin;
    g_hostLogger = &host.logger;
    context = realModelContext();
    common = std::make_shared<ModelCommon>(context);
  }
  void TearDown() override { g_hostLogger = nullptr; }

  FlowHost host;
  std::shared_ptr<ModelContext> context;
  std::shared_ptr<ModelCommon> common;
};

}  // namespace ML::Testing
