// What the segmentation model's tests share: a model record, a test host
// for target 7 over one frame, the plug-in's log lines caught, and tensors
// read back as floats.
#pragma once

#include <Imath/half.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelinfo.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/testhost.h"
#include "testing/scratch.h"

namespace ML::Testing {

inline ModelInfo samInfo(const std::string& id, const std::string& arch, int padding, int exec,
                         const std::string& encoder = "", const std::string& decoder = "") {
  nlohmann::json params = {{"archId", arch}, {"padding", padding}, {"execH", exec}, {"execW", exec}};
  if (!encoder.empty()) params["encoder_filename"] = encoder;
  if (!decoder.empty()) params["decoder_filename"] = decoder;
  return ModelInfo({{"modelType", "sam"},
                    {"modelId", id},
                    {"modelDisplayName", id},
                    {"modelDescription", id},
                    {"params", params}});
}

// A target-7 host whose frame `frame` is a colour image of rect.
inline void samFrame(TestHost& host, int frame, Image::Rect rect, DataType type = DataType::F32) {
  host.targetValue = 7;
  host.frame = frame;
  host.renderRect = rect;
  host.setInputFrame(frame, TestImage::make(rect.x1 - rect.x0, rect.y1 - rect.y0, type, Image::RGB,
                                            [](int x, int y, int c) { return 0.1f * c + 0.001f * ((x + y) % 100); },
                                            false, rect));
}

// A target-7 host that answers a colour preview (kind 1) of the render
// rectangle when asked to, as the program's host does.
class SamHost : public TestHost {
public:
  Result<Ptr<Image>> getOutputImage(MLCallContext* c, int32_t f, Plugin::ImageSelector s) override {
    if (s.kind != 1) return TestHost::getOutputImage(c, f, s);
    if (!preview) return {};
    if (!previewImage)
      previewImage = TestImage::make(renderRect.x1 - renderRect.x0, renderRect.y1 - renderRect.y0, DataType::U8,
                                     Image::RGB, nullptr, false, renderRect);
    return {0, nullptr, Ptr<Image>(previewImage)};
  }
  bool preview = false;
  Ptr<TestImage> previewImage;
};

// The plug-in's lines go to the host's logger while it lives.
class CaughtLog {
public:
  explicit CaughtLog(TestHost& host) {
    static PluginLogger plugin(Logger::Verbose);
    previousPlugin = g_pluginLogger.exchange(&plugin);
    previousHost = g_hostLogger.exchange(&host.logger);
  }
  ~CaughtLog() {
    g_hostLogger = previousHost;
    g_pluginLogger = previousPlugin;
  }

private:
  Logger* previousHost;
  PluginLogger* previousPlugin;
};

// A tensor's elements as floats, from F16 or F32.
inline std::vector<float> valuesOf(const std::shared_ptr<BackendTensor>& t) {
  size_t n = 1;
  for (int64_t d : t->shape()) n *= static_cast<size_t>(d);
  std::vector<float> out(n);
  if (t->dataType() == DataType::F32) {
    t->get(out.data());
  } else {
    std::vector<Imath::half> h(n);
    t->get(h.data());
    for (size_t i = 0; i < n; ++i) out[i] = h[i];
  }
  return out;
}

// A model context of another name on the shipped back end: the model
// computes in F16 there.
inline std::shared_ptr<ModelContext> renamedModelContext(const std::string& name,
                                                         const std::string& models = ML_TESTMODELS) {
  static const std::string cache = MakeScratchDir("qm-sam");
  return std::make_shared<ModelContext>(name, 0, models, cache, openBackendModule("coreml", ML_SDK));
}

}  // namespace ML::Testing
