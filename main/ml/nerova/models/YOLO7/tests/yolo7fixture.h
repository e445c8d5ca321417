// The detection model's tests: readings and marker frames, model records,
// and the real back end on the generated networks ("markers" for faces,
// "plates" for licence plates, "kalman_cv", tools/gen-ml-testmodels).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelinfo.h"
#include "ml/nerova/models/YOLO7/context.h"
#include "ml/nerova/models/YOLO7/kalmanfilter.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/testhost.h"

namespace YOLO7::Testing {

inline TrackedObjectReading reading(float x, float y, float sx = 10, float sy = 12, float rot = 0) {
  TrackedObjectReading r;
  r.pos = {x, y};
  r.scale = {sx, sy};
  r.rot = rot;
  return r;
}

// The correction network, one per test binary: loading it is the slow part.
// The model context stays with it: its networks and tensors live in that
// back end.
inline std::shared_ptr<KalmanFilterBackendResources> kalman() {
  static const auto context = ML::Testing::realModelContext();
  static const auto resources =
      std::make_shared<KalmanFilterBackendResources>(context, "kalman_cv");
  return resources;
}

// A y7 model record: one tile size, the tracking set-up.
inline nlohmann::json modelRecord(const std::string& id, const std::string& objectType = "face",
                                  int execH = 128, int execW = 128) {
  return {{"modelType", "y7"},
          {"modelId", id},
          {"modelDisplayName", id},
          {"modelDescription", id},
          {"params",
           {{"object_type", objectType},
            {"padding", 16},
            {"execH", execH},
            {"execW", execW},
            {"tracking_config",
             {{"kalman_name", "kalman_cv"},
              {"reid_execH", 112},
              {"reid_execW", 112},
              {"reid_name", "reid_pool"}}}}}};
}

inline ML::ModelInfo modelInfo(const std::string& id, const std::string& objectType = "face",
                               int execH = 128, int execW = 128) {
  return ML::ModelInfo(modelRecord(id, objectType, execH, execW));
}

// A test host that keeps the last result buffer it handed out; made as the
// host of a face-detection call over rect with shape scales 1.
class Y7Host : public ML::Testing::TestHost {
 public:
  explicit Y7Host(ML::Image::Rect rect = {0, 0, 128, 128}) {
    targetValue = 6;
    renderRect = rect;
    floatParams[RenderState::kShapeScaleX] = 1.0f;
    floatParams[RenderState::kShapeScaleY] = 1.0f;
  }
  ML::Result<ML::Ptr<ML::Buffer>> allocateBuffer(MLCallContext* c, int32_t frame,
                                                 uint64_t bytes) override {
    auto r = TestHost::allocateBuffer(c, frame, bytes);
    lastBuffer = r.value;
    return r;
  }
  ML::Ptr<ML::Buffer> lastBuffer;
};

// A solid marker the test detector finds: red 1, green 0, blue the
// confidence.
struct Marker {
  int x0, y0, x1, y1;
  float confidence = 0.9f;
};

inline ML::Ptr<ML::Testing::TestImage> markerFrame(int width, int height,
                                                   const std::vector<Marker>& markers) {
  return ML::Testing::TestImage::make(width, height, ML::DataType::F32, ML::Image::RGB,
                                      [&](int x, int y, int c) {
                                        for (const Marker& m : markers)
                                          if (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1)
                                            return c == 0 ? 1.0f : c == 1 ? 0.0f : m.confidence;
                                        return 0.1f;
                                      });
}

}  // namespace YOLO7::Testing
