// Mask propagation on the real back end with the generated tiny networks
// (tools/gen-ml-testmodels, folder "qt"): their configuration, frames and
// masks of a test host, and reading masks back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelinfo.h"
#include "ml/nerova/models/qtcontext.h"
#include "ml/nerova/tests/denoisefixture.h"

namespace ML::Testing {

// The tiny suite's params: "qe" at fixed shapes, "md" learned per model id
// with overrides, the rest one dynamic file each.
inline nlohmann::json qtTinyParams(int tMax = 4, int pMax = 2, int objsMax = 3) {
  nlohmann::json subs = nlohmann::json::object();
  const nlohmann::json shared = {{"learned", false},
                                 {"model_supports_dynamic_shapes", true},
                                 {"override_dynamic_shapes", false},
                                 {"shapes_depend_on", nlohmann::json::array()}};
  for (const char* name :
       {"get_pos_enc", "get_readout", "f", "ot", "me", "oe", "get_masks", "get_masks_aa",
        "get_mask_others", "rle_encoder", "rle_decoder", "mask_colorizer"})
    subs[name] = shared;
  subs["qe"] = {{"learned", false},
                {"model_supports_dynamic_shapes", false},
                {"shapes_depend_on", {"h", "w"}}};
  subs["md"] = {{"learned", true},
                {"model_supports_dynamic_shapes", true},
                {"override_dynamic_shapes", true},
                {"shapes_depend_on", {"h4", "w4"}}};
  return {{"execShapes", {{512, 1024}}},
          {"tMax", tMax},
          {"pMax", pMax},
          {"objsMax", objsMax},
          {"submodelsInfo", subs}};
}

inline ModelInfo qtModelInfo(const std::string& id, const nlohmann::json& params = qtTinyParams()) {
  return ModelInfo({{"modelType", "qt"},
                    {"modelId", id},
                    {"modelDisplayName", id},
                    {"modelDescription", id},
                    {"params", params}});
}

// A mask of 0 or 255 that is on inside [x0, x1) x [y0, y1).
inline Ptr<TestImage> rectMask(int width, int height, int x0, int y0, int x1, int y1) {
  return TestImage::make(width, height, DataType::U8, Image::R, [=](int x, int y, int) {
    return x >= x0 && x < x1 && y >= y0 && y < y1 ? 255.0f : 0.0f;
  });
}

// A pass's state, fresh, for `objects` objects at the suite's exec size
// (512 x 1024, tMax 4, pMax 2, F32), in a buffer of its own; a refusal
// throws its message.
inline Ptr<Buffer> qtFreshState(int objects) {
  QT_RenderConfig c;
  c.execH = 512;
  c.execW = 1024;
  c.nObjs = objects;
  c.tMax = 4;
  c.pMax = 2;
  c.memoryInterval = 5;
  c.dataType = 9;
  std::vector<int32_t> counts(static_cast<size_t>(objects), 0);
  Ptr<Buffer> buffer(make<TestBuffer>(QT_RenderState::bufferSize(c, counts.data())));
  QT_StateInitData init{&c, counts.data()};
  const Result<Void> made = QT_RenderState::initialize(nullptr, &init, buffer);
  if (made.code != 0) throw std::runtime_error(text(made.message));
  return buffer;
}

inline std::shared_ptr<QT_Context> makeQtContext(const std::shared_ptr<ModelContext>& context) {
  return std::make_shared<QT_Context>(context, std::make_shared<ModelCommon>(context));
}

}  // namespace ML::Testing
